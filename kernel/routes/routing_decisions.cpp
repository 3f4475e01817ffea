#include "kernel/routes/routing_decisions.h"

#include "kernel/records/fahrzeug.h"
#include "kernel/records/reserve.h"
#include "kernel/routes/streckenfolge.h"
#include "kernel/routes/turn_direction.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/routing_decision_sim_data_handler.h"

#include <cmath>

namespace zolvan::kernel {
namespace {

constexpr double kHalf = 0.5;
constexpr int32_t kNoParkingSpace = -1;
// Route object types whose end frees the parking space they led to.
constexpr int32_t kTypeParkingRoute = 11200;
constexpr int32_t kTypeRealParkingSpaceRoute = 14002;

void applyDesiredSpeedDecision(const CDesSpeedDecision& decision, TSimFahrzeug& vehicle) {
  const CDesSpeedDistribution* distribution = decision.GetDesSpeedDistrForVehicleType(vehicle.vehicleType);
  if (!distribution) return;
  vehicle.desiredSpeedOutsideAreas = distribution->QuantileFunction_in_mps(vehicle.desiredSpeedQuantile);
  vehicle.desiredSpeed = vehicle.desiredSpeedOutsideAreas;
  vehicle.reducedSpeedAnnouncement = vehicle.desiredSpeed;
}

void applyStaticDecision(CVehicleRoutingDecisionStatic& decision, TFahrzeug& vehicle) {
  TSimFahrzeug& record = *vehicle.simVehicle;
  if (record.ptLine || decision.routes.empty()) return;
  if (RouteContinuesBeyond(&vehicle, decision.GetPosition(), true)) return;
  if (!decision.GetVehicleTypeIsAffected(record.vehicleType)) return;
  auto* decisionRecord = decision.GetSimDataAs<simdata::CVehicleRoutingDecisionSimData>();
  if (!decisionRecord) return;
  CVehicleRouteStatic* route = decision.Sample(decisionRecord->GetRandomGenerator());
  const auto* routeRecord = route ? route->GetSimDataAs<simdata::CVehicleRouteSimData>() : nullptr;
  if (!routeRecord) return;
  record.routeObject = CNetObjectRef(route);
  record.route = routeRecord->GetLinkSequence();
  record.routeEnd = route->GetDestinationPosition();
  DropReducedSpeedAreaAhead(record);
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
        applyStaticDecision(*decision, vehicle);
      return;
    default:
      return;
  }
}

}  // namespace

bool DesiredSpeedDecisionActs(double fromS, double toS, double t, double dt) {
  const double middle = t - dt * kHalf;
  return std::trunc(fromS) < middle && middle < std::trunc(toS);
}

void HandleRoutingDecisions(CNetwork& network) {
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  if (!registry) return;
  const double t = run::SimulationSecond();
  const double dt = run::TimeStepLength();
  for (const TFahrzeug* marker : registry->DecisionMarkerList()) {
    if (!marker || !marker->lane) continue;
    // The lists are sorted only at the end of the step: every vehicle
    // upstream of the marker in the list whose position lies beyond it has
    // passed it in this step.
    for (TFahrzeug* e = marker->previous; e && !e->isSentinel(); e = e->previous)
      if (e->isVehicle() && e->simVehicle && e->position > marker->position) applyDecision(*marker, *e, t, dt);
  }
  UpdateTurnDirections();
}

void check_routing_destination(TFahrzeug& vehicle, bool afterTransfer) {
  TSimFahrzeug* record = vehicle.simVehicle;
  if (!record) return;
  if (!record->route) record->routeObject = CNetObjectRef::GetInvalidRef();
  if (!record->routeObject.IsValid() || !record->route) return;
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
    return;
  }
  const int32_t endedType = record->routeObject.GetTypeNumber();
  if (endedType == kTypeParkingRoute) {
    record->reservedParkingSpace = kNoParkingSpace;
    record->parkingDestination = nullptr;
    record->parkingLot = nullptr;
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

void DropReducedSpeedAreaAhead(TSimFahrzeug& vehicle) {
  if (!vehicle.pendingReducedSpeedArea) return;
  const double begin = vehicle.reducedSpeedStartOdometer;
  const double end = vehicle.reducedSpeedEndOdometer;
  if (begin > 0.0 && end > 0.0 && !(end < begin) && begin > vehicle.odometer) {
    vehicle.pendingReducedSpeedArea = nullptr;
    vehicle.reducedSpeed = 0.0;
    vehicle.reducedSpeedStartOdometer = 0.0;
    vehicle.reducedSpeedEndOdometer = 0.0;
  }
}

}  // namespace zolvan::kernel
