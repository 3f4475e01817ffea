#include "kernel/following/parking_stop.h"

#include "kernel/following/pt_stops.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/records/vehicle_lifetime.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/common/parking_network.h"

#include <gtest/gtest.h>

namespace zolvan::kernel {
namespace {

TEST(ParkingStop, ARealSpaceStopsOnlyTheVehicleThatReservedIt) {
  testing::ParkingRun run;
  auto decision = run.network->GetManager<CVehicleRoutingDecisionParking>().New(1);
  decision->link.Set(run.lots.link1);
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
    car->simVehicle->routeObject = r.route ? CNetObjectRef(r.route) : CNetObjectRef::GetInvalidRef();
    car->simVehicle->reservedParkingSpace = r.space;
    car->simVehicle->parkingDuration = r.duration;
    space2->simVehicle->signalState = r.elementState;
    EXPECT_EQ(StopObjectApplies(*space2, 0.0, *car), r.applies);
  }
  space2->simVehicle->signalState = 1;
  VehicleLifetimeManager::Freigeben(car, false);
}

}  // namespace
}  // namespace zolvan::kernel
