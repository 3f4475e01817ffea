/*
 * Supplies the calculations that interaction decisions are built from: gaps and collision times,
 * passing times along an expected trajectory, turn conflicts, lane-change values and list upkeep.
 * An element's position is its front, and its body reaches back from there by its length.
 * Neighbour lists carry an offset that is subtracted from a neighbour's position to bring it into
 * the vehicle's frame. Results go back as return values, into vehicle records, or into storage of
 * the caller, such as the bands of a collision-time profile, whose running count carries over
 * between calls.
 */
#include "kernel/following/interaction_helpers.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/report.h"
#include "simdata/records/vehicle_list.h"
#include "kernel/step/clock.h"
#include "kernel/step/interaction_seam.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/world_point.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "interakt";
constexpr double kLaneChangeRate = 1.0 / 3.0;  // lane widths per second
constexpr double kMinCornerLeg = 0.1;           // m
constexpr double kTurnMargin = 1.0;             // m
constexpr double kNoGap = 99999.9;              // m: no neighbour on that side
constexpr double kKmhPerMps = 3.6;

constexpr char kCodeStopSign = ' ';
constexpr int32_t kSignalStateRed = 1;

constexpr int32_t kTurnLeft = 2;
constexpr int32_t kTurnRight = 3;

const CLink* linkOf(const TFahrzeug& e) {
  return e.lane && e.lane->GetLane() ? e.lane->GetLane()->GetLink() : nullptr;
}

// Hands out bands in sequence from the caller's array; a band dropped from the profile is not
// handed out again. Null means the storage is full, and the list must still be intact at that
// point.
CollisionTimeBand* takeBand(std::span<CollisionTimeBand> bands, int32_t& used, double start, double end,
                            double time) {
  if (used < 0 || used >= kMaxCollisionTimeBands || static_cast<std::size_t>(used) >= bands.size()) {
    reportOutOfMemory();
    return nullptr;
  }
  CollisionTimeBand* band = &bands[static_cast<std::size_t>(used++)];
  *band = {start, end, time, nullptr};
  return band;
}

// Gap ahead of the vehicle to the first leader, or behind it to the first
// follower; kNoGap without one.
double gapAhead(const TFahrzeug& vehicle, const Vordermaenner* leaders) {
  if (!leaders || !leaders->First() || !leaders->First()->element) return kNoGap;
  const Vordermann& node = *leaders->First();
  const double length = node.element->simVehicle ? node.element->simVehicle->length : 0.0;
  return node.element->position - vehicle.position - node.distanceOffset - length;
}
double gapBehind(const TFahrzeug& vehicle, const Vordermaenner* followers) {
  if (!followers || !followers->First() || !followers->First()->element) return kNoGap;
  const Vordermann& node = *followers->First();
  // The offset enters with a plus because it is taken off the follower's position: a follower at
  // 110 with offset 120 stands at -10, so a 4.5 m long vehicle at 100 has 105.5 m behind it.
  return vehicle.position - node.element->position + node.distanceOffset - vehicle.simVehicle->length;
}

LaneChangeRowNeighbour leaderGroup(const TFahrzeug& vehicle, const TFahrzeug* leader, double correction) {
  if (!leader || leader->isSentinel()) return {};
  if (!leader->simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return {};
  }
  const TSimFahrzeug& l = *leader->simVehicle;
  // The difference is own speed minus the other's, so a positive value means closing in on a
  // leader, while in the follower's group it means drawing away. The vehicle's own record must
  // exist, which composeLaneChangeRow checks beforehand.
  return {static_cast<uint32_t>(leader->number), l.speed, vehicle.simVehicle->speed - l.speed,
          leader->position - l.length - correction - vehicle.position};
}
LaneChangeRowNeighbour followerGroup(const TFahrzeug& vehicle, const TFahrzeug* follower, double correction) {
  if (!follower || follower->isSentinel()) return {};
  if (!follower->simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return {};
  }
  const TSimFahrzeug& f = *follower->simVehicle;
  return {static_cast<uint32_t>(follower->number), f.speed, vehicle.simVehicle->speed - f.speed,
          vehicle.position - vehicle.simVehicle->length + correction - follower->position};
}
const TFahrzeug* firstElement(const Vordermaenner* list, double& correction) {
  correction = 0.0;
  if (!list || !list->First()) return nullptr;
  correction = list->First()->distanceOffset;
  return list->First()->element;
}

}  // namespace

double calculate_t_collision(const TFahrzeug& vehicle, const TFahrzeug& other, double correction) {
  if (!vehicle.simVehicle || !other.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return kMaxCollisionTime;
  }
  const TSimFahrzeug& a = *vehicle.simVehicle;
  const TSimFahrzeug& b = *other.simVehicle;
  const double gap = other.position - b.length - vehicle.position - correction;
  double closing = a.speed - b.speed;
  // The vehicle is taken at its desired speed unless it is slower now and the other accelerates;
  // that one case keeps the negative difference and, with a gap left, ends at the maximum. With a
  // 30 m gap, a desired 25 m/s and the other at 15 m/s, the time is 3 s before the cap.
  if (closing >= 0.0 || b.acceleration <= 0.0) closing = a.desiredSpeed - b.speed;
  if (gap <= 0.0) return 0.0;
  if (closing <= 0.0) return kMaxCollisionTime;
  return std::min(gap / closing, kMaxCollisionTime);
}

double time_when_vehicle_passes(const TFahrzeug& vehicle, double distance, double simulationPeriod) {
  const double now = run::SimulationSecond();
  const double never = simulationPeriod + 1.0;
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return never;
  }
  const TSimFahrzeug& record = *vehicle.simVehicle;
  const double s = distance;
  // A point already passed gets a time in the past, extrapolated at the current speed: -10 m at 5
  // m/s gives now minus 2 s.
  if (s <= 0.0) return record.speed == 0.0 ? now : now + s / record.speed;
  const std::span<const TrajectoryPiece> trajectory = record.expectedTrajectory.pieces();
  double t = now;
  double c = 0.0;
  double u = trajectory[0].acceleration != 0.0 ? record.speed : trajectory[0].endSpeed;
  for (const TrajectoryPiece& piece : trajectory) {
    const double duration = piece.duration;
    const double a = piece.acceleration;
    // A negative duration marks a piece without end. If its speed is 0, the remaining distance is
    // not covered, hence `never`, a time after the end of the simulation period.
    if (duration < 0.0) {
      if (piece.endSpeed == 0.0) return never;
      if (a != 0.0) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      return t + (s - c) / piece.endSpeed;
    }
    double reached;
    if (a != 0.0) {
      reached = c + 0.5 * a * duration * duration + u * duration;
      if (s <= reached) {
        // Solves the distance equation of constant acceleration for time. With u 10, a 2 and 24 m
        // left, root is 7 and the time 7 - 5 = 2 s; with a -2 and 21 m left, root is 2 and the
        // time 5 - 2 = 3 s, the earlier of two crossings. The max keeps rounding from giving a
        // negative radicand.
        const double root = std::sqrt(std::max(u * u / (a * a) + 2.0 * (s - c) / a, 0.0));
        return a > 0.0 ? t + root - u / a : t - (root + u / a);
      }
    } else {
      reached = c + duration * piece.endSpeed;
      // A standing piece cannot divide by zero: it leaves `reached` at c, and s lies beyond c, or
      // an earlier piece would have returned.
      if (s <= reached) return t + (s - c) / piece.endSpeed;
    }
    u = piece.endSpeed;
    t += duration;
    c = reached;
  }
  return never;
}

// Lowers the profile to at most `time` between bandStart and bandEnd; the end comes first in the
// parameters. Bands 0-30 at 8, 30-60 at 3 and 60-100 at 8, lowered to 5 over 10-80, become 0-10 at
// 8, 10-30 at 5, 30-60 at 3, 60-80 at 5 and 80-100 at 8. The list must be ordered by position.
void LowerCollisionTimeProfile(CollisionTimeBand*& profile, double bandEnd, double bandStart, double time,
                               std::span<CollisionTimeBand> bands, int32_t& used) {
  const double s = bandStart;
  const double e = bandEnd;
  const double t = time;
  // The first band that ends after s and is above t; the band before it.
  CollisionTimeBand** link = &profile;
  CollisionTimeBand* before = nullptr;
  double leftTime = kMaxCollisionTime;
  while (*link && ((*link)->end <= s || (*link)->time <= t)) {
    before = *link;
    leftTime = before->time;
    link = &before->next;
  }
  CollisionTimeBand* first = *link;
  if (!first || e < first->start) return;
  if (e == first->start && !(leftTime > t)) return;
  if (s > first->start) {
    CollisionTimeBand* left = takeBand(bands, used, first->start, s, first->time);
    if (!left) return;
    left->next = first;
    *link = left;
    link = &left->next;
    before = left;
    first->start = s;
  }
  // The band that carries t grows over the bands it covers.
  CollisionTimeBand* growing;
  // Extending a neighbour that already has this time saves a band and avoids two adjacent bands
  // with equal times.
  if (first->start >= s && before && before->time == t) {
    before->end = e;
    growing = before;
  } else {
    growing = takeBand(bands, used, std::max(s, first->start), e, t);
    if (!growing) return;
    growing->next = first;
    *link = growing;
    first->start = e;
  }
  // `open` tells whether the growing band still reaches up to the cursor. A lower band closes it
  // at its start, and the next band behind that is not lower is reused to carry t on.
  bool open = true;
  CollisionTimeBand** cursor = &growing->next;
  while (*cursor && (*cursor)->end <= e) {
    CollisionTimeBand* band = *cursor;
    if (band->time < t) {
      if (open) {
        growing->end = band->start;
        open = false;
      }
      cursor = &band->next;
    } else if (open) {
      *cursor = band->next;  // covered by the growing band
    } else {
      band->time = t;
      band->end = e;
      growing = band;
      open = true;
      cursor = &band->next;
    }
  }
  // The band reaching beyond e is the last one affected: a higher one loses its part before e,
  // while an open growing band absorbs an equal one and ends where a lower one starts.
  CollisionTimeBand* last = *cursor;
  if (!last) return;
  if (last->time > t) {
    if (open) {
      last->start = e;
    } else if (last->start < e) {
      CollisionTimeBand* part = takeBand(bands, used, last->start, e, t);
      if (!part) return;
      part->next = last;
      *cursor = part;
      last->start = e;
    }
  } else if (open && last->time == t) {
    growing->end = last->end;
    *cursor = last->next;
  } else if (open) {
    growing->end = last->start;
  }
}

// Radius of the arc that touches both legs at the same distance from the corner p1. Legs of 10 m
// and 20 m at a right angle give a halfLength of 5 and a radius of 5. Coinciding points give 0,
// and a straight line gives infinity with halfLength still set.
double CurveRadius(const CWorldPoint& p0, const CWorldPoint& p1, const CWorldPoint& p2, double& halfLength) {
  const double b = p0.Distance2D(p1);
  const double c = p2.Distance2D(p1);
  if (b == 0.0 || c == 0.0) {
    halfLength = 0.0;
    return 0.0;
  }
  const double shorter = std::min(b, c);
  const double h = shorter < kMinCornerLeg ? 0.5 * std::max(b, c) : 0.5 * shorter;
  halfLength = h;
  // Unit directions of the legs and the tangent points on them.
  const double ux = (p0.x - p1.x) / b;
  const double uy = (p0.y - p1.y) / b;
  const double wx = (p2.x - p1.x) / c;
  const double wy = (p2.y - p1.y) / c;
  const double t0x = p1.x + h * ux;
  const double t0y = p1.y + h * uy;
  const double t2x = p1.x + h * wx;
  const double t2y = p1.y + h * wy;
  // The centre lies on both perpendiculars: u.M = u.T0 and w.M = w.T2.
  const double det = ux * wy - uy * wx;
  constexpr double kCollinear = 1e-12;
  if (std::fabs(det) < kCollinear) return std::numeric_limits<double>::infinity();
  const double p = ux * t0x + uy * t0y;
  const double q = wx * t2x + wy * t2y;
  const double mx = (p * wy - uy * q) / det;
  const double my = (ux * q - wx * p) / det;
  return std::hypot(mx - t0x, my - t0y);
}

bool TurnConflict(bool leftSide, double correction, const TFahrzeug& vehicle, const TFahrzeug& other) {
  if (!vehicle.simVehicle || !other.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  const TSimFahrzeug& a = *vehicle.simVehicle;
  const TSimFahrzeug& b = *other.simVehicle;
  // Distance from the vehicle to the other's turning point, in the vehicle's frame. If the vehicle
  // turns in 50 m and the other, 30 m ahead, turns after 25 m, then 51 is compared with 55 and the
  // other turns later.
  const double otherDistance = b.distanceToTurn + other.position - vehicle.position - correction;
  const bool otherTurnsAfter = a.distanceToTurn + kTurnMargin < otherDistance;
  const int32_t own = a.lateralPreference;
  const int32_t its = b.lateralPreference;
  if (leftSide) {
    // A right turn conflicts unless the other turns right as well and at most 1 m further on. The
    // rules for the other side mirror these.
    if (own == kTurnRight) return its != kTurnRight || otherTurnsAfter;
    if (own == kTurnLeft) return false;
    return its == kTurnLeft;
  }
  if (own == kTurnRight) return false;
  if (own == kTurnLeft) return its != kTurnLeft || otherTurnsAfter;
  return its == kTurnRight;
}

void StartLaneChange(TFahrzeug& vehicle, int32_t& targetLane, int32_t direction) {
  targetLane = vehicle.laneNumber + direction;
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  TSimFahrzeug& record = *vehicle.simVehicle;
  record.pendingLaneChange = direction;
  record.pendingRelativeTargetLane = direction;
  // At a time step of 0.1 s this is a thirtieth of a lane, positive to the left and negative to
  // the right, so a full lane takes 3 s.
  record.lateralStep = direction * run::TimeStepLength() * kLaneChangeRate;
  CancelReducedSpeedArea(record);
}

bool HasLaneToLeft(const TFahrzeug& vehicle) {
  const CLink* link = linkOf(vehicle);
  return link && static_cast<int64_t>(link->GetNumLanes()) >= static_cast<int64_t>(vehicle.laneNumber) + 1;
}

CNetObjectRef GetElementObjectRef(const TFahrzeug& element) {
  if (element.kind >= kKindSignal && element.kind <= kKindLaneConflict) return element.object;
  return CNetObjectRef::GetInvalidRef();
}

CNetObjectRef GetTargetObjectRef(const TSimFahrzeug& record) { return record.targetObject; }

bool StopSignWithoutDwell(const TFahrzeug& element, const TFahrzeug& vehicle) {
  if (element.kind != kKindStopObject || element.code != kCodeStopSign) return false;
  const TSimFahrzeug* record = vehicle.simVehicle;
  if (!record || !record->vehicleType) return false;
  const CStopSign* sign = element.object.Get<CStopSign>();
  if (!sign) return false;
  // A sign switched by a signal group (a right-turn-on-red sign) applies only
  // while its group shows red; any other sign always applies.
  const bool switched = sign->sg != 0 && sign->sc.get() != nullptr;
  const bool active = !switched || (element.simVehicle && element.simVehicle->signalState == kSignalStateRed);
  return active && sign->GetDwellTimeDistributionForVehicleType(record->vehicleType) == nullptr;
}

bool StopSignSkipsVehicle(const TFahrzeug& stop, const TFahrzeug& vehicle) {
  if (stop.kind != kKindStopObject || stop.code != kCodeStopSign) return false;
  const TSimFahrzeug* record = vehicle.simVehicle;
  if (!record || !record->vehicleType) return false;
  const CStopSign* sign = stop.object.Get<CStopSign>();
  // Without vehTypesRestricted a missing dwell time distribution exempts no type; with it, the
  // distributions name the types the sign applies to.
  return sign && sign->vehTypesRestricted && sign->GetDwellTimeDistributionForVehicleType(record->vehicleType) == nullptr;
}

// Splices the whole chain in front of the free list and clears the caller's pointer, so the same
// nodes cannot be returned twice through it. Finding the tail costs one pass over the chain.
void ReturnNodeChain(TListeFahrzeuge*& chain, TListeFahrzeuge*& freeList) {
  if (!chain) return;
  TListeFahrzeuge* last = chain;
  while (last->next) last = last->next;
  last->next = freeList;
  freeList = chain;
  chain = nullptr;
}

void AppendNode(TListeFahrzeuge*& chain, TListeFahrzeuge* node) {
  if (!node) return;
  // Cuts the node from whatever followed it, so a caller that still needs the rest of its old list
  // must have saved it first.
  node->next = nullptr;
  if (!chain) {
    chain = node;
    return;
  }
  TListeFahrzeuge* last = chain;
  while (last->next) last = last->next;
  last->next = node;
}

// Has to run before stopState is rewritten for the step; otherwise both fields hold the new state
// and the change between steps is lost.
void RememberDrivingStates() {
  // Each vehicle writes only its own record, so the lanes go in parallel.
  ForEachActiveLaneParallel("RememberDrivingStates", [](simdata::CLaneSimData& lane) {
    for (TFahrzeug* e = lane.head()->next; e != nullptr && !e->isSentinel(); e = e->next)
      if (e->isVehicle() && e->simVehicle) e->simVehicle->stopStatePrevious = e->simVehicle->stopState;
  });
}

void RearEndLateralCorrection(const CDrivingBehavior& behavior, TFahrzeug& vehicle, const Vordermaenner* ownLeaders,
                              const Vordermaenner* ownFollowers, const Vordermaenner* leftLeaders,
                              const Vordermaenner* leftFollowers, const Vordermaenner* rightLeaders,
                              const Vordermaenner* rightFollowers) {
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  TSimFahrzeug& record = *vehicle.simVehicle;
  record.rearLateralStep = 0.0;
  const double now = run::SimulationSecond();
  const double sinceLeft = now - record.lastLaneChangeLeft;
  const double sinceRight = now - record.lastLaneChangeRight;
  // Both changes must be at least From old, and one of them at most Until. With 1 s and 10 s, a
  // left change 4 s ago and a right one 60 s ago pass, while a right one 0.5 s ago blocks the
  // correction.
  if (!behavior.lateralRearCorrectionOn || record.speed * kKmhPerMps > behavior.lateralRearCorrectionMaxSpeed ||
      sinceLeft < behavior.lateralRearCorrectionFrom || sinceRight < behavior.lateralRearCorrectionFrom ||
      (sinceLeft > behavior.lateralRearCorrectionUntil && sinceRight > behavior.lateralRearCorrectionUntil)) {
    return;
  }
  const int32_t decided = record.pendingLaneChange;
  const int32_t relative = record.pendingRelativeTargetLane;
  int32_t e;
  const Vordermaenner* leaders = ownLeaders;
  const Vordermaenner* followers = ownFollowers;
  if (decided > 0) {
    if (relative < 0) return;
    e = 1;
    if (relative > 0) {
      leaders = leftLeaders;
      followers = leftFollowers;
    }
  } else if (decided < 0) {
    if (relative > 0) return;
    e = -1;
    if (relative < 0) {
      leaders = rightLeaders;
      followers = rightFollowers;
    }
  } else {
    // With no change pending, the side comes from the recent changes; left wins if both lie in the
    // window.
    e = sinceLeft <= behavior.lateralRearCorrectionUntil ? 1 : -1;
  }
  if (gapAhead(vehicle, leaders) < 0.0 || gapBehind(vehicle, followers) < 0.0) {
    record.rearLateralStep = kRearStepBlocked;
    return;
  }
  const double step = run::TimeStepLength() * kLaneChangeRate;
  // The rear moves while it is off by at least one step, so it does not overshoot: with a step of
  // 0.033, a difference of 0.05 moves it and 0.02 does not.
  if (std::fabs(record.lateralPosition - record.rearLateralPosition) >= step) record.rearLateralStep = e * step;
}

void set_front_vehicle(const Vordermaenner& leaders, TFahrzeug& vehicle) {
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  TSimFahrzeug& record = *vehicle.simVehicle;
  const Vordermann* node = leaders.First();
  if (node && node->element) {
    record.reportedTargetNumber = node->element->number;
    record.reportedTargetObject = GetElementObjectRef(*node->element);
    // Measured to the leader's front: its length is not taken off here, unlike in gapAhead.
    record.reportedGap = node->element->position - vehicle.position - node->distanceOffset;
  } else {
    record.reportedTargetNumber = 0;
    record.reportedTargetObject = CNetObjectRef::GetInvalidRef();
    record.reportedGap = 0.0;
  }
}

bool composeLaneChangeRow(const TFahrzeug& vehicle, const TFahrzeug* oldFollower, const TFahrzeug* leftLeader,
                          const TFahrzeug* rightLeader, int32_t newLane, const Vordermaenner* ownLeaders,
                          const Vordermaenner* leftFollowers, const Vordermaenner* rightFollowers,
                          double leftCorrection, double rightCorrection, LaneChangeRow& row) {
  const bool toLeft = newLane == vehicle.laneNumber + 1;
  if (!vehicle.simVehicle || (!toLeft && newLane != vehicle.laneNumber - 1)) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  double ownCorrection = 0.0;
  const TFahrzeug* oldLeader = firstElement(ownLeaders, ownCorrection);
  double followerCorrection = 0.0;
  const TFahrzeug* newFollower = firstElement(toLeft ? leftFollowers : rightFollowers, followerCorrection);
  row.vehicleNumber = static_cast<uint32_t>(vehicle.number);
  row.speed = vehicle.simVehicle->speed;
  const CLink* link = linkOf(vehicle);
  row.linkNumber = link ? link->GetNo() : 0;
  row.oldLane = vehicle.laneNumber;
  row.newLane = newLane;
  row.oldLeader = leaderGroup(vehicle, oldLeader, ownCorrection);
  // The old follower comes as a bare pointer without an offset, so its correction is 0; the other
  // three neighbours bring their own.
  row.oldFollower = followerGroup(vehicle, oldFollower, 0.0);
  row.newLeader = toLeft ? leaderGroup(vehicle, leftLeader, leftCorrection)
                         : leaderGroup(vehicle, rightLeader, rightCorrection);
  row.newFollower = followerGroup(vehicle, newFollower, followerCorrection);
  return true;
}

}  // namespace zolvan::kernel
