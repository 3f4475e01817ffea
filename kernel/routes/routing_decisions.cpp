#include "kernel/routes/routing_decisions.h"

#include "simdata/records/vehicle_calls.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/reserve.h"
#include "core/message_log.h"
#include "kernel/routes/parking_space_choice.h"
#include "simdata/route_positions.h"
#include "kernel/routes/route_operations.h"
#include "kernel/routes/turn_direction.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/zutils/numeric.h"
#include "simdata/lane_sim_data.h"
#include "simdata/managed_lanes_facility_sim_data_handler.h"
#include "simdata/internal_parking_space_decision.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/movement_services.h"
#include "simdata/routing_decision_sim_data_handler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr double kHalf = 0.5;
constexpr int32_t kNoParkingSpace = -1;
// Route object types whose end frees the parking space they led to.
constexpr int32_t kTypeParkingRoute = 11200;
constexpr int32_t kTypeRealParkingSpaceRoute = 14002;
constexpr int32_t kTypeManagedLanesRoute = kNetObjectTypeVehicleRouteManagedLanes;
// A managed route of a decision this close on the same link counts as this
// decision's own.
constexpr double kSameDecisionToleranceM = 10.0;

void applyDesiredSpeedDecision(const CDesSpeedDecision& decision, TSimFahrzeug& vehicle) {
  const CDesSpeedDistribution* distribution = decision.GetDesSpeedDistrForVehicleType(vehicle.vehicleType);
  if (!distribution) return;
  vehicle.desiredSpeedOutsideAreas = distribution->QuantileFunction_in_mps(vehicle.desiredSpeedQuantile);
  vehicle.desiredSpeed = vehicle.desiredSpeedOutsideAreas;
  vehicle.speedArea.edit().reducedSpeedAnnouncement = vehicle.desiredSpeed;
}

// The interval of set `setNumber` that holds the end of the current step;
// null when the network has no such set (the routes' plain relative flows
// apply). False when the step lies outside the set's intervals.
bool currentRouteInterval(const CNetworkBase* network, uint32_t setNumber, double t,
                          const CTimeInterval*& interval) {
  interval = nullptr;
  const CTimeIntervalSet* set =
      network ? network->GetManager<CTimeIntervalSet>().GetNoThrow(setNumber) : nullptr;
  if (!set || set->GetNumIntervals() == 0) return true;
  interval = set->GetTimeIntervalForTimeStepEnd(t);
  return interval != nullptr;
}

// The same as the interval's number from 1; 0 without the set.
bool currentRouteInterval(const CNetworkBase* network, uint32_t setNumber, double t, uint32_t& number) {
  const CTimeInterval* interval = nullptr;
  const bool inSet = currentRouteInterval(network, setNumber, t, interval);
  number = interval ? interval->GetNumber() : 0;
  return inSet;
}

// A vehicle whose route ends before the decision draws one of its routes by
// the routes' flows in the current interval of the static-route set, which
// a controller or the time of day may have changed since the last vehicle.
void applyStaticDecision(CVehicleRoutingDecisionStatic& decision, TFahrzeug& vehicle, double t) {
  TSimFahrzeug& record = *vehicle.simVehicle;
  if (record.ptLine || decision.routes.empty()) return;
  const CTimeInterval* interval = nullptr;
  if (!currentRouteInterval(decision.GetNetwork(), TimeIntervalSetNoVehicleRouteStatic, t, interval)) return;
  if (RouteContinuesBeyond(&vehicle, decision.GetPosition(), true)) return;
  if (!decision.GetVehicleTypeIsAffected(record.vehicleType)) return;
  auto* decisionRecord = decision.GetSimDataAs<simdata::CVehicleRoutingDecisionSimData>();
  if (!decisionRecord) return;
  ZUtils::CSimpleRandomNumberGenerator& generator = decisionRecord->GetRandomGenerator();
  CVehicleRouteStatic* route = interval ? decision.Sample(*interval, generator) : decision.Sample(generator);
  const auto* routeRecord = route ? route->GetSimDataAs<simdata::CVehicleRouteSimData>() : nullptr;
  if (!routeRecord) return;
  record.routeObject = CNetObjectRef(route);
  record.route = routeRecord->GetLinkSequence();
  record.routeEnd = route->GetDestinationPosition();
  DropReducedSpeedAreaAhead(record);
}

// Sends the vehicle on `route` (whose run-time sequence is `sequence`,
// ending at `routeEnd`) and keeps the route it leaves, to be resumed at
// `resumeAt`, in a new continuation record. False, and the vehicle
// unchanged, when no record can be had.
bool takePartialRoute(TSimFahrzeug& record, TStreckenfolge* resumeAt, const CNetObjectRef& route,
                      TStreckenfolge* sequence, double routeEnd) {
  RouteContinuation* continuation = TakeRouteContinuation();
  if (!continuation) return false;
  continuation->resumeAt = resumeAt;
  continuation->routeEnd = record.routeEnd;
  continuation->routeObject = record.routeObject;
  continuation->next = record.routeContinuation;
  record.routeContinuation = continuation;
  record.routeObject = route;
  record.route = sequence;
  record.routeEnd = routeEnd;
  return true;
}

// The element of the vehicle's current route, from where it stands, that
// covers (`link`, `x`); null when the route does not get there.
TStreckenfolge* elementAhead(const TFahrzeug& vehicle, const CLink* link, double x) {
  const TSimFahrzeug& record = *vehicle.simVehicle;
  TStreckenfolge* found = nullptr;
  if (!record.route || !link) return nullptr;
  return str_pos_auf_route(link, x, vehicle.position, record.route, record.routeEnd, found) ? found : nullptr;
}

// A vehicle whose route crosses the decision takes one of its partial
// routes and resumes its route where the partial routes end.
void applyPartialDecision(CVehicleRoutingDecisionPartial& decision, TFahrzeug& vehicle, double t) {
  TSimFahrzeug& record = *vehicle.simVehicle;
  if (decision.routes.empty()) return;
  uint32_t interval = 0;
  if (!currentRouteInterval(decision.GetNetwork(), TimeIntervalSetNoVehicleRoutePartial, t, interval)) return;
  if (!RouteContinuesBeyond(&vehicle, decision.GetPosition(), true)) return;
  auto* decisionRecord = decision.GetSimDataAs<simdata::CVehicleRoutingDecisionPartialManagedSimData>();
  TStreckenfolge* resumeAt = nullptr;
  if (!decisionRecord || !record.routeObject.IsValid() ||
      !decisionRecord->FindAffectedRoute(record.routeObject, resumeAt))
    return;
  if (!decision.GetVehicleTypeIsAffected(record.vehicleType)) return;
  CVehicleRoutePartial* route = decision.Sample(interval, decisionRecord->GetRandomGenerator());
  const auto* routeRecord = route ? route->GetSimDataAs<simdata::CVehicleRouteSimData>() : nullptr;
  if (!routeRecord) return;
  TStreckenfolge* at = elementAhead(vehicle, route->GetDestinationLink(), route->GetDestinationPosition());
  if (!at) return;
  if (!takePartialRoute(record, at, CNetObjectRef(route), routeRecord->GetLinkSequence(),
                        route->GetDestinationPosition()))
    return;
  DropReducedSpeedAreaAhead(record);
}

// A vehicle of an affected line takes one of the decision's partial PT
// routes and serves its stops; where the routes end it resumes its line.
void applyPartialPTDecision(CVehicleRoutingDecisionPartialPT& decision, TFahrzeug& vehicle, double t) {
  TSimFahrzeug& record = *vehicle.simVehicle;
  if (!record.ptLine || decision.routes.empty()) return;
  uint32_t interval = 0;
  if (!currentRouteInterval(decision.GetNetwork(), TimeIntervalSetNoVehicleRoutePartialPT, t, interval)) return;
  auto* decisionRecord = decision.GetSimDataAs<simdata::CVehicleRoutingDecisionPartialManagedSimData>();
  if (!decisionRecord) return;
  TStreckenfolge* resumeAt = nullptr;
  const bool continues = RouteContinuesBeyond(&vehicle, decision.GetPosition(), true);
  if (continues && !decisionRecord->FindAffectedRoute(record.routeObject, resumeAt)) return;
  if (!decision.GetPTLineIsAffected(static_cast<const CPTLine*>(record.ptLine))) return;
  CVehicleRoutePartialPT* route = decision.Sample(interval, decisionRecord->GetRandomGenerator());
  const auto* routeRecord = route ? route->GetSimDataAs<simdata::CVehicleRouteSimData>() : nullptr;
  if (!routeRecord) return;
  if (continues) {
    TStreckenfolge* at = elementAhead(vehicle, route->GetDestinationLink(), route->GetDestinationPosition());
    if (!at) return;
    if (!takePartialRoute(record, at, CNetObjectRef(route), routeRecord->GetLinkSequence(),
                          route->GetDestinationPosition()))
      return;
  } else {
    record.routeObject = CNetObjectRef(route);
    record.route = routeRecord->GetLinkSequence();
    record.routeEnd = route->GetDestinationPosition();
  }
  PtRunState& pt = record.ptRun.edit();
  if (!pt.stopData) pt.ptRunStart = t;
  const auto nextOnRoute = GetVehicleCalls().nextLineStopOnRoute;
  if (const IPTLineStop* next = nextOnRoute ? nextOnRoute(vehicle, nullptr) : nullptr) {
    const CPTStop* stop = next->GetPTStop();
    pt.stopData = const_cast<IPTLineStop*>(next);
    pt.scheduledDeparture = pt.ptRunStart + next->depOffset;
    pt.stopSignPosition = stop ? stop->GetInternalStopsignPosition() : kNoStopPosition;
    pt.emergencyStopPosition = stop ? stop->GetEmergencyStopPosition(record.length) : kNoStopPosition;
  }
  DropReducedSpeedAreaAhead(record);
}

// The network of the running step and its managed-lanes handler, named by
// the step (ManagedLanesHandlerOfStep); no network outside a step.
struct StepManagedLanes {
  const CNetworkBase* network = nullptr;
  simdata::CManagedLanesFacilitySimDataHandlerImpl* handler = nullptr;
};
StepManagedLanes gStepManagedLanes;

// The managed-lanes handler of the run of `network`; null without one.
simdata::CManagedLanesFacilitySimDataHandlerImpl* managedLanesHandler(const CNetworkBase* network) {
  if (network && network == gStepManagedLanes.network) return gStepManagedLanes.handler;
  const auto* net = dynamic_cast<const CNetwork*>(network);
  auto* registry = net ? dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(net->GetNetworkSimDataHandler()) : nullptr;
  return registry ? registry->GetManagedLanesFacilitySimDataHandler() : nullptr;
}

void logManagedLanesError(const wchar_t* text, uint32_t decision) {
  LogWithPriority<ZMessaging::MessagePriority::System>(std::wstring(text), static_cast<unsigned long>(decision));
}

// The vehicle, on a route that crosses the decision, is sent over the managed
// or the general-purpose route; afterwards it resumes its original route
// where both rejoin it.
void applyManagedLanesDecision(CVehicleRoutingDecisionManagedLanes& decision, TFahrzeug& vehicle, double t) {
  simdata::CManagedLanesFacilitySimDataHandlerImpl* handler = managedLanesHandler(decision.GetNetwork());
  TSimFahrzeug& record = *vehicle.simVehicle;
  if (!handler || decision.routes.empty()) return;
  if (!RouteContinuesBeyond(&vehicle, decision.GetPosition(), true)) return;
  if (!decision.GetVehicleTypeIsAffected(record.vehicleType) || !decision.GetManagedLanesFacility()) return;
  auto* decisionRecord = decision.GetSimDataAs<simdata::CVehicleRoutingDecisionPartialManagedSimData>();
  TStreckenfolge* resumeAt = nullptr;
  if (!decisionRecord || !record.routeObject.IsValid() ||
      !decisionRecord->FindAffectedRoute(record.routeObject, resumeAt))
    return;
  CVehicleRouteManagedLanes* managed = decision.GetRoute(ManagedLaneTypeManaged);
  CVehicleRouteManagedLanes* general = decision.GetRoute(ManagedLaneTypeGeneralPurpose);
  if (!managed || !general || !handler->IsManagedLaneOpen(decision, static_cast<double>(record.occupancy))) return;
  const CVehicleRouteManagedLanes* current = record.routeObject.Get<CVehicleRouteManagedLanes>();
  if (current && current->IsManagedRoute()) {
    const CVehicleRoutingDecisionManagedLanes* from = current->GetVehicleRoutingDecision();
    if (from && from->GetLink() == decision.GetLink() &&
        ZUtils::equalsNear(from->GetPosition(), decision.GetPosition(), kSameDecisionToleranceM))
      return;
  }
  CVehicleRouteManagedLanes* chosen = handler->DecideManagedLane(decision, record) ? managed : general;
  const auto* chosenRecord = chosen->GetSimDataAs<simdata::CVehicleRouteManagedLanesSimData>();
  if (!chosenRecord) return;
  if (current) {
    if (resumeAt)
      logManagedLanesError(
          L"Internal error managed lanes decisions %lu: vehicle's original routing information position != NULL?",
          decision.GetNo());
    TStreckenfolge* original = FindOnOriginalStaticRoute(vehicle, decision.GetEndLink(), decision.GetEndPosition());
    if (!original || !record.routeContinuation) return;
    record.routeContinuation->resumeAt = original;
    handler->OnNextManagedLanesDecision(*chosen, *current, static_cast<uint32_t>(vehicle.number), record.vehicleType);
  } else {
    if (!resumeAt)
      logManagedLanesError(
          L"Internal error managed lanes decision %lu: vehicle's original routing information position == NULL?",
          decision.GetNo());
    RouteContinuation* continuation = TakeRouteContinuation();
    if (!continuation) return;
    continuation->resumeAt = resumeAt;
    continuation->routeEnd = record.routeEnd;
    continuation->routeObject = record.routeObject;
    continuation->next = record.routeContinuation;
    record.routeContinuation = continuation;
  }
  record.routeObject = CNetObjectRef(chosen);
  record.route = chosenRecord->GetLinkSequence();
  record.routeEnd = chosen->GetDestinationPosition();
  DropReducedSpeedAreaAhead(record);
  handler->RegisterVehicleOnRoute(*chosen, static_cast<uint32_t>(vehicle.number), t);
}

// Applies the decision that `marker` stands for to `vehicle`.
void applyDecision(const TFahrzeug& marker, TFahrzeug& vehicle, double t, double dt) {
  switch (marker.object.GetTypeNumber()) {
    case kNetObjectTypeDesSpeedDecision:
      if (const CDesSpeedDecision* decision = marker.object.Get<CDesSpeedDecision>())
        if (DesiredSpeedDecisionActs(decision->timeFrom, decision->timeTo, t, dt))
          applyDesiredSpeedDecision(*decision, *vehicle.simVehicle);
      return;
    case kNetObjectTypeVehicleRoutingDecisionStatic:
      if (CVehicleRoutingDecisionStatic* decision = marker.object.Get<CVehicleRoutingDecisionStatic>())
        applyStaticDecision(*decision, vehicle, t);
      return;
    case kNetObjectTypeVehicleRoutingDecisionPartial:
      if (CVehicleRoutingDecisionPartial* decision = marker.object.Get<CVehicleRoutingDecisionPartial>())
        applyPartialDecision(*decision, vehicle, t);
      return;
    case kNetObjectTypeVehicleRoutingDecisionPartialPT:
      if (CVehicleRoutingDecisionPartialPT* decision = marker.object.Get<CVehicleRoutingDecisionPartialPT>())
        applyPartialPTDecision(*decision, vehicle, t);
      return;
    case kNetObjectTypeVehicleRoutingDecisionManagedLanes:
      if (CVehicleRoutingDecisionManagedLanes* decision = marker.object.Get<CVehicleRoutingDecisionManagedLanes>())
        applyManagedLanesDecision(*decision, vehicle, t);
      return;
    case kNetObjectTypeVehicleRoutingDecisionParking:
      if (CVehicleRoutingDecisionParking* decision = marker.object.Get<CVehicleRoutingDecisionParking>())
        HandleParkingRoutingDecision(*decision, vehicle);
      return;
    case kDecisionTypeParkingSpace:
      if (const auto* decision = marker.object.Get<simdata::CVehicleInternalRoutingDecisionRealParkingSpace>())
        HandleParkingSpaceDecision(*decision, vehicle);
      return;
    case kNetObjectTypeVehicleRoutingDecisionDynamic:
      if (CVehicleRoutingDecisionDynamic* decision = marker.object.Get<CVehicleRoutingDecisionDynamic>())
        if (GetVehicleCalls().dynamicRoutingDecision) GetVehicleCalls().dynamicRoutingDecision(*decision, vehicle);
      return;
    default:
      return;
  }
}

// The lists are sorted only at the end of the step: every vehicle upstream of
// a marker in the list whose position lies beyond it has passed it in this
// step.
bool passedMarker(const TFahrzeug& e, const TFahrzeug& marker) {
  return e.isVehicle() && e.simVehicle && e.position > marker.position;
}

// Lanes or markers per task of the parallel look.
constexpr std::size_t kLookGrain = 16;
// Per decision marker, the vehicles that passed it in this step; kept
// between steps so the vectors keep their capacity.
std::vector<std::vector<TFahrzeug*>> gPassedVehicles;
// The lanes whose turn directions are updated again after the decisions.
std::vector<simdata::CLaneSimData*> gLanesToUpdateAgain;

// The routing checks go in while the routing decisions' run-time records
// exist; their handler says when (the call is set as the program starts).
void routingRecordsMade(bool made) {
  MovementServiceHooks hooks = setMovementServiceHooks({});
  if (made) {
    hooks.checkRoutingDestination = [](TFahrzeug* vehicle, bool afterTransfer) {
      if (vehicle) check_routing_destination(*vehicle, afterTransfer);
    };
    hooks.routingDestinationCheckDue = &routing_destination_check_due;
  } else {
    hooks.checkRoutingDestination = nullptr;
    hooks.routingDestinationCheckDue = nullptr;
  }
  setMovementServiceHooks(hooks);
}

[[maybe_unused]] const bool kRoutingRecordsCallSet = (simdata::SetRoutingRecordsCall(&routingRecordsMade), true);

}  // namespace

ManagedLanesHandlerOfStep::ManagedLanesHandlerOfStep(const CNetwork& network,
                                                     simdata::CManagedLanesFacilitySimDataHandlerImpl* handler)
    : previousNetwork_(gStepManagedLanes.network), previousHandler_(gStepManagedLanes.handler) {
  gStepManagedLanes = {&network, handler};
}

ManagedLanesHandlerOfStep::~ManagedLanesHandlerOfStep() {
  gStepManagedLanes = {previousNetwork_, previousHandler_};
}

bool DesiredSpeedDecisionActs(double fromS, double toS, double t, double dt) {
  const double middle = t - dt * kHalf;
  return std::trunc(fromS) < middle && middle < std::trunc(toS);
}

std::size_t RoutingDecisionLook::Prepare(const std::vector<simdata::CLaneSimData*>& lanes) {
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network_.GetNetworkSimDataHandler());
  if (!registry) return 0;
  markers_ = &registry->DecisionMarkerList();
  lanes_ = lanes;
  rechoose_.assign(lanes_.size(), 0);
  if (gPassedVehicles.size() < markers_->size()) gPassedVehicles.resize(markers_->size());
  return lanes_.size() + markers_->size();
}

void RoutingDecisionLook::LookAt(std::size_t i) {
  if (i < lanes_.size()) {
    rechoose_[i] = ParkingSpaceRechoiceMayApply(*lanes_[i]) ? 1 : 0;
    // The turn directions of the routes as they stand; the lanes where a new
    // choice or a decision may change a route are updated again after them.
    UpdateTurnDirectionsOnLane(*lanes_[i]);
    return;
  }
  std::vector<TFahrzeug*>& vehicles = gPassedVehicles[i - lanes_.size()];
  vehicles.clear();
  const TFahrzeug* marker = (*markers_)[i - lanes_.size()];
  if (!marker || !marker->lane) return;
  for (TFahrzeug* e = marker->previous; e && !e->isSentinel(); e = e->previous)
    if (passedMarker(*e, *marker)) vehicles.push_back(e);
}

void HandleRoutingDecisions(CNetwork& network, RoutingDecisionLook* taken) {
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  if (!registry) return;
  const double t = run::SimulationSecond();
  const double dt = run::TimeStepLength();
  const std::vector<TFahrzeug*>& markers = registry->DecisionMarkerList();
  if (!ParallelDispatchActive()) {
    RechooseParkingSpaces();
    for (const TFahrzeug* marker : markers) {
      if (!marker || !marker->lane) continue;
      for (TFahrzeug* e = marker->previous; e && !e->isSentinel(); e = e->previous)
        if (passedMarker(*e, *marker)) applyDecision(*marker, *e, t, dt);
    }
    UpdateTurnDirections();
    return;
  }
  // One parallel look finds the lanes where a parking space may have to be
  // chosen again and, per marker, the vehicles that passed it; neither the
  // new choices nor the decisions relink a list or move a vehicle, so what
  // the look found stays true while both are applied one after the other in
  // the order of the single-thread walk.
  // The look may have been taken earlier in the step (see RoutingDecisionLook).
  RoutingDecisionLook own(network);
  RoutingDecisionLook& look = taken && taken->taken_ ? *taken : own;
  if (!look.taken_) {
    const std::size_t items = look.Prepare(ActiveLanesInOrder());
    ForEachIndexParallel("HandleRoutingDecisions", items, kLookGrain, [&look](std::size_t i) { look.LookAt(i); });
  }
  const std::vector<simdata::CLaneSimData*>& lanes = look.lanes_;
  for (std::size_t i = 0; i < lanes.size(); ++i)
    if (look.rechoose_[i]) RechooseParkingSpacesOnLane(*lanes[i]);
  for (std::size_t m = 0; m < markers.size(); ++m)
    for (TFahrzeug* e : gPassedVehicles[m]) applyDecision(*markers[m], *e, t, dt);
  // The look set the turn directions of every lane. A new choice changes
  // routes only on its lane and a decision only those of the vehicles that
  // passed its marker, on the marker's lane: those lanes are updated again.
  // The update reads nothing else that the choices and decisions write, and
  // an update of a lane whose routes did not change again gives the values
  // it has, so the result is that of one update after the decisions.
  std::vector<simdata::CLaneSimData*>& again = gLanesToUpdateAgain;
  again.clear();
  for (std::size_t i = 0; i < lanes.size(); ++i)
    if (look.rechoose_[i]) again.push_back(lanes[i]);
  for (std::size_t m = 0; m < markers.size(); ++m)
    if (!gPassedVehicles[m].empty() && markers[m]->lane) again.push_back(markers[m]->lane);
  std::sort(again.begin(), again.end());
  again.erase(std::unique(again.begin(), again.end()), again.end());
  for (simdata::CLaneSimData* lane : again) UpdateTurnDirectionsOnLane(*lane);
}

void check_routing_destination(TFahrzeug& vehicle, bool afterTransfer) {
  TSimFahrzeug* record = vehicle.simVehicle;
  if (!record) return;
  if (!record->route) record->routeObject = CNetObjectRef::GetInvalidRef();
  if (!record->routeObject.IsValid() || !record->route) return;
  simdata::CManagedLanesFacilitySimDataHandlerImpl* handler =
      managedLanesHandler(record->routeObject.GetObject()->GetNetwork());
  const auto vehicleNumber = static_cast<uint32_t>(vehicle.number);
  if (handler && vehicle.lane && vehicle.lane->GetLane())
    handler->CheckPendingRoutes(vehicleNumber, record->vehicleType, vehicle.lane->GetLane()->GetLink(),
                                vehicle.position, record->previousPosition);
  TListeLinks* cursor = record->routePosition;
  if (GetNextRouteElement(&vehicle, cursor, true, false)) return;
  if (!(vehicle.position > record->routeEnd)) return;

  RouteContinuation* continuation = record->routeContinuation;
  if (!continuation) {
    if (afterTransfer) {
      record->routeObject = CNetObjectRef::GetInvalidRef();
      record->route = nullptr;
      DropReducedSpeedAreaAhead(*record);
    }
    if (handler) handler->ForgetVehicle(vehicleNumber);
    return;
  }
  const int32_t endedType = record->routeObject.GetTypeNumber();
  if (endedType == kTypeParkingRoute) {
    record->reservedParkingSpace = kNoParkingSpace;
    record->parkingDestination = nullptr;
    record->parkingLot = nullptr;
  } else if (endedType == kTypeManagedLanesRoute) {
    const CVehicleRouteManagedLanes* ended = record->routeObject.Get<CVehicleRouteManagedLanes>();
    if (handler && ended)
      handler->OnManagedLanesRouteEnd(*ended, vehicleNumber, record->vehicleType, run::SimulationSecond());
  } else if (endedType == kTypeRealParkingSpaceRoute) {
    record->reservedParkingSpace = kNoParkingSpace;
  }
  record->routeObject = continuation->routeObject;
  record->route = continuation->resumeAt;
  record->routeEnd = continuation->routeEnd;
  record->routeContinuation = continuation->next;
  continuation->next = nullptr;
  ReleaseRouteContinuations(continuation);
  DropReducedSpeedAreaAhead(*record);
}

bool routing_destination_check_due(const TFahrzeug& vehicle) {
  const TSimFahrzeug* record = vehicle.simVehicle;
  // Without a route object the check at most clears it again.
  if (!record || !record->routeObject.IsValid()) return false;
  if (!record->route) return true;
  const simdata::CManagedLanesFacilitySimDataHandlerImpl* handler =
      managedLanesHandler(record->routeObject.GetObject()->GetNetwork());
  if (handler && handler->HasPendingRoutes(static_cast<uint32_t>(vehicle.number))) return true;
  TListeLinks* cursor = record->routePosition;
  if (GetNextRouteElement(&vehicle, cursor, true, false)) return false;
  return vehicle.position > record->routeEnd;
}

void DropReducedSpeedAreaAhead(TSimFahrzeug& vehicle) {
  if (!vehicle.speedArea.view().pendingReducedSpeedArea) return;
  const double begin = vehicle.speedArea.view().reducedSpeedStartOdometer;
  const double end = vehicle.speedArea.view().reducedSpeedEndOdometer;
  if (begin > 0.0 && end > 0.0 && !(end < begin) && begin > vehicle.odometer) {
    vehicle.speedArea.edit().pendingReducedSpeedArea = nullptr;
    vehicle.speedArea.edit().reducedSpeed = 0.0;
    vehicle.speedArea.edit().reducedSpeedStartOdometer = 0.0;
    vehicle.speedArea.edit().reducedSpeedEndOdometer = 0.0;
  }
}

}  // namespace zolvan::kernel
