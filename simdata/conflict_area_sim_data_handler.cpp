#include "simdata/conflict_area_sim_data_handler.h"

#include "kernel/conflicts/lane_conflict_gaps.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/records/task_specific_data.h"
#include "kernel/step/abort_flag.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"

namespace zolvan::simdata {
namespace {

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
  return true;
}

void CConflictAreaSimDataHandlerImpl::ClearSimData() {
  for (CLaneConflictSimData* record : laneConflicts_) {
    if (CLaneConflict* conflict = record->GetLaneConflict()) conflict->SetSimData(nullptr);
    delete record;
  }
  laneConflicts_.clear();
}

void CConflictAreaSimDataHandlerImpl::CollectPedestrianObjects(std::vector<const void*>&) const {
  // Pending: pedestrian crossings (pedestrians on the conflict areas of lane conflicts)
}

void CConflictAreaSimDataHandlerImpl::CollectCrossingSegments(std::vector<CrossingSegment>&) const {
  // Pending: the walkable geometry of pedestrian crossings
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
  // Pending: pedestrian crossings (minimum walking speeds of the crossing membranes)
}

void CConflictAreaSimDataHandlerImpl::CalculateTimeGapsBetweenCrowds(kernel::TFahrzeug& marker) {
  kernel::ClearGapList(marker);
  // Pending: pedestrian crossings (pedestrian crowds crossing a vehicle lane)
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
