#include "simdata/priority_rule_sim_data.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>

namespace zolvan::simdata {
namespace {

// Below this the network's longest vehicle bounds every marker's search.
constexpr double kLongVehicleM = 100.0;

// A new element of `kind` for `object` at `position`, inserted sorted into
// `lane`'s list; null when no element could be had (already reported).
kernel::TFahrzeug* placeElement(const CNetObjectRef& object, int32_t kind, double position, CLane& lane) {
  auto* laneRecord = lane.GetSimDataAs<CLaneSimData>();
  if (!laneRecord) return nullptr;
  kernel::TFahrzeug* element = kernel::CreateLaneElement(object, kind, 0);
  if (!element) return nullptr;
  element->position = position;
  laneRecord->InsertSorted(element);
  return element;
}

// The longest model of the types of `classes` (numbers of Class objects, whose
// `typesOf` lists the numbers of Type objects); 0 when they have none.
template <class Class, class Type, class TypesOf, class ModelsOf>
double longestOfClasses(const CNetworkBase& network, const std::vector<uint32_t>& classes, TypesOf typesOf,
                        ModelsOf modelsOf) {
  double longest = 0.0;
  for (uint32_t classNo : classes) {
    const Class* c = network.GetManager<Class>().GetNoThrow(classNo);
    if (!c) continue;
    for (uint32_t typeNo : typesOf(*c)) {
      const Type* type = network.GetManager<Type>().GetNoThrow(typeNo);
      const CModel2D3DDistribution* models = type ? modelsOf(*type) : nullptr;
      if (!models) continue;
      double shortest = 0.0;
      double longestOfType = 0.0;
      models->GetMinMaxLength(shortest, longestOfType);
      longest = std::max(longest, longestOfType);
    }
  }
  return longest;
}

}  // namespace

std::vector<CLane*> CoveredLanes(const CLink* link, uint32_t lane) {
  std::vector<CLane*> lanes;
  if (!link) return lanes;
  if (lane != 0) {
    if (CLane* one = link->GetLane(lane)) lanes.push_back(one);
    return lanes;
  }
  for (const auto& each : link->GetLanes()) lanes.push_back(each.get());
  return lanes;
}

CPriorityRuleSimData::CPriorityRuleSimData(CPriorityRule& rule) {
  for (CLane* lane : CoveredLanes(rule.GetLink(), rule.lane)) {
    kernel::TFahrzeug* element =
        placeElement(CNetObjectRef(&rule), kernel::kKindSignal, rule.GetStopLinePosition(), *lane);
    if (!element) continue;
    element->code = kCodePriorityStopLine;
    if (element->simVehicle) element->simVehicle->signalState = kStopLineFree;
    stopLines.push_back(element);
  }
  // A rule used for pedestrians gets its membranes and ground from the
  // pedestrian crossing handler, which is made after the walkable ground.
}

void CPriorityRuleSimData::SetStopLineState(int32_t state) {
  for (kernel::TFahrzeug* element : stopLines)
    if (element->simVehicle) element->simVehicle->signalState = state;
}

CConflictMarkerSimData::CConflictMarkerSimData(CConflictMarker& marker, double maxVehicleLength) {
  for (CLane* lane : CoveredLanes(marker.GetLink(), marker.lane)) {
    kernel::TFahrzeug* element =
        placeElement(CNetObjectRef(&marker), kernel::kKindMarker, marker.GetPosition(), *lane);
    if (element) lanes.push_back(PrioLeafLaneT{element});
  }
  // A marker used for pedestrians gets its ground from the pedestrian
  // crossing handler, which also clears deleted pedestrians from its lanes.
  maxLength = marker.GetNetwork() ? ConflictMarkerMaxLength(marker, *marker.GetNetwork(), maxVehicleLength)
                                  : maxVehicleLength;
}

void CConflictMarkerSimData::PedestrianGetsDeleted(const CPedestrian* pedestrian) {
  for (PrioLeafLaneT& entry : lanes)
    if (entry.blockingPedestrian == pedestrian) entry.blockingPedestrian = nullptr;
}

double ConflictMarkerMaxLength(const CConflictMarker& marker, const CNetworkBase& network, double maxVehicleLength) {
  if (maxVehicleLength < kLongVehicleM) return maxVehicleLength;
  if (marker.GetUseForPedestrians()) {
    if (marker.allPedTypes) return maxVehicleLength;
    return longestOfClasses<CPedestrianClass, CPedestrianType>(
        network, marker.pedClasses, [](const CPedestrianClass& c) { return c.pedTypes; },
        [](const CPedestrianType& t) { return t.model2D3DDistr.get(); });
  }
  if (marker.allVehTypes) return maxVehicleLength;
  return longestOfClasses<CVehicleClass, CVehicleType>(
      network, marker.vehClasses, [](const CVehicleClass& c) { return c.vehTypes; },
      [](const CVehicleType& t) { return t.model2D3DDistr.get(); });
}

}  // namespace zolvan::simdata
