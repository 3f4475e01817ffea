// The main window's timer slots and the keys that change the speed of a run.
#include "gui/main_window_timers.h"

#include "app/status_line.h"
#include "gui/network_window.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/ui/timer_ui.h"
#include "platform/zutils/post_assert.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

// Reads the status line field that the speed rows compare with a text written beforehand, so a key
// that leaves the line alone is told apart from one that rewrites it.
std::wstring statusField1() { return app::GetStatusLineDisplay().fields[0]; }

TEST(SpeedKeys, ChangeTheSpeedWithinItsLimitsAsOneUndoStepEach) {
  struct Row {
    const char* why;
    int32_t key;
    double speed;
    bool maxSpeed;
    double newSpeed;
    bool newMaxSpeed;
    const wchar_t* status;  // null: the status line is left as it was
  };
  // 600 doubled would be 1200, past the limit, so the speed is held at 1000 and maximum speed goes
  // on; 500 doubled lands exactly on 1000 and leaves it off. While maximum speed is on, '+' and
  // '-' ignore the stored 3.0 or 5.0 and go to 1000, whereas '/' brings the stored 5.0 back into
  // use. '-' at the floor still counts as a change: it has a status text and therefore an undo
  // step.
  const Row rows[] = {
      {"'+' doubles", '+', 2.0, false, 4.0, false, L"4.0"},
      {"'+' past 1000 switches to maximum speed", '+', 600.0, false, 1000.0, true, L"****"},
      {"'+' up to 1000 stays below maximum speed", '+', 500.0, false, 1000.0, false, L"1000.0"},
      {"'+' at maximum speed keeps 1000", '+', 3.0, true, 1000.0, true, L"****"},
      {"'-' halves", '-', 8.0, false, 4.0, false, L"4.0"},
      {"'-' floors at 0.1", '-', 0.2, false, 0.1, false, L"0.1"},
      {"'-' at the floor stays", '-', 0.1, false, 0.1, false, L"0.1"},
      {"'-' leaves maximum speed at 1000", '-', 5.0, true, 1000.0, false, L"1000.0"},
      {"'*' switches maximum speed on", '*', 5.0, false, 5.0, true, L"****"},
      {"'/' leaves maximum speed", '/', 5.0, true, 5.0, false, L"5.0"},
      {"'/' without maximum speed does nothing", '/', 5.0, false, 5.0, false, nullptr},
      {"'1' sets real time", '1', 37.0, true, 1.0, false, L"1.0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    WindowScope scope;
    CNetwork& network = scope.Network();
    network.GetSimulation().simSpeed = row.speed;
    network.GetSimulation().useMaxSimSpeed = row.maxSpeed;
    // A marker text: the row with a null status expects to find it again after the key.
    app::statusln_show_message(L"before", 1);
    // Counted after the speed fields were set directly, so the growth checked below comes from the
    // key alone.
    const std::size_t undoSteps = network.GetCommandProcessor().GetUndoCount();
    HandleSpeedKey(&network, row.key);
    EXPECT_DOUBLE_EQ(network.GetSimulation().simSpeed, row.newSpeed);
    EXPECT_EQ(network.GetSimulation().useMaxSimSpeed, row.newMaxSpeed);
    EXPECT_EQ(statusField1(), row.status ? std::wstring(row.status) : std::wstring(L"before"));
    if (row.status) {
      EXPECT_GT(network.GetCommandProcessor().GetUndoCount(), undoSteps);
      EXPECT_EQ(network.GetCommandProcessor().GetNextUndoCmdName(), "Set simulation speed.");
    } else {
      EXPECT_EQ(network.GetCommandProcessor().GetUndoCount(), undoSteps);
    }
  }
}

TEST(TimerSlots, StartTruncatesToMillisecondsAndRestartKeepsTheTimer) {
  WindowScope scope;
  // The time is given in seconds: 0.0019 s is 1.9 ms, which is cut to 1 and not rounded to 2.
  StarteTimer(3, 0.0019, true);
  const CZTimerUI* timer = GetSlotTimer(3);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->get_Interval(), 1);
  EXPECT_TRUE(timer->IsRepeating());
  EXPECT_FALSE(TimerAbgelaufen(3));
  // A second start changes the interval of the same timer, which keeps its
  // repeat flag.
  StarteTimer(3, 2.5, false);
  // The same pointer, so a caller that holds the slot's timer may keep it across a restart.
  EXPECT_EQ(GetSlotTimer(3), timer);
  EXPECT_EQ(timer->get_Interval(), 2500);
  EXPECT_TRUE(timer->IsRepeating());
  BeseitigeTimer(3);
  EXPECT_EQ(GetSlotTimer(3), nullptr);
  BeseitigeTimer(3);  // a free slot: nothing
}

TEST(TimerSlots, ExpiryMarksTheSlotOnceAndStopsItsTimer) {
  WindowScope scope;
  // Zero seconds makes the timer due at once, so one round of pending events delivers its expiry
  // without a wait.
  StarteTimer(1, 0.0, true);
  const CZTimerUI* timer = GetSlotTimer(1);
  ASSERT_NE(timer, nullptr);
  // The window's event handler gets the toolkit's timer event.
  LEGACYUIBRIDGE::CLegacyUiBridge::app_process_pending_events();
  EXPECT_TRUE(TimerAbgelaufen(1));
  // The timer was started as repeating, yet its expiry stops it; the slot runs again after another
  // StarteTimer.
  EXPECT_FALSE(timer->IsRunning());
  // Started again: running, not expired.
  StarteTimer(1, 10.0, true);
  EXPECT_FALSE(TimerAbgelaufen(1));
  EXPECT_TRUE(timer->IsRunning());
  LEGACYUIBRIDGE::s_event event;
  event.type = LEGACYUIBRIDGE::kEventTimer;
  // HandleTimerEvent finds the slot by the timer's id, so an id that belongs to none must leave
  // slot 1 unexpired.
  event.timerId = timer->GetId() + 1000;  // no slot's timer
  HandleTimerEvent(event);
  EXPECT_FALSE(TimerAbgelaufen(1));
  BeseitigeTimer(1);
}

TEST(TimerSlots, SlotSevenChoosesExitOnce) {
  WindowScope scope;
  ASSERT_NE(CMainWindow::MainWindowUI(), nullptr);
  // The 0.2 seconds are not waited for; the event built by hand below stands for the expiry.
  StarteTimer(kExitTimerSlot, 0.2, false);
  LEGACYUIBRIDGE::s_event event;
  event.type = LEGACYUIBRIDGE::kEventTimer;
  event.timerId = GetSlotTimer(kExitTimerSlot)->GetId();
  HandleTimerEvent(event);
  // File, Exit closed the window.
  EXPECT_EQ(CMainWindow::MainWindowUI(), nullptr);
  // The first event closed the window, so a new one is needed to show that the same event, sent
  // again, does not close it.
  ASSERT_TRUE(CreateHeadlessMainWindow());
  HandleTimerEvent(event);  // already expired: ignored
  EXPECT_NE(CMainWindow::MainWindowUI(), nullptr);
  BeseitigeTimer(kExitTimerSlot);
}

TEST(TimerSlots, SlotsOutsideTheTableAndFreeSlotsAreReported) {
  // The counter runs on across tests, so the reports are compared with its value at the start.
  const std::uint64_t reports = ZUtils::GetAssertReportCount();
  StarteTimer(8, 1.0, false);
  EXPECT_EQ(GetSlotTimer(8), nullptr);
  EXPECT_FALSE(TimerAbgelaufen(8));
  BeseitigeTimer(-1);
  EXPECT_FALSE(TimerAbgelaufen(5));  // free
  EXPECT_EQ(ZUtils::GetAssertReportCount(), reports + 4);
}

}  // namespace
}  // namespace zolvan::gui
