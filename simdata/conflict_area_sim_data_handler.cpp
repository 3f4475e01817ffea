/*
 * Builds a run-time record for each lane conflict of the areas that are not passive, and sorts the
 * pedestrian crossings among them into groups to be crossed together and single ones with right of
 * way. The handler owns the records; the conflicts, groups and priority crossings only point to
 * them, so ClearSimData empties everything together. CrowdTimesOf works without this state and
 * estimates when a pedestrian enters and leaves a zone.
 */
#include "simdata/conflict_area_sim_data_handler.h"

#include "core/message_log.h"
#include "simdata/pedestrian_ground.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/simulation_clock.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_simulation_geometry.h"
#include "platform/netmodel/simulation.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace zolvan::simdata {
namespace {

// Zones of one pedestrian lane further apart than this belong to different
// crossing groups, m.
constexpr double kCrossingGroupGapM = 1.0;

const CLink* linkOf(const CLaneSimData* lane);

CLaneSimData* laneRecordOf(const CLane* lane) { return lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr; }

const CLink* linkOf(const CLaneSimData* lane) { return lane && lane->GetLane() ? lane->GetLane()->GetLink() : nullptr; }

bool isPedestrianLink(const CLink* link) { return link && link->isPedArea; }

// The source of the gap list of the marker on `markerLink`, which lists what
// moves on `otherLink`.
GapListSource gapListSource(const CLink* markerLink, const CLink* otherLink) {
  GapListSource source;
  source.otherOnPedestrianLink = isPedestrianLink(otherLink);
  // Only a marker on a pedestrian link looks back in proportion to the lanes it crosses: three
  // lanes on the other link give three times the distance per lane.
  source.lookBackM = isPedestrianLink(markerLink) && otherLink
                         ? kPedestrianGapListLookBackPerLaneM * static_cast<double>(otherLink->GetLanes().size())
                         : kGapListLookBackM;
  return source;
}

}  // namespace

CConflictAreaSimDataHandlerImpl::~CConflictAreaSimDataHandlerImpl() { ClearSimData(); }

// The lanes must already have their records, because a conflict with a lane that lacks one is
// passed over without a message.
bool CConflictAreaSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  ClearSimData();
  int32_t number = 1;
  for (CConflictArea& area : network_.GetManager<CConflictArea>()) {
    if (area.GetStatus() == ConflictAreaStatusPassive) continue;
    for (const auto& conflict : area.laneConflicts) {
      LaneConflictLayout layout;
      layout.lane1 = laneRecordOf(conflict->GetLane1());
      layout.lane2 = laneRecordOf(conflict->GetLane2());
      if (!layout.lane1 || !layout.lane2) continue;
      layout.xMinLane1 = conflict->GetXMinLane1();
      layout.xMaxLane1 = conflict->GetXMaxLane1();
      layout.xMinLane2 = conflict->GetXMinLane2();
      layout.xMaxLane2 = conflict->GetXMaxLane2();
      layout.status = area.GetStatus();
      layout.visibilityLink1 = area.visibLink1;
      layout.visibilityLink2 = area.visibLink2;
      layout.stopOffset = area.addStopDist;
      layout.includeLaneChangers = area.inclLnChg;
      // Each marker lists the traffic of the opposite link, hence the swapped arguments.
      layout.source1 = gapListSource(linkOf(layout.lane1), linkOf(layout.lane2));
      layout.source2 = gapListSource(linkOf(layout.lane2), linkOf(layout.lane1));
      layout.area = CNetObjectRef(&area);
      // Counted up only when a record is made, so the numbers run from 1 without gaps in the order
      // of laneConflicts_.
      layout.number = number++;
      auto* record = new CLaneConflictSimData(conflict.get(), layout);
      conflict->SetSimData(record);
      laneConflicts_.push_back(record);
    }
  }
  // Needs the complete list, since crossings of different areas can fall into one group.
  buildCrossings();
  return true;
}

void CConflictAreaSimDataHandlerImpl::buildCrossings() {
  // By pedestrian link and lane, the crossings in walking order.
  std::map<std::pair<uint32_t, uint32_t>, std::vector<std::pair<double, Crossing>>> byLane;
  for (CLaneConflictSimData* record : laneConflicts_) {
    const CLaneConflict* conflict = record->GetLaneConflict();
    const CLane* walk = conflict ? conflict->GetPedestrianLane() : nullptr;
    const auto* area = record->GetConflictArea().Get<CConflictArea>();
    if (!walk || !area) continue;
    // The pedestrian lane can be either lane of the conflict, and this picks the marker and the
    // positions belonging to it.
    const bool walkIsFirst = walk == conflict->GetLane1();
    Crossing crossing;
    crossing.record = record;
    crossing.walkMarker = walkIsFirst ? record->firstMarker() : record->secondMarker();
    const double start = walkIsFirst ? conflict->GetXMinLane1() : conflict->GetXMinLane2();
    // The stop distance moves only x0 back. Sorting and grouping below use the unshifted start of
    // the zone.
    crossing.x0 = start - area->addStopDist;
    crossing.x1 = walkIsFirst ? conflict->GetXMaxLane1() : conflict->GetXMaxLane2();
    crossing.margin = area->pedTimeMargin;
    // Where the pedestrians have the right of way, the crossing stands alone and does not take
    // part in the grouping.
    if (record->GetRightOfWay(crossing.walkMarker)) {
      priorityCrossings_.push_back(crossing);
      continue;
    }
    byLane[{walk->GetLink()->GetNo(), walk->GetNumber()}].emplace_back(start, crossing);
  }
  for (auto& [lane, crossings] : byLane) {
    // Stable, so crossings with the same start keep the order of their records.
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Set anew for each lane: any real start lies beyond it, so the first crossing of a lane opens
    // a group and no group spans two lanes.
    double previousEnd = -std::numeric_limits<double>::max();
    for (const auto& [start, crossing] : crossings) {
      // With zones at 10 to 13 m, 13.8 to 17 m and 18.5 to 21 m, the second stays in the first
      // group (13.8 is not above 14) and the third opens a new one (18.5 is above 18).
      if (crossingGroups_.empty() || start > previousEnd + kCrossingGroupGapM) crossingGroups_.emplace_back();
      crossingGroups_.back().push_back(crossing);
      previousEnd = crossing.x1;
    }
  }
}

void CConflictAreaSimDataHandlerImpl::ClearSimData() {
  for (CLaneConflictSimData* record : laneConflicts_) {
    // The conflict lets go of its record before the record is deleted, so it is not left with a
    // dangling pointer.
    if (CLaneConflict* conflict = record->GetLaneConflict()) conflict->SetSimData(nullptr);
    delete record;
  }
  laneConflicts_.clear();
  crossingGroups_.clear();
  priorityCrossings_.clear();
}

void CConflictAreaSimDataHandlerImpl::CollectPedestrianObjects(std::vector<const void*>& objects) const {
  for (const CLaneConflictSimData* record : laneConflicts_)
    if (record->pedestrianGeometry) objects.push_back(record->pedestrianGeometry);
}

void CConflictAreaSimDataHandlerImpl::CollectCrossingSegments(std::vector<CrossingSegment>& segments) const {
  // The strip's outline runs along its right edge and back along its left
  // edge: the segment joins the middles of its two ends.
  for (const CLaneConflictSimData* record : laneConflicts_) {
    if (!record->pedestrianGeometry) continue;
    const std::vector<CWorldPoint>& p = record->pedestrianGeometry->GetPolygon();
    // Fewer than four points cannot give two separate ends. With four, points 0 and 3 form one end
    // and points 1 and 2 the other; with six, 0 and 5 and then 2 and 3.
    if (p.size() < 4) continue;
    const std::size_t half = p.size() / 2;
    const CWorldPoint& a = p.front();
    const CWorldPoint& b = p.back();
    const CWorldPoint& c = p[half - 1];
    const CWorldPoint& d = p[half];
    segments.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, (c.x + d.x) / 2, (c.y + d.y) / 2,
                        (c.z + d.z) / 2});
  }
}

// The times for a zone from a to b on the link. At position 4, walking along the link at 2 m/s
// towards a zone from 10 to 14, 6 m lie before it and 10 m to its far end, so with now at 100 it
// enters at 103 and leaves at 105. Walking against the link from position 20 gives the same
// distances and times.
CrowdTimes CrowdTimesOf(const CPedestrian& pedestrian, const CLink& link, double a, double b, double now,
                        double never, bool rightOfWay) {
  double projection = 0.0;
  const bool along = kernel::PedestrianWalksAlongLink(pedestrian, link, projection);
  const double p = link.GetPolyLineSegmentList().LinkPositionOfPoint2D(pedestrian.PedestrianPosition());
  // Only the part of the speed that points along the link counts; the sign is dropped because the
  // direction is already held in along.
  double s = pedestrian.CurrentSpeed() * std::abs(projection);
  // Measured the way the pedestrian walks: against the link the zone's far
  // end is its start.
  const double before = along ? a - p : p - b;  // m to the zone
  const double after = along ? b - p : p - a;   // m to its far end
  // With the right of way, whoever stands at the kerb or walks up to it may
  // step on at any moment, as fast as it wants to walk: not later than that.
  if (rightOfWay && before > 0.0) s = std::max(s, pedestrian.WantedSpeed());
  CrowdTimes t;
  // Dividing by this speed is impossible, so a standing pedestrian is settled by position alone.
  // One that is already past the zone gets now for both times.
  if (s <= 0.0) {
    if (pedestrian.WantedSpeed() <= 0.0) LogError(L"Internal error: pedestrian doesn't want to move.");
    // Standing before the zone it is not coming; standing in it, it holds it.
    t.in = before <= 0.0 ? now : never;
    t.out = after <= 0.0 ? now : never;
    return t;
  }
  // Inside the zone the entry time is now, not a moment in the past; beyond the far end both times
  // are now, which leaves an interval of no length.
  t.in = before <= 0.0 ? now : now + before / s;
  t.out = after <= 0.0 ? now : now + after / s;
  return t;
}

// Searches the handlers registered with the network and returns the first of this type, or null.
// The cast also gives null for a network without a handler, so one check covers both cases.
CConflictAreaSimDataHandlerImpl* ConflictAreaHandlerOf(const CNetwork& network) {
  auto* registry = dynamic_cast<CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  if (!registry) return nullptr;
  for (ISimDataHandler* handler : registry->GetHandlers())
    if (auto* conflicts = dynamic_cast<CConflictAreaSimDataHandlerImpl*>(handler)) return conflicts;
  return nullptr;
}

}  // namespace zolvan::simdata
