/*
 * Thins out the polylines of connectors by dropping intermediate points that the course does not
 * need. The connectors are the selected ones or, if none is selected, all in the network;
 * neededPoints works out which points of each to keep, and a CLinkPointsCmd puts them into the
 * link. With undo, the commands go through the command processor inside one transaction; without
 * it, each command is run once directly and discarded.
 */
#include "platform/opcore/connector_points.h"

#include "platform/netfoundation/cmd_object.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kUndoText = "Remove redundant connector points";
constexpr const char* kPointsAttribute = "points";

double dot(const CWorldPoint& a, const CWorldPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Whether p lies on the segment a-b within the tolerance, not beyond either
// end: dropping it then keeps the course and its direction.
bool onSegment(const CWorldPoint& a, const CWorldPoint& p, const CWorldPoint& b) {
  const CWorldPoint ab = b - a;
  const CWorldPoint ap = p - a;
  const double lengthSquared = dot(ab, ab);
  // Here a and b coincide, so there is no direction to project on and the division below would be
  // by zero; p only has to be near that one spot.
  if (lengthSquared == 0.0) return ap.Length3D() <= kRedundantPointToleranceM;
  // The foot of the perpendicular from p as a fraction of a-b. For a (0,0,0), b (10,0,0) and p
  // (4,3,0), t is 40 / 100 = 0.4 and the distance compared below is 3.
  const double t = dot(ap, ab) / lengthSquared;
  if (t < 0.0 || t > 1.0) return false;
  return (ap - ab * t).Length3D() <= kRedundantPointToleranceM;
}

// The points the course needs: the ends, and each point between that does
// not lie on the line from the last kept point to the next one.
std::vector<CWorldPoint> neededPoints(const std::vector<CWorldPoint>& points) {
  // Nothing lies between the ends of two points or fewer; this also keeps front() from being
  // called on an empty list.
  if (points.size() <= 2) return points;
  std::vector<CWorldPoint> kept{points.front()};
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const bool duplicate = (points[i] - kept.back()).Length3D() <= kRedundantPointToleranceM;
    // The last kept point stays the start of the segment while points are dropped, so the next
    // point is tested from there and not from its dropped neighbour.
    if (duplicate || onSegment(kept.back(), points[i], points[i + 1])) continue;
    kept.push_back(points[i]);
  }
  kept.push_back(points.back());
  return kept;
}

// Replaces the points of one link; undo puts the old ones back.
class CLinkPointsCmd : public CCmdObject {
 public:
  CLinkPointsCmd(CNetworkBase& network, CLink& link, std::vector<CWorldPoint> points)
      : network_(network), link_(link), other_(std::move(points)) {}
  std::string GetDescription() const override { return "link " + std::to_string(link_.no) + " points"; }
  void* GetNetObject(std::size_t i) const override { return i == 0 ? &link_ : nullptr; }
  std::size_t GetNetObjectCount() const override { return 1; }
  bool Do(ICommandHandler&) override {
    swap();
    return true;
  }
  void Undo() override { swap(); }
  void Redo() override { swap(); }

 private:
  // Exchanges the two lists, so one step serves Do, Undo and Redo: after each call other_ holds
  // the points to return to. This relies on the calls alternating.
  void swap() {
    std::vector<CWorldPoint> current = link_.polyline.points;
    link_.polyline.points = std::move(other_);
    other_ = std::move(current);
    network_.NotifyAttributeChanged(link_, kPointsAttribute);
  }

  CNetworkBase& network_;
  CLink& link_;
  std::vector<CWorldPoint> other_;
};

}  // namespace

ConnectorPointsRemoved Remove540HiddenConnectorPoints(CNetworkBase& network,
                                                      const std::set<std::pair<int32_t, uint32_t>>* selection,
                                                      bool undoable, const std::function<void(double)>& progress) {
  std::vector<CLink*> connectors;
  const auto selected = [&](const CLink& link) {
    return selection && selection->count({CLink::kTypeIdentifier, link.no}) > 0;
  };
  for (CLink& link : network.GetLinkManager())
    if (link.isConn && selected(link)) connectors.push_back(&link);
  // Also reached when the selection holds links but no connector among them.
  if (connectors.empty())
    for (CLink& link : network.GetLinkManager())
      if (link.isConn) connectors.push_back(&link);

  ConnectorPointsRemoved removed;
  std::unique_ptr<CScopedTransaction> transaction;
  if (undoable) transaction = std::make_unique<CScopedTransaction>(network.GetCommandProcessor(), kUndoText);
  for (std::size_t i = 0; i < connectors.size(); ++i) {
    CLink& link = *connectors[i];
    const std::vector<CWorldPoint>& points = link.polyline.points;
    std::vector<CWorldPoint> needed = neededPoints(points);
    if (needed.size() < points.size()) {
      // Counted before the command runs, because points refers to the link's own list, which the
      // command replaces.
      removed.points += points.size() - needed.size();
      ++removed.connectors;
      auto cmd = std::make_unique<CLinkPointsCmd>(network, link, std::move(needed));
      if (undoable) {
        network.GetCommandProcessor().DoCommand(std::move(cmd), kUndoText);
      } else {
        struct Direct : ICommandHandler {
          void operator()(const std::vector<CCmdObject*>&, bool) override {}
          bool HasErrors() const override { return false; }
        } direct;
        cmd->Do(direct);
      }
    }
    // Reported for unchanged connectors too, so the value rises in equal steps and ends at 1.
    if (progress) progress(static_cast<double>(i + 1) / static_cast<double>(connectors.size()));
  }
  if (transaction) transaction->Commit();
  return removed;
}
