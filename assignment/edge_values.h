#pragma once
// The values of the assignment's edges. Every path cost is read through
// GetLinkWert ("link value"), so the value mode decides whose costs a path
// search or a path choice uses: mode 0 the edge's current value, mode 1 the
// value of route-guidance system 0 or 1.
//
// Each edge keeps one record per evaluation interval: the travel time
// measured in this run (smoothed with the previous iteration's) and the
// previous iteration's, with their vehicle counts. At an interval boundary
// the run's measurement (vehicle count and travel-time sum, accumulated by
// the vehicle movement) becomes the interval's new value; costs per
// vehicle-type set are computed from the stored values.
//
// Every operation over all edges visits, node by node, the node's first list
// and then its second list.

#include "platform/opcore/link_chain.h"

#include <cstdint>

class CDynamicAssignment;
class NodeGraph;

namespace zolvan::assignment {

inline constexpr double kMissingEdgeValue = 0.01;  // stands for a missing measurement

// Selects the value that GetLinkWert and SetLinkWert address
// ("SetLinkValueMode"). The mode is process-wide: the assignment runs on one
// thread.
void SetLinkValueMode(int mode, int index);
int GetLinkValueMode();
int GetLinkValueModeIndex();
// The addressed value of `edge`; an unknown mode or a missing edge is an
// internal error and reads 0.
double GetLinkWert(const TLink* edge);
// Writes the addressed value; nothing for an unknown mode or a missing edge.
void SetLinkWert(TLink* edge, double value);

// Run start: every edge gets `intervalCount` interval records, each
// {0.01, 0.01, none, none}.
void ResetEdgeIntervalRecords(NodeGraph& graph, uint32_t intervalCount);
// Run start, after the cost file was read: what the file gave as this run's
// values becomes the previous iteration's, and the new values start empty.
void ShiftEdgeIntervalRecords(NodeGraph& graph);
// Starts the measurement of the next interval: vehicle count, travel-time
// sum and last entry of every edge become 0.
void PrepareNewEdgeEvaluation(NodeGraph& graph);

// The measurement at the end of evaluation interval `intervalIndex`: each
// edge's mean travel time (0.01 without vehicles), raised by the longest
// stay of a vehicle still on it, becomes the interval's new value and the
// current value. With `smooth` (a cost file was read) and a known old value
// (at least 0.011 s) the new value is (1 - factor) x old + factor x
// measured, or the old value when nobody was measured and the queue does
// not show a longer time.
void SetEdgeValuesFromSimulation(NodeGraph& graph, uint32_t intervalIndex, bool smooth, double smoothingFactor);
// The smoothing factor of the run with index `runIndex` (0 for the first of
// a multi-run): 1 / (offset + runIndex + 1) for successive averages, the
// fixed factor for fixed-factor smoothing; any other method is an internal
// error and gives 0.
double LinkEval_GetInternalSmoothingFactor(const CDynamicAssignment& settings, int32_t runIndex);

// The addressed value of every edge := its stored new value of interval
// `intervalIndex`.
void SetEdgeValuesFromInterval(NodeGraph& graph, uint32_t intervalIndex);
// The addressed value of every edge := its length (m).
void SetEdgeValuesToLength(NodeGraph& graph);
// The addressed value of every edge := the cost for a vehicle-type set with
// coefficients `a` (travel time, or length with `useLength`), `b` (length)
// and `c` (the edge's link cost), plus the surcharge of every segment's link
// (a link with two segments counts twice). The travel time is the old value
// of interval `intervalIndex`.
void CalculateEdgeCosts(NodeGraph& graph, uint32_t intervalIndex, double a, double b, double c, bool useLength);
// Marks each edge closed for the current set when it is closed for all
// traffic or for set `setNumber`; set 0 leaves every mark as it is.
void SetVehicleTypeSetClosure(NodeGraph& graph, uint32_t setNumber);
// The value of route-guidance system (the value mode's index) of every edge
// from its route-guidance measurement, raised by the queue detection; it
// only changes for a measured value above 0.01 that was measured or is
// larger than the value held.
void SetRouteGuidanceEdgeValues(NodeGraph& graph);
// Queue detection ("StauErkennung", congestion detection): raises `value`
// to the longest time (s, up to now) that a vehicle now on `edge` has spent
// on it, counting only vehicles that entered at or after the edge's last
// entry. A missing edge is an internal error and leaves `value` unchanged.
void StauErkennung(const TLink* edge, double& value);

// The largest |new count - old count| over all interval records of all
// edges; the most negative double without edges or records.
double GetMaxEdgeValueChange(const NodeGraph& graph);
// The largest |(new - old) / old| over the interval records of the edges at
// least `lengthThreshold` m long; the most negative double when none.
double GetMaxRelativeEdgeValueChange(const NodeGraph& graph, double lengthThreshold);

}  // namespace zolvan::assignment
