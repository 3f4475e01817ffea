// Test runs of the shipped junction: the controller is stepped without any
// vehicle, detectors follow the requests set by hand or replayed from a
// macro file, and a recording becomes a macro file that replays the same.

#include "run/test_run.h"

#include "app/dynamic_data_bundle.h"
#include "common/global_run.h"
#include "common/junction_copy.h"
#include "common/message_capture.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_listener.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "run/execution.h"
#include "signalcontrol/detector_measurement.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/signal_times_history.h"
#include "signalcontrol/signal_times_window.h"
#include "platform/netmodel/evaluation.h"
#include "simdata/detector_sim_data.h"
#include "simdata/sim_data_handler.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;

class TestRun : public ::testing::Test {
 protected:
  // The bench's messages and status texts are checked as written.
  const zolvan::testing::GermanTexts germanTexts_;
  void SetUp() override {
    app::RegisterDynamicDataListener();
    folder_ = testing::CopyJunctionBesideModules("testrun-" + std::string(
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    auto net = std::make_unique<CNetwork>();
    net->Read((folder_ / "junction.inpx").string());
    net->GetSimulation().simPeriod = 120;
    net->GetSimulation().useMaxSimSpeed = true;
    previous_ = SetGlobalNetwork(std::move(net));
    set_macro_recording(false);
    TestBenchHooks hooks;
    hooks.statusText = [this](int field, const std::wstring& text) { status_[field] = text; };
    previousHooks_ = SetTestBenchHooks(hooks);
  }
  void TearDown() override {
    stop_test_run();
    set_macro_recording(false);
    SetTestBenchHooks(previousHooks_);
    SetGlobalNetwork(std::move(previous_));
    testing::ResetRunState();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  CNetwork& net() { return *GetGlobalNetwork(); }
  CGlobalTestRunData& bench() { return GlobalTestRunData(); }
  simdata::TSDMDet* detector(uint32_t port) {
    simdata::DetectorStateMap* states = DetectorStatesOf(net());
    if (states == nullptr) return nullptr;
    auto it = states->find({1u, port});
    return it != states->end() ? it->second.get() : nullptr;
  }
  // Single steps until the clock reaches `t`.
  void stepTo(double t) {
    while (is_test_run_active() && run::SimulationSecond() < t - 0.001) bench().RunTestRun(true);
  }
  std::wstring writeMacro(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name) << text;
    return (folder_ / name).wstring();
  }
  std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  std::unique_ptr<CNetwork> previous_;
  TestBenchHooks previousHooks_;
  std::map<int, std::wstring> status_;
};

TEST_F(TestRun, ASingleStepStartsAndPausesAfterOneStep) {
  bench().RunTestRun(true);
  ASSERT_FALSE(bench().LastStartFailed());
  EXPECT_TRUE(is_test_run_active());
  EXPECT_EQ(run::GetExecutionMode(), run::ModeTestRunSingleStep);
  EXPECT_DOUBLE_EQ(run::SimulationSecond(), 0.1);
  EXPECT_EQ(status_[3], L"Testfunktionen aktiv");
  stop_test_run();
  EXPECT_FALSE(is_test_run_active()) << "stop while paused ends the test run at once";
  EXPECT_EQ(run::GetExecutionMode(), run::ModeIdle);
  EXPECT_EQ(run::SimulationSecond(), 0.0);
  EXPECT_EQ(status_[3], L"Testfunktionen beendet");
}

TEST_F(TestRun, TheControllerSwitchesWithNoVehicleInTheNetwork) {
  bench().RunTestRun(true);
  CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData();
  ASSERT_NE(display, nullptr);
  stepTo(61.0);
  EXPECT_EQ(kernel::LiveVehicleCount(), 0) << "a test run moves no vehicle";
  EXPECT_GE(display->GetSwitchLog().Lines().size(), 4u) << "the fixed-time program switched its groups";
  bench().RunTestRun(false);  // continue to the end of the period
  EXPECT_FALSE(is_test_run_active()) << "the test run ends at the simulation period";
  EXPECT_EQ(run::GetExecutionMode(), run::ModeIdle);
  EXPECT_FALSE(net().GetSimulation().IsTestRun());
}

// Each test-run step is a step to the registry and raises the step's
// completion, within it, as a simulation step does; what hangs on that event
// (the switch log's window refreshes on it) follows the test run.
TEST_F(TestRun, EachStepIsAStepOfTheRegistryAndRaisesItsCompletion) {
  struct Completions : CEventListenerBase<CSimulationEvent> {
    void HandleEvent(const CSimulationEvent& event) override {
      if (event.kind != CSimulationEvent::SimulationStepCompleted) return;
      ++count;
      const auto* network = dynamic_cast<const CNetwork*>(event.network);
      const INetworkSimDataHandler* registry = network ? network->GetNetworkSimDataHandler() : nullptr;
      if (!registry || !registry->IsInTimeStep()) ++outsideAStep;
    }
    int count = 0;
    int outsideAStep = 0;
  } completions;
  CSimulationEvents::RegisterHandler(&completions);
  for (int step = 1; step <= 5; ++step) {
    bench().RunTestRun(true);
    ASSERT_TRUE(is_test_run_active());
    EXPECT_EQ(completions.count, step);
    EXPECT_FALSE(net().GetNetworkSimDataHandler()->IsInTimeStep()) << "the step has ended";
  }
  EXPECT_EQ(completions.outsideAStep, 0) << "raised within the step";
  completions.Detach(&CSimulationEvents::Source());
}

TEST_F(TestRun, APeriodOfZeroStartsNothing) {
  net().GetSimulation().simPeriod = 0;
  testing::MessageCapture messages;
  bench().RunTestRun(false);
  EXPECT_TRUE(bench().LastStartFailed());
  EXPECT_TRUE(messages.Has(L"Simulationsdauer zu klein!"));
  EXPECT_FALSE(is_test_run_active());
  EXPECT_EQ(run::GetExecutionMode(), run::ModeIdle);
}

TEST_F(TestRun, RequestsSetByHandDriveTheDetectorInTheNextStep) {
  bench().RunTestRun(true);
  simdata::TSDMDet* d = detector(1);
  ASSERT_NE(d, nullptr);
  d->SetTplAnfForDetectors(simdata::kTplAnfStanding);
  bench().RunTestRun(true);
  EXPECT_TRUE(d->occupied);
  d->SetTplAnfForDetectors(simdata::kTplAnfSinglePulse);
  bench().RunTestRun(true);
  EXPECT_FALSE(d->occupied);
  EXPECT_EQ(d->GetTplAnf(), simdata::kTplAnfNone) << "a single pulse is consumed by its step";
}

// The history's detector marks, from the state the detector has at the end
// of the step and its front and rear ends in the controller interval.
TEST_F(TestRun, DetectorDisplayStatesFollowOccupationAndEnds) {
  bench().RunTestRun(true);
  simdata::TSDMDet* d = detector(2);
  ASSERT_NE(d, nullptr);
  const CSignalController& sc = *net().GetManager<CSignalController>().GetNoThrow(1);
  struct Case {
    bool occupied;
    int32_t fronts;
    int32_t rears;
    tDetZustand shown;
  };
  for (const Case& c : {Case{false, 0, 0, kDetFree}, Case{false, 0, 1, kDetFreeRear}, Case{false, 1, 0, kDetFree},
                        Case{false, 2, 1, kDetFreePassed}, Case{true, 0, 0, kDetOccupied},
                        Case{true, 0, 3, kDetOccupied}, Case{true, 1, 0, kDetOccupiedFront},
                        Case{true, 1, 1, kDetOccupiedPassed}}) {
    d->occupied = c.occupied;
    d->frontEndCount = c.fronts;
    d->rearEndCount = c.rears;
    EXPECT_EQ(GetDetectorDisplayState(sc, 2), c.shown) << c.occupied << " " << c.fronts << " " << c.rears;
  }
  EXPECT_EQ(GetDetectorDisplayState(sc, 99), kDetFree) << "a port without a record counts as free";
}

// The test run records one step of the history per controller step: at
// second 1 a standing request shows as occupied with its front end.
TEST_F(TestRun, TheHistoryRecordsEachControllerStep) {
  bench().RunTestRun(true);
  stepTo(0.9);
  detector(4)->SetTplAnfForDetectors(simdata::kTplAnfStanding);
  stepTo(3.0);
  const CSignalController& sc = *net().GetManager<CSignalController>().GetNoThrow(1);
  const tagSZPDaten& data = GetSignalizationDisplayData()->GetControllerData(sc)->signalTimes;
  ASSERT_EQ(data.recordedCount, 3) << "one record per second at switching frequency 1";
  EXPECT_EQ(data.cycleSeconds[0], 1.0f);
  EXPECT_EQ(data.cycleSeconds[2], 3.0f);
  EXPECT_EQ((*data.detectors.at(4))[0], kDetOccupiedFront) << "recorded before the controller ran, after the detectors";
  EXPECT_EQ((*data.detectors.at(4))[1], kDetOccupied);
  EXPECT_EQ((*data.detectors.at(1))[1], kDetFree);
}

// A test run writes the protocol file of a controller that names one, and
// keeps the last rows in the protocol text of every controller.
TEST_F(TestRun, WritesTheControllerAndDetectorProtocol) {
  net().GetEvaluation().scDetRecordActive = true;
  net().GetEvaluation().scDetRecordWriteFile = true;
  net().GetManager<CSignalController>().GetNoThrow(1)->scDetRecordFile = (folder_ / "junction.ldp").string();
  net().GetSimulation().simPeriod = 4;
  bench().RunTestRun(true);
  detector(3)->SetTplAnfForDetectors(simdata::kTplAnfStanding);
  bench().RunTestRun(false);
  ASSERT_FALSE(is_test_run_active());
  const std::string text = read(folder_ / "junction_001.ldp");
  EXPECT_NE(text.find("LSA/Detektor-Protokoll   ["), std::string::npos) << text;
  EXPECT_NE(text.find("LSA 1;  Programmdatei: libzolvan_fixed_time_controller.so;  Importdatei: "
                      "junction.sig;  Programm Nr. 1;  Testlauf\n\n"),
            std::string::npos)
      << text;
  // The default record: simulation and cycle second, a blank, the two
  // groups, a bar and the four detector ports, titled vertically.
  const std::size_t titles = text.find("Testlauf\n\n");
  ASSERT_NE(titles, std::string::npos);
  EXPECT_EQ(text.substr(titles + 10),
            "      S      U        \n"
            "      i      m SS     \n"
            "      m      l GG DDDD\n"
            "      S      S        \n"
            "      e      e        \n"
            "      k      k 12 1234\n"
            "\n"
            "    1.0    1.0 =.|..|.\n"
            "    2.0    2.0 I.|..|.\n"
            "    3.0    3.0 I.|..|.\n"
            "    4.0    4.0 I.|..|.\n")
      << text;
  const CSignalController& sc = *net().GetManager<CSignalController>().GetNoThrow(1);
  const PFDaten& shown = GetSignalizationDisplayData()->GetControllerData(sc)->protocol;
  EXPECT_EQ(shown.lineCount, 4);
  EXPECT_EQ(shown.headerCount, 7) << "six title lines and an empty one";
}

// The signal-times window draws the recorded history: green runs filled
// green, red ones as a red middle line, a long tick with a label every 10
// cycle seconds (40 pixels at 4 pixels per step) and a short one between.
TEST_F(TestRun, TheSignalTimesWindowDrawsTheHistory) {
  using namespace LEGACYUIBRIDGE;
  bench().RunTestRun(true);
  stepTo(70.0);
  const CSignalController& sc = *net().GetManager<CSignalController>().GetNoThrow(1);
  CDrawWindow* window = SZPSigCtrlFensterOeffnen(sc, true);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Title(), L"LSA 1 Signalzeitenplan");
  EXPECT_EQ(SZPSigCtrlFensterOeffnen(sc, false), nullptr) << "an open window is not opened twice";
  GetSignalTimesMetrics().lastLabelledSecond = -1.0f;
  window->ClearDrawing();
  window->dwin_invalidate_rect(nullptr);
  std::vector<int32_t> longTicks;
  std::vector<int32_t> shortTicks;
  std::vector<std::string> labels;
  std::vector<std::string> legend;
  int greenRuns = 0;
  int redLines = 0;
  const int32_t rowHeight = GetSignalTimesMetrics().rowHeight;
  for (const DrawOp& op : window->Drawing()) {
    if (op.kind == DrawOp::Kind::Line && op.rect.left == op.rect.right && op.pen.colour == kColourBlack) {
      if (op.rect.bottom - op.rect.top == rowHeight / 2) longTicks.push_back(op.rect.left);
      if (op.rect.bottom - op.rect.top == rowHeight / 4) shortTicks.push_back(op.rect.left);
    }
    if (op.kind == DrawOp::Kind::Text && op.fontStyle == 1 && op.rect.left < 0 + 80) legend.push_back(op.text);
    if (op.kind == DrawOp::Kind::Text && op.text.find("   ") != std::string::npos) labels.push_back(op.text);
    if (op.kind == DrawOp::Kind::Rect && op.brush.colour == kColourGreen && op.brush.pattern == kPatternSolid)
      ++greenRuns;
    if (op.kind == DrawOp::Kind::Line && op.pen.colour == kColourRed && op.pen.width == 2) ++redLines;
  }
  ASSERT_GE(longTicks.size(), 3u);
  for (std::size_t i = 1; i < longTicks.size(); ++i) EXPECT_EQ(longTicks[i - 1] - longTicks[i], 40);
  ASSERT_GE(shortTicks.size(), 2u);
  EXPECT_EQ(longTicks[0] - shortTicks[0], 20) << "the 5 s tick half-way";
  EXPECT_EQ(labels.front(), "10   ") << "the newest whole ten of the cycle, 70 s being cycle second 10";
  EXPECT_GE(greenRuns, 2) << "both groups were green in 70 s";
  EXPECT_GE(redLines, 2);
  EXPECT_NE(std::find(legend.begin(), legend.end(), "SG  1"), legend.end());
  SZPSigCtrlFensterSchliessen(sc);
  EXPECT_EQ(GetSignalizationDisplayData()->GetControllerData(sc)->signalTimes.window, nullptr);
}

// A duration measured with the mouse in a paused test run: lines in XOR at
// the pressed and the current step column and the duration between them;
// released, the lines go, the tools come back and the window is drawn anew.
TEST_F(TestRun, TheMouseMeasuresADurationInTheSignalTimesWindow) {
  using namespace LEGACYUIBRIDGE;
  bench().RunTestRun(true);
  stepTo(40.0);
  const CSignalController& sc = *net().GetManager<CSignalController>().GetNoThrow(1);
  CDrawWindow* window = SZPSigCtrlFensterOeffnen(sc, true);
  ASSERT_NE(window, nullptr);
  const int32_t step = GetSignalTimesMetrics().stepWidth;
  auto xorOps = [window](DrawOp::Kind kind) {
    std::vector<DrawOp> found;
    for (const DrawOp& op : window->Drawing())
      if (op.kind == kind && op.mode == kDrawModeXor) found.push_back(op);
    return found;
  };

  // Shift held: no measuring.
  window->ClearDrawing();
  window->SendMouse(kDrawEventMouseDown, MouseEvent{400, 50, 0, true, false});
  EXPECT_TRUE(window->Drawing().empty());

  window->SendMouse(kDrawEventMouseDown, MouseEvent{400, 50, 0, false, false});
  const std::vector<DrawOp> pressed = xorOps(DrawOp::Kind::Line);
  ASSERT_EQ(pressed.size(), 1u) << "one line where a and b are the same column";
  const int32_t x0 = pressed[0].rect.left;
  EXPECT_LE(std::abs(x0 - 400), step / 2 + 1) << "on the step column under the mouse";
  window->ClearDrawing();
  window->SendMouse(kDrawEventMouseMove, MouseEvent{x0 - 20 * step, 50, 0, false, false});
  const std::vector<DrawOp> texts = xorOps(DrawOp::Kind::Text);
  ASSERT_EQ(texts.size(), 2u) << "the old text erased, the new one drawn";
  EXPECT_EQ(texts[0].text, "0 s    ");
  EXPECT_EQ(texts[1].text, "20 s    ") << "20 controller steps of one second";
  EXPECT_EQ(xorOps(DrawOp::Kind::Line).size(), 3u) << "one line erased, two drawn";

  window->ClearDrawing();
  window->SendMouse(kDrawEventMouseUp, MouseEvent{x0 - 20 * step, 50, 0, false, false});
  ASSERT_GT(window->Drawing().size(), 3u) << "the window is drawn anew";
  EXPECT_EQ(xorOps(DrawOp::Kind::Text).size(), 1u) << "only the erasing text in XOR";
  EXPECT_EQ(window->Drawing().back().mode, kDrawModeCopy) << "the saved tools are back";

  // While the test run runs on its own, the mouse measures nothing.
  run::SetExecutionMode(run::ModeTestRunContinuous);
  window->ClearDrawing();
  window->SendMouse(kDrawEventMouseDown, MouseEvent{400, 50, 0, false, false});
  EXPECT_TRUE(window->Drawing().empty());
  run::SetExecutionMode(run::ModeTestRunSingleStep);
  SZPSigCtrlFensterSchliessen(sc);
}

// Cycle 2 second 5 on the junction's 60 s cycle is simulation second 65; with
// the cycle at second 15 when the simulation starts (offset 45), it is 50.
TEST_F(TestRun, MacroRequestsBecomeEventsInSimulationSeconds) {
  const std::wstring file = writeMacro(
      "timing.m_i",
      "KOMMENTAR \"t\"\nLSA 1 DETEKTOR 1 VON UMLAUF 2 ZEIT 5 BIS UMLAUF 2 ZEIT 10 STEHEND\n"
      "LSA 1 DETEKTOR 2 UMLAUF 1 ZEIT 0.5 EINZELN\nDAUER 100\n");
  struct Case {
    double offset;
    double from;
    double clear;
    double single;
  };
  for (const Case& c : {Case{0.0, 65.0, 70.1, 0.5}, Case{45.0, 50.0, 55.1, 1.0}}) {
    net().GetManager<CSignalController>().GetNoThrow(1)->offset = c.offset;
    ASSERT_TRUE(bench().RunMacroFile(file, 100.0, true)) << "offset " << c.offset;
    const std::vector<MakroSchaltung>& events = GetMakroState().events;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_DOUBLE_EQ(events[0].time, c.single) << "a time not beyond the cycle position moves to second 1";
    EXPECT_NEAR(events[1].time, c.from, 1e-9);
    EXPECT_EQ(events[1].kind, simdata::kTplAnfStanding);
    EXPECT_NEAR(events[2].time, c.clear, 1e-9) << "cleared one step after its end";
    EXPECT_EQ(events[2].kind, simdata::kTplAnfNone);
    stepTo(c.from - 0.1);
    EXPECT_FALSE(detector(1)->occupied);
    stepTo(c.from);
    EXPECT_TRUE(detector(1)->occupied) << "occupied from the event's step";
    stepTo(c.clear - 0.1);
    EXPECT_TRUE(detector(1)->occupied);
    stepTo(c.clear);
    EXPECT_FALSE(detector(1)->occupied);
    stop_test_run();
  }
}

TEST_F(TestRun, TwoRequestsOfOneDetectorAtOneInstantAbortTheMacro) {
  const std::wstring file = writeMacro(
      "double.m_i",
      "KOMMENTAR \"\"\nLSA 1 DETEKTOR 1 VON UMLAUF 1 ZEIT 5 BIS UMLAUF 1 ZEIT 9 STEHEND\n"
      "LSA 1 DETEKTOR 1 VON UMLAUF 1 ZEIT 5 BIS UMLAUF 1 ZEIT 7 LAUFEND\nDAUER 20\n");
  testing::MessageCapture messages;
  EXPECT_FALSE(bench().RunMacroFile(file, 100.0, false));
  EXPECT_TRUE(messages.Has(L"Makro wegen fehlerhafter Makrodatei abgebrochen!"));
  EXPECT_FALSE(is_test_run_active());
  EXPECT_EQ(run::GetExecutionMode(), run::ModeIdle);
}

TEST_F(TestRun, AStandingRequestThatFollowsAnotherLeavesNoGap) {
  const std::wstring file = writeMacro(
      "follow.m_i",
      "KOMMENTAR \"\"\nLSA 1 DETEKTOR 1 VON UMLAUF 1 ZEIT 5 BIS UMLAUF 1 ZEIT 9 STEHEND\n"
      "LSA 1 DETEKTOR 1 VON UMLAUF 1 ZEIT 9.1 BIS UMLAUF 1 ZEIT 12 STEHEND\nDAUER 20\n");
  ASSERT_TRUE(bench().RunMacroFile(file, 100.0, true));
  for (stepTo(5.0); run::SimulationSecond() < 12.05; bench().RunTestRun(true))
    ASSERT_TRUE(detector(1)->occupied) << "at " << run::SimulationSecond();
  EXPECT_FALSE(detector(1)->occupied);
}

// The lines of a macro may come in any order: they are laid out by time,
// and two events of one detector at one instant are merged the same way
// whichever line comes first.
TEST_F(TestRun, TheLinesOfAMacroMayComeInAnyOrder) {
  const std::vector<std::string> lines = {
      "LSA 1 DETEKTOR 1 VON UMLAUF 1 ZEIT 5 BIS UMLAUF 1 ZEIT 9 STEHEND\n",
      "LSA 1 DETEKTOR 1 VON UMLAUF 1 ZEIT 9.1 BIS UMLAUF 1 ZEIT 12 STEHEND\n",
      "LSA 1 DETEKTOR 2 UMLAUF 1 ZEIT 9.1 EINZELN\n",
      "LSA 1 DETEKTOR 3 VON UMLAUF 1 ZEIT 2 BIS UMLAUF 2 ZEIT 1 LAUFEND\n",
      "LSA 1 DETEKTOR 4 UMLAUF 1 ZEIT 0.5 EINZELN\n",
  };
  auto eventsOf = [&](bool reversed) {
    std::string text = "KOMMENTAR \"\"\n";
    for (std::size_t i = 0; i < lines.size(); ++i) text += lines[reversed ? lines.size() - 1 - i : i];
    text += "DAUER 100\n";
    EXPECT_TRUE(bench().RunMacroFile(writeMacro("order.m_i", text), 100.0, true));
    std::vector<std::tuple<double, uint32_t, TplAnfTyp>> events;
    for (const MakroSchaltung& e : GetMakroState().events) events.emplace_back(e.time, e.detector, e.kind);
    stop_test_run();
    return events;
  };
  const auto inOrder = eventsOf(false);
  ASSERT_EQ(inOrder.size(), 7u) << "the clearing at 9.1 gives way to the standing request that starts then";
  EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end(),
                             [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); }));
  EXPECT_EQ(eventsOf(true), inOrder);
}

// A request between two steps (2.55 s at 0.1 s steps) comes in the step
// after it; it used to hold back every event behind it for the rest of the
// replay.
TEST_F(TestRun, ARequestBetweenTwoStepsComesInTheNextStep) {
  const std::wstring file = writeMacro(
      "between.m_i",
      "KOMMENTAR \"\"\nLSA 1 DETEKTOR 1 UMLAUF 1 ZEIT 2.55 EINZELN\n"
      "LSA 1 DETEKTOR 2 VON UMLAUF 1 ZEIT 5 BIS UMLAUF 1 ZEIT 8 STEHEND\nDAUER 20\n");
  ASSERT_TRUE(bench().RunMacroFile(file, 100.0, true));
  stepTo(2.5);
  EXPECT_EQ(detector(1)->frontEndCount, 0);
  stepTo(2.6);
  EXPECT_EQ(detector(1)->frontEndCount, 1);
  stepTo(5.0);
  EXPECT_TRUE(detector(2)->occupied);
  stepTo(8.1);
  EXPECT_FALSE(detector(2)->occupied);
}

// Cycle seconds beyond the cycle (70 s of a 60 s cycle) can put a request's
// end before its start although its cycle numbers are in order; such a
// request would hold its detector to the end of the run.
TEST_F(TestRun, ARequestThatEndsBeforeItStartsIsRefused) {
  const std::wstring file = writeMacro(
      "backwards.m_i", "KOMMENTAR \"\"\nLSA 1 DETEKTOR 3 VON UMLAUF 1 ZEIT 70 BIS UMLAUF 2 ZEIT 5 STEHEND\nDAUER 90\n");
  testing::MessageCapture messages;
  EXPECT_FALSE(bench().RunMacroFile(file, 100.0, false));
  EXPECT_TRUE(messages.Has(L"The request of detector 3 of signal controller 1 ends at second 65.00, before it starts "
                           L"at second 70.00."))
      << messages.All();
  EXPECT_TRUE(messages.Has(L"Makro wegen fehlerhafter Makrodatei abgebrochen!"));
  EXPECT_FALSE(is_test_run_active());
}

TEST_F(TestRun, AFaultyMacroStartsNothingAndLeavesTheFile) {
  const std::string text = "KOMMENTAR \"\"\nLSA 1 DETEKTOR 9 UMLAUF 1 ZEIT 5 EINZELN\nDAUER 20\n";
  const std::wstring file = writeMacro("bad.m_i", text);
  testing::MessageCapture messages;
  EXPECT_FALSE(bench().RunMacroFile(file, 100.0, false));
  EXPECT_TRUE(messages.Has(L"Semantic error 33 in line 2, column 16")) << messages.All();
  EXPECT_TRUE(messages.Has(L"Makro wegen fehlerhafter Makrodatei abgebrochen!"));
  EXPECT_FALSE(is_test_run_active());
  EXPECT_EQ(read(folder_ / "bad.m_i"), text);
  EXPECT_FALSE(bench().RunMacroFile((folder_ / "missing.m_i").wstring(), 100.0, false));
  EXPECT_FALSE(fs::exists(folder_ / "missing.m_i"));
}

// With a step of 0.1 s, a detector standing from clock 5.0 and cleared at
// 9.0 is recorded from 5.0 to 8.9; the recording becomes the network's macro
// file, replacing an older one, and replays the same occupation.
TEST_F(TestRun, ARecordingBecomesTheMacroFileAndReplays) {
  std::ofstream(folder_ / "junction.m_i") << "older";
  set_macro_recording(true);
  bench().RunTestRun(true);
  ASSERT_FALSE(bench().LastStartFailed());
  EXPECT_TRUE(fs::exists(folder_ / "junction.m_o"));
  stepTo(4.9);
  detector(1)->SetTplAnfForDetectors(simdata::kTplAnfStanding);
  stepTo(8.9);
  detector(1)->SetTplAnfForDetectors(simdata::kTplAnfNone);
  stepTo(9.0);
  detector(2)->SetTplAnfForDetectors(simdata::kTplAnfSinglePulse);
  stepTo(9.5);
  stop_test_run();
  EXPECT_FALSE(fs::exists(folder_ / "junction.m_o"));
  EXPECT_EQ(GetMakroState().fileName, (folder_ / "junction.m_i").wstring());
  EXPECT_EQ(read(folder_ / "junction.m_i"),
            "KOMMENTAR \"\"\n"
            "LSA     1 DETEKTOR       1 VON UMLAUF  1 ZEIT 5.000000 BIS UMLAUF  1 ZEIT 8.900000 STEHEND\n"
            "LSA     1 DETEKTOR       2                            UMLAUF  1 ZEIT 9.100000 EINZELN\n"
            "DAUER 10\n");

  set_macro_recording(false);
  ASSERT_TRUE(bench().RunMacroFile((folder_ / "junction.m_i").wstring(), 100.0, true));
  stepTo(4.9);
  EXPECT_FALSE(detector(1)->occupied);
  stepTo(5.0);
  EXPECT_TRUE(detector(1)->occupied);
  stepTo(8.9);
  EXPECT_TRUE(detector(1)->occupied);
  stepTo(9.0);
  EXPECT_FALSE(detector(1)->occupied);
  stepTo(9.1);
  EXPECT_EQ(detector(2)->frontEndCount, 1) << "the single pulse comes back in its step";
}

}  // namespace
}  // namespace zolvan::signalcontrol
