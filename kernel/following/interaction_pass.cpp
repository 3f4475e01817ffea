#include "kernel/following/interaction_pass.h"

#include "kernel/conflicts/conflict_area_gap.h"
#include "kernel/drivermodel/driver_model.h"
#include "kernel/drivermodel/driver_model_exchange.h"
#include "kernel/following/acceleration.h"
#include "kernel/following/car_following.h"
#include "kernel/following/expected_trajectory.h"
#include "kernel/following/driving_state.h"
#include "kernel/following/interaction_helpers.h"
#include "kernel/following/leader_search.h"
#include "kernel/following/pt_stops.h"
#include "kernel/following/regime_action.h"
#include "kernel/following/relation.h"
#include "kernel/lanechange/adjacent_neighbours.h"
#include "kernel/lanechange/consider_adjacent_lanes.h"
#include "kernel/lanechange/lane_change_check.h"
#include "kernel/lanechange/lane_change_decision.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "kernel/lanechange/lane_change_protocol.h"
#include "kernel/lanechange/lateral_position.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/report.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/routes/parking_space_choice.h"
#include "kernel/routes/lane_info.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "simdata/movement_services.h"
#include "kernel/step/structure_update.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/internal_parking_space_decision.h"
#include "simdata/lane_sim_data.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/vehicle_type_sim_data.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "berechne_strecke";
constexpr const char* kSignature = "void BerechneStrecke(const CLink&, TaskSpecificData&, uint32_t&)";
constexpr int kLineNoActiveLane = 501;
constexpr int kLineNoRecord = 502;
constexpr int kLineEmptyLeaders = 503;
constexpr int kLineDirection = 504;

constexpr double kBelowAnyPosition = -100000000.0;  // m
constexpr double kTrajectoryHorizon = 100.0;        // s over which equal decisions are compared
constexpr double kEqualDecisionBonus = 1.0;         // m/s² that lets the farther-reaching candidate win
constexpr int kMaxConflictPasses = 100;             // guard: the conflict loop settles long before
constexpr double kPriorityRuleReach = 10.0;         // m: a stop line this near keeps its rule in the record
constexpr double kNoSignalZoneDistance = 0.0;
constexpr char kCodePriorityStopLine = 'Q';
// Lane end.
constexpr double kCreepMaxSpeed = 5.0;       // m/s
constexpr double kCreepMinDistance = 2.5;    // m
constexpr double kCreepReactionTime = 2.0;   // s
constexpr double kCreepOffset = 0.25;
constexpr double kCreepSpeedMargin = 0.5;    // m/s
constexpr double kCreepReduction = 0.1;      // m/s²
constexpr double kCreepMinimum = 0.001;      // m/s²
constexpr double kBrakeEpsilon = 1e-6;       // m/s²
constexpr double kSideMoveRuns = 3.0;        // a lane change takes 3 s: dt/3 of a lane width per step
constexpr double kStepsEpsilon = 1e-6;
constexpr double kLaneEndRoom = 4.0;         // m beyond the lane end a lane change may still use
constexpr double kStopShortOfLinkEnd = 0.5;  // m: where a lane ends with its link, vehicles stop this far before
// Letting a vehicle beside in that wants into the vehicle's lane: the
// vehicle drops back until it is kLetInGapM + kLetInGapTimeS x its speed
// behind the other's rear, a gap the other accepts at speed.
constexpr double kLetInGapM = 2.0;            // m
constexpr double kLetInGapTimeS = 0.6;        // s
constexpr double kLetInReachM = 20.0;         // m: a vehicle's rear further ahead than the gap is left alone
// m/s at most slower than the other while beside it. Dropping back only
// 2 m/s slower, main-road vehicles at speed let few ramp cars in before the
// end of the acceleration lane, where they then merged from a crawl and the
// main road stood behind them.
constexpr double kLetInDropBackMs = 4.0;
constexpr double kLetInRelativeDecel = 1.0;   // m/s² of relative speed with which it drops back and closes up
constexpr double kLetInAdaptTimeS = 2.0;      // s in which it takes up the wanted speed
constexpr double kLetInHarderDecel = -1.5;    // m/s²: it brakes at most this much harder than the other
constexpr double kLetInHardestDecel = -3.0;   // m/s²: ... or than this, whichever is harder
constexpr double kLetInStandingMs = 0.1;      // m/s: slower, the other stands
// A vehicle standing in the middle of a lane change keeps its sideways
// movement back until the rear of the vehicle ahead on the lane it moves
// into is this far ahead of its front, m.
constexpr double kStandingBesideClearM = 0.5;
constexpr double kLateralSpeedKmhPerMs = 3.6;  // the least sideways speed is given in km/h
constexpr double kLaneEndTooFar = -8.0;      // m: further behind, a lane change no longer brakes
constexpr double kLaneEndTaken = -4.0;       // m
constexpr double kLaneEndLookAheadTime = 4.0;   // s
constexpr double kLaneEndBrakeTime = 3.5;       // s²
constexpr double kLaneChangeBrakeTime = 1.0;    // s of the lane-change braking piece
constexpr double kMinDrivenDistance = 0.01;     // m, for the angle towards the lane
constexpr double kAccelerationZero = 1e-6;      // m/s²
// Behind a leader braking this hard (one that cut in ahead and brakes for a
// queue), the vehicle brakes at once as hard as it must to stop behind
// where that leader stops, this far behind its rear.
constexpr double kLeaderHardBraking = -3.0;     // m/s²
constexpr double kStopBehindLeaderM = 0.5;      // m
constexpr double kCutInTime = 10.0;             // s since the leader's lane change that count as cutting in

// The standstill of a public-transport vehicle, at its stops and between
// them: while it stands without wanting to move the time grows; when it
// starts again the waiting-time protocol gets a row and the time begins anew.
void countTransitStandstill(TFahrzeug& vehicle, double dt) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  if (!r.ptLine) return;
  if (r.speed == 0.0 && r.decidedAcceleration <= 0.0) {
    r.ptRun.edit().ptWaitingTime += dt;
  } else if (r.decidedAcceleration > 0.0 && r.ptRun.view().ptWaitingTime > 0.0) {
    SchreibeOEVHalteDatei(vehicle);
    r.ptRun.edit().ptWaitingTime = 0.0;
  }
}

bool isW99OrW74(const CDrivingBehavior& behavior) {
  return behavior.CarFollowingModelType != CarFollowingModelTypeNoInteraction;
}

// The next element upstream of `from` that is a vehicle or a sentinel.
TFahrzeug* nextVehicleUpstream(TFahrzeug* from) {
  TFahrzeug* e = from->previous;
  while (e && e->kind > kKindSentinel) e = e->previous;
  return e;
}

double lengthOf(const TFahrzeug* e) { return e && e->simVehicle ? e->simVehicle->length : 0.0; }

// The desired speed reached along the trajectory over the horizon: how far it goes.
double reachOf(const TFahrzeug& vehicle, const TExpectedTrajectory& trajectory) {
  double x = 0.0;
  double v = 0.0;
  get_expected_x_v(vehicle, kTrajectoryHorizon, trajectory, vehicle.simVehicle->speed, x, v);
  return x;
}

const CDriverModelEntry* driverModelOf(const TSimFahrzeug& record) {
  const simdata::CVehicleTypeSimData* data = simdata::GetVehicleTypeSimData(record.vehicleType);
  return data ? data->GetDriverModel() : nullptr;
}

// The route text of the removal warning: the vehicle's line, the parking
// lot its path leads to, or the route as the network editor describes an
// object (its type and key).
std::string routeText(const TSimFahrzeug& record) {
  if (record.ptLine) return "(on " + static_cast<const CPTLine*>(record.ptLine)->name + ")";
  const CNetObjectBase* route = record.routeObject.IsValid() ? record.routeObject.GetObject() : nullptr;
  if (!route) return "(on a Dyn. Assignment path)";
  if (const auto* internalRoute = record.routeObject.Get<simdata::CVehicleInternalRouteRealParkingSpace>())
    return "(on a path to parking lot " + (internalRoute->GetParkingLot() ? internalRoute->GetParkingLot()->name : "") +
           ")";
  return "(on " + route->GetAttrIFBase().GetElementName() + " " + route->GetKeyString() + ")";
}

// The spaces of `lot` that the vehicle holds become free.
void releaseReservedSpaces(const CParkingLot& lot, TFahrzeug& vehicle) {
  simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
  if (!record) return;
  // The parallel pass: other vehicles may give back spaces of the same lot.
  tbb::spin_mutex::scoped_lock lock(ParkingReservationLock());
  std::replace(record->spaceOccupants.begin(), record->spaceOccupants.end(), &vehicle, static_cast<TFahrzeug*>(nullptr));
}

// One evaluation of an object ahead: Bewertung, regime class, Aktion.
struct Candidate {
  Relation relation;
  ActionResult result;
  TExpectedTrajectory trajectory{};
};

struct Pass {
  const CLink& link;
  TaskSpecificData& task;
  NeighbourLists lists;
  int32_t laneCount = 0;
  bool overtaking = false;

  Pass(const CLink& l, TaskSpecificData& t) : link(l), task(t), lists(TBBTLS::getTBBTLS().neighbourNodes) {}

  bool aborted() const { return run::AbortFlag() == run::kAbortRun; }

  // False on abort.
  bool evaluate(TFahrzeug& vehicle, TFahrzeug* object, double offset, TFahrzeug* follower,
                const CDrivingBehavior& behavior, const DriverLimits& limits, Candidate& c) {
    InitRelation(c.relation);
    Bewertung(vehicle, object, offset, c.relation, behavior, 1.0, true);
    if (aborted()) return false;
    ClassifyRegime(c.relation, behavior);
    c.result = ActionResult{};
    Aktion(vehicle, object, c.relation, c.result, follower, behavior, vehicle.laneNumber, true, task, c.trajectory,
           limits);
    return !aborted();
  }

  // The car following's thresholds build the braking for a leader up over a
  // second or more. Behind one that cut in ahead in the last seconds and now
  // brakes hard towards a stop (for a queue on its new lane), that is too
  // late: the vehicle runs into its rear. So such a first vehicle ahead on
  // the lane is also judged as braking on at its deceleration until it
  // stands, and the vehicle brakes as hard as it must to stop behind it (at
  // most at its limit) whenever the decision would not. A vehicle that is
  // itself moving over is the one cutting in: it judges the first vehicle
  // ahead on its target lane so whenever that one brakes hard.
  void stopBehindHardBrakingLeader(TFahrzeug& vehicle, const DriverLimits& limits, IntacData& best,
                                   TExpectedTrajectory& bestTrajectory) {
    const TSimFahrzeug& r = *vehicle.simVehicle;
    stopBehindHardBrakingLeaderOn(lists.own, true, vehicle, limits, best, bestTrajectory);
    if (r.laneChange != 0)
      stopBehindHardBrakingLeaderOn(r.laneChange > 0 ? lists.left : lists.right, false, vehicle, limits, best,
                                    bestTrajectory);
  }

  void stopBehindHardBrakingLeaderOn(const Vordermaenner& leaders, bool onlyCutIn, TFahrzeug& vehicle,
                                     const DriverLimits& limits, IntacData& best, TExpectedTrajectory& bestTrajectory) {
    const TSimFahrzeug& r = *vehicle.simVehicle;
    for (const Vordermann* node = leaders.First(); node; node = node->next) {
      TFahrzeug* leader = node->element;
      if (!leader || !leader->isVehicle()) continue;
      if (!leader->simVehicle) return;
      const TSimFahrzeug& l = *leader->simVehicle;
      if (l.acceleration >= kLeaderHardBraking || r.speed <= l.speed) return;
      const double now = run::SimulationSecond();
      if (onlyCutIn && now - std::max(l.lastLaneChangeLeftPrevious, l.lastLaneChangeRightPrevious) > kCutInTime)
        return;
      const double gap = leader->position - node->distanceOffset - l.length - vehicle.position;
      const double room = gap - kStopBehindLeaderM + l.speed * l.speed / (2.0 * -l.acceleration);
      const double needed = room > 0.0 ? -r.speed * r.speed / (2.0 * room) : -std::numeric_limits<double>::infinity();
      if (needed >= best.acceleration) return;
      const double a = std::max(needed, bMinimal(vehicle, limits, true));
      if (a >= best.acceleration) return;
      best.acceleration = a;
      best.state = kIntacBrakeAX;
      best.object = leader;
      best.distance = gap + l.length;
      best.speedDifference = r.speed - l.speed;
      best.braking = false;
      best.brakedDistance = 0.0;
      bestTrajectory = TExpectedTrajectory{};
      bestTrajectory[0] = {a, 0.0, r.speed / -a};
      bestTrajectory[1] = {0.0, 0.0, kForever};
      return;
    }
  }

  static void adopt(IntacData& best, TExpectedTrajectory& bestTrajectory, const Candidate& c, TFahrzeug* object) {
    best.relation = c.relation;
    best.acceleration = c.result.acceleration;
    best.distance = c.result.distance;
    best.speedDifference = c.result.speedDifference;
    best.nearDistance = c.result.nearDistance;
    best.braking = c.result.closingUpPastLeader;
    best.brakedDistance = c.result.closingUpDistance;
    best.state = c.result.state;
    best.object = object;
    bestTrajectory = c.trajectory;
  }

  // Returns false when the pass must stop.
  bool vehicleStep(TFahrzeug& vehicle, TFahrzeug* follower, int32_t laneNumber, uint32_t& count);
  void laneEndConstraint(TFahrzeug& vehicle, const CDrivingBehavior& behavior, const DriverLimits& limits,
                         int32_t direction, IntacData& best, TExpectedTrajectory& bestTrajectory);
  void letInFromBeside(TFahrzeug& vehicle, const DriverLimits& limits, IntacData& best,
                       TExpectedTrajectory& bestTrajectory);
  void holdSidewaysBesideFollower(TFahrzeug& vehicle);
  void holdSidewaysWhileStandingBeside(TFahrzeug& vehicle, const CDrivingBehavior& behavior);
};

// The distance to the end of `lane` for the route, with the connector the
// vehicle has just come over taken into account.
double laneEndDistance(const TFahrzeug& vehicle, int32_t lane, const CLink& link) {
  const TSimFahrzeug& r = *vehicle.simVehicle;
  const TSpurInfo info = AktSpurInfo(r.route, lane, r.routePosition, true);
  double d = info.distance - vehicle.position;
  if (d >= 0.0 || r.ringCount <= 0) return d;
  const PassedLane& last = r.passedLanes[(r.ringStart + r.ringCount - 1) % kPassedLanesRingSize];
  const CLink* connector = last.lane && last.lane->GetLane() ? last.lane->GetLane()->GetLink() : nullptr;
  if (!connector || connector == &link || !connector->IsConnector() || connector->GetToLink() != &link) return d;
  if (!(connector->GetToX() > info.distance - 1.0)) return d;
  const auto toLane = static_cast<int32_t>(connector->GetToLaneIndex());
  const auto lanes = static_cast<int32_t>(link.GetLanes().size());
  const double viaConnector = connector->GetToX() + 1.0 - vehicle.position;
  if (toLane > 1 && toLane <= vehicle.laneNumber && lane > 1 &&
      AktSpurInfo(r.route, lane - 1, r.routePosition, false).distance >
          AktSpurInfo(r.route, lane, r.routePosition, false).distance)
    return viaConnector;
  if (toLane < lanes && toLane >= vehicle.laneNumber && lane < lanes &&
      AktSpurInfo(r.route, lane + 1, r.routePosition, false).distance >
          AktSpurInfo(r.route, lane, r.routePosition, false).distance)
    return viaConnector;
  return d;
}

void Pass::laneEndConstraint(TFahrzeug& vehicle, const CDrivingBehavior& behavior, const DriverLimits& limits,
                             int32_t direction, IntacData& best, TExpectedTrajectory& bestTrajectory) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  const double dt = run::TimeStepLength();
  const double v = r.speed;
  const int32_t decided = r.pendingLaneChange;
  const int lanesToExamine = decided != 0 ? 2 : 1;
  for (int i = 0; i < lanesToExamine; ++i) {
    const int32_t lane = vehicle.laneNumber + i * decided;
    // A vehicle without a route must leave a lane that ends with the link
    // for one that the road goes on from.
    const TSpurInfo info =
        r.route ? AktSpurInfo(r.route, lane, r.routePosition, true) : RoutelessSpurInfo(vehicle, lane);
    if (!r.route && !RoutelessLaneEnds(info)) continue;
    double d = r.route ? laneEndDistance(vehicle, lane, link) : info.distance - vehicle.position;
    if (!(d < behavior.LookAheadDistMax && d <= info.need)) continue;
    // A lane that ends on this link leaves no room beyond the link's end:
    // there the lane's list ends and a vehicle still on it would leave the
    // network. Its last place lies a little before the link's end; neither
    // the lane end nor the room a lane change may use beyond it reach further.
    double room = kLaneEndRoom;
    const bool endsOnLink = vehicle.position + d <= link.GetLength();
    double lastPlace = 0.0;  // m from the vehicle to its last place on the lane
    if (endsOnLink) {
      lastPlace = link.GetLength() - kStopShortOfLinkEnd - vehicle.position;
      d = std::min(d, lastPlace);
      room = std::clamp(lastPlace - d, 0.0, kLaneEndRoom);
    }
    double a = kNoConstraint;
    int32_t state = kIntacBrakeZX;
    if (endsOnLink && lastPlace <= 0.0) {
      a = -v / dt - kBrakeEpsilon;  // at its last place already: it stands
    } else if (i > 0 || (decided == 0 && direction == 0)) {
      if (d > 0.0) {
        if (v < kCreepMaxSpeed && d > kCreepReactionTime * v && d > kCreepMinDistance) {
          a = std::sqrt(2.0 * d - v + kCreepOffset) - v - kCreepSpeedMargin;
          if (a >= 0.0) a = std::max(a - kCreepReduction, kCreepMinimum);
          state = kIntacCloseUp;
        } else {
          a = -v * v / (2.0 * d) - kBrakeEpsilon;
        }
      }
    } else if (d > kLaneEndTooFar) {
      const double y = r.lateralPosition;
      const double s = r.lateralStep;
      const double perStep = dt / kSideMoveRuns;
      double steps = 0.0;
      if (decided == 1) {
        steps = (1.0 - y - s) / perStep;
      } else if (decided == -1) {
        steps = (y + s) / perStep;
      } else if (direction == 1) {
        steps = (1.0 - y - s) / perStep + 1.0;
      } else {
        if (direction != -1) kernelAssert(kSource, kLineDirection, kSignature);
        steps = (y + s) / perStep + 1.0;
      }
      if (steps <= kStepsEpsilon) {
        a = kLaneChangeDoneNow;
      } else {
        double n = std::floor(steps);
        if (steps - n > kStepsEpsilon) n += 1.0;
        a = 2.0 * (d + room - v * n * dt) / (dt * dt * n * n);
      }
    }
    // Past the lane end on a lane that ends on this link: the vehicle stops
    // at its last place rather than drive off the lane's end.
    if (endsOnLink && a == kNoConstraint) a = -v * v / (2.0 * lastPlace) - kBrakeEpsilon;
    if (a < best.acceleration && (d > kLaneEndTaken || endsOnLink) &&
        (max_verz_spw_nothalt(vehicle, limits) > a || v + best.acceleration < 0.0 ||
         kLaneEndLookAheadTime * v + kLaneEndBrakeTime * best.acceleration > d)) {
      best.acceleration = std::max(a, bMinimal(vehicle, limits, false));
      best.object = nullptr;
      best.state = state;
      best.distance = d;
      best.speedDifference = v;
      best.nearDistance = 0.0;
      if (v + best.acceleration <= 0.0 && r.laneChangeWait == 0.0) r.laneChangeWait = dt;
      bestTrajectory = TExpectedTrajectory{};
      if (a >= 0.0) {
        const double u = v + a;
        const double brake = -u * u / (2.0 * (d + room));
        bestTrajectory[0] = {a, u, 1.0};
        bestTrajectory[1] = {brake, 0.0, brake != 0.0 ? u / std::fabs(brake) : 0.0};
        bestTrajectory[2] = {0.0, 0.0, kForever};
      } else {
        bestTrajectory[0] = {a, 0.0, std::fabs(v / a)};
        bestTrajectory[1] = {0.0, 0.0, kForever};
      }
    }
  }
}

// A vehicle beside, a little ahead, that wants into the vehicle's lane for
// its route gets the room it needs: the vehicle drops back behind its rear
// (courtesy braking, as drivers let a merging vehicle in). Without it, in a
// weaving section, two vehicles that want to swap lanes brake alike for
// their lane ends, reach their last places side by side and stand there for
// good, and a vehicle that must change lanes brakes for its lane end while
// the one beside keeps pace with it. Only the vehicle behind gives way (the
// other is its first leader on that lane), so two never wait for each
// other; one too fast to drop back in time with moderate braking passes,
// and the other takes the gap behind it.
void Pass::letInFromBeside(TFahrzeug& vehicle, const DriverLimits& limits, IntacData& best,
                           TExpectedTrajectory& bestTrajectory) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  for (const int32_t side : {kLaneChangeWishLeft, kLaneChangeWishRight}) {
    TFahrzeug* other = side == kLaneChangeWishLeft ? lists.nearestLeft : lists.nearestRight;
    const double offset = side == kLaneChangeWishLeft ? lists.nearestLeftOffset : lists.nearestRightOffset;
    if (!other || !other->isVehicle() || !other->simVehicle) continue;
    const TSimFahrzeug& o = *other->simVehicle;
    const int32_t intoOwnLane = side == kLaneChangeWishLeft ? kLaneChangeWishRight : kLaneChangeWishLeft;
    // One that forced its way in past its lane end and waits beside the
    // vehicle to move over is let in like one that wishes to.
    const int32_t towards = side == kLaneChangeWishLeft ? -1 : 1;
    const bool waitsToMoveOver = o.forcingInBesidePrevious && o.laneChange == towards;
    if (o.laneChange != 0 && !waitsToMoveOver) continue;
    const double v = r.speed;
    const double room = other->position - offset - o.length - vehicle.position - kLetInGapM - kLetInGapTimeS * v;
    if (room > kLetInReachM) continue;
    // Beside one that stands, the vehicle cannot drop back: it moves on, and
    // the other takes the gap behind it.
    if (room <= 0.0 && o.speed <= kLetInStandingMs) continue;
    if (!waitsToMoveOver && PreviousStepWish(*other) != intoOwnLane) continue;
    // Where the other's lane itself ends (a lane drop, an acceleration lane)
    // it is let in too, however slowly it moves: each vehicle that comes
    // up behind one waiting at the end of its lane lets that one in ahead
    // of it, so the two lanes merge by turns. Passing a crawling merger
    // unless the two swapped lanes left it a gap only when the lane beside
    // happened to open one wide enough to stop in; an on-ramp at a busy
    // main road then held back a quarter of its demand and its cars took
    // five times as long as in practice.
    // The speed wanted: below the other's while beside it, closing up to its
    // rear from behind; on top, the other's own braking.
    const double relative = std::sqrt(2.0 * kLetInRelativeDecel * std::fabs(room));
    const double wanted = room > 0.0 ? o.speed + relative : o.speed - std::min(relative, kLetInDropBackMs);
    const double itsBraking = std::min(o.acceleration, 0.0);
    double a = itsBraking + (std::max(wanted, 0.0) - v) / kLetInAdaptTimeS;
    // Too fast to drop back behind it in time: it passes, and the other
    // takes the gap behind.
    if (a < std::min(kLetInHardestDecel, itsBraking + kLetInHarderDecel)) continue;
    a = std::max(a, bMinimal(vehicle, limits, false));
    if (!(a < best.acceleration)) continue;
    best.acceleration = a;
    best.object = other;
    best.state = kIntacBrakeCoop;
    best.distance = room;
    best.speedDifference = v - o.speed;
    best.nearDistance = 0.0;
    bestTrajectory = TExpectedTrajectory{};
    bestTrajectory[0] = {a, std::max(v + a, 0.0), kLetInAdaptTimeS};
    bestTrajectory[1] = {0.0, std::max(v + a, 0.0), kForever};
  }
}

// A vehicle that forced its way in past its lane end while the new
// follower's front was beside its body moves sideways only once the first
// follower there is far enough behind its rear to stay behind it (however
// hard it has to brake: ForcedInFollowerGap); until then it rolls on along its
// own lane (which goes on beyond the route's lane end), the decision taken.
// Moving over at once, slowly, its body swept into the follower.
void Pass::holdSidewaysBesideFollower(TFahrzeug& vehicle) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  if (!r.forcingInBeside) return;
  const int32_t direction = r.laneChange != 0 ? r.laneChange : r.pendingLaneChange;
  if (direction == 0) {
    r.forcingInBeside = false;
    return;
  }
  const Vordermaenner& followers = direction < 0 ? lists.rightFollowers : lists.leftFollowers;
  const Vordermann* node = followers.First();
  const TFahrzeug* f = node ? node->element : nullptr;
  if (f && f->isVehicle() && f->simVehicle &&
      vehicle.position - r.length - (f->position - node->distanceOffset) <
          ForcedInFollowerGap(f->simVehicle->speed, r.speed)) {
    r.lateralStep = 0.0;
    return;
  }
  // A follower beside that drives on past the front is the first leader
  // there now, its body still beside the vehicle's until its rear is ahead.
  const Vordermaenner& leaders = direction < 0 ? lists.right : lists.left;
  const Vordermann* ahead = leaders.First();
  const TFahrzeug* l = ahead ? ahead->element : nullptr;
  if (l && l->isVehicle() && l->simVehicle &&
      l->position - ahead->distanceOffset - l->simVehicle->length - vehicle.position <
          ForcedInFollowerGap(r.speed, l->simVehicle->speed)) {
    r.lateralStep = 0.0;
    return;
  }
  if (BesideOnExitConnector(vehicle, direction, true)) {
    r.lateralStep = 0.0;
    return;
  }
  r.forcingInBeside = false;
  r.lateralStep = direction * run::TimeStepLength() / kSideMoveRuns;
}

// A vehicle that stands (slower than the least speed at which it moves
// sideways, and staying so this step) in the middle of a lane change does
// not go on moving sideways while the nearest vehicle ahead on the lane it
// moves into has its rear beside its front: standing, it cannot steer round
// that one, and its front swept across that one's body. Before it crosses
// the lane's edge, that lane is the target lane; after it, its own lane, in
// which it still moves towards the middle. It moves on once that one's rear
// is ahead, or once it drives again. One beside whose front is behind the
// vehicle's is not waited for: it may itself wait for the vehicle moving
// over ahead of it, and the two would stand for good. (A circulating car
// stopped while moving over to a roundabout's outer lane, its front beside
// the end of an entry; the car merging from the entry came into the outer
// lane beside and ahead of it, and the standing car's front moved on
// sideways into that car's body.)
void Pass::holdSidewaysWhileStandingBeside(TFahrzeug& vehicle, const CDrivingBehavior& behavior) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  if (r.forcingInBeside) return;  // held or let go above
  const int32_t direction = r.laneChange != 0 ? r.laneChange : r.pendingLaneChange;
  if (direction == 0) return;
  const double dt = run::TimeStepLength();
  const double minSpeed = behavior.minLateralSpeed / kLateralSpeedKmhPerMs;
  const bool stands = r.speed < minSpeed && r.speed + r.decidedAcceleration * dt < minSpeed;
  bool beside = false;
  if (stands) {
    const bool crossed = r.pendingRelativeTargetLane == 0;
    const Vordermaenner& leaders = crossed ? lists.own : direction < 0 ? lists.right : lists.left;
    for (const Vordermann* node = leaders.First(); node; node = node->next) {
      const TFahrzeug* l = node->element;
      if (!l || !l->isVehicle() || !l->simVehicle || l == &vehicle) continue;
      // The nearest vehicle ahead decides: those beyond it are further ahead
      // still. One not yet on the vehicle's link (on a connector that joins
      // the lane beside it) gives way to the vehicle moving over, and waits
      // for it: held for that one, both would wait for good. One on the road
      // the lane leads to (the link after the vehicle's connector) is waited
      // for while it drives on past: driving, it waits for nobody. Standing,
      // it may be waiting for the vehicle moving over in front of it. (An
      // entering car standing at the end of a roundabout's entry, moving
      // over to the inner lane, swept its front into a circulating car
      // creeping past on the circle link the entry joins; held for one that
      // stood, level with it and braked for its change, the two stood for
      // good.)
      const CLane* on = l->lane ? l->lane->GetLane() : nullptr;
      const CLink* itsLink = on ? on->GetLink() : nullptr;
      const bool joining = itsLink && itsLink != &link && itsLink->IsConnector() && itsLink->GetFromLink() != &link;
      const bool counts = itsLink == &link || (itsLink && !joining && l->simVehicle->speed >= minSpeed);
      beside = counts &&
               l->position - node->distanceOffset - l->simVehicle->length < vehicle.position + kStandingBesideClearM;
      break;
    }
  }
  if (beside) {
    r.lateralStep = 0.0;
  } else if (r.lateralStep == 0.0) {
    r.lateralStep = direction * dt / kSideMoveRuns;  // held before: the change goes on at its pace
  }
}

bool Pass::vehicleStep(TFahrzeug& vehicle, TFahrzeug* follower, int32_t laneNumber, uint32_t& count) {
  if (aborted()) return false;
  TSimFahrzeug* rp = vehicle.simVehicle;
  if (!rp) {
    kernelAssert(kSource, kLineNoRecord, kSignature);
    return true;
  }
  TSimFahrzeug& r = *rp;
  const double dt = run::TimeStepLength();
  r.movementDone = false;
  r.laneChangeStageDone = false;
  r.interactionDistance = -1.0;
  if (PtRunState* pt = r.ptRun.find()) pt->servedStopKey = 0;
  if (r.ignoresRed > 0) --r.ignoresRed;

  ++count;
  const CLinkBehaviorType* behaviorType = link.GetLinkBehaviorType();
  const CDrivingBehavior* behaviorPtr =
      behaviorType ? behaviorType->GetDrivingBehaviorForVehicleType(r.vehicleType) : nullptr;
  if (!behaviorPtr) return true;  // without a behaviour the vehicle keeps its last decision
  const CDrivingBehavior& behavior = *behaviorPtr;

  // Signal zone: the first signal head beyond the zone's downstream edge lies
  // within its upstream edge.
  r.inSignalZone = false;
  if (vehicle.lane) {
    const std::vector<double>& heads = vehicle.lane->signalHeadPositions();
    auto it = std::upper_bound(heads.begin(), heads.end(), vehicle.position - behavior.SafetyDistFactorSignalEnd);
    r.inSignalZone = it != heads.end() && *it < vehicle.position + behavior.SafetyDistFactorSignalStart;
  }

  const bool external = r.vehicleType && r.vehicleType->UsesExternalDriverModel();
  const bool hasLeft = laneNumber < laneCount;
  const bool hasRight = laneNumber > 1;

  lists.ReleaseAll();
  if (!CollectNeighbours(behavior, vehicle, laneNumber, laneCount, task.laneVector(), false, overtaking, task, hasLeft,
                         hasRight, lists))
    return false;
  if (lists.ownFollowers.First() && lists.ownFollowers.First()->element)
    r.followerNumber = lists.ownFollowers.First()->element->number;
  if (!overtaking && !external && !behavior.lateralRearCorrectionOn) lists.ownFollowers.ReleaseNodes();

  vehicle.laneNumber = laneNumber;
  if (r.externalControl > 0) return true;

  IntacLeaders(lists.own, vehicle, false, behavior, task);
  if (aborted()) return false;
  set_front_vehicle(lists.own, vehicle);
  const bool stateChanged = Fahrzustand(vehicle, lists.own, behavior, task);
  if (r.stopState == kStopStateHalted) {
    r.decidedAcceleration = 0.0;
    // Standing at its stop is standstill too, and the row is written when
    // the vehicle starts again from there.
    countTransitStandstill(vehicle, dt);
    return true;
  }

  const CDriverModelEntry* model = external ? driverModelOf(r) : nullptr;
  const bool decideHere = !(external && model && !model->WantsSuggestions());
  const DriverLimits limits = driverLimitsOf(vehicle, &behavior);
  TExpectedTrajectory bestTrajectory{};
  IntacData best;
  int32_t targetLane = laneNumber;
  bool laneChangeDecided = false;

  if (decideHere) {
    if (stateChanged) {
      IntacLeaders(lists.own, vehicle, false, behavior, task);
      if (aborted()) return false;
      set_front_vehicle(lists.own, vehicle);
    }
    InitRelationScratch(best);
    best.acceleration = kNoAccelerationYet;
    best.distance = behavior.LookAheadDistMax;
    const double desiredY = DesiredYPosOnLane(vehicle, lists.own, behavior, lists.left, lists.right);

    // Leaders: the smallest acceleration decides.
    Candidate c;
    bool evaluatedAny = false;
    for (Vordermann* node = lists.own.First(); node; node = node->next) {
      TFahrzeug* object = node->element;
      if (object && object->kind == kKindLaneConflict) {
        if (node->next || evaluatedAny) continue;
        object = nullptr;  // a conflict alone ahead: free driving
      }
      if (!evaluate(vehicle, object, node->distanceOffset, follower, behavior, limits, c)) return false;
      evaluatedAny = true;
      if (c.result.acceleration == best.acceleration && c.result.state != best.state &&
          reachOf(vehicle, bestTrajectory) > reachOf(vehicle, c.trajectory))
        best.acceleration += kEqualDecisionBonus;
      if (c.result.acceleration < best.acceleration) adopt(best, bestTrajectory, c, object);
    }

    stopBehindHardBrakingLeader(vehicle, limits, best, bestTrajectory);

    // Conflict objects: until a whole pass changes nothing. Each conflict
    // adapts this vehicle's trajectory once; the set of those that did is
    // the vehicle's own, not the link's.
    if (lists.own.Empty()) kernelAssert(kSource, kLineEmptyLeaders, kSignature);
    task.ClearSet();
    bool changed = true;
    for (int passes = 0; changed && passes < kMaxConflictPasses; ++passes) {
      changed = false;
      for (Vordermann* node = lists.own.First(); node; node = node->next) {
        TFahrzeug* conflict = node->element;
        if (!conflict || conflict->kind != kKindLaneConflict) continue;
        r.expectedTrajectory = bestTrajectory;
        double timeToConflict = -1.0;
        r.interactionState = best.state;
        TFahrzeug* next = nullptr;
        double nextOffset = 0.0;
        for (Vordermann* n = node->next; n; n = n->next) {
          if (n->element && (n->element->kind == kKindStopObject || n->element->kind == kKindReducedSpeedArea ||
                             n->element->kind == kKindLaneConflict))
            continue;
          next = n->element;
          nextOffset = n->distanceOffset;
          break;
        }
        if (check_conflict_area_gap(vehicle, *conflict, node->distanceOffset, true, timeToConflict, next, nextOffset))
          continue;
        if (!evaluate(vehicle, conflict, node->distanceOffset, follower, behavior, limits, c)) return false;
        const bool smaller = c.result.acceleration < best.acceleration;
        const bool nearer = c.result.acceleration == best.acceleration &&
                            c.result.distance - lengthOf(conflict) < best.distance - lengthOf(best.object);
        if (smaller || nearer) {
          if (timeToConflict > 0.0) append_acceleration_to_trajectory(c.trajectory, vehicle, limits, timeToConflict);
          adopt(best, bestTrajectory, c, conflict);
          changed = true;
        } else if (best.object && best.object->kind != kKindLaneConflict && !task.set().contains(conflict) &&
                   c.result.state != kIntacPass && adapt_trajectory(bestTrajectory, vehicle, *conflict, c.relation)) {
          task.set().insert(conflict);
          if (timeToConflict > 0.0) append_acceleration_to_trajectory(bestTrajectory, vehicle, limits, timeToConflict);
          changed = true;
        }
      }
    }

    int32_t direction = 0;
    // Without a lane beside it a vehicle cannot change lanes, so the lane
    // end and the leaders beside that only a lane change would use are not
    // looked up.
    const bool laneBeside = hasLeft || hasRight;
    if (isW99OrW74(behavior)) {
      double laneEnd = laneBeside && r.laneChange == 0 ? DistanceToLaneEnd(vehicle, laneNumber) : 0.0;
      bool mergeLeft = false;
      bool mergeRight = false;
      if (behavior.coopLaneChange && laneBeside)
        CooperativeLaneChangeCheck(lists.left, vehicle, behavior, lists.right, mergeLeft, mergeRight);
      double demanded = kNoAccelerationYet;
      if (r.laneChange == 0)
        laneChangeDecided = PruefeSpw(vehicle, best, hasLeft, hasRight, mergeLeft, mergeRight, lists, targetLane,
                                      follower, behavior, laneEnd, direction, demanded, task);
      if (laneChangeDecided) {
        if (aborted()) return false;
        r.laneChangeStartMarks = {0.0, 0.0};
        const double now = run::SimulationSecond();
        if (targetLane > laneNumber) {
          r.lastLaneChangeLeft = now;
        } else {
          r.lastLaneChangeRight = now;
        }
        write_lanechange(vehicle, follower, targetLane, lists);
      } else if (demanded < best.acceleration) {
        best.acceleration = std::max(demanded, -r.speed);
        best.object = lists.elementAhead;
        best.state = kIntacBrakeLC;
        best.distance = best.relation.dx;
        best.speedDifference = best.relation.dv;
        best.nearDistance = best.relation.ABX;
        bestTrajectory = TExpectedTrajectory{};
        bestTrajectory[0] = {best.acceleration, std::max(r.speed + best.acceleration, 0.0), kLaneChangeBrakeTime};
        bestTrajectory[1] = {0.0, std::max(r.speed + best.acceleration, 0.0), kForever};
      }
      RearEndLateralCorrection(behavior, vehicle, &lists.own, &lists.ownFollowers, &lists.left, &lists.leftFollowers,
                               &lists.right, &lists.rightFollowers);
      holdSidewaysBesideFollower(vehicle);
    }

    // A near priority-rule stop line keeps its rule in the record.
    r.waitingAtPriorityRule = nullptr;
    if (best.object && best.object->kind == kKindSignal && best.object->code == kCodePriorityStopLine &&
        best.distance <= kPriorityRuleReach)
      r.waitingAtPriorityRule = best.object->object.Get<CPriorityRule>();

    if (isW99OrW74(behavior)) laneEndConstraint(vehicle, behavior, limits, direction, best, bestTrajectory);
    if (isW99OrW74(behavior) && laneBeside && r.laneChange == 0 && !laneChangeDecided)
      letInFromBeside(vehicle, limits, best, bestTrajectory);

    IntacData adjacent = best;
    TExpectedTrajectory working = bestTrajectory;
    if (laneBeside) consider_adjacent_lanes(vehicle, behavior, hasLeft, hasRight, lists, adjacent, task, working);
    if (laneBeside && adjacent.acceleration < best.acceleration) {
      best.acceleration = adjacent.acceleration;
      best.distance = adjacent.relation.dx;
      best.speedDifference = adjacent.relation.dv;
      best.nearDistance = adjacent.relation.ABX;
      best.state = adjacent.state;
      best.object = adjacent.object;
      bestTrajectory = working;
    }

    r.decidedAcceleration = best.acceleration;
    r.gapToTarget = best.distance;
    r.speedDifference = best.speedDifference;
    r.desiredLeaderDistance = best.nearDistance;
    r.interactionState = best.state;
    r.interactionDistance = best.braking ? best.distance - best.brakedDistance : -1.0;
    r.expectedTrajectory = bestTrajectory;

    // Temporary lack of attention, never while closing up or braking hard.
    if (r.interactionState != kIntacCloseUp && r.interactionState != kIntacBrakeAX &&
        r.interactionState != kIntacBrakeZX) {
      if (r.attentionLossRemaining > 0.0) {
        r.decidedAcceleration = 0.0;
        r.attentionLossRemaining -= dt;
        r.interactionState = kIntacSleep;
      } else if (r.randomGenerator.GetRandomDouble() / dt < behavior.SleepProbability) {
        r.attentionLossRemaining = behavior.SleepDuration;
      }
    }

    if (isW99OrW74(behavior) && !external) holdSidewaysWhileStandingBeside(vehicle, behavior);

    r.targetNumber = best.object ? best.object->number : 0;
    r.targetObject = best.object ? GetElementObjectRef(*best.object) : CNetObjectRef::GetInvalidRef();
    if (!laneChangeDecided) y_pos_change(vehicle, desiredY, lists.ownFollowers, behavior);
    if (external) {
      const double v = r.speed;
      const double a = r.decidedAcceleration;
      double s = 0.0;
      if (a == 0.0) {
        s = dt * v;
      } else if (a >= kAccelerationZero - v / dt) {
        s = dt * dt * a / 2.0 + dt * v;
      } else {
        s = -v * v / (2.0 * a);
      }
      s = std::max(s, kMinDrivenDistance);
      const double width = vehicle.lane && vehicle.lane->GetLane() ? vehicle.lane->GetLane()->GetWidthAt(vehicle.position) : 0.0;
      if (r.laneChange != 0) {
        r.angle = std::atan(width * dt / kSideMoveRuns / s) * r.laneChange;
      } else {
        r.angle = std::atan(std::fabs(width * r.lateralStep) / s);
        if (r.lateralStep < 0.0) r.angle = -r.angle;
      }
    }
  }

  if (external) {
    const double decided = r.decidedAcceleration;
    lists.ReleaseAll();
    IntacLeaders(lists.own, vehicle, true, behavior, task);
    if (aborted()) return false;
    if (!CollectNeighbours(behavior, vehicle, laneNumber, laneCount, task.laneVector(), true, overtaking, task, hasLeft,
                           hasRight, lists))
      return false;
    DriverModelExchange(vehicle, lists, behavior, task);
    if (r.decidedAcceleration != decided) {
      const double a = r.decidedAcceleration;
      const double v = std::max(r.speed + a, 0.0);
      r.expectedTrajectory = TExpectedTrajectory{{{a, v, 1.0}, {0.0, v, kForever}}};
    }
  }

  // Waiting for a lane change that cannot be made.
  if (r.laneChangeWait > 0.0) {
    if (r.speed + r.decidedAcceleration > 0.0) {
      r.laneChangeWait = 0.0;
    } else {
      r.laneChangeWait += dt;
    }
    if (r.laneChangeWait > behavior.DiffusionTime) {
      AussetzAnmeldung(&vehicle, vehicle.position, task.spareChain());
      if (r.parkingLot && r.reservedParkingSpace >= 0) releaseReservedSpaces(*r.parkingLot, vehicle);
      char line[512];
      std::snprintf(line, sizeof line,
                    "Simulation time %.1f: After %.1f seconds of waiting for lane change the vehicle %" PRId32
                    " %s was removed from link %" PRIu32 " at position %.1f.",
                    run::SimulationSecond(), behavior.DiffusionTime, vehicle.number, routeText(r).c_str(),
                    link.GetNo(), vehicle.position);
      writeRuntimeWarningText(line);
      r.checkRoute = false;
      r.removedWithoutArriving = true;
    }
  }

  countTransitStandstill(vehicle, dt);
  return true;
}

// The pass over a link that holds a vehicle. Kept out of line: its set-up
// (saved registers, the pass's lists) is then paid only where it runs.
[[gnu::noinline]] void passOverLink(const CLink& link, TaskSpecificData& task, uint32_t& count) {
  Pass pass(link, task);
  pass.laneCount = static_cast<int32_t>(link.GetLanes().size());
  task.ResizeLaneVector(static_cast<std::size_t>(pass.laneCount) + 1);
  const CLinkBehaviorType* behaviorType = link.GetLinkBehaviorType();
  const CDrivingBehavior* defaultBehavior = behaviorType ? behaviorType->GetDefaultDrivingBehavior() : nullptr;
  pass.overtaking = defaultBehavior && defaultBehavior->OvertakingIsPossible();

  std::vector<LaneCursor>& cursors = task.laneVector();
  for (int32_t lane = 1; lane <= pass.laneCount; ++lane) {
    auto* record = link.GetLanes()[static_cast<std::size_t>(lane - 1)]->GetSimDataAs<simdata::CLaneSimData>();
    if (!record) continue;
    LaneCursor& cursor = cursors[static_cast<std::size_t>(lane)];
    cursor.current = record->tail();
    cursor.nextUpstream = nextVehicleUpstream(record->tail());
    cursor.active = cursor.nextUpstream && !cursor.nextUpstream->isSentinel();
  }
  if (pass.aborted()) return;

  for (;;) {
    int32_t chosen = 0;
    double bestPosition = kBelowAnyPosition;
    bool anyActive = false;
    for (int32_t lane = 1; lane <= pass.laneCount; ++lane) {
      const LaneCursor& cursor = cursors[static_cast<std::size_t>(lane)];
      if (!cursor.active) continue;
      anyActive = true;
      if (cursor.nextUpstream->position >= bestPosition) {
        bestPosition = cursor.nextUpstream->position;
        chosen = lane;
      }
    }
    if (!anyActive) break;
    if (chosen == 0) {
      kernelAssert(kSource, kLineNoActiveLane, kSignature);
      break;
    }
    LaneCursor& cursor = cursors[static_cast<std::size_t>(chosen)];
    TFahrzeug* vehicle = cursor.nextUpstream;
    cursor.current = vehicle;
    cursor.nextUpstream = nextVehicleUpstream(vehicle);
    if (!cursor.nextUpstream || cursor.nextUpstream->isSentinel()) cursor.active = false;
    if (!vehicle->isVehicle()) continue;
    if (!pass.vehicleStep(*vehicle, cursor.nextUpstream, chosen, count)) break;
  }
  pass.lists.ReleaseAll();
}

}  // namespace

void BerechneStrecke(const CLink& link, TaskSpecificData& task, uint32_t& count) {
  // Most links hold no vehicle in a step (connectors above all).
  for (const auto& lane : link.GetLanes())
    if (const auto* record = lane->GetSimDataAs<simdata::CLaneSimData>(); record && record->vehicleCount() > 0)
      return passOverLink(link, task, count);
}

double DistanceToLaneEnd(const TFahrzeug& vehicle, int32_t laneNumber) {
  const TSimFahrzeug* record = vehicle.simVehicle;
  if (!record) return 0.0;
  if (!record->route && !record->routePosition) {
    const TSpurInfo info = RoutelessSpurInfo(vehicle, laneNumber);
    return RoutelessLaneEnds(info) ? info.distance - vehicle.position : 0.0;
  }
  if (!record->route) return 0.0;
  const TStreckenfolge* element = record->route->link ? record->route : record->alternativeElements;
  if (!element) return 0.0;
  return AktSpurInfo(element, laneNumber, record->routePosition, true).distance - vehicle.position;
}

}  // namespace zolvan::kernel
