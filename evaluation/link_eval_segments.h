#pragma once
// Link evaluation segments: every evaluated link is divided into segments
// of its segment length; per time interval and vehicle class each segment
// (or each lane of it, when the evaluation asks for results per lane) sums
// the distance its vehicles travelled, the time they spent on it and their
// delay. A vehicle's whole step counts in the segment its front is in at the
// end of the step.

#include <cstdint>
#include <optional>

class CLinkEvalSegment;
class CNetwork;

namespace zolvan::evaluation {

// Result attributes in the result store.
inline constexpr const char* kSegTotalVehicleDistance = "TotalVehicleDistance";  // m
inline constexpr const char* kSegTotalVehicleTime = "TotalVehicleTime";          // s
inline constexpr const char* kSegTotalLostTime = "TotalLostTime";                // s, delay

// Object number of a segment's results in the result store. Numbers are
// handed out on first use and kept for the life of the process; empty for a
// segment that has none yet (it has no results).
uint32_t LinkEvalSegmentObject(const CLinkEvalSegment& segment);
std::optional<uint32_t> FindLinkEvalSegmentObject(const CLinkEvalSegment& segment);

// The step that ends at `now` (simulation s) with length `dt` (s): adds every
// vehicle in the network, or that left it in this step, on a link that is
// evaluated and has segments, to the results of run `run`, when link segment
// results are collected and the step lies in an interval of their set.
void UpdateLinkEvalSegments(const CNetwork& network, uint32_t run, double now, double dt);

}  // namespace zolvan::evaluation
