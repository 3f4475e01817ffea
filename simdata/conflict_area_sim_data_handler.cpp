#include "simdata/conflict_area_sim_data_handler.h"

#include "core/message_log.h"
#include "simdata/crossing_speed.h"
#include "kernel/conflicts/lane_conflict_gaps.h"
#include "simdata/pedestrian_ground.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/abort_flag.h"
#include "simdata/simulation_clock.h"
#include "kernel/step/parallel.h"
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
// A pedestrian who does not move holds the crossing until beyond the end of
// the run, s.
constexpr double kNeverOffsetS = 0.1;

const CLink* linkOf(const CLaneSimData* lane);

CLaneSimData* laneRecordOf(const CLane* lane) { return lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr; }

const CLink* linkOf(const CLaneSimData* lane) { return lane && lane->GetLane() ? lane->GetLane()->GetLink() : nullptr; }

bool isPedestrianLink(const CLink* link) { return link && link->isPedArea; }

// The source of the gap list of the marker on `markerLink`, which lists what
// moves on `otherLink`.
GapListSource gapListSource(const CLink* markerLink, const CLink* otherLink) {
  GapListSource source;
  source.otherOnPedestrianLink = isPedestrianLink(otherLink);
  source.lookBackM = isPedestrianLink(markerLink) && otherLink
                         ? kPedestrianGapListLookBackPerLaneM * static_cast<double>(otherLink->GetLanes().size())
                         : kGapListLookBackM;
  return source;
}

}  // namespace

CConflictAreaSimDataHandlerImpl::~CConflictAreaSimDataHandlerImpl() { ClearSimData(); }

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
      layout.source1 = gapListSource(linkOf(layout.lane1), linkOf(layout.lane2));
      layout.source2 = gapListSource(linkOf(layout.lane2), linkOf(layout.lane1));
      layout.area = CNetObjectRef(&area);
      layout.number = number++;
      auto* record = new CLaneConflictSimData(conflict.get(), layout);
      conflict->SetSimData(record);
      laneConflicts_.push_back(record);
    }
  }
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
    const bool walkIsFirst = walk == conflict->GetLane1();
    Crossing crossing;
    crossing.record = record;
    crossing.walkMarker = walkIsFirst ? record->firstMarker() : record->secondMarker();
    const double start = walkIsFirst ? conflict->GetXMinLane1() : conflict->GetXMinLane2();
    crossing.x0 = start - area->addStopDist;
    crossing.x1 = walkIsFirst ? conflict->GetXMaxLane1() : conflict->GetXMaxLane2();
    crossing.margin = area->pedTimeMargin;
    if (record->GetRightOfWay(crossing.walkMarker)) {
      priorityCrossings_.push_back(crossing);
      continue;
    }
    byLane[{walk->GetLink()->GetNo(), walk->GetNumber()}].emplace_back(start, crossing);
  }
  for (auto& [lane, crossings] : byLane) {
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    double previousEnd = -std::numeric_limits<double>::max();
    for (const auto& [start, crossing] : crossings) {
      if (crossingGroups_.empty() || start > previousEnd + kCrossingGroupGapM) crossingGroups_.emplace_back();
      crossingGroups_.back().push_back(crossing);
      previousEnd = crossing.x1;
    }
  }
}

void CConflictAreaSimDataHandlerImpl::ClearSimData() {
  for (CLaneConflictSimData* record : laneConflicts_) {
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

void CConflictAreaSimDataHandlerImpl::UpdateLaneConflicts() {
  if (run::AbortFlag() == run::kAbortRun) return;
  // One task per lane conflict over the kernel's work list: each record
  // writes only its own two gap lists and reads lane lists that no one
  // changes now, so the order does not change the lists. The searches take
  // their nodes from the task's thread; on one thread the update may run on
  // a thread the scheduler never saw, so it keeps a pool of its own.
  const bool parallel = kernel::ParallelDispatchActive();
  kernel::HandleAllLaneConflictsParallel(
      [this, parallel](CLaneConflictSimData& record, kernel::TaskSpecificData& task) {
        updateGapLists(record, task, parallel ? kernel::TBBTLS::getTBBTLS().neighbourNodes : searchNodes_);
      });
}

void CConflictAreaSimDataHandlerImpl::UpdateCrossings() {
  if (run::AbortFlag() == run::kAbortRun) return;
  if (!kernel::PedestrianGround()) return;
  const kernel::CrossingClock clock{run::SimulationSecond(), static_cast<double>(network_.GetSimulation().simPeriod)};
  auto vehiclesOf = [](const Crossing& crossing) {
    std::vector<kernel::CrossingVehicle> vehicles;
    for (const kernel::LaneConflictGap& e : kernel::GapListOf(*crossing.walkMarker)) {
      if (!e.vehicle || !e.vehicle->simVehicle) continue;
      const CLink* link = linkOf(e.vehicle->lane);
      vehicles.push_back({e.frontIn, e.out, e.vehicle->simVehicle->speed,
                          link ? static_cast<int32_t>(link->GetLanes().size()) : 1});
    }
    return vehicles;
  };
  for (const std::vector<Crossing>& group : crossingGroups_) {
    std::vector<kernel::CrossingForSpeed> input;
    input.reserve(group.size());
    for (const Crossing& crossing : group) {
      kernel::CrossingForSpeed c;
      c.x0 = crossing.x0;
      c.x1 = crossing.x1;
      c.margin = crossing.margin;
      c.vehicles = vehiclesOf(crossing);
      c.hasMembrane = crossing.record->membrane != nullptr;
      input.push_back(std::move(c));
    }
    const double first = kernel::CrossingGroupMinimumSpeed(input, clock);
    for (std::size_t i = 0; i < group.size(); ++i)
      group[i].record->minimumWalkingSpeed = i == 0 ? first : input[i].minimumSpeed;
  }
  // Where pedestrians have the right of way the vehicles wait for them; a
  // vehicle in the zone, or one that could no longer stop before it, is let
  // through first.
  for (const Crossing& crossing : priorityCrossings_) {
    const kernel::TFahrzeug* driveMarker = crossing.record->GetOtherVehicle(crossing.walkMarker);
    const double zone = driveMarker && driveMarker->simVehicle ? driveMarker->simVehicle->length : 0.0;
    std::vector<kernel::PriorityCrossingVehicle> vehicles;
    for (const kernel::LaneConflictGap& e : kernel::GapListOf(*crossing.walkMarker)) {
      if (!e.vehicle || !e.vehicle->simVehicle) continue;
      const kernel::TSimFahrzeug& v = *e.vehicle->simVehicle;
      vehicles.push_back({e.gap - zone, -(e.gap + v.length), v.speed, v.maxDecelerationCache});
    }
    crossing.record->minimumWalkingSpeed = kernel::PedestriansMayStepOn(vehicles) ? 0.0 : kernel::kNoSpeedToPass;
  }
}

void CConflictAreaSimDataHandlerImpl::CalculateTimeGapsBetweenCrowds(kernel::TFahrzeug& marker) {
  kernel::ClearGapList(marker);
  const kernel::IPedestrianGround* ground = kernel::PedestrianGround();
  const CLaneConflict* conflict = marker.simVehicle ? marker.simVehicle->laneConflict : nullptr;
  const auto* record = conflict ? conflict->GetSimDataAs<CLaneConflictSimData>() : nullptr;
  const CLane* walk = conflict ? conflict->GetPedestrianLane() : nullptr;
  if (!ground || !record || !record->pedestrianGeometry || !walk) return;
  std::vector<CPedestrian*> pedestrians;
  ground->PedestriansOn(*record->pedestrianGeometry, pedestrians);
  if (pedestrians.empty()) return;
  const bool walkIsFirst = walk == conflict->GetLane1();
  const double a = walkIsFirst ? conflict->GetXMinLane1() : conflict->GetXMinLane2();
  const double b = walkIsFirst ? conflict->GetXMaxLane1() : conflict->GetXMaxLane2();
  const bool rightOfWay = record->GetRightOfWay(record->GetOtherVehicle(&marker));
  const double now = run::SimulationSecond();
  const double never = static_cast<double>(network_.GetSimulation().simPeriod) + kNeverOffsetS;
  std::vector<std::pair<double, double>> intervals;
  for (const CPedestrian* pedestrian : pedestrians) {
    const CrowdTimes t = CrowdTimesOf(*pedestrian, *walk->GetLink(), a, b, now, never, rightOfWay);
    intervals.emplace_back(t.in, t.out);
  }
  // Overlapping intervals are one crowd; the gaps between crowds remain.
  std::sort(intervals.begin(), intervals.end());
  std::pair<double, double> crowd = intervals.front();
  for (std::size_t i = 1; i <= intervals.size(); ++i) {
    if (i < intervals.size() && intervals[i].first <= crowd.second) {
      crowd.second = std::max(crowd.second, intervals[i].second);
      continue;
    }
    if (!kernel::AppendCrowdGap(marker, crowd.first, crowd.second)) return;
    if (i < intervals.size()) crowd = intervals[i];
  }
}

CrowdTimes CrowdTimesOf(const CPedestrian& pedestrian, const CLink& link, double a, double b, double now,
                        double never, bool rightOfWay) {
  double projection = 0.0;
  const bool along = kernel::PedestrianWalksAlongLink(pedestrian, link, projection);
  const double p = link.GetPolyLineSegmentList().LinkPositionOfPoint2D(pedestrian.PedestrianPosition());
  double s = pedestrian.CurrentSpeed() * std::abs(projection);
  // Measured the way the pedestrian walks: against the link the zone's far
  // end is its start.
  const double before = along ? a - p : p - b;  // m to the zone
  const double after = along ? b - p : p - a;   // m to its far end
  // With the right of way, whoever stands at the kerb or walks up to it may
  // step on at any moment, as fast as it wants to walk: not later than that.
  if (rightOfWay && before > 0.0) s = std::max(s, pedestrian.WantedSpeed());
  CrowdTimes t;
  if (s <= 0.0) {
    if (pedestrian.WantedSpeed() <= 0.0) LogError(L"Internal error: pedestrian doesn't want to move.");
    // Standing before the zone it is not coming; standing in it, it holds it.
    t.in = before <= 0.0 ? now : never;
    t.out = after <= 0.0 ? now : never;
    return t;
  }
  t.in = before <= 0.0 ? now : now + before / s;
  t.out = after <= 0.0 ? now : now + after / s;
  return t;
}

void CConflictAreaSimDataHandlerImpl::updateGapLists(CLaneConflictSimData& record, kernel::TaskSpecificData& task,
                                                     kernel::NeighbourNodePool& pool) {
  // What the lists are built from was taken from the area and the links at
  // run start: most lists are told empty without reading those objects.
  kernel::TFahrzeug* first = record.firstMarker();
  kernel::TFahrzeug* second = record.secondMarker();
  if (!first || !second) return;
  kernel::GapListSettings settings;
  settings.includeLaneChangers = record.IncludeLaneChangers();
  settings.simulationPeriodS = static_cast<double>(network_.GetSimulation().simPeriod);
  auto rebuild = [&](kernel::TFahrzeug& marker, const kernel::TFahrzeug& other, const GapListSource& source) {
    if (source.otherOnPedestrianLink) {
      CalculateTimeGapsBetweenCrowds(marker);
      return;
    }
    settings.lookBackM = source.lookBackM;
    // Half the lists stay empty in a step; telling that from the lanes'
    // vehicle counts spares their walks, which read many lines other cores
    // have written.
    if (!settings.includeLaneChangers && other.simVehicle &&
        record.ApproachHoldsNoVehicle(&marker, settings.lookBackM + other.simVehicle->length)) {
      if (!kernel::GapListOf(marker).empty()) kernel::ClearGapList(marker);
      return;
    }
    kernel::RebuildGapList(marker, other, settings, task, pool);
  };
  rebuild(*first, *second, record.FirstSource());
  rebuild(*second, *first, record.SecondSource());
}

CConflictAreaSimDataHandlerImpl* ConflictAreaHandlerOf(const CNetwork& network) {
  auto* registry = dynamic_cast<CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  if (!registry) return nullptr;
  for (ISimDataHandler* handler : registry->GetHandlers())
    if (auto* conflicts = dynamic_cast<CConflictAreaSimDataHandlerImpl*>(handler)) return conflicts;
  return nullptr;
}

}  // namespace zolvan::simdata
