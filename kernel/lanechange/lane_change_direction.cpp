/*
 * Works out which way a vehicle wants to change lanes and how the vehicles on a neighbouring lane
 * stand to such a change. The wish comes from a desired lane, else from the route, else from where
 * the road goes on; each vehicle keeps the wish of its previous route state in a memo for the
 * running step, which other vehicles read when they consider cooperating. The relation functions
 * rebuild or adapt car-following thresholds for a leader or for the followers, and the follower
 * judgement also says whether the gap behind is accepted. Lanes count from 1 at the right, so an
 * offset of +1 is to the left.
 */
#include "kernel/lanechange/lane_change_direction.h"

#include "kernel/following/behavior.h"
#include "kernel/lanechange/passing.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "kernel/routes/lane_info.h"
#include "kernel/routes/route_operations.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "lane_change_direction";
constexpr double kNoFollowerDx = 300.0;        // m, relation to an absent follower
constexpr double kLookBackMargin = 1.0;        // m added to the look-back distance of the start relation
constexpr double kMinTrailDecel = -0.001;      // m/s², the gentlest deceleration a follower is asked for
constexpr double kReactionStep = 0.5;          // s, time steps shorter than this add the rest as reaction
constexpr double kStandingSpeed = 0.1;         // m/s
constexpr double kOutsideRuleSqrtFactor = 3.5; // s^0.5: gap a follower needs per sqrt(m/s) of its speed
constexpr double kOutsideRuleDvFactor = 0.5;   // s
constexpr double kKmhPerMps = 3.6;
// Network-object types of the route elements that end at a stop.
constexpr int32_t kTypeParkingLot = 10410;
constexpr int32_t kTypePTStop = 11147;
constexpr int32_t kTypePTLineStop = 11370;

struct Factors {
  double dx;  // scales BX in SDX'
  double dv;  // scales SDV in SDV'
};

const CLink* linkOfVehicle(const TFahrzeug& vehicle) {
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  return lane ? lane->GetLink() : nullptr;
}

// The regime is classified again last, because the class found earlier belongs to the thresholds
// before scaling. With AX 2, BX 10 and a dx factor of 1.5, SDXlc becomes 17.
void adaptThresholds(Relation& relation, Factors f, const CDrivingBehavior& behavior) {
  relation.SDXlc = relation.AX + f.dx * relation.BX;
  relation.SDVlc = f.dv * relation.SDV;
  ClassifyRegime(relation, behavior);
}

// A follower on the target lane that may pass the vehicle within that lane
// (on the side the vehicle comes in from, with room for its passing speed)
// does not have to accept it as its leader.
bool followerPassesBeside(const TFahrzeug& vehicle, const TFahrzeug& follower, int32_t targetLane) {
  const TSimFahrzeug* own = vehicle.simVehicle;
  const TSimFahrzeug* its = follower.simVehicle;
  const CDrivingBehavior* behavior = drivingBehaviorOf(follower);
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  const double width = lane ? lane->GetWidthAt(vehicle.position) : 0.0;
  if (!own || !its || !behavior || width <= 0.0) return false;
  const bool fromTheLeft = targetLane < vehicle.laneNumber;
  // The lateral position is a fraction of the lane width, 0 at the right edge and 1 at the left.
  // The vehicle is taken to hug the edge it enters over: 1.8 m wide on a 3.6 m lane gives 0.25
  // coming from the right and 0.75 coming from the left.
  double y = own->width * 0.5 / width;
  if (fromTheLeft) y = 1.0 - y;
  const bool allowed = fromTheLeft ? behavior->GetOvertakeRightForVehicleType(own->vehicleType)
                                   : behavior->GetOvertakeLeftForVehicleType(own->vehicleType);
  double passingSpeed = 0.0;
  // The order of the tests matters: passingSpeed starts at 0 and can hold a useful value only once
  // can_pass_on_lane has run.
  return allowed && can_pass_on_lane(its->lateralPosition, y, *behavior, passingSpeed, follower, vehicle) &&
         its->speed <= passingSpeed;
}

// No lane of the link is closed to any class, nor forbids any class to
// change lanes: every lane of it is open to every vehicle.
bool everyLaneOpen(const CLink& link) {
  // A null lane counts as not open, so the caller falls back to the detailed checks for each lane.
  for (const std::unique_ptr<CLane>& lane : link.GetLanes())
    if (!lane || !lane->blockedVehClasses.empty() || !lane->noLnChLVehClasses.empty() ||
        !lane->noLnChRVehClasses.empty())
      return false;
  return true;
}

}  // namespace

// Positive offsets go left, negative ones right, and 0 asks only whether the own lane is closed to
// the vehicle's type. A target outside 1 to the number of lanes, or a vehicle without a link, is
// reported and answered with false, so callers check the lane range first.
bool IsVehicleAllowedToDriveOnTargetLane(const TFahrzeug& vehicle, int32_t offset) {
  const CLink* link = linkOfVehicle(vehicle);
  const int32_t target = vehicle.laneNumber + offset;
  if (!link || target < 1 || target > static_cast<int32_t>(link->GetNumLanes())) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  const CVehicleType* type = vehicle.simVehicle ? vehicle.simVehicle->vehicleType : nullptr;
  if (link->GetLane(static_cast<std::size_t>(target))->IsBlockedForVehicleType(type)) return false;
  // Each lane that is left on the way must permit the change in that direction. From lane 3 with
  // offset -2, lanes 3 and 2 are asked about changes to the right; the target lane 1 is not, since
  // the vehicle does not leave it.
  for (int32_t lane = vehicle.laneNumber; lane > target; --lane)
    if (link->GetLane(static_cast<std::size_t>(lane))->IsNoLaneChangeRightForVehicleType(type)) return false;
  for (int32_t lane = vehicle.laneNumber; lane < target; ++lane)
    if (link->GetLane(static_cast<std::size_t>(lane))->IsNoLaneChangeLeftForVehicleType(type)) return false;
  return true;
}

// The sources are tried in a fixed order, and the first that applies returns: desired lane, no
// route, then route. The three pointers may be null. `current` selects this step's route state or
// the previous step's. Something that is not a vehicle, or has no vehicle record, returns before
// any output is written, so callers must initialise them.
int32_t WunschSpwRichtung(const TFahrzeug& vehicle, bool current, bool* leftUnusable, bool* rightUnusable,
                          double* distance) {
  if (!vehicle.isVehicle() || !vehicle.simVehicle) return kNoLaneChangeWish;
  const TSimFahrzeug& r = *vehicle.simVehicle;
  const int32_t lane = vehicle.laneNumber;
  const CLink* link = linkOfVehicle(vehicle);
  const int32_t lanes = link ? static_cast<int32_t>(link->GetNumLanes()) : lane;
  // Most links close no lane: then the vehicle may use each of them, and the
  // lane checks below are not asked.
  const bool open = link && lane >= 1 && lane <= lanes && everyLaneOpen(*link);
  auto allowed = [&](int32_t offset) { return open || IsVehicleAllowedToDriveOnTargetLane(vehicle, offset); };
  bool left = false;
  bool right = false;
  // The closure checks for the flags are made only when a caller wants at least one of them. An
  // outermost lane does not get a flag here for the side where there is no lane.
  if (leftUnusable || rightUnusable) {
    left = lane < lanes && !allowed(+1);
    right = lane > 1 && !allowed(-1);
  }
  // Returns after this point go through here, so that the flags are written on each path and not
  // only on the one that finds a wish.
  auto answer = [&](int32_t wish) {
    if (leftUnusable) *leftUnusable = left;
    if (rightUnusable) *rightUnusable = right;
    return wish;
  };

  // A desired lane overrides the route entirely. The distance is filled in only if the caller left
  // it at 0. Once on the desired lane, both sides are marked unusable, which keeps the vehicle
  // from being drawn away again.
  if (r.desiredLane != kNoDesiredLane) {
    if (distance && *distance == 0.0) *distance = kDesiredLaneDistance;
    if (lane < r.desiredLane) return answer(kLaneChangeWishLeft);
    if (lane > r.desiredLane) return answer(kLaneChangeWishRight);
    left = true;
    right = true;
    return answer(kNoLaneChangeWish);
  }

  const TStreckenfolge* element = current ? r.route : r.previousRoute;
  const TListeLinks* routePosition = current ? r.routePosition : r.previousRoutePosition;
  if (!element && !routePosition) {
    // Without a route: off a lane that ends with its link, towards one that
    // the road goes on from.
    const TSpurInfo own = RoutelessSpurInfo(vehicle, lane);
    // The distance is on the same scale as the position, and the need is the stretch before it in
    // which the change becomes pressing. A lane ending at 500 m with a need of 200 m raises a wish
    // only beyond 300 m.
    if (!RoutelessLaneEnds(own) || own.distance - own.need >= vehicle.position) return answer(kNoLaneChangeWish);
    const bool leftLeadsOn = lane < lanes && !RoutelessLaneEnds(RoutelessSpurInfo(vehicle, lane + 1));
    const bool rightLeadsOn = lane > 1 && !RoutelessLaneEnds(RoutelessSpurInfo(vehicle, lane - 1));
    int32_t wish = kNoLaneChangeWish;
    // Lanes that lead on come before lanes that merely exist, and right comes before left within
    // each pair. A neighbour that also ends is still taken if nothing better is allowed, since a
    // lane further over may lead on.
    if (rightLeadsOn && allowed(-1)) wish = kLaneChangeWishRight;
    else if (leftLeadsOn && allowed(+1)) wish = kLaneChangeWishLeft;
    else if (lane > 1 && allowed(-1)) wish = kLaneChangeWishRight;
    else if (lane < lanes && allowed(+1)) wish = kLaneChangeWishLeft;
    return answer(wish);
  }
  if (!RouteContinuesBeyond(&vehicle, vehicle.position, current)) return answer(kNoLaneChangeWish);
  if (!element) return answer(kNoLaneChangeWish);
  // An element that ends at a parking lot or a public-transport stop leaves
  // the choice of lane to the stop; one without a link sequence stands for
  // the route object's own element.
  const int32_t objectType = element->objectRef.GetTypeNumber();
  if (objectType == kTypeParkingLot || objectType == kTypePTStop || objectType == kTypePTLineStop)
    return answer(kNoLaneChangeWish);
  if (!element->link && r.alternativeElements) element = r.alternativeElements;
  int32_t wish = kNoLaneChangeWish;
  const TSpurInfo own = AktSpurInfo(element, lane, routePosition, true);
  const double x = vehicle.position;
  if (lane < lanes) {
    const TSpurInfo other = AktSpurInfo(element, lane + 1, routePosition, true);
    // The lane with the larger distance serves the route longer. With own 400, need 150 and other
    // 900, the wish to the left starts beyond 250 m. Equal distances give neither a wish nor a
    // flag. In the reverse case the neighbour is flagged once the vehicle is within the stretch
    // where it would have to leave that lane again.
    if (own.distance < other.distance && own.distance - own.need < x) {
      wish = kLaneChangeWishLeft;
    } else if (other.distance < own.distance && other.distance - other.need < x) {
      left = true;
    }
  }
  if (lane > 1) {
    const TSpurInfo other = AktSpurInfo(element, lane - 1, routePosition, true);
    if (own.distance < other.distance && own.distance - own.need < x) {
      // The right side is tested after the left and overwrites its wish, so the right wins when
      // both neighbours serve the route longer.
      wish = kLaneChangeWishRight;
    } else if (other.distance < own.distance && other.distance - other.need < x) {
      right = true;
    }
  }

  // While the own lane may be used, a wish towards a forbidden neighbour is dropped rather than
  // turned to the other side.
  if (allowed(0)) {
    if (wish == kLaneChangeWishLeft && lane < lanes && !allowed(+1)) wish = kNoLaneChangeWish;
    if (wish == kLaneChangeWishRight && lane > 1 && !allowed(-1)) wish = kNoLaneChangeWish;
    return answer(wish);
  }
  // The own lane is closed to the vehicle: towards the nearest lane it may use.
  int32_t nearestLeft = 0;
  // The search runs outwards and stops at the first usable lane. The check includes the change
  // bans of the lanes in between, so a ban on the own lane leaves this side at 0 however many
  // lanes lie beyond.
  for (int32_t l = lane + 1; l <= lanes && nearestLeft == 0; ++l)
    if (IsVehicleAllowedToDriveOnTargetLane(vehicle, l - lane)) nearestLeft = l;
  int32_t nearestRight = 0;
  for (int32_t l = lane - 1; l >= 1 && nearestRight == 0; --l)
    if (IsVehicleAllowedToDriveOnTargetLane(vehicle, l - lane)) nearestRight = l;
  if (nearestLeft == 0) return answer(nearestRight != 0 ? kLaneChangeWishRight : kNoLaneChangeWish);
  if (nearestRight == 0) return answer(kLaneChangeWishLeft);
  // With usable lanes on both sides, the route's wish takes precedence over the shorter way.
  if (wish != kNoLaneChangeWish) return answer(wish);
  // The strict comparison sends a tie to the right: from lane 3, lanes 4 and 1 give left (1 < 2),
  // lanes 4 and 2 give right.
  const int32_t nearer = nearestLeft - lane < lane - nearestRight ? kLaneChangeWishLeft : kLaneChangeWishRight;
  if (left && right) return answer(nearer);
  if (left) return answer(kLaneChangeWishRight);
  if (right) return answer(kLaneChangeWishLeft);
  return answer(nearer);
}

namespace {

// A vehicle's wish memo: the step count plus one in the upper bits, the wish's
// code in the lowest two (0: never worked out).
constexpr uint32_t kWishCodeMask = 3u;
constexpr uint32_t kStampShift = 2;

// Adding one keeps the stamp of step 0 apart from a memo never written. In step 7 the stamp is 8
// << 2 = 32, so a stored wish to the left reads 33, to the right 34 and none 35.
uint32_t stepStamp() { return static_cast<uint32_t>(run::SimulationStepsSinceSet() + 1) << kStampShift; }

// No wish has its own code, 3, so that it is remembered as an answer; 0 in the low bits stays
// reserved for a memo never filled.
uint32_t codeOfWish(int32_t wish) {
  if (wish == kLaneChangeWishLeft) return 1u;
  if (wish == kLaneChangeWishRight) return 2u;
  return 3u;
}

int32_t wishOfCode(uint32_t code) {
  if (code == 1u) return kLaneChangeWishLeft;
  if (code == 2u) return kLaneChangeWishRight;
  return kNoLaneChangeWish;
}

}  // namespace

// The first call in a step works out the wish from the previous route state and stores it; later
// calls in that step read the memo. The answer therefore does not depend on whether the asked
// vehicle has already advanced its route in this step.
int32_t PreviousStepWish(const TFahrzeug& vehicle) {
  TSimFahrzeug* r = vehicle.simVehicle;
  if (!vehicle.isVehicle() || !r) return kNoLaneChangeWish;
  const uint32_t stamp = stepStamp();
  // Tasks on other links may ask for the same vehicle at the same time; they
  // all store the same wish.
  std::atomic_ref<uint32_t> memo(r->previousStepWish);
  // Relaxed ordering is enough because stamp and wish travel in one word and no other data is
  // published through it.
  const uint32_t held = memo.load(std::memory_order_relaxed);
  if (held != 0u && (held & ~kWishCodeMask) == stamp) return wishOfCode(held & kWishCodeMask);
  const int32_t wish = WunschSpwRichtung(vehicle, false);
  memo.store(stamp | codeOfWish(wish), std::memory_order_relaxed);
  return wish;
}

// The outputs stay as passed in for something that is not a vehicle. The distance is also an
// input: a nonzero value is kept.
int32_t CurrentWish(const TFahrzeug& vehicle, bool& leftUnusable, bool& rightUnusable, double& distance) {
  const int32_t wish = WunschSpwRichtung(vehicle, true, &leftUnusable, &rightUnusable, &distance);
  // While the route state is still the previous step's, the answer is also
  // the previous step's wish.
  TSimFahrzeug* r = vehicle.simVehicle;
  if (r && vehicle.isVehicle() && r->route == r->previousRoute && r->routePosition == r->previousRoutePosition)
    std::atomic_ref<uint32_t>(r->previousStepWish).store(stepStamp() | codeOfWish(wish), std::memory_order_relaxed);
  return wish;
}

// Adapts a relation already worked out, on a copy. Under any other lane change rule it returns at
// once and leaves `adapted` untouched, so the caller must have given it a usable value.
void calc_rel_vm(const TFahrzeug& vehicle, const Relation& relation, const CDrivingBehavior& behavior,
                 bool overtakingSide, Relation& adapted) {
  if (behavior.LaneChangeRule != LaneChangeRuleTypeOutSideRule) return;
  adapted = relation;
  Factors f{0.0, 0.0};
  if (!vehicle.isVehicle()) {
    // The factors stay 0 after the report, which reduces SDXlc to AX and SDVlc to 0.
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  } else if (vehicle.kind == kKindHgv) {
    f = Factors{1.0, 1.0};
  } else {
    f = overtakingSide ? Factors{1.0, 0.7} : Factors{1.5, 0.5};
  }
  adaptThresholds(adapted, f, behavior);
}

// Unlike calc_rel_vm, this evaluates the relation afresh, in place, and sets the lane change
// thresholds under every rule; without the outside rule the factors are 1, giving SDXlc = AX + BX
// and SDVlc = SDV.
void calc_rel_nvm(const TFahrzeug& vehicle, const TFahrzeug* leader, double offset, const CDrivingBehavior& behavior,
                  bool overtakingSide, Relation& relation) {
  InitRelation(relation);
  Bewertung(vehicle, leader, offset, relation, behavior, 1.0, true);
  Factors f{1.0, 1.0};
  if (behavior.LaneChangeRule == LaneChangeRuleTypeOutSideRule) {
    const bool hgv = vehicle.kind == kKindHgv;
    if (overtakingSide) {
      f = hgv ? Factors{1.0, 0.8} : Factors{1.0, 0.7};
    } else {
      f = hgv ? Factors{1.0, 1.0} : Factors{2.0, 0.75};
    }
  }
  adaptThresholds(relation, f, behavior);
}

// Each follower in the list is judged by the lambda below, which updates the kept relation and can
// only withdraw acceptance, so one refusing follower is enough to refuse the change. The start
// relation is a free one just outside the look-back distance, and it remains if no follower is
// judged.
FollowerJudgement calc_rel_nhm_rel(const TFahrzeug& vehicle, const Vordermaenner& followers,
                                   const CDrivingBehavior& behavior, bool overtakingSide, bool wideCheck,
                                   double waitingTime, double laneEndDistance, int32_t targetLane) {
  FollowerJudgement out;
  InitRelation(out.relation);
  out.relation.dx = behavior.LookBackDistMax + kLookBackMargin;
  out.relation.dv = 0.0;
  out.relation.ABX = 1.0;
  out.relation.regimeClass = kRegimeFree;
  out.smallestGap = std::numeric_limits<double>::max();
  const TSimFahrzeug* own = vehicle.simVehicle;
  if (!own) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return out;
  }
  const bool outsideRule = behavior.LaneChangeRule == LaneChangeRuleTypeOutSideRule;
  const bool hgv = vehicle.kind == kKindHgv;
  // The kind is that of the vehicle changing lanes, not of the follower, and these factors take
  // effect only under the outside rule.
  const Factors f = overtakingSide ? (hgv ? Factors{3.0, 0.5} : Factors{1.0, 0.8})
                                   : (hgv ? Factors{1.0, 1.0} : Factors{1.2, 0.3});
  const double dt = run::TimeStepLength();

  auto judge = [&](const TFahrzeug* follower, double offset, double gap) {
    Relation rel;
    InitRelation(rel);
    const CDrivingBehavior* followerBehavior = follower ? drivingBehaviorOf(*follower) : nullptr;
    if (!follower || !followerBehavior) {
      rel.dx = kNoFollowerDx;
      rel.dv = 0.0;
      rel.ABX = 1.0;
      rel.regimeClass = kRegimeFree;
    } else {
      // The roles are swapped: the follower sees the vehicle as its leader, hence the negated
      // offset. The follower's own behaviour applies, but the safety distance factor comes from
      // the behaviour of the vehicle that changes.
      Bewertung(*follower, &vehicle, -offset, rel, *followerBehavior, behavior.SafetyDistFactorLaneChg, false);
    }
    if (outsideRule) adaptThresholds(rel, f, behavior);
    if (out.relation.regimeClass < rel.regimeClass ||
        (out.relation.regimeClass == rel.regimeClass && rel.dx > out.relation.dx))
      out.relation = rel;
    bool passes = true;
    if (outsideRule && !wideCheck) {
      double need = 0.0;
      // A follower already within ABX plus one second of closing gets -99, below each limit, and
      // so refuses. This test also keeps the divisor below positive. With dv 5, dx 40 and ABX 15
      // the need is -0.5 * 25 / 20 = -0.625 m/s², which passes a limit of -0.9; at dx 30 it is
      // -1.25 and fails.
      if (rel.ABX + rel.dv >= rel.dx) {
        need = -99.0;
      } else if (rel.dv > 0.0) {
        need = -0.5 * rel.dv * rel.dv / (rel.dx - rel.ABX - rel.dv);
      }
      double limit = -1.0;
      if (waitingTime <= 1.0) {
        limit = -0.9;
      } else if (waitingTime <= 6.0) {
        limit = -(0.02 * waitingTime + 0.9);
      }
      passes = limit < need;
    } else if (follower && follower->simVehicle) {
      const double vF = follower->simVehicle->speed;
      const double dvF = vF - own->speed;
      if (!wideCheck) {
        // A follower at 25 m/s behind a vehicle at 21 m/s needs 3.5 * 5 + 0.5 * 4 = 19.5 m. A much
        // slower follower would make the sum negative; the outer maximum holds it at 0, so an
        // overlapping vehicle still refuses.
        passes = std::max(kOutsideRuleSqrtFactor * std::sqrt(std::max(vF, 0.0)) + kOutsideRuleDvFactor * dvF, 0.0) <
                 gap;
      } else {
        double need = 0.0;
        if (dvF > 0.0) {
          // Decelerations are negative, so the larger of two is the gentler: the follower is not
          // expected to brake harder than it can.
          double d = behavior.trailMaxDecel;
          const double ownMax = follower->simVehicle->maxDecelerationCache;
          if (ownMax < 0.0) d = std::max(d, ownMax);  // the cache holds 0 until first computed
          if (laneEndDistance > 0.0 && d < behavior.trailAcceptedDecel) {
            // The farther the lane end, the less braking is asked of the follower. With d -3,
            // accepted -1, 100 m to go and a reduction distance of 200 m, d becomes -2.5; the
            // minimum stops it at the accepted value.
            d = behavior.trailDecelReduction <= 0.0
                    ? behavior.trailAcceptedDecel
                    : std::min(d + laneEndDistance / behavior.trailReductionDistance, behavior.trailAcceptedDecel);
          }
          // Keeps d strictly negative, since the next line divides by it.
          d = std::min(d, kMinTrailDecel);
          // Braking distance plus the scaled safety distance. With dvF 4, d -2.5, a factor of 0.6
          // and ABX 15 this is 3.2 + 9 = 12.2 m; a time step of 0.1 s adds 0.4 * 4 = 1.6 m.
          need = -0.5 * dvF * dvF / d + behavior.SafetyDistFactorLaneChg * rel.ABX;
          if (dt < kReactionStep) need += (kReactionStep - dt) * dvF;
        }
        // The minimum gap also applies to a follower that is not closing in, whose need is
        // otherwise 0.
        need = std::max(need, behavior.laneChangeMinGap);
        passes = vF < kStandingSpeed || need < gap;
      }
    }
    if (!passes) out.accepted = false;
  };

  if (followers.Empty()) {
    judge(nullptr, 0.0, std::numeric_limits<double>::max());
    return out;
  }
  for (const Vordermann* node = followers.First(); node; node = node->next) {
    const TFahrzeug* f0 = node->element;
    if (!f0) continue;
    const double length = own->length;
    // The offset brings the follower's position onto the vehicle's scale. With the vehicle at 10
    // m, 5 m long, and a follower at 290 m on a preceding stretch with offset 300, the gap is 10 +
    // 300 - 290 - 5 = 15 m. It is negative when the two overlap.
    const double gap = vehicle.position + node->distanceOffset - f0->position - length;
    // The nearest follower is recorded before the passing test below, so it may be one that is
    // then left out of the judgement.
    if (gap < out.smallestGap && f0->isVehicle()) {
      out.smallestGap = gap;
      out.nearest = const_cast<TFahrzeug*>(f0);
    }
    if (f0->isSentinel() || !f0->isVehicle()) {
      // A sentinel or other object that is not a vehicle is judged like an absent follower.
      judge(nullptr, node->distanceOffset, gap);
    } else {
      if (followerPassesBeside(vehicle, *f0, targetLane)) continue;
      judge(f0, node->distanceOffset, gap);
    }
  }
  return out;
}

namespace {

// Considers just those list entries whose lateral position lies on the asked side of the vehicle's
// own; an equal position is passed over. One blocking entry settles the answer.
bool neighbourBlocks(const TFahrzeug& vehicle, const Vordermaenner& leaders, bool withBraking, bool leftSide) {
  const TSimFahrzeug* own = vehicle.simVehicle;
  if (!own) return false;
  for (const Vordermann* node = leaders.First(); node; node = node->next) {
    const TFahrzeug* n = node->element;
    if (!n || !n->simVehicle) continue;
    const double y = n->simVehicle->lateralPosition;
    if (leftSide ? !(y > own->lateralPosition) : !(y < own->lateralPosition)) continue;
    const double gap = n->position - n->simVehicle->length - node->distanceOffset - vehicle.position;
    // Overlap blocks even without the braking test, and returning here keeps the division below
    // from a gap of 0.
    if (gap <= 0.0) return true;
    if (withBraking) {
      const double closing = own->speed - n->simVehicle->speed;
      // Blocks if matching the neighbour's speed within the gap takes more than the vehicle's
      // strongest braking. Closing at 6 m/s with 3 m left needs 36 / 6 = 6 m/s², too much for a
      // vehicle that manages 5.
      if (closing >= 0.0 && -own->maxDecelerationCache < closing * closing / (2.0 * gap)) return true;
    }
  }
  return false;
}

}  // namespace

bool LeftNeighbourBlocks(const TFahrzeug& vehicle, const Vordermaenner& leaders, bool withBraking) {
  return neighbourBlocks(vehicle, leaders, withBraking, true);
}

bool RightNeighbourBlocks(const TFahrzeug& vehicle, const Vordermaenner& leaders, bool withBraking) {
  return neighbourBlocks(vehicle, leaders, withBraking, false);
}

namespace {

// The first leader of `leaders` wants to come over (its wish is `wish`) and
// would be reached within the cooperative collision time.
bool leaderWantsOver(const Vordermaenner& leaders, const TFahrzeug& vehicle, const CDrivingBehavior& behavior,
                     int32_t wish) {
  // Only the head of the list counts: if it is not a vehicle, the search does not go on to the
  // entries after it.
  const Vordermann* n = leaders.First();
  if (!n || !n->element || !n->element->isVehicle() || !n->element->simVehicle || !vehicle.simVehicle) return false;
  const TFahrzeug& other = *n->element;
  if (PreviousStepWish(other) != wish) return false;
  // The permitted speed difference, given in km/h, is added to the closing speed, so a somewhat
  // faster leader can still qualify. At 20 m/s behind 22 m/s with 10.8 km/h allowed, closing is 1
  // m/s, and a gap of 8 m counts as 8 s.
  const double closing =
      vehicle.simVehicle->speed - other.simVehicle->speed + behavior.coopMaxSpeedDiff / kKmhPerMps;
  if (!(closing > 0.0)) return false;
  const double gap = other.position - n->distanceOffset - other.simVehicle->length - vehicle.position;
  return gap / closing < behavior.coopMaxCollisionTime;
}

}  // namespace

// The wishes are crossed: a leader on the left matters if it wants to go right, and one on the
// right if it wants to go left. Both results are overwritten on each call, and both can be true at
// once, leaving the choice to the caller.
void CooperativeLaneChangeCheck(const Vordermaenner& leftLeaders, const TFahrzeug& vehicle,
                                const CDrivingBehavior& behavior, const Vordermaenner& rightLeaders, bool& toLeft,
                                bool& toRight) {
  toLeft = leaderWantsOver(leftLeaders, vehicle, behavior, kLaneChangeWishRight);
  toRight = leaderWantsOver(rightLeaders, vehicle, behavior, kLaneChangeWishLeft);
}

}  // namespace zolvan::kernel
