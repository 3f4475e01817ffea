/*
 * Judges from a vehicle's record whether it is parked or has just stopped at an abstract lot, and
 * clears a pending reduced-speed area. The parking test splits by stop state: a halted vehicle is
 * compared with the real spaces of all lots its decision leads to, a driving one with the spaces
 * reserved in its destination lot. Thin adapters at the end wrap such questions with fixed
 * arguments and are registered with the run data's vehicle handler during static initialisation,
 * so that layer can ask without naming the kernel's functions.
 */
#include "kernel/step/interaction_seam.h"

#include "kernel/following/driving_state.h"
#include "kernel/following/pt_stops.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "kernel/step/rear_end.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "kernel/routes/route_operations.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/opcore/link_chain.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/internal_parking_space_decision.h"
#include "simdata/lane_sim_data.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/vehicle_sim_data_handler.h"

#include <algorithm>
#include <vector>

namespace zolvan::kernel {

namespace {

constexpr const char* kSource = "interaction_seam";
constexpr const char* kInParkingSpaceSignature = "vehicle_in_parking_space(const TFahrzeug&, bool)";
// These numbers tell the asserts below apart in a report; each belongs to one place.
constexpr int kLineUnexpectedStopState = 1;
constexpr int kLineStoppedWithoutRecord = 2;
constexpr int kLineStoppedNotMoved = 3;
constexpr const char* kStoppedAtAbstractLotSignature = "Vehicle_Stopped_At_Abstract_Parking_Lot(const TFahrzeug&)";

// Whether the vehicle stands within one of the real spaces of `lots` (the
// lots a decision's routes lead to), with a dwell not below 0.
bool inRealSpaceOfLots(const TFahrzeug& vehicle, const TSimFahrzeug& r, bool current,
                       const std::vector<const CParkingLot*>& lots) {
  // A negative dwell means not parked here, whatever the position.
  const double dwell = current ? r.dwellTimeRemaining : r.dwellTimeRemainingPrevious;
  if (dwell < 0.0 || !vehicle.lane) return false;
  const double rear = vehicle.position - r.length;
  for (const CParkingLot* lot : lots) {
    if (!lot || lot->GetType() != ParkingLotTypeRealParkingSpace || vehicle.lane->GetLane() != lot->GetLane()) continue;
    for (uint32_t i = 0; i < lot->GetCapacity(); ++i) {
      const double start = lot->GetStartPosition() + lot->GetSpaceLength() * i;
      // Rear and front must lie strictly inside one space. With a start of 100 and spaces of 6,
      // space 1 covers 106 to 112: a vehicle 4.5 long with its front at 111 has its rear at 106.5
      // and fits. With the front at 113 it straddles two spaces and fits none.
      if (start < rear && vehicle.position < start + lot->GetSpaceLength()) return true;
    }
  }
  return false;
}

}  // namespace

bool vehicle_in_parking_space(const TFahrzeug& vehicle, bool current) {
  const TSimFahrzeug* r = vehicle.simVehicle;
  if (!r) return false;
  // A negative number stands for no reserved space, and both branches below then answer false.
  const int32_t space = current ? r->reservedParkingSpace : r->reservedParkingSpacePrevious;
  const int32_t stopState = current ? r->stopState : r->stopStatePrevious;
  if (stopState == kStopStateHalted) {
    if (space < 0) return false;
    const TStreckenfolge* element = current ? r->route : r->previousRoute;
    // A vehicle created in its space has no route.
    if (!element) return true;
    // A halted vehicle with a route must be at a parking lot element and still have the route
    // object, which leads to the decision and its lots.
    if (element->objectRef.GetTypeNumber() != kNetObjectTypeParkingLot || !r->routeObject.IsValid()) return false;
    if (const auto* route = r->routeObject.Get<CVehicleRouteParking>()) {
      const CVehicleRoutingDecisionParking* decision = route->GetVehicleRoutingDecision();
      if (!decision) return false;
      std::vector<const CParkingLot*> lots;
      for (const auto& parkingRoute : decision->routes) lots.push_back(parkingRoute->GetDestinationParkingLot());
      return inRealSpaceOfLots(vehicle, *r, current, lots);
    }
    // The second kind of parking route, an internal one to a real space; its decision supplies the
    // lots in the same way. A route object of neither kind means not parked.
    if (const auto* route = r->routeObject.Get<simdata::CVehicleInternalRouteRealParkingSpace>()) {
      std::vector<const CParkingLot*> lots;
      for (const auto& internalRoute : route->GetDecision().GetRoutes()) lots.push_back(internalRoute->GetParkingLot());
      return inRealSpaceOfLots(vehicle, *r, current, lots);
    }
    return false;
  }
  if (stopState == kStopStateDriving) {
    if (r->laneChange != 0 || space < 0) return false;
    const CParkingLot* lot = r->parkingDestination;
    TListeLinks* position = current ? r->routePosition : r->previousRoutePosition;
    const TStreckenfolge* next = GetNextRouteElement(&vehicle, position, current, true);
    // The next element must be the destination lot itself; another lot coming first on the route
    // does not count.
    if (!lot || !next || next->objectRef.Get<CParkingLot>() != lot) return false;
    if (!vehicle.lane || vehicle.lane->GetLane() != lot->GetLane()) return false;
    const auto needed = static_cast<int32_t>(lot->GetNeededSpaces(r->length));
    // The reserved number is the last space of the run, counted from 0. Space 4 with 2 needed,
    // spaces of 6 and a lot start of 100 gives (4 - 2 + 1) * 6 + 100 = 118, the start of space 3,
    // which the rear must have passed. The front is compared with the end of the lot.
    return (space - needed + 1) * lot->GetSpaceLength() + lot->GetStartPosition() < vehicle.position - r->length &&
           vehicle.position < lot->GetEndPosition();
  }
  // Only halted and driving are expected; another stop state is reported and counts as not parked.
  kernelAssert(kSource, kLineUnexpectedStopState, kInParkingSpaceSignature);
  return false;
}

bool Vehicle_Stopped_At_Abstract_Parking_Lot(const TFahrzeug& vehicle) {
  const TSimFahrzeug* r = vehicle.simVehicle;
  if (!r) {
    kernelAssert(kSource, kLineStoppedWithoutRecord, kStoppedAtAbstractLotSignature);
    return false;
  }
  if (!r->movementDone) kernelAssert(kSource, kLineStoppedNotMoved, kStoppedAtAbstractLotSignature);
  // True only in the step of the halt itself: a vehicle that already stood in the step before has
  // no previous speed above 0 and is not reported again.
  if (r->speed != 0.0 || !(r->previousSpeed > 0.0)) return false;
  const CParkingLot* lot = r->parkingDestination;
  if (!lot || lot->GetType() != ParkingLotTypeAbstractParkingLot) return false;
  // It stopped for the lot: one of the lot's elements is what it followed.
  const simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(*lot);
  if (!record) return false;
  // Compared by number with what the vehicle followed; empty marker entries are passed over.
  return std::any_of(record->laneMarkers.begin(), record->laneMarkers.end(),
                     [r](const TFahrzeug* marker) { return marker && marker->number == r->targetNumber; });
}

void CancelReducedSpeedArea(TSimFahrzeug& vehicle) {
  if (!vehicle.speedArea.view().pendingReducedSpeedArea) return;
  // Has to come before the odometers are cleared. With a start at 500, an odometer of 520 restores
  // the saved desired speed, while at 480 the area has not begun and the desired speed stays as it
  // is.
  if (vehicle.speedArea.view().reducedSpeedStartOdometer <= vehicle.odometer)
    vehicle.desiredSpeed = vehicle.desiredSpeedOutsideAreas;
  vehicle.speedArea.edit().pendingReducedSpeedArea = nullptr;
  vehicle.speedArea.edit().reducedSpeed = 0.0;
  vehicle.speedArea.edit().reducedSpeedStartOdometer = 0.0;
  vehicle.speedArea.edit().reducedSpeedEndOdometer = 0.0;
}

namespace {

// What the vehicle handler of the run data answers of a vehicle's state.
CLink* nextLinkForQuery(const TFahrzeug& vehicle) {
  if (!RouteContinuesBeyond(&vehicle, vehicle.position, true)) return nullptr;
  // A local copy, so the query leaves the record's route position alone.
  TListeLinks* cursor = vehicle.simVehicle->routePosition;
  const TStreckenfolge* next = GetNextRouteElement(&vehicle, cursor, true, true);
  return next ? next->link : nullptr;
}
bool inParkingSpaceForQuery(const TFahrzeug& vehicle) { return vehicle_in_parking_space(vehicle, true); }
int32_t laneChangeWishForQuery(const TFahrzeug& vehicle) {
  const int32_t wish = WunschSpwRichtung(vehicle, true);
  // The handler's convention is 1 for left, -1 for right and 0 for no wish or anything else.
  return wish == kLaneChangeWishLeft ? 1 : wish == kLaneChangeWishRight ? -1 : 0;
}

// The constant exists only to run the registration while statics are initialised; the comma
// expression discards the call's result and yields true. The entries are matched by position, so
// their order must follow the fields of the parameter type.
[[maybe_unused]] const bool kVehicleQueryCallsSet =
    (simdata::SetVehicleQueryCalls({&nextLinkForQuery, &GetPTStopAtVehicle, &RecomputeElementPositions,
                                    &inParkingSpaceForQuery, &laneChangeWishForQuery}),
     true);

}  // namespace

}  // namespace zolvan::kernel
