/*
 * Checks two parking rules against a small network with a parking lot: which vehicle a space's
 * stop element holds, and when a vehicle counts as being in its space. Each test builds the
 * network, adds a parking decision with routes to lots, and then drives a single car record
 * through a table of cases. The loops write every varied field again for each row, so no case
 * depends on the one before it.
 */
#include "kernel/following/parking_stop.h"

#include "kernel/following/driving_state.h"
#include "kernel/following/pt_stops.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/interaction_seam.h"
#include "platform/opcore/link_sequence.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/common/parking_network.h"

#include <gtest/gtest.h>

namespace zolvan::kernel {
namespace {

// The first row meets every condition for a stop; each later row changes one value, so a failure
// points to the condition that broke.
TEST(ParkingStop, ARealSpaceStopsOnlyTheVehicleThatReservedIt) {
  zolvan::testing::ParkingRun run;
  auto decision = run.network->GetManager<CVehicleRoutingDecisionParking>().New(1);
  decision->link.Set(run.lots.link1);
  // Both route references are taken before the decision is moved into its manager, since the local
  // pointer can't be used after that.
  CVehicleRouteParking& toSpaces = decision->AddRoute(run.lots.spaces);
  CVehicleRouteParking& toOther = decision->AddRoute(run.lots.empty);
  run.network->GetManager<CVehicleRoutingDecisionParking>().Insert(std::move(decision));
  TFahrzeug* space2 = simdata::GetParkingLotSimData(*run.lots.spaces)->spaceMarkers[2];
  TFahrzeug* car = CreateSimulationVehicle(nullptr, kKindCar, 0);

  struct Row {
    const char* why;
    CVehicleRouteParking* route;
    int32_t space;
    double duration;
    // States 1 and 4 hold the car, 3 lets it go.
    int32_t elementState;
    bool applies;
  } rows[] = {{"its reserved space", &toSpaces, 2, 60.0, 1, true},
              {"amber holds as red", &toSpaces, 2, 60.0, 4, true},
              {"another space of the lot", &toSpaces, 1, 60.0, 1, false},
              {"no parking duration", &toSpaces, 2, 0.0, 1, false},
              {"a route to another lot", &toOther, 2, 60.0, 1, false},
              {"no route", nullptr, 2, 60.0, 1, false},
              {"element shows green", &toSpaces, 2, 60.0, 3, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A null route in the table becomes an invalid reference, the case of a car without any route.
    car->simVehicle->routeObject = r.route ? CNetObjectRef(r.route) : CNetObjectRef::GetInvalidRef();
    car->simVehicle->reservedParkingSpace = r.space;
    car->simVehicle->parking.edit().parkingDuration = r.duration;
    space2->simVehicle->signalState = r.elementState;
    EXPECT_EQ(StopObjectApplies(*space2, 0.0, *car), r.applies);
  }
  // The last row leaves the element at 3, so it is set back to 1 before the run is torn down.
  space2->simVehicle->signalState = 1;
  // This car was never put on a lane, so the test frees it itself.
  VehicleLifetimeManager::Freigeben(car, false);
}

// A vehicle counts as standing in its parking space when created there, when
// halted at its lot's element within a space of its decision's lots, or when
// standing before that element with its whole length over its reserved run.
TEST(ParkingStop, AVehicleIsInItsSpaceWithinTheReservedRun) {
  zolvan::testing::ParkingRun run;
  CParkingLot& lot = *run.lots.spaces;  // spaces of 5 m from 100 m: space 2 spans 110 to 115 m
  auto decision = run.network->GetManager<CVehicleRoutingDecisionParking>().New(1);
  decision->link.Set(run.lots.link1);
  CVehicleRouteParking& toSpaces = decision->AddRoute(&lot);
  run.network->GetManager<CVehicleRoutingDecisionParking>().Insert(std::move(decision));
  TStreckenfolge* onLink = AllocateLinkSequence(run.lots.link1);
  TStreckenfolge* atLot = AllocateLinkSequence(run.lots.link1);
  atLot->objectRef = CNetObjectRef(&lot);
  // With onLink as its current element the car has the lot next on its route; with atLot it has
  // reached the lot.
  onLink->next = atLot;
  TFahrzeug* car = CreateSimulationVehicle(run.lots.type, kKindCar, 0);
  TSimFahrzeug& r = *car->simVehicle;
  // In a 5 m space this leaves 0.5 m of play: the front must lie between 114.5 and 115 m for the
  // rear to be at 110 m or beyond.
  r.length = 4.5;
  r.parkingDestination = &lot;
  r.routeObject = CNetObjectRef(&toSpaces);
  zolvan::testing::ParkingRun::laneOf(run.lots.link1)->InsertSorted(car);

  struct Row {
    const char* why;
    int32_t stopState;
    TStreckenfolge* route;
    int32_t space;
    // Position of the front. At 114.8 m the rear is at 110.3 m, inside space 2; at 114.0 m it is
    // at 109.5 m, still in space 1.
    double position;
    int32_t laneChange;
    bool inSpace;
  } rows[] = {{"created in its space: no route", kStopStateHalted, nullptr, 2, 50.0, 0, true},
              {"halted without a reserved space", kStopStateHalted, nullptr, -1, 114.8, 0, false},
              {"halted at its lot's element within space 2", kStopStateHalted, atLot, 2, 114.8, 0, true},
              {"halted with its rear out of the space", kStopStateHalted, atLot, 2, 114.0, 0, false},
              {"halted at an element that is no lot", kStopStateHalted, onLink, 2, 114.8, 0, false},
              {"standing before the lot over its run", kStopStateDriving, onLink, 2, 114.8, 0, true},
              {"standing with its rear before its run", kStopStateDriving, onLink, 2, 114.0, 0, false},
              {"standing beyond the lot's end", kStopStateDriving, onLink, 2, 124.0, 0, false},
              {"changing lane", kStopStateDriving, onLink, 2, 114.8, 1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    r.stopState = row.stopState;
    r.route = row.route;
    r.reservedParkingSpace = row.space;
    r.laneChange = row.laneChange;
    car->position = row.position;
    EXPECT_EQ(vehicle_in_parking_space(*car, true), row.inSpace);
  }
  // The last row left the route pointing at onLink and the car is still on the lane, so the
  // pointer is cleared before the elements are freed.
  r.route = nullptr;
  FreigebenStreckenfolge(onLink);
}

}  // namespace
}  // namespace zolvan::kernel
