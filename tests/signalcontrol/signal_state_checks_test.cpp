/*
 * Drives the signal state checks and the insertion of transition states directly, without a
 * network or a controller program. The fixture builds one controller with two groups, and the
 * tests write actual and desired states straight into its control record. CheckSignalStates
 * compares the two and reports breaches to the runtime warnings file, which the tests read back.
 * ApplySignalStateTransitions then moves the groups on, and what they display is compared step by
 * step. The simulation second and the name of the warnings file are global, so the fixture resets
 * both at the end.
 */
#include "signalcontrol/signal_state_checks.h"

#include "services/runtime_warnings.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "simdata/signal_group_sim_data.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;

// Controller 3 with groups 1 and 2, their group records and the
// runtime-warnings file in a folder of the test's own.
class SignalStateChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zolvan_sc_checks_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    app::SetRuntimeWarningsFileName(ZUtils::Utf8ToWide((folder_ / "run").string()));
    controller.no = 3;
    for (uint32_t no : {1u, 2u}) {
      CSignalGroup& g = controller.AddSignalGroup(no);
      // The expected warnings and state sequences below are worked out from these durations: 5 s
      // minimum green and red, 3 s amber, 1 s red-amber and no flashing green.
      g.minGreen = 5;
      g.minRed = 5;
      g.amber = 3;
      g.redAmber = 1;
      g.flashGreen = 0;
      // The group keeps a raw pointer to its record. Holding the records by unique_ptr leaves
      // their addresses unchanged when the vector grows.
      groupRecords_.push_back(std::make_unique<simdata::CSignalGroupSimData>(g));
      g.SetSimData(groupRecords_.back().get());
    }
    // Created after both groups have been added, because its entries refer to the controller's
    // groups.
    record = std::make_unique<CSignalControllerSimData>(controller);
    record->switchingFrequency = 1;
    controller.SetSimData(record.get());
  }
  // The raw pointers are cleared first, as the records are destroyed before the controller that
  // points to them. The file is closed before its folder is removed.
  void TearDown() override {
    for (const auto& g : controller.GetSignalGroups()) g->SetSimData(nullptr);
    controller.SetSimData(nullptr);
    app::CloseRuntimeWarningsFile();
    app::SetRuntimeWarningsFileName(L"");
    run::SetSimulationSecond(0.0);
    fs::remove_all(folder_);
  }

  std::vector<std::string> warnings() {
    // Warnings may still be buffered, so they are flushed before reading. If nothing was written
    // and no file exists, the list is empty, which the tests take as no warning.
    app::FlushRuntimeWarningsFile();
    std::ifstream in(ZUtils::WideToUtf8(app::GetRuntimeWarningsFileName()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The index counts from 0 while group numbers start at 1: group(0) is the "Signalgruppe 1" of
  // the messages.
  SignalGroupControl& group(int index) { return record->groups[static_cast<std::size_t>(index)]; }

  CSignalController controller;
  std::unique_ptr<CSignalControllerSimData> record;

 private:
  fs::path folder_;
  std::vector<std::unique_ptr<simdata::CSignalGroupSimData>> groupRecords_;
};

TEST_F(SignalStateChecksTest, WarningsForRequestedChanges) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    double t;
    int32_t actual, desired;
    bool transition;
    double timeInState;
    std::string warning;  // empty: none
  };
  // A minimum counts as kept when reached exactly: red for 5 s is fine, red for 1 s is not. At
  // second 2 the run is younger than the 5 s minimum, so the same short red goes unreported. The
  // rows for unusual changes from red use 9 s, which keeps a minimum red warning from joining in.
  const Row rows[] = {
      {"red ended before its minimum", 6, kStateRed, kStateRedAmber, true, 1, "Simulationszeit 6.0: "
       "Mindestrotzeitverletzung bei LSA 3, Signalgruppe 1."},
      {"the minimum red is not checked before it has passed in the run", 2, kStateRed, kStateRedAmber, true, 1, ""},
      {"red kept for its minimum", 6, kStateRed, kStateRedAmber, true, 5, ""},
      {"green ended before its minimum", 10, kStateGreen, kStateAmber, true, 2, "Simulationszeit 10.0: "
       "Mindestgrünzeitverletzung bei LSA 3, Signalgruppe 1."},
      {"red to green without the red-amber the group has", 20, kStateRed, kStateGreen, false, 9, "Simulationszeit "
       "20.0: Ungewöhnliche Umschaltung bei LSA 3, Signalgruppe 1: rot -> grün."},
      {"red to green with transitions is usual", 20, kStateRed, kStateGreen, true, 9, ""},
      {"amber back to green", 20, kStateAmber, kStateGreen, true, 1, "Simulationszeit 20.0: Ungewöhnliche "
       "Umschaltung bei LSA 3, Signalgruppe 1: gelb -> grün."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Closing and deleting the file gives each row an empty start; otherwise warnings of earlier
    // rows would be read again. It is closed first because the writer may still have it open.
    app::CloseRuntimeWarningsFile();
    fs::remove(ZUtils::WideToUtf8(app::GetRuntimeWarningsFileName()));
    run::SetSimulationSecond(r.t);
    group(0).actualState = r.actual;
    group(0).desiredState = r.desired;
    group(0).transition = r.transition;
    group(0).timeInState = r.timeInState;
    // Group 2 stays red and asks for red, so it adds no warning of its own.
    group(1).actualState = group(1).desiredState = kStateRed;
    CheckSignalStates(*record);
    const std::vector<std::string> expected = r.warning.empty() ? std::vector<std::string>{}
                                                                : std::vector<std::string>{r.warning};
    // The whole list is compared, so an additional warning fails the row just as a missing one
    // does.
    EXPECT_EQ(warnings(), expected);
  }
}

TEST_F(SignalStateChecksTest, IntergreenOfAGreenClearingGroup) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    double intergreen;
    bool warned;
  };
  const Row rows[] = {
      {"zero intergreen from a group going to amber", 0, false},
      {"three seconds still to clear", 3, true},
  };
  run::SetSimulationSecond(30);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    app::CloseRuntimeWarningsFile();
    fs::remove(ZUtils::WideToUtf8(app::GetRuntimeWarningsFileName()));
    // The value applies from clearing group 1 to entering group 2, in that order and by group
    // number.
    record->intergreen.Set(1, 2, r.intergreen);
    group(0).actualState = kStateGreen;
    // Group 1 ends its green in the same pass in which group 2 asks for green, so no time has
    // passed between them. That satisfies an intergreen of 0 s but falls short of 3 s.
    group(0).desiredState = kStateAmber;
    group(0).timeInState = 10;
    group(1).actualState = kStateRed;
    group(1).desiredState = kStateGreen;
    group(1).transition = false;
    group(1).timeInState = 10;
    // Without this, going directly from red to green would skip the red-amber and add a warning
    // about an unusual change. The 10 s in state likewise keep the minimum times out of the
    // result.
    controller.GetSignalGroups()[1]->redAmber = 0;
    CheckSignalStates(*record);
    const std::vector<std::string> expected =
        r.warned ? std::vector<std::string>{"Simulationszeit 30.0: Zwischenzeitverletzung bei LSA 3, räumende "
                                            "Signalgruppe 1 -> einfahrende Signalgruppe 2."}
                 : std::vector<std::string>{};
    EXPECT_EQ(warnings(), expected);
  }
}

TEST_F(SignalStateChecksTest, ChecksDisabledWriteNothingButSwitchAlike) {
  // The request below breaks two rules on purpose, with 1 s of red instead of 5 and no red-amber,
  // so an empty file shows that the switch works.
  record->checksEnabled = false;
  run::SetSimulationSecond(20);
  group(0).actualState = kStateRed;
  group(0).desiredState = kStateGreen;
  group(0).transition = false;
  group(0).timeInState = 1;
  CheckSignalStates(*record);
  ApplySignalStateTransitions(*record, 20);
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(group(0).actualState, kStateGreen) << "without transitions the group turns green at once";
}

// The states a group shows step by step while the program keeps asking for
// `desired` with transitions.
std::vector<int32_t> run(CSignalControllerSimData& record, SignalGroupControl& g, int32_t desired, int steps) {
  // The function shares its name with the namespace used below. That compiles because a name
  // before :: is looked up among namespaces and types, not functions.
  std::vector<int32_t> shown;
  g.desiredState = desired;
  g.transition = true;
  for (int i = 1; i <= steps; ++i) {
    run::SetSimulationSecond(100 + i);
    ApplySignalStateTransitions(record, 0);
    // Reads the state displayed by the group and not `actualState`; the two differ for a group set
    // externally.
    shown.push_back(simdata::GetSignalGroupState(*g.group));
  }
  return shown;
}

TEST_F(SignalStateChecksTest, TransitionsAreInsertedWithTheirDurations) {
  struct Row {
    const char* why;
    int32_t from, to;
    double flashGreen;
    std::vector<int32_t> shown;
  };
  // The first step already shows the first transition state. With 2 s of flashing green and 3 s of
  // amber, steps 1 and 2 flash, steps 3 to 5 are amber and step 6 is red. In the last row
  // red-amber is itself the desired state, so it stays beyond its 1 s.
  const Row rows[] = {
      {"red-amber for its 1 s, then green", kStateRed, kStateGreen, 0,
       {kStateRedAmber, kStateGreen, kStateGreen}},
      {"amber for its 3 s, then red", kStateGreen, kStateRed, 0,
       {kStateAmber, kStateAmber, kStateAmber, kStateRed, kStateRed}},
      {"flashing green for 2 s before the amber", kStateGreen, kStateRed, 2,
       {kStateFlashingGreen, kStateFlashingGreen, kStateAmber, kStateAmber, kStateAmber, kStateRed}},
      {"a red-amber request during flashing green is taken over", kStateFlashingGreen, kStateRedAmber, 2,
       {kStateRedAmber, kStateRedAmber}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    SignalGroupControl& g = group(0);
    // Set again for each row, since the controller is shared and the 2 s of one row would
    // otherwise carry over.
    controller.GetSignalGroups()[0]->flashGreen = r.flashGreen;
    g.actualState = r.from;
    g.timeInState = 10;
    // The displayed state is kept apart from `actualState`, so both have to start from the same
    // value.
    simdata::SetSignalGroupState(*g.group->GetSimDataAs<simdata::CSignalGroupSimData>(), r.from);
    EXPECT_EQ(run(*record, g, r.to, static_cast<int>(r.shown.size())), r.shown);
  }
}

TEST_F(SignalStateChecksTest, ExternallySetGroupKeepsItsDisplayedState) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  SignalGroupControl& g = group(0);
  auto* shown = g.group->GetSimDataAs<simdata::CSignalGroupSimData>();
  simdata::SetSignalGroupState(*shown, kStateOff);
  shown->setExternally = true;
  g.actualState = kStateRed;
  // Two steps are enough: red-amber in the first, green in the second. The returned states are
  // ignored, as the display is checked directly below.
  run(*record, g, kStateGreen, 2);
  EXPECT_EQ(shown->currentState, kStateOff);
  EXPECT_EQ(g.actualState, kStateGreen) << "the controller pass goes on underneath";
}

}  // namespace
}  // namespace zolvan::signalcontrol
