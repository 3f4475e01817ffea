#pragma once
// The path file ("Wegedatei"): the paths of the iterated dynamic assignment
// carried from one run to the next. Text:
//
//   Linksanzahl ...                edge-structure block naming the edges
//
//   Parkplatzwege
//   <detour rows of parking lots>
//   <path rows of parking lots>
//
//   Routenentscheidungswege
//   <detour rows of dynamic routing decisions>
//   <path rows of dynamic routing decisions>
//
// A path row: " %10lu" origin, " %10lu" destination lot, " %5u" edge count,
// the edge numbers " %5u" each, " %10lu" interval count k, k volumes and k
// travel times " %.1lf" each, then a line feed. A detour row stops after its
// edges.

#include "assignment/path_sets.h"

#include <cstdint>
#include <cstdio>
#include <string>

class CNetworkBase;

namespace zolvan::demand {
class NetworkPathSets;
}

namespace zolvan::assignment {

inline constexpr const char* kPathFileLotSection = "Parkplatzwege";
inline constexpr const char* kPathFileDecisionSection = "Routenentscheidungswege";

// One path row as the writer gives it, line feed included. `travelTimes`
// holds one value per interval record of the path.
std::string FormatPathRow(uint32_t origin, uint32_t destination, const TWeg& path,
                          const std::vector<double>& travelTimes);

// Writes the path file `fileName` ("WegeDateiSchreiben"): the network's
// edge-structure block, the detour rows of `detours` (when given) and the
// rows of `sets`. A parking-lot path marked for removal is left out, a
// decision path is written whether marked or not: a decision's marked path
// may still carry vehicles in the next run. Parking-lot travel times are the
// stored ones smoothed with this run's by `smoothingFactor`; decisions write
// this run's measured times. True when every row was written; a successful
// write clears the flag that volumes came from a file.
bool WegeDateiSchreiben(const CNetworkBase& network, const PathSets& sets, const demand::NetworkPathSets* detours,
                        const std::wstring& fileName, double smoothingFactor);

}  // namespace zolvan::assignment
