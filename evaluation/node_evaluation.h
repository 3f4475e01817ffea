#pragma once
// Node evaluation: for every movement through an evaluated node (entry link
// to exit link) the vehicles, persons, delays, stopped delays and stops per
// interval and vehicle class, and optionally one raw line per vehicle and
// turn (file "knr", table "NodeRawData"). It rests on the node's internal
// travel-time measurements, one per turn and upstream start point: when a
// vehicle crosses an end section that several turns share, the links it
// drove on tell which of its open travels belongs to the turn it took.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CEdge;
class CNetwork;
class CNode;
class CVehicleTravelTimeMeasurement;

namespace zolvan::kernel {
struct TFahrzeug;
struct TLetzteReisezeit;
}  // namespace zolvan::kernel

namespace zolvan::evaluation {

// Result attributes of a movement (kind 10641): per class ...
inline constexpr const char* kMovementVehicles = "Vehicles";          // count
inline constexpr const char* kMovementPersons = "Persons";            // sum
inline constexpr const char* kMovementVehicleDelay = "VehicleDelay";  // s, mean per vehicle
inline constexpr const char* kMovementStoppedDelay = "StoppedDelay";  // s, mean per vehicle
inline constexpr const char* kMovementStops = "Stops";                // mean per vehicle
inline constexpr const char* kMovementPersonDelay = "PersonDelay";    // s, mean per person
// ... and of all vehicles, from the node's internal queue counters.
inline constexpr const char* kMovementQueueLength = "QueueLength";        // m, mean over the steps
inline constexpr const char* kMovementQueueLengthMax = "QueueLengthMax";  // m

// How a vehicle's recent links compare with a turn's links, both exit first.
enum CompareLinkSequences_Result : int32_t {
  CompareLinkSequencesEqual = 0,           // the turn's links begin the vehicle's
  CompareLinkSequencesDifferent = 1,
  CompareLinkSequencesVehicleShorter = 2,  // the vehicle's links begin the turn's
};

// The vehicle's recent links allow a turn of at most this many links to be told apart.
inline constexpr std::size_t kMaxComparableLinks = 10;

// The result object of the movement of `edge` (its node, from-link and
// to-link); turns with the same links share it. Numbers are given from 1 in
// the order asked and stay for the process.
uint32_t MovementObject(const CEdge& edge);
std::optional<uint32_t> FindMovementObject(uint32_t node, uint32_t fromLink, uint32_t toLink);

// Whether node raw data are written.
bool GetNodeRawDataActive(const CNetwork& network);
// Whether the internal measurements must keep their completions of each step.
bool NodeVehicleListsNeeded(const CNetwork& network);

// The open travel of `vehicle` that its crossing of the end section of
// `crossed` (an internal measurement of `node`) completes, at `now`; null
// when none can be told, with a line in the runtime warnings.
kernel::TLetzteReisezeit* FindVehTraveltimeInNode(const CVehicleTravelTimeMeasurement& crossed,
                                                  const kernel::TFahrzeug& vehicle, const CNode& node, double now);
// The link of the vehicle's lane, then the links of its recent lanes, newest
// first, each once in a row.
void Hinterkante_HoleStreckenListe(const kernel::TFahrzeug& vehicle, std::vector<uint32_t>& links, double now);
CompareLinkSequences_Result CompareLinkSequences(const std::vector<uint32_t>& vehicleLinks,
                                                 const std::vector<uint32_t>& edgeLinks);
// Same first link and from-position, same last link and to-position.
bool EdgesAreParallel(const CEdge& a, const CEdge& b);
// Whether every turn is parallel to the first; at least two are expected.
bool CheckParallelEdgesInsideNode(const std::vector<const CEdge*>& edges);

// The per-class movement results of this step's completions, when node
// results are collected and the step end `now` lies in an interval.
void UpdateNodeMovementResults(const CNetwork& network, uint32_t run, double now);
// One raw line and row per completion of this step, within the time span.
void WriteNodeRawData(const CNetwork& network, double now);
// Empties the completions of the internal measurements of every node.
void ClearNodeVehicleLists(const CNetwork& network);

// Opens the raw file "knr" and the table "NodeRawData" of run `run` as the
// configuration asks. False only when the user chose not to run without the
// file.
bool InitNodesRawDataOutput(const CNetwork& network, uint32_t run);
void CloseNodeRawOutput();
// Full name of the raw file of the run in progress; empty when none is open.
std::wstring NodeRawFileName();

}  // namespace zolvan::evaluation
