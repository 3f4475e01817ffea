#include "kernel/conflicts/conflict_area_update.h"

#include "kernel/conflicts/lane_conflict_gaps.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_simulation_geometry.h"
#include "platform/netmodel/simulation.h"
#include "simdata/abort_flag.h"
#include "simdata/conflict_area_sim_data_handler.h"
#include "simdata/crossing_speed.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "simdata/pedestrian_ground.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/simulation_clock.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zolvan::kernel {
namespace {

using simdata::CConflictAreaSimDataHandlerImpl;
using simdata::CLaneConflictSimData;
using simdata::CLaneSimData;

// A pedestrian who does not move holds the crossing until beyond the end of
// the run, s.
constexpr double kNeverOffsetS = 0.1;

const CLink* linkOfLaneRecord(const CLaneSimData* lane) {
  return lane && lane->GetLane() ? lane->GetLane()->GetLink() : nullptr;
}

// The gap list of a marker on a vehicle lane whose other lane is a
// pedestrian link: the crowds on the crossing and the gaps between them.
void calculateTimeGapsBetweenCrowds(const CNetwork& network, TFahrzeug& marker) {
  ClearGapList(marker);
  const IPedestrianGround* ground = PedestrianGround();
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
  const double never = static_cast<double>(network.GetSimulation().simPeriod) + kNeverOffsetS;
  std::vector<std::pair<double, double>> intervals;
  for (const CPedestrian* pedestrian : pedestrians) {
    const simdata::CrowdTimes t = simdata::CrowdTimesOf(*pedestrian, *walk->GetLink(), a, b, now, never, rightOfWay);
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
    if (!AppendCrowdGap(marker, crowd.first, crowd.second)) return;
    if (i < intervals.size()) crowd = intervals[i];
  }
}

// Whether the marker's lane has a lane beside it from which vehicles change
// into it up to the zone: on a link, or on a connector that joins its link
// part-way along it, as a roundabout's entry joins the circulating lanes.
bool changersComeFromBeside(const TFahrzeug& marker) {
  const CLane* lane = marker.lane ? marker.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  if (!link || link->GetNumLanes() < 2) return false;
  return !link->IsConnector() || link->toPos > 0.0;
}

// Whether the marker's lane runs across a junction beside other lanes of its
// connector: a vehicle may change into it there, or come up to the stop line
// changing into the lane that leads to it, up to a zone where it crosses or
// joins the lane of another movement.
bool changersCrossTheJunction(const TFahrzeug& marker) {
  const CLane* lane = marker.lane ? marker.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  return link && link->IsConnector() && link->GetNumLanes() >= 2;
}

void updateGapLists(const CNetwork& network, CLaneConflictSimData& record, TaskSpecificData& task,
                    NeighbourNodePool& pool) {
  // What the lists are built from was taken from the area and the links at
  // run start: most lists are told empty without reading those objects.
  TFahrzeug* first = record.firstMarker();
  TFahrzeug* second = record.secondMarker();
  if (!first || !second) return;
  GapListSettings settings;
  settings.simulationPeriodS = static_cast<double>(network.GetSimulation().simPeriod);
  const CLaneConflict* conflict = record.GetLaneConflict();
  const bool merging = conflict && conflict->GetType() == LaneConflictTypeMerging;
  const bool crossing = conflict && conflict->GetType() == LaneConflictTypeCrossing;
  auto rebuild = [&](TFahrzeug& marker, const TFahrzeug& other, const simdata::GapListSource& source) {
    if (source.otherOnPedestrianLink) {
      calculateTimeGapsBetweenCrowds(network, marker);
      return;
    }
    settings.lookBackM = source.lookBackM;
    // Where two lanes merge, one changing into the other lane from beside it
    // is already half in that lane: left out, a vehicle merging from this
    // lane would go in front of it as if the lane were empty (a car changing
    // to the outer lane of a roundabout just before an entry joins it, or an
    // entering car changing lanes on the entry beside a circulating one).
    // Where the other lane crosses a junction beside lanes of its own
    // connector, one changing into it is as good as in it: its body swings
    // across the lane line long before its lane is the new one. Left out,
    // a left turner would take the gap in the lane being changed into and
    // turn across the front of the car moving over, or merge beside a lorry
    // moving over into the lane they both run into.
    settings.includeLaneChangers = record.IncludeLaneChangers() || (merging && changersComeFromBeside(other)) ||
                                   ((crossing || merging) && changersCrossTheJunction(other));
    // Half the lists stay empty in a step; telling that from the lanes'
    // vehicle counts spares their walks, which read many lines other cores
    // have written.
    if (!settings.includeLaneChangers && other.simVehicle &&
        record.ApproachHoldsNoVehicle(&marker, settings.lookBackM + other.simVehicle->length)) {
      if (!GapListOf(marker).empty()) ClearGapList(marker);
      return;
    }
    RebuildGapList(marker, other, settings, task, pool);
  };
  rebuild(*first, *second, record.FirstSource());
  rebuild(*second, *first, record.SecondSource());
}

}  // namespace

void UpdateLaneConflicts(CConflictAreaSimDataHandlerImpl& handler) {
  if (run::AbortFlag() == run::kAbortRun) return;
  // One task per lane conflict over the kernel's work list: each record
  // writes only its own two gap lists and reads lane lists that no one
  // changes now, so the order does not change the lists. The searches take
  // their nodes from the task's thread; on one thread the update may run on
  // a thread the scheduler never saw, so the handler keeps a pool of its own.
  const bool parallel = ParallelDispatchActive();
  const CNetwork& network = handler.Network();
  NeighbourNodePool& ownNodes = handler.SearchNodes();
  HandleAllLaneConflictsParallel([&network, &ownNodes, parallel](CLaneConflictSimData& record, TaskSpecificData& task) {
    updateGapLists(network, record, task, parallel ? TBBTLS::getTBBTLS().neighbourNodes : ownNodes);
  });
}

void UpdateCrossings(CConflictAreaSimDataHandlerImpl& handler) {
  if (run::AbortFlag() == run::kAbortRun) return;
  if (!PedestrianGround()) return;
  const CrossingClock clock{run::SimulationSecond(), static_cast<double>(handler.Network().GetSimulation().simPeriod)};
  using Crossing = CConflictAreaSimDataHandlerImpl::Crossing;
  auto vehiclesOf = [](const Crossing& crossing) {
    std::vector<CrossingVehicle> vehicles;
    for (const LaneConflictGap& e : GapListOf(*crossing.walkMarker)) {
      if (!e.vehicle || !e.vehicle->simVehicle) continue;
      const CLink* link = linkOfLaneRecord(e.vehicle->lane);
      vehicles.push_back({e.frontIn, e.out, e.vehicle->simVehicle->speed,
                          link ? static_cast<int32_t>(link->GetLanes().size()) : 1});
    }
    return vehicles;
  };
  for (const std::vector<Crossing>& group : handler.CrossingGroups()) {
    std::vector<CrossingForSpeed> input;
    input.reserve(group.size());
    for (const Crossing& crossing : group) {
      CrossingForSpeed c;
      c.x0 = crossing.x0;
      c.x1 = crossing.x1;
      c.margin = crossing.margin;
      c.vehicles = vehiclesOf(crossing);
      c.hasMembrane = crossing.record->membrane != nullptr;
      input.push_back(std::move(c));
    }
    const double first = CrossingGroupMinimumSpeed(input, clock);
    for (std::size_t i = 0; i < group.size(); ++i)
      group[i].record->minimumWalkingSpeed = i == 0 ? first : input[i].minimumSpeed;
  }
  // Where pedestrians have the right of way the vehicles wait for them; a
  // vehicle in the zone, or one that could no longer stop before it, is let
  // through first.
  for (const Crossing& crossing : handler.PriorityCrossings()) {
    const TFahrzeug* driveMarker = crossing.record->GetOtherVehicle(crossing.walkMarker);
    const double zone = driveMarker && driveMarker->simVehicle ? driveMarker->simVehicle->length : 0.0;
    std::vector<PriorityCrossingVehicle> vehicles;
    for (const LaneConflictGap& e : GapListOf(*crossing.walkMarker)) {
      if (!e.vehicle || !e.vehicle->simVehicle) continue;
      const TSimFahrzeug& v = *e.vehicle->simVehicle;
      vehicles.push_back({e.gap - zone, -(e.gap + v.length), v.speed, v.maxDecelerationCache});
    }
    crossing.record->minimumWalkingSpeed = PedestriansMayStepOn(vehicles) ? 0.0 : kNoSpeedToPass;
  }
}

}  // namespace zolvan::kernel
