/*
 * Checks a dynamic routing decision in the network model, both through a file and through its
 * attributes. buildNetwork makes one small network with a link, a zone, two parking lots and a
 * decision that refers to them. One test writes it, reads it into a second network and compares
 * the two; the other sets attributes by name as text and undoes each change. Objects must be
 * inserted in order of dependence, since the lots point to the link and zone and the decision to
 * the lots.
 */
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Link 1 with two lots of zone 7 and a dynamic decision 5 that refers to both.
CVehicleRoutingDecisionDynamic* buildNetwork(CNetworkBase& net) {
  auto link = net.GetLinkManager().New(1);
  link->polyline.points = {{0, 0, 0}, {300, 0, 0}};
  link->AddLane(3.5);
  // Taken before std::move gives the link to the network; the lots and the decision below refer to
  // it through this pointer.
  CLink* rawLink = link.get();
  net.InsertObject(std::move(link), "");
  auto zone = net.GetManager<CZone>().New(7);
  CZone* rawZone = zone.get();
  net.InsertObject(std::move(zone), "");
  CParkingLot* lots[2] = {};
  // Makes lot 3 at position 150 and lot 4 at 200, each 20 long, so both lie on the 300 long link,
  // beyond the decision at 40.
  for (uint32_t i = 0; i < 2; ++i) {
    auto lot = net.GetManager<CParkingLot>().New(3 + i);
    lot->type = ParkingLotTypeAbstractParkingLot;
    lot->link.Set(rawLink);
    lot->pos = 150.0 + 50.0 * i;
    lot->length = 20.0;
    lot->zone.Set(rawZone);
    lots[i] = lot.get();
    net.InsertObject(std::move(lot), "");
  }
  auto decision = net.GetManager<CVehicleRoutingDecisionDynamic>().New(5);
  decision->name = "Garage full";
  decision->link.Set(rawLink);
  decision->pos = 40.0;
  decision->condition = DynamicRoutingConditionParkingLotFewerThan;
  // Condition and strategy use different lots, 3 here and 4 below, so a reader or writer that
  // mixed up the two references would be found out.
  decision->condParkLot.Set(lots[0]);
  decision->condFreeSpaces = 4;
  decision->strategy = DynamicRoutingStrategySpecifiedParkingLot;
  decision->stratParkLot.Set(lots[1]);
  decision->onlyNotFull = true;
  CVehicleRoutingDecisionDynamic* raw = decision.get();
  net.InsertObject(std::move(decision), "");
  return raw;
}

TEST(VehicleRoutingDecisionDynamicModel, WritesAndReadsBack) {
  // mkdtemp replaces the six X in place, so it needs a writable string rather than a temporary or
  // a literal.
  std::string tmpl = (fs::temp_directory_path() / "zolvan_dyndec_XXXXXX").string();
  const fs::path dir = mkdtemp(tmpl.data());
  CNetworkBase original;
  buildNetwork(original);
  original.Write((dir / "dyn.inpx").string());
  CNetworkBase back;
  back.Read((dir / "dyn.inpx").string());
  std::string difference;
  EXPECT_TRUE(NetworksEqual(original, back, &difference)) << difference;
  const CVehicleRoutingDecisionDynamic* decision = back.GetManager<CVehicleRoutingDecisionDynamic>().GetNoThrow(5);
  ASSERT_NE(decision, nullptr);
  EXPECT_EQ(decision->GetCondition(), DynamicRoutingConditionParkingLotFewerThan);
  EXPECT_EQ(decision->GetStrategy(), DynamicRoutingStrategySpecifiedParkingLot);
  // Compares with the object in the network just read. The reference must lead to that network's
  // own lot 3, not merely carry its number.
  EXPECT_EQ(decision->GetParkingLot(), back.GetManager<CParkingLot>().GetNoThrow(3));
  EXPECT_EQ(decision->GetStrategyParkingLot(), back.GetManager<CParkingLot>().GetNoThrow(4));
  EXPECT_EQ(decision->GetNumberOfFreeSpaces(), 4u);
  EXPECT_TRUE(decision->GetOnlyNotFullParkingLots());
  EXPECT_EQ(decision->GetLink(), back.GetLinkManager().GetNoThrow(1));
  // With an error code the removal does not throw, so a failed clean-up cannot fail the test.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

TEST(VehicleRoutingDecisionDynamicModel, AttributesByName) {
  CNetworkBase net;
  CVehicleRoutingDecisionDynamic& decision = *buildNetwork(net);
  // The new texts differ from what buildNetwork set, such as 40 against 12.5 for pos, so an
  // assignment without effect shows. As each change is undone, every row starts from the same
  // decision.
  struct Row {
    const char* why;
    const char* attribute;
    const char* newText;
  } rows[] = {{"condition enumeration", "condition", "2"},
              {"strategy enumeration", "strategy", "3"},
              {"reference lot", "condParkLot", "4"},
              {"free spaces", "condFreeSpaces", "12"},
              {"position", "pos", "12.5"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const std::string before = decision.AttValueText(r.attribute);
    ASSERT_TRUE(net.SetAttValue(decision, r.attribute, std::string_view(r.newText)));
    EXPECT_EQ(decision.AttValueText(r.attribute), r.newText);
    ASSERT_TRUE(net.GetCommandProcessor().Undo());
    EXPECT_EQ(decision.AttValueText(r.attribute), before);
  }
  // Texts that name no valid enumeration value must throw instead of being stored.
  EXPECT_ANY_THROW(net.SetAttValue(decision, "strategy", std::string_view("8")));
  EXPECT_ANY_THROW(net.SetAttValue(decision, "condition", std::string_view("0")));
}

}  // namespace
