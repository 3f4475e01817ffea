#pragma once
// CZTimerUI: a timer of the window toolkit. While it runs, each time its
// interval has passed the toolkit delivers a timer event (kind 23, naming
// the timer's id) to the timer's window; a timer that does not repeat stops
// after its first event. Events are delivered while the user-interface
// thread pumps events (CLegacyUiBridge::app_process_pending_events).
//
// User-interface thread only.

#include "platform/ui/legacy_ui_bridge.h"

#include <chrono>
#include <cstdint>

class CZTimerUI {
 public:
  // A stopped timer for `window` with `intervalMs` (below 0 read as 0).
  CZTimerUI(LEGACYUIBRIDGE::s_vobj* window, long intervalMs, bool repeat);
  ~CZTimerUI();
  CZTimerUI(const CZTimerUI&) = delete;
  CZTimerUI& operator=(const CZTimerUI&) = delete;

  // (Re)starts the interval from now.
  void Start();
  void Stop();
  long get_Interval() const { return intervalMs_; }
  void set_Interval(long intervalMs);
  bool IsRunning() const { return running_; }
  bool IsRepeating() const { return repeat_; }
  // What the timer events of this timer carry as the timer's identity.
  int32_t GetId() const { return id_; }

  // Delivers one event for every running timer whose interval has passed;
  // the number of events delivered.
  static int DeliverDueTimers();

 private:
  using Clock = std::chrono::steady_clock;

  LEGACYUIBRIDGE::s_vobj* window_;
  long intervalMs_;
  bool repeat_;
  bool running_ = false;
  int32_t id_;
  Clock::time_point due_{};
};
