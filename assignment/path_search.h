#pragma once
// Path search of the dynamic assignment ("NeueWegeSetzen", set new paths):
// for every vehicle-type set, the shortest paths under its current edge
// costs from every origin (parking lot or dynamic routing decision) to
// every destination lot join the path sets, unless they are known, closed
// by a route closure another path avoids, or detours of a known path.

#include "assignment/path_choice.h"
#include "assignment/path_sets.h"
#include "assignment/poor_paths.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDynamicAssignment;
class CNetworkBase;
class CParkingLot;
class NodeGraph;

namespace zolvan::demand {
class NetworkPathSets;
}

namespace zolvan::assignment {

// A search that raises the best path of a relation by `factor` until a new
// path turns up, at most `searches` attempts (at least one). From the lots
// of `originZone`, or from decision `decisionNumber` when that is not 0, to
// the lots of `destinationZone`.
struct AlternativeSearchDefinition {
  uint32_t originZone = 0;
  uint32_t decisionNumber = 0;
  uint32_t destinationZone = 0;
  double factor = 1.0;
  uint32_t searches = 0;
};

// What one pass of the path search counts per origin kind.
struct PathSearchCounters {
  uint32_t relations = 0;
  uint32_t newPaths = 0;
  uint32_t samePaths = 0;
  uint32_t closedPaths = 0;
  uint32_t deletedPaths = 0;
  uint32_t detourPaths = 0;
};

// Whether a relation from lot `from` to lot `to` has no demand for vehicle-type set `setNumber`.
using RelationHasNoDemand = std::function<bool(const CParkingLot& from, const CParkingLot& to, uint32_t setNumber)>;

// Everything a path search reads besides the path sets and the graph.
struct PathSearchContext {
  const NodeGraph* graph = nullptr;
  // Marks the edges closed for a set and sets its edge costs for an interval.
  SetEdgeCosts edgeCosts;
  RelationHasNoDemand hasNoDemand;  // empty: every relation has demand
  std::vector<RouteClosure> closures;
  zolvan::demand::NetworkPathSets* detourRegistry = nullptr;  // needed with the detour option
  bool allRelations = false;  // search every parking-lot relation, not only those with demand
  bool limitPaths = false;
  uint32_t maxPaths = 0;
  bool detour = false;
  double detourFactor = 2.5;
  // Stochastic searches: every edge value times a uniform draw in
  // [1 - spread, 1 + spread], `stochasticCount` times per set.
  bool stochastic = false;
  double stochasticSpread = 0.0;
  uint32_t stochasticCount = 0;
  uint32_t randomSeed = 0;       // the run's seed
  double simulationSecond = 0.0;  // added to the seed, truncated
  std::vector<AlternativeSearchDefinition> alternativeSearches;
  // An edge's cost for `setNumber` with `timeTerm` in place of its interval
  // value; raises closure edges still at the default value. Empty: they stay.
  std::function<double(const TLink& edge, uint32_t setNumber, double timeTerm)> edgeCostWith;
};

// Takes the all-relations, path-limit, detour and stochastic options of the
// assignment's settings into `context`, and the alternative path searches
// defined in `network`.
void ApplyAssignmentSettings(PathSearchContext& context, const CDynamicAssignment& settings,
                             const CNetworkBase* network = nullptr);

// The path search after an interval: true when any path was inserted.
// Counters of the last pass: parking lots, then decisions.
bool NeueWegeSetzen(PathSets& sets, const PathSearchContext& context, uint32_t interval,
                    PathSearchCounters* lotCounters = nullptr, PathSearchCounters* decisionCounters = nullptr);

// One pass over every relation for vehicle-type set `setNumber` under the
// edges' current values; `edgeValues` (by edge number) rank the paths when
// the path limit removes one (null: current values).
bool SearchAllRelations(PathSets& sets, const PathSearchContext& context, uint32_t total, uint32_t& progress,
                        uint32_t setNumber, PathSearchCounters& lotCounters, PathSearchCounters& decisionCounters,
                        const std::vector<double>* edgeValues);

// The element of `edge`'s link sequence on link `link` that covers
// `position`; the first element (internal error) when none does.
TStreckenfolge* streckenfolgeelement_in_link(const TLink& edge, uint32_t link, double position);

// A path over the edges numbered `numbers` (edges and turns alternating as
// the graph joins them), from `originPos` on link `originLink` to
// `destinationPos` on `destinationLink` ("BaueWeg", build path). Null when
// the numbers do not form such a path.
std::unique_ptr<TWeg> BaueWeg(const NodeGraph& graph, const PathSettings& settings,
                              const std::vector<uint32_t>& numbers, uint32_t originLink, uint32_t destinationLink,
                              double originPos, double destinationPos);

// Inserts `path` into the relation of origin `set` (type `originType`,
// number `originNumber`) to lot `lotNumber` for set `setNumber` (0: all).
// -1: not needed because of its route closure; 0: an equal path exists
// (given through `existing`); n > 0: inserted (`path` is then empty) and the
// relation has n unmarked paths.
int CreateNewPath(PathSets& sets, CPathDynamicData& set, int32_t originType, uint32_t originNumber,
                  uint32_t lotNumber, std::unique_ptr<TWeg>& path, uint32_t setNumber, TWeg** existing = nullptr);

// A lot's position as origin or destination of paths: its start for real
// spaces, else the middle of its extent (m).
double ParkingLotPathPosition(const CParkingLot& lot);

}  // namespace zolvan::assignment
