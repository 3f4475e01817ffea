#pragma once
// Searches that widen the path sets beyond each set's one best path: the
// stochastic searches repeat the search of all relations with every edge
// value scattered by a random factor near 1, and the alternative searches
// raise the best path of chosen relations step by step until another path
// turns up.

#include "assignment/path_search.h"

#include <cstdint>
#include <vector>

namespace zolvan::assignment {

// Values never raised above this, so sums stay far from overflow.
inline constexpr double kMaxRaisedEdgeValue = 536870911.75;

// The stochastic searches, then the alternative searches of `context`, for
// evaluation interval `interval`. True when any path was inserted.
bool SearchWithPenalizedCosts(PathSets& sets, const PathSearchContext& context, uint32_t interval, uint32_t total,
                              uint32_t& progress, PathSearchCounters& lotCounters,
                              PathSearchCounters& decisionCounters);

// Raises the current best path from `origin` (a lot's path set, or a
// decision's when `decisionNumber` is not 0) to lot `lotNumber` by `factor`
// per attempt and searches again, at most `searches` attempts (at least
// one), until an attempt inserts a path for set `setNumber`. `ratios` (by
// edge number) estimate the time term of closure edges still at the default
// value; `edgeValues` rank paths when the path limit removes one. True when
// a path was inserted.
bool alternative_path_search(PathSets& sets, const PathSearchContext& context, CPathDynamicData& origin,
                             uint32_t decisionNumber, uint32_t lotNumber, uint32_t setNumber, double factor,
                             uint32_t searches, const std::vector<double>& ratios,
                             const std::vector<double>& edgeValues);

}  // namespace zolvan::assignment
