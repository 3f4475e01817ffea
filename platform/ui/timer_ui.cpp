/*
 * Keeps a list of all living timers, which the constructor and destructor maintain, and delivers
 * their events by polling. Nothing fires by itself: Start only sets a due time, and
 * DeliverDueTimers compares it with the clock.
 */
#include "platform/ui/timer_ui.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<CZTimerUI*>& liveTimers() {
  static std::vector<CZTimerUI*> timers;
  return timers;
}

int32_t& nextTimerId() {
  static int32_t id = 1;
  return id;
}

}  // namespace

CZTimerUI::CZTimerUI(LEGACYUIBRIDGE::s_vobj* window, long intervalMs, bool repeat)
    : window_(window), intervalMs_(std::max(0L, intervalMs)), repeat_(repeat), id_(nextTimerId()++) {
  liveTimers().push_back(this);
}

CZTimerUI::~CZTimerUI() {
  auto& timers = liveTimers();
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void CZTimerUI::Start() {
  running_ = true;
  due_ = Clock::now() + std::chrono::milliseconds(intervalMs_);
}

void CZTimerUI::Stop() { running_ = false; }

// A due time already set stands; the new interval counts from the next Start or repeat.
void CZTimerUI::set_Interval(long intervalMs) { intervalMs_ = std::max(0L, intervalMs); }

int CZTimerUI::DeliverDueTimers() {
  const Clock::time_point now = Clock::now();
  // Ids, not pointers: a handler may delete timers, its own included.
  std::vector<int32_t> due;
  for (const CZTimerUI* timer : liveTimers())
    if (timer->running_ && timer->due_ <= now) due.push_back(timer->id_);
  int delivered = 0;
  for (int32_t id : due) {
    const auto& timers = liveTimers();
    const auto found = std::find_if(timers.begin(), timers.end(), [id](const CZTimerUI* t) { return t->id_ == id; });
    // An earlier handler in this round may have deleted or stopped this timer.
    if (found == timers.end() || !(*found)->running_) continue;
    CZTimerUI& timer = **found;
    // Updated before dispatch, since the handler may delete the timer. Missed intervals are not
    // made up: a 100 ms timer polled after 350 ms fires once.
    if (timer.repeat_)
      timer.due_ = now + std::chrono::milliseconds(timer.intervalMs_);
    else
      timer.running_ = false;
    LEGACYUIBRIDGE::s_event event;
    event.type = LEGACYUIBRIDGE::kEventTimer;
    event.timerId = id;
    LEGACYUIBRIDGE::CLegacyUiBridge::win_dispatch_event(timer.window_, &event);
    ++delivered;
  }
  return delivered;
}
