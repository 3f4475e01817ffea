#include "kernel/conflicts/conflict_area_gap.h"

#include "kernel/following/car_following.h"
#include "kernel/following/expected_trajectory.h"
#include "kernel/following/interaction_helpers.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "simdata/route_positions.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/opcore/link_chain.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zolvan::kernel {
namespace {

constexpr const char* kSource = "interakt";
constexpr const char* kSignature =
    "bool check_conflict_area_gap(TFahrzeug*, TFahrzeug*, double, bool, double&, TFahrzeug*, double)";
// Merging safety distance: factor x kMergeGapPerRootSpeed x sqrt(speed) +
// kMergeStandstillGapM x min(factor, 1), m, with the speed in m/s.
constexpr double kMergeGapPerRootSpeed = 3.5;
constexpr double kMergeStandstillGapM = 0.5;
// A commitment mark this far from the one a zone would set was made at
// another zone, m.
constexpr double kSameMarkM = 0.01;
// How far a vehicle stopping at a zone may creep into it, m, and how slowly,
// m/s, and still count as before it.
constexpr double kOvershootM = 0.5;
constexpr double kCreepSpeed = 2.0;
// A vehicle leaving across the lane beside it this close to the zone waits
// there, m.
constexpr double kLeaverWaitsWithinM = 5.0;
// Without a network the run has no period: nothing is ever "never".
constexpr double kNoPeriodS = std::numeric_limits<double>::max();

const CLink* linkOf(const TFahrzeug& element) {
  return element.lane && element.lane->GetLane() ? element.lane->GetLane()->GetLink() : nullptr;
}

double lengthOf(const TFahrzeug* element) {
  return element && element->simVehicle ? element->simVehicle->length : 0.0;
}

double simulationPeriod() {
  const CNetwork* network = GetGlobalNetwork();
  return network ? static_cast<double>(network->GetSimulation().simPeriod) : kNoPeriodS;
}

// Distance (m) a vehicle at `speed` (m/s) needs to stop at `deceleration`
// (m/s², negative); infinite when it does not brake.
double stoppingDistance(double speed, double deceleration) {
  if (speed <= 0.0) return 0.0;
  if (deceleration >= 0.0) return std::numeric_limits<double>::infinity();
  return speed * speed / (2.0 * -deceleration);
}

// Everything the rules read, gathered once per call.
struct Check {
  TFahrzeug& vehicle;
  TSimFahrzeug& record;
  const TFahrzeug& marker;
  const TFahrzeug& other;
  const simdata::CLaneConflictSimData& lanes;
  const CConflictArea& area;
  LaneConflictType type;
  bool rightOfWay;
  bool commitAllowed;
  double offset;
  double& timeOut;
  const TFahrzeug* next;
  double nextOffset;
  double d = 0.0;      // m, front to the zone's end
  double zone = 0.0;   // m, zone length on the vehicle's lane
  double otherZone = 0.0;
  double period = 0.0;
  double tClear = 0.0;  // s, rear leaves the zone

  // s, when the front reaches the zone start. Worked out on first use: most
  // checks with the right of way end without comparing it with any entry.
  double tEnter() const {
    if (!tEnterKnown) {
      tEnterCache = time_when_vehicle_passes(vehicle, d - zone, period);
      tEnterKnown = true;
    }
    return tEnterCache;
  }
  mutable double tEnterCache = 0.0;
  mutable bool tEnterKnown = false;

  bool never(double t) const { return t > period; }
  double length() const { return record.length; }

  // The odometer reading at which the rear will have left the zone; true.
  bool commit() {
    record.conflictGapOdometer = std::max(record.conflictGapOdometer, record.odometer + length() + d);
    return true;
  }
  bool canStopBeforeZone() const { return CanStopBefore(vehicle, d - zone); }
  // Braking as hard as it can: rather than drive into someone.
  bool canStopAtFullBraking() const { return stoppingDistance(record.speed, record.maxDecelerationCache) < d - zone; }

  // Whether the object behind the zone stands in a queue that leaves the
  // vehicle too little room to clear the zone.
  bool blockedBehindZone() const {
    const double room = next ? (next->position - nextOffset) - (marker.position - offset) - lengthOf(next)
                             : kNoNextObjectRoomM;
    if (room >= length() + kRoomBehindZoneM || !next || !next->isVehicle() || !next->simVehicle) return false;
    const TSimFahrzeug& n = *next->simVehicle;
    return n.speed < kQueuedSpeed && n.speed <= kQueuedDesiredShare * n.previousDesiredSpeed;
  }

  // Whether the route of the other lane's vehicle passes the other marker's
  // link between `from` and `to` (m on that link), judged from its rear. A
  // vehicle without route may go anywhere, so it counts.
  bool routePasses(const TFahrzeug& v, double from, double to) const {
    const CLink* link = linkOf(other);
    if (!v.simVehicle || !v.simVehicle->route || !link) return true;
    return RouteCoversRange(*v.simVehicle, link, from, to, v.position - lengthOf(&v));
  }

  void setTimeOut(const LaneConflictGap& e) { timeOut = never(e.out) ? -1.0 : e.out; }
};

// Path links of a dynamic-assignment path looked at beyond the one the
// vehicle drives on; a route going on beyond them may pass anywhere.
constexpr int kPathLinksAhead = 8;

}  // namespace

bool RouteCoversRange(const TSimFahrzeug& record, const CLink* link, double from, double to, double rear) {
  // A vehicle on a dynamic-assignment path holds only its present path
  // link's elements in `route`; the path goes on with the next path links'
  // sequences, each starting on the link the one before ends on.
  TStreckenfolge* e = record.route;
  TListeLinks* path = record.routePosition;
  double entry = rear;
  int pathLinks = 0;
  while (e) {
    const CLink* on = e->link;
    if (!on) return true;
    const double exit = von_x_naechste_verbindung(e, on->GetLength());
    if (on == link && from < exit && to > entry) return true;
    // Over the elements on this link, into the next path link where a
    // sequence ends.
    const TStreckenfolge* last = e;
    for (;;) {
      if (e->next) {
        e = e->next;
      } else if (path && path->next && path->next->pathLink && path->next->pathLink->linkSequence) {
        if (++pathLinks > kPathLinksAhead) return true;
        path = path->next;
        e = path->pathLink->linkSequence;
      } else {
        return false;
      }
      if (e->link != on) break;
      last = e;
    }
    entry = nach_x_naechste_verbindung(last);
  }
  return false;
}

namespace {

// When the listed vehicle may enter the zone at the earliest, s. One committed
// through the zone drives on through it as soon as whatever it brakes for
// before it has gone: its listed time, which follows its braking, may come
// too late; while it moves it may come at the speed it drives.
double earliestIn(const LaneConflictGap& e, double otherZone) {
  if (!e.committed || !e.vehicle || !e.vehicle->simVehicle || !(e.vehicle->simVehicle->speed > 0.0)) return e.frontIn;
  const double atSpeed = run::SimulationSecond() + std::max(e.gap - otherZone, 0.0) / e.vehicle->simVehicle->speed;
  return std::min(e.frontIn, atSpeed);
}

// Whether both times overlap: the other is in the zone when the vehicle
// enters, and the vehicle is in it when the other enters.
bool overlaps(const Check& c, const LaneConflictGap& e) {
  return e.out > c.tEnter() && c.tClear > earliestIn(e, c.otherZone);
}

// Whether the marker's list holds crowds of pedestrians (entries without
// vehicle) that cross the other lane, a pedestrian link.
bool listsCrowds(const Check& c) {
  const simdata::GapListSource& source =
      &c.marker == c.lanes.firstMarker() ? c.lanes.FirstSource() : c.lanes.SecondSource();
  return source.otherOnPedestrianLink;
}

bool isCrowd(const LaneConflictGap& e) { return e.vehicle == nullptr; }

// Whether the pedestrians of the other lane (a pedestrian link) have the
// right of way over the vehicle's lane.
bool pedestriansHaveRightOfWay(const Check& c) { return listsCrowds(c) && c.lanes.GetRightOfWay(&c.other); }

// Whether the listed vehicle will not stop before the zone: it could no
// longer (braking at its hardest, no harder than 4.6 m/s²), or it has
// committed itself to drive through a zone that reaches beyond this one's
// start.
bool cannotStopBeforeZone(const Check& c, const LaneConflictGap& e) {
  if (e.committed) return true;
  const TSimFahrzeug& o = *e.vehicle->simVehicle;
  const double b = std::max(o.maxDecelerationCache, kOtherStopDecelLimit);
  return e.gap - c.otherZone < stoppingDistance(o.speed, b);
}

// The entry as the rules read it. A listed vehicle that stopped at the
// zone's start and crept a little past it counts as before the zone, as the
// vehicle itself does in that case; while it expects to stand there for the
// rest of the run it comes never. Counted as in the zone, it and the
// vehicle would wait for each other for good: an outer-lane car of a
// roundabout that stopped at the zone where an inner-lane car leaves across
// its lane, and the leaving car waiting for it.
LaneConflictGap asRead(const Check& c, const LaneConflictGap& e) {
  const double into = c.otherZone - e.gap;
  if (!e.vehicle || !e.vehicle->simVehicle || !(into > 0.0) || !(e.vehicle->simVehicle->speed < kCreepSpeed) ||
      !c.never(e.out))
    return e;
  // One that stands in the zone waiting for the vehicle itself (held behind
  // it as its leader) comes only once the vehicle has gone.
  const bool waitsForVehicle = e.vehicle->simVehicle->targetNumber == c.vehicle.number;
  const bool creptIn = into < kOvershootM;
  // One committed through the zone drives on as soon as it can, wherever it
  // stands; but not while it stands crept a little past the start, held
  // behind the vehicle itself: it waits for the vehicle. Read as in the
  // zone, each waited for the other for good: a car leaving a roundabout's
  // inner lane, committed across the outer lane, and an outer-lane car that
  // had stopped for it with its front a few centimetres into the zone.
  if (e.committed ? !(creptIn && waitsForVehicle) : !(creptIn || waitsForVehicle)) return e;
  LaneConflictGap held = e;
  held.gap = c.otherZone;
  held.frontIn = c.period + 1.0;
  return held;
}

// Whether anyone listed is expected at the zone within the period: a zone
// kept free for those who all stand (queued, or giving way themselves) is
// kept free for nobody.
bool someoneExpected(const Check& c) {
  for (const LaneConflictGap& e : GapListOf(c.marker))
    if (!c.never(e.frontIn)) return true;
  return false;
}

// Whether the other lane leaves the vehicle's own link beside it (the exit
// of a roundabout's inner lane across the outer one) and one who leaves by
// it has come up to the zone. It leaves only once the zone is clear: a
// vehicle standing in it, queued behind, would hold it there and the queue
// on its own lane behind it, which may reach round to the vehicle's queue.
bool leaverWaitsBeside(const Check& c) {
  const CLink* otherLink = linkOf(c.other);
  if (!otherLink || !otherLink->IsConnector() || otherLink->GetFromLink() != linkOf(c.vehicle)) return false;
  const double otherEnd = c.other.position;
  const double otherStart = otherEnd - c.otherZone;
  for (const LaneConflictGap& e : GapListOf(c.marker)) {
    if (!e.vehicle || !e.vehicle->simVehicle) continue;
    if (e.gap - c.otherZone < kLeaverWaitsWithinM && c.routePasses(*e.vehicle, otherStart, otherEnd)) return true;
  }
  return false;
}

// A vehicle moving over into a lane that has the right of way where another
// lane merges into it, judged before it is in that lane (a check without the
// right to commit). Those merging yield to the lane's own vehicles and to
// ones changing into it, but only while they can still stop: one already in
// the zone, or too close to stop before it, merges whatever turns up beside
// it. Moving over then would put the vehicle alongside it in the lane they
// both run into (a circulating car moving to a roundabout's outer lane just
// as an entering car merges into that lane), so the change waits until that
// one is through.
bool mergerComesBeside(const Check& c) {
  for (const LaneConflictGap& listed : GapListOf(c.marker)) {
    const LaneConflictGap e = asRead(c, listed);
    if (!e.vehicle || !e.vehicle->simVehicle || e.vehicle == &c.vehicle) continue;
    const bool inZone = e.gap - c.otherZone < 0.0;
    if ((inZone || cannotStopBeforeZone(c, e)) && overlaps(c, e)) return true;
  }
  return false;
}

// The vehicle's lane has the right of way.
bool withRightOfWay(Check& c) {
  if (c.type == LaneConflictTypeMerging && !c.commitAllowed) return !mergerComesBeside(c);
  if (c.type != LaneConflictTypeCrossing) return true;
  const double u = c.record.desiredSpeedQuantile;
  // A driver who keeps out of a zone it cannot clear keeps it free for
  // those who cross. Where all of them stand, waiting holds up only the
  // vehicle and those behind it; round a roundabout whose outer lane is
  // queued all the way, every vehicle would keep its zone free for good,
  // each waiting for the one ahead to move on.
  if (u < c.area.avoidBlocking && someoneExpected(c)) {
    if (c.never(c.tClear)) return false;
    if (c.blockedBehindZone()) return false;
  }
  if (c.blockedBehindZone() && leaverWaitsBeside(c)) return false;
  const double x = c.area.yieldExtension;
  const double otherEnd = c.other.position;
  const double otherStart = otherEnd - c.otherZone;
  const bool crowds = listsCrowds(c);
  const double now = run::SimulationSecond();
  for (const LaneConflictGap& listed : GapListOf(c.marker)) {
    const LaneConflictGap e = asRead(c, listed);
    // Pedestrians who yield step onto the crossing only when they clear it
    // in time; whoever is on it already is not run over.
    if (crowds && isCrowd(e)) {
      if (e.frontIn <= now && overlaps(c, e) && c.canStopBeforeZone()) {
        c.setTimeOut(e);
        return false;
      }
      continue;
    }
    if (!e.vehicle || !e.vehicle->simVehicle) continue;
    const bool onRouteBeyondExtension = x > 0.0 ? c.routePasses(*e.vehicle, otherStart + x, otherEnd) : true;
    const double effectiveZone = onRouteBeyondExtension ? c.otherZone : c.otherZone - x;
    if (e.gap - effectiveZone < 0.0 && overlaps(c, e)) {
      c.setTimeOut(e);
      return false;
    }
    const bool onRoute = x > 0.0 ? onRouteBeyondExtension : c.routePasses(*e.vehicle, otherStart, otherEnd);
    if (!onRoute) continue;
    if (cannotStopBeforeZone(c, e) && overlaps(c, e)) {
      c.setTimeOut(e);
      return false;
    }
  }
  return true;
}

// The vehicle leaves its lane part-way along its link (an inner lane's exit
// from a roundabout) across the lane beside it. Those on that lane are no
// vehicles it follows, and they do not see it as one at the end of their
// lane: the two decide at the zone. The vehicle goes ahead of those who can
// still stop before the zone and marks itself committed so that they stop
// for it; it waits for one who could no longer stop, as long as it can
// stop itself, its mark set or not. (Waiting for a gap in
// a busy outer lane, the inner lane behind it would stand, and with it the
// entries that feed it.) It leaves at a shallow angle, in the direction the
// others drive: one still in the zone is one it would run into from behind
// or beside, however soon it is expected out, so it waits until the zone
// is clear, committed or not.
bool leavesAcrossBeside(Check& c, bool committed) {
  bool goesFirst = false;
  for (const LaneConflictGap& listed : GapListOf(c.marker)) {
    const LaneConflictGap e = asRead(c, listed);
    if (!e.vehicle || !e.vehicle->simVehicle || e.vehicle->lane == c.vehicle.lane) continue;
    const bool inZone = e.gap - c.otherZone < 0.0;
    if (inZone || (cannotStopBeforeZone(c, e) && (!committed || c.canStopAtFullBraking()))) {
      c.setTimeOut(e);
      return false;
    }
    if (!committed && overlaps(c, e)) goesFirst = true;
  }
  return goesFirst && c.commitAllowed ? c.commit() : true;
}

// A vehicle committed to drive through a zone that reaches beyond this one's
// start stops for nobody approaching this one, but it does not drive into
// someone already in the zone, nor into someone who will not stop before the
// zone either, as long as it can still stop. (Two left turns from opposite
// sides, each committed to pass in front of the other's opposite traffic,
// would otherwise turn into each other; so would one with the right of way,
// committed at a zone before this one, and one that yields here but could
// no longer stop.) Where the vehicle has the right of way, one that yields
// and has come to a stop counts as stopping: it waits, in turn, for this one.
// One that stopped at the zone's start and crept a little past it counts as
// before the zone, as everywhere else: counted as in it, it and the vehicle
// would wait for each other for good (a left turner, committed at the
// opposite straight lanes and halted for them just past the start of the
// zone it shares with its own arm's straight lane, and a lorry on that lane
// that braked for it and stopped just past the start of its own side).
bool committedMustWait(Check& c) {
  const bool yields = c.lanes.GetRightOfWay(&c.other);
  const double now = run::SimulationSecond();
  for (const LaneConflictGap& listed : GapListOf(c.marker)) {
    const LaneConflictGap e = asRead(c, listed);
    const bool crowd = listsCrowds(c) && isCrowd(e);
    if (!crowd && (!e.vehicle || !e.vehicle->simVehicle)) continue;
    if (!overlaps(c, e)) continue;
    const bool inZone = crowd ? e.frontIn <= now : e.gap - c.otherZone < 0.0;
    const bool comesIn = !crowd && cannotStopBeforeZone(c, e) && (yields || e.vehicle->simVehicle->speed > 0.0);
    if (inZone || (comesIn && c.canStopAtFullBraking())) {
      c.setTimeOut(e);
      return true;
    }
  }
  return false;
}

// Pass: the vehicle goes. Wait: it stops before the zone. Next: the entry
// does not hold it up. Ahead: it goes before this entry with the gaps it
// needs; entries further up the list (listed by distance, not by time: one
// nearer may be slowing down to stop while one behind it comes on) must
// let it go too.
enum class Verdict { Pass, Wait, Next, Ahead };

// A listed vehicle reaches the zone first.
Verdict otherArrivesFirst(const Check& c, const LaneConflictGap& e, LaneConflictType type) {
  const double frontGap = c.area.GetFrontGapForVehicleType(c.record.vehicleType);
  if (frontGap + e.out < c.tEnter()) return Verdict::Next;
  switch (type) {
    case LaneConflictTypeCrossing:
      return Verdict::Wait;
    case LaneConflictTypeMerging:
      return frontGap + e.rearIn < c.tEnter() ? Verdict::Next : Verdict::Wait;
    default:
      kernelAssert(kSource, __LINE__, kSignature);
      return Verdict::Next;
  }
}

// The vehicle reaches a crossing zone before the listed vehicle.
Verdict aheadAtCrossing(Check& c, const LaneConflictGap& e) {
  const double rearGap = c.area.GetRearGapForVehicleType(c.record.vehicleType);
  if (c.tClear < e.frontIn - rearGap) return Verdict::Ahead;
  const double fullBraking = stoppingDistance(c.record.speed, c.record.maxDecelerationCache);
  if (c.tClear < e.frontIn && c.d - c.zone < fullBraking) return Verdict::Pass;
  if (!c.commitAllowed || c.canStopBeforeZone()) return Verdict::Wait;
  // One committed through the zone stops for nobody on its way in: going in
  // front of it would drive into it, so the vehicle brakes as hard as it must.
  if (e.committed) return Verdict::Wait;
  c.commit();
  return Verdict::Pass;
}

// The vehicle reaches a merging zone before the listed vehicle.
Verdict aheadAtMerge(Check& c, const LaneConflictGap& e) {
  const TSimFahrzeug& o = *e.vehicle->simVehicle;
  // Two vehicles waiting for each other at a merge: the one that has stood
  // longer goes, on equal times the lower number.
  if (o.speed < kStoppedAtMergeSpeed && !c.lanes.GetRightOfWay(&c.other)) {
    if (o.standstillTime < c.record.standstillTime ||
        (o.standstillTime == c.record.standstillTime && c.vehicle.number < e.vehicle->number))
      return Verdict::Ahead;
  }
  const double dt = time_when_vehicle_passes(c.vehicle, c.d - c.zone + c.length(), c.period) - run::SimulationSecond();
  double s = 0.0;
  double w = 0.0;
  get_expected_x_v(*e.vehicle, dt, e.trajectory, o.speed, s, w);
  const double f = c.area.GetSafetyDistFactorForVehicleType(c.record.vehicleType);
  if (f * kMergeGapPerRootSpeed * std::sqrt(std::max(w, 0.0)) + kMergeStandstillGapM * std::min(f, 1.0) <
      e.gap - s - c.otherZone)
    return Verdict::Ahead;
  if (!c.commitAllowed) return Verdict::Wait;
  return c.canStopBeforeZone() ? Verdict::Wait : Verdict::Pass;
}

// A crowd of pedestrians at a crossing where they have the right of way
// (their crowds list those waiting at the kerb as about to step on). The
// vehicle stops for everyone on the crossing when it would get there, and
// for everyone about to step on before it has left it, as long as it can
// still stop before the crossing; one that can no longer stop goes on: the
// pedestrians' line at the kerb holds them while a vehicle cannot stop.
Verdict atPriorityCrossing(Check& c, const LaneConflictGap& e) {
  const double frontGap = c.area.GetFrontGapForVehicleType(c.record.vehicleType);
  const double rearGap = c.area.GetRearGapForVehicleType(c.record.vehicleType);
  if (frontGap + e.out < c.tEnter()) return Verdict::Next;  // gone before the vehicle gets there
  const bool onCrossing = e.frontIn <= run::SimulationSecond();
  if (onCrossing) return Verdict::Wait;
  if (c.tClear < e.frontIn - rearGap) return Verdict::Next;  // the vehicle is through before they come
  if (c.canStopBeforeZone()) return Verdict::Wait;
  if (!c.commitAllowed) return Verdict::Wait;
  c.commit();
  return Verdict::Pass;
}

// The vehicle's lane yields.
bool withoutRightOfWay(Check& c) {
  if (c.d > c.lanes.GetVisibility(&c.marker) + c.zone) return false;
  // A vehicle that gives way does not drive into a crossing zone it cannot
  // leave, the room behind it taken by a queue (the inner lane of a
  // roundabout that an entry merges into right after crossing the outer
  // one): it would stand across the lane it gives way to, and those on it
  // would wait for it while it waits for those beyond. Rather, it brakes as
  // hard as it can.
  if (c.type == LaneConflictTypeCrossing && c.blockedBehindZone() && c.canStopAtFullBraking()) return false;
  const double u = c.record.desiredSpeedQuantile;
  const bool anticipates = u > 1.0 - c.area.anticipRoutes;
  const CLink* ownLink = linkOf(c.vehicle);
  const GapListRange entries = GapListOf(c.marker);
  const bool crowds = listsCrowds(c);
  const bool pedestrianPriority = pedestriansHaveRightOfWay(c);
  std::size_t ignored = 0;
  bool goesAhead = false;
  for (const LaneConflictGap& listed : entries) {
    const LaneConflictGap e = asRead(c, listed);
    if (crowds && isCrowd(e) && pedestrianPriority) {
      ++ignored;
      const Verdict verdict = atPriorityCrossing(c, e);
      if (verdict != Verdict::Next) return verdict == Verdict::Pass;
      continue;
    }
    if (crowds && isCrowd(e)) {
      // Pedestrians with the right of way: the vehicle waits for every crowd
      // that is on the crossing or reaches it before the vehicle has left
      // it, as for a crossing vehicle. The crowds are all listed, so they do
      // not count towards an incomplete list.
      ++ignored;
      // Crowds are listed in time order: the first the vehicle goes before
      // is the next to come.
      const Verdict verdict =
          e.frontIn <= c.tEnter() ? otherArrivesFirst(c, e, LaneConflictTypeCrossing) : aheadAtCrossing(c, e);
      if (verdict != Verdict::Next) return verdict == Verdict::Pass || verdict == Verdict::Ahead;
      continue;
    }
    if (!e.vehicle || !e.vehicle->simVehicle) {
      ++ignored;
      continue;
    }
    if (linkOf(*e.vehicle) == ownLink) return true;
    if (anticipates && !c.routePasses(*e.vehicle, c.other.position - c.otherZone, c.other.position)) {
      ++ignored;
      continue;
    }
    Verdict verdict = Verdict::Next;
    if (e.frontIn <= c.tEnter()) {
      verdict = otherArrivesFirst(c, e, c.type);
    } else if (c.type == LaneConflictTypeCrossing) {
      verdict = aheadAtCrossing(c, e);
    } else if (c.type == LaneConflictTypeMerging) {
      verdict = aheadAtMerge(c, e);
    } else {
      kernelAssert(kSource, __LINE__, kSignature);
    }
    if (verdict == Verdict::Ahead) {
      goesAhead = true;
      continue;
    }
    if (verdict != Verdict::Next) return verdict == Verdict::Pass;
  }
  // Ahead of a listed vehicle with the gaps it needs, and no other listed one
  // holds it up: those beyond the list come later still.
  if (goesAhead) return true;

  const std::size_t relevant = entries.size() - ignored;
  if (relevant > kFullyVisibleGapList) {
    // The list may not show every approaching vehicle: go only when it is too
    // late to stop.
    if (!c.commitAllowed || c.canStopBeforeZone()) return false;
    return c.type != LaneConflictTypeCrossing ? true : c.commit();
  }
  if (c.type == LaneConflictTypeMerging) return true;
  if (c.never(c.tClear)) {
    if (!c.commitAllowed || c.canStopBeforeZone()) return false;
    return c.commit();
  }
  return !c.blockedBehindZone();
}

}  // namespace

bool CreptIntoZoneAndStays(const LaneConflictGap& e, double otherZone) {
  const double into = otherZone - e.gap;
  return e.vehicle && e.vehicle->simVehicle && !e.committed && into > 0.0 && into < kOvershootM &&
         e.vehicle->simVehicle->speed < kCreepSpeed && e.out > simulationPeriod();
}

bool check_conflict_area_gap(TFahrzeug& vehicle, TFahrzeug& marker, double offset, bool commitAllowed,
                             double& timeOut, TFahrzeug* next, double nextOffset) {
  timeOut = -1.0;
  const CLaneConflict* conflict = marker.simVehicle ? marker.simVehicle->laneConflict : nullptr;
  const auto* lanes = conflict ? conflict->GetSimDataAs<simdata::CLaneConflictSimData>() : nullptr;
  const CConflictArea* area = marker.object.Get<CConflictArea>();
  if (!vehicle.simVehicle || !lanes || !area || (&marker != lanes->firstMarker() && &marker != lanes->secondMarker())) {
    kernelAssert(kSource, __LINE__, kSignature);
    return true;
  }
  const LaneConflictType type = conflict->GetType();
  if (type != LaneConflictTypeCrossing && type != LaneConflictTypeMerging) return true;
  const TFahrzeug& other = *lanes->GetOtherVehicle(&marker);
  // A zone on the vehicle's own lane lies behind it or is its own to drive
  // through. One on another lane of its link lies beside it: the vehicle
  // leaves its lane part-way along the link across that lane.
  const bool besideOwnLink = linkOf(other) == linkOf(vehicle);
  if (besideOwnLink && other.lane == vehicle.lane) return true;

  Check c{vehicle, *vehicle.simVehicle, marker, other, *lanes, *area, type, lanes->GetRightOfWay(&marker),
          commitAllowed, offset, timeOut, next, nextOffset};
  c.d = marker.position - vehicle.position - offset;
  c.zone = lengthOf(&marker);
  c.otherZone = lengthOf(&other);
  c.period = simulationPeriod();
  c.tClear = time_when_vehicle_passes(vehicle, c.d + c.length(), c.period);

  TSimFahrzeug& r = c.record;
  const bool mayCommitAtCrossing = type == LaneConflictTypeCrossing && !c.rightOfWay && commitAllowed;
  // A vehicle stopping at the zone's start may creep a little past it; it is
  // not in the zone for that, and still stops for whoever it must.
  const bool creptIn = c.zone - c.d < kOvershootM && r.speed < kCreepSpeed;
  if (c.d < c.zone && !creptIn) {
    // Already inside: a vehicle that may stand there for ever keeps the zone
    // for itself until its rear is out.
    if (mayCommitAtCrossing && c.never(c.tClear)) r.conflictGapOdometer = r.odometer + c.length() + c.d;
    return true;
  }
  const bool committed = r.conflictGapOdometer > r.odometer + c.d - c.zone;
  if (besideOwnLink) return leavesAcrossBeside(c, committed);
  if (committed) {
    // Committed at this zone, the vehicle goes on whatever turns up. A
    // commitment made at another zone that reaches over this one does not
    // let it drive into someone here, nor merge in front of those it yields
    // to while it can still stop.
    // A check without the right to commit looks at a zone of the lane beside
    // (a lane change): the commitment, made on the own lane, was made at
    // another zone, however level with this one the lanes of one link put
    // it. Read as made here, it would let a car move over into someone
    // standing in the zone beside (inside a junction, where the zones of
    // two lanes crossing the same movement lie side by side).
    const bool atOtherZone =
        !commitAllowed || std::abs(r.conflictGapOdometer - (r.odometer + c.d + c.length())) > kSameMarkM;
    if (atOtherZone && type == LaneConflictTypeCrossing && committedMustWait(c)) return false;
    if (atOtherZone && type == LaneConflictTypeMerging && lanes->GetRightOfWay(&other) && c.canStopBeforeZone())
      return withoutRightOfWay(c);
    if (mayCommitAtCrossing) c.commit();
    return true;
  }
  return c.rightOfWay ? withRightOfWay(c) : withoutRightOfWay(c);
}

}  // namespace zolvan::kernel
