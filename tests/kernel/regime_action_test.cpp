/*
 * Puts Aktion, which turns a relation and the object ahead into a driving state and an
 * acceleration, through cases where the regime class decides and cases where something overrides
 * it. The fixture loads a network with a car type and adds a speed area and a behaviour. Each test
 * then prepares a car, writes a relation by hand and makes the call through act. The class is set
 * directly, so no classification runs first. Some tests also check what the call leaves in the
 * car's speed-area record or in the relation, which is passed by reference.
 */
#include "kernel/following/regime_action.h"

#include "car_following_fixture.h"
#include "kernel/following/car_following.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/vehicle_type_sim_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace zolvan::kernel {
namespace {

using testing::TestVehicle;

constexpr double kLookAheadM = 250.0;
constexpr double kKmhPerMps = 3.6;
constexpr int32_t kAmber = 4;
constexpr int32_t kGreen = 3;

// The corridor example's car type with flat acceleration functions, a W74
// behaviour, and a reduced-speed area of 25 m that slows the car class to
// 40 km/h (39..41 at quantile 0.5) braking at 2 m/s^2.
class AktionTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test may change the behaviour or the car type's data without
  // affecting the next one. The car type and class are looked up in the example network by number
  // and must exist there.
  void SetUp() override {
    run::InitSimulationClock(10);
    ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", network);
    car = &network.GetVehicleTypeManager().Get(kCarType);
    car->SetSimData(&carRecord);
    auto speeds = network.GetManager<CDesSpeedDistribution>().New(40);
    speeds->SetDataPoints({{39.0, 0.0}, {41.0, 1.0}});
    // The plain pointer is taken before the move, because the unique_ptr is empty once the manager
    // owns the distribution. The area then refers to an object that the network keeps alive.
    CDesSpeedDistribution* rawSpeeds = speeds.get();
    network.GetManager<CDesSpeedDistribution>().Insert(std::move(speeds));
    area = std::make_unique<CReducedSpeedArea>();
    area->length = kAreaLengthM;
    area->AddVehClassSpeedReduction(&network.GetVehicleClassManager().Get(kCarClass), rawSpeeds, kAreaDecel);
    behavior.CarFollowingModelType = CarFollowingModelTypeW74;
    testing::setW74Example(behavior);
    behavior.LookAheadDistMax = kLookAheadM;
  }
  // carRecord is declared after network and so is destroyed before it. Clearing the pointer here
  // keeps the car type from pointing at a dead record while the network is torn down.
  void TearDown() override { car->SetSimData(nullptr); }

  // A car of the fixture's type at 0 m driving at `speed`, wanting 20 m/s.
  void prepare(TestVehicle& v, double speed) {
    // Both desired speeds start at 20 m/s, so a test can lower desiredSpeed alone and still find
    // the unreduced value in desiredSpeedOutsideAreas. The quantile of 0.5 picks the middle of the
    // area's 39 to 41 km/h, which is 40 km/h. A test that wants other values must set them after
    // this call.
    v.record.vehicleType = car;
    v.record.speed = speed;
    v.record.desiredSpeed = kDesiredMps;
    v.record.desiredSpeedOutsideAreas = kDesiredMps;
    v.record.desiredSpeedQuantile = 0.5;
    v.record.maxDecelerationCache = -7.5;
  }

  // ownLane false makes the call hypothetical: the state is worked out, but no speed reduction may
  // stay behind in the car's record. The relation is not copied, so a caller can read afterwards
  // what Aktion changed in it.
  ActionResult act(TestVehicle& v, TFahrzeug* object, Relation& r, bool ownLane, TFahrzeug* follower = nullptr) {
    ActionResult result;
    result.acceleration = std::numeric_limits<double>::quiet_NaN();  // a regime operation must write it
    TExpectedTrajectory trajectory{};
    Aktion(v.element, object, r, result, follower, behavior, 1, ownLane, task, trajectory);
    return result;
  }

  // The speed area is given to class 10 while the cars are of type 100, so the area rows depend on
  // the example network counting that type in that class.
  static constexpr uint32_t kCarType = 100;
  static constexpr uint32_t kCarClass = 10;
  static constexpr double kAreaLengthM = 25.0;
  static constexpr double kAreaDecel = 2.0;
  static constexpr double kDesiredMps = 20.0;

  // Declared first so that it is destroyed last: the area holds pointers to a vehicle class and a
  // speed distribution owned by the network.
  CNetwork network;
  simdata::CVehicleTypeSimData carRecord{testing::flatFunctions()};
  CVehicleType* car = nullptr;
  std::unique_ptr<CReducedSpeedArea> area;
  CDrivingBehavior behavior;
  TaskSpecificData task;
};

// A relation as the evaluation would leave it: AX 6 m, ABX 10 m.
Relation relationOf(double dx, double dv, int32_t regimeClass) {
  // The thresholds agree with each other (ABX = AX + BX, 6 + 4 = 10), and the lane-change copy
  // SDXlc equals SDX. Fields not set here keep the defaults of Relation.
  Relation r;
  r.dx = dx;
  r.dv = dv;
  r.AX = 6.0;
  r.BX = 4.0;
  r.ABX = 10.0;
  r.SDX = 30.0;
  r.SDXlc = 30.0;
  r.regimeClass = regimeClass;
  return r;
}

// The class in the relation counts only if nothing outranks it: a missing object or a lane end
// gives free driving, an overlapping leader can force braking near AX, and a distant standing
// leader can start closing up. Several rows therefore pass a class that would give a different
// state from the expected one.
TEST_F(AktionTest, PicksTheRegimeOrWhatOverridesIt) {
  struct Row {
    const char* why;
    double ownSpeed;
    bool w99;
    bool objectIsSentinel;
    double leaderSpeed;  // < 0: no object
    double dx, dv;
    int32_t regimeClass;
    bool ownLane;
    int32_t expectedState;
  };
  // The closing-up rows measure the gap as dx less AX. At 12 m/s the limit is 2 x 12 + 0.5 = 24.5
  // m: dx 40 leaves 34 m and closes up, dx 30 leaves 24 m and falls back to the class. In the
  // overlap rows the leader's front is 3 m ahead, less than its own length, so its rear lies
  // behind the car's front.
  const Row rows[] = {
      {"no object: free driving", 15.0, false, false, -1.0, 300.0, 0.0, kRegimeBrakeBX, true, kIntacFree},
      {"the lane end: free driving", 15.0, false, true, 0.0, 40.0, 15.0, kRegimeBrakeBX, true, kIntacFree},
      {"class 0: free", 15.0, false, false, 15.0, 40.0, 0.0, kRegimeFree, true, kIntacFree},
      {"class 1: free driving, not closing up", 15.0, false, false, 15.0, 40.0, 0.0, kRegimeFreeApproach, true,
       kIntacFree},
      {"class 2: following", 15.0, false, false, 15.0, 20.0, 0.0, kRegimeFollow, true, kIntacFollow},
      {"class 3: braking within BX", 15.0, false, false, 10.0, 20.0, 5.0, kRegimeBrakeBX, true, kIntacBrakeBX},
      {"class 4: braking near AX", 15.0, false, false, 10.0, 9.0, 5.0, kRegimeBrakeAX, true, kIntacBrakeAX},
      {"W99 class 2: following", 15.0, true, false, 15.0, 20.0, 0.0, kRegimeFollow, true, kIntacFollow},
      {"a standing leader overlapping the front, own lane: braking near AX whatever the class", 5.0, false, false,
       0.0, 3.0, 5.0, kRegimeFree, true, kIntacBrakeAX},
      {"the overlapping leader moves, own lane: the class decides", 5.0, false, false, 2.0, 3.0, 3.0, kRegimeFree,
       true, kIntacFree},
      {"the overlapping leader moves, hypothetical: braking near AX", 5.0, false, false, 2.0, 3.0, 3.0, kRegimeFree,
       false, kIntacBrakeAX},
      {"a standing leader far ahead, W74 at 12 m/s: closing up", 12.0, false, false, 0.0, 40.0, 12.0, kRegimeFollow,
       true, kIntacCloseUp},
      {"the same with W99, 10 m/s or faster: the class decides", 12.0, true, false, 0.0, 40.0, 12.0, kRegimeFollow,
       true, kIntacFollow},
      {"W99 below 10 m/s: closing up", 8.0, true, false, 0.0, 40.0, 8.0, kRegimeFollow, true, kIntacCloseUp},
      {"W74, gap not above 2 s of own speed plus 0.5 m: the class decides", 12.0, false, false, 0.0, 30.0, 12.0,
       kRegimeFollow, true, kIntacFollow},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Set in both directions on every row, as the behaviour belongs to the fixture and a W99 row
    // would otherwise carry over into the next.
    behavior.CarFollowingModelType = r.w99 ? CarFollowingModelTypeW99 : CarFollowingModelTypeW74;
    TestVehicle own(kKindCar, 0.0);
    prepare(own, r.ownSpeed);
    // The leader stands at dx with the car at 0 m, so positions and relation agree. The marker -1
    // for "no object" is raised to 0 here, and the call below passes null instead of this vehicle.
    TestVehicle leader(r.objectIsSentinel ? kKindSentinel : kKindCar, r.dx, std::max(r.leaderSpeed, 0.0));
    // A lane end has no vehicle record behind its element, so Aktion has to manage without one.
    if (r.objectIsSentinel) leader.element.simVehicle = nullptr;
    Relation relation = relationOf(r.dx, r.dv, r.regimeClass);
    const ActionResult result = act(own, r.leaderSpeed < 0.0 ? nullptr : &leader.element, relation, r.ownLane);
    EXPECT_EQ(result.state, r.expectedState);
    // act fills the acceleration with NaN beforehand, so a path that sets a state but forgets the
    // acceleration fails here.
    EXPECT_TRUE(std::isfinite(result.acceleration)) << "an operation decided the acceleration";
  }
}

// The relation describes a standing leader 3 m ahead in class 4, which would mean braking near AX
// under the other models. Here the pedestrian must simply go from 1.0 to 1.5 m/s, and the
// relation's 3 m is overwritten with the 250 m look-ahead.
TEST_F(AktionTest, NoInteractionNeverUsesTheRegimes) {
  behavior.CarFollowingModelType = CarFollowingModelTypeNoInteraction;
  TestVehicle own(kKindPedestrian, 0.0);
  prepare(own, 1.0);
  // Comes after prepare, which would set it back to 20 m/s.
  own.record.desiredSpeed = 1.5;
  TestVehicle leader(kKindCar, 3.0, 0.0);
  Relation relation = relationOf(3.0, 1.0, kRegimeBrakeAX);
  const ActionResult result = act(own, &leader.element, relation, true);
  EXPECT_EQ(result.state, kIntacFree);
  EXPECT_DOUBLE_EQ(result.acceleration, 0.5) << "to the desired speed in one step";
  EXPECT_DOUBLE_EQ(result.distance, kLookAheadM) << "the record's leader distance, not the relation's";
  EXPECT_DOUBLE_EQ(relation.dx, kLookAheadM);
}

// Braking begins when the braking distance (v² - vr²) / (2 x 2 m/s²) reaches what is left of dx
// after one second at the present speed. With vr = 11.1 m/s that is 69.1 m, against 30 - 20 = 10 m
// in the first row and 150 - 20 = 130 m in the second.
TEST_F(AktionTest, ReducedSpeedAreaAhead) {
  const double vr = 40.0 / kKmhPerMps;
  struct Row {
    const char* why;
    double dx;
    bool ownLane;
    int32_t expectedState;
    // Separate from the state: an area ahead on the own lane is registered even while the car
    // still drives on freely towards it.
    bool activated;
  };
  const Row rows[] = {
      {"30 m at 20 m/s: (400 - 123.5) / 4 = 69.1 >= 10: brakes", 30.0, true, kIntacBrakeZX, true},
      {"150 m: 69.1 < 130: drives on towards it", 150.0, true, kIntacFree, true},
      {"30 m, hypothetical: brakes, but nothing is activated", 30.0, false, kIntacBrakeZX, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle own(kKindCar, 0.0);
    prepare(own, 20.0);
    // A start value other than 0 shows that the stretch is stored in odometer terms: with the area
    // 30 m ahead it runs from 1030 to 1055.
    own.record.odometer = 1000.0;
    TestVehicle object(kKindReducedSpeedArea, r.dx, 0.0, 0.0);
    object.element.object = CNetObjectRef(area.get());
    Relation relation = relationOf(r.dx, 20.0, kRegimeFollow);
    EXPECT_EQ(act(own, &object.element, relation, r.ownLane).state, r.expectedState);
    if (r.activated) {
      EXPECT_EQ(own.record.speedArea.view().pendingReducedSpeedArea, area.get());
      EXPECT_NEAR(own.record.speedArea.view().reducedSpeed, vr, 1e-9);
      EXPECT_DOUBLE_EQ(own.record.speedArea.view().reducedSpeedStartOdometer, 1000.0 + r.dx);
      EXPECT_DOUBLE_EQ(own.record.speedArea.view().reducedSpeedEndOdometer, 1000.0 + r.dx + kAreaLengthM);
    } else {
      // Trying out a lane must leave no trace, or the car would slow for an area on a lane it
      // never took.
      EXPECT_EQ(own.record.speedArea.view().pendingReducedSpeedArea, nullptr);
      EXPECT_DOUBLE_EQ(own.record.speedArea.view().reducedSpeed, 0.0) << "the reduced speed is put back";
      EXPECT_DOUBLE_EQ(own.record.speedArea.view().reducedSpeedStartOdometer, 0.0);
    }
  }
}

// Two calls on the same car: the amber signal registers a reduced stretch, then green must remove
// it and give back the speed wanted before.
TEST_F(AktionTest, GreenBlockSignalRestoresTheSpeedAnAmberOneReduced) {
  constexpr double kBlockSpeed = 8.0;
  constexpr double kBlockEndM = 150.0;
  TestVehicle own(kKindCar, 0.0);
  prepare(own, 15.0);
  own.record.odometer = 500.0;
  TestVehicle block(kKindSignal, 50.0, 0.0, 0.0);
  block.element.code = 'B';
  block.record.signalState = kAmber;
  block.record.desiredSpeed = kBlockSpeed;
  block.record.speedArea.edit().reducedSpeedEndOdometer = kBlockEndM;

  Relation relation = relationOf(50.0, 15.0, kRegimeFollow);
  // Here 80.5 m of braking is set against 35 m left, so the car brakes although the class says
  // follow.
  EXPECT_EQ(act(own, &block.element, relation, true).state, kIntacBrakeZX) << "(225 - 64) / 2 >= 50 - 15";
  EXPECT_DOUBLE_EQ(own.record.speedArea.view().reducedSpeed, kBlockSpeed);
  EXPECT_DOUBLE_EQ(own.record.speedArea.view().reducedSpeedStartOdometer, 550.0);
  // The stretch ends 150 - 50 = 100 m beyond the signal, at odometer 650.
  EXPECT_DOUBLE_EQ(own.record.speedArea.view().reducedSpeedEndOdometer, 550.0 + kBlockEndM - 50.0);

  // Set by hand to stand for a reduction already in force. Without it the desired speed would
  // still be 20 m/s and the check after green would prove nothing.
  own.record.desiredSpeed = kBlockSpeed;  // the reduction has begun
  block.record.signalState = kGreen;
  // Built afresh because the first call had the relation by reference and may have changed it.
  relation = relationOf(50.0, 15.0, kRegimeFollow);
  EXPECT_EQ(act(own, &block.element, relation, true).state, kIntacFree);
  EXPECT_DOUBLE_EQ(own.record.desiredSpeed, kDesiredMps);
  EXPECT_DOUBLE_EQ(own.record.speedArea.view().reducedSpeed, 0.0);
  EXPECT_DOUBLE_EQ(own.record.speedArea.view().reducedSpeedStartOdometer, 0.0);
  EXPECT_DOUBLE_EQ(own.record.speedArea.view().reducedSpeedEndOdometer, 0.0);
}

TEST_F(AktionTest, ClosesUpPastASlowLeaderByItsGapAtTheStartOfTheStep) {
  // The leader (13 m/s, 30 m ahead, own speed 10 m/s) has already been
  // handled in this step and found its own leader 5 m ahead; at the start of
  // the step that leader was `gapAtStart` ahead of it.
  behavior.closeUpPastLeader = true;
  struct Row {
    const char* why;
    double gapAtStart;
    int32_t expectedState;
    double expectedDistance;
  };
  // Each row keeps the leader's current gap at 5 m, so only gapToTargetAtStepStart can explain the
  // differences. The target lies at 30 + 20 = 50 m in the first row; in the last, 30 + 230 = 260 m
  // is beyond the 250 m look-ahead. A negative start gap means no leader, even though targetNumber
  // is set.
  const Row rows[] = {
      {"20 m at the start of the step: closes up to 50 m, not to 35 m", 20.0, kIntacCloseUp, 50.0},
      {"the leader had no leader: the class decides", -1.0, kIntacFollow, 30.0},
      {"the leader's leader lies beyond the look-ahead", 230.0, kIntacFollow, 30.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TestVehicle own(kKindCar, 0.0);
    prepare(own, 10.0);
    TestVehicle leader(kKindCar, 30.0, 13.0);
    leader.record.targetNumber = 99;
    leader.record.gapToTarget = 5.0;
    leader.record.gapToTargetAtStepStart = r.gapAtStart;
    Relation relation = relationOf(30.0, -3.0, kRegimeFollow);
    const ActionResult result = act(own, &leader.element, relation, true);
    EXPECT_EQ(result.state, r.expectedState);
    EXPECT_DOUBLE_EQ(result.distance, r.expectedDistance);
    // The flag must be set together with the closing-up state and stay off otherwise. The leader
    // counts as near enough to look past since twice its 13 m/s is 26, more than the 24 m of dx
    // less AX.
    EXPECT_EQ(result.closingUpPastLeader, r.expectedState == kIntacCloseUp) << "26 m/s > 30 - 6 m";
  }
}

}  // namespace
}  // namespace zolvan::kernel
