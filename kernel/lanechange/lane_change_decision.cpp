#include "kernel/lanechange/lane_change_decision.h"

#include "kernel/conflicts/conflict_area_gap.h"
#include "kernel/following/behavior.h"
#include "kernel/following/car_following.h"
#include "kernel/following/expected_trajectory.h"
#include "kernel/following/driving_state.h"
#include "kernel/following/leader_search.h"
#include "kernel/following/parking_stop.h"
#include "kernel/following/regime_action.h"
#include "kernel/following/relation.h"
#include "kernel/lanechange/adjacent_neighbours.h"
#include "kernel/lanechange/lane_change_check.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "kernel/lanechange/passing.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "kernel/routes/lane_info.h"
#include "kernel/routes/route_operations.h"
#include "kernel/step/clock.h"
#include "kernel/step/interaction_seam.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "lane_change_decision";
constexpr double kNone = std::numeric_limits<double>::max();
constexpr double kSlowLeaderSpeed = 16.666666666666668;  // m/s (60 km/h): slower leaders are overtaken freely
constexpr double kJustDepartedDistance = 20.0;   // m since leaving a parking space
constexpr double kCrawlingLeaderSpeed = 5.0;     // m/s: a leader this slow and close may block the same wish
constexpr double kCloseLeaderLengths = 5.0;      // own lengths
constexpr double kDwellingBusTime = 3.0;         // s of dwell left that make a bus an obstacle
constexpr double kPushedSpeedDifference = 10.0;  // m/s the follower wants to drive faster
constexpr double kParkingMargin = 0.5;           // m of room needed ahead of a parking car
constexpr double kBusMargin = 2.0;               // m of room needed ahead of a dwelling bus
constexpr double kBesideSpaceLengths = 2.0;      // own lengths behind a car beside its space that stop V
constexpr char kCodePTStop = 'H';
constexpr char kCodeParking = 'P';
constexpr int32_t kTypeLineStopPartial = 11370;  // a line stop on a partial route
constexpr double kNoParkingReach = 99999.9;      // m
constexpr double kNoKeepRightConflict = 9999.9;  // s, when the leader there is not slower
constexpr double kOvertakeSpeedMargin = -3.0;    // m/s below the desired speed that keeps a follower overtaking
constexpr double kOvertakeLeaderMargin = 3.0;    // m/s the new leader must be slower than the desired speed
constexpr double kCurbFollowerMargin = -2.0;     // m/s below its desired speed a new follower still accepts
constexpr double kWishSpread = 2.0;              // scales the driver's personal spread of the free-change wish
constexpr double kWishOffset = 2.0;              // m/s
constexpr double kRsaGain = 0.5;                 // m/s² the target lane must add behind a reduced-speed area
constexpr double kCrawlingSpeed = 3.0;           // m/s: both leaders this slow is crawling traffic
constexpr double kCrawlingAcceleration = 0.1;    // m/s²: the own leader already moving off
constexpr double kRoomLengths = 1.5;             // own lengths the target lane must offer more
constexpr double kPedestrianGap = 0.1;           // m
constexpr double kFreeGapSqrtFactor = 3.5;       // s^0.5: gap to the new leader per sqrt(m/s)
constexpr double kFreeGapBase = 2.0;             // m
constexpr double kLeastSpeedDifference = 0.001;  // m/s
constexpr double kGentlestDeceleration = -0.001; // m/s²
constexpr double kDecelerationMargin = 0.2;      // m/s² below the decided acceleration
constexpr double kReactionStep = 0.5;            // s
// What a vehicle coming over from the lane beyond needs behind V in the
// target lane, and V behind it: a standstill gap, a headway and room to
// brake to the leader's speed.
constexpr double kBeyondFollowerStandstillGap = 2.0;  // m
constexpr double kBeyondFollowerHeadway = 1.0;        // s
constexpr double kBeyondFollowerBraking = 3.0;        // m/s², comfortable braking
// The least a new follower needs behind a changing vehicle's rear, whatever
// else allows the change: a body gap and room to brake hard.
constexpr double kBodyGap = 0.5;              // m
constexpr double kFollowerHardBraking = 5.0;  // m/s²
constexpr double kFollowerLeastHeadway = 0.5;  // s
constexpr double kLeastBrakingGap = 1.0;       // m: the new leader's gap a vehicle brakes over at least
constexpr double kLeaderBrakesHard = -1.0;     // m/s²: a new leader braking harder may be braking to a stop
constexpr double kLeaderBrakingShare = 0.5;    // of a hard-braking leader's deceleration, added to the own
constexpr double kLaneChangeDuration = 3.0;      // s sideways from lane to lane
constexpr double kFastApproach = 3.0;            // m/s faster than new leader and follower
constexpr double kDemandedBraking = -1.0;        // m/s²
constexpr double kGentleBraking = -0.5;          // m/s², to fall in behind a leader at about the same speed
constexpr double kAboutLeaderSpeedBelow = -1.0;  // m/s, own speed minus the new leader's
constexpr double kAboutLeaderSpeedAbove = 0.1;   // m/s
constexpr double kFollowerGapLengths = 2.0;      // own lengths a new follower needs behind
constexpr double kStandingSpeed = 0.1;           // m/s
constexpr double kCooperationDistance = 50.0;    // m driven since the last cooperation
constexpr double kCooperationTime = 50.0;        // s since the last lane changes
constexpr double kComfortableStop = 3.0;         // m/s², braking to the lane end that still waits for a follower
// m: how far behind V's rear the walk back along a joining connector looks
// beyond the gap the vehicle there needs at its speed now (it may speed up)
constexpr double kLookBackSlackM = 10.0;
constexpr double kFollowerSpeedMargin = -0.5;    // m/s
constexpr int32_t kSignalStateRed = 1;
constexpr int32_t kSignalStateAmber = 4;
constexpr char kCodeSignalGroupHead = 'S';
// A zone judged as if V's front stood at its start is judged this far
// before it, m: right at the start, rounding could put the front inside.
constexpr double kJudgedBeforeZoneM = 1e-6;

double speedOf(const TFahrzeug* e) { return e && e->simVehicle ? e->simVehicle->speed : 0.0; }
double lengthOf(const TFahrzeug* e) { return e && e->simVehicle ? e->simVehicle->length : 0.0; }
bool isKind(const TFahrzeug* e, int32_t kind) { return e && e->kind == kind; }
int32_t directionOfWish(int32_t wish) {
  return wish == kLaneChangeWishLeft ? 1 : wish == kLaneChangeWishRight ? -1 : 0;
}

// How far (m) V's front lies inside the zone that ends at the lane-conflict
// marker `marker` (at running offset `offset` in the target lane's list)
// where the target lane gives way at a crossing or merge; 0 when the front
// is not past the zone's start or the lane has the right of way there.
double intoYieldingZone(const TFahrzeug& v, const TFahrzeug& marker, double offset) {
  const CLaneConflict* conflict = marker.simVehicle ? marker.simVehicle->laneConflict : nullptr;
  const auto* lanes = conflict ? conflict->GetSimDataAs<simdata::CLaneConflictSimData>() : nullptr;
  if (!lanes || lanes->GetRightOfWay(&marker)) return 0.0;
  if (conflict->GetType() != LaneConflictTypeCrossing && conflict->GetType() != LaneConflictTypeMerging) return 0.0;
  const double toEnd = marker.position - v.position - offset;
  return std::max(lengthOf(&marker) - toEnd, 0.0);
}

bool holdsVehicle(const Vordermaenner& list) {
  for (const Vordermann* node = list.First(); node; node = node->next)
    if (node->element && node->element->isVehicle()) return true;
  return false;
}

// A public-transport vehicle that still dwells for a while at its stop (as
// the step began).
bool dwellingBus(const TFahrzeug* e) {
  if (!e || !e->isVehicle() || !e->simVehicle) return false;
  const TSimFahrzeug& r = *e->simVehicle;
  return r.ptLine && r.stopStatePrevious == kStopStateHalted && r.dwellTimeRemainingPrevious >= kDwellingBusTime;
}

// The vehicle's own lot when the next element of its route is that lot's
// element, the lot lies on the vehicle's link and its lane is the vehicle's
// or one beside it; null otherwise.
const CParkingLot* ownLotAhead(const TFahrzeug& e) {
  const TSimFahrzeug& r = *e.simVehicle;
  if (!r.parkingLot || !e.lane || !e.lane->GetLane()) return nullptr;
  TListeLinks* position = r.routePosition;
  const TStreckenfolge* next = GetNextRouteElement(&e, position, true, true);
  if (!next || next->objectRef.GetTypeNumber() != kNetObjectTypeParkingLot) return nullptr;
  if (next->objectRef.Get<CParkingLot>() != r.parkingLot) return nullptr;
  const CParkingLot* lot = r.parkingLot;
  if (lot->GetLink() != e.lane->GetLane()->GetLink()) return nullptr;
  if (std::abs(static_cast<int64_t>(lot->lane) - static_cast<int64_t>(e.laneNumber)) >= 2) return nullptr;
  return lot;
}

// A vehicle driving beside its destination space, about to pull in.
bool besideOwnSpace(const TFahrzeug& e) {
  if (e.simVehicle->stopState != kStopStateDriving) return false;
  const CParkingLot* lot = ownLotAhead(e);
  return lot && lot->GetStartPosition() < e.position && e.position < lot->GetEndPosition();
}

bool isVehicleWithRecord(const TFahrzeug* e) { return e && e->isVehicle() && e->simVehicle; }

// The gap a vehicle at speed v needs behind a slower new leader at u that
// accelerates at a, braking at `braking` (m/s²): half a second of the speed
// difference, then braking to the leader's speed; behind a leader braking
// hard, to stop short of where it stops.
double closingGap(double v, double u, double a, double braking) {
  const double dv = v - u;
  double gap = dv * kReactionStep + dv * dv / (2.0 * braking);
  if (a < kLeaderBrakesHard) gap = std::max(gap, v * kReactionStep + v * v / (2.0 * braking) - u * u / (2.0 * -a));
  return gap;
}

// The gap a new follower at `followerSpeed` uses up behind a vehicle that,
// once over, brakes at `braking` (m/s²) from `ownSpeed` down to
// `settleSpeed`: the follower keeps its speed for its least headway and then
// brakes hard to that speed too. A car braking hard for a slow queue ahead
// of the gap needs more room behind it than its speed alone says, most of
// all ahead of a lorry, which cannot brake as hard.
double gapUsedBehindBraking(double followerSpeed, double ownSpeed, double braking, double settleSpeed) {
  const double u = std::clamp(settleSpeed, 0.0, ownSpeed);
  if (braking <= 0.0 || followerSpeed <= u) return 0.0;
  const double ownTime = (ownSpeed - u) / braking;
  const double followerTime = kFollowerLeastHeadway + (followerSpeed - u) / kFollowerHardBraking;
  const double until = std::max(ownTime, followerTime);
  const double follower = followerSpeed * kFollowerLeastHeadway +
                          (followerSpeed * followerSpeed - u * u) / (2.0 * kFollowerHardBraking) +
                          u * (until - followerTime);
  const double own = (ownSpeed * ownSpeed - u * u) / (2.0 * braking) + u * (until - ownTime);
  return follower - own;
}

// A vehicle in its parking space, or standing beside its destination space.
bool parking(const TFahrzeug* e) {
  if (!isVehicleWithRecord(e)) return false;
  return vehicle_in_parking_space(*e, true) || besideOwnSpace(*e);
}

// The vehicle drives to its own real parking space right beside it.
bool headingForSpace(const TFahrzeug& v) {
  if (!v.simVehicle || v.simVehicle->reservedParkingSpace < 0) return false;
  return ownLotAhead(v) != nullptr;
}

// Whether `m` is the element of the real space that `v` reserved last.
bool ownSpaceElement(const TFahrzeug& m, const TFahrzeug& v) {
  const TSimFahrzeug& r = *v.simVehicle;
  return m.kind == kKindStopObject && m.code == kCodeRealParkingSpace && m.simVehicle && r.parkingLot &&
         m.object.Get<CParkingLot>() == r.parkingLot && m.simVehicle->reservedParkingSpace == r.reservedParkingSpace;
}

// The stop code matching the object that ends a route element: 'H' for a
// public-transport line stop, 'P' for a parking lot, none otherwise.
char stopCodeOf(const TStreckenfolge* element) {
  if (!element) return kCodeNone;
  switch (element->objectRef.GetTypeNumber()) {
    case kTypeLineStopPartial:
    case kNetObjectTypePTLineStop: return kCodePTStop;
    case kNetObjectTypeParkingLot: return kCodeParking;
    default: return kCodeNone;
  }
}

bool leftHandTraffic() {
  const CNetwork* network = GetGlobalNetwork();
  return network && network->GetNetPara().IsLeftHandTraffic();
}

// Removes the entry it inserted into a list on every return.
struct InsertedEntry {
  Vordermaenner* list = nullptr;
  Vordermann* node = nullptr;
  ~InsertedEntry() {
    if (list && node) list->Erase(node);
  }
};

// Inserts before the first node for which `before` holds (at the end when
// none); null when the pool is out of nodes.
template <typename Pred>
Vordermann* insertWhere(Vordermaenner& list, TFahrzeug* element, double offset, Pred before) {
  for (Vordermann* n = list.First(); n; n = n->next)
    if (before(*n)) return list.InsertBefore(n, element, offset);
  return list.Append(element, offset);
}

// How a walk past standing vehicles ended.
enum class PastStanding { ReachedEnd, BeyondReach, NothingAhead, RoomAhead, BoundForStop };

// The decision of one call, its inputs and what the steps found.
class Decision {
 public:
  Decision(TFahrzeug& vehicle, const LaneChangeInputs& in, int32_t side, const CDrivingBehavior& behavior,
           TaskSpecificData& task)
      : v_(vehicle), r_(*vehicle.simVehicle), in_(in), side_(side), b_(behavior), task_(task) {}

  bool decide(int32_t& preparedDirection, double& demandedDeceleration);

 private:
  enum class Outcome { Accept, Refuse, GiveUp, NextEntry };

  void prepare();
  bool pushedByFollower() const;
  // The relation to one entry of the target lane, worked out on first use:
  // most free changes are given up before it is looked at.
  class LeaderRelation {
   public:
    LeaderRelation(const Decision& d, TFahrzeug* m, double o) : d_(d), m_(m), o_(o) {}
    const Relation& get() {
      if (!done_) {
        calc_rel_nvm(d_.v_, m_, o_, d_.b_, d_.overtakingSide_, relation_);
        done_ = true;
      }
      return relation_;
    }

   private:
    const Decision& d_;
    TFahrzeug* m_;
    double o_;
    bool done_ = false;
    Relation relation_;
  };

  Outcome walkTargetLane(int32_t& preparedDirection, double& demandedDeceleration);
  // The acceleration with which V would pass `m` beside it at `passingSpeed`.
  double passingAcceleration(const TFahrzeug& m, const Relation& rn, double passingSpeed);
  Outcome wantedChange(TFahrzeug* m, double o);
  // `leader` may be null where the short form cannot apply.
  Outcome freeWish(TFahrzeug* m, LeaderRelation* leader);
  Outcome finalTests(TFahrzeug* m, double o, LeaderRelation& rn, const Vordermann* node, int32_t& preparedDirection,
                     double& demandedDeceleration);
  Outcome shortForm(TFahrzeug* m, const Relation& rn);
  // Whether the first vehicle after `node` in the target lane's list reaches
  // back with its body to less than the least lane-change gap ahead of V.
  bool bodyBehindReachesBack(const Vordermann* node) const;
  // Whether a moving follower on the target lane other than `nearest` is
  // closer behind V's rear than the body gap it needs.
  bool otherFollowerTooClose(const TFahrzeug* nearest) const;
  // Whether a vehicle on a connector that joins the target lane beside V or
  // just ahead of it has its front beside V's body, or moves closer behind
  // V's rear than the body gap it needs.
  bool joinerBeside() const;
  double closingGapTo(const TFahrzeug* m, double o) const;
  // What the new followers make of the vehicle, judged on first use: only
  // the changes that pass the tests of the new leader need it. Its inputs
  // (the follower list, the records of the vehicle and its followers, the
  // waiting time as the decision began) stay as they were until then.
  const FollowerJudgement& followers();
  Outcome behindReducedSpeedArea(TFahrzeug* m, double o, const Vordermann* node);
  double accelerationBehind(TFahrzeug* m, double o);
  PastStanding walkPastStanding(TFahrzeug* start, double p, double w, double end, double margin, double reach);
  // The route element that holds the lane information: the current one, or
  // that of the route object when the current one has no link sequence.
  const TStreckenfolge* laneInfoElement() const {
    if (r_.route && r_.route->laneInfo) return r_.route;
    if (r_.alternativeElements && r_.alternativeElements->laneInfo) return r_.alternativeElements;
    return nullptr;
  }
  // A new follower that overlaps the vehicle (its front beside the
  // vehicle's body) is tolerated only when it stands, only just overlaps and
  // wants to swap lanes with the vehicle.
  bool overlapTolerated() {
    const TFahrzeug* n = followers().nearest;
    return n && n->simVehicle && followers_.smallestGap > r_.width - r_.length &&
           directionOfWish(PreviousStepWish(*n)) == -direction_ && n->simVehicle->speed == 0.0;
  }
  // Whether `w`, on the lane beyond the target lane, moves into the target
  // lane or may start to in this very step ahead of V. Decisions of one
  // step are made side by side, so two vehicles that start into one lane
  // from both sides would not see each other: of two such vehicles the one
  // whose route asks for the change (its wish of the previous step) goes
  // first, and between equal claims the one coming from the curb side. Both
  // judge the pair by the same start-of-step values, so exactly one of them
  // yields, whatever the order or the thread count.
  bool comesOverFromBeyond(const TFahrzeug& w) const {
    const int32_t change = w.simVehicle->laneChange;
    if (change == -direction_) return true;
    if (change != 0) return false;
    const bool ownClaim = directionOfWish(PreviousStepWish(v_)) == direction_;
    const bool otherClaim = directionOfWish(PreviousStepWish(w)) == -direction_;
    if (ownClaim != otherClaim) return otherClaim;
    const int32_t fromCurbSide = leftHandTraffic() ? -1 : 1;
    return direction_ != fromCurbSide;
  }
  // The first entry of `list` (a list of the lane beyond) holding a
  // vehicle that comes over as above; null when none does.
  const Vordermann* firstComingOver(const Vordermaenner* list) const;
  // Whether a vehicle behind V on the lane beyond comes over (as above) so
  // close behind V that it could not keep its distance to V's rear in the
  // target lane. Not only the nearest one behind: it may stay while one
  // farther back moves over.
  bool followerBeyondTooClose() const;
  // Whether `comer`, ahead on the lane beyond and coming over, would be so
  // close ahead of V in the target lane that V could not keep its distance
  // behind it.
  bool leaderBeyondTooClose(const Vordermann& comer) const;
  // Whether the vehicle is not to start the change where others could not
  // see it: its rear still lies on the link before (the vehicles behind it
  // there look for leaders along their own lane only and would lose it the
  // moment its front is over the lane line), or, on a connector, a free
  // change would end beyond the connector in a lane whose neighbour beyond
  // lies on the next link only (a vehicle coming over from there is not
  // among the lanes the connector holds).
  bool outOfSight() const;
  bool shortFormApplies(const TFahrzeug* m) const {
    return outsideRule_ && !slowLeader_ && !(b_.targetLaneRSA && isKind(m, kKindReducedSpeedArea));
  }

  TFahrzeug& v_;
  TSimFahrzeug& r_;
  const LaneChangeInputs& in_;
  const int32_t side_;
  const CDrivingBehavior& b_;
  TaskSpecificData& task_;

  int32_t direction_ = 0;  // +1 left, -1 right
  double now_ = 0.0;
  double dt_ = 0.0;
  double* waiting_ = nullptr;  // the side's waiting time in the record
  TFahrzeug* c_ = nullptr;
  double dx_ = 0.0;
  bool outsideRule_ = false;
  bool overtakingSide_ = false;
  bool slowLeader_ = false;
  bool routeContinues_ = false;
  bool justDeparted_ = false;
  bool headingForSpace_ = false;
  double allowed_ = 0.0;  // Lnec, m/s²
  Relation ownRel_;
  bool pushed_ = false;
  double waitingAtStart_ = 0.0;  // s, the side's waiting time as the decision began
  bool wishAsked_ = false;       // the free change's wish was asked before the walk
  bool followersJudged_ = false;
  FollowerJudgement followers_;
};

void Decision::prepare() {
  direction_ = side_ == kLaneChangeWishLeft ? 1 : -1;
  now_ = run::SimulationSecond();
  dt_ = run::TimeStepLength();
  waiting_ = &r_.laneChangeStartMarks[side_ == kLaneChangeWishLeft ? 0 : 1];
  waitingAtStart_ = *waiting_;
  c_ = in_.deciding;
  dx_ = in_.decidingDistance;
  outsideRule_ = b_.LaneChangeRule == LaneChangeRuleTypeOutSideRule;
  overtakingSide_ = outsideRule_ && (side_ == kLaneChangeWishLeft) != leftHandTraffic();
  slowLeader_ = c_ && c_->simVehicle && c_->isVehicle() && c_->simVehicle->speed < kSlowLeaderSpeed;
  routeContinues_ = RouteContinuesBeyond(&v_, v_.position, true);
  justDeparted_ = r_.odometer - r_.parking.view().lastUnparkingOdometer < kJustDepartedDistance;
  headingForSpace_ = headingForSpace(v_);
  // Only a wanted change asks how hard it may brake, and only the short
  // form of a free change looks at the own leader's adapted relation and a
  // pushing follower.
  if (in_.wanted) allowed_ = NecessaryLaneChangeDeceleration(v_, b_, in_.laneEndDistance);
  InitRelation(ownRel_);
  if (!in_.wanted && shortFormApplies(nullptr)) {
    if (in_.relation) calc_rel_vm(v_, *in_.relation, b_, overtakingSide_, ownRel_);
    pushed_ = !overtakingSide_ && pushedByFollower();
  }
}

// Under the outside rule a car that would rather return to the curb side is
// pushed there by a much faster direct follower that already follows it
// closely.
bool Decision::pushedByFollower() const {
  TFahrzeug* f0 = in_.follower;
  if (!f0 || f0->isSentinel() || !f0->isVehicle() || !f0->simVehicle) return false;
  const CDrivingBehavior* behavior = drivingBehaviorOf(*f0);
  if (!behavior) return false;
  Relation rel;
  InitRelation(rel);
  Bewertung(*f0, &v_, 0.0, rel, *behavior, 1.0, false);
  ClassifyRegime(rel, *behavior);
  const bool close = rel.regimeClass == kRegimeFollow || (rel.regimeClass == kRegimeBrakeBX && rel.ABX > rel.dx);
  return close && f0->simVehicle->desiredSpeed - r_.desiredSpeed > kPushedSpeedDifference;
}

// The new followers, with a direct follower that is moving over there too.
const FollowerJudgement& Decision::followers() {
  if (followersJudged_) return followers_;
  followersJudged_ = true;
  Vordermaenner& followers = *in_.targetFollowers;
  TFahrzeug* f0 = in_.follower;
  bool prepended = false;
  if (f0 && f0->simVehicle && f0->simVehicle->laneChange == direction_)
    prepended = followers.Prepend(f0, 0.0) != nullptr;
  followers_ = calc_rel_nhm_rel(v_, followers, b_, overtakingSide_, in_.wanted, waitingAtStart_,
                                in_.laneEndDistance, v_.laneNumber + direction_);
  if (prepended) followers.Erase(followers.First());
  return followers_;
}

bool Decision::decide(int32_t& preparedDirection, double& demandedDeceleration) {
  prepare();

  Vordermaenner& leaders = *in_.targetLeaders;
  if (c_ && c_->isVehicle() && c_->simVehicle) {
    // A crawling leader close ahead that wants to go the same way goes first.
    if (!headingForSpace_ && !justDeparted_ && c_->simVehicle->speed < kCrawlingLeaderSpeed &&
        dx_ < kCloseLeaderLengths * r_.length && PreviousStepWish(*c_) == side_)
      return false;
    // A leader already changing over is a leader on the target lane too; it
    // stays in the list for the rest of the step. Not one that is still
    // coming into V's lane the same way, from the lane on the other side:
    // the target lane's vehicles are V's leaders there, not that one.
    if (c_->simVehicle->laneChange == direction_ && c_->simVehicle->relativeTargetLane == direction_) {
      const double offset = c_->position - v_.position - dx_;
      if (!insertWhere(leaders, c_, offset, [&](const Vordermann& n) {
            return !n.element || n.element->position - v_.position - n.distanceOffset > dx_;
          }))
        return false;
    }
  }
  // The nearest vehicle ahead coming into the target lane from the lane
  // beyond, whether or not it is the first there: one beside V that stays
  // does not hide one farther ahead that moves over in this very step.
  InsertedEntry fromBeyond;
  if (const Vordermann* comer = firstComingOver(in_.beyondLeaders)) {
    TFahrzeug* e = comer->element;
    const double rear = e->position - comer->distanceOffset - lengthOf(e);
    fromBeyond.list = &leaders;
    // Ordered by the rears, which the gaps are judged on: a vehicle coming
    // over beside a longer one there (its front just ahead of the other's)
    // is not the first obstacle, and the longer one still decides. Before
    // the entry that stands for an empty lane too: the vehicle coming over
    // is then the only leader there.
    fromBeyond.node = insertWhere(leaders, e, comer->distanceOffset, [&](const Vordermann& n) {
      if (!n.element) return true;
      const double length = n.element->isVehicle() ? lengthOf(n.element) : 0.0;
      return n.element->position - n.distanceOffset - length >= rear;
    });
    if (!fromBeyond.node) return false;
    if (leaderBeyondTooClose(*comer)) return false;
  }
  if (followerBeyondTooClose() || outOfSight()) return false;
  if (leaders.Empty()) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  // Without the short form, whether a free change is wished for at all does
  // not depend on the target lane (the walk reaches the question once, for
  // whatever entry decides, and its gap checks write nothing): asked first,
  // a change not wished for does not walk that lane.
  if (!in_.wanted && !shortFormApplies(nullptr)) {
    const Outcome wish = freeWish(nullptr, nullptr);
    wishAsked_ = true;
    if (wish != Outcome::NextEntry) {
      if (wish == Outcome::GiveUp) *waiting_ = 0.0;
      return wish == Outcome::Accept;
    }
  }
  const Outcome outcome = walkTargetLane(preparedDirection, demandedDeceleration);
  if (outcome == Outcome::GiveUp) *waiting_ = 0.0;
  // Neither list of the target lane holds a vehicle that has just left it
  // by a connector branching off beside V, yet its body still lies there:
  // a lorry on a roundabout's inner lane moved over into the outer lane
  // while the lorry beside it turned off that lane to the exit, and swept
  // into its body. The change waits until that body is ahead. Nor does
  // either list hold one on a connector that joins the target lane
  // beside V (below). Asked last: they walk the target lane up to V, and
  // most changes are refused before.
  if (outcome == Outcome::Accept && (BesideOnExitConnector(v_, direction_, false) || joinerBeside())) {
    r_.forcingInBeside = false;
    return false;
  }
  return outcome == Outcome::Accept;
}

bool Decision::outOfSight() const {
  const CLane* lane = v_.lane ? v_.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  if (!link) return false;
  if (v_.position < r_.length && link->GetLength() > r_.length) return true;
  if (in_.wanted || !link->IsConnector()) return false;
  const CLink* next = link->GetToLink();
  if (!next) return false;
  const int64_t target = v_.laneNumber + direction_;
  const int64_t beyond = target + direction_;
  if (beyond >= 1 && beyond <= static_cast<int64_t>(link->GetNumLanes())) return false;
  const int64_t beyondOnNext = static_cast<int64_t>(link->GetToLaneIndex()) + target - 1 + direction_;
  if (beyondOnNext < 1 || beyondOnNext > static_cast<int64_t>(next->GetNumLanes())) return false;
  return v_.position + r_.speed * kLaneChangeDuration > link->GetLength();
}

const Vordermann* Decision::firstComingOver(const Vordermaenner* list) const {
  for (const Vordermann* node = list ? list->First() : nullptr; node; node = node->next) {
    const TFahrzeug* e = node->element;
    if (e && e->isVehicle() && e->simVehicle && comesOverFromBeyond(*e)) return node;
  }
  return nullptr;
}

bool Decision::followerBeyondTooClose() const {
  for (const Vordermann* node = in_.beyondFollowers ? in_.beyondFollowers->First() : nullptr; node;
       node = node->next) {
    const TFahrzeug* w = node->element;
    if (!w || !w->isVehicle() || !w->simVehicle || !comesOverFromBeyond(*w)) continue;
    const double gap = v_.position - r_.length - (w->position - node->distanceOffset);  // m, V's rear to its front
    const double speed = w->simVehicle->speed;
    const double closing = std::max(speed - r_.speed, 0.0);
    const double needed = kBeyondFollowerStandstillGap + speed * kBeyondFollowerHeadway +
                          closing * closing / (2.0 * kBeyondFollowerBraking);
    if (gap < needed) return true;
  }
  return false;
}

// The same distance as a vehicle coming over behind V needs, with V as the
// follower: the one coming over is in the middle of its own change and
// brakes for whatever it finds in the target lane, often hard, while V
// judges it from the gap alone. A gap that only just fits (the least
// lane-change gap) left V, moving in from the other side, without room to
// follow it when it braked.
bool Decision::leaderBeyondTooClose(const Vordermann& comer) const {
  const TFahrzeug* w = comer.element;
  const double gap = w->position - comer.distanceOffset - lengthOf(w) - v_.position;  // m, V's front to its rear
  const double closing = std::max(r_.speed - speedOf(w), 0.0);
  const double needed = kBeyondFollowerStandstillGap + r_.speed * kBeyondFollowerHeadway +
                        closing * closing / (2.0 * kBeyondFollowerBraking);
  return gap < needed;
}

// The entries of the target-lane leader list from the first: the object
// that V would follow there decides.
Decision::Outcome Decision::walkTargetLane(int32_t& preparedDirection, double& demandedDeceleration) {
  const Vordermann* node = in_.targetLeaders->First();
  double lastOffset = 0.0;
  while (true) {
    TFahrzeug* m = node ? node->element : nullptr;
    double o = node ? node->distanceOffset : lastOffset;
    if (node) lastOffset = o;
    // Reduced-speed areas on the target lane count only when the behaviour says so.
    if (node && !b_.targetLaneRSA && isKind(m, kKindReducedSpeedArea)) {
      node = node->next;
      if (node) continue;
      m = nullptr;
    } else if (node && isKind(m, kKindLaneConflict)) {
      // Judged with the trajectory of free acceleration to the desired speed.
      const TExpectedTrajectory kept = r_.expectedTrajectory.copy();
      const double vd = r_.desiredSpeed;
      const double a = std::min(vd - r_.speed, 1.0);
      const double t = a > 0.0 ? (vd - r_.speed) / a : 0.0;
      r_.expectedTrajectory = TExpectedTrajectory{{{a, vd, t}, {0.0, vd, kForever}}};
      // A change that puts V's front inside a zone where the target lane
      // gives way skips that lane's yielding at the zone's start: the gap
      // check would find V in the zone already and let it through, and V
      // would stand across the lane it gives way to (an entering car moving
      // over at the end of a roundabout's entry into the inner lane's merge
      // beside a circulating car). It is judged as if V stood at the start.
      const double into = intoYieldingZone(v_, *m, o);
      const double judgedOffset = into > 0.0 ? o - into - kJudgedBeforeZoneM : o;
      double timeToConflict = -1.0;
      const bool passes = check_conflict_area_gap(v_, *m, judgedOffset, false, timeToConflict, nullptr, 0.0);
      r_.expectedTrajectory = kept;
      if (passes) {
        node = node->next;
        if (node) continue;
        m = nullptr;
      }
    }
    LeaderRelation rn(*this, m, o);
    // A vehicle V can pass beside within the target lane does not decide,
    // as long as passing it needs no harder braking than the change may ask
    // for; what lies beyond it does. With nothing beyond, V is free there
    // while the relation to the passed vehicle stays.
    double passingSpeed = 0.0;
    if (m && CanPassOnLane(v_, *m, v_.laneNumber + direction_, b_, passingSpeed)) {
      if (passingAcceleration(*m, rn.get(), passingSpeed) < (in_.wanted ? allowed_ : in_.acceleration))
        return Outcome::Refuse;
      if (node->next) {
        node = node->next;
        continue;
      }
      m = nullptr;
    }

    Outcome outcome = in_.wanted ? wantedChange(m, o) : wishAsked_ ? Outcome::NextEntry : freeWish(m, &rn);
    if (outcome == Outcome::NextEntry)
      outcome = finalTests(m, o, rn, node, preparedDirection, demandedDeceleration);
    if (outcome != Outcome::NextEntry) return outcome;
    node = node->next;
  }
}

double Decision::passingAcceleration(const TFahrzeug& m, const Relation& rn, double passingSpeed) {
  double a = 0.0;
  int32_t state = kIntacFree;
  TExpectedTrajectory trajectory{};
  PassVehicle(v_, m, rn, a, passingSpeed, b_, state, trajectory);
  return a;
}

// A wanted change: a stationary vehicle on the target lane (a dwelling bus,
// a parking car) is not lined up behind when there is room right ahead of it.
Decision::Outcome Decision::wantedChange(TFahrzeug* m, double o) {
  if (!m || !routeContinues_) return Outcome::NextEntry;
  if (headingForSpace_) return ownSpaceElement(*m, v_) ? Outcome::NextEntry : Outcome::GiveUp;
  const bool mParking = parking(m);
  if (!dwellingBus(m) && !mParking) return Outcome::NextEntry;
  const TStreckenfolge* element = laneInfoElement();
  const double end = element ? AktSpurInfo(element, v_.laneNumber, r_.routePosition, true).distance : 0.0;
  const double margin = mParking ? kParkingMargin : kBusMargin;
  const double g = (dwellingBus(c_) || (c_ && vehicle_in_parking_space(*c_, true))) ? dx_ - lengthOf(c_)
                                                                                       : kNoParkingReach;
  switch (walkPastStanding(m, m->position - o, o, end, margin, v_.position + g)) {
    case PastStanding::ReachedEnd:
    case PastStanding::BeyondReach:
    case PastStanding::BoundForStop:
      return Outcome::NextEntry;
    case PastStanding::NothingAhead:
    case PastStanding::RoomAhead:
      return Outcome::GiveUp;
  }
  return Outcome::GiveUp;
}

// From the standing vehicle `start` (its front at frame position `p`, the
// entry offset `w`) downstream: does V find room ahead of it before `end`?
PastStanding Decision::walkPastStanding(TFahrzeug* start, double p, double w, double end, double margin,
                                        double reach) {
  double offset = 0.0;
  TFahrzeug* k = start;
  TFahrzeug* q = IntacLeaderFrom(v_, start, offset, b_, task_);
  w += offset;
  while (true) {
    if (p >= end - r_.width - margin) return PastStanding::ReachedEnd;
    if (reach <= p) return PastStanding::BeyondReach;
    if (!q) return PastStanding::NothingAhead;
    if ((q->position - w - lengthOf(q)) - p > r_.length + margin) return PastStanding::RoomAhead;
    if (q->kind == kKindStopObject && BoundForSameStop(v_, *k, *q)) return PastStanding::BoundForStop;
    k = q;
    p = q->position - w;
    double next = 0.0;
    q = IntacVordermannRumpf(v_, q, next, nullptr, b_.LookAheadDistMax + std::max(v_.position, 0.0), r_.route,
                             r_.routePosition, false, b_, task_, true);
    w += next;
  }
}

// A free change: is there a wish for it at all?
Decision::Outcome Decision::freeWish(TFahrzeug* m, LeaderRelation* leader) {
  // A target lane that ends ahead is taken only to get past a stationary
  // vehicle on the own lane: where the change back would have to be made,
  // and also wherever the driver sees that lane end ahead (within the
  // look-ahead distance). Kept right onto an acceleration lane whose
  // lane-change distance began further on, a lorry from the main road had
  // to merge back at its end, and the merge broke down.
  bool pastStanding = false;
  double targetEnd = 0.0;
  const TStreckenfolge* element = laneInfoElement();
  if (routeContinues_ && element) {
    const double ownEnd = AktSpurInfo(element, v_.laneNumber, r_.routePosition, false).distance;
    const TSpurInfo target = AktSpurInfo(element, v_.laneNumber + direction_, r_.routePosition, false);
    targetEnd = target.distance;
    pastStanding = ownEnd > target.distance && (target.distance - target.need < v_.position ||
                                                target.distance - v_.position <= b_.LookAheadDistMax);
  } else {
    pastStanding = r_.desiredLane != kNoDesiredLane;
  }
  if (pastStanding) {
    if (!c_) return Outcome::GiveUp;
    // Beside its space the leader counts as parking only when it stops
    // V close behind: a car pulling in farther ahead is no reason to take
    // an ending lane.
    const bool cParking = isVehicleWithRecord(c_) &&
                          (vehicle_in_parking_space(*c_, true) ||
                           (besideOwnSpace(*c_) && dx_ - lengthOf(c_) < kBesideSpaceLengths * r_.length));
    if (!routeContinues_ || (!dwellingBus(c_) && !cParking)) return Outcome::GiveUp;
    const double margin = cParking ? kParkingMargin : kBusMargin;
    double w = c_->position - v_.position - dx_;
    switch (walkPastStanding(c_, v_.position + dx_, w, targetEnd, margin, kNone)) {
      case PastStanding::ReachedEnd:
      case PastStanding::BoundForStop:
        return Outcome::GiveUp;
      default:
        break;
    }
  }

  // What decides V on its own lane must be something one can change lanes for.
  if (c_) {
    if (c_->kind == kKindSignal && c_->code == kCodeSignalGroupHead && c_->simVehicle &&
        (c_->simVehicle->signalState == kSignalStateRed || c_->simVehicle->signalState == kSignalStateAmber))
      return Outcome::GiveUp;
    if (c_->kind == kKindStopObject || c_->kind == kKindSentinel || c_->kind == kKindLaneConflict)
      return Outcome::GiveUp;
    if (c_->kind == kKindReducedSpeedArea && !b_.targetLaneRSA) return Outcome::GiveUp;
    // On a curb-lane link only a bus dwelling at its stop since the step
    // began is a reason to change lanes.
    const CLane* lane = v_.lane ? v_.lane->GetLane() : nullptr;
    const CLink* link = lane ? lane->GetLink() : nullptr;
    const bool dwellingBus = c_->isVehicle() && c_->simVehicle && c_->simVehicle->ptLine &&
                             c_->simVehicle->stopStatePrevious == kStopStateHalted;
    if (link && link->IsCurbLaneOnly() && !dwellingBus) return Outcome::GiveUp;
  }

  if (shortFormApplies(m)) {
    const Relation& rn = leader->get();
    if (overtakingSide_) {
      const bool behindSlower = c_ && speedOf(c_) < r_.desiredSpeed && ownRel_.regimeClass > kRegimeFreeApproach;
      if (!behindSlower && (rn.regimeClass == kRegimeFree || rn.dv <= 0.0)) return Outcome::GiveUp;
    } else {
      // Back to the curb side only when the leader there will not be
      // reached within the keep-right time.
      const double closing = r_.desiredSpeed + rn.dv - r_.speed;
      const double reachedIn = closing > 0.0 ? rn.dx / closing : kNoKeepRightConflict;
      if (rn.regimeClass > kRegimeFreeApproach || reachedIn < b_.FreeDrivingTime) return Outcome::GiveUp;
      const bool free = ownRel_.regimeClass == kRegimeFree || (ownRel_.regimeClass == kRegimeFreeApproach && pushed_);
      if (!free) return Outcome::GiveUp;
    }
  } else if (v_.kind == kKindPedestrian) {
    if (!(r_.speed < r_.desiredSpeed)) return Outcome::GiveUp;
  } else {
    const double z1 = r_.driverRandomValues[0];
    const double z2 = r_.driverRandomValues[1];
    if (r_.speed - r_.desiredSpeed > kWishSpread * (z2 - z1) - kWishOffset) return Outcome::GiveUp;
  }

  // Six-second rule: no free change back soon after a change the other way.
  const double lastOther = side_ == kLaneChangeWishLeft ? r_.lastLaneChangeRight : r_.lastLaneChangeLeft;
  if (now_ - lastOther < kSixSecondRule) return Outcome::Refuse;
  *waiting_ += dt_;
  return Outcome::NextEntry;
}

// How far short of the gap it needs to a slower new leader M the vehicle
// moves over (positive: too close; see finalTests).
double Decision::closingGapTo(const TFahrzeug* m, double o) const {
  if (v_.kind == kKindPedestrian || !isVehicleWithRecord(m) || !(r_.speed > speedOf(m))) return 0.0;
  const double hardest = r_.maxDecelerationCache < 0.0 ? -r_.maxDecelerationCache : kFollowerHardBraking;
  const double gap = m->position - v_.position - o - lengthOf(m);
  return closingGap(r_.speed, speedOf(m), m->simVehicle->acceleration, in_.wanted ? hardest : kBeyondFollowerBraking) -
         gap;
}

// Steps through the gap tests; NextEntry means a wanted change past a
// lane-conflict marker that goes on with the entry after it.
Decision::Outcome Decision::finalTests(TFahrzeug* m, double o, LeaderRelation& leader, const Vordermann* node,
                                       int32_t& preparedDirection, double& demandedDeceleration) {
  if (bodyBehindReachesBack(node)) return Outcome::Refuse;
  // Closing in on a much slower new leader, the vehicle needs room to brake
  // to its speed, and behind a leader that brakes, to stop short of where
  // that one stops: a free change with comfortable braking, a wanted one
  // with the hardest braking it has (judged with the other gaps below). The
  // other gap rules grow with the root of the own speed, with the speed
  // difference alone, or (the outside rule at speed) not at all: beside a
  // busy merge, cars and lorries at 20-25 m/s moved over 30-40 m behind one
  // crawling or braking hard and could not stop behind it.
  const double tooClose = closingGapTo(m, o);
  if (!in_.wanted && tooClose > 0.0) return Outcome::Refuse;
  if (!in_.wanted && shortFormApplies(m)) return shortForm(m, leader.get());

  const double v = r_.speed;
  const double vd = r_.desiredSpeed;
  const double uM = m && vd - speedOf(m) > 0.0 ? vd - speedOf(m) : kLeastSpeedDifference;
  const double uC = c_ ? vd - speedOf(c_) : 0.0;
  const double dvM = m ? v - speedOf(m) : 0.0;
  const double gM =
      !m || m->kind == kKindReducedSpeedArea ? kNone : m->position - v_.position - o - lengthOf(m);
  const double gC = c_ ? dx_ - lengthOf(c_) : kNone;
  if (v < 0.0) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);

  // The gap needed to the new leader.
  double needed = 0.0;
  if (in_.wanted) {
    if (dvM > 0.0) {
      double limit = allowed_;
      const double leaderAcceleration = m && m->simVehicle ? m->simVehicle->acceleration : 0.0;
      if (leaderAcceleration < 0.0) limit -= leaderAcceleration;
      limit = std::min(kGentlestDeceleration, limit);
      limit = std::min(in_.acceleration - kDecelerationMargin, limit);
      needed = dvM * dvM / (2.0 * std::fabs(limit)) + b_.SafetyDistFactorLaneChg * leader.get().AX;
      if (dt_ < kReactionStep) needed += (kReactionStep - dt_) * dvM;
    }
    if (!headingForSpace_) needed = std::max(needed, b_.laneChangeMinGap);
    const TFahrzeug* n = dvM > kFastApproach ? followers().nearest : nullptr;
    if (n && v - speedOf(n) > kFastApproach) {
      demandedDeceleration = kDemandedBraking;
    } else if (b_.laneChangeMinGapOnly && m && dvM > kAboutLeaderSpeedBelow && dvM < kAboutLeaderSpeedAbove) {
      // At about the new leader's speed a gentle slowing opens the gap
      // behind it.
      demandedDeceleration = kGentleBraking;
    }
  } else if (v_.kind == kKindPedestrian) {
    needed = kPedestrianGap;
  } else {
    needed = std::max(kFreeGapSqrtFactor * std::sqrt(std::max(v, 0.0)) + kFreeGapBase, b_.laneChangeMinGap);
  }
  if (gM < needed || tooClose > 0.0) return Outcome::Refuse;

  // A free change must make the vehicle faster.
  if (!in_.wanted) {
    if (b_.targetLaneRSA && (isKind(c_, kKindReducedSpeedArea) || isKind(m, kKindReducedSpeedArea))) {
      // The evaluations behind the area may change the vehicle's record
      // (desired and reduced speed), which the followers judge.
      followers();
      const Outcome o2 = behindReducedSpeedArea(m, o, node);
      if (o2 != Outcome::NextEntry) return o2;
    } else {
      const double room = r_.driverRandomValues[0] + kRoomLengths * r_.length;
      if (c_ && m && speedOf(c_) < kCrawlingSpeed && speedOf(m) < kCrawlingSpeed) {
        if (c_->simVehicle && c_->simVehicle->acceleration > kCrawlingAcceleration) return Outcome::Refuse;
        if (gM - gC < room) return Outcome::Refuse;
      } else if (gM * uC / uM - gC < room) {
        return Outcome::Refuse;
      }
    }
  }

  // The new follower.
  TFahrzeug* n = followers().nearest;
  bool forcedBeside = false;
  if (!n && holdsVehicle(*in_.targetFollowers)) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  if (n) {
    if (!n->simVehicle) {
      ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      return Outcome::Refuse;
    }
    const TSimFahrzeug& nr = *n->simVehicle;
    const int32_t nDir = directionOfWish(PreviousStepWish(*n));
    const double gF = followers_.smallestGap;
    const double t = b_.laneChangeMinGapOnly ? b_.laneChangeMinGap : kFollowerGapLengths * r_.length;
    const double dE = in_.laneEndDistance;
    const bool settled = nr.odometer - nr.interactionValuePrevious > kCooperationDistance &&
                         now_ - nr.lastLaneChangeLeftPrevious > kCooperationTime &&
                         now_ - nr.lastLaneChangeRightPrevious > kCooperationTime;
    const bool partner = nr.interactionWordPrevious == v_.number;
    const bool cooperating = nr.interactionStatePrevious == kIntacBrakeCoop;
    const bool wantsIntoOwnLane = nDir == -direction_;
    const bool pastLaneEnd = dE < 0.0;
    bool ok = false;
    if (nr.speed < kStandingSpeed) {
      if (gM + gF <= 0.0 && !isKind(m, kKindReducedSpeedArea)) {
        ok = pastLaneEnd;
      } else {
        ok = gF > t || settled || partner || cooperating || wantsIntoOwnLane || nr.dwellTimeRemainingPrevious > 0.0 ||
             pastLaneEnd;
      }
    } else if (followers_.accepted) {
      ok = gF > t || settled || partner || cooperating || wantsIntoOwnLane || pastLaneEnd;
    } else {
      ok = pastLaneEnd;
    }
    if (in_.wanted) {
      // A vehicle that can still stop before the lane end waits for a
      // follower that brakes for it or wants to swap lanes with it.
      const bool canStop = dE < 0.0 || (dE > 0.0 && v * v / (2.0 * dE) < kComfortableStop);
      if ((cooperating && dE > 0.0 && canStop) || (wantsIntoOwnLane && v - nr.speed > kFollowerSpeedMargin && canStop))
        preparedDirection = direction_;
    } else if (gF <= 0.0) {
      ok = ok && overlapTolerated();
    }
    // Whatever else the rules above let pass, the vehicle needs a gap for
    // its whole body: the new follower's front stays behind its rear, half a
    // second of its speed away, with room to brake hard from the speed at
    // which it closes in. Only a vehicle already past its lane end still
    // forces its way in without these, and only into a gap its body fits:
    // between a new leader and follower closer together than its length it
    // would move onto one of them whatever it does.
    const double closing = std::max(nr.speed - r_.speed, 0.0);
    double bodyGap = kBodyGap + nr.speed * kFollowerLeastHeadway + closing * kReactionStep +
                     closing * closing / (2.0 * kFollowerHardBraking);
    // Once over, the vehicle brakes for a slower new leader (at least as
    // hard as that leader brakes, and enough to match its speed short of
    // its rear), down to a stop behind a leader that brakes hard itself;
    // the follower must be able to fall back behind it.
    if (isVehicleWithRecord(m) && dvM > 0.0) {
      // As the braking of car following judges it: to the leader's speed
      // over the gap short of the braking distance, and half as hard again
      // as a leader braking hard.
      const Relation& rn = leader.get();
      const double leaderAcceleration = m->simVehicle->acceleration;
      const double over = std::min(rn.dx - rn.AX, std::max(rn.dx - rn.ABX, kLeastBrakingGap));
      double braking = over > 0.0 ? dvM * dvM / (2.0 * over) : kNone;
      if (leaderAcceleration < kLeaderBrakesHard) braking -= kLeaderBrakingShare * leaderAcceleration;
      braking = std::max(braking, -leaderAcceleration);
      braking = std::min(braking, r_.maxDecelerationCache < 0.0 ? -r_.maxDecelerationCache : kFollowerHardBraking);
      const double settle = leaderAcceleration < kLeaderBrakesHard ? 0.0 : speedOf(m);
      bodyGap = std::max(bodyGap, kBodyGap + gapUsedBehindBraking(nr.speed, r_.speed, braking, settle));
    }
    if (gF < bodyGap && !pastLaneEnd) ok = false;
    if (!pastLaneEnd && otherFollowerTooClose(n)) ok = false;
    if (gM + gF <= 0.0 && !isKind(m, kKindReducedSpeedArea)) ok = false;
    // Forced in with the follower's front beside the body: moving sideways
    // now would sweep the body into it, so the sideways movement waits (the
    // interaction pass holds it) until the vehicle has rolled past it. With
    // that front behind the rear, not ahead of one that could not stop.
    forcedBeside = pastLaneEnd && gF < kBodyGap;
    if (pastLaneEnd && !forcedBeside && gF < ForcedInFollowerGap(nr.speed, r_.speed)) ok = false;
    if (!ok) return Outcome::Refuse;
  }

  // A wanted change past a lane-conflict marker is judged on what lies beyond it too.
  if (in_.wanted && isKind(m, kKindLaneConflict) && node && node->next) return Outcome::NextEntry;
  r_.forcingInBeside = forcedBeside;
  return Outcome::Accept;
}

// Where the target lane is fed from two sides behind V (a roundabout's
// circulating lane and an entry joining it part-way), the nearest follower
// may stand at its yield line on the one while another comes on fast on the
// other: the nearest alone let a car change lanes at a standstill right in
// front of a circulating car. Every moving follower needs the body gap with
// room to brake hard from the speed at which it closes in.
bool Decision::otherFollowerTooClose(const TFahrzeug* nearest) const {
  for (const Vordermann* node = in_.targetFollowers->First(); node; node = node->next) {
    const TFahrzeug* w = node->element;
    if (!w || w == nearest || !isVehicleWithRecord(w) || !(w->simVehicle->speed >= kStandingSpeed)) continue;
    const double gap = v_.position + node->distanceOffset - w->position - r_.length;  // m, V's rear to its front
    const double speed = w->simVehicle->speed;
    const double closing = std::max(speed - r_.speed, 0.0);
    const double needed = kBodyGap + speed * kFollowerLeastHeadway + closing * kReactionStep +
                          closing * closing / (2.0 * kFollowerHardBraking);
    if (gap < needed) return true;
  }
  return false;
}

// A connector that joins the target lane part-way (a roundabout's entry
// joining the outer lane) holds vehicles that are in neither list of that
// lane while the point where it joins lies ahead of V's rear: the leader
// search walks the lane, and the follower search reaches the connector only
// behind V. Yet near its end the connector runs beside the lane, and a
// vehicle driving there comes into the lane beside V or just behind it. A
// circulating car moved over into the outer lane at walking pace with an
// entering car driving level with it on the entry's last metres; both
// braked to a stop and the changer's front swept into the other's body.
// Such a vehicle counts as a body beside V while its front is ahead of V's
// rear, moving or not, and behind it as a new follower: while it moves it
// needs the body gap one does. Its place is its position on the connector
// carried over onto the lane from the joining point.
bool Decision::joinerBeside() const {
  const CLane* own = v_.lane ? v_.lane->GetLane() : nullptr;
  const CLink* link = own ? own->GetLink() : nullptr;
  const CLane* target = link ? link->GetLane(static_cast<std::size_t>(v_.laneNumber + direction_)) : nullptr;
  const auto* lane = target ? target->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
  if (!lane) return false;
  const double rear = v_.position - r_.length;
  // A joining point farther ahead than the longest body (and V's own) plus
  // the gap V needs has every body from there ahead of that gap.
  const double reach = v_.position + b_.laneChangeMinGap + std::max(maxVehicleLength(), r_.length);
  for (const TFahrzeug* e = lane->head()->next; e && !e->isSentinel() && e->position <= reach; e = e->next) {
    if (e->kind != kKindMarker || e->code != kCodeConnectorEntry || !e->partner || e->position < rear) continue;
    const double shift = e->position - e->partner->position;  // lane position less connector position
    for (const TFahrzeug* o = e->partner->previous; o && !o->isSentinel(); o = o->previous) {
      if (!isVehicleWithRecord(o)) continue;
      const double speed = o->simVehicle->speed;
      const double front = o->position + shift;
      const double closing = std::max(speed - r_.speed, 0.0);
      const double needed = kBodyGap + speed * kFollowerLeastHeadway + closing * kReactionStep +
                            closing * closing / (2.0 * kFollowerHardBraking);
      if (front < rear - needed - kLookBackSlackM) break;  // it and those behind it are far enough back
      if (front - o->simVehicle->length - v_.position >= b_.laneChangeMinGap) continue;  // ahead, with room
      if (front > rear) return true;                                      // beside V's body
      if (speed >= kStandingSpeed && rear - front < needed) return true;  // closing in behind
    }
  }
  return false;
}

// The target lane's list is in the order of the fronts, and a vehicle
// coming over from the lane beyond is put into it by its front too: ahead of
// a vehicle of the target lane whose front lies a little further back but
// whose longer body (a lorry's) reaches back beside V. The gap to the first
// entry alone does not see that body.
bool Decision::bodyBehindReachesBack(const Vordermann* node) const {
  if (!node) return false;
  for (const Vordermann* k = node->next; k && k->element; k = k->next) {
    const TFahrzeug* e = k->element;
    if (!e->isVehicle()) continue;
    return e->position - v_.position - k->distanceOffset - lengthOf(e) < b_.laneChangeMinGap;
  }
  return false;
}

// The free change under the outside rule: the regime classes of the three
// relations decide.
Decision::Outcome Decision::shortForm(TFahrzeug* m, const Relation& rn) {
  if (m && rn.dx - lengthOf(m) < b_.laneChangeMinGap) return Outcome::Refuse;
  // Neither the classes nor the outside-rule acceptance see a follower whose
  // front is beside the vehicle while it falls back (it is "free" and its
  // approach needs nothing), so the overlap rule of the full form holds here
  // too.
  if (followers().nearest && followers_.smallestGap <= 0.0 && !overlapTolerated()) return Outcome::Refuse;
  const Relation& rt = followers_.relation;
  if (overtakingSide_) {
    if (rt.regimeClass == kRegimeBrakeAX || !followers_.accepted) return Outcome::Refuse;
    if (rn.regimeClass == kRegimeFree || rn.regimeClass == kRegimeFreeApproach) return Outcome::Accept;
    if (rn.regimeClass == kRegimeFollow && ownRel_.regimeClass == kRegimeFollow)
      return ownRel_.vexc < kOvertakeSpeedMargin ? Outcome::Accept : Outcome::Refuse;
    if (rn.regimeClass != kRegimeFollow && rn.regimeClass != kRegimeBrakeBX) return Outcome::Refuse;
    const bool slowerLeaderAhead = ownRel_.regimeClass == kRegimeFree && m &&
                                   r_.desiredSpeed - speedOf(m) > kOvertakeLeaderMargin &&
                                   speedOf(m) > kSlowLeaderSpeed;
    return slowerLeaderAhead ? Outcome::Accept : Outcome::Refuse;
  }
  // The follower's own acceptance of the gap is asked on this side too: the
  // classes alone pass a falling-back follower that is still close.
  if (rn.regimeClass > kRegimeFreeApproach || rt.AX > rt.dx || !followers_.accepted) return Outcome::Refuse;
  if (rt.regimeClass == kRegimeFree) return Outcome::Accept;
  if (rt.regimeClass == kRegimeFreeApproach && rt.vexc > kCurbFollowerMargin) return Outcome::Accept;
  return Outcome::Refuse;
}

// The acceleration V would have behind `m` on the target lane (largest
// double with nothing there).
double Decision::accelerationBehind(TFahrzeug* m, double o) {
  if (!m) return kNone;
  Relation rel;
  InitRelation(rel);
  Bewertung(v_, m, o, rel, b_, 1.0, true);
  ClassifyRegime(rel, b_);
  ActionResult result;
  TExpectedTrajectory trajectory{};
  Aktion(v_, m, rel, result, nullptr, b_, v_.laneNumber + direction_, false, task_, trajectory);
  return result.acceleration;
}

// With reduced-speed areas considered: the change must gain acceleration.
Decision::Outcome Decision::behindReducedSpeedArea(TFahrzeug* m, double o, const Vordermann* node) {
  const bool curbSide = outsideRule_ && !overtakingSide_;
  auto refused = [&](double a) {
    if (a <= in_.acceleration + kRsaGain) return true;
    return curbSide && a < 0.0;
  };
  const double a = accelerationBehind(m, o);
  if (refused(a)) return Outcome::Refuse;
  if (curbSide && c_ && !isKind(c_, kKindReducedSpeedArea) && speedOf(c_) > kSlowLeaderSpeed &&
      speedOf(c_) < r_.desiredSpeed)
    return Outcome::Refuse;
  if (isKind(m, kKindReducedSpeedArea) && node) {
    for (const Vordermann* later = node->next; later; later = later->next) {
      if (isKind(later->element, kKindReducedSpeedArea)) continue;
      if (refused(accelerationBehind(later->element, later->distanceOffset))) return Outcome::Refuse;
      break;
    }
  }
  return Outcome::NextEntry;
}

}  // namespace

double NecessaryLaneChangeDeceleration(const TFahrzeug& vehicle, const CDrivingBehavior& behavior, double dE) {
  double x = behavior.ownMaxDecel;
  const double own = vehicle.simVehicle ? vehicle.simVehicle->maxDecelerationCache : 0.0;
  if (own < 0.0) x = std::max(x, own);  // the record holds 0 until its limit was first computed
  if (dE > 0.0 && behavior.ownAcceptedDecel > x) {
    if (behavior.ownReductionDistance > 0.0)
      return std::min(behavior.ownAcceptedDecel, x + dE / behavior.ownReductionDistance);
    return behavior.ownAcceptedDecel;
  }
  return x;
}

double ForcedInFollowerGap(double followerSpeed, double ownSpeed) {
  const double closing = std::max(followerSpeed - ownSpeed, 0.0);
  return kBodyGap + closing * kReactionStep + closing * closing / (2.0 * kFollowerHardBraking);
}

// A connector may leave the target lane beside the vehicle's body (a lane
// drop before its link's end, a roundabout's exit leaving the outer lane
// part-way along the circle): a vehicle that drove on past onto it has left
// the target lane's list, its body still beside the vehicle's until its
// rear is ahead of the front. A lorry forced in at the end of its lane
// waited for the car beside to pass, then swept sideways into it as the car
// drove onto the connector; that sideways move counts every such body. A
// change about to start counts the bodies still on the target lane, as the
// leader search counts one that left a lane until its rear has passed the
// exit; one behind the vehicle's rear counts as a new follower would.
bool BesideOnExitConnector(const TFahrzeug& vehicle, int32_t direction, bool behindCounts) {
  const TSimFahrzeug& r = *vehicle.simVehicle;
  const CLane* own = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  const CLink* link = own ? own->GetLink() : nullptr;
  const CLane* target = link ? link->GetLane(static_cast<std::size_t>(vehicle.laneNumber + direction)) : nullptr;
  const auto* lane = target ? target->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
  if (!lane) return false;
  const double from = vehicle.position - r.length - maxVehicleLength();
  for (const TFahrzeug* e = lane->head()->next; e && !e->isSentinel() && e->position <= vehicle.position; e = e->next) {
    if (e->kind != kKindExitPoint || e->position < from || !e->partner) continue;
    const TFahrzeug* entry = e->partner;
    const double shift = entry->position - e->position;  // connector position less lane position
    for (const TFahrzeug* o = entry->next; o && !o->isSentinel(); o = o->next) {
      if (o->position - shift - maxVehicleLength() > vehicle.position) break;
      if (!o->isVehicle() || !o->simVehicle || o == &vehicle) continue;
      const double speed = o->simVehicle->speed;
      if (!behindCounts) {
        // Behind the rear, it is as a follower in the target lane, and
        // needs the gap one does.
        const double closing = std::max(speed - r.speed, 0.0);
        const double needed = kBodyGap + speed * kFollowerLeastHeadway + closing * kReactionStep +
                              closing * closing / (2.0 * kFollowerHardBraking);
        if (vehicle.position - r.length - (o->position - shift) >= needed) continue;
        if (o->position - shift - o->simVehicle->length >= e->position) continue;
      }
      if (o->position - shift - o->simVehicle->length - vehicle.position < ForcedInFollowerGap(r.speed, speed))
        return true;
    }
  }
  return false;
}

bool FzWechseltSpur(TFahrzeug& vehicle, const LaneChangeInputs& in, int32_t side, const CDrivingBehavior& behavior,
                    int32_t& preparedDirection, double& demandedDeceleration, TaskSpecificData& task) {
  preparedDirection = 0;
  demandedDeceleration = kNone;
  if (!vehicle.simVehicle || (side != kLaneChangeWishLeft && side != kLaneChangeWishRight) || !in.targetLeaders ||
      !in.targetFollowers) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  Decision decision(vehicle, in, side, behavior, task);
  return decision.decide(preparedDirection, demandedDeceleration);
}

bool BoundForSameStop(const TFahrzeug& v, const TFahrzeug& m, const TFahrzeug& stop) {
  if ((stop.code != kCodePTStop && stop.code != kCodeParking) || !v.simVehicle || !m.simVehicle) return false;
  TListeLinks* routePosition = v.simVehicle->routePosition;
  const TStreckenfolge* next = NextRouteElementOfVehicle(&v, routePosition);
  const TStreckenfolge* current = m.simVehicle->route;
  return next && current && stopCodeOf(current) == stop.code && next->objectRef == current->objectRef;
}

}  // namespace zolvan::kernel
