#pragma once
// The aggregated results of a run in the evaluation database: at the end of
// every run the values the interval-based evaluations collected (the ones
// AttValue reads as ATTRIBUTE(RUN,INTERVAL,CLASS)) go to the table
// "AggregatedResults", keyed like the raw tables by SimRunID, so that a
// study's results outlive the session. One row per value:
//   SimRunID, Evaluation (the object type as AttValue names it, e.g.
//   dataCollectionMeasurement), Object (its key as AttValue takes it, e.g.
//   1, or 1-3 for a link evaluation segment), TimeInterval, VehicleClass
//   (0 for All), Attribute, Value.
// A count or sum that nothing was added to has no row.

#include <cstdint>
#include <string>
#include <vector>

class CNetwork;
class CSimulationRun;

namespace zolvan::evaluation {

inline constexpr const wchar_t* kAggregatedResultsTableName = L"AggregatedResults";

// Writes the rows of the run in progress of `network` when its evaluation
// database is switched on; the first run of a multi-run starts the table
// anew. False when they could not be written (the reason is logged).
bool WriteAggregatedResults(const CNetwork& network);

// The table of the runs, one row per run written at its end, keyed like the
// raw tables by SimRunID: the random seed, the period, the simulation second
// reached, when it started, the network file, and whether it completed its
// period or was aborted (an error, or an interrupt signal), so that the rows
// of a run cut short are not taken for a whole run's.
inline constexpr const wchar_t* kSimulationRunsTableName = L"SimulationRuns";
// Writes the row of the run in progress of `network` when its evaluation
// database is switched on; the first run of a multi-run starts the table
// anew. False when the row could not be written (the reason is logged).
bool WriteSimulationRunRow(const CNetwork& network, bool aborted);

// The key of the link evaluation segment of result object `object` as
// AttValue takes it (LINK-INDEX, or LINK-LANE-INDEX for a lane's), and that
// of the node movement of `object` (NODE-FROMLINK-TOLINK); empty for a
// number never handed out.
std::string LinkEvalSegmentKeyText(uint32_t object);
std::string MovementKeyText(uint32_t object);

// The record of the run in progress while the network still holds it; null
// without one, and after a failed start took it back (the registry's
// pointer then names a record that is gone).
const CSimulationRun* RunRecordInNetwork(const CNetwork& network);

// The object type name AttValue reads the results of `kind` under; empty for
// a kind it does not read.
std::string AggregatedResultTypeName(int32_t kind);

// A result object: its number in the result store and its key as AttValue
// takes it.
struct ResultObject {
  uint32_t number;
  std::string key;
};
// The objects of `network` that results of `kind` are kept for: the
// network's objects of that type, the link evaluation segments and node
// movements numbered so far, the network itself for its performance.
std::vector<ResultObject> ResultObjectsOf(const CNetwork& network, int32_t kind);
// The classes results are kept under: the class of all types first, then
// the evaluation's configured vehicle (or pedestrian) classes that exist.
std::vector<uint32_t> ResultClassesOf(const CNetwork& network, bool pedestrian);

}  // namespace zolvan::evaluation
