// Diagnostics, Remove Redundant Connector Points: the connectors (the
// selected ones, or all) lose the points their course does not need, as one
// undo step; curves, links and points off the line keep theirs.
#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/link.h"
#include "platform/opcore/connector_points.h"
#include "platform/ui/view_manager.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

const std::string kJunction = std::string(ZOLVAN_SOURCE_DIR) + "/examples/junction/junction.inpx";
constexpr uint32_t kStraightConnector = 10002;  // (-10,-1.75) to (10,-1.75)
constexpr uint32_t kTurningConnector = 10001;   // a curve of three points
constexpr uint32_t kOtherStraightConnector = 10022;
constexpr uint32_t kLink = 1;
// m: off the line by less than the tolerance, and a turn of the course.
constexpr double kWithinToleranceM = 0.5 * kRedundantPointToleranceM;
constexpr double kKinkM = 1.0;

std::vector<CWorldPoint> pointsOf(const CNetwork& network, uint32_t link) {
  return network.GetLinkManager().Get(link).polyline.points;
}

// Puts points into the course of `link` that lie on it between its ends.
void addPointsOnTheLine(CNetwork& network, uint32_t link, std::vector<CWorldPoint> between) {
  std::vector<CWorldPoint>& points = network.GetLinkManager().Get(link).polyline.points.Edit();
  const CWorldPoint last = points.back();
  points.pop_back();
  points.insert(points.end(), between.begin(), between.end());
  points.push_back(last);
}

TEST(RemoveRedundantConnectorPoints, DropsPointsOnTheLineOfSelectedConnectorsAsOneUndoStep) {
  WindowScope scope;
  CNetwork& network = scope.Network();
  network.Read(kJunction);
  const std::vector<CWorldPoint> straight = pointsOf(network, kStraightConnector);
  const std::vector<CWorldPoint> turning = pointsOf(network, kTurningConnector);
  const double y = straight.front().y;
  // A duplicate of the start, a point on the line, one off it by less than
  // the tolerance, then a point where the course turns (kept) with the
  // point before it.
  addPointsOnTheLine(network, kStraightConnector,
                     {straight.front(), CWorldPoint(-6.0, y), CWorldPoint(-4.0, y + kWithinToleranceM),
                      CWorldPoint(-2.0, y), CWorldPoint(3.0, y + kKinkM)});
  const std::vector<CWorldPoint> other = pointsOf(network, kOtherStraightConnector);
  addPointsOnTheLine(network, kOtherStraightConnector, {(other.front() + other.back()) / 2.0});
  const std::vector<CWorldPoint> otherBefore = pointsOf(network, kOtherStraightConnector);
  const CWorldPoint linkMiddle = (pointsOf(network, kLink).front() + pointsOf(network, kLink).back()) / 2.0;
  addPointsOnTheLine(network, kLink, {linkMiddle});
  const std::vector<CWorldPoint> linkBefore = pointsOf(network, kLink);
  const std::vector<CWorldPoint> edited = pointsOf(network, kStraightConnector);
  const double length = network.GetLinkManager().Get(kStraightConnector).GetLength();

  CViewManager::GetViewManager().GetSelectionManager().Select(CLink::kTypeIdentifier, kStraightConnector);
  ZMessaging::ScopedRecordingWriter recorder;
  EXPECT_TRUE(Hauptmenue(kCmdRemoveRedundantConnectorPoints));
  CViewManager::GetViewManager().GetSelectionManager().Clear();

  EXPECT_EQ(pointsOf(network, kStraightConnector),
            (std::vector<CWorldPoint>{straight.front(), CWorldPoint(-2.0, y), CWorldPoint(3.0, y + kKinkM),
                                      straight.back()}));
  EXPECT_NEAR(network.GetLinkManager().Get(kStraightConnector).GetLength(), length, 1e-4);
  EXPECT_EQ(pointsOf(network, kOtherStraightConnector), otherBefore) << "not selected";
  EXPECT_EQ(pointsOf(network, kLink), linkBefore) << "a link is no connector";
  EXPECT_EQ(recorder->Texts(ZMessaging::MessagePriority::Note),
            (std::vector<std::wstring>{L"Removed 3 redundant points from 1 connectors."}));
  EXPECT_EQ(network.GetCommandProcessor().GetNextUndoCmdName(), "Remove redundant connector points");

  // Without a selection every connector is looked at; curves stay.
  EXPECT_TRUE(Hauptmenue(kCmdRemoveRedundantConnectorPoints));
  EXPECT_EQ(pointsOf(network, kOtherStraightConnector).size(), 2u);
  EXPECT_EQ(pointsOf(network, kTurningConnector), turning);

  Hauptmenue(kCmdUndo);
  Hauptmenue(kCmdUndo);
  EXPECT_EQ(pointsOf(network, kStraightConnector), edited);
  EXPECT_EQ(pointsOf(network, kOtherStraightConnector), otherBefore);
}

}  // namespace
}  // namespace zolvan::gui
