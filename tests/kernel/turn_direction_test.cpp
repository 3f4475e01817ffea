/*
 * Checks the turn direction and distance that ComputeTurnDirection writes into a vehicle's record
 * when a connector lies ahead on its route. Each row builds its own network, a three-part route
 * and a vehicle at 10 m, which reaches the route through its record. The run-wide look-ahead is
 * shared state that outlives each row's network.
 */
#include "kernel/routes/turn_direction.h"

#include "simdata/records/vehicle_record.h"
#include "kernel/routes/route_operations.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

namespace zolvan::kernel {
namespace {

// A vehicle on link 1 of the two-link network whose route goes on over the
// connector (from link 1 at 90 m) to link 2.
TEST(TurnDirection, ConnectorAheadWithinItsLaneChangeDistance) {
  struct Row {
    const char* why;
    ConnectorDirection direction;
    double laneChangeDistance;  // m
    double maxDistance;         // m: run-wide look-ahead
    int32_t turn;
    double distance;  // m
  } rows[] = {
      {"right turn 80 m ahead within 200 m", ConnectorDirectionRight, 200.0, 200.0, 3, 80.0},
      {"right turn 80 m ahead beyond 50 m", ConnectorDirectionRight, 50.0, 200.0, 1, 80.0},
      {"left turn", ConnectorDirectionLeft, 200.0, 200.0, 2, 80.0},
      {"straight on: walks on to the end of the route", ConnectorDirectionAll, 200.0, 200.0, 1, 200.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CNetwork net;
    const zolvan::testing::TwoLinks links = zolvan::testing::AddTwoLinksWithConnector(net);
    links.connector->conDir = row.direction;
    links.connector->lnChgDist = row.laneChangeDistance;
    SetMaxLaneChangeDistance(row.maxDistance);

    TStreckenfolge* route = nullptr;
    LinkSequence_Append(route, links.link1);
    LinkSequence_Append(route, links.connector);
    LinkSequence_Append(route, links.link2);
    TSimFahrzeug record(1);
    record.route = route;
    TFahrzeug vehicle;
    vehicle.simVehicle = &record;
    vehicle.position = 10.0;

    ComputeTurnDirection(vehicle);
    // The connector leaves link 1 at 90 m, so the distance is 90 - 10 = 80 m. A lane change
    // distance of 50 m gives turn 1, yet the 80 m are still reported.
    EXPECT_EQ(record.lateralPreference, row.turn);
    EXPECT_DOUBLE_EQ(record.distanceToTurn, row.distance);
    FreigebenStreckenfolge(route);
  }
  // Later tests would otherwise inherit the last row's look-ahead.
  SetMaxLaneChangeDistance(kDefaultMaxLaneChangeDistance);
}

}  // namespace
}  // namespace zolvan::kernel
