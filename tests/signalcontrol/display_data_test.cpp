/*
 * Checks the display data kept per signal controller and the switch log that goes with it. Change
 * marks only invalidate a record; ProcessChanges then does the clearing, so the checks read state
 * on both sides of that call. The log is tested first by itself as a bounded list of lines, then
 * through a short run of the junction, where starting the controllers empties it and stepping them
 * fills it.
 */
#include "signalcontrol/display_data.h"

#include "app/dynamic_data_bundle.h"
#include "common/global_run.h"
#include "common/junction_copy.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/signalcontrol.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;

TEST(SignalizationDisplayData, RecordsFollowTheControllers) {
  CNetwork net;
  for (uint32_t no : {1u, 2u}) net.GetManager<CSignalController>().Insert(net.GetManager<CSignalController>().New(no));
  CSignalController& first = *net.GetManager<CSignalController>().GetNoThrow(1);
  CSignalController& second = *net.GetManager<CSignalController>().GetNoThrow(2);
  CSignalizationDynamicDataHandlerImpl display(net);
  ASSERT_NE(display.GetControllerData(first), nullptr) << "built for the network's controllers";
  // This pointer is held through both rounds of changes below, so the later comparison shows that
  // the record object itself survives a full rebuild.
  SignalControllerDisplayData* record = display.GetControllerData(second);
  ASSERT_NE(record, nullptr);

  display.MarkControllerChanged(second);
  EXPECT_FALSE(record->valid);
  display.ProcessChanges();
  EXPECT_EQ(record->cleared, 1) << "an invalid record is cleared when the change is done";
  EXPECT_EQ(display.GetControllerData(first)->cleared, 0) << "the others are left alone";
  display.MarkAllChanged();
  display.ProcessChanges();
  EXPECT_EQ(display.GetControllerData(second), record) << "a full rebuild keeps the records of existing controllers";
  EXPECT_EQ(record->cleared, 2);
}

TEST(SignalizationDisplayData, TheSwitchLogKeepsItsLastLines) {
  SwitchLog log;
  log.Reset();
  for (int i = 1; i <= 41; ++i) log.Append(L"line " + std::to_wstring(i));
  ASSERT_EQ(log.Lines().size(), SwitchLog::kLines);
  EXPECT_EQ(log.Lines().front(), L"line 2") << "the first line moved out";
  EXPECT_EQ(log.Lines().back(), L"line 41");
  EXPECT_TRUE(log.text.full);
}

// The junction's first changes reach the switch log of its display data.
TEST(SignalizationDisplayData, SignalChangesGoToTheSwitchLog) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  app::RegisterDynamicDataListener();
  const fs::path copy = testing::CopyJunctionBesideModules("sc-display");
  auto net = std::make_unique<CNetwork>();
  net->Read((copy / "junction.inpx").string());
  {
    // The run takes over the network and ends with this block, before the copied folder is
    // removed.
    testing::GlobalKernelRun run(std::move(net));
    ASSERT_TRUE(run.built);
    CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData();
    ASSERT_NE(display, nullptr) << "the network's bundle holds its display data";
    // A leftover line makes the emptiness check below meaningful: an untouched log would pass it
    // anyway.
    display->GetSwitchLog().Append(L"from an earlier run");
    StartSignalControllers();
    ASSERT_EQ(run::AbortFlag(), run::kAbortNone);
    EXPECT_TRUE(display->GetSwitchLog().Lines().empty()) << "the run starts with an empty log";
    for (int t = 1; t <= 2; ++t) {
      run::SetSimulationSecond(t);
      StepSignalControllers();
    }
    ASSERT_EQ(display->GetSwitchLog().Lines().size(), 2u);
    // Group 1 turns red-amber at 1 s and green at 2 s, so the second line gives 1.0 s for the
    // state before.
    EXPECT_EQ(display->GetSwitchLog().Lines()[1], L"   2.0    2.0     1    1 grün           1.0  Festzeit    0");
  }
  fs::remove_all(copy);
}

}  // namespace
}  // namespace zolvan::signalcontrol
