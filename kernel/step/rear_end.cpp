#include "kernel/step/rear_end.h"

#include "kernel/records/fahrzeug.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/world_point.h"
#include "platform/zutils/post_assert.h"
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

void layOut(TFahrzeug& vehicle) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  const auto& segments = r.model->GetSegments();
  const bool fresh = r.segmentPositions.size() != segments.size();
  if (fresh) r.segmentPositions.assign(segments.size(), SegmentPosition{});
  const bool rigidOnTrack = vehicle.kind == kKindTram;
  if (rigidOnTrack) r.lateralPosition = kLaneCentre;

  const CModel2D3DSegment& first = segments.front();
  const LanePoint guideAt = lanePointOf(vehicle, vehicle.position - first.distD);
  if (!guideAt.lane) return;
  const CWorldPoint backward = backwardLaneDirection(guideAt);
  // Without a previous step the points start laid straight along the lane.
  auto old = [&](std::size_t segment, int point, const CWorldPoint& fallback) {
    return fresh ? fallback : toPoint(r.segmentPositions[segment].points[static_cast<std::size_t>(point)]);
  };
  auto towardsOld = [&](const CWorldPoint& from, const CWorldPoint& oldPoint, double distance) {
    return from + unitOr(oldPoint - from, backward) * distance;
  };

  CWorldPoint p0 = guideAt.lane->GoForward(guideAt.x, guideAt.laneOffset + r.lateralPosition);
  CWorldPoint p0Old = old(0, kGuide, p0);
  double linkPosition = vehicle.position - first.distC;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const CModel2D3DSegment& s = segments[k];
    CWorldPoint p1 = p0;
    if (k > 0) {
      const double d = s.distD - s.distC;
      p1 = s.distD > s.distC ? towardsOld(p0, old(k, kFrontJoint, p0 + backward * d), d)
                             : p0 + unitOr(p0Old - p0, backward) * d;
      if (rigidOnTrack) SnapToLane(vehicle, linkPosition - d, r.lateralPosition, p1);
    }
    const double rearJoint = s.distE - s.distD;
    CWorldPoint p2 = towardsOld(p1, old(k, kRearJoint, p1 + backward * rearJoint), rearJoint);
    if (rigidOnTrack) {
      SnapToLane(vehicle, linkPosition - (s.distE - s.distC), r.lateralPosition, p2);
      if (s.distE != s.distD) p0 = p1 + (p1 - p2) * ((s.distC - s.distD) / (s.distC - s.distE));
    }
    CWorldPoint h = backward;
    if (std::abs(rearJoint) > kTiny)
      h = (p2 - p1) / rearJoint;
    else if (std::abs(s.distE - s.distC) > kTiny)
      h = (p2 - p0) / (s.distE - s.distC);
    const CWorldPoint p3 = p1 - h * s.distD;
    const CWorldPoint p4 = p3 + h * s.distA;
    const CWorldPoint handOver = p3 + h * s.distF;
    SegmentPosition& out = r.segmentPositions[k];
    out.points[kGuide] = toArray(p0);
    out.points[kFrontJoint] = toArray(p1);
    out.points[kRearJoint] = toArray(p2);
    out.points[kFrontReference] = toArray(p3);
    out.points[kRearReference] = toArray(p4);
    if (k + 1 < segments.size()) {
      const double gap = segments[k + 1].distB;
      p0Old = old(k + 1, kGuide, handOver + h * gap);
      p0 = towardsOld(handOver, p0Old, gap);
      linkPosition -= s.distF + gap;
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
