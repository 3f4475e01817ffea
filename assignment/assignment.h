#pragma once
// assignment/assignment.h: the only assignment header other folders include.
// The frame of one run of an iterated dynamic assignment: the run start
// (edges, zones, parking lots, costs, paths and the demand of the whole run),
// the per-step driver and, at the run's end, the cost file for the next run.
//
// The assignment lies above demand: it uses demand's matrices and trip
// chains one way (demand includes nothing of assignment/), and owns the
// parking-lot behaviour that works on its path sets (assignment/parking.h,
// parking_lot_choice.h, parking_lot_paths.h, trip_chain_file.h).

#include "assignment/cost_file.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CNetwork;
class CNetworkBase;
class CParkingLot;
class CProgress;
class NodeGraph;

namespace ZMessaging {
class MessageContext;
}

namespace zolvan::simdata {
class CNetworkSimDataHandlerImpl;
}

namespace zolvan::assignment {

// The registry of the current run's simulation data (null between runs).
// Run control (run/run_init.h) owns it and sets it here when it builds a
// run's data and when it tears them down.
void SetRunRegistry(simdata::CNetworkSimDataHandlerImpl* registry);

struct PathSets;

inline constexpr const wchar_t* kInitializingText = L"Die dynamische Umlegung wird initialisiert.";
inline constexpr const wchar_t* kInitializedText = L"Die dynamische Umlegung wurde initialisiert.";
inline constexpr const wchar_t* kInvalidGraphText =
    L"Cannot start simulation, node / edge structure is invalid in this network.";
inline constexpr const wchar_t* kDecisionOnNoEdgeText =
    L"Die dynamische Routenentscheidung %lu liegt auf keiner gültigen Kante. Sie muss auf einer durchgehenden "
    L"Streckenfolge zwischen zwei Knoten oder innerhalb eines Knotens liegen.";
inline constexpr const wchar_t* kDecisionOnSeveralEdgesText =
    L"Die dynamische Routenentscheidung %lu liegt als Ort für die Wegsuche auf mehreren Kanten.";
// The time step divides by the evaluation and both guidance intervals.
inline constexpr const wchar_t* kNoEvaluationIntervalText =
    L"Das Bewertungs-Zeitintervall der dynamischen Umlegung muss größer als 0 sein.";
inline constexpr const wchar_t* kNoGuidanceIntervalText =
    L"Das Intervall der Routenführung %d der dynamischen Umlegung muss größer als 0 sein.";

// What the run start found; reset by every DynAssign_Initialize.
bool CostFileRead();
bool PathFileFound();

// The path sets of the run (parking lots, then dynamic routing decisions).
PathSets& RunPathSets();
// The path file the assignment reads and writes: the setting, or, when it is
// empty, the name the run start gives it (the network file's name with
// ".weg").
std::wstring DynAssign_PathFileName(const CNetwork& network);
// Whether the last start of the assignment was refused, or went through
// without a time step following (a later part of the start refused it):
// such a run leaves no results to write.
bool DynAssign_NoRunToFinish();

// Prepares the assignment for a run of `network`. False: the run must not
// start (the reason was reported). Without dynamic assignment true at once.
bool DynAssign_Initialize(CNetwork& network, CProgress& progress, ZMessaging::MessageContext& context);

// Whether a vehicle of type `vehicleType` finds a usable destination lot
// in zone `zone` from `lot` by the run's paths; false outside a run.
bool ZoneReachableFromLot(const CParkingLot& lot, uint32_t zone, uint32_t vehicleType);

// Path sets of every parking lot and dynamic routing decision, with the
// edges they start on. False on a run-stopping error (reported). The first
// form prepares the run's path sets.
bool DynAssign_InitParkingLots(CNetwork& network, CProgress& progress, ZMessaging::MessageContext& context);
bool DynAssign_InitParkingLots(CNetwork& network, PathSets& sets, CProgress& progress,
                               ZMessaging::MessageContext& context);

// The demand of the whole run: the trip-chain file, then the matrices. False
// when reading the trip chains or inserting the matrix vehicles raised the
// abort flag; the flag stays raised, so the run does not start.
bool DynAssign_InsertDemand(CNetwork& network);

// Route-guidance updates and, at each evaluation-interval boundary, the edge
// values from the simulation; only on whole seconds, with the assignment
// switched on and matrix or trip-chain demand. The first form works on the
// global network.
void DynAssign_TimeStep();
void DynAssign_TimeStep(CNetwork& network);

// The path data of all parking lots / of all dynamic routing decisions
// deleted; the user interface is told once when there was any.
void DeleteParkingLotPathData(CNetworkBase& network);
void DeleteDynDecisionPathData(CNetworkBase& network);
// Both, then every path object of the network's path rows.
void DeleteAllPathData(CNetworkBase& network);

// The edge-structure block of the network's own node graph.
class GraphCostFileEdgeBlock : public CostFileEdgeBlock {
 public:
  explicit GraphCostFileEdgeBlock(const CNetworkBase& network) : network_(network) {}
  bool Write(std::FILE* file) override;
  bool Read(std::FILE* file, const std::wstring& fileName, bool check, std::vector<TLink*>& targets) override;

 private:
  const CNetworkBase& network_;
};

// At the run's end: the zones that vehicles of parking lots and of dynamic
// routing decisions wanted but found no path to.
void DynAssign_ReportMissingPaths(CNetwork& network);

// At the run's end: the cost file with every evaluation interval of the
// run. False when it could not be written (reported by the writer); true
// without anything to write (no assignment, no edge graph).
bool DynAssign_WriteCostFile(CNetwork& network);

}  // namespace zolvan::assignment
