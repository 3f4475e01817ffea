/*
 * Exercises the per-step evaluation on a single link, with cars placed by hand instead of being
 * driven by a simulation. A test puts elements with their records on the lane, calls the fixture's
 * update to open the intervals and run the segment and network collection for one step, then reads
 * totals back by attribute name. Two tests skip that path and ask the in-network and
 * left-this-step predicates directly, and one checks only the mapping from position to segment.
 * The result store and the kernel's run state are shared between tests, so the fixture clears both
 * before and after each one.
 */
#include "evaluation/network_performance.h"

#include "demand/trip_chain.h"
#include "evaluation/intervals.h"
#include "evaluation/link_eval_segments.h"
#include "evaluation/result_store.h"
#include "evaluation/vehicle_in_network.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_eval_segment.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/lane_sim_data.h"
#include "simdata/vehicle_input_sim_data.h"
#include "tests/common/assert_reports.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace zolvan::evaluation {
namespace {

constexpr uint32_t kRun = 1;
constexpr double kSegmentM = 10.0;

// One link of 100 m with one lane whose list the test fills as the movement
// and the exit registration leave it; network performance and link segments
// of 10 m collected in one interval over the whole period.
class VehicleSide : public zolvan::testing::CollectsAssertReports {
 protected:
  // Each of the two interval sets gets a single interval starting at 0. An update within the 100 s
  // period therefore lands in interval 1, the one that net() and segment() read.
  void SetUp() override {
    CollectsAssertReports::SetUp();
    Results().Clear();
    zolvan::testing::ResetKernelRunState();
    net_.GetSimulation().simPeriod = 100;
    link_ = zolvan::testing::AddStraightLink(net_, 1, 0.0);
    link_->linkEvalSegLen = kSegmentM;
    for (uint32_t set : {100u, 105u}) {
      auto intervals = net_.GetTimeIntervalSetManager().New(set);
      intervals->AddInterval(0.0);
      net_.GetTimeIntervalSetManager().Insert(std::move(intervals));
    }
    CEvaluation& eval = net_.GetEvaluation();
    eval.netPerfActive = true;
    eval.linkResActive = true;
    CLane* lane = link_->GetLane(1);
    lane_ = std::make_unique<simdata::CLaneSimData>(lane, 1, CNetObjectRef());
    // The lane gets a plain pointer while the fixture keeps ownership, so the record must outlive
    // its use by the lane.
    lane->SetSimData(lane_.get());
  }
  void TearDown() override {
    // Detach before the reset below, or the lane would be left pointing at a destroyed record.
    link_->GetLane(1)->SetSimData(nullptr);
    lane_.reset();
    zolvan::testing::ResetKernelRunState();
    Results().Clear();
    CollectsAssertReports::TearDown();
  }

  // A car of the network that moved from `previous` to `now` (front, m).
  kernel::TFahrzeug* car(int32_t number, double previous, double now, double v) {
    // Old and current speed both start at `v`, so a car that is never stepped counts as driving
    // steadily from `previous` to `now`.
    kernel::TFahrzeug* e = kernel::CreateLaneElement(CNetObjectRef(link_), kernel::kKindCar, number);
    e->simVehicle = kernel::CreateSimFahrzeug(nullptr, false, number);
    e->simVehicle->previousPosition = previous;
    e->simVehicle->previousSpeed = v;
    e->simVehicle->speed = v;
    e->position = now;
    // The insertion is sorted, so the position has to be set before it.
    lane_->InsertSorted(e);
    // Makes this element the one its number names. The test with the copy left behind relies on
    // undoing exactly this.
    kernel::EnterInNumberMap(*e);
    return e;
  }
  // The next step of `e`: to `now` with speed `v`, acceleration `a`, delay.
  static void step(kernel::TFahrzeug* e, double now, double v, double a, double delay) {
    kernel::TSimFahrzeug& r = *e->simVehicle;
    // Save the old position and speed before they are overwritten; the evaluation sees the step as
    // the change between the two states.
    r.previousPosition = e->position;
    r.previousSpeed = r.speed;
    e->position = now;
    r.speed = v;
    r.acceleration = a;
    r.delayLastStep = delay;
  }
  void update(double now, double dt) {
    // The current intervals have to be set for `now` before the two updates collect into them.
    InitCurrentTimeIntervals(net_, kRun, now);
    UpdateLinkEvalSegments(net_, kRun, now, dt);
    UpdateNetworkPerformance(net_, kRun, now, dt);
  }
  double net(const char* attribute) const {
    return Results().Get({kKindNetworkPerformance, kNetworkPerformanceObject, kRun, 1, kAllVehicleTypesClass, attribute});
  }
  // Lane 0 stands for the whole cross-section. The result is empty when the segment has no object
  // yet or no value was stored, so callers choose a fallback that tells "nothing" from a real
  // zero.
  std::optional<double> segment(uint32_t index, const char* attribute, uint32_t lane = 0) const {
    CLinkEvalSegment s;
    s.SetLink(link_);
    s.SetLane(lane);
    s.SetIndex(index);
    const std::optional<uint32_t> object = FindLinkEvalSegmentObject(s);
    if (!object) return std::nullopt;
    return Results().Find({kKindLinkEvaluationSegments, *object, kRun, 1, kAllVehicleTypesClass, attribute});
  }

  CNetwork net_;
  CLink* link_ = nullptr;
  std::unique_ptr<simdata::CLaneSimData> lane_;
};

TEST_F(VehicleSide, AHaltCountsOneStopAndTheStandstillPartOfEachStep) {
  constexpr double kStepS = 0.5;
  kernel::TFahrzeug* e = car(1, 9.0, 10.0, 1.0);
  struct Row {
    const char* why;
    double to, v, a, delay;
    double stoppedTotal, stopsTotal;
  };
  // The rows are consecutive steps of the same car, so the expected stop values are running
  // totals. In the second row braking from 1 m/s at 4 m/s2 takes 0.25 s and 0.125 m (10.5 to
  // 10.625), which leaves 0.25 s at rest; the third adds its full 0.5 s to reach 0.75.
  const Row rows[] = {
      {"moving: no standstill", 10.5, 1.0, 0.0, 0.0, 0.0, 0.0},
      {"halts from 1 m/s at -4 m/s2: at rest for 0.5 + 1 / -4 s", 10.625, 0.0, -4.0, 0.3, 0.25, 1.0},
      {"stands the whole step: 0.5 s and no further stop", 10.625, 0.0, 0.0, 0.5, 0.75, 1.0},
      {"stands without delay: no standstill delay", 10.625, 0.0, 0.0, 0.0, 0.75, 1.0},
  };
  double now = 0.0;
  double delay = 0.0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    now += kStepS;
    delay += r.delay;
    step(e, r.to, r.v, r.a, r.delay);
    update(now, kStepS);
    EXPECT_DOUBLE_EQ(net(kNetDelayStoppedTotal), r.stoppedTotal);
    EXPECT_DOUBLE_EQ(net(kNetStopsTotal), r.stopsTotal);
    EXPECT_DOUBLE_EQ(net(kNetVehiclesActive), 1.0) << "counted anew every step";
    EXPECT_DOUBLE_EQ(net(kNetTravelTimeTotal), now);
    // The first update runs after the first step, so the placement move from 9 to 10 m is not part
    // of the distance.
    EXPECT_DOUBLE_EQ(net(kNetDistanceTotal), r.to - 10.0);
    // With one vehicle the average equals the summed delay.
    EXPECT_DOUBLE_EQ(net(kNetDelayAverage), delay);
    // Metres per second to km/h: after the second row 0.625 m in 1.0 s gives 2.25 km/h.
    EXPECT_DOUBLE_EQ(net(kNetSpeedAverage), (r.to - 10.0) / now * 3.6);
  }
}

TEST_F(VehicleSide, AVehicleThatLeftCountsOnceAndTheCopyLeftBehindOrARemovedOneNever) {
  constexpr double kStepS = 0.1;
  car(1, 50.0, 51.0, 10.0);
  kernel::TFahrzeug* leaving = car(2, 99.5, 100.5, 10.0);
  // The exit lies inside the step from 99.5 to 100.5 m, yet the expected total below includes the
  // full metre and not just the half before the exit.
  leaving->simVehicle->exitPosition = 100.0;
  leaving->simVehicle->delayLastStep = 0.04;
  // What a transfer leaves on the old lane: registered, and not the vehicle
  // its number names.
  kernel::TFahrzeug* copy = car(3, 89.0, 90.0, 10.0);
  // Withdraw under the old number 3 first. Once renumbered to 1, the copy shares its number with
  // the first car, which stays the registered one, and that mismatch marks it as a copy.
  kernel::WithdrawFromNumberMap(*copy);
  copy->number = 1;
  copy->simVehicle->exitPosition = 90.0;
  // One removed where it stood (it waited too long for a lane change): it
  // leaves the network without arriving.
  kernel::TFahrzeug* removed = car(4, 60.0, 60.0, 0.0);
  removed->simVehicle->exitPosition = 60.0;
  removed->simVehicle->removedWithoutArriving = true;
  // A stop sign's element carries a record but is no vehicle.
  kernel::TFahrzeug* sign = kernel::CreateLaneElement(CNetObjectRef(link_), kernel::kKindStopObject, 0);
  sign->position = 70.0;
  lane_->InsertSorted(sign);
  // Makes sure the sign really has a record, so it is not left out merely for lacking one.
  ASSERT_NE(sign->simVehicle, nullptr);

  update(kStepS, kStepS);
  EXPECT_EQ(net(kNetVehiclesActive), 1.0);
  EXPECT_EQ(net(kNetVehiclesArrived), 1.0);
  EXPECT_DOUBLE_EQ(net(kNetDistanceTotal), 2.0) << "the leaving vehicle's last step counts";
  // Two vehicles count, the one still driving and the one that left, at 0.1 s each. The copy and
  // the removed car add neither time nor distance.
  EXPECT_DOUBLE_EQ(net(kNetTravelTimeTotal), 2 * kStepS);
  EXPECT_DOUBLE_EQ(net(kNetDelayTotal), 0.04);
  EXPECT_DOUBLE_EQ(net(kNetDelayAverage), 0.02) << "over the vehicles in the network and those that left";

  // The structure update released the leaving vehicles and the copy.
  for (kernel::TFahrzeug* gone : {leaving, copy, removed}) {
    // Take the element off the lane list before releasing it, since the next update walks that
    // list again.
    gone->Unlink();
    kernel::VehicleLifetimeManager::Freigeben(gone, true);
  }
  update(2 * kStepS, kStepS);
  EXPECT_EQ(net(kNetVehiclesActive), 1.0);
  EXPECT_EQ(net(kNetVehiclesArrived), 1.0) << "arrivals add up over the interval";
  EXPECT_TRUE(reports_.empty());
}

TEST_F(VehicleSide, VehiclesWaitingAtAnInputAddTheirStepToTheLatentDelay) {
  constexpr double kStepS = 0.1;
  auto input = net_.GetManager<CVehicleInput>().New(1);
  input->link.Set(link_);
  // Keep a reference, because the manager takes over the pointer in the next line.
  CVehicleInput& raw = *input;
  net_.GetManager<CVehicleInput>().Insert(std::move(input));
  ZUtils::CSimpleRandomNumberGenerator seeds(1);
  simdata::VehicleInputSimData record(seeds);
  raw.SetSimData(&record);

  update(kStepS, kStepS);
  EXPECT_EQ(net(kNetDelayLatent), 0.0) << "nobody waits";
  record.arrivals.pendingCount = 3;
  update(2 * kStepS, kStepS);
  update(3 * kStepS, kStepS);
  // Three vehicles waiting through two steps of 0.1 s give 0.6 s; the first update adds nothing.
  // The tolerance absorbs the rounding of the repeated sum.
  EXPECT_NEAR(net(kNetDelayLatent), 2 * 3 * kStepS, 1e-12) << "accumulates over the interval";
  EXPECT_EQ(net(kNetDemandLatent), 3.0) << "the vehicles waiting now, not a sum";
  // The record is a local of this test while the network lives on in the fixture, so the input
  // must let go of it here.
  raw.SetSimData(nullptr);
}

TEST_F(VehicleSide, AVehicleElementWithoutRecordIsAnInternalErrorAndNotCounted) {
  // Unlike car(), this leaves the element without a vehicle record, which is the case under test.
  kernel::TFahrzeug* e = kernel::CreateLaneElement(CNetObjectRef(link_), kernel::kKindCar, 0);
  e->position = 5.0;
  lane_->InsertSorted(e);
  EXPECT_FALSE(Evaluations_VehicleInNetwork(*e));
  EXPECT_FALSE(Evaluations_VehicleLeftNetworkThisTimestep(*e));
  // One report from each of the two calls above.
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].file, std::string("Evaluations"));
}

TEST_F(VehicleSide, AVehicleOfATripChainIsOutOfTheNetworkWhileParked) {
  constexpr double kNowS = 50.0;
  CParkingLot destination;
  CParkingLot other;
  struct Row {
    const char* why;
    CParkingLot* parkedIn;
    double arrivalS;
    bool keepParked;
    int tripsAfterNext;  // -1: no next trip
    bool inNetwork, left;
  };
  // Being parked at all takes the vehicle out of the network. It counts as having left only in the
  // step of its arrival, in its own destination lot, and with no further trip beyond a last one.
  // The tolerance rows place the time limit between 0.005 s and 0.1 s.
  const Row rows[] = {
      {"driving its trip", nullptr, 0.0, false, 0, true, false},
      {"arrived at its destination lot in this step", &destination, kNowS, false, -1, false, true},
      {"arrived within the tolerance", &destination, kNowS - 0.005, false, -1, false, true},
      {"arrived a step earlier", &destination, kNowS - 0.1, false, -1, false, false},
      {"parked in another lot", &other, kNowS, false, -1, false, false},
      {"kept parked, one more trip to go: its last", &destination, kNowS, true, 0, false, true},
      {"kept parked, more trips after the next", &destination, kNowS, true, 1, false, false},
  };
  // The predicates take no time argument, so the global clock is set for them and put back to 0 at
  // the end.
  run::SetSimulationSecond(kNowS);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    kernel::TFahrzeug* e = car(1, 5.0, 5.0, 0.0);
    demand::TFahrtkette* chain = demand::TripChain_Create(1, 0, 0, r.keepParked);
    // Appends no trip for -1, one for 0 and two for 1. With `nextTrip` set to 1 below, the next
    // trip is then the last one or has one more behind it.
    for (int i = 0; i < 1 + r.tripsAfterNext; ++i) demand::TripChain_AppendTrip(chain, 100.0, 1, false, 0, 0, 0, 0);
    chain->arrivalTime = r.arrivalS;
    chain->nextTrip = r.tripsAfterNext < 0 ? demand::kNoTrip : 1;
    e->tripData = chain;
    e->simVehicle->parkingLot = r.parkedIn;
    e->simVehicle->parkingDestination = &destination;
    EXPECT_EQ(Evaluations_VehicleInNetwork(*e), r.inNetwork);
    EXPECT_EQ(Evaluations_VehicleLeftNetworkThisTimestep(*e), r.left);
    // Each row builds a new car with number 1, so the old one has to be gone before the next row.
    e->Unlink();
    kernel::VehicleLifetimeManager::Freigeben(e, true);
  }
  run::SetSimulationSecond(0.0);
}

TEST_F(VehicleSide, ASegmentIsFoundFromTheFrontPosition) {
  struct Row {
    const char* why;
    double position;
    uint32_t index;
  };
  // Segments are numbered from 1 and include their start but not their end: 9.99 m is in 1, 10.0 m
  // in 2. At 100 m the same count would give 11, so the index is held at the last segment, 10.
  const Row rows[] = {
      {"the link's start", 0.0, 1},
      {"just before the first boundary", 9.99, 1},
      {"on the boundary: the next segment", 10.0, 2},
      {"the link's end is in its last segment", 100.0, 10},
      {"beyond the end in a leaving vehicle's last step: still the last segment", 100.4, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(CLinkEvalSegment::IndexAt(*link_, r.position), r.index);
  }
  link_->linkEvalSegLen = 0.0;
  EXPECT_EQ(CLinkEvalSegment::SegmentCount(*link_), 0u) << "segment length 0: no segments";
}

TEST_F(VehicleSide, AVehicleCrossingASegmentBoundaryCountsItsWholeStepInTheNewSegment) {
  constexpr double kStepS = 0.1;
  kernel::TFahrzeug* e = car(1, 9.5, 10.5, 10.0);
  e->simVehicle->delayLastStep = 0.02;
  update(kStepS, kStepS);
  // The fallback 0.0 accepts a segment without any result as well as a stored zero. The checks
  // below fall back to -1.0, so a missing value fails them.
  EXPECT_EQ(segment(1, kSegTotalVehicleTime).value_or(0.0), 0.0) << "the segment it came from has nothing";
  // The front ends at 10.5 m, only 0.5 m past the boundary, but the whole metre (0.1 s at 10 m/s)
  // goes to segment 2.
  EXPECT_DOUBLE_EQ(segment(2, kSegTotalVehicleDistance).value_or(-1.0), 1.0) << "step length x speed";
  EXPECT_DOUBLE_EQ(segment(2, kSegTotalVehicleTime).value_or(-1.0), kStepS);
  EXPECT_DOUBLE_EQ(segment(2, kSegTotalLostTime).value_or(-1.0), 0.02);

  // Results per lane are kept apart from those of the whole cross-section.
  net_.GetEvaluation().linkResPerLane = true;
  step(e, 11.5, 10.0, 0.0, 0.0);
  update(2 * kStepS, kStepS);
  EXPECT_DOUBLE_EQ(segment(2, kSegTotalVehicleTime, 1).value_or(-1.0), kStepS);
  // Two steps have now been collected in this segment, yet the expected time is that of one step,
  // 0.1 s and not 0.2 s.
  EXPECT_DOUBLE_EQ(segment(2, kSegTotalVehicleTime).value_or(-1.0), kStepS);

  // A link left out of the link evaluation gets nothing.
  link_->linkEvalActive = false;
  step(e, 12.5, 10.0, 0.0, 0.0);
  update(3 * kStepS, kStepS);
  EXPECT_DOUBLE_EQ(segment(2, kSegTotalVehicleTime, 1).value_or(-1.0), kStepS);
}

}  // namespace
}  // namespace zolvan::evaluation
