#pragma once
// Keeping path sets small and clean: paths much dearer than the best of
// their relation go at assignment start, the dearest path goes when a
// relation exceeds its path limit, marked paths are swept once no vehicle
// drives them, paths of a read path file over closed edges are dropped.
// Also: which vehicle route closure a path contains, whether one path is a
// detour of another, and the warning that closures leave a relation
// without a usable path.

#include "assignment/path_choice.h"
#include "assignment/path_sets.h"

#include <cstdint>
#include <string>
#include <vector>

class CNetworkBase;
struct TFahrzeugtypmenge;

namespace zolvan::assignment {

// A vehicle route closure as the path code sees it: from a start position
// on its start link over an ordered link sequence to an end position on
// its destination link.
struct RouteClosure {
  uint32_t number = 0;
  uint32_t startLink = 0;
  double startPos = 0.0;        // m
  std::vector<uint32_t> links;  // between start and destination link
  uint32_t destinationLink = 0;
  double destinationPos = 0.0;  // m
};

// The vehicle route closures of `network`, in the order of its closures,
// as the path code sees them. Closures whose links do not all exist are
// left out (the network file refuses them).
std::vector<RouteClosure> RouteClosuresOf(const CNetworkBase& network);

// Every occurrence of `pattern` in `text`, overlapping ones included, by
// 1-based start position in ascending order, at most `capacity` of them
// (more is an internal error). Returns the number found.
std::size_t knuth_morris_pratt(std::vector<std::size_t>& positions, std::size_t capacity,
                               const std::vector<uint32_t>& pattern, const std::vector<uint32_t>& text);

// Whether the link sequence of `edges`, driven from `originPos` on its first
// link to `destinationPos` on its last, contains the closure's link list
// from `closureStart` to `closureEnd`. With `matched` it is refilled with the
// numbers of the edges that carry the closure's links.
bool do_edges_include_sequence(const TListeLinks* edges, double originPos, double destinationPos,
                               const std::vector<uint32_t>& closureLinks, double closureStart, double closureEnd,
                               std::vector<uint32_t>* matched);

// The first of `closures` that the path contains; null when none.
const RouteClosure* FindRouteClosureOnPath(const TWeg& path, double originPos, double destinationPos,
                                           const std::vector<RouteClosure>& closures,
                                           std::vector<uint32_t>* matched = nullptr);

// Whether `a` leaves `b` somewhere for a section longer than `factor` x the
// section of `b` it replaces.
bool is_path_a_detour_of(const TWeg& a, const TWeg& b, double factor);

// Whether the new path may join `list`. Existing paths that are detours of
// it go to `removed` (no vehicle on them) or are marked.
bool AcceptDetour(const TWeg& path, TListeWege& list, double factor, TListeWege& removed);

// Removes or marks the dearest unmarked path to `lotNumber`, costs summed
// from `edgeValues` (by edge number) or the edges' current values. Returns
// its number; 0 when there is none.
uint32_t EliminateWorstPath(CPathDynamicData& set, uint32_t lotNumber, const std::vector<double>* edgeValues);

// Deletes every marked path that no vehicle drives any more. True when one
// was deleted; then the path lists are told so once.
bool SweepMarkedPaths(PathSets& sets);

// At assignment start: evaluates every path for every interval and set and
// removes the paths that are at least `threshold` (0.5 = 50 %) dearer than
// the best of their relation in every set and interval. Always true.
bool RemovePoorPaths(PathSets& sets, double threshold, const SetEdgeCosts& edgeCosts);
void remove_poor_paths_helper(PathSets& sets, CPathDynamicData& set, int32_t originType, uint32_t originNumber,
                              double threshold);

// After a path file was read: drops every path over an edge closed for all
// traffic and warns of relations left without a path.
void CleanClosedPaths(PathSets& sets, const std::wstring& pathFile);

// Writes to the warnings file why no path of `destination` is usable for
// `set`: the closed links and the edges closed for all traffic.
void WarnPathClosures(const CNetworkBase& network, uint32_t originNumber, const TParkpZiel& destination,
                      const TFahrzeugtypmenge& set, bool decision);

}  // namespace zolvan::assignment
