#include "kernel/step/rear_end.h"

#include "kernel/step/interaction_seam.h"
#include "simdata/records/vehicle_calls.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/world_point.h"
#include "platform/zutils/post_assert.h"
#include "kernel/step/clock.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "fahren";
constexpr double kSnapDistanceSquared = 5.0;  // m²
constexpr double kLaneCentre = 0.5;
constexpr double kDirectionProbe = 1.0;       // m, to find the lane direction when no other is known
constexpr double kTiny = 1e-9;                // m
// Moving sideways turns a body at most this much to its lane, and swings
// the overhang behind its rear joint out by at most kMaxTailSwing.
constexpr double kMaxSidewaysAngle = 20.0 * std::numbers::pi / 180.0;  // rad
constexpr double kMaxTailSwing = 0.5;                                   // m

enum PointIndex { kGuide = 0, kFrontJoint = 1, kRearJoint = 2, kFrontReference = 3, kRearReference = 4 };

CWorldPoint toPoint(const std::array<double, 3>& p) { return {p[0], p[1], p[2]}; }
std::array<double, 3> toArray(const CWorldPoint& p) { return {p.x, p.y, p.z}; }

CWorldPoint unitOr(const CWorldPoint& v, const CWorldPoint& fallback) {
  const double length = v.Length3D();
  return length > kTiny ? v / length : fallback;
}

// The lane and link position of a point `x` behind the front: the oldest
// passed lane that the point still lies on, else the vehicle's own lane.
struct LanePoint {
  const CLane* lane = nullptr;
  double x = 0.0;
  double laneOffset = 0.0;
};

LanePoint lanePointOf(const TFahrzeug& vehicle, double x) {
  const TSimFahrzeug& r = *vehicle.simVehicle;
  const double behind = vehicle.position - x;
  for (int32_t i = 0; i < r.ringCount; ++i) {
    const PassedLane& entry = r.passedLanes[static_cast<std::size_t>((r.ringStart + i) % kPassedLanesRingSize)];
    if (entry.lane && r.odometer < entry.releaseOdometer - r.length + behind)
      return {entry.lane->GetLane(), x - entry.startOffset, static_cast<double>(entry.laneOffset)};
  }
  return {vehicle.lane ? vehicle.lane->GetLane() : nullptr, x, 0.0};
}

// Backward direction of the lane at the point, for points without a history.
CWorldPoint backwardLaneDirection(const LanePoint& at) {
  if (!at.lane) return {-1.0, 0.0, 0.0};
  const CWorldPoint here = at.lane->GoForward(at.x, kLaneCentre);
  const CWorldPoint behind = at.lane->GoForward(at.x - kDirectionProbe, kLaneCentre);
  return unitOr(behind - here, {-1.0, 0.0, 0.0});
}

// The distances of a segment as the layout uses them. A model that gives
// none (all of A, D, E and F 0) has its rear joint and its rear reference
// point one segment length behind the front, so that its rear lies a body
// length behind the front instead of on it.
struct SegmentDistances {
  double a, b, c, d, e, f;
};

SegmentDistances distancesOf(const CModel2D3DSegment& s, double fallbackLength) {
  SegmentDistances out{s.distA, s.distB, s.distC, s.distD, s.distE, s.distF};
  if (s.distA == 0.0 && s.distD == 0.0 && s.distE == 0.0 && s.distF == 0.0) {
    const double length = s.length > 0.0 ? s.length : fallbackLength;
    out.a = out.e = out.f = length;
  }
  return out;
}

// Whether the vehicle stands in a space of a lot of several spaces: it
// keeps to the middle of the lane there. Cheap tests first: the lane walk
// asks this of every vehicle in every step.
bool standsInASpaceOfSeveral(const TFahrzeug& vehicle, const TSimFahrzeug& r) {
  if (r.speed != 0.0 || r.reservedParkingSpace < 0 || !r.parkingDestination) return false;
  const CParkingLot& lot = *r.parkingDestination;
  if (!(lot.GetSpaceLength() > 0.0 && lot.GetLength() / lot.GetSpaceLength() > 1.0)) return false;
  return vehicle_in_parking_space(vehicle, true);
}

// Parked in place: in such a space with its manoeuvre into it done. Its
// segments are laid straight along the lane and held on it.
bool parkedInPlace(const TFahrzeug& vehicle, const TSimFahrzeug& r) {
  return r.parking.view().parkingManoeuvreRemaining <= 0.0 && standsInASpaceOfSeveral(vehicle, r);
}

// The angle (rad, anticlockwise positive) from the direction `from` to `to`.
double signedAngle(const CWorldPoint& from, const CWorldPoint& to) {
  return std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
}

// A lane change, or a move sideways within the lane, pulls the front
// sideways faster than a slow vehicle drives: the rear joint trailing on its
// own would leave the body across the lanes at up to 50°, its rear in the
// old lane, and the overhang behind the rear joint swung out into the lane
// on the other side, while every decision takes the body to lie along the
// lane at the front's lateral position. So while the vehicle moves sideways
// each segment keeps within kMaxSidewaysAngle of `along` (the unit
// direction from the front joint to where the rear joint would lie on the
// lanes passed, so curves are left as they are), and within the angle at
// which its overhang (`overhang`, m behind the rear joint) swings out by
// kMaxTailSwing; the rear joint is turned back to that angle about the front
// joint. Where the front moves on so much further than sideways that its
// path turns less than kMaxSidewaysAngle from the lane (`slope`, sideways
// over forward movement in the step), a segment that lay further off
// `along` the step before (`before`, the unit direction from its front
// joint to its rear joint then; null when laid afresh) lies so because of
// the road's bend, and is held only to the angle it had: a lorry leaving a
// tight bend at speed trails well inside the line from its front to where
// its rear joint would lie on the lanes, and a step of a few centimetres
// sideways turned it round its front joint at once, sweeping its rear
// across the lane beside.
CWorldPoint withinSidewaysAngle(const CWorldPoint& p1, const CWorldPoint& p2, const CWorldPoint& along,
                                double rearJoint, double overhang, const CWorldPoint* before, double slope) {
  if (std::abs(rearJoint) <= kTiny) return p2;
  double limit = kMaxSidewaysAngle;
  if (overhang > kMaxTailSwing) limit = std::min(limit, std::asin(kMaxTailSwing / overhang));
  if (before && slope < std::tan(kMaxSidewaysAngle))
    limit = std::max(limit, std::abs(signedAngle(along, *before)));
  const CWorldPoint axis = (p2 - p1) / rearJoint;
  const double angle = signedAngle(along, axis);
  if (std::abs(angle) <= limit) return p2;
  const double turn = angle > 0.0 ? limit : -limit;
  const CWorldPoint turned(along.x * std::cos(turn) - along.y * std::sin(turn),
                           along.x * std::sin(turn) + along.y * std::cos(turn), axis.z);
  return p1 + turned * rearJoint;
}

// What the lateral position of the rear needs of a layout: the last
// segment's direction (unit per metre, pointing backwards), its distance A
// and the link position of its rear reference point.
struct RearLayout {
  CWorldPoint h;
  double a = 0.0;
  double linkPosition = 0.0;
};

// `parked`: parked in place (parkedInPlace), its segments held on the lane.
RearLayout layOut(TFahrzeug& vehicle, bool parked) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  const auto& segments = r.model->GetSegments();
  const int64_t step = run::SimulationStepsSinceSet();
  // The points of the step before give the directions in which the segments
  // trail; older points (nobody asked for them since) or none at all start
  // the segments laid along the lanes the vehicle passed.
  const bool laidFresh = r.segmentPositions.size() != segments.size() || r.segmentsLaidOutStep < 0 ||
                         step - r.segmentsLaidOutStep > 1 || step < r.segmentsLaidOutStep;
  if (r.segmentPositions.size() != segments.size()) r.segmentPositions.assign(segments.size(), SegmentPosition{});
  r.segmentsLaidOutStep = step;
  const bool rigidOnTrack = vehicle.kind == kKindTram || parked;
  if (rigidOnTrack) r.lateralPosition = kLaneCentre;
  bool fresh = laidFresh;
  if (parked && GetVehicleCalls().positionModelSegments) {
    // A parked vehicle trails from straight segments along its lane, not
    // from where its manoeuvre into the space left them.
    GetVehicleCalls().positionModelSegments(vehicle);
    fresh = false;
  }
  const double fallbackLength = r.length / static_cast<double>(segments.size());

  RearLayout rear;
  const SegmentDistances first = distancesOf(segments.front(), fallbackLength);
  const LanePoint guideAt = lanePointOf(vehicle, vehicle.position - first.d);
  if (!guideAt.lane) return rear;
  const CWorldPoint backward = backwardLaneDirection(guideAt);
  // Where a point `x` m along the current link lies on the lanes passed.
  auto onLanes = [&](double x, const CWorldPoint& otherwise) {
    const LanePoint at = lanePointOf(vehicle, x);
    return at.lane ? at.lane->GoForward(at.x, at.laneOffset + r.lateralPosition) : otherwise;
  };
  auto old = [&](std::size_t segment, int point, const CWorldPoint& laidFresh) {
    return fresh ? laidFresh : toPoint(r.segmentPositions[segment].points[static_cast<std::size_t>(point)]);
  };
  auto towardsOld = [&](const CWorldPoint& from, const CWorldPoint& oldPoint, double distance) {
    return from + unitOr(oldPoint - from, backward) * distance;
  };

  // Sideways over forward movement of the front in this step.
  const CLane* ownLane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  const double forward = r.speed * run::TimeStepLength();
  const double sideways = std::abs(r.lateralStep) * (ownLane ? ownLane->GetWidthAt(vehicle.position) : 0.0);
  const double sidewaysSlope = forward > kTiny ? sideways / forward : std::numeric_limits<double>::infinity();

  CWorldPoint p0 = guideAt.lane->GoForward(guideAt.x, guideAt.laneOffset + r.lateralPosition);
  CWorldPoint p0Old = old(0, kGuide, p0);
  double linkPosition = vehicle.position - first.c;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const SegmentDistances s = k == 0 ? first : distancesOf(segments[k], fallbackLength);
    CWorldPoint p1 = p0;
    if (k > 0) {
      const double d = s.d - s.c;
      p1 = s.d > s.c ? towardsOld(p0, old(k, kFrontJoint, onLanes(linkPosition - d, p0 + backward * d)), d)
                     : p0 + unitOr(p0Old - p0, backward) * d;
      if (rigidOnTrack) SnapToLane(vehicle, linkPosition - d, r.lateralPosition, p1);
    }
    const double rearJoint = s.e - s.d;
    const CWorldPoint p2Fresh = onLanes(linkPosition - (s.e - s.c), p1 + backward * rearJoint);
    CWorldPoint p2 = towardsOld(p1, old(k, kRearJoint, p2Fresh), rearJoint);
    if (!rigidOnTrack && (r.laneChange != 0 || r.lateralStep != 0.0)) {
      const CWorldPoint before = unitOr(old(k, kRearJoint, p2Fresh) - old(k, kFrontJoint, p1), backward);
      p2 = withinSidewaysAngle(p1, p2, unitOr(p2Fresh - p1, backward), rearJoint, s.a - s.e,
                               fresh ? nullptr : &before, sidewaysSlope);
    }
    if (rigidOnTrack) {
      SnapToLane(vehicle, linkPosition - (s.e - s.c), r.lateralPosition, p2);
      if (s.e != s.d) p0 = p1 + (p1 - p2) * ((s.c - s.d) / (s.c - s.e));
    }
    CWorldPoint h = backward;
    if (std::abs(rearJoint) > kTiny)
      h = (p2 - p1) / rearJoint;
    else if (std::abs(s.e - s.c) > kTiny)
      h = (p2 - p0) / (s.e - s.c);
    const CWorldPoint p3 = p1 - h * s.d;
    const CWorldPoint p4 = p3 + h * s.a;
    const CWorldPoint handOver = p3 + h * s.f;
    SegmentPosition& out = r.segmentPositions[k];
    out.points[kGuide] = toArray(p0);
    out.points[kFrontJoint] = toArray(p1);
    out.points[kRearJoint] = toArray(p2);
    out.points[kFrontReference] = toArray(p3);
    out.points[kRearReference] = toArray(p4);
    rear = {h, s.a, linkPosition + s.c - s.a};
    if (k + 1 < segments.size()) {
      const double gap = segments[k + 1].distB;
      linkPosition -= s.f + gap;
      p0Old = old(k + 1, kGuide, onLanes(linkPosition, handOver + h * gap));
      p0 = towardsOld(handOver, p0Old, gap);
      if (rigidOnTrack) SnapToLane(vehicle, linkPosition, r.lateralPosition, p0);
    }
  }
  return rear;
}

const CLinkBehaviorType* linkBehaviorOf(const TFahrzeug& vehicle) {
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  return link ? link->GetLinkBehaviorType() : nullptr;
}

// Value 18, the lateral position of the rear on the scale of the front's
// lane: the offset of the rear reference point within the lane it lies
// across, minus the lane offset of the newest passed lane, moved by one lane
// width per lane between the rear's lane and the front's. With the lateral
// rear correction on, the rear moves at least by the step the interaction
// pass allowed (unless it found the rear blocked), and the rear point
// follows it onto the lane.
void updateRearLateralPosition(TFahrzeug& vehicle, TSimFahrzeug& r, const CLinkBehaviorType& linkType,
                               const RearLayout& rear) {
  SegmentPosition& last = r.segmentPositions.back();
  const CLink* link = vehicle.lane->GetLane() ? vehicle.lane->GetLane()->GetLink() : nullptr;
  uint32_t rearLane = 0;
  double dy = 0.0;
  if (!link || !link->GetLaneAndLaneDY(toPoint(last.points[kRearReference]), rearLane, dy)) {
    r.rearLateralPosition = r.lateralPosition;
    return;
  }
  const double newestOffset =
      r.ringCount > 0
          ? r.passedLanes[static_cast<std::size_t>((r.ringStart + r.ringCount - 1) % kPassedLanesRingSize)].laneOffset
          : 0.0;
  double value = dy - newestOffset + (static_cast<double>(rearLane) - static_cast<double>(vehicle.laneNumber));
  const double old = r.rearLateralPosition;
  const double step = r.rearLateralStep;
  const CDrivingBehavior* behavior = linkType.GetDrivingBehaviorForVehicleType(r.vehicleType);
  if (behavior && behavior->lateralRearCorrectionOn && step != kRearStepBlocked &&
      std::abs(step) > std::abs(value - old)) {
    value = old + step;
    CWorldPoint p4 = toPoint(last.points[kRearReference]);
    SnapToLane(vehicle, rear.linkPosition, value, p4);
    last.points[kRearReference] = toArray(p4);
    last.points[kFrontReference] = toArray(p4 - rear.h * rear.a);
  }
  r.rearLateralPosition = value;
}

}  // namespace

void RecomputeElementPositions(TFahrzeug& vehicle) {
  TSimFahrzeug* r = vehicle.simVehicle;
  if (!r || r->segmentPositions.empty()) return;
  r->segmentsOutOfDate = false;
  if (r->model && !r->model->GetSegments().empty()) layOut(vehicle, parkedInPlace(vehicle, *r));
}

const std::vector<SegmentPosition>& CurrentSegmentPositions(TFahrzeug& vehicle) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  if ((r.segmentsOutOfDate || r.segmentPositions.empty()) && vehicle.lane && r.model &&
      !r.model->GetSegments().empty()) {
    r.segmentsOutOfDate = false;
    layOut(vehicle, parkedInPlace(vehicle, r));
  }
  return r.segmentPositions;
}

void SnapToLane(const TFahrzeug& vehicle, double x, double lateral, CWorldPoint& point) {
  const LanePoint at = lanePointOf(vehicle, x);
  if (!at.lane) return;
  const CWorldPoint onLane = at.lane->GoForward(at.x, lateral);
  const CWorldPoint d = onLane - point;
  if (d.x * d.x + d.y * d.y < kSnapDistanceSquared) point = onLane;
}

void RearEndOfVehicle(TFahrzeug& vehicle) {
  TSimFahrzeug* r = vehicle.simVehicle;
  if (!r) {
    ZUtils::PostAssert(kModule, __LINE__, "void rear_end_coordinates_on_lane(CLaneSimData*, bool)");
    return;
  }
  if (r->exitPosition >= 0.0) return;
  // In a space of a lot of several spaces the vehicle keeps to the middle of
  // the lane, and its manoeuvre into the space runs out before it counts as
  // parked in place.
  bool parked = false;
  if (standsInASpaceOfSeveral(vehicle, *r)) {
    r->lateralPosition = kLaneCentre;
    if (r->parking.view().parkingManoeuvreRemaining > 0.0)
      r->parking.edit().parkingManoeuvreRemaining -= run::TimeStepLength();
    else
      parked = true;
  }
  const CLinkBehaviorType* linkType = linkBehaviorOf(vehicle);
  const bool observeAdjacent = linkType && linkType->HasObserveAdjacentLane();
  // Every step, whoever reads them: each layout trails the segments behind
  // the points of the step before, so a layout skipped in one step would put
  // the rear elsewhere than the run drove it, and readers within the step
  // (the vehicle record, the trajectory file) would see the step before.
  r->segmentsOutOfDate = false;
  if (!r->model || r->model->GetSegments().empty()) {
    r->rearLateralPosition = r->lateralPosition;
    return;
  }
  const RearLayout rear = layOut(vehicle, parked);
  if (observeAdjacent)
    updateRearLateralPosition(vehicle, *r, *linkType, rear);
  else
    r->rearLateralPosition = r->lateralPosition;
}

void rear_end_coordinates_on_lane(simdata::CLaneSimData& lane, bool) {
  for (TFahrzeug* e = lane.tail()->previous; e && !e->isSentinel(); e = e->previous)
    if (e->isVehicle()) RearEndOfVehicle(*e);
}

namespace {

bool observesAdjacentLanes(const CLink& link) {
  const CLinkBehaviorType* behavior = link.GetLinkBehaviorType();
  return behavior && behavior->HasObserveAdjacentLane();
}

}  // namespace

void RearEndCoordinatesOnLink(CLink& link) {
  const bool observeAdjacent = observesAdjacentLanes(link);
  for (const auto& lane : link.GetLanes()) {
    auto* record = lane->GetSimDataAs<simdata::CLaneSimData>();
    if (record && record->vehicleCount() > 0) rear_end_coordinates_on_lane(*record, observeAdjacent);
  }
}

void RearEndCoordinatesOnLane(simdata::CLaneSimData& lane) {
  if (lane.vehicleCount() <= 0) return;
  const CLane* networkLane = lane.GetLane();
  const CLink* link = networkLane ? networkLane->GetLink() : nullptr;
  rear_end_coordinates_on_lane(lane, link && observesAdjacentLanes(*link));
}

}  // namespace zolvan::kernel
