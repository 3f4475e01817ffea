/*
 * Checks the turns found for a node: each is a chain of link sections cut to the node's polygon,
 * from the link where traffic enters to the one where it leaves. One test takes a ready-made
 * junction with four arms, the other builds two straight links by hand. Positions are distances
 * along a link, not coordinates.
 */
#include "platform/netmodel/node_edge.h"

#include "platform/netmodel/layout.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "tests/platform/example_networks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

TEST(NodeEvaluationTurns, EveryTurnOfTheJunctionRunsFromItsApproachToItsExit) {
  CNetwork net;
  CLayout layout;
  BuildJunctionNetwork(net, layout);
  const CNode& node = *net.GetManager<CNode>().GetNoThrow(1);
  const auto turns = CalculateEvaluationTurns(net, node);
  ASSERT_EQ(turns.size(), 12u) << "three turns on each of four arms";
  std::set<std::string> movements;
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn->CalculateMovementString());
    EXPECT_EQ(turn->GetNode(), &node);
    ASSERT_EQ(turn->GetSections().size(), 3u) << "approach, connector, exit";
    const TLinkSection& entry = turn->GetSections().front();
    const TLinkSection& exit = turn->GetSections().back();
    // The approaches end 10 m from the centre and the node's square reaches
    // 15 m: the 200 m approach enters it at 195 m, the exit leaves it at 5 m.
    EXPECT_EQ(entry.link->GetNo() % 2, 1u) << "an approach";
    EXPECT_NEAR(entry.fromPos, 195.0, 1e-6);
    EXPECT_DOUBLE_EQ(entry.toPos, 200.0);
    EXPECT_TRUE(turn->GetSections()[1].link->IsConnector());
    EXPECT_EQ(exit.link->GetNo() % 2, 0u) << "an exit";
    EXPECT_NEAR(exit.toPos, 5.0, 1e-6);
    // The link sequence runs against the direction of travel, exit first, while the sections run
    // with it.
    EXPECT_EQ(turn->GetLinkSequence(),
              (std::vector<uint32_t>{exit.link->GetNo(), turn->GetSections()[1].link->GetNo(), entry.link->GetNo()}));
    movements.insert(turn->CalculateMovementString());
  }
  // The set drops duplicates, so 12 entries mean that no two turns share a name.
  EXPECT_EQ(movements.size(), 12u);
  EXPECT_EQ(movements.count("1-6"), 1u) << "west approach straight into the east exit";
}

TEST(NodeEvaluationTurns, ALinkThroughTheNodeIsATurnOfItsOwnAndADeadEndIsNone) {
  CNetwork net;
  auto add = [&net](uint32_t no, double x0, double x1, double y) {
    auto link = net.GetLinkManager().New(no);
    link->polyline.points = {{x0, y}, {x1, y}};
    link->AddLane(3.5);
    net.GetLinkManager().Insert(std::move(link));
  };
  add(1, -100.0, 100.0, 0.0);  // through the node
  add(2, -100.0, 0.0, 5.0);    // ends inside it
  auto node = net.GetManager<CNode>().New(1);
  node->polygon = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  const auto turns = CalculateEvaluationTurns(net, *node);
  // Link 2 enters the square at x = -10 but ends at x = 0 with no connector leading on, so it has
  // no exit and gives no turn.
  ASSERT_EQ(turns.size(), 1u);
  ASSERT_EQ(turns[0]->GetSections().size(), 1u);
  EXPECT_EQ(turns[0]->CalculateMovementString(), "1-1");
  // Link 1 starts at x = -100, so the square's edges at -10 and 10 lie 90 and 110 along it.
  EXPECT_NEAR(turns[0]->GetSections()[0].fromPos, 90.0, 1e-9);
  EXPECT_NEAR(turns[0]->GetSections()[0].toPos, 110.0, 1e-9);
}

}  // namespace
