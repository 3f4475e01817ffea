#pragma once
// The convergence evaluation file ("Konvergenzauswertung", extension
// "cva"): how far this run of the iterated assignment moved from the
// previous one, per evaluation interval. Five tables: edges and paths
// counted into classes of their volume change (vehicles), edges and paths
// counted into classes of their travel-time change (percent), and the
// duality gap. Fields are separated by ";".

#include "assignment/path_sets.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

class CNetworkBase;
class NodeGraph;

namespace zolvan::assignment {

// Upper bounds of the volume classes; class 1 also holds 0, the last class
// everything above the last bound.
inline constexpr std::array<int32_t, 9> kVolumeClassBounds = {0, 2, 5, 10, 25, 50, 100, 250, 500};
inline constexpr std::array<int32_t, 12> kTravelTimeClassBounds = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200};

// Class index (0-based) of a volume difference.
std::size_t VolumeClassOf(uint32_t difference);
// Class index (0-based) of a travel-time change in percent; -1 for a
// change that counts nowhere (not a number: old and new both 0).
int TravelTimeClassOf(double percent);

// What the tables are counted from.
struct ConvergenceData {
  const CNetworkBase& network;  // its evaluation intervals
  const NodeGraph& graph;
  const PathSets& sets;
  double lengthThreshold = 0.0;  // m; shorter edges are left out of the travel-time classes
};

// The parts of the file in their order; each writes nothing but an internal
// error when given no file.
void write_vol_header(std::FILE* file);
void write_vol_edges_convergence(std::FILE* file, const ConvergenceData& data);
void write_vol_paths_convergence(std::FILE* file, const ConvergenceData& data);
void write_tt_header(std::FILE* file);
void write_tt_edges_convergence(std::FILE* file, const ConvergenceData& data);
void write_tt_paths_convergence(std::FILE* file, const ConvergenceData& data);
void write_dualitygap_paths_convergence(std::FILE* file, const ConvergenceData& data);

// Writes the file of run `run` when the network's evaluation asks for it.
// False only when the file cannot be opened (reported; the run is stopped).
bool write_convergence_evaluation(const CNetworkBase& network, const NodeGraph& graph, const PathSets& sets,
                                  uint32_t run);

}  // namespace zolvan::assignment
