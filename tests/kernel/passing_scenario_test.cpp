// Scenario: cars and bicycles on single-lane links 5 m wide whose driving
// behaviour lets vehicles pass on either side within the lane and keep any
// lateral position; they enter at the right, in the middle or at the left.
// Cars catch up with the bicycles, move beside them and pass; at no step may
// two vehicles that overlap along the lane overlap sideways. The same run with 1 and with 8 threads gives the
// same vehicle states at every step.

#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/common/global_run.h"
#include "tests/kernel/car_following_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr uint32_t kResolution = 10;  // steps per s
constexpr int32_t kSeed = 42;
constexpr uint32_t kBehaviorNo = 1;
constexpr uint32_t kTypeNo = 100;
constexpr double kLaneWidthM = 5.0;
constexpr double kLinkLengthM = 600.0;
constexpr double kLinkSpacingM = 50.0;

struct Body {
  int32_t kind;
  double length, width;  // m
  double desiredSpeed;   // m/s
};
constexpr Body kBike{kKindBike, 1.9, 0.6, 4.5};
constexpr Body kCar{kKindCar, 4.5, 1.8, 50.0 / 3.6};

// Parallel straight links with one wide lane each, one behaviour with
// passing on the left and lateral minimum distances of 1.0 m at standstill
// and 1.5 m at 50 km/h, one vehicle type with flat acceleration functions.
class WideLaneRun : public zolvan::testing::GlobalKernelRun {
 public:
  WideLaneRun(int links, int threads) : GlobalKernelRun(makeNetwork(links, threads)) {
    type = &network->GetVehicleTypeManager().Get(kTypeNo);
    InstallTypeRecord(type, std::make_unique<simdata::CVehicleTypeSimData>(testing::flatFunctions()));
    for (int i = 1; i <= links; ++i) {
      CLink& link = network->GetLinkManager().Get(static_cast<uint32_t>(i));
      lanes.push_back(link.GetLane(1)->GetSimDataAs<simdata::CLaneSimData>());
    }
    Start();
  }

  // A vehicle at the lane's start, at its desired speed, at lateral
  // position `y` (share of the lane width).
  void add(simdata::CLaneSimData* lane, const Body& body, double y) {
    TFahrzeug* v = CreateSimulationVehicle(type, body.kind, 0);
    TSimFahrzeug& r = *v->simVehicle;
    v->position = 0.0;
    r.speed = body.desiredSpeed;
    r.desiredSpeed = body.desiredSpeed;
    r.desiredSpeedOutsideAreas = body.desiredSpeed;
    r.targetSpeed = body.desiredSpeed;
    r.length = body.length;
    r.width = body.width;
    r.lateralPosition = y;
    r.driverRandomValues = {0.5, 0.5, 0.5, 0.5};
    r.desiredSpeedQuantile = 0.5;
    lane->InsertSorted(v);
  }

  CVehicleType* type = nullptr;
  std::vector<simdata::CLaneSimData*> lanes;

 private:
  static std::unique_ptr<CNetwork> makeNetwork(int links, int threads) {
    auto net = std::make_unique<CNetwork>();
    CSimulation& simulation = net->GetSimulation();
    simulation.simRes = kResolution;
    simulation.randSeed = kSeed;
    simulation.useAllCores = false;
    simulation.numCores = static_cast<uint32_t>(threads);
    simulation.SetState(SimulationState::Started);

    auto behaviorOwned = net->GetDrivingBehaviorManager().New(kBehaviorNo);
    CDrivingBehavior* behavior = behaviorOwned.get();
    behavior->CarFollowingModelType = CarFollowingModelTypeW99;
    behavior->OvertakingLeftIsPossible = true;
    behavior->OvertakingRightIsPossible = true;
    behavior->DesLateralPos = LateralPositionAny;
    behavior->lateralMinDist0 = 1.0;
    behavior->lateralMinDist50 = 1.5;
    net->GetDrivingBehaviorManager().Insert(std::move(behaviorOwned));
    auto linkType = net->GetLinkBehaviorTypeManager().New(1);
    linkType->drivingBehaviorDef.Set(behavior);
    CLinkBehaviorType* linkTypeRaw = linkType.get();
    net->GetLinkBehaviorTypeManager().Insert(std::move(linkType));
    net->GetVehicleTypeManager().Insert(net->GetVehicleTypeManager().New(kTypeNo));
    for (int i = 1; i <= links; ++i) {
      CLink* link = zolvan::testing::AddStraightLink(*net, static_cast<uint32_t>(i), i * kLinkSpacingM, kLinkLengthM);
      link->GetLane(1)->width = kLaneWidthM;
      link->linkBehavType.Set(linkTypeRaw);
    }
    return net;
  }
};

// Arrivals: a bicycle every 8 s and a car every 3 s, each link shifted by a
// second, a vehicle entering only when the last one has moved on 15 m, at
// the right, in the middle or at the left of the lane in turn.
constexpr double kEntryPositions[] = {0.2, 0.5, 0.8};
void insert(WideLaneRun& run, int step) {
  for (std::size_t i = 0; i < run.lanes.size(); ++i) {
    const int shifted = step + static_cast<int>(i) * static_cast<int>(kResolution);
    const bool bike = shifted % (8 * static_cast<int>(kResolution)) == 0;
    const bool car = shifted % (3 * static_cast<int>(kResolution)) == 0;
    if (!bike && !car) continue;
    const auto vehicles = zolvan::testing::LaneVehicles(run.lanes[i]);
    if (!vehicles.empty() && vehicles.front()->position - vehicles.front()->simVehicle->length < 15.0) continue;
    run.add(run.lanes[i], bike ? kBike : kCar, kEntryPositions[static_cast<std::size_t>(step / 7) % 3]);
  }
}

// Pairs of vehicles on one lane whose bodies overlap both along the lane and
// sideways.
int overlaps(const simdata::CLaneSimData& lane) {
  const auto v = zolvan::testing::LaneVehicles(&lane);
  int count = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    for (std::size_t j = i + 1; j < v.size(); ++j) {
      const TSimFahrzeug& a = *v[i]->simVehicle;
      const TSimFahrzeug& b = *v[j]->simVehicle;
      const bool along = v[i]->position > v[j]->position - b.length && v[j]->position > v[i]->position - a.length;
      const bool sideways =
          std::fabs(a.lateralPosition - b.lateralPosition) * kLaneWidthM < (a.width + b.width) / 2.0;
      if (along && sideways) {
        ADD_FAILURE() << "vehicles " << v[i]->number << " and " << v[j]->number << " overlap at "
                      << v[i]->position << " m";
        ++count;
      }
    }
  }
  return count;
}

// Car-bicycle pairs in which the car, inserted after the bicycle, is now
// ahead of it.
void notePasses(const simdata::CLaneSimData& lane, std::set<std::pair<int32_t, int32_t>>& passes) {
  const auto v = zolvan::testing::LaneVehicles(&lane);
  for (std::size_t i = 0; i < v.size(); ++i)
    for (std::size_t j = i + 1; j < v.size(); ++j)
      if (v[i]->kind == kKindBike && v[j]->kind == kKindCar && v[j]->number > v[i]->number)
        passes.emplace(v[j]->number, v[i]->number);
}

using States = std::vector<std::tuple<int32_t, double, double, double, double>>;
States statesOf(const WideLaneRun& run) {
  States s;
  for (const simdata::CLaneSimData* lane : run.lanes)
    for (const TFahrzeug* v : zolvan::testing::LaneVehicles(lane))
      s.emplace_back(v->number, v->position, v->simVehicle->speed, v->simVehicle->lateralPosition,
                     v->simVehicle->lateralStep);
  return s;
}

constexpr int kSteps = 300 * static_cast<int>(kResolution);

TEST(PassingScenario, CarsPassBicyclesWithinAWideLaneWithoutOverlap) {
  WideLaneRun run(1, 1);
  ASSERT_TRUE(run.built);
  std::set<std::pair<int32_t, int32_t>> passes;
  int overlapping = 0;
  for (int step = 0; step < kSteps && overlapping == 0; ++step) {
    insert(run, step);
    SimulationTimeStep();
    overlapping += overlaps(*run.lanes[0]);
    notePasses(*run.lanes[0], passes);
  }
  EXPECT_EQ(overlapping, 0);
  EXPECT_GE(passes.size(), 20u) << "cars pass the bicycles within the lane";
}

TEST(PassingScenario, SameStatesWithOneAndEightThreads) {
  constexpr int kLinks = 6;
  std::vector<States> single;
  {
    WideLaneRun run(kLinks, 1);
    ASSERT_TRUE(run.built);
    for (int step = 0; step < kSteps / 3; ++step) {
      insert(run, step);
      SimulationTimeStep();
      single.push_back(statesOf(run));
    }
  }
  WideLaneRun run(kLinks, 8);
  EXPECT_EQ(CurrentThreadCount(), 8) << "threads of the run";
  ASSERT_TRUE(run.built);
  for (int step = 0; step < kSteps / 3; ++step) {
    insert(run, step);
    SimulationTimeStep();
    ASSERT_EQ(statesOf(run), single[static_cast<std::size_t>(step)]) << "step " << step;
  }
}

}  // namespace
}  // namespace zolvan::kernel
