#pragma once
// A 5 x 5 grid of assignment nodes for tests of the dynamic assignment,
// built in code as a CNetwork.
//
// Node (column c, row r), c and r from 0 to 4, has number r x 5 + c + 1 and
// its centre at (c x 200 m, r x 200 m); its polygon is the square of 40 m
// around the centre. Neighbouring nodes are joined by one link each way
// (one lane, 180 m), from 10 m past one centre to 10 m before the other, on
// the right-hand side of the line between the centres. Each link thus starts
// inside its from-node, leaves it at 10 m and enters its to-node at 170 m.
// Inside every node a connector (one lane) leads from every arriving link at
// 175 m to every leaving link at 5 m, except back to where the arriving link
// came from, so every node offers all turns but the U-turn.
//
// Links are numbered from 1 as the nodes are visited in number order, each
// node's leaving links towards east, north, west, south; connectors from
// kGridFirstConnector in the same node order, by arriving link and then
// leaving link. The 16 border nodes, taken counter-clockwise from node 1,
// have zone k (k = 1 .. 16) with parking lot k (a zone connector, 20 m long,
// from 80 m) on the border link that leaves the node counter-clockwise.

#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/zone.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zolvan::testing {

inline constexpr uint32_t kGridSize = 5;           // nodes per row and column
inline constexpr double kGridSpacingM = 200.0;     // between neighbouring centres
inline constexpr double kGridNodeHalfSizeM = 20.0; // half the side of a node's square
inline constexpr double kGridLinkInsetM = 10.0;    // link ends from the node centres
inline constexpr double kGridSideOffsetM = 2.0;    // links beside the centre line
inline constexpr double kGridLaneWidthM = 3.5;
inline constexpr double kGridLinkLengthM = kGridSpacingM - 2.0 * kGridLinkInsetM;
// Where a link leaves its from-node and enters its to-node.
inline constexpr double kGridLinkExitM = kGridNodeHalfSizeM - kGridLinkInsetM;
inline constexpr double kGridLinkEntryM = kGridLinkLengthM - kGridLinkExitM;
// Where the connectors of a node leave and join its links.
inline constexpr double kGridConnectorFromM = kGridLinkLengthM - 5.0;
inline constexpr double kGridConnectorToM = 5.0;
inline constexpr uint32_t kGridFirstConnector = 1001;
inline constexpr double kGridLotPosM = 80.0;
inline constexpr double kGridLotLengthM = 20.0;
inline constexpr uint32_t kGridLotCapacity = 1000;

struct AssignmentGrid {
  // Node number of (column, row).
  static uint32_t NodeNo(uint32_t column, uint32_t row) { return row * kGridSize + column + 1; }
  // The link from node `from` to its neighbour `to`; null when none.
  CLink* Link(uint32_t from, uint32_t to) const {
    const auto found = links.find({from, to});
    return found == links.end() ? nullptr : found->second;
  }
  // The connector inside node `via` from the link arriving from `from` to the
  // link leaving towards `to`; null when none.
  CLink* Connector(uint32_t from, uint32_t via, uint32_t to) const {
    const auto found = connectors.find({Link(from, via), Link(via, to)});
    return found == connectors.end() ? nullptr : found->second;
  }

  std::vector<CNode*> nodes;                                      // by number - 1
  std::map<std::pair<uint32_t, uint32_t>, CLink*> links;          // by from-node, to-node
  std::map<std::pair<CLink*, CLink*>, CLink*> connectors;         // by arriving, leaving link
  std::vector<uint32_t> borderNodes;                              // counter-clockwise from node 1
  std::vector<CZone*> zones;                                      // zone k at k - 1
  std::vector<CParkingLot*> lots;                                 // lot k at k - 1
};

namespace grid_detail {

inline CWorldPoint Centre(uint32_t node) {
  const uint32_t index = node - 1;
  return {(index % kGridSize) * kGridSpacingM, (index / kGridSize) * kGridSpacingM, 0.0};
}

// The point `pos` metres along the straight link.
inline CWorldPoint PointOn(const CLink& link, double pos) {
  const CWorldPoint& a = link.polyline.points.front();
  const CWorldPoint& b = link.polyline.points.back();
  return a + (b - a) * (pos / (b - a).Length2D());
}

}  // namespace grid_detail

// Adds the grid to `net` (which should hold no links, nodes, zones or lots
// with the grid's numbers) and returns where its objects are.
inline AssignmentGrid AddAssignmentGrid(CNetwork& net) {
  using grid_detail::Centre;
  AssignmentGrid grid;
  for (uint32_t n = 1; n <= kGridSize * kGridSize; ++n) {
    auto node = net.GetManager<CNode>().New(n);
    const CWorldPoint c = Centre(n);
    const double h = kGridNodeHalfSizeM;
    node->polygon = {{c.x - h, c.y - h, 0.0}, {c.x + h, c.y - h, 0.0}, {c.x + h, c.y + h, 0.0}, {c.x - h, c.y + h, 0.0}};
    node->useForDynAssign = true;
    grid.nodes.push_back(node.get());
    net.GetManager<CNode>().Insert(std::move(node));
  }
  // Neighbours towards east, north, west, south.
  const auto neighbours = [](uint32_t n) {
    const uint32_t column = (n - 1) % kGridSize;
    const uint32_t row = (n - 1) / kGridSize;
    std::vector<uint32_t> result;
    if (column + 1 < kGridSize) result.push_back(n + 1);
    if (row + 1 < kGridSize) result.push_back(n + kGridSize);
    if (column > 0) result.push_back(n - 1);
    if (row > 0) result.push_back(n - kGridSize);
    return result;
  };
  uint32_t number = 1;
  for (uint32_t n = 1; n <= kGridSize * kGridSize; ++n) {
    for (uint32_t to : neighbours(n)) {
      const CWorldPoint a = Centre(n);
      const CWorldPoint b = Centre(to);
      const CWorldPoint direction = (b - a) / kGridSpacingM;
      const CWorldPoint right{direction.y, -direction.x, 0.0};
      auto link = net.GetLinkManager().New(number++);
      link->polyline.points = {a + direction * kGridLinkInsetM + right * kGridSideOffsetM,
                               b - direction * kGridLinkInsetM + right * kGridSideOffsetM};
      link->AddLane(kGridLaneWidthM);
      grid.links[{n, to}] = link.get();
      net.GetLinkManager().Insert(std::move(link));
    }
  }
  number = kGridFirstConnector;
  for (uint32_t via = 1; via <= kGridSize * kGridSize; ++via) {
    for (uint32_t from : neighbours(via)) {
      for (uint32_t to : neighbours(via)) {
        if (to == from) continue;
        CLink* arriving = grid.Link(from, via);
        CLink* leaving = grid.Link(via, to);
        auto connector = net.GetLinkManager().New(number++);
        connector->isConn = true;
        connector->polyline.points = {grid_detail::PointOn(*arriving, kGridConnectorFromM),
                                      grid_detail::PointOn(*leaving, kGridConnectorToM)};
        connector->AddLane(kGridLaneWidthM);
        connector->fromLink.Set(arriving);
        connector->fromLane = 1;
        connector->fromPos = kGridConnectorFromM;
        connector->toLink.Set(leaving);
        connector->toLane = 1;
        connector->toPos = kGridConnectorToM;
        grid.connectors[{arriving, leaving}] = connector.get();
        net.GetLinkManager().Insert(std::move(connector));
      }
    }
  }
  const uint32_t last = kGridSize - 1;
  for (uint32_t c = 0; c < last; ++c) grid.borderNodes.push_back(AssignmentGrid::NodeNo(c, 0));
  for (uint32_t r = 0; r < last; ++r) grid.borderNodes.push_back(AssignmentGrid::NodeNo(last, r));
  for (uint32_t c = last; c > 0; --c) grid.borderNodes.push_back(AssignmentGrid::NodeNo(c, last));
  for (uint32_t r = last; r > 0; --r) grid.borderNodes.push_back(AssignmentGrid::NodeNo(0, r));
  for (std::size_t k = 0; k < grid.borderNodes.size(); ++k) {
    const uint32_t node = grid.borderNodes[k];
    const uint32_t next = grid.borderNodes[(k + 1) % grid.borderNodes.size()];
    const auto zoneNo = static_cast<uint32_t>(k + 1);
    auto zone = net.GetManager<CZone>().New(zoneNo);
    // Outside the grid, beyond the border node.
    const CWorldPoint middle = Centre(AssignmentGrid::NodeNo(kGridSize / 2, kGridSize / 2));
    const CWorldPoint centre = Centre(node) + (Centre(node) - middle) * 0.25;
    zone->centerX = centre.x;
    zone->centerY = centre.y;
    grid.zones.push_back(zone.get());
    net.GetManager<CZone>().Insert(std::move(zone));
    auto lot = net.GetManager<CParkingLot>().New(zoneNo);
    lot->type = ParkingLotTypeZoneConnector;
    lot->link.Set(grid.Link(node, next));
    lot->pos = kGridLotPosM;
    lot->length = kGridLotLengthM;
    lot->capacity = kGridLotCapacity;
    lot->relFlow = 1.0;
    lot->zone.Set(grid.zones.back());
    grid.lots.push_back(lot.get());
    net.GetManager<CParkingLot>().Insert(std::move(lot));
  }
  return grid;
}

}  // namespace zolvan::testing
