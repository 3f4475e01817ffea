#include "kernel/lanechange/lateral_position.h"

#include "kernel/following/acceleration.h"
#include "kernel/following/behavior.h"
#include "kernel/following/interaction_helpers.h"
#include "simdata/records/neighbour_node.h"
#include "kernel/lanechange/passing.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "interakt";
constexpr double kFree = kMaxCollisionTime;      // s: a band free within the horizon
constexpr double kCentre = 0.5;                  // lateral share of the lane's centre line
constexpr double kTurnMargin = 1.0;              // m by which a turn must come first
constexpr double kSideDriftMinSpeed = 2.0;       // m/s: slower vehicles do not drift to a side
constexpr double kSideDriftDesiredMargin = 1.0;  // m/s below the desired speed
constexpr double kPassingShift = 0.1;            // lane widths per step towards the side to pass on
constexpr double kKmhPerMps = 3.6;
constexpr double kMaxLateralSpeed = 1.0;         // m/s sideways within the lane
constexpr double kFollowerReactionTime = 2.0;    // s: a follower this near keeps its room

// The vehicle's next turn (the record's lateral preference).
constexpr int32_t kTurnNone = 1;
constexpr int32_t kTurnLeft = 2;
constexpr int32_t kTurnRight = 3;

double laneWidthAt(const TFahrzeug& element) {
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  return lane ? lane->GetWidthAt(element.position) : 0.0;
}

const CLink* linkOf(const TFahrzeug& element) {
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  return lane ? lane->GetLink() : nullptr;
}

// Width (m) of lane `number` of the vehicle's link at its position; 0 when
// there is no such lane.
double laneWidthOf(const TFahrzeug& vehicle, int32_t number) {
  const CLink* link = linkOf(vehicle);
  const CLane* lane = link && number >= 1 ? link->GetLane(static_cast<std::size_t>(number)) : nullptr;
  return lane ? lane->GetWidthAt(vehicle.position) : 0.0;
}

// The band list of one decision; its nodes come from a per-thread store,
// so the hot loop allocates nothing.
class Bands {
 public:
  Bands(double low, double high) {
    store()[0] = {low, high, kFree, nullptr};
    head_ = &store()[0];
  }
  void mark(double low, double high, double time) {
    LowerCollisionTimeProfile(head_, high, low, time, store(), used_);
  }
  CollisionTimeBand* head() const { return head_; }

 private:
  static std::span<CollisionTimeBand> store() {
    thread_local std::array<CollisionTimeBand, kMaxCollisionTimeBands> bands;
    return bands;
  }
  CollisionTimeBand* head_ = nullptr;
  int32_t used_ = 1;
};

// What the decision needs of the vehicle itself, looked up once.
struct Own {
  TFahrzeug& element;
  const TSimFahrzeug& r;
  const CDrivingBehavior& behavior;
  double cur;   // lateral position
  double W;     // m, its lane's width
  double w;     // m, its width
  double v;     // m/s
  double vdes;  // m/s
};

// Whether another vehicle's turn lies beyond the vehicle's own by more than
// the margin: own distance to the turn + margin < its distance, measured
// from the vehicle.
bool turnsLater(const Own& own, const TFahrzeug& other, double offset) {
  return own.r.distanceToTurn + kTurnMargin <
         other.simVehicle->distanceToTurn + other.position - own.element.position - offset;
}

struct Limits {
  double yLow = 0.0;
  double yHigh = 1.0;
  double lowBound = 0.0;
  double highBound = 1.0;
  bool pushedFromRight = false;
  bool pushedFromLeft = false;
};

// Vehicles on the lane to the right push the vehicle left by the room they
// and the lateral minimum distance take; one that changes towards it is
// left out where it may not overtake on the left or turns differently.
// Their collision times are marked in `bands` unless it is null (no band is
// chosen afterwards).
void pushFromRight(const Own& own, const Vordermaenner& neighbours, Limits& lim, Bands* bands) {
  const double wr = laneWidthOf(own.element, own.element.laneNumber - 1);
  const CDrivingBehavior& b = own.behavior;
  const int32_t turn = own.r.lateralPreference;
  for (const Vordermann* node = neighbours.First(); node && node->element; node = node->next) {
    const TFahrzeug& n = *node->element;
    if (!n.isVehicle() || !n.simVehicle) continue;
    const TSimFahrzeug& nr = *n.simVehicle;
    if (nr.laneChange == 1) {
      if (!b.GetOvertakeLeftForVehicleType(nr.vehicleType)) continue;
      if (b.considerNextTurn && ((turn == kTurnRight && (nr.lateralPreference != kTurnRight ||
                                                           turnsLater(own, n, node->distanceOffset))) ||
                                 (turn == kTurnNone && nr.lateralPreference == kTurnLeft)))
        continue;
    }
    const double p =
        (GetYMinDistance(own.element, n, b) + nr.lateralPosition * wr + nr.width / 2.0 + own.w / 2.0 - wr) / own.W;
    if (p > lim.yLow) {
      lim.lowBound = std::max(lim.lowBound, p);
      lim.pushedFromRight = true;
      if (bands)
        bands->mark(lim.yLow, std::min(p, lim.yHigh), calculate_t_collision(own.element, n, node->distanceOffset));
    }
  }
}

// The mirror for the lane to the left.
void pushFromLeft(const Own& own, const Vordermaenner& neighbours, Limits& lim, Bands* bands) {
  const double wl = laneWidthOf(own.element, own.element.laneNumber + 1);
  const CDrivingBehavior& b = own.behavior;
  const int32_t turn = own.r.lateralPreference;
  for (const Vordermann* node = neighbours.First(); node && node->element; node = node->next) {
    const TFahrzeug& n = *node->element;
    if (!n.isVehicle() || !n.simVehicle) continue;
    const TSimFahrzeug& nr = *n.simVehicle;
    if (nr.laneChange == -1) {
      if (!b.GetOvertakeRightForVehicleType(nr.vehicleType)) continue;
      // Its turn comes later when its distance exceeds the own one by the margin.
      if (b.considerNextTurn && ((turn == kTurnLeft && (nr.lateralPreference != kTurnLeft ||
                                                          turnsLater(own, n, node->distanceOffset))) ||
                                 (turn == kTurnNone && nr.lateralPreference == kTurnRight)))
        continue;
    }
    const double p =
        (nr.lateralPosition * wl - nr.width / 2.0 - own.w / 2.0 - GetYMinDistance(own.element, n, b) + own.W) / own.W;
    if (p < lim.yHigh) {
      lim.highBound = std::min(lim.highBound, p);
      lim.pushedFromLeft = true;
      if (bands)
        bands->mark(std::max(p, lim.yLow), lim.yHigh, calculate_t_collision(own.element, n, node->distanceOffset));
    }
  }
}

// The nearest leader on each side that the vehicle might pass, and whether
// it can.
struct Flank {
  const TFahrzeug* leader = nullptr;
  double offset = 0.0;
  double time = kFree;
  bool passable = false;
};

// Step through the leaders on the own lane: each blocks its band (and more
// on a side the vehicle may not or need not take), and the nearest leader on
// either side that the vehicle may pass is noted.
void markLeaders(Own& own, const Vordermaenner& leaders, const Limits& lim, Bands& bands, Flank& left,
                 Flank& right) {
  const CDrivingBehavior& b = own.behavior;
  const DriverLimits limits = driverLimitsOf(own.element, &b);
  const int32_t turn = own.r.lateralPreference;
  for (const Vordermann* node = leaders.First(); node && node->element; node = node->next) {
    const TFahrzeug& L = *node->element;
    const double o = node->distanceOffset;
    if (!L.simVehicle) {
      if (L.isVehicle()) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      continue;
    }
    const TSimFahrzeug& lr = *L.simVehicle;
    const double vL = lr.speed;
    double c = own.v - vL;
    if (!(c < 0.0 && lr.acceleration > 0.0)) c = own.vdes - vL;
    const double g = L.position - lr.length - own.element.position - o;
    const double t = g <= 0.0 ? 0.0 : (c <= 0.0 ? kFree : std::min(g / c, kFree));
    if (!L.isVehicle()) {
      bands.mark(lim.yLow, lim.yHigh, t);
      continue;
    }

    const double bmin = bMinimal(own.element, limits, true);
    const double dv = own.v - vL;
    const bool canBrake = g > 0.0 && (own.v < vL || -bmin > dv * dv / (2.0 * g));
    bool prefRight = true;
    bool prefLeft = true;
    const bool later = turnsLater(own, L, o);
    const bool turnTowardsRight =
        b.considerNextTurn && ((turn == kTurnNone && lr.lateralPreference == kTurnRight) ||
                               (turn == kTurnLeft && (lr.lateralPreference != kTurnLeft || later)));
    const bool turnTowardsLeft =
        b.considerNextTurn && ((turn == kTurnNone && lr.lateralPreference == kTurnLeft) ||
                               (turn == kTurnRight && (lr.lateralPreference != kTurnRight || later)));
    const double ly = lr.lateralPosition;
    const bool onItsLeft = own.cur > ly;
    const bool onItsRight = own.cur < ly;

    // Passing it on its right side and on its left side.
    bool rightOk = true;
    if (!(b.GetOvertakeRightForVehicleType(lr.vehicleType) || own.v < vL)) {
      rightOk = false;
    } else if (onItsLeft) {
      rightOk = prefLeft = canBrake;
    } else if (turnTowardsRight) {
      rightOk = !canBrake;
      prefRight = canBrake;
    }
    bool leftOk = true;
    if (!(b.GetOvertakeLeftForVehicleType(lr.vehicleType) || own.v < vL)) {
      leftOk = false;
    } else if (onItsRight) {
      leftOk = prefRight = canBrake;
    } else if (turnTowardsLeft) {
      leftOk = !canBrake;
      prefLeft = canBrake;
    }

    // The band it takes: its body, the vehicle's half width and the lateral
    // minimum distance on either side.
    const double wL = laneWidthAt(L);
    const double half = wL > 0.0 ? (own.w / 2.0 + lr.width / 2.0 + GetYMinDistance(own.element, L, b)) / wL : 1.0;
    double lo = std::clamp(ly - half, lim.yLow, lim.yHigh);
    double hi = std::clamp(ly + half, lim.yLow, lim.yHigh);
    if (t <= 0.0) {
      if (onItsRight) hi = lim.yHigh;
      if (onItsLeft) lo = lim.yLow;
    }
    if (!rightOk) lo = lim.yLow;
    if (!leftOk) hi = lim.yHigh;

    double passingSpeed = 0.0;
    if (onItsRight && rightOk) {
      const bool can = can_pass_on_lane(own.cur, ly, b, passingSpeed, own.element, L);
      const bool passable = can || !prefRight;
      if (!(passable && can && own.vdes <= passingSpeed) && t < left.time) {
        left = {&L, o, t, rightOk && passable};
      }
    } else if (onItsLeft && leftOk) {
      const bool can = can_pass_on_lane(own.cur, ly, b, passingSpeed, own.element, L);
      const bool passable = can || !prefLeft;
      if (!(passable && can && own.vdes <= passingSpeed) && t < right.time) {
        right = {&L, o, t, leftOk && passable};
      }
    }
    bands.mark(lo, hi, t);
  }
}

// Moves y half way towards the chosen band's edge on the side of the next
// turn, or of the preferred side.
double driftToSide(const Own& own, double y, const CollisionTimeBand& chosen) {
  const CDrivingBehavior& b = own.behavior;
  if (!(own.v > kSideDriftMinSpeed || own.v > own.vdes - kSideDriftDesiredMargin)) return y;
  if (b.considerNextTurn) {
    if (own.r.lateralPreference == kTurnLeft) return (y + chosen.end) / 2.0;
    if (own.r.lateralPreference == kTurnRight) return (y + chosen.start) / 2.0;
    return y;
  }
  if (b.DesLateralPos == LateralPositionRight) return (y + chosen.start) / 2.0;
  if (b.DesLateralPos == LateralPositionLeft) return (y + chosen.end) / 2.0;
  return y;
}

// Within the chosen band: between or beside the leaders it can pass.
double placeAmongLeaders(const Own& own, double y, const CollisionTimeBand& chosen, const Flank& left,
                         const Flank& right) {
  if (left.leader && right.leader) {
    if (!(left.passable && right.passable)) return y;
    const TSimFahrzeug& l = *left.leader->simVehicle;
    const TSimFahrzeug& r = *right.leader->simVehicle;
    const double eL = l.lateralPosition - l.width / 2.0 / own.W;
    const double eR = r.lateralPosition + r.width / 2.0 / own.W;
    const double gapL = left.leader->position - l.length - own.element.position - left.offset;
    const double gapR = right.leader->position - r.length - own.element.position - right.offset;
    const double between = (gapL - gapR) / own.r.length * (eL - eR) + (eL + eR) / 2.0;
    return std::clamp(between, chosen.start, std::max(chosen.start, chosen.end));
  }
  if (left.leader && left.passable) return std::max(own.cur - kPassingShift, chosen.start);
  if (right.leader && right.passable) return std::min(own.cur + kPassingShift, chosen.end);
  return y;
}

// The band to be in and what the choice saw.
struct BandChoice {
  const CollisionTimeBand* band = nullptr;
  double threshold = kFree;  // s: the time the chosen band had to beat
  double tmin = kFree;       // s: the smallest time of any band
};

// The current band unless another stays free longer by `timeGain` (s); of
// equally good bands the one at or below `cur`, else the nearer one.
BandChoice chooseBand(const CollisionTimeBand* head, double cur, double timeGain) {
  const CollisionTimeBand* current = head;
  while (current->next && current->end < cur) current = current->next;
  BandChoice choice{current, std::min(current->time + timeGain, kFree), kFree};
  for (const CollisionTimeBand* band = head; band; band = band->next) {
    if (band->time > choice.threshold) {
      choice.band = band;
      choice.threshold = band->time;
    } else if (band->time == choice.threshold &&
               (cur > band->start || cur - choice.band->end > band->start - cur)) {
      choice.band = band;
    }
    choice.tmin = std::min(choice.tmin, band->time);
  }
  return choice;
}

// Where in (or towards) the chosen band the vehicle wants to be.
double placeInBand(const Own& own, const BandChoice& choice, const Limits& lim, const Flank& left,
                   const Flank& right) {
  const CollisionTimeBand& chosen = *choice.band;
  const LateralPosition preferred = own.behavior.DesLateralPos;
  if (choice.tmin == kFree) {
    // Nothing in the way within the horizon.
    return driftToSide(own, preferred == LateralPositionMiddle ? kCentre : own.cur, chosen);
  }
  if (chosen.start <= own.cur && own.cur <= chosen.end) {
    if (preferred == LateralPositionMiddle) return std::clamp(kCentre, chosen.start, chosen.end);
    return placeAmongLeaders(own, driftToSide(own, own.cur, chosen), chosen, left, right);
  }
  // The best band lies elsewhere: to its edge on the side of a pushing
  // neighbour, else its middle (or stay while the current band is blocked
  // now and nothing is better).
  if (lim.pushedFromRight && !lim.pushedFromLeft && chosen.end == lim.yHigh && chosen.start != lim.yLow)
    return chosen.start;
  if (!lim.pushedFromRight && lim.pushedFromLeft && chosen.start == lim.yLow && chosen.end != lim.yHigh)
    return chosen.end;
  if (choice.threshold == own.behavior.lateralTimeGain) return own.cur;
  return (chosen.start + chosen.end) / 2.0;
}

}  // namespace

double DesiredYPosOnLane(TFahrzeug& vehicle, const Vordermaenner& leaders, const CDrivingBehavior& behavior,
                         const Vordermaenner& leftNeighbours, const Vordermaenner& rightNeighbours) {
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return kCentre;
  }
  const TSimFahrzeug& r = *vehicle.simVehicle;
  Own own{vehicle, r, behavior, r.lateralPosition, laneWidthAt(vehicle), r.width, r.speed, r.desiredSpeed};
  const LateralPosition preferred = behavior.DesLateralPos;
  if (preferred < LateralPositionMiddle || preferred > LateralPositionLeft)
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  const bool overtaking = behavior.OvertakingIsPossible();
  if (!overtaking && !behavior.considerLateralDistance) {
    if (preferred == LateralPositionMiddle) return kCentre;
    if (preferred == LateralPositionAny) return own.cur;
  }
  if (own.W <= 0.0) return own.cur;

  // The edges of the link are off limits for the vehicle's half width.
  Limits lim;
  const CLink* link = linkOf(vehicle);
  const int32_t laneCount = link ? static_cast<int32_t>(link->GetNumLanes()) : vehicle.laneNumber;
  if (vehicle.laneNumber <= 1) lim.yLow = own.w / 2.0 / own.W;
  if (vehicle.laneNumber >= laneCount) lim.yHigh = 1.0 - own.w / 2.0 / own.W;
  lim.lowBound = lim.yLow;
  lim.highBound = lim.yHigh;
  if (lim.yLow > lim.yHigh) return own.cur;  // the lane is narrower than the vehicle
  Bands bands(lim.yLow, lim.yHigh);

  // Without overtaking, a vehicle that keeps to the middle or anywhere is
  // placed by the limits alone: the bands are not looked at.
  const bool bandsChosen =
      overtaking || (preferred != LateralPositionMiddle && preferred != LateralPositionAny);
  if (behavior.considerLateralDistance) {
    Bands* marked = bandsChosen ? &bands : nullptr;
    if (vehicle.laneNumber > 1) pushFromRight(own, rightNeighbours, lim, marked);
    if (vehicle.laneNumber < laneCount) pushFromLeft(own, leftNeighbours, lim, marked);
  }

  if (!overtaking) {
    // Pushed from one side, the vehicle gives way no further than the room
    // the other side leaves: squeezed between a vehicle reaching into its
    // lane on the right and one beside it on the left, it moved into the
    // left one's body.
    if (lim.lowBound > own.cur) return std::min({lim.lowBound, lim.yHigh, std::max(lim.highBound, own.cur)});
    if (lim.highBound < own.cur) return std::max({lim.highBound, lim.yLow, std::min(lim.lowBound, own.cur)});
    if (preferred == LateralPositionMiddle)
      return lim.lowBound <= kCentre && kCentre <= lim.highBound ? kCentre : own.cur;
    if (preferred == LateralPositionAny) return own.cur;
  }

  Flank left;
  Flank right;
  markLeaders(own, leaders, lim, bands, left, right);

  const CollisionTimeBand* head = bands.head();
  if (!head) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return own.cur;
  }
  const BandChoice choice = chooseBand(head, own.cur, behavior.lateralTimeGain);
  const double y = placeInBand(own, choice, lim, left, right);
  return std::clamp(y, lim.yLow, lim.yHigh);
}

void y_pos_change(TFahrzeug& vehicle, double desired, const Vordermaenner& followers,
                  const CDrivingBehavior& behavior) {
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return;
  }
  TSimFahrzeug& r = *vehicle.simVehicle;
  // A lane change moves the vehicle by its own lateral step until it ends.
  if (r.laneChange != 0 || r.pendingLaneChange != 0) return;
  const double dt = run::TimeStepLength();
  const double now = run::SimulationSecond();
  const double cur = r.lateralPosition;
  double move = desired - cur;
  r.lateralStep = 0.0;
  if (move == 0.0) return;
  if (move * r.lastLateralDirection < 0.0 && now - r.lastLateralDirectionChange < behavior.minReversalTime) return;
  const double minSpeed = behavior.minLateralSpeed / kKmhPerMps;
  if (r.speed < minSpeed && r.speed + r.decidedAcceleration * dt < minSpeed) return;
  const double W = laneWidthAt(vehicle);
  if (W <= 0.0) return;
  const double maxMove = kMaxLateralSpeed * dt / W;
  move = std::clamp(move, -maxMove, maxMove);

  for (const Vordermann* node = followers.First(); node && node->element; node = node->next) {
    const TFahrzeug& F = *node->element;
    if (!F.isVehicle() || !F.simVehicle) continue;
    const TSimFahrzeug& fr = *F.simVehicle;
    const double d = vehicle.position - r.length - F.position + node->distanceOffset;
    double p1 = 0.0;
    if (can_pass_on_lane(fr.lateralPosition, cur, behavior, p1, F, vehicle)) {
      double p2 = 0.0;
      const bool stillPasses = can_pass_on_lane(fr.lateralPosition, cur + move, behavior, p2, F, vehicle);
      // Its desired speed as the last pass left it: the current one may be
      // rewritten in this pass by the thread that handles its link.
      if (stillPasses && !(p2 < p1 && p2 < fr.previousDesiredSpeed)) continue;
      // It passes now and would have to slow down: keep its room while it
      // is beside or about to be.
      if (d <= 0.0 || (fr.speed > r.speed && d / (fr.speed - r.speed) < kFollowerReactionTime)) {
        move = 0.0;
        break;
      }
    } else if (d < 0.0) {
      // Beside the vehicle without room to pass: no move towards it.
      const double next = cur + move;
      if ((move > 0.0 && next < fr.lateralPosition) || (move < 0.0 && next > fr.lateralPosition)) move = 0.0;
    }
  }

  if (move != 0.0) {
    if (move * r.lastLateralDirection <= 0.0) r.lastLateralDirectionChange = now;
    r.lastLateralDirection = move > 0.0 ? 1 : -1;
  }
  r.lateralStep = move;
}

}  // namespace zolvan::kernel
