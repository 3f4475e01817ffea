#include "kernel/step/rear_end.h"

#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/world_point.h"
#include "platform/zutils/post_assert.h"
#include "kernel/step/clock.h"
#include "simdata/lane_sim_data.h"

#include <cmath>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "fahren";
constexpr double kSnapDistanceSquared = 5.0;  // m²
constexpr double kLaneCentre = 0.5;
constexpr double kDirectionProbe = 1.0;       // m, to find the lane direction when no other is known
constexpr double kTiny = 1e-9;                // m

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

void layOut(TFahrzeug& vehicle) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  const auto& segments = r.model->GetSegments();
  const int64_t step = run::SimulationStepsSinceSet();
  // The points of the step before give the directions in which the segments
  // trail; older points (nobody asked for them since) or none at all start
  // the segments laid along the lanes the vehicle passed.
  const bool fresh = r.segmentPositions.size() != segments.size() || r.segmentsLaidOutStep < 0 ||
                     step - r.segmentsLaidOutStep > 1 || step < r.segmentsLaidOutStep;
  if (r.segmentPositions.size() != segments.size()) r.segmentPositions.assign(segments.size(), SegmentPosition{});
  r.segmentsLaidOutStep = step;
  const bool rigidOnTrack = vehicle.kind == kKindTram;
  if (rigidOnTrack) r.lateralPosition = kLaneCentre;
  const double fallbackLength = r.length / static_cast<double>(segments.size());

  const SegmentDistances first = distancesOf(segments.front(), fallbackLength);
  const LanePoint guideAt = lanePointOf(vehicle, vehicle.position - first.d);
  if (!guideAt.lane) return;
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
    if (k + 1 < segments.size()) {
      const double gap = segments[k + 1].distB;
      linkPosition -= s.f + gap;
      p0Old = old(k + 1, kGuide, onLanes(linkPosition, handOver + h * gap));
      p0 = towardsOld(handOver, p0Old, gap);
      if (rigidOnTrack) SnapToLane(vehicle, linkPosition, r.lateralPosition, p0);
    }
  }
}

// Whether the segments' world coordinates are wanted after every step: the
// trajectory file records them each step. Nothing else in the step reads
// them; a reader that asks between steps has them laid out then
// (RecomputeElementPositions), so they are left out of date meanwhile.
bool segmentsWantedEveryStep() {
  const CNetwork* network = GetGlobalNetwork();
  return network && network->GetEvaluation().GetSSAMWriteFile();
}

}  // namespace

void RecomputeElementPositions(TFahrzeug& vehicle) {
  TSimFahrzeug* r = vehicle.simVehicle;
  if (!r || r->segmentPositions.empty()) return;
  r->segmentsOutOfDate = false;
  if (r->model && !r->model->GetSegments().empty()) layOut(vehicle);
}

const std::vector<SegmentPosition>& CurrentSegmentPositions(TFahrzeug& vehicle) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  if ((r.segmentsOutOfDate || r.segmentPositions.empty()) && vehicle.lane && r.model &&
      !r.model->GetSegments().empty()) {
    r.segmentsOutOfDate = false;
    layOut(vehicle);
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

bool RearEndsLaidOutEveryStep() { return segmentsWantedEveryStep(); }

void RearEndOfVehicle(TFahrzeug& vehicle, bool layOutNow) {
  TSimFahrzeug* r = vehicle.simVehicle;
  if (!r) {
    ZUtils::PostAssert(kModule, __LINE__, "void rear_end_coordinates_on_lane(CLaneSimData*, bool)");
    return;
  }
  if (r->exitPosition >= 0.0) return;
  r->segmentsOutOfDate = !layOutNow;
  if (layOutNow && r->model && !r->model->GetSegments().empty()) layOut(vehicle);
  // The rear keeps the lateral position of the front until adjacent lanes
  // are observed by the lateral behaviour.
  r->rearLateralPosition = r->lateralPosition;
}

void rear_end_coordinates_on_lane(simdata::CLaneSimData& lane, bool) {
  const bool layOutNow = segmentsWantedEveryStep();
  for (TFahrzeug* e = lane.tail()->previous; e && !e->isSentinel(); e = e->previous)
    if (e->isVehicle()) RearEndOfVehicle(*e, layOutNow);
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
