#pragma once
// What happened on each path: vehicles given it per evaluation interval and
// per vehicle type, travel times from start to arrival, and the path's cost
// per vehicle-type set and interval. These feed the path file, the
// convergence measures and, when a path file with volumes was read, the
// path choice.

#include "assignment/path_choice.h"
#include "assignment/path_sets.h"

#include <cstdint>
#include <functional>

namespace zolvan::assignment {

// The path file that was read carried volumes per interval
// ("PathVolumesFromFile"); set by its reader, cleared when it is written.
bool PathVolumesFromFile();
void SetPathVolumesFromFile(bool set);

// At an evaluation-interval boundary: the counts of the interval become the
// previous interval's, and counting starts again at 0.
void SetPathVolumes(PathSets& sets);
// At assignment start: every interval's volume (read from a path file)
// becomes the previous run's volume, truncated, and the volume restarts at 0.
void ResetPathVolumesIT(PathSets& sets);

// Index of the evaluation interval holding the time step that ends at `t`
// (simulation s); intervals are `evalInt` s long, the last open-ended.
uint32_t EvalIntervalOfTimeStepEnd(double t, int32_t evalInt, uint32_t intervalCount);

// A vehicle that started at `startTime` arrived at the path's destination at
// `now`: counted out, and its travel time averaged into the interval in
// which it started.
void CountVehicleOut(TWeg& path, double startTime, double now, int32_t evalInt);

// Travel time (s) of interval `i` for the path file: the stored one
// smoothed with this run's by `smoothingFactor`; -1 when neither exists.
double PathTravelTime(const TWeg& path, uint32_t i, double smoothingFactor);

// The value of an edge in one evaluation interval (old or new value).
using EdgeIntervalValue = std::function<double(const TLink& edge, uint32_t interval)>;
double PathValueSum(const TWeg& path, uint32_t interval, const EdgeIntervalValue& value);
// Largest |(new - old) / old| of the summed edge values over every parking
// lot's path and interval; minus the largest double when there is none.
double MaxRelativeChange(const PathSets& sets, uint32_t intervalCount, const EdgeIntervalValue& oldValue,
                         const EdgeIntervalValue& newValue);

// Stores every path's cost as its evaluation at (row, column).
void StorePathEvaluations(PathSets& sets, uint32_t row, uint32_t column);
// For each vehicle-type set at list position p (also set 0): its edge
// costs for `interval`, the path costs, and evaluations at row p.
void EvaluateAllSets(PathSets& sets, uint32_t interval, const SetEdgeCosts& edgeCosts);

// Relative gap between the realised and the cheapest path costs of interval
// `interval` over every parking lot's relations; 0 / 0 (not a number) when
// no vehicle was counted on a usable path.
double DualityGap(const PathSets& sets, uint32_t interval);

}  // namespace zolvan::assignment
