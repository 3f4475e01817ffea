// A model instance that hands out many states at once and has lost some of
// the program's pedestrians: the step reports each of them, in the order of
// the numbers, on one thread as on several, and the run goes on.

#include "pedestrians/model_wrapper.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/msgbus/message_bus.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "tests/common/message_capture.h"
#include "tests/common/crowd_network_file.h"
#include "tests/evaluation/evaluation_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zolvan::testing {
namespace {

std::wstring lostText(uint32_t number) {
  return L"from pedestrian model for pedestrian " + std::to_wstring(number) + L";";
}

TEST(ModelStateFailure, PedestriansTheModelLostAreReportedInTheirOrderAndTheRunGoesOn) {
  for (uint32_t threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    EvaluationRun run(ReadSmallConcourse("lost_states", 30, threads));
    ASSERT_TRUE(run.Start());
    for (int n = 0; n < 50; ++n) ASSERT_TRUE(run.Step());
    pedestrians::CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(*run.network);
    ASSERT_NE(handler, nullptr);
    // Every other of the first pedestrians that move beside others, taken
    // from their instance behind the program's back: one chunk's batch has
    // known and unknown numbers in it.
    std::vector<uint32_t> lost;
    for (const auto& [number, p] : handler->GetPedestrians()) {
      pedestrians::CPedestrianModelWrapper* model = p->ModelIfMovesAlongsideOthers();
      if (!model || !model->ReadsManyStates() || number % 2 == 0) continue;
      ASSERT_NE(model->DoErasePedestrian(number, 0), 0);
      lost.push_back(number);
      if (lost.size() == 3) break;
    }
    ASSERT_EQ(lost.size(), 3u) << "the crowd moves in the shipped model, which hands out many states at once";
    std::size_t before = 0;
    {
      MessageCapture messages(ZMessaging::MessagePriority::Critical);
      ASSERT_TRUE(run.Step());
      const std::string all = messages.All();
      for (uint32_t number : lost) {
        EXPECT_EQ(messages.Count(lostText(number)), 1) << all;
        std::string text;
        for (wchar_t c : lostText(number)) text.push_back(static_cast<char>(c));
        const std::size_t at = all.find(text);
        EXPECT_GE(at, before) << "in the order of the numbers: " << all;
        before = at == std::string::npos ? before : at;
      }
      EXPECT_EQ(messages.Count(L"from pedestrian model for pedestrian"), 3) << all;
    }
    // The others still walk; the run takes further steps.
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(run.Step());
    EXPECT_GT(handler->GetPedestrians().size(), 0u);
    run.Stop();
  }
}

}  // namespace
}  // namespace zolvan::testing
