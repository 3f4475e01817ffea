// Model instances that answer one value per call: the step reads their
// pedestrians' states ahead of the move, one thread per instance, instead
// of chunk by chunk. A run whose instances turn into such instances halfway
// (the shipped library, told to be read one value per call) moves every
// pedestrian exactly as the run that reads many states at once: in the
// step where the step first meets them, which moves their pedestrians one
// after the other in order, and in the steps after, which list everybody
// first.

#include "pedestrians/model_wrapper.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "tests/common/crowd_network_file.h"
#include "tests/evaluation/evaluation_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace zolvan::testing {
namespace {

using State = std::tuple<uint32_t, double, double, double, double, double, double, double, uint32_t, std::size_t>;

std::vector<State> statesOf(const CNetwork& network) {
  std::vector<State> states;
  for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians())
    states.emplace_back(number, p->GetPosition().x, p->GetPosition().y, p->GetHeading().x, p->GetHeading().y,
                        p->GetSpeed(), p->GetDistanceTravelled(), p->GetTimeDelay(), p->GetColor1(),
                        p->GetNetObjects().size());
  return states;
}

// The states after every step; from step `switchAt` on (0: never) the
// instances are read one value per call.
std::vector<std::vector<State>> run(uint32_t threads, int switchAt, int steps, bool& listedFirst) {
  EvaluationRun run(ReadSmallConcourse("one_value", 60, threads));
  EXPECT_TRUE(run.Start());
  std::vector<std::vector<State>> states;
  for (int n = 1; n <= steps; ++n) {
    if (n == switchAt) {
      std::set<pedestrians::CPedestrianModelWrapper*> instances;
      for (const auto& [number, p] : pedestrians::GetPedestrianHandler(*run.network)->GetPedestrians())
        if (pedestrians::CPedestrianModelWrapper* model = p->GetCurrentModel()) instances.insert(model);
      EXPECT_FALSE(instances.empty());
      for (pedestrians::CPedestrianModelWrapper* model : instances) model->ReadOneValuePerCall();
    }
    EXPECT_TRUE(run.Step());
    states.push_back(statesOf(*run.network));
  }
  listedFirst = pedestrians::GetPedestrianHandler(*run.network)->GetStepScratch().oneValueInstances;
  run.Stop();
  return states;
}

TEST(OneValueInstances, MoveEveryPedestrianAsInstancesThatHandOutManyStates) {
  constexpr int kSteps = 120;
  constexpr int kSwitchAt = 60;
  for (uint32_t threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    bool listedFirst = true;
    const auto many = run(threads, 0, kSteps, listedFirst);
    EXPECT_FALSE(listedFirst) << "the shipped library hands out many states at once";
    const auto one = run(threads, kSwitchAt, kSteps, listedFirst);
    EXPECT_TRUE(listedFirst) << "the step met the instances that answer one value per call";
    ASSERT_EQ(many.size(), one.size());
    EXPECT_GT(many[kSwitchAt].size(), 100u);
    for (std::size_t n = 0; n < many.size(); ++n) {
      SCOPED_TRACE("step " + std::to_string(n + 1));
      ASSERT_EQ(many[n], one[n]);
    }
  }
}

}  // namespace
}  // namespace zolvan::testing
