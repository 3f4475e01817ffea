/*
 * Tests how a cross-section at 50 m on one lane records the vehicles that pass it. The first test
 * checks the crossing times of Ueberfahrzeitpunkte against worked values. The others put cars on
 * the lane by hand, call DetectPassages for a step and then read section_->passages. Cars are
 * listed at their old position and moved without re-sorting, so a test over several steps has to
 * sort and move the car before each further detection.
 */
#include "evaluation/measurement.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pt_line.h"
#include "simdata/lane_sim_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zolvan::evaluation {
namespace {

constexpr double kStepS = 0.1;
constexpr double kPointM = 50.0;
constexpr double kCarLengthM = 4.5;

// Distances are taken at the end of the step, in metres, positive beyond the point and negative
// before it. 0.5 with -4.0 is a car of 4.5 m; 0.9 with 0.2 is short enough to cross whole in one
// step.
struct CrossingRow {
  const char* why;
  double v, a, vPrevious, frontDistance, rearDistance;
  double front, rear;  // expected, s before the step's end
};

TEST(Ueberfahrzeitpunkte, CrossingTimesFollowConstantAccelerationDuringTheStep) {
  // Looking back t seconds, the distance covered is v*t - a*t²/2: with 10 m/s, 2 m/s² and 0.5 m, t
  // is 0.0502525. The stopped vehicle braked from 0.1 m/s at 2 m/s², so it stood for the last 0.05
  // s; the 0.001 m before that took sqrt(0.001) = 0.0316228 s, together 0.0816228. A rear still
  // before the point gives 0.0, a vehicle standing throughout gives -1.0 twice.
  const CrossingRow rows[] = {
      {"constant speed: the distance over the speed", 10.0, 0.0, 10.0, 0.5, -4.0, 0.05, 0.0},
      {"accelerating: earlier than at constant speed would say", 10.0, 2.0, 9.8, 0.5, -4.0, 0.0502525, 0.0},
      {"braking: later than at constant speed would say", 8.0, -2.0, 8.2, 0.5, -4.0, 0.0620192, 0.0},
      {"front and rear both crossed in the step", 10.0, 0.0, 10.0, 0.9, 0.2, 0.09, 0.02},
      {"stopped in the step, 0.05 s before its end", 0.0, -2.0, 0.1, 0.001, -4.0, 0.0816228, 0.0},
      {"standing still: nothing crossed", 0.0, 0.0, 0.0, 0.0, -4.5, -1.0, -1.0},
      {"a crossing further back than the step is the step's start", 10.0, 0.0, 10.0, 5.0, 0.5, kStepS, 0.05},
  };
  for (const CrossingRow& r : rows) {
    SCOPED_TRACE(r.why);
    const CrossingTimes t = Ueberfahrzeitpunkte(r.v, r.a, r.vPrevious, kStepS, r.frontDistance, r.rearDistance);
    EXPECT_NEAR(t.front, r.front, 1e-6);
    EXPECT_NEAR(t.rear, r.rear, 1e-6);
  }
}

// One lane with a data-collection cross-section at 50 m; vehicles are placed
// as the movement phase leaves them: moved, but not yet re-sorted.
class Detection : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel::FreeReservePools();
    kernel::resetElementCounters();
    lane_ = std::make_unique<simdata::CLaneSimData>(nullptr, 1, CNetObjectRef());
    section_ = CreateMeasurement(CNetObjectRef(), *lane_, kPointM, 0.0);
    ASSERT_NE(section_, nullptr);
  }
  // Undoes SetUp in reverse order: the section goes before the lane it was created on, and the
  // pools are freed last. Pointers to cars must not be used afterwards.
  void TearDown() override {
    DestroyMeasurementRegistry();
    lane_.reset();
    kernel::FreeReservePools();
  }

  // A car that was at `previous` and is now at `now` (front, m) with speed
  // `v` and acceleration `a`; listed where the last sort put it.
  kernel::TFahrzeug* car(int32_t number, double previous, double now, double v, double a = 0.0) {
    kernel::TFahrzeug* e = kernel::CreateLaneElement(CNetObjectRef(), kernel::kKindCar, number);
    e->simVehicle = kernel::CreateSimFahrzeug(nullptr, false, number);
    kernel::TSimFahrzeug& r = *e->simVehicle;
    r.length = kCarLengthM;
    r.previousPosition = previous;
    r.speed = v;
    r.previousSpeed = v - a * kStepS;
    r.acceleration = a;
    // InsertSorted places the car by its old position. Setting the new one only afterwards leaves
    // the car listed before the section although its front may already be beyond it.
    e->position = previous;
    lane_->InsertSorted(e);
    e->position = now;
    return e;
  }
  // What the structure update does at the end of a step.
  void sort(kernel::TFahrzeug* e) {
    e->Unlink();
    lane_->InsertSorted(e);
  }
  void move(kernel::TFahrzeug* e, double to) {
    e->simVehicle->previousPosition = e->position;
    e->position = to;
  }

  std::unique_ptr<simdata::CLaneSimData> lane_;
  TMessung* section_ = nullptr;
};

TEST_F(Detection, AFrontCrossingGivesItsInterpolatedTimeAndSpeedAndTheRearClosesItLater) {
  // The front ends 0.3 m beyond the point, which at 10 m/s is 0.03 s before the step's end, so it
  // entered at 9.97. The rear is still at 45.8 m, hence no exit time yet.
  kernel::TFahrzeug* e = car(1, 49.3, 50.3, 10.0);
  DetectPassages(*section_, 10.0, kStepS);
  ASSERT_EQ(section_->passages.size(), 1u);
  const TPassage& front = section_->passages[0];
  EXPECT_NEAR(front.entryTime, 9.97, 1e-9);
  EXPECT_EQ(front.exitTime, -1.0);
  EXPECT_NEAR(front.speed, 10.0, 1e-9);
  EXPECT_TRUE(front.frontCrossed);
  EXPECT_FALSE(front.rearCrossed);
  EXPECT_NEAR(GetPassageOccupancyTime(front, 10.0, kStepS), 0.03, 1e-9);
  EXPECT_TRUE(section_->openFlag);
  EXPECT_EQ(section_->GetFirstEnteredVehicleNumber(), 1);

  // Over the point for five more steps, the rear passes in the last one.
  double occupied = GetPassageOccupancyTime(front, 10.0, kStepS);
  // In the fifth step the rear ends at 55.3 - 4.5 = 50.8 m, so it passed 0.08 s before the end.
  // The occupancy adds up from 0.03 s in the first step, four full steps of 0.1 s and 0.02 s in
  // the last.
  const double fronts[] = {51.3, 52.3, 53.3, 54.3, 55.3};
  double now = 10.0;
  for (double to : fronts) {
    sort(e);
    move(e, to);
    now += kStepS;
    DetectPassages(*section_, now, kStepS);
    ASSERT_EQ(section_->passages.size(), 1u);
    occupied += GetPassageOccupancyTime(section_->passages[0], now, kStepS);
  }
  const TPassage& rear = section_->passages[0];
  EXPECT_EQ(rear.entryTime, -1.0);
  EXPECT_FALSE(rear.frontCrossed);
  EXPECT_TRUE(rear.rearCrossed);
  EXPECT_NEAR(rear.exitTime, now - 0.08, 1e-9);
  EXPECT_FALSE(section_->openFlag);
  // (4.5 m of car over a point) / 10 m/s
  EXPECT_NEAR(occupied, 0.45, 1e-9);

  // Closed passages are not carried into the next step.
  sort(e);
  move(e, 56.3);
  DetectPassages(*section_, now + kStepS, kStepS);
  EXPECT_TRUE(section_->passages.empty());
}

TEST_F(Detection, AnAcceleratingCarIsRecordedWithItsSpeedAtTheCrossing) {
  car(1, 49.6, 50.5, 10.0, 2.0);
  DetectPassages(*section_, 10.0, kStepS);
  ASSERT_EQ(section_->passages.size(), 1u);
  // 0.5 m beyond the point at 10 m/s, 2 m/s²: crossed 0.0502525 s ago, at
  // 10 - 2 * 0.0502525 m/s.
  EXPECT_NEAR(section_->passages[0].entryTime, 10.0 - 0.0502525, 1e-6);
  EXPECT_NEAR(section_->passages[0].speed, 10.0 - 2.0 * 0.0502525, 1e-6);
  EXPECT_DOUBLE_EQ(section_->passages[0].acceleration, 2.0);
}

TEST_F(Detection, EveryCrossingOfAStepIsRecordedEvenMoreThanTen) {
  constexpr int kCrossers = 12;
  // The last car starts furthest back, at 48.89 m, and ends furthest ahead, at 51.2 m, so the list
  // order is the reverse of the new positions. No rear gets beyond 46.7 m.
  for (int i = 0; i < kCrossers; ++i) car(i + 1, 49.0 - 0.01 * i, 50.0 + 0.1 * (i + 1), 10.0);
  DetectPassages(*section_, 10.0, kStepS);
  ASSERT_EQ(section_->passages.size(), static_cast<std::size_t>(kCrossers));
  for (const TPassage& p : section_->passages) EXPECT_TRUE(p.frontCrossed);
}

TEST_F(Detection, VehiclesAlreadyBeyondThePointCountOnlyWhenTheyCrossedIt) {
  struct Row {
    const char* why;
    double previous, now, linkEntry;
    bool counted;
  };
  const Row rows[] = {
      {"came onto the lane before the point and crossed it", 49.8, 50.8, 0.0, true},
      {"changed onto the lane beyond the point", 50.2, 51.2, 0.0, false},
      {"came onto the link beyond the point", 49.8, 50.8, 60.0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Each row needs a fresh lane and section, or the car of the row before would still be there.
    // The rebuilt state of the last row is cleared by the fixture's own TearDown.
    TearDown();
    SetUp();
    // Listed downstream of the marker, as a lane change or transfer puts it.
    kernel::TFahrzeug* e = kernel::CreateLaneElement(CNetObjectRef(), kernel::kKindCar, 1);
    e->simVehicle = kernel::CreateSimFahrzeug(nullptr, false, 1);
    e->simVehicle->length = kCarLengthM;
    e->simVehicle->previousPosition = r.previous;
    e->simVehicle->speed = 10.0;
    e->simVehicle->previousSpeed = 10.0;
    e->simVehicle->linkEntryPosition = r.linkEntry;
    e->position = r.now;
    // Inserted at its new position, unlike in car(), so the list order says nothing about a
    // crossing. Only the previous position and the link entry position can tell the rows apart.
    lane_->InsertSorted(e);
    DetectPassages(*section_, 10.0, kStepS);
    EXPECT_EQ(section_->passages.size(), r.counted ? 1u : 0u);
  }
}

// A vehicle whose lot lies before the point leaves the link there: its
// front overshooting the point is no passage.
TEST_F(Detection, AVehicleAboutToParkBeforeThePointIsNotCounted) {
  CParkingLot lot;
  struct Row {
    const char* why;
    CParkingLot* destination;
    double exitPosition;
    bool counted;
  };
  // Leaving a vehicle out takes both a destination lot and a valid exit position up to and
  // including the point. -1.0 stands for no exit position, although it is numerically before the
  // point.
  const Row rows[] = {
      {"parking before the point", &lot, 45.0, false},
      {"parking at the point", &lot, kPointM, false},
      {"parking beyond the point", &lot, 60.0, true},
      {"no lot to park in", nullptr, 45.0, true},
      {"not registered to leave", &lot, -1.0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TearDown();
    SetUp();
    kernel::TFahrzeug* e = car(1, 49.8, 50.8, 10.0);
    e->simVehicle->parkingDestination = r.destination;
    e->simVehicle->exitPosition = r.exitPosition;
    DetectPassages(*section_, 10.0, kStepS);
    EXPECT_EQ(section_->passages.size(), r.counted ? 1u : 0u);
  }
}

// A detector of some public-transport lines records only their vehicles.
TEST_F(Detection, ASectionOfSomeLinesRecordsOnlyTheirVehicles) {
  CPTLine line3, line4;
  line3.no = 3;
  line4.no = 4;
  struct Row {
    const char* why;
    CPTLine* line;
    bool counted;
  };
  const Row rows[] = {
      {"a vehicle of line 3", &line3, true},
      {"a vehicle of line 4", &line4, false},
      {"a vehicle of no line", nullptr, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    TearDown();
    SetUp();
    // Has to follow SetUp, which creates the section anew. The other tests leave this list alone,
    // and there cars of no line are recorded.
    section_->ptLines = {3, 7};
    car(1, 49.8, 50.8, 10.0)->simVehicle->ptLine = r.line;
    DetectPassages(*section_, 10.0, kStepS);
    EXPECT_EQ(section_->passages.size(), r.counted ? 1u : 0u);
  }
}

}  // namespace
}  // namespace zolvan::evaluation
