#include "kernel/drivermodel/driver_model_data.h"

#include "car_following_fixture.h"
#include "movement_fixture.h"
#include "kernel/drivermodel/driver_model_exchange.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/step/signal_heads.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/poly_line_segment_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

namespace zolvan::kernel {
namespace {

TEST(DriverModelData, SignalStatesAreSentInTheLibrarysNumbering) {
  struct Row {
    const char* why;
    int32_t state;
    int32_t code;
  };
  const Row rows[] = {
      {"red", kSignalStateRed, 1},
      {"amber", kSignalStateAmber, 2},
      {"green", kSignalStateGreen, 3},
      {"red-amber is 4, not 2", kSignalStateRedAmber, 4},
      {"flashing amber is 5", kSignalStateFlashingAmber, 5},
      {"off is 6", kSignalStateOff, 6},
      {"undefined is unknown to the library", kSignalStateUndefined, 0},
      {"flashing green is unknown to the library", kSignalStateFlashingGreen, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(SignalStateCode(r.state), r.code);
  }
}

TEST(DriverModelData, VehicleKindsAreTheirCategories) {
  for (int32_t kind = kKindCar; kind <= kKindBike; ++kind) EXPECT_EQ(driver_model_category(kind), kind);
}

CPolyLineSegmentList line(const std::vector<CWorldPoint>& points) {
  CPolyLineSegmentList l;
  l.points = points;
  return l;
}

// Without a route to follow, a vehicle bound for a stop or a parking lot is
// steered towards its desired lane one lane at a time.
TEST(DriverModelPreferredLane, TowardsTheDesiredLaneWithoutARoute) {
  struct Row {
    const char* why;
    int32_t desiredLane;
    int32_t relative, use;
  };
  const Row rows[] = {
      {"desired lane two to the left", 4, 1, 1},
      {"desired lane to the right", 1, -1, 1},
      {"on the desired lane", 2, 0, 1},
      {"no desired lane", kNoDesiredLane, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    testing::TestVehicle v{kKindBus, 100.0};
    v.element.laneNumber = 2;
    v.record.desiredLane = r.desiredLane;
    const PreferredLane preferred = PreferredLaneOf(v.element, 4);
    EXPECT_EQ(preferred.relative, r.relative);
    EXPECT_EQ(preferred.use, r.use);
  }
}

TEST(RoadGeometry, VertexRadiusRoundsTheCornerBetweenBothLegs) {
  struct Row {
    const char* why;
    std::vector<CWorldPoint> points;
    std::size_t vertex;
    double radius;  // m
    double touch;   // m from the vertex
  };
  const Row rows[] = {
      // A right angle with legs of 20 and 40 m: the arc touches both at
      // 10 m (half the shorter) and has the radius 10 / tan(45°) = 10 m.
      {"right angle", {{0, 0}, {20, 0}, {20, 40}}, 1, 10.0, 10.0},
      // Turning by 60°: radius 10 / tan(30°).
      {"gentler bend, larger radius", {{0, 0}, {20, 0}, {40, 34.641016151377544}}, 1, 17.320508075688775, 10.0},
      {"straight on", {{0, 0}, {20, 0}, {60, 0}}, 1, kNoCurveRadiusM, 10.0},
      {"a first vertex has no corner", {{0, 0}, {20, 0}, {20, 40}}, 0, kNoCurveRadiusM, 0.0},
      {"a very short leg lets the longer one decide", {{0, 0}, {0.05, 0}, {0.05, 40}}, 1, 20.0, 20.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    double touch = -1.0;
    EXPECT_NEAR(VertexRadius(line(r.points), r.vertex, touch), r.radius, 1e-9);
    EXPECT_NEAR(touch, r.touch, 1e-9);
  }
}

// A car at 50 m on the straight link A, 30 m before the branch point of the
// connector C, which bends by a right angle halfway along its 15 m and
// climbs at 5 %: the arc (radius 3.75 m) starts 3.75 m before the bend, so
// 30 + 7.5 - 3.75 m ahead of the car. Link B after C falls at 2 %; the slope
// ahead is that of the last link entered within the look-ahead.
TEST(RoadGeometry, TheCurveOfTheConnectorTheRouteTakesIsSeenAhead) {
  struct Row {
    const char* why;
    bool routeOverC;
    double lookAhead;  // m
    double minRadius, distance, slopeAhead;
  };
  const double climb = std::atan(0.05);
  const double fall = std::atan(-0.02);
  const Row rows[] = {
      {"within the look-ahead", true, 100.0, 3.75, 33.75, fall},
      {"the arc lies beyond the look-ahead", true, 30.0, kNoCurveRadiusM, 0.0, climb},
      {"the route stays on A", false, 100.0, kNoCurveRadiusM, 0.0, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    testing::MovementNetwork net;
    net.c->polyline.points = {CWorldPoint(0.0, 30.0), CWorldPoint(7.5, 30.0), CWorldPoint(7.5, 37.5)};
    net.c->gradient = 5.0;
    net.b->gradient = -2.0;
    TFahrzeug* car = net.addVehicle(net.a, 1, 50.0, 1, 10.0);
    car->simVehicle->route = r.routeOverC ? net.route({net.a, net.c, net.b}) : net.route({net.a});
    car->simVehicle->routeEnd = 100.0;
    CDrivingBehavior behavior;
    behavior.LookAheadDistMax = r.lookAhead;
    const RoadGeometry road = RoadGeometryAt(*car, behavior);
    EXPECT_EQ(road.radius, kNoCurveRadiusM);
    EXPECT_NEAR(road.minRadius, r.minRadius, 1e-9);
    EXPECT_NEAR(road.distanceToMinRadius, r.distance, 1e-9);
    EXPECT_NEAR(road.slopeAhead, r.slopeAhead, 1e-12);
  }
}


// A signal on link D, reached from A over C, B and a second connector E: the
// scan follows the route over both connectors (each step of the route is
// taken from the element reached so far, not from the vehicle's own).
TEST(DriverModelSigns, TheScanFollowsTheRouteOverTwoConnectors) {
  testing::MovementNetwork net;
  auto addLink = [&](uint32_t number, double length) {
    auto link = net.network.GetLinkManager().New(number);
    link->polyline.points = {CWorldPoint(0.0, 10.0 * number), CWorldPoint(length, 10.0 * number)};
    link->AddLane(testing::kLaneWidth);
    CLink* raw = link.get();
    net.network.GetLinkManager().Insert(std::move(link));
    return raw;
  };
  CLink* d = addLink(4, 100.0);
  CLink* e = addLink(5, 15.0);
  e->isConn = true;
  e->fromLink.Set(net.b);
  e->fromLane = 1;
  e->fromPos = 80.0;
  e->toLink.Set(d);
  e->toLane = 1;
  e->toPos = 10.0;
  std::vector<std::unique_ptr<simdata::CLaneSimData>> records;
  for (CLink* link : {d, e}) {
    const auto& lane = link->GetLanes().front();
    records.push_back(std::make_unique<simdata::CLaneSimData>(lane.get(), 1, CNetObjectRef(lane.get())));
    lane->SetSimData(records.back().get());
  }
  auto marker = [](CLink* link, int32_t kind, double position) {
    TFahrzeug* m = CreateLaneElement(CNetObjectRef(link->GetLane(1)), kind, 0);
    m->position = position;
    if (kind == kKindMarker) m->code = kCodeConnectorEntry;
    testing::MovementNetwork::lane(link, 1)->InsertSorted(m);
    return m;
  };
  TFahrzeug* exitB = marker(net.b, kKindExitPoint, e->fromPos);
  TFahrzeug* entryE = marker(e, kKindMarker, 0.0);
  TFahrzeug* exitE = marker(e, kKindExitPoint, e->GetLength());
  TFahrzeug* entryD = marker(d, kKindMarker, e->toPos);
  exitB->partner = entryE;
  entryE->partner = exitB;
  exitE->partner = entryD;
  entryD->partner = exitE;
  testing::placeElement(testing::MovementNetwork::lane(d, 1), 30.0, kKindSignal, 0);

  TFahrzeug* car = net.addVehicle(net.a, 1, 50.0, 1, 10.0);
  car->simVehicle->route = net.route({net.a, net.c, net.b, e, d});
  car->simVehicle->routeEnd = 100.0;
  CDrivingBehavior behavior;
  behavior.LookAheadDistMax = 300.0;
  TaskSpecificData task;
  const SignsAhead signs = pelops_suche_schilder(*car, behavior, task);
  // A: 50 to 80, C: 15, B: 10 to 80, E: 15, D: 10 to 30.
  EXPECT_NEAR(signs.signalDistance, 30.0 + 15.0 + 70.0 + 15.0 + 20.0, 1e-9);
  // The records give their elements back before the fixture frees the pools.
  for (CLink* link : {d, e}) link->GetLanes().front()->SetSimData(nullptr);
  records.clear();
}

}  // namespace
}  // namespace zolvan::kernel
