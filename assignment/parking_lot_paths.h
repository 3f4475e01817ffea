#pragma once
// Parking lots in the dynamic assignment: the edges on which each lot lies
// as origin and as destination of paths, the lots on an edge, which
// destination lots of a zone a vehicle-type set can reach, the lots that
// have demand but no path, and queries by link and node for exports and
// imports.

#include "assignment/path_sets.h"

#include <cstdint>
#include <functional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

class CLink;
class CNetwork;
class CNetworkBase;
class CParkingLot;
class CVehicleType;
class NodeGraph;

namespace ZMessaging {
class MessageContext;
}

namespace zolvan::demand {

// How the node graph places a link position on its edges.
struct ParkingLotEdgeFinder {
  // Fills `edges` with the edges whose link sequences hold `position` on
  // `link`, as destination or as origin of a path; true when it had to take
  // the edges of a node.
  std::function<bool(const CLink& link, double position, bool asDestination, std::set<uint32_t>& edges)> find;
  // Whether the graph dropped the edge that lot `lot` was on.
  std::function<bool(uint32_t lot)> wasOnDiscardedEdge;
};

// Whether the demand has no trips from zone `from` to zone `to` in column
// `column` (0: all vehicle types, else a vehicle-type set number).
using ZoneHasNoDemand = std::function<bool(uint32_t from, uint32_t to, uint32_t column)>;

// The origin and destination edges of `lot` into its path set
// ("CollectParkingLotEdges").
void CollectParkingLotEdges(assignment::CParkingLotPathDynamicData& set, const ParkingLotEdgeFinder& finder);

// Fills the edges of every lot with a zone and checks that each lies on
// exactly one edge either way. False (run-stopping error) when a lot lies
// on no valid edge; more than one edge is reported and accepted.
bool CheckParkingLotEdges(assignment::PathSets& sets, const ParkingLotEdgeFinder& finder,
                          ZMessaging::MessageContext& context);

// The lots with a zone on edge `edge`, as destination or origin
// ("ParkplatzAufLink", parking lot on link): the first one's number, 0 for
// none; with `lots` every match is appended and the list's first is given.
uint32_t ParkplatzAufLink(const assignment::PathSets& sets, const NodeGraph& graph, uint32_t edge,
                          bool asDestination, std::vector<uint32_t>* lots);

// Whether an open turn at the edge's end node leads on from it (for a turn
// edge: false, internal error), or one at its start node leads into it.
bool ExistLinkSuccessors(const TLink& edge);
bool ExistLinkPredecessors(const TLink& edge);

// The nodes where a zone connector or abstract lot meets the graph as trip
// origin (only with a relative flow) and as trip destination.
std::vector<uint32_t> GetParkingLotOriginZoneConnectorNodes(const assignment::PathSets& sets,
                                                            const NodeGraph& graph, const CParkingLot& lot);
std::vector<uint32_t> GetParkingLotDestinationZoneConnectorNodes(const assignment::PathSets& sets,
                                                                 const NodeGraph& graph, const CParkingLot& lot);
// (zone, node) pairs of every such lot, each pair once. Always true.
bool GetAllZoneConnectorNodes(const CNetworkBase& network, const assignment::PathSets& sets, const NodeGraph& graph,
                              std::vector<std::pair<uint32_t, uint32_t>>& origins,
                              std::vector<std::pair<uint32_t, uint32_t>>& destinations);

// Whether the relation from lot `a` to lot `b` has no demand in `column`;
// never with the all-relations option.
bool ParkingLotRelationHasNoDemand(const CParkingLot& a, const CParkingLot& b, uint32_t column, bool allRelations,
                                   const ZoneHasNoDemand& zoneHasNoDemand);

// Recomputes which destination lots of each zone every vehicle-type set can
// reach from each lot: an open path and a capacity. Relations with demand
// whose paths are all closed are reported.
void ActualizeParkinglotDestinations(const CNetworkBase& network, assignment::PathSets& sets, bool allRelations,
                                     const ZoneHasNoDemand& zoneHasNoDemand);

// Warns of lots with a relative flow and demand but no path at all.
void CheckParkingLotRelativeFlowsHavePaths(const CNetworkBase& network, const assignment::PathSets& sets,
                                           const std::function<bool(uint32_t zone)>& zoneHasTrips);

// At the run's end: the zones vehicles wanted but found no path to, and,
// when the run reached its end, the vehicles that could not leave a lot.
void ReportParkingLotsWithoutPaths(const assignment::PathSets& sets, int32_t simPeriod, double simSecond);

// At assignment start: abstract lots start with their initial occupancy;
// a lot of real spaces with a zone gets that many parked vehicles that stay
// all run, of types drawn from its initial-occupancy composition (without
// one, the type with the smallest number, and a message says so).
bool FillParkingLotsInitialOccupancy(const CNetworkBase& network, ZMessaging::MessageContext& context);
// The type of an initial vehicle of a lot of real spaces.
CVehicleType* DetermineParkingLotInitialOccupancyVehType(CParkingLot& lot);

// Whether `link` carries a lot of group `group` other than real spaces.
bool LinkHasParkingLot(const CNetworkBase& network, uint32_t group, const CLink& link);
// Zone connectors and abstract lots with a relative flow that start on
// `link` between `from` and `to` (m) join `lots`; true when it is not empty.
bool CollectParkingLotsOnLinkSection(const CNetworkBase& network, double from, double to, const CLink& link,
                                     std::set<uint32_t>& lots);
bool CollectParkingLotsOnLinkSections(const CNetworkBase& network,
                                      const std::vector<std::tuple<const CLink*, double, double>>& sections,
                                      std::set<uint32_t>& lots);
// The lot of zone `zone` on the edges from node `a` to node `b` that starts
// furthest downstream; with `firstLinkOnly` the first link of the first
// edge only and the one furthest upstream. Null when none.
CParkingLot* FindZoneParkingLotBetweenNodes(const CNetworkBase& network, const NodeGraph& graph, uint32_t a,
                                            uint32_t b, uint32_t zone, bool firstLinkOnly);

}  // namespace zolvan::demand
