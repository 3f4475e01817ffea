#include "kernel/lanechange/consider_adjacent_lanes.h"

#include "kernel/conflicts/conflict_area_gap.h"
#include "kernel/following/acceleration.h"
#include "kernel/following/behavior.h"
#include "kernel/following/car_following.h"
#include "kernel/following/expected_trajectory.h"
#include "kernel/following/regime_action.h"
#include "kernel/following/relation.h"
#include "kernel/lanechange/adjacent_neighbours.h"
#include "kernel/lanechange/bend_sweep.h"
#include "kernel/lanechange/lane_change_check.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "kernel/lanechange/passing.h"
#include "kernel/step/clock.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/report.h"
#include "simdata/abort_flag.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cstdint>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "consider_adjacent_lanes";
constexpr const char* kSignature =
    "void consider_adjacent_lanes(TFahrzeug&, const CDrivingBehavior&, bool, bool, NeighbourLists&, IntacData&, "
    "TaskSpecificData&, TExpectedTrajectory&)";
constexpr int kLineSide = 601;

constexpr int32_t kLeft = 1;
constexpr int32_t kRight = -1;
constexpr double kSafetyFactor = 1.0;             // evaluation of a vehicle beside
constexpr double kFastNeighbour = 60.0 / 3.6;     // m/s: not passed on the forbidden side above this speed
constexpr double kFastApproach = 20.0 / 3.6;      // m/s faster than the vehicle beside: not passed either
constexpr double kPassingBrakeLimit = -1.0;       // m/s²: braking harder is not asked to avoid passing
constexpr double kCooperationMinTime = 1.0;       // s: a merging vehicle reached sooner is not braked for
constexpr double kCooperationMaxOpening = -6.0;   // m/s: one pulling away faster is not braked for
constexpr double kCooperationStanding = 0.1;      // m/s: a vehicle this slow opens no gap by braking
constexpr double kMergeBodyGap = 0.5;             // m a vehicle moving in keeps ahead of its new follower's front
constexpr int kMaxConflictPasses = 100;           // guard: the conflict loop settles long before
constexpr double kOldLaneBodyTime = 5.0;          // s a changed vehicle's body is taken to reach back
constexpr double kRearClearMargin = 1.0;          // m driven beyond the body's length after the change
// A vehicle ahead on the lane beside whose rear is further ahead than this
// (and than kBendLookAheadS at the vehicle's speed) is not looked at for bends.
constexpr double kBendReachM = 10.0;              // m
constexpr double kBendLookAheadS = 3.0;           // s
// A body is looked at as far as its front drives in this time at its speed,
// but not further than kBendHorizonM beyond where it is now.
constexpr double kBendHorizonS = 3.0;             // s
constexpr double kBendHorizonM = 40.0;            // m
// Pairs slower than this are left to the rules at the lines where they
// wait: held back beside a lorry that waited for its gap at a two-lane
// roundabout entry, the cars on the lane beside queued behind it, and the
// lorry, held back in turn by each car that drove on beside it, waited for
// minutes (a twentieth of the roundabout's traffic went unserved).
constexpr double kBendMovingMs = 5.0;             // m/s
// A body laid along a bend counts as reaching the other this much before
// the straight-road room between the two is used up: the body trailing
// behind its front cuts a little further in than the straight one.
constexpr double kBendSweepMarginM = 0.25;        // m
// Bends that lay a body less far inside its lane are left to the rules for
// the room beside on a straight road (two vehicles moving sideways may
// leave each other less room than this there).
constexpr double kBendSweepLeastM = 0.5;          // m

bool aborted() { return run::AbortFlag() == run::kAbortRun; }

double laneWidthAt(const TFahrzeug& e) {
  const CLane* lane = e.lane ? e.lane->GetLane() : nullptr;
  return lane ? lane->GetWidthAt(e.position) : 0.0;
}

bool leftHandTraffic(const TFahrzeug& vehicle) {
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  const CNetworkBase* network = link ? link->GetNetwork() : nullptr;
  return network && network->GetNetPara().IsLeftHandTraffic();
}

// Whether a vehicle beside wanted, at the end of the previous step, to
// change lanes towards `wish`: a state no decision of this pass changes.
bool wantsOver(const TFahrzeug& other, int32_t wish) { return PreviousStepWish(other) == wish; }

// The lists of one side.
struct Side {
  int32_t d = 0;  // kLeft or kRight
  Vordermaenner* leaders = nullptr;
  Vordermaenner* followers = nullptr;
  Vordermaenner* secondLeaders = nullptr;
  bool passingForbidden = false;
};

class AdjacentLanes {
 public:
  // `prior` is the object that decided before the traffic beside is seen.
  AdjacentLanes(TFahrzeug& vehicle, const CDrivingBehavior& behavior, IntacData& decision, const TFahrzeug* prior,
                TaskSpecificData& task, TExpectedTrajectory& trajectory)
      : vehicle_(vehicle), record_(*vehicle.simVehicle), behavior_(behavior), decision_(decision), task_(task),
        trajectory_(trajectory), priorDistance_(decision.distance), priorObject_(prior) {}

  // False on abort.
  bool side(const Side& side);

 private:
  bool rule(const Vordermann& node, const Side& side, bool secondLane);
  bool noPassing(TFahrzeug& other, double offset, const Side& side, bool merging, bool& taken);
  bool lateralRoom(TFahrzeug& other, double offset, const Side& side, bool secondLane, bool merging, bool taken);
  bool cooperate(const Vordermann& node, const Side& side);
  bool waitsForTheVehicleToPass(const TFahrzeug& other, double offset, const Side& side) const;
  bool leaderCanLetIn(const Relation& merger) const;
  bool conflicts(const Side& side);
  bool bendSweepsBetween(const TFahrzeug& other, double offset, const Side& side) const;

  // Bewertung and regime class; false on abort.
  bool evaluate(TFahrzeug* object, double offset, double factor, Relation& relation) {
    InitRelation(relation);
    Bewertung(vehicle_, object, offset, relation, behavior_, factor, true);
    if (aborted()) return false;
    ClassifyRegime(relation, behavior_);
    return !aborted();
  }
  // Aktion with the object as a leader (a hypothetical evaluation off the
  // own lane, without follower); false on abort.
  bool act(TFahrzeug* object, Relation& relation, ActionResult& result, TExpectedTrajectory& working) {
    result = ActionResult{};
    working = TExpectedTrajectory{};
    Aktion(vehicle_, object, relation, result, nullptr, behavior_, vehicle_.laneNumber, false, task_, working);
    return !aborted();
  }
  bool lower(double a) const { return a < decision_.acceleration; }
  void adopt(const Relation& relation, double a, int32_t state, TFahrzeug* object, const TExpectedTrajectory& working) {
    decision_.relation = relation;
    decision_.acceleration = a;
    decision_.distance = relation.dx;
    decision_.speedDifference = relation.dv;
    decision_.nearDistance = relation.ABX;
    decision_.braking = false;
    decision_.brakedDistance = 0.0;
    decision_.state = state;
    decision_.object = object;
    trajectory_ = working;
  }

  TFahrzeug& vehicle_;
  TSimFahrzeug& record_;
  const CDrivingBehavior& behavior_;
  IntacData& decision_;
  TaskSpecificData& task_;
  TExpectedTrajectory& trajectory_;
  const double priorDistance_;  // m to the object that decided before the traffic beside was seen
  const TFahrzeug* priorObject_;  // that object
};

bool AdjacentLanes::side(const Side& side) {
  bool secondLaneWalked = false;
  bool firstVehicle = true;
  uint32_t counted = 0;
  for (const Vordermann* node = side.leaders->First(); node && node->element; node = node->next) {
    TFahrzeug* e = node->element;
    ++counted;
    if (firstVehicle && e->isVehicle() && e->simVehicle) {
      firstVehicle = false;
      bool taken = false;
      if (bendSweepsBetween(*e, node->distanceOffset, side) && !noPassing(*e, node->distanceOffset, side, true, taken))
        return false;
    }
    if (!rule(*node, side, false)) return false;
    if (!node->next) {
      const Vordermann* second = side.secondLeaders ? side.secondLeaders->First() : nullptr;
      if (e->kind != kKindLaneConflict && second && second->element) {
        for (; second && second->element; second = second->next)
          if (!rule(*second, side, true)) return false;
        secondLaneWalked = true;
      }
      break;
    }
    if (counted >= behavior_.ObservedVehicles &&
        e->position - vehicle_.position - node->distanceOffset > behavior_.LookAheadDistMin)
      break;
  }
  if (secondLaneWalked || record_.pendingRelativeTargetLane != side.d) return true;
  return conflicts(side);
}

bool AdjacentLanes::rule(const Vordermann& node, const Side& side, bool secondLane) {
  TFahrzeug* e = node.element;
  if (!e || e->kind == kKindLaneConflict) return true;
  const TSimFahrzeug* other = e->simVehicle;
  const int32_t underWay = other ? other->relativeTargetLane : 0;
  if (secondLane && (!e->isVehicle() || underWay != -side.d)) return true;
  const bool merging =
      e->isVehicle() && underWay == -side.d && !waitsForTheVehicleToPass(*e, node.distanceOffset, side);
  const bool leaving = !secondLane && e->isVehicle() && other && CameOverLately(*other, side.d);

  const int32_t decided = record_.pendingRelativeTargetLane;
  if (decided != 0 || behavior_.ObserveAdjacentLane || behavior_.LaneChangeRule == LaneChangeRuleTypeOutSideRule ||
      merging || leaving) {
    bool taken = false;
    if (!secondLane && e->isVehicle() && other && (side.passingForbidden || merging || leaving) &&
        !noPassing(*e, node.distanceOffset, side, merging || leaving, taken))
      return false;
    // Only a vehicle that watches the lane beside or moves there looks at the room beside.
    const bool room = !taken && (behavior_.ObserveAdjacentLane || decided == side.d);
    if (room && !lateralRoom(*e, node.distanceOffset, side, secondLane, merging, taken)) return false;
  }
  if (!secondLane && e->isVehicle() && other) return cooperate(node, side);
  return true;
}

// A vehicle beside that must not be passed on this side, or that is moving
// into the vehicle's lane.
bool AdjacentLanes::noPassing(TFahrzeug& other, double offset, const Side& side, bool merging, bool& taken) {
  // One that is neither fast nor approached fast nor merging may be passed;
  // the speed difference is the relation's dv, so the relation itself is
  // worked out only for the others.
  const double approach = record_.speed - other.simVehicle->speed;
  if (!(other.simVehicle->speed > kFastNeighbour || approach > kFastApproach || merging)) return true;
  Relation relation;
  if (!evaluate(&other, offset, kSafetyFactor, relation)) return false;
  TExpectedTrajectory working{};
  double a = 0.0;
  int32_t state = kIntacFree;
  if (record_.pendingRelativeTargetLane == side.d || merging) {
    ActionResult result;
    if (!act(&other, relation, result, working)) return false;
    a = result.acceleration;
    state = result.state;
  } else {
    // Staying beside it: keep behind it, but without hard braking, and never
    // brake for a vehicle that is faster.
    PassVehicle(vehicle_, other, relation, a, other.simVehicle->speed, behavior_, state, working);
    if (aborted()) return false;
    a = std::max(a, relation.dv >= 0.0 ? kPassingBrakeLimit : 0.0);
  }
  if (lower(a)) {
    adopt(relation, a, state, &other, working);
    taken = true;
  }
  return true;
}

// The vehicle beside as a leader once the vehicle moves over, or the
// lateral room that limits the speed at which it passes it.
bool AdjacentLanes::lateralRoom(TFahrzeug& other, double offset, const Side& side, bool secondLane, bool merging,
                                bool taken) {
  const int32_t decided = record_.pendingRelativeTargetLane;
  if (taken || !(behavior_.ObserveAdjacentLane || decided == side.d)) return true;
  const TSimFahrzeug* o = other.simVehicle;
  const bool vehicle = other.isVehicle() && o;
  if (decided == side.d && (!secondLane || merging)) {
    // Overtaking within the lane it moves to: the vehicle beside would be
    // on its left after a move to the left, on its right after one to the right.
    const bool overtakeAllowed = vehicle && (side.d == kLeft ? behavior_.GetOvertakeRightForVehicleType(o->vehicleType)
                                                             : behavior_.GetOvertakeLeftForVehicleType(o->vehicleType));
    taken = !overtakeAllowed;
  }
  double passingSpeed = kAnySpeed;
  if (!secondLane && !taken && vehicle) {
    const double wOwn = laneWidthAt(vehicle_);
    const double wOther = laneWidthAt(other);
    const double yOwn = record_.lateralPosition;
    // The pass moves no vehicle sideways: this is still the position the
    // other vehicle had at the end of the previous step.
    const double yOther = o->lateralPosition;
    const double clearance =
        side.d == kLeft
            ? wOwn - wOwn * yOwn - record_.width / 2.0 + wOther * yOther - o->width / 2.0
            : wOther + wOwn * yOwn - record_.width / 2.0 - wOther * yOther - o->width / 2.0;
    passingSpeed = GetMaxPassingSpeed(clearance, o->vehicleType, behavior_, record_.driverRandomValues[0]);
    if (passingSpeed <= 0.0) taken = true;
  }

  Relation relation;
  if (!evaluate(&other, offset, kSafetyFactor, relation)) return false;
  TExpectedTrajectory working{};
  if (taken) {
    ActionResult result;
    if (!act(&other, relation, result, working)) return false;
    if (lower(result.acceleration)) adopt(relation, result.acceleration, result.state, &other, working);
  } else if (!secondLane && vehicle) {
    double a = 0.0;
    int32_t state = kIntacFree;
    PassVehicle(vehicle_, other, relation, a, passingSpeed, behavior_, state, working);
    if (aborted()) return false;
    if (lower(a)) adopt(relation, a, kIntacPass, &other, working);
  }
  return true;
}

// A long body laid along a tight bend cuts across the inside of its lane
// into the lane beside (bend_sweep.h), where no conflict area warns the
// vehicles there. So the vehicle does not drive level with the first
// vehicle ahead on the lane beside where, on the stretch both are coming
// to, the body of either laid along its lane reaches into the room that
// the two leave each other on a straight road: it keeps behind that one as
// behind a leader, as in practice a lorry takes both lanes of a tight
// two-lane bend and the car beside waits. Only the one behind keeps back,
// so the two never wait for each other; and only while both move
// (kBendMovingMs). Both bodies are laid along the lanes of one link: the
// vehicle's own and the lane beside it while the other's body lies on the
// vehicle's link (the other's front may have gone on over the link's end),
// and the lanes of a connector the route takes on from there; else the
// other's lane and the lane beside that, on the link the vehicle's route
// comes to.
bool AdjacentLanes::bendSweepsBetween(const TFahrzeug& other, double offset, const Side& side) const {
  const TSimFahrzeug& o = *other.simVehicle;
  const double front = other.position - offset;  // the other's front on the vehicle's link, m
  const double rear = front - o.length;
  if (record_.speed < kBendMovingMs || o.speed < kBendMovingMs) return false;
  if (rear - vehicle_.position > kBendReachM + kBendLookAheadS * record_.speed) return false;
  const CLane* own = vehicle_.lane ? vehicle_.lane->GetLane() : nullptr;
  const CLane* otherLane = other.lane ? other.lane->GetLane() : nullptr;
  if (!own || !otherLane) return false;
  const CLink& link = *own->GetLink();
  const bool onOwnLink = otherLane->GetLink() == &link || (front >= link.GetLength() && rear < link.GetLength());
  // The room between the two bodies, beside each other on a straight road.
  const double wOwn = own->GetWidthAt(vehicle_.position);
  const double wOther = otherLane->GetWidthAt(other.position);
  const double yOwn = record_.lateralPosition;
  const double yOther = o.lateralPosition;
  const double widths = (record_.width + o.width) / 2.0;
  const double room = side.d == kLeft ? wOwn * (1.0 - yOwn) + wOther * yOther - widths
                                      : wOwn * yOwn + wOther * (1.0 - yOther) - widths;
  const double reach = std::max(room - kBendSweepMarginM, kBendSweepLeastM);
  // Each body is looked at over the stretch its front drives in the
  // horizon at its own speed.
  const double ownHorizon = std::min(kBendHorizonM, kBendHorizonS * record_.speed);
  const double otherHorizon = std::min(kBendHorizonM, kBendHorizonS * o.speed);
  const double horizon = std::max(ownHorizon, otherHorizon);
  // Both bodies laid along the lanes `ownLane` and `besideLane` of one link,
  // on which the vehicle's front is at `ownFront` and the other's at
  // `otherFront`: the other's body towards the vehicle, the vehicle's own
  // towards the other, from where they are now on.
  auto sweeps = [&](const CLane* ownLane, const CLane* besideLane, double ownFront, double otherFront) {
    return (besideLane &&
            BodySweepTowards(*besideLane, o.length, otherFront, otherFront + otherHorizon, -side.d) > reach) ||
           (ownLane && BodySweepTowards(*ownLane, record_.length, ownFront, ownFront + ownHorizon, side.d) > reach);
  };
  if (!onOwnLink) {
    // Along the other's link, which the vehicle's route comes to.
    const CLane* ownThere = otherLane->GetLink()->GetLane(static_cast<std::size_t>(other.laneNumber - side.d));
    return sweeps(ownThere, otherLane, vehicle_.position + offset, other.position);
  }
  const CLane* beside = link.GetLane(static_cast<std::size_t>(vehicle_.laneNumber + side.d));
  if (sweeps(own, beside, vehicle_.position, front)) return true;
  // A connector that the route takes on from the link, where the two come
  // to it within the horizon: its bend lies ahead of both.
  const TStreckenfolge* element = record_.route;
  if (!element || element->link != &link || !element->next) return false;
  const CLink* next = element->next->link;
  if (!next || !next->IsConnector() || next->GetFromLink() != &link) return false;
  const double start = next->GetFromX();
  if (std::max(vehicle_.position, front) + horizon < start) return false;
  const auto lane = static_cast<int32_t>(vehicle_.laneNumber) - static_cast<int32_t>(next->GetFromLaneIndex()) + 1;
  return sweeps(next->GetLane(static_cast<std::size_t>(lane)), next->GetLane(static_cast<std::size_t>(lane + side.d)),
                vehicle_.position - start, front - start);
}

// Whether `other`, beside on `side` and moving into the vehicle's lane, waits
// for the vehicle to pass it: it forced its way in past its lane end and
// holds its sideways movement while a follower's front is beside its body
// (as the last step left it), its body is still within its own lane, and
// the vehicle's front is already beside that body. Braking for it as for a
// leader, the vehicle stopped beside it, and the two waited for each other
// until the other was removed (a car standing beside a lorry bound for an
// off-ramp, mid-motorway). The vehicle drives on; the other takes the gap
// behind it.
bool AdjacentLanes::waitsForTheVehicleToPass(const TFahrzeug& other, double offset, const Side& side) const {
  const TSimFahrzeug* o = other.simVehicle;
  if (!o || !o->forcingInBesidePrevious) return false;
  if (!(other.position - offset - o->length < vehicle_.position)) return false;
  // How far its body reaches over the line between the two lanes (m).
  const double width = laneWidthAt(other);
  const double over = side.d == kLeft ? o->width / 2.0 - o->lateralPosition * width
                                      : o->lateralPosition * width + o->width / 2.0 - width;
  return over <= 0.0;
}

// Whether the vehicle's leader, nearer than a vehicle beside that wants to
// merge (`merger`, evaluated from the vehicle), can still stop behind it
// braking no harder than cooperative braking goes (the gentler of the
// behaviour's threshold and the leader's own cooperative limit). A leader
// that cannot will pass the merging vehicle, which then needs the gap
// behind that leader: leaving the braking to it would leave the merging
// vehicle without anyone to let it in, and one standing at the end of its
// lane would wait there until it is removed. The standstill distance the
// vehicle keeps to the merging vehicle stands in for the leader's. An
// object that is not a vehicle is always obeyed.
bool AdjacentLanes::leaderCanLetIn(const Relation& merger) const {
  if (!priorObject_ || !priorObject_->isVehicle() || !priorObject_->simVehicle) return true;
  const double room = merger.dx - priorDistance_ - merger.AX;  // m the leader could still drop back
  if (room <= 0.0) return false;
  const CDrivingBehavior* leaderBehavior = drivingBehaviorOf(*priorObject_);
  const DriverLimits limits = driverLimitsOf(*priorObject_, leaderBehavior ? leaderBehavior : &behavior_);
  const double limit = std::max(behavior_.CoopDecel, CooperativeDecelerationOfOther(*priorObject_, limits));
  const double v = priorObject_->simVehicle->speed;
  return limit < 0.0 && v * v / (2.0 * room) <= -limit;
}

// Braking so that a vehicle beside that wants into the vehicle's lane can
// merge in front of it.
bool AdjacentLanes::cooperate(const Vordermann& node, const Side& side) {
  TFahrzeug& other = *node.element;
  // One partner at a time: the marks of the previous step, so that the
  // decision does not depend on the order of this step's decisions. Asked
  // before the other's wish, which costs more.
  if (record_.interactionValuePrevious + kCooperationReach >= record_.odometer &&
      record_.interactionWordPrevious != other.number)
    return true;
  const int32_t wish = side.d == kLeft ? kLaneChangeWishRight : kLaneChangeWishLeft;
  if (!wantsOver(other, wish)) return true;
  if (waitsForTheVehicleToPass(other, node.distanceOffset, side)) return true;

  Relation relation;
  if (!evaluate(&other, node.distanceOffset, behavior_.coopSafetyDistFactor, relation)) return false;
  if (priorDistance_ < relation.dx && leaderCanLetIn(relation)) {
    // It merges beyond what the vehicle already reacts to.
    if (!behavior_.coopEndOutOfReach) return true;
    const int32_t partner = record_.interactionWordPrevious;
    const Vordermann* follower = side.followers ? side.followers->First() : nullptr;
    if (partner != 0 &&
        ((follower && follower->element && follower->element->number == partner) || other.number == partner)) {
      record_.interactionValue = kUnsetTime;
      record_.interactionWord = 0;
    }
  }
  const TSimFahrzeug& o = *other.simVehicle;
  if (relation.dx < o.width) return true;
  // Standing with its front already beside the other's body, or closer
  // behind its rear than the gap the other needs to move in ahead of it,
  // the vehicle cannot open that gap by braking: held up for it, both would
  // wait for good (the other at its lane end, the vehicle beside it).
  if (record_.speed < kCooperationStanding && relation.dx < o.length + kMergeBodyGap) return true;
  if (relation.dv > 0.0 && relation.dx / relation.dv < kCooperationMinTime) return true;
  if (relation.dv < kCooperationMaxOpening) return true;
  // The vehicle ahead of it wants in as well: braking for both is left to it.
  const TFahrzeug* ahead = node.next ? node.next->element : nullptr;
  if (ahead && ahead->isVehicle() && ahead->simVehicle && wantsOver(*ahead, wish)) return true;

  ActionResult result;
  TExpectedTrajectory working{};
  if (!act(&other, relation, result, working)) return false;
  if (!(result.acceleration > behavior_.CoopDecel)) return true;
  const double a = std::max(result.acceleration, max_verz_koop(vehicle_, driverLimitsOf(vehicle_, &behavior_)));
  if (lower(a)) {
    adopt(relation, a, kIntacBrakeCoop, &other, working);
    record_.interactionValue = record_.odometer;
    record_.interactionWord = other.number;
  }
  return true;
}

// Conflict markers on the lane the vehicle is moving to: the first one whose
// gap it may not take stops it, until the answer settles.
bool AdjacentLanes::conflicts(const Side& side) {
  TFahrzeug* last = nullptr;
  for (int pass = 0; pass < kMaxConflictPasses; ++pass) {
    const Vordermann* found = nullptr;
    for (const Vordermann* node = side.leaders->First(); node && !found; node = node->next) {
      if (!node->element || node->element->kind != kKindLaneConflict) continue;
      TFahrzeug* next = nullptr;
      double nextOffset = 0.0;
      for (const Vordermann* n = node->next; n; n = n->next) {
        if (n->element && (n->element->kind == kKindStopObject || n->element->kind == kKindReducedSpeedArea ||
                           n->element->kind == kKindLaneConflict))
          continue;
        next = n->element;
        nextOffset = n->distanceOffset;
        break;
      }
      record_.expectedTrajectory = trajectory_;
      double timeToConflict = -1.0;
      if (!check_conflict_area_gap(vehicle_, *node->element, node->distanceOffset, false, timeToConflict, next,
                                   nextOffset))
        found = node;
    }
    if (!found || found->element == last) return true;
    last = found->element;
    Relation relation;
    ActionResult result;
    TExpectedTrajectory working{};
    if (!evaluate(last, found->distanceOffset, kSafetyFactor, relation) || !act(last, relation, result, working))
      return false;
    if (lower(result.acceleration)) adopt(relation, result.acceleration, result.state, last, working);
  }
  return true;
}

}  // namespace

bool CameOverLately(const TSimFahrzeug& vehicle, int32_t direction) {
  if (vehicle.relativeTargetLane != 0) return false;
  const double started = direction > 0 ? vehicle.lastLaneChangeLeftPrevious : vehicle.lastLaneChangeRightPrevious;
  if (!(started >= 0.0)) return false;
  if (run::SimulationSecond() - started < kOldLaneBodyTime) return true;
  // Once the sideways movement of its last change has ended, the rear
  // follows the front's path: only when the front has driven the body's
  // length on does the rear stand where the front stood at the end, clear of
  // the lane left. A vehicle that came to a stop right after its change
  // still reaches back long after the change began.
  const double other = direction > 0 ? vehicle.lastLaneChangeRightPrevious : vehicle.lastLaneChangeLeftPrevious;
  return vehicle.laneChange == 0 && vehicle.laneChangeEndOdometer >= 0.0 && started >= other &&
         vehicle.odometer - vehicle.laneChangeEndOdometer < vehicle.length + kRearClearMargin;
}

void consider_adjacent_lanes(TFahrzeug& vehicle, const CDrivingBehavior& behavior, bool hasLeft, bool hasRight,
                             NeighbourLists& lists, IntacData& decision, TaskSpecificData& task,
                             TExpectedTrajectory& trajectory) {
  const TFahrzeug* prior = decision.object;
  decision.acceleration = kNoAccelerationYet;
  decision.object = nullptr;
  if (!vehicle.simVehicle) return;
  AdjacentLanes adjacent(vehicle, behavior, decision, prior, task, trajectory);
  const bool outsideRule = behavior.LaneChangeRule == LaneChangeRuleTypeOutSideRule;
  const bool leftHand = leftHandTraffic(vehicle);
  for (const int32_t d : {kLeft, kRight}) {
    Side side;
    side.d = d;
    switch (d) {
      case kLeft:
        if (!hasLeft) continue;
        side.leaders = &lists.left;
        side.followers = &lists.leftFollowers;
        side.secondLeaders = &lists.left2;
        side.passingForbidden = outsideRule && !leftHand;
        break;
      case kRight:
        if (!hasRight) continue;
        side.leaders = &lists.right;
        side.followers = &lists.rightFollowers;
        side.secondLeaders = &lists.right2;
        side.passingForbidden = outsideRule && leftHand;
        break;
      default:
        kernelAssert(kSource, kLineSide, kSignature);
        return;
    }
    if (!adjacent.side(side)) return;
  }
}

}  // namespace zolvan::kernel
