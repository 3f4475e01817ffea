// The conflict-area gap check on one conflict area between two 300 m links:
// link 1 has the right of way, link 2 yields; the zone spans 200 m to 204 m
// on both. The run start gives the lane conflict its record and markers; the
// vehicle under test drives at constant speed towards its marker, and the
// marker's gap list is filled with the other lane's vehicles as each row
// says (times in simulation seconds, the clock standing at 0).

#include "kernel/conflicts/conflict_area_gap.h"

#include "kernel/conflicts/lane_conflict_gaps.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/link_chain.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr double kLinkLengthM = 300.0;
constexpr double kZoneStartM = 200.0;
constexpr double kZoneEndM = 204.0;
constexpr double kVisibilityM = 100.0;
constexpr double kGapS = 0.5;  // front and rear gap
constexpr double kSafetyDistanceFactor = 1.5;
constexpr double kOdometerM = 1000.0;
constexpr double kCarLengthM = 4.0;
constexpr double kNever = 1e9;  // s, a time beyond any period: "never" in the entries
constexpr double kSimulationPeriodS = 3600.0;

// A vehicle of the other lane as listed in the gap list.
struct Other {
  double gap = 0.0;  // m, its front to the zone's end
  double frontIn = 0.0;
  double out = 0.0;
  double rearIn = -1.0;
  double speed = 10.0;        // m/s
  double standstill = 0.0;    // s
  int32_t number = 0;         // 0: the next free number
  bool committed = false;     // committed to a zone reaching over this one
  bool waitsForVehicle = false;  // its car following is held by the vehicle under test
};

struct Row {
  const char* why;
  LaneConflictType type = LaneConflictTypeCrossing;
  ConflictAreaStatus status = ConflictAreaStatusTwoYieldsOne;
  bool yields = true;           // the vehicle drives on link 2
  double toZone = 30.0;         // m, its front to the zone's start
  double speed = 10.0;          // m/s; with `accelerating`, the speed it accelerates to from 0
  double length = kCarLengthM;  // m
  double maxDeceleration = -7.0;  // m/s²
  bool accelerating = false;    // stands and accelerates at 2 m/s²
  double standstill = 0.0;      // s
  int32_t number = 500;
  bool commitAllowed = true;
  bool committedAlready = false;
  double committedBeyondM = 0.0;  // m: committed at another zone that ends this much farther
  double avoidBlocking = 0.0;   // share of drivers
  double roomBehind = -1.0;     // m between the zone's end and a queued vehicle; negative: none
  std::vector<Other> others = {};
  // Link 1 is a pedestrian link: `others` are crowds of pedestrians (their
  // times only), as the crowds' gap list holds them.
  bool walkers = false;
  bool passes = false;
  bool commits = false;
  double timeOut = -1.0;
};

// The network with its conflict area, run as the global network.
class Scene {
 public:
  explicit Scene(const Row& row) {
    auto net = std::make_unique<CNetwork>();
    net->GetSimulation().simPeriod = static_cast<int32_t>(kSimulationPeriodS);
    link1_ = zolvan::testing::AddStraightLink(*net, 1, 0.0, kLinkLengthM);
    link2_ = zolvan::testing::AddStraightLink(*net, 2, 50.0, kLinkLengthM);
    link1_->isPedArea = row.walkers;
    auto area = net->GetManager<CConflictArea>().New(1);
    area->link1.Set(link1_);
    area->link2.Set(link2_);
    area->status = row.status;
    area->visibLink1 = area->visibLink2 = kVisibilityM;
    area->frontGapDef = area->rearGapDef = kGapS;
    area->safDistFactDef = kSafetyDistanceFactor;
    area->avoidBlocking = row.avoidBlocking;
    area->anticipRoutes = 0.0;
    area->AddLaneConflict(1, 1, row.type, kZoneStartM, kZoneEndM, kZoneStartM, kZoneEndM);
    conflict_ = area->laneConflicts[0].get();
    net->InsertObject(std::move(area), "");
    run_ = std::make_unique<zolvan::testing::GlobalKernelRun>(std::move(net));
    run_->Start();
  }

  simdata::CLaneConflictSimData& record() const { return *conflict_->GetSimDataAs<simdata::CLaneConflictSimData>(); }
  CLink* link(bool second) const { return second ? link2_ : link1_; }

  TFahrzeug* place(bool onSecond, double position, double speed, double length, int32_t number = 0) {
    TFahrzeug* v = CreateSimulationVehicle(nullptr, kKindCar, number);
    v->position = position;
    v->simVehicle->speed = speed;
    v->simVehicle->length = length;
    v->simVehicle->vehicleType = &type_;
    v->simVehicle->expectedTrajectory = TExpectedTrajectory{{{0.0, speed, kForever}}};
    link(onSecond)->GetLane(1)->GetSimDataAs<simdata::CLaneSimData>()->InsertSorted(v);
    return v;
  }

 private:
  CLink* link1_ = nullptr;
  CLink* link2_ = nullptr;
  CLaneConflict* conflict_ = nullptr;
  CVehicleType type_;
  std::unique_ptr<zolvan::testing::GlobalKernelRun> run_;
};

struct Outcome {
  bool passes = false;
  bool committed = false;
  double timeOut = 0.0;
};

Outcome check(const Row& r) {
  Scene scene(r);
  TFahrzeug* vehicle =
      scene.place(r.yields, kZoneStartM - r.toZone, r.accelerating ? 0.0 : r.speed, r.length, r.number);
  TSimFahrzeug& own = *vehicle->simVehicle;
  own.maxDecelerationCache = r.maxDeceleration;
  own.odometer = kOdometerM;
  own.desiredSpeedQuantile = 0.5;
  own.standstillTime = r.standstill;
  if (r.accelerating) {
    constexpr double kAcceleration = 2.0;  // m/s²
    own.expectedTrajectory = TExpectedTrajectory{{{kAcceleration, r.speed, r.speed / kAcceleration}, {0.0, r.speed, kForever}}};
  }
  TFahrzeug* marker = r.yields ? scene.record().secondMarker() : scene.record().firstMarker();
  const TFahrzeug* otherMarker = scene.record().GetOtherVehicle(marker);
  // A commitment marks where the rear will have left its zone.
  if (r.committedAlready)
    own.conflictGapOdometer = own.odometer + (marker->position - vehicle->position) + r.length + r.committedBeyondM;
  const double markBefore = own.conflictGapOdometer;

  for (const Other& o : r.others) {
    if (r.walkers) {
      EXPECT_TRUE(AppendCrowdGap(*marker, o.frontIn, o.out));
      continue;
    }
    TFahrzeug* v = scene.place(!r.yields, otherMarker->position - o.gap, o.speed, kCarLengthM, o.number);
    v->simVehicle->standstillTime = o.standstill;
    v->simVehicle->maxDecelerationCache = -4.6;
    if (o.waitsForVehicle) v->simVehicle->targetNumber = r.number;
    LaneConflictGap e;
    e.vehicle = v;
    e.gap = o.gap;
    e.frontIn = o.frontIn;
    e.rearIn = o.rearIn;
    e.out = o.out;
    e.trajectory = v->simVehicle->expectedTrajectory.pieces();
    e.committed = o.committed;
    EXPECT_TRUE(InsertGap(*marker, e));
  }
  TFahrzeug* next = nullptr;
  if (r.roomBehind >= 0.0) {
    next = scene.place(r.yields, marker->position + r.roomBehind + kCarLengthM, 1.0, kCarLengthM);
    next->simVehicle->previousDesiredSpeed = 13.9;
  }

  Outcome out;
  out.passes = check_conflict_area_gap(*vehicle, *marker, 0.0, r.commitAllowed, out.timeOut, next, 0.0);
  out.committed = own.conflictGapOdometer > markBefore;
  return out;
}

TEST(ConflictAreaGap, DecidesAsTheRulesSay) {
  // Times of the vehicle under test at 10 m/s, 30 m before the zone: it
  // enters after 3.0 s and clears after (30 + 4 + length) / 10 s.
  const std::vector<Row> rows = {
      {.why = "yielding, clears more than the rear gap before the other arrives: passes",
       .length = 6.0,
       .others = {{.gap = 54.0, .frontIn = 5.0, .out = 6.0}},
       .passes = true},
      {.why = "yielding, clears within the rear gap before the other arrives, can stop: waits",
       .length = 12.0,
       .others = {{.gap = 54.0, .frontIn = 5.0, .out = 6.0}}},
      {.why = "yielding, clears too late and can stop only with full braking: commits",
       .toZone = 90.0,
       .speed = 30.0,
       .length = 44.0,
       .maxDeceleration = -10.0,
       .others = {{.gap = 54.0, .frontIn = 5.0, .out = 6.0}},
       .passes = true,
       .commits = true},
      {.why = "yielding, the same ahead of one committed through the zone, which stops for nobody: waits",
       .toZone = 90.0,
       .speed = 30.0,
       .length = 44.0,
       .maxDeceleration = -10.0,
       .others = {{.gap = 54.0, .frontIn = 5.0, .out = 6.0, .committed = true}}},
      {.why = "the same without commitment allowed: waits",
       .toZone = 90.0,
       .speed = 30.0,
       .length = 44.0,
       .maxDeceleration = -10.0,
       .commitAllowed = false,
       .others = {{.gap = 54.0, .frontIn = 5.0, .out = 6.0}}},
      {.why = "yielding, cannot stop even with full braking and clears before the other: passes uncommitted",
       .toZone = 90.0,
       .speed = 30.0,
       .length = 44.0,
       .maxDeceleration = -4.0,
       .others = {{.gap = 54.0, .frontIn = 5.0, .out = 6.0}},
       .passes = true},
      {.why = "yielding, the other is in the zone when the vehicle arrives: waits",
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = 4.0}}},
      {.why = "yielding, the other has left the zone a front gap before: passes",
       .others = {{.gap = -3.0, .frontIn = 0.0, .out = 2.0}},
       .passes = true},
      // The list goes by distance, not by time: a nearer vehicle slowing down
      // to stop may come after one behind it.
      {.why = "yielding, ahead of a nearer one that stops, but one behind it comes while it is in the zone: waits",
       .others = {{.gap = 20.0, .frontIn = kNever, .out = kNever, .speed = 0.0},
                  {.gap = 40.0, .frontIn = 3.5, .out = 4.5}}},
      {.why = "yielding, ahead of a nearer one that stops and with the gaps of the one behind it: passes",
       .others = {{.gap = 20.0, .frontIn = kNever, .out = kNever, .speed = 0.0},
                  {.gap = 70.0, .frontIn = 6.0, .out = 7.0}},
       .passes = true},
      {.why = "yielding, merging ahead of a nearer one that stops, but too close to the one behind it: waits",
       .type = LaneConflictTypeMerging,
       .others = {{.gap = 20.0, .frontIn = kNever, .out = kNever, .rearIn = kNever, .speed = 0.0},
                  {.gap = 40.0, .frontIn = 3.6, .out = 4.4, .rearIn = 4.0}}},
      {.why = "yielding, merging: the other's rear is in a front gap before: passes",
       .type = LaneConflictTypeMerging,
       .others = {{.gap = 0.0, .frontIn = 0.0, .out = 4.0, .rearIn = 2.0}},
       .passes = true},
      {.why = "yielding, merging: the other's rear enters too late: waits",
       .type = LaneConflictTypeMerging,
       .others = {{.gap = 3.0, .frontIn = 0.0, .out = 4.0, .rearIn = 2.8}}},
      {.why = "yielding, too far to see the other lane: waits", .toZone = 101.0},
      {.why = "yielding, at the edge of visibility with nobody about: passes", .toZone = 99.0, .passes = true},
      {.why = "yielding, three vehicles listed that all have left, can stop: waits",
       .others = {{.gap = -3.0, .frontIn = 0.0, .out = 1.0},
                  {.gap = -8.0, .frontIn = 0.0, .out = 1.0},
                  {.gap = -13.0, .frontIn = 0.0, .out = 1.0}}},
      {.why = "yielding, three vehicles listed, too late to stop: commits",
       .toZone = 90.0,
       .speed = 30.0,
       .maxDeceleration = -10.0,
       .others = {{.gap = -3.0, .frontIn = 0.0, .out = 1.0},
                  {.gap = -8.0, .frontIn = 0.0, .out = 1.0},
                  {.gap = -13.0, .frontIn = 0.0, .out = 1.0}},
       .passes = true,
       .commits = true},
      {.why = "committed at this zone: ignores a vehicle that turns up in the zone",
       .committedAlready = true,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = 4.0}},
       .passes = true},
      {.why = "a lane change's look at the zone beside, level with the zone it committed at on its own lane: the "
              "commitment was made elsewhere, so it does not move over into a vehicle in this one",
       .commitAllowed = false,
       .committedAlready = true,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = 4.0}},
       .timeOut = 4.0},
      // Committed at a zone that reaches over this one (two left turns from
      // opposite sides, each in front of the other's opposite traffic).
      {.why = "committed at a farther zone: does not drive into a vehicle in this one",
       .committedAlready = true,
       .committedBeyondM = 6.0,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = 4.0}},
       .timeOut = 4.0},
      {.why = "committed at a farther zone, yielding here: waits for one committed through this zone",
       .committedAlready = true,
       .committedBeyondM = 6.0,
       .others = {{.gap = 40.0, .frontIn = 3.6, .out = 4.4, .speed = 10.0, .committed = true}},
       .timeOut = 4.4},
      {.why = "committed at a farther zone, yielding here: goes before one that can still stop",
       .committedAlready = true,
       .committedBeyondM = 6.0,
       .others = {{.gap = 40.0, .frontIn = 3.6, .out = 4.4, .speed = 10.0}},
       .passes = true},
      {.why = "committed at a farther zone, with the right of way here: waits for one committed through it",
       .yields = false,
       .committedAlready = true,
       .committedBeyondM = 6.0,
       .others = {{.gap = 40.0, .frontIn = 3.6, .out = 4.4, .speed = 10.0, .committed = true}},
       .timeOut = 4.4},
      {.why = "committed at a farther zone, with the right of way here: goes before one committed through it that "
              "stopped, waiting in turn for the vehicle",
       .yields = false,
       .committedAlready = true,
       .committedBeyondM = 6.0,
       .others = {{.gap = 40.0, .frontIn = 3.6, .out = 4.4, .speed = 0.0, .committed = true}},
       .passes = true},
      {.why = "committed at a farther zone, yielding here: brakes harder than it would like rather than go in front "
              "of one committed through this zone",
       .toZone = 15.0,
       .speed = 13.0,
       .committedAlready = true,
       .committedBeyondM = 6.0,
       .others = {{.gap = 20.0, .frontIn = 1.5, .out = 2.3, .speed = 10.0, .committed = true}},
       .timeOut = 2.3},
      {.why = "committed at a nearer zone reaching over this one: does not drive into a vehicle in this one",
       .committedAlready = true,
       .committedBeyondM = -2.0,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = 4.0}},
       .timeOut = 4.0},
      // Two of one signal phase at an undetermined zone, each halted just
      // past its start: a left turner committed across the opposite lanes
      // and stopped for them, and a lorry of its own arm's straight lane that
      // braked for it. Each waiting for the other, they stood for good.
      {.why = "committed at a farther zone, standing just past this one's start: goes before one that stopped and "
              "crept 0.3 m into the zone, standing for good",
       .status = ConflictAreaStatusUndetermined,
       .toZone = -0.1,
       .accelerating = true,
       .committedAlready = true,
       .committedBeyondM = 6.0,
       .others = {{.gap = 3.7, .frontIn = 0.0, .out = kNever, .speed = 0.0}},
       .passes = true},
      {.why = "committed at a farther zone, standing just past this one's start: waits for one standing 2 m into it",
       .status = ConflictAreaStatusUndetermined,
       .toZone = -0.1,
       .accelerating = true,
       .committedAlready = true,
       .committedBeyondM = 6.0,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = kNever, .speed = 0.0}}},
      {.why = "committed at another zone, yielding at a merge it can still stop for: merges only with a safe gap",
       .type = LaneConflictTypeMerging,
       .toZone = 20.0,
       .committedAlready = true,
       .committedBeyondM = -2.0,
       .others = {{.gap = 40.0, .frontIn = 3.6, .out = 4.4, .rearIn = 4.0}}},
      {.why = "priority, one committed through the zone will not stop: waits until it leaves",
       .yields = false,
       .others = {{.gap = 60.0, .frontIn = 2.5, .out = 3.5, .speed = 5.0, .committed = true}},
       .timeOut = 3.5},
      {.why = "priority, front crept just into the zone while stopping: still waits for one that can no longer stop",
       .yields = false,
       .toZone = -0.2,
       .speed = 1.0,
       .others = {{.gap = 10.0, .frontIn = 0.4, .out = 1.0, .speed = 15.0}},
       .timeOut = 1.0},
      {.why = "front already in the zone: passes",
       .toZone = -1.0,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = 4.0}},
       .passes = true},
      {.why = "yielding, free zone but a queue right behind it: waits",
       .roomBehind = 3.0},
      {.why = "yielding, free zone and room behind it for the vehicle: passes",
       .roomBehind = 5.0,
       .passes = true},
      {.why = "yielding, before a far-off vehicle but a queue right behind the zone: waits",
       .roomBehind = 3.0,
       .others = {{.gap = 104.0, .frontIn = 10.0, .out = 11.0}}},
      {.why = "yielding, a queue right behind the zone but too late to stop even braking hard: goes on",
       .toZone = 5.0,
       .roomBehind = 3.0,
       .others = {{.gap = 104.0, .frontIn = 10.0, .out = 11.0}},
       .passes = true},
      {.why = "yielding, the other stopped at the zone and crept 0.3 m into it, standing for good: passes",
       .others = {{.gap = 3.7, .frontIn = 0.0, .out = kNever, .speed = 0.0}},
       .passes = true},
      {.why = "yielding, the other stands 2 m into the zone: waits",
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = kNever, .speed = 0.0}}},
      {.why = "yielding, the other stands 2 m into the zone, held behind the vehicle itself: passes",
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = kNever, .speed = 0.0, .waitsForVehicle = true}},
       .passes = true},
      {.why = "priority, the other stopped at the zone and crept 0.3 m into it, standing for good: passes",
       .yields = false,
       .others = {{.gap = 3.7, .frontIn = 0.0, .out = kNever, .speed = 0.0}},
       .passes = true},
      // At a roundabout's exit, a car leaving the inner lane committed across
      // the outer lane and an outer-lane car that had stopped for it, each a
      // little past the start of its side of the zone: the leaving car was
      // held behind the outer-lane car, in the zone as it saw it, and the
      // outer-lane car waited for the committed one. They stood for good.
      {.why = "priority, standing just past the zone's start: goes before one committed through it that crept "
              "0.3 m in and stands for good, held behind the vehicle itself",
       .yields = false,
       .toZone = -0.1,
       .speed = 5.0,
       .accelerating = true,
       .others = {{.gap = 3.7, .frontIn = 0.0, .out = kNever, .speed = 0.0, .committed = true,
                   .waitsForVehicle = true}},
       .passes = true},
      {.why = "priority, the same, the committed one held by someone else: waits",
       .yields = false,
       .toZone = -0.1,
       .speed = 5.0,
       .accelerating = true,
       .others = {{.gap = 3.7, .frontIn = 0.0, .out = kNever, .speed = 0.0, .committed = true}}},
      {.why = "priority, the same, the committed one held behind the vehicle but 2 m into the zone: waits",
       .yields = false,
       .toZone = -0.1,
       .speed = 5.0,
       .accelerating = true,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = kNever, .speed = 0.0, .committed = true,
                   .waitsForVehicle = true}}},
      {.why = "priority, nobody about: passes", .yields = false, .passes = true},
      {.why = "priority, the other stays in the zone until after the vehicle enters: waits until it leaves",
       .yields = false,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = 3.5}},
       .timeOut = 3.5},
      {.why = "priority, the other in the zone leaves before the vehicle enters: passes",
       .yields = false,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = 2.5}},
       .passes = true},
      {.why = "priority, the other can no longer stop before the zone: waits until it leaves",
       .yields = false,
       .others = {{.gap = 10.0, .frontIn = 2.5, .out = 3.5, .speed = 15.0}},
       .timeOut = 3.5},
      // Moving over into a lane that another merges into (a circulating car
      // changing to a roundabout's outer lane as an entering car merges
      // into it): the one merging no longer yields once it cannot stop.
      {.why = "priority at a merge, moving over: one that can no longer stop before the zone merges beside it: waits",
       .type = LaneConflictTypeMerging,
       .yields = false,
       .commitAllowed = false,
       .others = {{.gap = 10.0, .frontIn = 2.5, .out = 3.5, .rearIn = 3.0, .speed = 15.0}}},
      {.why = "priority at a merge, moving over: one in the zone still there when the vehicle comes: waits",
       .type = LaneConflictTypeMerging,
       .yields = false,
       .commitAllowed = false,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = 3.5, .rearIn = 0.5}}},
      {.why = "priority at a merge, moving over: one in the zone gone before the vehicle comes: passes",
       .type = LaneConflictTypeMerging,
       .yields = false,
       .commitAllowed = false,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = 2.5, .rearIn = 0.5}},
       .passes = true},
      {.why = "priority at a merge, moving over: the one merging can still stop and yields: passes",
       .type = LaneConflictTypeMerging,
       .yields = false,
       .commitAllowed = false,
       .others = {{.gap = 60.0, .frontIn = 2.5, .out = 3.5, .rearIn = 3.0, .speed = 5.0}},
       .passes = true},
      {.why = "priority at a merge, on its own lane: goes whoever merges (the merging one follows or brakes)",
       .type = LaneConflictTypeMerging,
       .yields = false,
       .others = {{.gap = 10.0, .frontIn = 2.5, .out = 3.5, .rearIn = 3.0, .speed = 15.0}},
       .passes = true},
      {.why = "priority, one committed through the zone brakes before it for something else: waits all the same",
       .yields = false,
       .others = {{.gap = 20.0, .frontIn = kNever, .out = kNever, .speed = 5.0, .committed = true}}},
      {.why = "priority, the same, but far enough off to come only after the vehicle has passed: passes",
       .yields = false,
       .others = {{.gap = 60.0, .frontIn = kNever, .out = kNever, .speed = 5.0, .committed = true}},
       .passes = true},
      {.why = "priority, one committed through the zone stands before it: passes",
       .yields = false,
       .others = {{.gap = 20.0, .frontIn = kNever, .out = kNever, .speed = 0.0, .committed = true}},
       .passes = true},
      {.why = "priority, the other can still stop: passes",
       .yields = false,
       .others = {{.gap = 60.0, .frontIn = 2.5, .out = 3.5, .speed = 5.0}},
       .passes = true},
      {.why = "priority, blocking avoidance: a queue behind the zone leaves too little room: waits",
       .yields = false,
       .avoidBlocking = 1.0,
       .roomBehind = 4.0,
       .others = {{.gap = 60.0, .frontIn = 5.5, .out = 6.5, .speed = 10.0}}},
      {.why = "priority, blocking avoidance: the same, but all who would cross stand: passes",
       .yields = false,
       .avoidBlocking = 1.0,
       .roomBehind = 4.0,
       .others = {{.gap = 10.0, .frontIn = kNever, .out = kNever, .speed = 0.0}},
       .passes = true},
      {.why = "priority, blocking avoidance: room enough behind the zone: passes",
       .yields = false,
       .avoidBlocking = 1.0,
       .roomBehind = 5.0,
       .passes = true},
      {.why = "priority at a merge: never yields",
       .type = LaneConflictTypeMerging,
       .yields = false,
       .others = {{.gap = 2.0, .frontIn = 0.0, .out = 4.0, .rearIn = 3.0}},
       .passes = true},
      {.why = "merge, both waiting, the vehicle has stood longer: goes",
       .type = LaneConflictTypeMerging,
       .status = ConflictAreaStatusUndetermined,
       .toZone = 1.0,
       .accelerating = true,
       .standstill = 10.0,
       .others = {{.gap = 4.2, .frontIn = kNever, .out = kNever, .rearIn = kNever, .speed = 0.0, .standstill = 5.0}},
       .passes = true},
      {.why = "merge, both waiting, the other has stood longer: waits",
       .type = LaneConflictTypeMerging,
       .status = ConflictAreaStatusUndetermined,
       .toZone = 1.0,
       .accelerating = true,
       .standstill = 5.0,
       .others = {{.gap = 4.2, .frontIn = kNever, .out = kNever, .rearIn = kNever, .speed = 0.0, .standstill = 10.0}}},
      {.why = "merge, both waiting as long, the lower number goes",
       .type = LaneConflictTypeMerging,
       .status = ConflictAreaStatusUndetermined,
       .toZone = 1.0,
       .accelerating = true,
       .standstill = 5.0,
       .number = 500,
       .others = {{.gap = 4.2, .frontIn = kNever, .out = kNever, .rearIn = kNever, .speed = 0.0, .standstill = 5.0,
                   .number = 501}},
       .passes = true},
      {.why = "merge, both waiting as long, the higher number waits",
       .type = LaneConflictTypeMerging,
       .status = ConflictAreaStatusUndetermined,
       .toZone = 1.0,
       .accelerating = true,
       .standstill = 5.0,
       .number = 502,
       .others = {{.gap = 4.2, .frontIn = kNever, .out = kNever, .rearIn = kNever, .speed = 0.0, .standstill = 5.0,
                   .number = 501}}},
      {.why = "merge, ahead of the other with a safe distance: goes",
       .type = LaneConflictTypeMerging,
       .toZone = 10.0,
       .others = {{.gap = 80.0, .frontIn = 7.6, .out = 8.4, .rearIn = 8.0}},
       .passes = true},
      {.why = "merge, ahead of the other but too close in front of it: waits",
       .type = LaneConflictTypeMerging,
       .toZone = 20.0,
       .others = {{.gap = 40.0, .frontIn = 3.6, .out = 4.4, .rearIn = 4.0}}},
      // Pedestrians with the right of way over link 2 (times as the crowds'
      // list gives them: one waiting at the kerb comes at its desired speed).
      {.why = "zebra, a pedestrian on it when the vehicle gets there: waits",
       .others = {{.frontIn = 0.0, .out = 5.0}},
       .walkers = true},
      {.why = "zebra, a pedestrian at the kerb and the vehicle can stop: waits",
       .others = {{.frontIn = 0.3, .out = 3.3}},
       .walkers = true},
      {.why = "zebra, a pedestrian at the kerb and the vehicle can no longer stop: goes on, committed",
       .toZone = 8.0,
       .others = {{.frontIn = 0.3, .out = 3.3}},
       .walkers = true,
       .passes = true,
       .commits = true},
      {.why = "zebra, the same without commitment allowed: waits",
       .toZone = 8.0,
       .commitAllowed = false,
       .others = {{.frontIn = 0.3, .out = 3.3}},
       .walkers = true},
      {.why = "zebra, a pedestrian on it who cannot be passed by a vehicle unable to stop: waits all the same",
       .toZone = 8.0,
       .others = {{.frontIn = 0.0, .out = 3.0}},
       .walkers = true},
      {.why = "zebra, the vehicle has left a rear gap before the pedestrian comes: passes",
       .others = {{.frontIn = 5.0, .out = 8.0}},
       .walkers = true,
       .passes = true},
      {.why = "zebra, the pedestrian has left a front gap before the vehicle gets there: passes",
       .others = {{.frontIn = 0.0, .out = 2.0}},
       .walkers = true,
       .passes = true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const Outcome out = check(r);
    EXPECT_EQ(out.passes, r.passes);
    EXPECT_EQ(out.committed, r.commits);
    EXPECT_DOUBLE_EQ(out.timeOut, r.timeOut);
  }
}

// Whether a vehicle of the other lane comes through the zone is read from its
// route. On a dynamic-assignment path the route holds only the present path
// link's elements; the next path link's sequence starts again on the link
// the present one ends on. Link 1 (100 m), connector 3 from link 1 at 90 m
// to link 2 at 10 m, link 2; the vehicle's rear at 50 m on link 1.
TEST(ConflictAreaGap, ReadsTheRouteOnAlongTheAssignmentPath) {
  CNetwork net;
  const zolvan::testing::TwoLinks links = zolvan::testing::AddTwoLinksWithConnector(net);
  CLink* other = zolvan::testing::AddStraightLink(net, 4, 400.0);
  // Path link 1: link 1 up to the node; path link 2: through the node.
  TStreckenfolge onLink1;
  TStreckenfolge nodeLink1;
  TStreckenfolge nodeConnector;
  TStreckenfolge nodeLink2;
  onLink1.link = nodeLink1.link = links.link1;
  nodeConnector.link = links.connector;
  nodeLink2.link = links.link2;
  nodeLink1.next = &nodeConnector;
  nodeConnector.next = &nodeLink2;
  TLink pathLink1;
  TLink pathLink2;
  pathLink1.linkSequence = &onLink1;
  pathLink2.linkSequence = &nodeLink1;
  TListeLinks first;
  TListeLinks second;
  first.pathLink = &pathLink1;
  first.next = &second;
  second.pathLink = &pathLink2;
  constexpr double kRearM = 50.0;

  struct Case {
    const char* why;
    const CLink* link;
    double from, to;  // m on `link`
    bool followPath;
    bool passes;
  };
  const Case cases[] = {
      {"the connector of the next path link", links.connector, 2.0, 6.0, true, true},
      {"the same with the path's end at the present path link", links.connector, 2.0, 6.0, false, false},
      {"the link after the node", links.link2, 50.0, 60.0, true, true},
      {"its own link ahead of its rear", links.link1, 60.0, 70.0, true, true},
      {"its own link behind its rear, though the next path link starts on it again", links.link1, 10.0, 20.0, true,
       false},
      {"a link off the path", other, 10.0, 20.0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    constexpr uint32_t kSeed = 1;
    TSimFahrzeug record(kSeed);
    record.route = &onLink1;
    record.routePosition = c.followPath ? &first : nullptr;
    EXPECT_EQ(RouteCoversRange(record, c.link, c.from, c.to, kRearM), c.passes);
  }
}

}  // namespace
}  // namespace zolvan::kernel
