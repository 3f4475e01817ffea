// The states of 3D models in whole runs: a moving pedestrian-category
// vehicle and a walking pedestrian whose model has a 3D model blink between
// states 1 and 2 (a standing one shows 0); without a 3D model a pedestrian
// shows 0 and a vehicle keeps its state.

#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"
#include "simdata/records/vehicle_record.h"
#include "tests/common/changed_copy.h"
#include "tests/common/network_file_run.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace zolvan::testing {
namespace {

constexpr const char* kModelFile = "walker.3ds";

// What a run showed: the states seen while moving and while standing.
struct StatesSeen {
  std::set<int> moving;
  std::set<int> standing;
  int32_t moves = 0;  // moving objects counted over the steps
};

// Runs a copy of `example`, changed by `prepare`, on `threads` threads for
// `periodS` s and collects with `look` after every step.
void runCopy(const std::string& example, const std::function<void(CNetwork&)>& prepare, int threads,
             int32_t periodS, const std::function<void(CNetwork&)>& look) {
  const ChangedNetworkCopy copy(example, prepare);
  RunNetworkFile(copy.File(), threads, periodS, nullptr, look);
}

void giveModelA3DModel(CNetwork& net, uint32_t model) {
  net.GetManager<CModel2D3D>().GetNoThrow(model)->segments.front().file3D = kModelFile;
}

// The corridor's HGVs (type 200, model 2) made pedestrian-category vehicles.
// The sanitizers slow a run several times over: under them the corridor
// runs its first 100 s, in which such vehicles move in thousands of
// vehicle-steps; the whole 300 s run in the build without them.
TEST(ModelStates, AMovingPedestrianCategoryVehicleBlinksItsThreeDModel) {
  constexpr uint32_t kHgvType = 200;
  constexpr int32_t kPeriodS = kSanitizedBuild ? 100 : 300;
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    StatesSeen kind5;
    std::set<int> others;
    runCopy(
        std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx",
        [](CNetwork& net) {
          net.GetVehicleTypeManager().GetNoThrow(kHgvType)->category = VehicleCategoryPedestrian;
          giveModelA3DModel(net, 2);
        },
        threads, kPeriodS, [&](CNetwork& net) {
          for (const CLink& link : net.GetLinkManager())
            for (const auto& lane : link.GetLanes()) {
              const auto* list = lane->GetSimDataAs<simdata::CLaneSimData>();
              for (const kernel::TFahrzeug* e = list->head()->next; !e->isSentinel(); e = e->next) {
                // Once each, on the lane of its front.
                if (!e->isVehicle() || !e->simVehicle || e->lane != list) continue;
                if (e->kind != kernel::kKindPedestrian) {
                  others.insert(e->simVehicle->state3D);
                  continue;
                }
                const bool moving = e->simVehicle->speed > 0.0;
                (moving ? kind5.moving : kind5.standing).insert(e->simVehicle->state3D);
                kind5.moves += moving ? 1 : 0;
              }
            }
        });
    EXPECT_GT(kind5.moves, 100) << "the copy has moving pedestrian-category vehicles";
    EXPECT_EQ(kind5.moving, (std::set<int>{1, 2}));
    EXPECT_TRUE(kind5.standing.empty() || kind5.standing == std::set<int>{0});
    EXPECT_EQ(others, std::set<int>{0}) << "cars have no 3D model: their state is left as it was";
  }
}

// The pedestrians example: its pedestrians' model with and without a 3D
// model file; the state the animation recording writes of each.
TEST(ModelStates, AWalkingPedestrianWithAThreeDModelBlinksAndOtherwiseShowsNone) {
  for (const bool withModel : {true, false}) {
    SCOPED_TRACE(withModel ? "a 3D model" : "no 3D model");
    StatesSeen seen;
    runCopy(
        std::string(ZOLVAN_SOURCE_DIR) + "/examples/pedestrians/pedestrians.inpx",
        [withModel](CNetwork& net) {
          if (withModel) giveModelA3DModel(net, 100);
        },
        1, 60, [&](CNetwork& net) {
          const pedestrians::CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(net);
          ASSERT_NE(handler, nullptr);
          for (const pedestrians::CPedestrianSimData* p : handler->GetPedestriansInOrder()) {
            if (!p) continue;
            const bool walking = p->GetWalkingDistance() > 0.0;
            (walking ? seen.moving : seen.standing).insert(p->GetWalkingAnimationState());
            seen.moves += walking ? 1 : 0;
          }
        });
    EXPECT_GT(seen.moves, 100) << "pedestrians walk";
    const std::set<int> expected = withModel ? std::set<int>{1, 2} : std::set<int>{0};
    EXPECT_EQ(seen.moving, expected);
    EXPECT_TRUE(seen.standing.empty() || seen.standing == std::set<int>{0});
  }
}

}  // namespace
}  // namespace zolvan::testing
