#include "kernel/lanechange/lane_change_decision.h"

#include "kernel/following/car_following.h"
#include "kernel/following/interaction_pending.h"
#include "kernel/following/relation.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/records/neighbour_list.h"
#include "kernel/routes/streckenfolge.h"
#include "kernel/step/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "lane_change_decision";
constexpr double kNone = std::numeric_limits<double>::max();
constexpr double kJustDepartedDistance = 20.0;   // m since leaving a parking space
constexpr double kSlowLeaderSpeed = 5.0;         // m/s: a leader this slow and close may block the same wish
constexpr double kCloseLeaderLengths = 5.0;      // own lengths
constexpr double kGentlestDeceleration = -0.001; // m/s²
constexpr double kDecelerationMargin = 0.2;      // m/s² below the decided acceleration
constexpr double kReactionStep = 0.5;            // s
constexpr double kFastApproach = 3.0;            // m/s faster than new leader and follower
constexpr double kDemandedBraking = -1.0;        // m/s²
constexpr double kStandingSpeed = 0.1;           // m/s
constexpr double kCooperationDistance = 50.0;    // m driven since the last cooperation
constexpr double kCooperationTime = 50.0;        // s since the last lane changes
constexpr double kComfortableStop = 3.0;         // m/s², braking to the lane end that still waits for a follower
constexpr double kFollowerSpeedMargin = -0.5;    // m/s

double speedOf(const TFahrzeug* e) { return e && e->simVehicle ? e->simVehicle->speed : 0.0; }
double lengthOf(const TFahrzeug* e) { return e && e->simVehicle ? e->simVehicle->length : 0.0; }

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

bool FzWechseltSpur(TFahrzeug& vehicle, const LaneChangeInputs& in, int32_t side, const CDrivingBehavior& behavior,
                    int32_t& preparedDirection, double& demandedDeceleration, TaskSpecificData&) {
  preparedDirection = 0;
  demandedDeceleration = kNone;
  if (!vehicle.simVehicle || (side != kLaneChangeWishLeft && side != kLaneChangeWishRight) || !in.targetLeaders ||
      !in.targetFollowers) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  TSimFahrzeug& r = *vehicle.simVehicle;
  double& waiting = r.laneChangeStartMarks[side == kLaneChangeWishLeft ? 0 : 1];
  if (!in.wanted) {
    // Free lane changes are not decided here: the wish lapses.
    waiting = 0.0;
    return false;
  }
  const int32_t direction = side == kLaneChangeWishLeft ? 1 : -1;
  const int32_t target = vehicle.laneNumber + direction;
  const double dE = in.laneEndDistance;
  const double dt = run::TimeStepLength();
  const double v = r.speed;
  const bool outsideRule = behavior.LaneChangeRule == LaneChangeRuleTypeOutSideRule;
  const bool overtakingSide = outsideRule && side == kLaneChangeWishLeft;
  const double allowed = NecessaryLaneChangeDeceleration(vehicle, behavior, dE);

  // The followers on the target lane, with a direct follower that is moving
  // over there too.
  Vordermaenner& followers = *in.targetFollowers;
  TFahrzeug* f0 = in.follower;
  bool prepended = false;
  if (f0 && f0->simVehicle && f0->simVehicle->laneChange == direction) prepended = followers.Prepend(f0, 0.0) != nullptr;
  const FollowerJudgement judged =
      calc_rel_nhm_rel(vehicle, followers, behavior, overtakingSide, true, waiting, dE, target);
  if (prepended) followers.Erase(followers.First());

  Vordermaenner& leaders = *in.targetLeaders;
  TFahrzeug* c = in.deciding;
  const double dx = in.decidingDistance;
  if (c && c->isVehicle() && c->simVehicle) {
    const bool justDeparted = r.odometer - r.lastUnparkingOdometer < kJustDepartedDistance;
    if (!justDeparted && c->simVehicle->speed < kSlowLeaderSpeed && dx < kCloseLeaderLengths * r.length &&
        WunschSpwRichtung(*c, false) == side)
      return false;
    if (c->simVehicle->laneChange == direction) {
      const double offset = c->position - vehicle.position - dx;
      if (!insertWhere(leaders, c, offset, [&](const Vordermann& n) {
            return !n.element || n.element->position - vehicle.position - n.distanceOffset > dx;
          }))
        return false;
    }
  }
  InsertedEntry fromBeyond;
  if (in.beyondLeaders && in.beyondLeaders->First()) {
    const Vordermann& first = *in.beyondLeaders->First();
    TFahrzeug* e = first.element;
    if (e && e->simVehicle && e->simVehicle->laneChange == -direction) {
      const double frame = e->position - first.distanceOffset;
      fromBeyond.list = &leaders;
      fromBeyond.node = insertWhere(leaders, e, first.distanceOffset, [&](const Vordermann& n) {
        return n.element && n.element->position - n.distanceOffset >= frame;
      });
      if (!fromBeyond.node) return false;
    }
  }
  if (leaders.Empty()) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }

  // The object on the target lane that the vehicle would follow.
  TFahrzeug* m = nullptr;
  double o = 0.0;
  for (const Vordermann* n = leaders.First(); n; n = n->next) {
    o = n->distanceOffset;
    TFahrzeug* e = n->element;
    if (e && e->kind == kKindReducedSpeedArea && !behavior.targetLaneRSA) continue;
    if (e && e->kind == kKindLaneConflict) {
      const TExpectedTrajectory kept = r.expectedTrajectory;
      const double vd = r.desiredSpeed;
      const double a = std::min(vd - v, 1.0);
      const double t = a > 0.0 ? (vd - v) / a : 0.0;
      r.expectedTrajectory = TExpectedTrajectory{};
      r.expectedTrajectory[0] = {a, vd, t};
      r.expectedTrajectory[1] = {0.0, vd, kForever};
      double timeToConflict = -1.0;
      const bool passes = check_conflict_area_gap(vehicle, *e, o, false, timeToConflict, nullptr, 0.0);
      r.expectedTrajectory = kept;
      if (passes) continue;
    }
    m = e;
    break;
  }
  Relation rn;
  calc_rel_nvm(vehicle, m, o, behavior, overtakingSide, rn);

  // Gap to the new leader.
  const double dvM = m ? v - speedOf(m) : 0.0;
  const double gM = !m || m->kind == kKindReducedSpeedArea ? kNone : m->position - vehicle.position - o - lengthOf(m);
  if (v < 0.0) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  double needed = 0.0;
  if (dvM > 0.0) {
    double limit = allowed;
    const double leaderAcceleration = m && m->simVehicle ? m->simVehicle->acceleration : 0.0;
    if (leaderAcceleration < 0.0) limit -= leaderAcceleration;
    limit = std::min(kGentlestDeceleration, limit);
    limit = std::min(in.acceleration - kDecelerationMargin, limit);
    needed = dvM * dvM / (2.0 * std::fabs(limit)) + behavior.SafetyDistFactorLaneChg * rn.AX;
    if (dt < kReactionStep) needed += (kReactionStep - dt) * dvM;
  }
  needed = std::max(needed, behavior.laneChangeMinGap);
  TFahrzeug* n = judged.nearest;
  if (dvM > kFastApproach && n && v - speedOf(n) > kFastApproach) demandedDeceleration = kDemandedBraking;
  if (gM < needed) return false;

  // The new follower.
  if (n) {
    const TSimFahrzeug& nr = *n->simVehicle;
    const int32_t nWish = WunschSpwRichtung(*n, false);
    const int32_t nDir = nWish == kLaneChangeWishLeft ? 1 : nWish == kLaneChangeWishRight ? -1 : 0;
    const double gF = judged.smallestGap;
    const double room = 2.0 * r.length;
    const double now = run::SimulationSecond();
    const bool settled = nr.odometer - nr.interactionValuePrevious > kCooperationDistance &&
                         now - nr.lastLaneChangeLeftPrevious > kCooperationTime &&
                         now - nr.lastLaneChangeRightPrevious > kCooperationTime;
    const bool partner = nr.interactionWordPrevious == vehicle.number;
    const bool cooperating = nr.interactionState == kIntacBrakeCoop;
    const bool wantsIntoOwnLane = nDir == -direction;
    const bool pastLaneEnd = dE < 0.0;
    bool ok = false;
    if (nr.speed < kStandingSpeed) {
      if (gM + gF <= 0.0 && !(m && m->kind == kKindReducedSpeedArea)) {
        ok = pastLaneEnd;
      } else {
        ok = gF > room || settled || partner || cooperating || wantsIntoOwnLane || nr.dwellTimeRemaining > 0.0 ||
             pastLaneEnd;
      }
    } else if (judged.accepted) {
      ok = gF > room || settled || partner || cooperating || wantsIntoOwnLane || pastLaneEnd;
    } else {
      ok = pastLaneEnd;
    }
    const bool canStop = dE != 0.0 && v * v / (2.0 * dE) < kComfortableStop;
    if ((cooperating && dE > 0.0 && canStop) || (wantsIntoOwnLane && v - nr.speed > kFollowerSpeedMargin && canStop))
      preparedDirection = direction;
    if (!ok) return false;
  }
  return true;
}

}  // namespace zolvan::kernel
