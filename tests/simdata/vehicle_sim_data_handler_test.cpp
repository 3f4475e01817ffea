/*
 * Checks what the vehicle handler reports about a vehicle and what its setters write back: unit
 * conversions, mapped codes, interaction targets, routes, trip chains, times of day, colours,
 * indicators and door use. PlacedVehicle puts one car on the step fixture's network; the tests
 * write the car's record directly, ask the handler and compare. Values are stored in m/s and in
 * seconds of the run, while the handler speaks km/h and times of day. Several tests hang local
 * objects on the record or the network and detach them again before those objects go out of scope.
 */
#include "simdata/vehicle_sim_data_handler.h"

#include "demand/trip_chain.h"
#include "kernel/routes/route_operations.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/door.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/zone.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"
#include "tests/kernel/step_run_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zolvan::simdata {
namespace {

using kernel::TFahrzeug;
using kernel::TSimFahrzeug;

constexpr double kNow = 12.0;             // s
constexpr double kStartOfDay = 8 * 3600;  // s, 08:00:00

// One car at 50 m on link 1 of the step fixture, the registry's vehicle
// handler, a stop sign (key 7) and a static route (decision 4, route 2) to
// point targets and the route reference at.
class PlacedVehicle : public ::testing::Test {
 protected:
  // The run member exists before this body starts, so its network and registry can be used here.
  // The clock stands at 12 s and the day starts at 08:00:00, from which the expected times in the
  // tests follow.
  PlacedVehicle() {
    CNetwork& net = *run.network;
    net.GetSimulation().startTm = kStartOfDay;
    run::SetSimulationSecond(kNow);
    auto sign = net.GetManager<CStopSign>().New(7);
    stopSign = sign.get();
    net.GetManager<CStopSign>().Insert(std::move(sign));
    auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(4);
    decision->link.Set(run.link1);
    // AddRoute returns a reference into the decision. The pointer stays valid after the move
    // below, because only the ownership of the decision moves, not the decision itself.
    route = &decision->AddRoute(run.link2, 80.0, 1.0);
    route->no = 2;
    net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
    car = run.addCar(run.link1, 50.0);
    handler = run.registry->GetVehicleSimDataHandler();
  }

  // Gives the car's own record, not a copy, so whatever a test writes here is what the handler
  // reads.
  TSimFahrzeug& r() { return *car->simVehicle; }

  steptest::StepRun run;
  CStopSign* stopSign = nullptr;
  CVehicleRouteStatic* route = nullptr;
  TFahrzeug* car = nullptr;
  CVehicleSimDataHandlerImpl* handler = nullptr;
};

// Every readable operation that converts, maps or derives its value, on a
// placed vehicle whose record one row changes.
TEST_F(PlacedVehicle, OperationsConvertAndDeriveTheRecordValues) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ASSERT_NE(handler, nullptr) << "the registry creates the vehicle handler for every run";
  using H = CVehicleSimDataHandlerImpl;
  // Each row changes the record, reads it through the handler and compares one number. Where
  // several answers belong together, get packs them into decimal digits: 125 means that a target
  // number exists (1), its type is 2 and its number is 5. A wrong digit shows which answer is off.
  struct Row {
    const char* why;
    std::function<void(TFahrzeug&, TSimFahrzeug&)> change;
    std::function<double(const H&, TFahrzeug&)> get;
    double expected;
  };
  const CNetObjectRef signRef(stopSign);
  const CNetObjectRef linkRef(run.link1);
  const CNetObjectRef routeRef(route);
  // These decisions stay outside the network and live on the stack of this test; the references to
  // their routes may be used only while it runs.
  CVehicleRoutingDecisionParking parkingDecision;
  parkingDecision.no = 3;
  CVehicleRouteParking& parkingRoute = parkingDecision.AddRoute(nullptr);
  parkingRoute.no = 6;
  const CNetObjectRef parkingRouteRef(&parkingRoute);
  CVehicleRoutingDecisionDynamic dynamicDecision;
  dynamicDecision.no = 4;
  const CNetObjectRef dynamicRef(&dynamicDecision);
  // Turns enum and integer results into double, so that all rows share one signature and can be
  // packed by arithmetic.
  auto as = [](auto value) { return static_cast<double>(value); };
  TWeg path;
  path.number = 4;
  TLink pathEdge;
  pathEdge.fromNode = 11;
  pathEdge.toNode = 12;
  // Route position, path edge and nodes form a chain of pointers: the handler goes from the record
  // to this entry, on to pathLink and reads 11 or 12 there.
  TListeLinks currentEdge;
  currentEdge.pathLink = &pathEdge;
  const Row rows[] = {
      {"number of the vehicle's assignment path",
       [&](TFahrzeug&, TSimFahrzeug& s) { s.routeChoice.edit().parkingPath = &path; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetPathNumber(v)); }, 4},
      {"no assignment path", [](TFahrzeug&, TSimFahrzeug&) {},
       [&](const H& h, TFahrzeug& v) { return as(h.GetPathNumber(v)); }, 0},
      {"to-node of the current path edge", [&](TFahrzeug&, TSimFahrzeug& s) { s.routePosition = &currentEdge; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetNextNodeNumber(v)); }, 12},
      {"from-node of the current path edge", [&](TFahrzeug&, TSimFahrzeug& s) { s.routePosition = &currentEdge; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetPreviousNodeNumber(v)); }, 11},
      {"no path edge", [](TFahrzeug&, TSimFahrzeug&) {},
       [&](const H& h, TFahrzeug& v) { return as(h.GetNextNodeNumber(v)); }, 0},
      {"speed in km/h", [](TFahrzeug&, TSimFahrzeug& s) { s.speed = 10.0; },
       [](const H& h, TFahrzeug& v) { return h.GetSpeed(v); }, 36.0},
      {"desired speed in km/h", [](TFahrzeug&, TSimFahrzeug& s) { s.desiredSpeed = 12.5; },
       [](const H& h, TFahrzeug& v) { return h.GetDesiredSpeed(v); }, 45.0},
      {"speed difference in km/h", [](TFahrzeug&, TSimFahrzeug& s) { s.speedDifference = -2.5; },
       [](const H& h, TFahrzeug& v) { return h.GetSpeedDifference(v); }, -9.0},
      {"reference speed in km/h", [](TFahrzeug&, TSimFahrzeug& s) { s.targetSpeed = 5.0; },
       [](const H& h, TFahrzeug& v) { return h.GetTheoreticalSpeed(v); }, 18.0},
      {"gap of the deciding relation", [](TFahrzeug&, TSimFahrzeug& s) { s.gapToTarget = 17.5; },
       [](const H& h, TFahrzeug& v) { return h.GetGap(v); }, 17.5},
      {"third value of the deciding relation", [](TFahrzeug&, TSimFahrzeug& s) { s.desiredLeaderDistance = 3.25; },
       [](const H& h, TFahrzeug& v) { return h.GetRelationThirdValue(v); }, 3.25},
      {"distance to the element ahead", [](TFahrzeug&, TSimFahrzeug& s) { s.reportedGap = 42.0; },
       [](const H& h, TFahrzeug& v) { return h.GetDistanceToFrontElement(v); }, 42.0},
      {"no external control", [](TFahrzeug&, TSimFahrzeug& s) { s.externalControl = 0; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetExternalControl(v)); }, 1},
      {"external control by file", [](TFahrzeug&, TSimFahrzeug& s) { s.externalControl = 2; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetExternalControl(v)); }, 3},
      {"external control by automation", [](TFahrzeug&, TSimFahrzeug& s) { s.externalControl = 3; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetExternalControl(v)); }, 4},
      {"driving simulator folds into none", [](TFahrzeug&, TSimFahrzeug& s) { s.externalControl = 4; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetExternalControl(v)); }, 1},
      {"regime free", [](TFahrzeug&, TSimFahrzeug& s) { s.interactionState = 0; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetInteractionState(v)); }, 1},
      {"regime dwell", [](TFahrzeug&, TSimFahrzeug& s) { s.interactionState = 11; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetInteractionState(v)); }, 12},
      {"regime beyond dwell", [](TFahrzeug&, TSimFahrzeug& s) { s.interactionState = 12; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetInteractionState(v)); }, 13},
      {"negative regime", [](TFahrzeug&, TSimFahrzeug& s) { s.interactionState = -1; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetInteractionState(v)); }, 13},
      {"changing to the left", [](TFahrzeug&, TSimFahrzeug& s) { s.laneChange = 2; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetLaneChangeSide(v)) * 10 + h.IsChangingLane(v); }, 21},
      {"changing to the right", [](TFahrzeug&, TSimFahrzeug& s) { s.laneChange = -1; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetLaneChangeSide(v)) * 10 + h.IsChangingLane(v); }, 31},
      {"no lane change", [](TFahrzeug&, TSimFahrzeug& s) { s.laneChange = 0; },
       [&](const H& h, TFahrzeug& v) { return as(h.GetLaneChangeSide(v)) * 10 + h.IsChangingLane(v); }, 10},
      {"target lane from the relative one", [](TFahrzeug&, TSimFahrzeug& s) { s.relativeTargetLane = 1; },
       [](const H& h, TFahrzeug& v) { return h.GetTargetLane(v); }, 2},
      {"no desired lane", [](TFahrzeug&, TSimFahrzeug& s) { s.desiredLane = kernel::kNoDesiredLane; },
       [](const H& h, TFahrzeug& v) { return h.HasDesiredLane(v); }, 0},
      {"a desired lane", [](TFahrzeug&, TSimFahrzeug& s) { s.desiredLane = 2; },
       [](const H& h, TFahrzeug& v) { return h.HasDesiredLane(v) * 10 + h.GetDesiredLane(v); }, 12},
      {"vehicle as interaction target", [](TFahrzeug&, TSimFahrzeug& s) { s.targetNumber = 5; },
       [&](const H& h, TFahrzeug& v) {
         // A positive target number means a vehicle and is reported as it stands: 100 + 2 * 10 + 5
         // = 125.
         return h.HasInteractionTargetNumber(v) * 100 + as(h.GetInteractionTargetType(v)) * 10 +
                h.GetInteractionTargetNumber(v);
       },
       125},
      {"no interaction target", [](TFahrzeug&, TSimFahrzeug& s) { s.targetNumber = 0; },
       [&](const H& h, TFahrzeug& v) {
         // Number 0 means no target: nothing is present, the type still reads 1 and the number 0,
         // which packs to 10.
         return h.HasInteractionTargetType(v) * 100 + as(h.GetInteractionTargetType(v)) * 10 +
                h.GetInteractionTargetNumber(v);
       },
       10},
      {"stop sign as interaction target",
       [&](TFahrzeug&, TSimFahrzeug& s) {
         // A negative number means that the target is the object in targetObject. The reported
         // number is then the object's key 7 and not the 3 stored here, so the result is 100 + 7 *
         // 10 + 7 = 177.
         s.targetNumber = -3;
         s.targetObject = signRef;
       },
       [&](const H& h, TFahrzeug& v) {
         return h.HasInteractionTargetNumber(v) * 100 + as(h.GetInteractionTargetType(v)) * 10 +
                h.GetInteractionTargetNumber(v);
       },
       177},
      {"object of no target type",
       [&](TFahrzeug&, TSimFahrzeug& s) {
         // A link is not among the target types, so the handler answers as if there were no target
         // at all, again 10.
         s.targetNumber = -3;
         s.targetObject = linkRef;
       },
       [&](const H& h, TFahrzeug& v) {
         return h.HasInteractionTargetNumber(v) * 100 + as(h.GetInteractionTargetType(v)) * 10 +
                h.GetInteractionTargetNumber(v);
       },
       10},
      {"stop sign as leading target",
       [&](TFahrzeug&, TSimFahrzeug& s) {
         // The leading target has its own pair of fields but follows the same rule: negative
         // number, so type and key come from the object.
         s.reportedTargetNumber = -1;
         s.reportedTargetObject = signRef;
       },
       [&](const H& h, TFahrzeug& v) {
         return h.HasLeadingTargetType(v) * 100 + as(h.GetLeadingTargetType(v)) * 10 + h.GetLeadingTargetNumber(v);
       },
       177},
      {"vehicle as leading target", [](TFahrzeug&, TSimFahrzeug& s) { s.reportedTargetNumber = 9; },
       [&](const H& h, TFahrzeug& v) {
         return h.HasLeadingTargetNumber(v) * 100 + as(h.GetLeadingTargetType(v)) * 10 + h.GetLeadingTargetNumber(v);
       },
       129},
      {"never changed lane", [](TFahrzeug&, TSimFahrzeug&) {},
       [](const H& h, TFahrzeug& v) { return h.HasChangedLane(v); }, 0},
      {"time since the later lane change",
       [](TFahrzeug&, TSimFahrzeug& s) {
         // The later of the two changes counts: 12 - 9.5 = 2.5 s, plus 100 for having changed lane
         // at all. The earlier one would give 8 s.
         s.lastLaneChangeLeft = 4.0;
         s.lastLaneChangeRight = 9.5;
       },
       [](const H& h, TFahrzeug& v) { return h.HasChangedLane(v) * 100 + h.GetTimeSinceLastLaneChange(v); }, 102.5},
      {"time in the network", [](TFahrzeug&, TSimFahrzeug& s) { s.creationTime = 2.0; },
       [](const H& h, TFahrzeug& v) { return h.GetTimeInNetwork(v); }, 10.0},
      {"no time in the network outside a lane",
       [](TFahrzeug& v, TSimFahrzeug& s) {
         // The creation time would give 12 - 2 = 10 s as in the row before, but a car taken out of
         // its lane no longer counts as being in the network, so all three answers are 0.
         s.creationTime = 2.0;
         v.Unlink();
       },
       [](const H& h, TFahrzeug& v) { return h.GetTimeInNetwork(v) + h.HasLane(v) + h.IsInNetwork(v); }, 0},
      {"static route", [&](TFahrzeug&, TSimFahrzeug& s) { s.routeObject = routeRef; },
       [&](const H& h, TFahrzeug& v) {
         // Read digit by digit, 11242 means a fixed route, on a route, decision type 2, decision 4
         // and route 2.
         return h.IsOnFixedRoute(v) * 10000 + h.IsOnRoute(v) * 1000 + as(h.GetRoutingDecisionType(v)) * 100 +
                h.GetRoutingDecisionNumber(v) * 10 + h.GetRouteNumber(v);
       },
       11242},
      {"parking route", [&](TFahrzeug&, TSimFahrzeug& s) { s.routeObject = parkingRouteRef; },
       [&](const H& h, TFahrzeug& v) {
         return h.IsOnFixedRoute(v) * 10000 + as(h.GetRoutingDecisionType(v)) * 100 +
                h.GetRoutingDecisionNumber(v) * 10 + h.GetRouteNumber(v);
       },
       10000 + as(VehicleRoutingDecisionType::Parking) * 100 + 3 * 10 + 6},
      {"a dynamic decision as the route", [&](TFahrzeug&, TSimFahrzeug& s) { s.routeObject = dynamicRef; },
       [&](const H& h, TFahrzeug& v) {
         // A dynamic decision puts the vehicle on a route but not on a fixed one, and as there is
         // no route object below it the route number is 0.
         return h.IsOnFixedRoute(v) * 10000 + h.IsOnRoute(v) * 1000 + as(h.GetRoutingDecisionType(v)) * 100 +
                h.GetRoutingDecisionNumber(v) * 10 + h.GetRouteNumber(v);
       },
       1000 + as(VehicleRoutingDecisionType::Dynamic) * 100 + 4 * 10},
      {"no route", [](TFahrzeug&, TSimFahrzeug& s) { s.routeObject = CNetObjectRef::GetInvalidRef(); },
       [&](const H& h, TFahrzeug& v) {
         // Without a route the predicates are false while the type getter still returns 1, hence
         // 10; callers have to ask the predicate first.
         return h.IsOnRoute(v) * 10000 + h.HasDestinationPosition(v) * 1000 +
                h.HasRoutingDecisionType(v) * 100 + as(h.GetRoutingDecisionType(v)) * 10 + h.GetRouteNumber(v);
       },
       10},
      {"waiting passengers cut to a whole number",
       [](TFahrzeug&, TSimFahrzeug& s) { s.ptRun.edit().waitingPassengers = 3.7; },
       [](const H& h, TFahrzeug& v) { return h.GetPTWaitingPassengerCount(v); }, 3},
      {"waiting passengers keep their low 32 bits",
       [](TFahrzeug&, TSimFahrzeug& s) { s.ptRun.edit().waitingPassengers = 4294967296.0 + 5.0; },
       [](const H& h, TFahrzeug& v) { return h.GetPTWaitingPassengerCount(v); }, 5},
      {"waiting passengers beyond 64 bits",
       [](TFahrzeug&, TSimFahrzeug& s) { s.ptRun.edit().waitingPassengers = 1e30; },
       [](const H& h, TFahrzeug& v) { return h.GetPTWaitingPassengerCount(v); }, 0},
      {"timetable deviation as seconds", [](TFahrzeug&, TSimFahrzeug& s) { s.ptRun.edit().departureDelay = -12; },
       [](const H& h, TFahrzeug& v) { return h.GetPTDelay(v); }, -12},
      {"colour by index",
       [](TFahrzeug&, TSimFahrzeug& s) {
         // The index counts from 0: index 2 gives 33, the same as GetColor3, and index 4 lies past
         // the four colours and gives 0. Together that is 3300 + 33 + 0 = 3333.
         s.colours = {11, 22, 33, 44};
       },
       [](const H& h, TFahrzeug& v) { return h.GetColor(v, 2) * 100 + h.GetColor3(v) + h.GetColor(v, 4); }, 3333},
      {"a car", [](TFahrzeug&, TSimFahrzeug&) {},
       [](const H& h, TFahrzeug& v) {
         // One digit per vehicle category, so the expected value also proves that no other
         // category answers yes.
         return h.IsCar(v) * 100000 + h.IsHGV(v) * 10000 + h.IsBus(v) * 1000 + h.IsTram(v) * 100 +
                h.IsPedestrian(v) * 10 + h.IsBike(v);
       },
       100000},
      {"a bike", [](TFahrzeug& v, TSimFahrzeug&) { v.kind = kernel::kKindBike; },
       [](const H& h, TFahrzeug& v) { return h.IsCar(v) * 10 + h.IsBike(v); }, 1},
      {"standing", [](TFahrzeug&, TSimFahrzeug& s) { s.speed = 0.0; },
       [](const H& h, TFahrzeug& v) { return h.IsMoving(v); }, 0},
      {"a vehicle of no line has no stop states", [](TFahrzeug&, TSimFahrzeug& s) { s.stopState = 2; },
       [](const H& h, TFahrzeug& v) { return static_cast<double>(h.GetStopStates(v).to_ulong()); }, 0},
      {"a transit vehicle dwelling",
       [](TFahrzeug&, TSimFahrzeug& s) {
         // The record's own address serves as a non-null line pointer, which is enough here to
         // make the car a transit vehicle.
         s.ptLine = &s;
         s.stopState = 2;
       },
       [](const H& h, TFahrzeug& v) {
         return static_cast<double>(h.GetStopStates(v).to_ulong()) * 10 + h.IsPublicTransportVehicleDwelling(v);
       },
       11},
      {"a transit vehicle standing at its stop",
       [](TFahrzeug&, TSimFahrzeug& s) {
         // 0.0005 m/s still counts as standing. The loop has reset stopState to 0, so the result
         // is the standing state (2) without dwelling: 2 * 10 + 0 = 20.
         s.ptLine = &s;
         s.speed = 0.0005;
       },
       [](const H& h, TFahrzeug& v) {
         return static_cast<double>(h.GetStopStates(v).to_ulong()) * 10 + h.IsPublicTransportVehicleDwelling(v);
       },
       20},
      {"a transit vehicle away from its stop: predicates false, counters kept",
       [](TFahrzeug&, TSimFahrzeug& s) {
         // The vehicle has a line but no current stop, so the count is not reported as present
         // although 6 can still be read: 100 + 0 + 6 = 106.
         s.ptLine = &s;
         s.ptRun.edit().alightingPassengers = 6;
       },
       [](const H& h, TFahrzeug& v) {
         return h.IsPublicTransportVehicle(v) * 100 + h.HasPTAlightingCount(v) * 10 + h.GetPTAlightingCount(v) +
                (h.GetPTStop(v) != nullptr) * 1000;
       },
       106},
  };
  // Some rows point routePosition at an edge local to this test; the fixture's own value is kept
  // to be put back before each row and at the end.
  TListeLinks* const routePosition = r().routePosition;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TSimFahrzeug& s = r();
    // All rows share one car, so the fields that more than one row relies on return to neutral
    // values first. Fields not listed here, such as creationTime or routeObject, keep what an
    // earlier row wrote; a new row that reads one of them must set it itself.
    s.speed = 10.0;
    s.targetNumber = s.reportedTargetNumber = 0;
    s.targetObject = s.reportedTargetObject = CNetObjectRef::GetInvalidRef();
    s.lastLaneChangeLeft = s.lastLaneChangeRight = kernel::kUnsetTime;
    s.ptLine = nullptr;
    s.stopState = 0;
    s.routeChoice.edit().parkingPath = nullptr;
    s.routePosition = routePosition;
    car->kind = kernel::kKindCar;
    // A row may have unlinked the car; without putting it back, the rows after it would see a
    // vehicle outside the network.
    if (!car->lane) steptest::StepRun::laneOf(run.link1)->InsertSorted(car);
    row.change(*car, s);
    EXPECT_DOUBLE_EQ(row.get(*handler, *car), row.expected);
  }
  r().routeChoice.edit().parkingPath = nullptr;  // the path and its edge live in this test only
  r().routePosition = routePosition;
}

// The next trip, arrival and departure as a vehicle of a trip chain shows them.
TEST_F(PlacedVehicle, TripChainOperationsReadTheChainsCursors) {
  // The trip stores only the zone number 13; the handler has to find this zone object for it.
  auto zone = run.network->GetManager<CZone>().New(13);
  CZone* zone13 = zone.get();
  run.network->GetManager<CZone>().Insert(std::move(zone));
  // A lot of the network, with its run-time record: a vehicle is parked in
  // it while its parked list holds it.
  auto newLot = run.network->GetManager<CParkingLot>().New(1);
  CParkingLot& lot = *newLot;
  run.network->GetManager<CParkingLot>().Insert(std::move(newLot));
  ZUtils::CSimpleRandomNumberGenerator seeds(1);
  // The record lives on the stack while the lot belongs to the network, so the lot's pointer to it
  // is cleared at the end of the test.
  CParkingLotSimData lotRecord(seeds);
  lot.SetSimData(&lotRecord);
  using H = CVehicleSimDataHandlerImpl;
  struct Row {
    const char* why;
    bool keepParked;
    // Positions in the chain, counted from 1; kNoTrip stands for none.
    int32_t next, current;
    double arrival;
    bool parkedInDestination;
    std::function<double(const H&, TFahrzeug&)> get;
    double expected;
  };
  // Trip 1: departs at 12 s to zone 13, activity 4, dwell 300 s.
  const Row rows[] = {
      {"a next trip of a chain kept parked", true, 1, demand::kNoTrip, 0.0, false,
       [&](const H& h, TFahrzeug& v) {
         // 100000 for the right zone, 10000 for having an activity, 4 * 1000 for activity 4, 300 s
         // dwell and departure at 12 s add up to 114312.
         return h.HasNextTripActivity(v) * 10000 + h.GetNextTripActivity(v) * 1000 + h.GetNextTripMinimumDuration(v) +
                h.GetNextTripDepartureTime(v) + (h.GetNextTripDestinationZone(v) == zone13) * 100000;
       }, 114312},
      {"a chain not kept parked has no next activity, values still read", false, 1, demand::kNoTrip, 0.0, false,
       [&](const H& h, TFahrzeug& v) {
         // Only the activity number survives here: the predicate is false and the destination zone
         // is null, which leaves 4 * 1000 = 4000.
         return h.HasNextTripActivity(v) * 10000 + h.GetNextTripActivity(v) * 1000 +
                (h.GetNextTripDestinationZone(v) != nullptr) * 100000;
       }, 4000},
      {"no next trip", true, demand::kNoTrip, 1, 0.0, false,
       [](const H& h, TFahrzeug& v) {
         return h.HasNextTripActivity(v) * 100 + h.GetNextTripDepartureTime(v) + h.GetNextTripMinimumDuration(v);
       }, 0},
      {"arrived in its destination lot now", true, 1, demand::kNoTrip, kNow - 0.005, true,
       [](const H& h, TFahrzeug& v) { return h.HasArrivedThisStep(v); }, 1},
      {"arrived earlier", true, 1, demand::kNoTrip, kNow - 1.0, true,
       [](const H& h, TFahrzeug& v) { return h.HasArrivedThisStep(v); }, 0},
      {"parked now in another lot", true, 1, demand::kNoTrip, kNow, false,
       [](const H& h, TFahrzeug& v) { return h.HasArrivedThisStep(v); }, 0},
      {"departed on its current trip now", true, demand::kNoTrip, 1, 0.0, false,
       [](const H& h, TFahrzeug& v) { return h.HasDepartedThisStep(v); }, 1},
      {"parked, entered the network long ago", true, 1, demand::kNoTrip, 0.0, false,
       [](const H& h, TFahrzeug& v) { return h.HasDepartedThisStep(v); }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Each row gets a chain of its own, released at the end of the row, so cursors and arrival
    // times do not carry over.
    demand::TFahrtkette* chain = demand::TripChain_Create(car->number, 0, 1, row.keepParked);
    demand::TripChain_AppendTrip(chain, kNow, 13, false, 0.0, 0.0, 4, 300);
    // Set after the trip is appended, so that the row alone decides which trip is next and which
    // is current.
    chain->nextTrip = row.next;
    chain->currentTrip = row.current;
    chain->arrivalTime = row.arrival;
    car->tripData = chain;
    lotRecord.parked.clear();
    // The car enters the parked list if it is in its destination lot or has an arrival time. The
    // row with the other lot is therefore parked with arrival at 12 s, yet without a matching
    // destination it does not count as arrived in this step. With a matching one 11.995 s still
    // counts as now, 11 s does not.
    if (row.parkedInDestination || row.arrival > 0.0) lotRecord.parked.push_back(car);
    r().parkingDestination = row.parkedInDestination ? &lot : nullptr;
    // Entry at 0 s lies well before the clock's 12 s, so a parked car does not read as having just
    // departed.
    r().parking.edit().networkEntryTime = 0.0;
    EXPECT_DOUBLE_EQ(row.get(*handler, *car), row.expected);
    demand::TripChain_Release(car->tripData);
  }
  r().parkingDestination = nullptr;
  // Must happen before lotRecord goes out of scope, or the lot would keep a pointer to a destroyed
  // record.
  lot.SetSimData(nullptr);
}

// The time-of-day texts and the conversions back from the setters.
TEST_F(PlacedVehicle, TimesOfDayAndSettersRoundTrip) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  r().creationTime = 3.25;
  // Start of day plus the simulation second: 28800 + 12 s is 08:00:12. The entry time below uses
  // the creation time instead and keeps its fraction, 28800 + 3.25 s.
  EXPECT_EQ(handler->GetSimulationTimeOfDay(*car), "08:00:12");
  EXPECT_EQ(handler->GetEntryTimeOfDay(*car), "08:00:03.25");
  // 86390 + 12 = 86402 s runs 2 s past the end of the day, and the text has to start again at
  // midnight.
  run.network->GetSimulation().startTm = 86400.0 - 10.0;
  EXPECT_EQ(handler->GetSimulationTimeOfDay(*car), "00:00:02") << "past midnight";

  // Setters take km/h and store m/s: 50 / 3.6 is about 13.89, and reading it back multiplies by
  // 3.6 again. In the same way 72 km/h becomes 20 m/s.
  handler->SetDesiredSpeed(*car, 50.0);
  EXPECT_DOUBLE_EQ(r().desiredSpeed, 50.0 / 3.6);
  EXPECT_DOUBLE_EQ(handler->GetDesiredSpeed(*car), 50.0);
  handler->SetSpeed(*car, 72.0);
  EXPECT_DOUBLE_EQ(r().speed, 20.0);

  // Starts from the stored value 4, which neither valid call below writes, so an unchanged 4
  // proves that the bad value was ignored.
  r().externalControl = 4;
  handler->SetExternalControl(*car, static_cast<ExtControl>(5));
  EXPECT_EQ(r().externalControl, 4) << "a value outside 1..4 changes nothing";
  // Stored codes lie one below those the getter reports: a stored 3 reads as 4 and a stored 0 as
  // 1.
  handler->SetExternalControl(*car, ExtControl::EVC_COM);
  EXPECT_EQ(r().externalControl, 3);
  handler->SetExternalControl(*car, ExtControl::EVC_NOT);
  EXPECT_EQ(r().externalControl, 0);

  // Sets a real lane first, so that clearing has something to remove.
  handler->SetDesiredLane(*car, 2);
  handler->ClearDesiredLane(*car);
  EXPECT_EQ(r().desiredLane, kernel::kNoDesiredLane);

  EXPECT_FALSE(handler->SetVehicleType(*car, 999)) << "the car has no type";
}

TEST_F(PlacedVehicle, NextLinkFollowsTheRouteBeyondThePosition) {
  EXPECT_EQ(handler->GetNextLink(*car), nullptr) << "no route";
  // The first append turns the null pointer into the head of the list. The test owns this list and
  // the record only borrows it.
  TStreckenfolge* chain = nullptr;
  kernel::LinkSequence_Append(chain, run.link1);
  kernel::LinkSequence_Append(chain, run.connector);
  kernel::LinkSequence_Append(chain, run.link2);
  r().route = chain;
  r().routeEnd = 80.0;
  EXPECT_EQ(handler->GetNextLink(*car), run.connector);
  // Only the last entry of the list is left, and the route ends at 40 m while the car is at 50 m,
  // so there is no link to go to.
  r().route = chain->next->next;
  r().routeEnd = 40.0;
  EXPECT_EQ(handler->GetNextLink(*car), nullptr) << "the route ends behind the vehicle";
  // The record lets go of the route before the list is freed, since it would otherwise point at
  // released entries. Freeing goes through chain, the head, because the record's route last
  // pointed into the middle of the list.
  r().route = nullptr;
  FreigebenStreckenfolge(chain);
}

// Segment positions are laid out again only when asked to and stale.
TEST_F(PlacedVehicle, ElementPositionsRefreshOnlyWhenAskedAndStale) {
  CModel2D3D model;
  CModel2D3DSegment segment;
  // One segment of 4 m behind a front at 50 m puts the rear at 46 m once it is laid out.
  segment.length = 4.0;
  segment.distA = 4.0;
  model.segments.push_back(segment);
  // Assigning the model only marks the segments as out of date; until they are laid out, the
  // coordinates read as the origin.
  kernel::SetModel2D3D(r(), &model);
  ASSERT_TRUE(r().segmentsOutOfDate);
  EXPECT_EQ(handler->GetFrontCoordinate(*car), CWorldPoint(0.0, 0.0, 0.0)) << "not laid out yet";

  // With false the call returns what is there and leaves the mark set, so a reader that needs
  // current positions has to pass true.
  handler->GetElementPositions(*car, false);
  EXPECT_TRUE(r().segmentsOutOfDate) << "without refresh nothing is recomputed";
  EXPECT_EQ(handler->GetFrontCoordinate(*car), CWorldPoint(0.0, 0.0, 0.0));

  ASSERT_EQ(handler->GetElementPositions(*car, true).size(), 1u);
  EXPECT_FALSE(r().segmentsOutOfDate);
  EXPECT_NEAR(handler->GetFrontCoordinate(*car).x, 50.0, 1e-9);
  EXPECT_NEAR(handler->GetRearCoordinate(*car).x, 46.0, 1e-9);

  // Writing the position directly does not set the out-of-date mark. Even a call that asks for a
  // refresh therefore keeps the old layout, with the front at 50 m and not 60 m.
  car->position = 60.0;  // moved, but the positions are current as far as the record knows
  handler->GetElementPositions(*car, true);
  EXPECT_NEAR(handler->GetFrontCoordinate(*car).x, 50.0, 1e-9);
  // The model is local to this test, so the record must drop it before it is destroyed.
  kernel::SetModel2D3D(r(), nullptr);
}

// The colour of a priority-rule deadlock shows in the step after the one
// that marked it.
TEST_F(PlacedVehicle, DeadlockColourShowsOneStepLater) {
  const double dt = run::TimeStepLength();
  // A negative value holds the second of the marking with its sign turned: -12 means marked at 12
  // s, which is now, so the colour does not show yet. Marked one step earlier, it does.
  r().priorityPosition = -kNow;
  EXPECT_EQ(handler->GetStateColor(*car), VehicleStateColor::VehicleDefaultColor) << "marked in this step";
  r().priorityPosition = -(kNow - dt);
  EXPECT_EQ(handler->GetStateColor(*car), VehicleStateColor::VehicleInPriorityRuleDeadlockColor);
  // Removes the mark, so that the next check depends only on the simulation state.
  r().priorityPosition = 0.0;
  r().colours[0] = 1234;
  run.network->GetSimulation().SetState(SimulationState::Stopped);
  EXPECT_EQ(handler->GetStateColor(*car), 1234) << "outside a run: colour 1";
  run.network->GetSimulation().SetState(SimulationState::Started);
}

TEST_F(PlacedVehicle, QueueColourNeedsAQueueCounter) {
  // The flag alone is not enough: the same record gives the default colour first and the queue
  // colour as soon as the network has a queue counter.
  r().inQueue = true;
  EXPECT_EQ(handler->GetStateColor(*car), VehicleStateColor::VehicleDefaultColor) << "no queue counter";
  run.network->GetManager<CQueueCounter>().Insert(run.network->GetManager<CQueueCounter>().New(1));
  EXPECT_EQ(handler->GetStateColor(*car), VehicleStateColor::VehicleInQueueConditionColor);
}

// A replay knows only the stored indicator; bikes show none at all.
TEST_F(PlacedVehicle, TurningIndicatorOfAReplayIsTheStoredOne) {
  // The two sources contradict each other on purpose, lane change to the left and stored indicator
  // to the right, so the answer shows which one was used.
  r().laneChange = 1;
  r().turningIndicator = -1;
  // The same two variables serve all three calls, so the handler has to write both each time; a
  // left that stayed true from the first call would fail the second check.
  bool left = false;
  bool right = false;
  handler->GetTurningIndicators(*car, left, right);
  EXPECT_TRUE(left && !right) << "the lane change under way decides in a run";
  run.network->GetSimulation().SetState(SimulationState::AnimationRunning);
  handler->GetTurningIndicators(*car, left, right);
  EXPECT_TRUE(!left && right) << "the stored state decides in a replay";
  car->kind = kernel::kKindBike;
  handler->GetTurningIndicators(*car, left, right);
  EXPECT_TRUE(!left && !right);
  car->kind = kernel::kKindCar;
  run.network->GetSimulation().SetState(SimulationState::Started);
}

// Lane by lane, upstream to downstream, vehicles only.
TEST_F(PlacedVehicle, IteratorVisitsTheVehiclesOfOneLink) {
  // The cars are added out of order, at 80 m and 10 m around the fixture's car at 50 m, so the
  // expected order 10, 50, 80 comes from the lane list and not from the order of creation. The car
  // on link 2 must not appear.
  TFahrzeug* front = run.addCar(run.link1, 80.0);
  TFahrzeug* back = run.addCar(run.link1, 10.0);
  run.addCar(run.link2, 30.0);
  std::vector<TFahrzeug*> seen;
  for (auto it = handler->CreateVehiclesOnLinkIterator(*run.link1); it->IsValid(); it->Next())
    seen.push_back(it->Current());
  EXPECT_EQ(seen, (std::vector<TFahrzeug*>{back, car, front}));
  // With no vehicle on the link the iterator is invalid from the start, so IsValid has to be asked
  // before the first Current.
  EXPECT_FALSE(handler->CreateVehiclesOnLinkIterator(*run.connector)->IsValid()) << "an empty link";
}

// A door serves passengers at the vehicle's next stop when it serves them
// at all, the stop has a walking side, the line stop lets them alight
// (usage 1) or board (usage 2) on a side the door opens to, and the door
// lies within the stop (position less the door's offset).
TEST_F(PlacedVehicle, ADoorCanBeUsedAtTheNextStopOnlyOnAnOpenSideWithinTheStop) {
  // The stop covers 100 m to 120 m. With the door 2 m behind the given position, 110 m puts the
  // door at 108 m, inside the stop.
  CPTStop stop;
  stop.pos = 100.0;
  stop.length = 20.0;
  stop.pedAreas = {5};
  IPTLineStop lineStop;
  lineStop.ptStop.Set(&stop);
  // Only alighting on the right is allowed. This lets the same door pass for usage 1 and fail for
  // usage 2, and rules out a door that opens only to the left.
  lineStop.alightRight = true;
  lineStop.boardRight = false;
  r().ptLine = &r();
  r().ptRun.edit().stopData = &lineStop;
  CDoor door;
  door.pos = 2.0;
  struct Row {
    const char* why;
    DoorSide side;
    DoorUsage usage;
    int32_t ptUsage;
    double position;
    bool pedestrianStop;
    bool usable;
  };
  // Both ends of the stop count as inside: 102 - 2 = 100 and 122 - 2 = 120 are usable, 101.9 - 2 =
  // 99.9 and 122.1 - 2 = 120.1 are not. For a door on both sides one permitted side is enough.
  for (const Row& row : {Row{"alighting on the right", DoorSideRight, DoorUsageBoth, 1, 110.0, true, true},
                         Row{"boarding forbidden on the right", DoorSideRight, DoorUsageBoth, 2, 110.0, true, false},
                         Row{"a left door", DoorSideLeft, DoorUsageBoth, 1, 110.0, true, false},
                         Row{"a door on both sides", DoorSideBoth, DoorUsageAlighting, 1, 110.0, true, true},
                         Row{"a door for nobody", DoorSideRight, DoorUsageNone, 1, 110.0, true, false},
                         Row{"at the stop's start", DoorSideRight, DoorUsageBoth, 1, 102.0, true, true},
                         Row{"before the stop", DoorSideRight, DoorUsageBoth, 1, 101.9, true, false},
                         Row{"at the stop's end", DoorSideRight, DoorUsageBoth, 1, 122.0, true, true},
                         Row{"beyond it", DoorSideRight, DoorUsageBoth, 1, 122.1, true, false},
                         Row{"a stop without walking side", DoorSideRight, DoorUsageBoth, 1, 110.0, false, false}}) {
    SCOPED_TRACE(row.why);
    door.side = row.side;
    door.usage = row.usage;
    stop.pedAreas = row.pedestrianStop ? std::vector<uint32_t>{5} : std::vector<uint32_t>{};
    EXPECT_EQ(handler->CanUseDoorAtStop(*car, door, row.ptUsage, row.position), row.usable);
  }
  r().ptLine = nullptr;
  EXPECT_FALSE(handler->CanUseDoorAtStop(*car, door, 1, 110.0)) << "a vehicle of no line";
}

}  // namespace
}  // namespace zolvan::simdata
