#include "simdata/signalization_sim_data_handler.h"

#include "common/global_run.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signalcontrol.h"

#include <gtest/gtest.h>

#include <memory>

namespace zolvan::simdata {
namespace {

using signalcontrol::SimDataOf;

TEST(SignalizationHandler, EveryControllerGetsItsRecordWithTheStartingCycleSecond) {
  auto net = std::make_unique<CNetwork>();
  testing::SetShortRun(net->GetSimulation());
  auto fixed = net->GetManager<CSignalController>().New(1);
  fixed->cycleTime = 60;
  fixed->offset = 10;
  fixed->active = false;  // records are made whatever the active flag
  auto variable = net->GetManager<CSignalController>().New(2);
  variable->cycleTime = 60;
  variable->offset = 10;
  variable->variableCycle = true;
  CSignalController* first = fixed.get();
  CSignalController* second = variable.get();
  net->GetManager<CSignalController>().Insert(std::move(fixed));
  net->GetManager<CSignalController>().Insert(std::move(variable));
  {
    testing::GlobalKernelRun run(std::move(net));
    ASSERT_TRUE(run.built);
    ASSERT_NE(SimDataOf(*first), nullptr);
    ASSERT_NE(SimDataOf(*second), nullptr);
    EXPECT_DOUBLE_EQ(SimDataOf(*first)->cycleSecond, 50.0) << "second 0 lies 10 s before the offset";
    EXPECT_DOUBLE_EQ(SimDataOf(*second)->cycleSecond, 0.0) << "a variable cycle starts at 0";

    CSignalizationSimDataHandlerImpl* handler = nullptr;
    for (ISimDataHandler* h : run.registry->GetHandlers())
      if (auto* s = dynamic_cast<CSignalizationSimDataHandlerImpl*>(h)) handler = s;
    ASSERT_NE(handler, nullptr) << "registered in the run's registry";
    handler->SetExtraInput(*first, 4, 9);
    EXPECT_TRUE(handler->HasExtraInput(*first, 4));
    EXPECT_EQ(handler->GetExtraInput(*first, 4), 9);
    handler->SetCycleTime(*first, 75);
    EXPECT_DOUBLE_EQ(handler->GetCycleTime(*first), 75.0);

    // A run set up without the controller start leaves the controllers alone.
    run::SetSimulationSecond(1.0);
    signalcontrol::StepSignalControllers();
    EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
    EXPECT_EQ(SimDataOf(*second)->lastSwitchingInstant, 0.0);
  }
}

}  // namespace
}  // namespace zolvan::simdata
