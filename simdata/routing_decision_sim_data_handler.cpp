#include "simdata/routing_decision_sim_data_handler.h"

#include "kernel/records/vehicle_lifetime.h"
#include "kernel/routes/routing_decisions.h"
#include "kernel/step/fahren_services.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/opcore/streckenfolge.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"

namespace zolvan::simdata {
namespace {

std::vector<kernel::TFahrzeug*>& markerList(CNetwork& network) {
  static std::vector<kernel::TFahrzeug*> unused;
  auto* registry = dynamic_cast<CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  if (registry) return registry->DecisionMarkerList();
  unused.clear();
  return unused;
}

}  // namespace

CDecisionSimData::CDecisionSimData(const CNetObjectRef& decision, CLink& link, double position,
                                   std::vector<kernel::TFahrzeug*>& registryMarkers) {
  markers_.reserve(link.GetNumLanes());
  for (const auto& lane : link.GetLanes()) {
    auto* laneRecord = lane->GetSimDataAs<CLaneSimData>();
    if (!laneRecord) continue;
    kernel::TFahrzeug* marker = kernel::CreateLaneElement(decision, kernel::kKindMarker, 0);
    if (!marker) continue;
    marker->position = position;
    laneRecord->InsertSorted(marker);
    markers_.push_back(marker);
    registryMarkers.push_back(marker);
  }
}

CVehicleRouteSimData::~CVehicleRouteSimData() { FreigebenStreckenfolge(sequence_); }

TStreckenfolge* BuildRouteLinkSequence(const std::vector<CLink*>& between, CLink* from, CLink* to) {
  std::vector<CLink*> links;
  links.push_back(from);
  links.insert(links.end(), between.begin(), between.end());
  if (!(to == from && between.empty())) links.push_back(to);
  return CreateLinkSequence(links);
}

CVehicleRouteSimDataHandlerImpl::~CVehicleRouteSimDataHandlerImpl() {
  if (routingServiceInstalled_) ClearSimData();
}

bool CVehicleRouteSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  const auto seed = static_cast<uint32_t>(network_.GetSimulation().randSeed);
  std::vector<kernel::TFahrzeug*>& markers = markerList(network_);
  for (CVehicleRoutingDecisionStatic& decision : network_.GetManager<CVehicleRoutingDecisionStatic>()) {
    CLink* link = decision.GetLink();
    if (!link) continue;
    delete decision.GetSimDataAs<CVehicleRoutingDecisionSimData>();
    decision.SetSimData(new CVehicleRoutingDecisionSimData(CNetObjectRef(&decision), *link, decision.GetPosition(),
                                                           markers, seed + decision.GetNo()));
    for (const auto& route : decision.routes) {
      std::vector<CLink*> between;
      for (uint32_t number : route->linkSeq)
        if (CLink* step = network_.GetLinkManager().GetNoThrow(number)) between.push_back(step);
      TStreckenfolge* sequence = BuildRouteLinkSequence(between, link, route->GetDestinationLink());
      BerechneStreckenfolge(sequence, true);
      delete route->GetSimDataAs<CVehicleRouteSimData>();
      route->SetSimData(new CVehicleRouteSimData(sequence));
    }
  }
  kernel::MovementServiceHooks hooks = kernel::setMovementServiceHooks({});
  hooks.checkRoutingDestination = [](kernel::TFahrzeug* vehicle, bool afterTransfer) {
    if (vehicle) kernel::check_routing_destination(*vehicle, afterTransfer);
  };
  kernel::setMovementServiceHooks(hooks);
  routingServiceInstalled_ = true;
  return true;
}

void CVehicleRouteSimDataHandlerImpl::ClearSimData() {
  for (CVehicleRoutingDecisionStatic& decision : network_.GetManager<CVehicleRoutingDecisionStatic>()) {
    for (const auto& route : decision.routes) {
      delete route->GetSimDataAs<CVehicleRouteSimData>();
      route->SetSimData(nullptr);
    }
    delete decision.GetSimDataAs<CVehicleRoutingDecisionSimData>();
    decision.SetSimData(nullptr);
  }
  if (routingServiceInstalled_) {
    kernel::MovementServiceHooks hooks = kernel::setMovementServiceHooks({});
    hooks.checkRoutingDestination = nullptr;
    kernel::setMovementServiceHooks(hooks);
    routingServiceInstalled_ = false;
  }
}

}  // namespace zolvan::simdata
