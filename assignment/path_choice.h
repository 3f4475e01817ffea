#pragma once
// Path choice of the dynamic assignment. For every destination list and
// every vehicle-type set, cumulative shares are computed in advance
// ("WegePercentileBerechnen", compute path percentiles): by Kirchhoff's rule
// a path weighs 1 / cost^k, or, after a path file with volumes was read, the
// volume it had in the coming interval; paths sharing edges are damped by an
// overlap factor. A vehicle then draws one uniform number and takes the
// first path whose cumulative share reaches it, so ties go to the earliest
// inserted path.

#include "assignment/path_sets.h"

#include <cstdint>
#include <functional>
#include <vector>

class CDynamicAssignment;
class CParkingLot;
class NodeGraph;
struct TFahrzeugtypmenge;

namespace zolvan::kernel {
struct TSimFahrzeug;
}

namespace zolvan::assignment {

struct PathChoiceParameters {
  double kirchhoffExp = 3.5;
  bool overlap = true;
  // Path volumes were read from the path file: they weigh the paths.
  bool volumesFromFile = false;
  // Interval whose read volumes weigh the paths: the one of the time step
  // ending one evaluation interval from now.
  uint32_t volumeInterval = 0;
};

// The choice parameters of the assignment's settings; volumes from a read
// path file are not among them.
PathChoiceParameters PathChoiceParametersOf(const CDynamicAssignment& settings);

// Sets every edge's current value to the costs of a vehicle-type set for an
// evaluation interval.
using SetEdgeCosts = std::function<void(const TFahrzeugtypmenge& set, uint32_t interval)>;

// Recomputes costs, evaluations and shares of every path of `sets` for every
// vehicle-type set with a number other than 0, for evaluation interval
// `interval`. The edge costs of each set come from `edgeCosts`; the overlap
// correction needs `graph`'s edge numbers.
void WegePercentileBerechnen(PathSets& sets, const NodeGraph& graph, uint32_t interval,
                             const PathChoiceParameters& parameters, const SetEdgeCosts& edgeCosts);
// Only the costs and evaluations of that recomputation, shares untouched:
// the evaluations of an interval whose shares stay as they are.
void StoreIntervalPathEvaluations(PathSets& sets, uint32_t interval, const SetEdgeCosts& edgeCosts);

// Cost of every path of `sets`: the sum of its edges' values, at least 0.01.
void ComputePathCosts(PathSets& sets);

// Gives every path of `set` a share per vehicle-type set number (up to
// `maxSetNumber`), all 0.
void ClearShares(CPathDynamicData& set, uint32_t maxSetNumber);

// Shares of the paths of `destination` for vehicle-type set `set`. With
// the overlap correction `scratch` is a zeroed array indexed by edge number
// (graph's count of all edges + 1 entries).
void destination_paths_percentils(TParkpZiel& destination, const TFahrzeugtypmenge& set,
                                  std::vector<int32_t>* scratch, const PathChoiceParameters& parameters);

// Overlap factor of every path of `destination`: 1 / (1 + S), S the sum over
// the other paths of their common length over the mean of the two lengths.
void ComputeOverlapFactors(std::vector<int32_t>& scratch, TParkpZiel& destination);

// The first path of `list` whose cumulative share for set `setNumber`
// reaches `draw` (uniform in [0, 1]); null when none does or while the run
// is being aborted.
TWeg* ChoosePath(const TListeWege& list, uint32_t setNumber, double draw);

// Gives `path` to the vehicle: its route starts at the path's start
// element, runs along its edges and ends at `lot`, and the vehicle is
// counted on the path. A path without start element or edges is an
// internal error and is not given.
void ApplyPathToVehicle(zolvan::kernel::TSimFahrzeug& vehicle, TWeg& path, CParkingLot& lot, uint32_t vehicleType,
                        double now, uint32_t interval);

// Counts `count` vehicles of `vehicleType` (0: all types) onto the path in
// evaluation interval `interval`.
void PathSetCountVehicleIn(TWeg& path, uint32_t vehicleType, uint32_t count, uint32_t interval);

}  // namespace zolvan::assignment
