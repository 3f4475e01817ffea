// The running pedestrians as the network knows them: every pedestrian of a
// run stands in the network's pedestrian manager, carrying its record, from
// its creation to its removal; the numbers of each run count from 1 in the
// order of creation, alighting passengers and generated pedestrians alike;
// the end of a run leaves nobody in the network and nothing to undo. A pedestrian the network no longer holds cannot be removed: that is
// said, and its record is kept.

#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "platform/netfoundation/orvane_critical_exception.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian.h"
#include "simdata/network_sim_data_handler.h"
#include "tests/common/network_file_run.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;
using pedestrians::CPedestrianSimData;
using pedestrians::CPedestrianSimDataHandlerImpl;

const fs::path kTransit = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "transit" / "transit.inpx";
constexpr int32_t kTransitPeriodS = 200;  // the first bus halts, passengers alight and board
constexpr int32_t kAlighting = 2;         // PT phase of a passenger leaving a vehicle

TEST(PedestriansInNetwork, EachRunNumbersFromOneKeepsThemInTheNetworkAndLeavesNone) {
  ExpectNoBodyOverlaps bodies;  // in every step of the runs
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    uint32_t lastNumber = 0;
    int alighters = 0, generated = 0;
    std::size_t undoSteps = 0;
    std::size_t atTheEnd = 0;
    RunNetworkFile(
        kTransit, 1, kTransitPeriodS,
        nullptr,
        [&](CNetwork& network) {
          const CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(network);
          const CPedestrianManager& manager = network.GetPedestrianManager();
          ASSERT_EQ(manager.Count(), handler->GetPedestrianCount());
          for (const auto& [number, p] : handler->GetPedestrians()) {
            const CPedestrianBase* inNetwork = manager.Find(number);
            ASSERT_NE(inNetwork, nullptr) << "pedestrian " << number;
            EXPECT_EQ(inNetwork->GetSimData(), static_cast<const void*>(p));
            if (number <= lastNumber) continue;
            // Created since the last step: the next numbers, in order.
            EXPECT_EQ(number, lastNumber + 1);
            lastNumber = number;
            (p->GetPTPhase() == kAlighting ? alighters : generated) += 1;
          }
        },
        [&](CNetwork& network) {
          atTheEnd = network.GetPedestrianManager().Count();
          undoSteps = network.GetCommandProcessor().GetUndoCount();
        },
        [&](CNetwork& network) {
          EXPECT_EQ(network.GetPedestrianManager().Count(), 0u) << "the run's end leaves nobody";
          EXPECT_EQ(network.GetCommandProcessor().GetUndoCount(), undoSteps) << "nothing for the user to undo";
        });
    EXPECT_GT(atTheEnd, 0u) << "some were still walking when the run ended";
    EXPECT_GT(alighters, 0) << "made by alighting";
    EXPECT_GT(generated, 0) << "made by the inputs";
  }
}

// A registry of pedestrians without a simulation: replayed pedestrians are
// made without the run's set-up.
struct ReplayRun {
  CNetwork network;
  simdata::CNetworkSimDataHandlerImpl registry{network};
  CPedestrianSimDataHandlerImpl* handler = nullptr;
  ReplayRun() {
    network.SetNetworkSimDataHandler(&registry);
    pedestrians::CreatePedestrianReplayHandlers(registry);
    handler = pedestrians::GetPedestrianHandler(network);
    const pedestrians::BasicPedData data;
    for (uint32_t number = 1; number <= 3; ++number) handler->CreateReplayedPedestrian(number, data);
  }
  // Takes pedestrian `number` out of the network behind the handler's back.
  void takeOutOfNetwork(uint32_t number) {
    CPedestrianManager& manager = network.GetPedestrianManager();
    ASSERT_NE(manager.Remove(number, manager.Find(number)), nullptr);
  }
};

TEST(PedestriansInNetwork, OneThatTheNetworkNoLongerHoldsIsReportedAndKept) {
  ReplayRun run;
  ASSERT_EQ(run.network.GetPedestrianManager().Count(), 3u);
  run.takeOutOfNetwork(2);
  try {
    run.handler->DeletePedestrian(*run.handler->Find(2));
    ADD_FAILURE() << "no error";
  } catch (const CDataException& error) {
    EXPECT_EQ(std::string(error.what()), "The pedestrian 2 could not be removed.");
  }
  ASSERT_NE(run.handler->Find(2), nullptr) << "the record is kept";
  EXPECT_EQ(run.handler->GetPedestrianCount(), 3u);
  // The automation's removal answers with the same reason.
  EXPECT_THROW(pedestrians::RemovePedestrian(run.network, 2), CDataException);
  EXPECT_NE(run.handler->Find(2), nullptr);
  // The others still go.
  run.handler->DeletePedestrian(*run.handler->Find(3));
  EXPECT_EQ(run.handler->Find(3), nullptr);
  EXPECT_EQ(run.network.GetPedestrianManager().Find(3), nullptr);
}

TEST(PedestriansInNetwork, TheCleanUpIsOneUndoStepAndLeavesNoRecord) {
  ReplayRun run;
  run.takeOutOfNetwork(1);
  CCommandProcessor& processor = run.network.GetCommandProcessor();
  const std::size_t before = processor.GetUndoCount();
  const uint64_t state = processor.GetState();
  run.handler->ClearSimData();
  EXPECT_EQ(processor.GetState(), state) << "pedestrians are no change of the network file";
  EXPECT_EQ(run.network.GetPedestrianManager().Count(), 0u);
  EXPECT_EQ(run.handler->GetPedestrianCount(), 0u) << "not even the one the network no longer held";
  ASSERT_EQ(processor.GetUndoCount(), before + 1);
  EXPECT_EQ(processor.GetNextUndoCmdName(), CPedestrianSimDataHandlerImpl::kCleanUpTransactionName);
  // Taken back, the two come back into the network without run data.
  ASSERT_TRUE(processor.Undo());
  ASSERT_EQ(run.network.GetPedestrianManager().Count(), 2u);
  for (const CPedestrianBase* p : run.network.GetPedestrianManager().GetAll()) EXPECT_EQ(p->GetSimData(), nullptr);
}

}  // namespace
}  // namespace zolvan::testing
