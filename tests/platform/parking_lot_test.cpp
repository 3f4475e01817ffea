/*
 * Builds a small network with a zone, two parking lots and a parking decision, and checks it in
 * two ways. The first test writes the network, reads it into a second one and verifies that
 * references lead to the objects of that second network. The other works on the built network
 * directly, testing how many spaces a vehicle needs and which attribute a consistency problem is
 * reported under. Both depend on the object numbers and lengths set in buildParkingNetwork.
 */
#include "platform/netmodel/parking_lot.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/zone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Inserts a straight link 200 m long with two lanes. The plain pointer is taken before the move,
// because the network owns the link afterwards and the local pointer is then empty.
CLink* addLink(CNetworkBase& net, uint32_t number, double y) {
  auto link = net.GetLinkManager().New(number);
  link->polyline.points = {{0, y, 0}, {200, y, 0}};
  link->AddLane(3.5);
  link->AddLane(3.5);
  CLink* raw = link.get();
  net.InsertObject(std::move(link), "");
  return raw;
}

// Zone 7, a lot of real spaces and a zone connector in it on link 1, and a
// parking decision with a route to the lot.
void buildParkingNetwork(CNetworkBase& net) {
  // The link comes first, then the zone, then the lots and the decision, since each later object
  // refers to earlier ones by pointer.
  CLink* link = addLink(net, 1, 0.0);
  auto zone = net.GetManager<CZone>().New(7);
  zone->name = "Centre";
  zone->centerX = 120.0;
  zone->centerY = -40.5;
  CZone* rawZone = zone.get();
  net.InsertObject(std::move(zone), "");
  auto lot = net.GetManager<CParkingLot>().New(3);
  lot->type = ParkingLotTypeRealParkingSpace;
  lot->link.Set(link);
  lot->lane = 2;
  lot->pos = 100.0;
  // The lot reaches from 100 m to 130 m on the 200 m link, and six spaces of 5 m fill its 30 m
  // exactly. The consistency test relies on this: one more space, or a start nearer to the link's
  // end, is already too much.
  lot->length = 30.0;
  lot->spaceLen = 5.0;
  lot->capacity = 6;
  lot->zone.Set(rawZone);
  lot->group = 4;
  lot->relFlow = 2.5;
  lot->openUntil = 3600;
  lot->attraction = -1.25;
  lot->parkFeePerHour = 1.5;
  CParkingLot* rawLot = lot.get();
  net.InsertObject(std::move(lot), "");
  auto connector = net.GetManager<CParkingLot>().New(4);
  connector->type = ParkingLotTypeZoneConnector;
  connector->link.Set(link);
  connector->pos = 10.0;
  connector->length = 20.0;
  connector->zone.Set(rawZone);
  net.InsertObject(std::move(connector), "");
  auto decision = net.GetManager<CVehicleRoutingDecisionParking>().New(5);
  decision->link.Set(link);
  decision->pos = 20.0;
  decision->parkRate = 40.0;
  decision->AddRoute(rawLot);
  net.InsertObject(std::move(decision), "");
}

TEST(ParkingLotModel, ZonesLotsAndParkingDecisionsWriteAndReadBack) {
  // mkdtemp replaces the six X in place, so the template has to be a writable string and not a
  // literal.
  std::string tmpl = (fs::temp_directory_path() / "zolvan_parking_XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  CNetworkBase original;
  buildParkingNetwork(original);
  original.Write((dir / "parking.inpx").string());
  CNetworkBase back;
  back.Read((dir / "parking.inpx").string());
  std::string difference;
  EXPECT_TRUE(NetworksEqual(original, back, &difference)) << difference;
  const CParkingLot* lot = back.GetManager<CParkingLot>().GetNoThrow(3);
  ASSERT_NE(lot, nullptr);
  // The zone is compared by address with the one held by the network read back, so the reference
  // must have been resolved there and not merely kept as a number.
  EXPECT_EQ(lot->GetZone(), back.GetManager<CZone>().GetNoThrow(7));
  EXPECT_EQ(lot->GetLane(), back.GetLinkManager().GetNoThrow(1)->GetLane(2));
  const CVehicleRoutingDecisionParking* decision = back.GetManager<CVehicleRoutingDecisionParking>().GetNoThrow(5);
  ASSERT_NE(decision, nullptr);
  ASSERT_EQ(decision->routes.size(), 1u);
  EXPECT_EQ(decision->routes[0]->GetDestinationParkingLot(), lot);
  // With an error code remove_all reports a failed clean-up without throwing, so it cannot fail
  // the test.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(ParkingLotModel, SpacesNeededAndConsistency) {
  CNetworkBase net;
  buildParkingNetwork(net);
  CParkingLot& lot = *net.GetManager<CParkingLot>().GetNoThrow(3);
  struct Row {
    const char* why;
    double vehicleLength;
    uint32_t spaces;
  } rows[] = {{"shorter than a space", 4.2, 1}, {"exactly a space", 5.0, 1}, {"a van over two spaces", 7.5, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The length is divided by the space length of 5 m and rounded up: 4.2 m gives 1, 5.0 m still
    // 1, and 7.5 m is one and a half spaces and so gives 2.
    EXPECT_EQ(lot.GetNeededSpaces(r.vehicleLength), r.spaces);
  }
  EXPECT_TRUE(lot.CheckConsistency().empty());
  lot.capacity = 7;  // 35 m of spaces in a 30 m lot
  auto problems = lot.CheckConsistency();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].first, "capacity");
  // The capacity is put back first, so that the next check finds the position as the sole problem.
  lot.capacity = 6;
  lot.pos = 190.0;  // ends 20 m beyond the link
  problems = lot.CheckConsistency();
  ASSERT_EQ(problems.size(), 1u);
  // The lot would end at 190 + 30 = 220 m on a 200 m link. The problem is reported under the
  // length, although it was the position that changed.
  EXPECT_EQ(problems[0].first, "length");
}

}  // namespace
