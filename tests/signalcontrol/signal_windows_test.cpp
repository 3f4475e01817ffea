// The protocol text windows (a controller's controller and detector
// protocol, the switch log of all controllers): what they draw, their scroll
// bars and the shared scroll memory, and how the workspace's show marks open
// and close them during a test run of the shipped junction.

#include "signalcontrol/signal_windows.h"

#include "app/dynamic_data_bundle.h"
#include "common/global_run.h"
#include "common/junction_copy.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/protocol_window_text.h"
#include "signalcontrol/switch_log_window.h"
#include "run/test_run.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;
using LEGACYUIBRIDGE::CDrawWindow;
using LEGACYUIBRIDGE::DrawOp;

constexpr int32_t kRow = 14;  // the font's height at size 10

// Keeps the text operations in the order they were drawn, so a test can count lines and take the
// last one drawn without stepping over the other operations.
std::vector<DrawOp> texts(const CDrawWindow& w) {
  std::vector<DrawOp> out;
  for (const DrawOp& op : w.Drawing())
    if (op.kind == DrawOp::Kind::Text) out.push_back(op);
  return out;
}

TEST(ProtocolWindow, ShowsTheHeaderAboveTheLinesAtFixedPlaces) {
  PFDaten text(2, 40);
  text.Reset({L"title", L""});
  text.AddLine(L"first");
  text.AddLine(L"second");
  CDrawWindow* w = ProtFensterStart(text, L"log", false);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(text.window, w);
  EXPECT_FALSE(w->sbar(2).visible) << "two lines fit: no vertical scroll bar";
  EXPECT_EQ(text.firstLine, 0);
  // The drawing accumulates, so what opening the window and adding lines has drawn must go before
  // the texts of one repaint can be counted.
  w->ClearDrawing();
  w->dwin_invalidate_rect(nullptr);
  const std::vector<DrawOp> drawn = texts(*w);
  ASSERT_EQ(drawn.size(), 3u) << "the empty header line draws nothing";
  EXPECT_EQ(drawn[0].text, "title");
  EXPECT_EQ(drawn[0].rect.left, 8);
  EXPECT_EQ(drawn[0].rect.top, 12);
  EXPECT_EQ(drawn[1].text, "first");
  // With two header lines the first text line starts at 12 + 2 * 14 = 40 and the second at 54. The
  // empty header line draws nothing but still takes its row.
  EXPECT_EQ(drawn[1].rect.top, 12 + 2 * kRow) << "below both header lines";
  EXPECT_EQ(drawn[2].rect.top, 12 + 3 * kRow);
  EXPECT_EQ(drawn[0].pen.colour, LEGACYUIBRIDGE::kColourBlack);
  EXPECT_FALSE(text.dirty) << "painted";

  // The window must be closed while the text still exists, because its destroy event writes to the
  // text. The other tests close their windows before their local PFDaten goes out of scope for the
  // same reason.
  ProtFensterSchliessen(w);
  EXPECT_EQ(text.window, nullptr) << "the destroy event forgets the window";
}

TEST(ProtocolWindow, FollowsTheNewestLinesUntilTheBufferRolls) {
  PFDaten text(1, 40);
  text.Reset({L"head"});
  CDrawWindow* w = ProtFensterStart(text, L"log", false);
  ASSERT_NE(w, nullptr);
  // 320 px less the horizontal reserve: 21 rows, one for the header.
  const int32_t shown = ProtocolTextRows(*w, text) - 1;
  // With 21 rows, 20 are left for lines. After 25 lines the view starts at index 5 and ends at
  // index 24, so 5 is both the first line and the largest scroll position.
  for (int i = 1; i <= shown + 5; ++i) text.AddLine(L"line " + std::to_wstring(i));
  EXPECT_TRUE(w->sbar(2).visible);
  EXPECT_EQ(text.firstLine, 5) << "the view shows the newest lines";
  EXPECT_EQ(w->sbar(2).maximum, 5);
  EXPECT_EQ(w->sbar(2).page, shown);
  const std::vector<DrawOp> drawn = texts(*w);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().text, "line " + std::to_string(shown + 5)) << "the repaint request drew the newest line";

  for (int i = 0; i < 40; ++i) text.AddLine(L"more");
  ASSERT_TRUE(text.full);
  // Read once the buffer is full: up to then each added line may still move the view. From then on
  // a new line pushes out an old one, and the position must stay although the text beneath it
  // moves.
  const int32_t kept = text.firstLine;
  text.AddLine(L"rolled");
  EXPECT_EQ(text.firstLine, kept) << "once rolling, the scroll bar keeps its position";
  ProtFensterSchliessen(w);
}

TEST(ProtocolWindow, ALongLineBringsTheHorizontalScrollBar) {
  PFDaten text(1, 40);
  text.Reset({L"h"});
  CDrawWindow* w = ProtFensterStart(text, L"log", false);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->sbar(1).visible);
  const int32_t columns = ProtocolTextColumns(*w, text);
  // The limit is tested from both sides: a line of columns - 1 characters brings no bar, one of
  // columns + 10 does. The bar then takes 20 pixels of the window's height, kept in
  // horizontalReserve.
  text.AddLine(std::wstring(static_cast<std::size_t>(columns - 1), L'x'));
  EXPECT_FALSE(w->sbar(1).visible) << "columns minus one still fit";
  text.AddLine(std::wstring(static_cast<std::size_t>(columns + 10), L'y'));
  EXPECT_TRUE(w->sbar(1).visible);
  EXPECT_EQ(text.horizontalReserve, 20);
  EXPECT_FALSE(text.widthChanged);

  // Scrolled sideways, the lines are drawn from that character on.
  w->win_dispatch_event(LEGACYUIBRIDGE::kDrawEventHScroll, nullptr, 4);
  EXPECT_EQ(text.firstColumn, 4);
  const std::vector<DrawOp> drawn = texts(*w);
  ASSERT_FALSE(drawn.empty());
  // The text operation holds the rest of the line without a cut at the window's edge: columns + 10
  // characters less the 4 scrolled off.
  EXPECT_EQ(drawn.back().text, std::string(static_cast<std::size_t>(columns + 6), 'y'));
  ProtFensterSchliessen(w);
}

TEST(ProtocolWindow, TheScrollMemoryIsSharedAndUserEventOneRecomputesTheBars) {
  PFDaten a(1, 40);
  PFDaten b(1, 40);
  for (PFDaten* t : {&a, &b}) {
    t->Reset({L"h"});
    // The lines are added before a window exists, and are many and long enough to need both scroll
    // bars as soon as it opens.
    for (int i = 0; i < 40; ++i) t->AddLine(std::wstring(120, L'z'));
  }
  CDrawWindow* wa = ProtFensterStart(a, L"a", false);
  CDrawWindow* wb = ProtFensterStart(b, L"b", false);
  ASSERT_NE(wa, nullptr);
  ASSERT_NE(wb, nullptr);
  wa->win_dispatch_event(LEGACYUIBRIDGE::kDrawEventHScroll, nullptr, 7);
  EXPECT_EQ(a.firstColumn, 7);
  // Deliberately the same position as for the first window. The remembered position belongs to no
  // single window, so an event that repeats it is dropped even though this window still stands at
  // column 0.
  wb->win_dispatch_event(LEGACYUIBRIDGE::kDrawEventHScroll, nullptr, 7);
  EXPECT_EQ(b.firstColumn, 0) << "the same position as remembered: ignored";

  // Shows that just the repeated position was dropped above and that this window still scrolls. It
  // also moves the view off the newest lines, so that the recomputation below has something to
  // change.
  wb->win_dispatch_event(LEGACYUIBRIDGE::kDrawEventVScroll, nullptr, 3);
  EXPECT_EQ(b.firstLine, 3);
  ProtFensterReInit(wb);
  // For example, with 21 rows of which one is the header, the view starts at 40 - 20 = 20.
  EXPECT_EQ(b.firstLine, 40 - (ProtocolTextRows(*wb, b) - 1)) << "the bars recomputed: back to the newest lines";
  ProtFensterSchliessen(wa);
  ProtFensterSchliessen(wb);
}

class SignalWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    app::RegisterDynamicDataListener();
    // The test's name is part of the folder name, so each test of this fixture works on its own
    // copy of the junction's files.
    folder_ = testing::CopyJunctionBesideModules(
        "signal-windows-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    auto net = std::make_unique<CNetwork>();
    net->Read((folder_ / "junction.inpx").string());
    net->GetSimulation().simPeriod = 120;
    net->GetSimulation().useMaxSimSpeed = true;
    // The global network is swapped, not just set: the one that was there is kept and put back in
    // TearDown.
    previous_ = SetGlobalNetwork(std::move(net));
    // The show marks are global as well. They are emptied before and after each test, so that a
    // mark left by one test opens no window in another.
    GetWorkspaceSignalWindows() = WorkspaceSignalWindows{};
  }
  void TearDown() override {
    // The run is stopped first, while the network it steps is still the global one; after that the
    // network can be replaced and its folder removed.
    stop_test_run();
    GetWorkspaceSignalWindows() = WorkspaceSignalWindows{};
    SetGlobalNetwork(std::move(previous_));
    testing::ResetRunState();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  CNetwork& net() { return *GetGlobalNetwork(); }
  const CSignalController& sc() { return *net().GetManager<CSignalController>().GetNoThrow(1); }
  // Looks the record up anew on each call and dereferences it unchecked, so it needs the global
  // network with controller 1 in place.
  SignalControllerDisplayData& record() { return *GetSignalizationDisplayData()->GetControllerData(sc()); }
  void stepTo(double t) {
    // The clock advances in fractions of a second that a double cannot hold exactly. The tolerance
    // lets a clock at 4.9999999 count as 5.0 instead of taking one step too many.
    while (run::SimulationSecond() < t - 0.001) {
      GlobalTestRunData().RunTestRun(true);
      // Checked after the step, not before it, because the first call is the one that starts the
      // run. Without the break, a run that ends before t would be started again from second 0.
      if (!is_test_run_active()) break;
    }
  }

  fs::path folder_;
  std::unique_ptr<CNetwork> previous_;
};

TEST_F(SignalWindows, TheSwitchLogWindowOpensOnceAndShowsTheSwitches) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  PFDaten& log = GetSignalizationDisplayData()->GetSwitchLog().text;
  OpenSCSwitchLogWindow();
  CDrawWindow* w = log.window;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Title(), L"LSA-Umschaltungen");
  EXPECT_EQ(GetLogWindowType(w), kLogWindowSwitchLog);
  OpenSCSwitchLogWindow();
  EXPECT_EQ(log.window, w) << "the second call only repaints the open window";

  stepTo(5.0);
  ASSERT_GT(log.lineCount, 0) << "the fixed-time program switched";
  EXPECT_EQ(log.headerLines[0], L"SimSek UmlSek   LSA   SG Bild           alt  Krit    wgSG");
  w->ClearDrawing();
  w->dwin_invalidate_rect(nullptr);
  const std::vector<DrawOp> drawn = texts(*w);
  // One header line plus every logged line. This holds while the log is short enough to fit the
  // window, which is why the run is stepped to second 5 and no further.
  ASSERT_EQ(static_cast<int32_t>(drawn.size()), 1 + log.lineCount);
  EXPECT_EQ(drawn[1].text, ZUtils::WideToUtf8(log.lines[0]));
  ProtFensterSchliessen(w);
}

TEST_F(SignalWindows, BeforeAnySwitchOnlyTheHeaderShowsAndScrollsSideways) {
  PFDaten& log = GetSignalizationDisplayData()->GetSwitchLog().text;
  InitSCSwitchLogWindow(GetSignalizationDisplayData()->GetSwitchLog());
  EXPECT_EQ(log.lineCount, 0);
  // With no line in the log, the header alone sets the width from which the horizontal scroll bar
  // is worked out.
  EXPECT_EQ(log.maximumWidth, static_cast<int32_t>(log.headerLines[0].size()));
  OpenSCSwitchLogWindow();
  CDrawWindow* w = log.window;
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->sbar(1).visible) << "the header fits the window";
  w->ClearDrawing();
  // No repaint is requested here: resizing itself recomputes the bars and draws the window, and
  // the header is drawn exactly once.
  w->Resize(200, 200);
  EXPECT_TRUE(w->sbar(1).visible) << "narrower than the header";
  const std::vector<DrawOp> drawn = texts(*w);
  ASSERT_EQ(drawn.size(), 1u) << "only the header";
  ProtFensterSchliessen(w);
}

TEST_F(SignalWindows, TheWorkspaceMarksOpenAndCloseTheProtocolWindow) {
  UpdateProtocolWindows(net(), false);
  EXPECT_EQ(record().protocol.window, nullptr) << "not marked: no window";

  GetWorkspaceSignalWindows().UpdateShowSignalControllerDetectorLogWindows(1, true);
  stepTo(3.0);  // the run start opens the marked window
  CDrawWindow* w = record().protocol.window;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetLDPController(w), &sc());
  EXPECT_EQ(w->Title(), L"SC 1 SC/detector protocol");
  // The clock moves in steps shorter than a second, but the controller is stepped once per second
  // here, so second 3 gives three rows.
  EXPECT_EQ(record().protocol.lineCount, 3) << "one row per controller step";
  EXPECT_EQ(OpenSCDetProtocolWindow(sc(), false), w) << "an open window is returned and repainted";

  // The second argument says that the protocol's options have changed. With true the collected
  // rows are discarded but the window is kept; with false, as below, windows are just opened or
  // closed to match the marks.
  UpdateProtocolWindows(net(), true);
  EXPECT_EQ(record().protocol.lineCount, 0) << "changed options rebuild the protocol";
  EXPECT_EQ(record().protocol.window, w) << "the marked window stays";

  GetWorkspaceSignalWindows().UpdateShowSignalControllerDetectorLogWindows(1, false);
  UpdateProtocolWindows(net(), false);
  EXPECT_EQ(record().protocol.window, nullptr) << "unmarked: closed";
}

TEST_F(SignalWindows, TheWorkspaceMarksOpenAndCloseTheSignalTimesWindow) {
  GetWorkspaceSignalWindows().UpdateShowSignalTimeTables(1, true);
  // No test run is started: unlike the protocol window above, which the run start opens, this one
  // follows its mark as soon as the call compares the two.
  ShowSignalTimesWindows(net(), false);
  EXPECT_NE(record().signalTimes.window, nullptr);
  GetWorkspaceSignalWindows().UpdateShowSignalTimeTables(1, false);
  ShowSignalTimesWindows(net(), false);
  EXPECT_EQ(record().signalTimes.window, nullptr);
}

}  // namespace
}  // namespace zolvan::signalcontrol
