#pragma once
// Small kernel operations that several modules call: run-start caches, the
// gradient under a vehicle, category and angle helpers, the expected-trajectory
// copy, and the edge-value and edge-counter helpers of the assignment.

#include "kernel/following/expected_trajectory.h"
#include "platform/opcore/link_chain.h"

#include <cstdint>
#include <span>
#include <utility>

class CNetObjectRef;
class CNetworkBase;

namespace zolvan::kernel {

struct TFahrzeug;

// The maximum vehicle length over all vehicle types as cached at run start, m
// (4.5 before the first run).
double GetCachedMaxVehicleLength();

// At run start: caches the largest vehicle length over the network's vehicle
// types (the longest model of each type's 2D/3D model distribution, m; 0
// without types), which bounds how far back from an object the leader search
// looks for a vehicle that still covers it; then computes the maximum
// lane-change distance of `network`.
void InitKernelCaches(const CNetworkBase& network);

// The gradient (%) at the element's position: the segment gradient of its link
// when the network asks for segment gradients, else the link's own; 0 for an
// element outside any lane.
double GetGradientAtVehicle(const TFahrzeug& element);

// The lane-element kind of a vehicle category: 2 to 6 keep their value,
// anything else is 1 (car).
int32_t CategoryToKind(int32_t category);

// Copies entries in order, at most 8, up to and including the first whose
// duration is negative.
void CopyExpectedTrajectory(const TExpectedTrajectory& source, TExpectedTrajectory& target);

// The angle (rad) brought into [0, 2 pi) by whole turns.
double NormalizeAngle(double radians);

// The larger of `runningMaximum` and abs((new - old) / old) over the pairs
// {old, new}.
double AccumulateRelativeEdgeValueChange(std::span<const std::pair<double, double>> oldAndNew, double runningMaximum);
// The larger of `runningMaximum` and abs(new count - old count) over the
// records.
double AccumulateEdgeValueChange(std::span<const TEdgeIntervalRecord> records, double runningMaximum);
// True when one of the sections lies on link `linkNumber` and holds
// `position` (m) between its from and to positions, both included.
bool EdgeListContainsLinkPosition(const std::vector<TLinkSection>& sections, uint32_t linkNumber, double position);
// Starts a new measurement on each edge: vehicle count, travel-time sum and
// last entry become 0.
void ResetEdgeCounters(std::span<TLink* const> edges);
// Marks each edge closed for the current set when it is closed for all
// traffic, or else when `setNumber` is among its closed sets.
void MarkEdgesByNumber(std::span<TLink* const> edges, uint32_t setNumber);

// True when both references name the same object with the same type number.
bool SameObjectReference(const CNetObjectRef& a, const CNetObjectRef& b);

}  // namespace zolvan::kernel
