/*
 * Builds the shared assignment grid in an empty network and checks its element counts, the
 * consistency of its links and lots, and the evaluation turns of one inner node.
 */
#include "tests/common/assignment_grid.h"

#include "platform/netmodel/node_edge.h"

#include <gtest/gtest.h>

namespace {

using zolvan::testing::AddAssignmentGrid;
using zolvan::testing::AssignmentGrid;

TEST(AssignmentGridFixture, IsASoundNetworkWithAllButUTurnsInEveryNode) {
  CNetwork net;
  const AssignmentGrid grid = AddAssignmentGrid(net);
  EXPECT_EQ(grid.links.size(), 80u) << "4 x 5 neighbour pairs per direction, both ways";
  // The counts fit 5 x 5 nodes: 9 inner ones of degree 4, 12 on the border of degree 3 and 4
  // corners of degree 2 give 9 x 12 + 12 x 6 + 4 x 2 = 188.
  EXPECT_EQ(grid.connectors.size(), 188u) << "d x (d - 1) per node of degree d";
  EXPECT_EQ(grid.lots.size(), 16u);
  for (const CLink& link : net.GetLinkManager()) {
    SCOPED_TRACE(link.GetNo());
    EXPECT_TRUE(link.CheckConsistency().empty());
  }
  for (const CParkingLot* lot : grid.lots) EXPECT_TRUE(lot->CheckConsistency().empty());
  // The node's evaluation turns see the same paths as the assignment: one
  // per connector, entering at 170 m and leaving at 10 m.
  const CNode& middle = *grid.nodes[AssignmentGrid::NodeNo(2, 2) - 1];
  const auto turns = CalculateEvaluationTurns(net, middle);
  ASSERT_EQ(turns.size(), 12u);
  for (const auto& turn : turns) {
    EXPECT_NEAR(turn->GetSections().front().fromPos, zolvan::testing::kGridLinkEntryM, 1e-6);
    EXPECT_NEAR(turn->GetSections().back().toPos, zolvan::testing::kGridLinkExitM, 1e-6);
  }
  EXPECT_EQ(grid.Link(1, 2)->GetNo(), 1u);
  EXPECT_NE(grid.Connector(1, 2, 3), nullptr);
  EXPECT_EQ(grid.Connector(1, 2, 1), nullptr) << "no U-turn";
}

}  // namespace
