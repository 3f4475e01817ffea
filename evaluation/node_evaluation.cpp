/*
 * Works out which turn of a node a vehicle has driven through and reports the finished travels per
 * movement as interval results and as raw data rows. FindVehTraveltimeInNode picks the travel by
 * comparing the links the vehicle passed with the link sequences of the node's edges. The finished
 * travels lie in vehicle lists on the nodes' internal measurements; UpdateNodeMovementResults and
 * WriteNodeRawData read these lists, and ClearNodeVehicleLists must run after both, or entries
 * would be counted again. Movement numbers and the raw data writer are kept in function-local
 * statics shared by the functions here. InitNodesRawDataOutput must have opened the writer before
 * rows can be written.
 */
#include "evaluation/node_evaluation.h"
#include "evaluation/aggregated_results.h"

#include "services/runtime_warnings.h"
#include "evaluation/evaluation_database.h"
#include "evaluation/intervals.h"
#include "evaluation/result_store.h"
#include "evaluation/vehicle_travel_time.h"
#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_record.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/node_edge.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/text_conversion.h"
#include "services/result_file.h"
#include "simdata/lane_sim_data.h"
#include "simdata/node_sim_data.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>

namespace zolvan::evaluation {
namespace {

constexpr const char* kSource = "Knotenauswertung";
// The kLine numbers up to kLineTooFewCandidates go to kernelAssert together with kSource and tell
// the failed checks apart, so they must stay distinct.
constexpr int kLineEmptyVehicleLinks = 1;
constexpr int kLineEmptyEdgeLinks = 2;
constexpr int kLineUnknownResult = 3;
constexpr int kLineEmptySequence = 4;
constexpr int kLineMissingSection = 5;
constexpr int kLineTooFewCandidates = 6;
// Tolerance in metres within which two measurements count as ending at the same position; an exact
// comparison of doubles would miss equal places that were computed differently.
constexpr double kSameEndPositionM = 0.000000001;
constexpr double kSameSectionPositionM = 0.00000001;
constexpr std::size_t kLineMax = 512;  // characters of one formatted message

using kernel::TLetzteReisezeit;

// The arguments pass through a C variadic call without conversion, so their types must match the
// format exactly. That is why callers cast numbers to unsigned long for %lu.
template <class... Args>
std::wstring format(const wchar_t* fmt, Args... args) {
  wchar_t text[kLineMax];
  std::swprintf(text, kLineMax, fmt, args...);
  return text;
}

void warn(const std::wstring& text) { app::WriteRuntimeWarningText(text.c_str()); }

unsigned long numberOf(const CKeyedNetObject& object) { return static_cast<unsigned long>(object.GetNo()); }

// The cast is unchecked: the record's measurement must be a vehicle travel time measurement or
// null.
const CVehicleTravelTimeMeasurement* measurementOf(const TLetzteReisezeit& record) {
  return static_cast<const CVehicleTravelTimeMeasurement*>(record.measurement);
}

// Null when the record has no measurement or the measurement has no simulation data; callers must
// test for it.
const CVehicleTravelTimeMeasurementSimData* recordOf(const TLetzteReisezeit& record) {
  const CVehicleTravelTimeMeasurement* measurement = measurementOf(record);
  return measurement ? measurement->GetSimDataAs<CVehicleTravelTimeMeasurementSimData>() : nullptr;
}

// Movement numbers by node, from link and to link. The map lives as long as the process and
// nothing here removes entries, so a number once given out keeps its meaning across runs.
std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t>& movementObjects() {
  static std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> objects;
  return objects;
}

// Edges with the same node, from link and to link yield the same key, whatever way they take in
// between. A missing node or link enters the key as 0.
std::tuple<uint32_t, uint32_t, uint32_t> movementKey(const CEdge& edge) {
  return {edge.GetNode() ? edge.GetNode()->GetNo() : 0u, edge.GetFromLink() ? edge.GetFromLink()->GetNo() : 0u,
          edge.GetToLink() ? edge.GetToLink()->GetNo() : 0u};
}

// The internal measurements of every evaluated node, in node key order and
// each node's order.
template <class F>
void forEachInternalMeasurement(const CNetwork& network, F&& f) {
  // Nodes without simulation data and measurements without a travel time record are passed over,
  // so the callback can use its record without a null test. The record is handed over writable
  // although the network is const, which lets callers sort and clear the vehicle lists.
  for (const CNode& node : network.GetManager<CNode>()) {
    const auto* nodeRecord = node.GetSimDataAs<simdata::CNodeSimData>();
    if (!nodeRecord) continue;
    for (const auto& measurement : nodeRecord->GetMeasurements())
      if (auto* record = measurement->GetSimDataAs<CVehicleTravelTimeMeasurementSimData>())
        f(node, *measurement, *record);
  }
}

// A movement keeps the delay means of a delay measurement under the same
// attribute names.
static_assert(std::string_view(kMovementVehicles) == kDelayVehicles &&
              std::string_view(kMovementPersons) == kDelayPersons &&
              std::string_view(kMovementVehicleDelay) == kDelayVehicleDelay &&
              std::string_view(kMovementStoppedDelay) == kDelayStoppedDelay &&
              std::string_view(kMovementStops) == kDelayStops &&
              std::string_view(kMovementPersonDelay) == kDelayPersonDelay);

using NodeRawWriter = RawOutput;

// Holds null while no raw data output is open; WriteNodeRawData and NodeRawFileName take that as
// the sign to do nothing.
std::unique_ptr<NodeRawWriter>& rawWriter() {
  static std::unique_ptr<NodeRawWriter> writer;
  return writer;
}

// Must be spelled exactly like the movement entry in kColumns, because nodeRawColumns finds the
// column to rename by comparing with this text.
constexpr const wchar_t* kMovementColumnKey = L"Movement_node_§";
constexpr const wchar_t* kMovementColumnName = L"Movement";

// Builds the column list that writeRawRow later fills by position. A column added, removed or
// moved here needs the same change there, or values land under the wrong heading.
ColumnList nodeRawColumns(bool withRunNumber) {
  struct Column {
    const wchar_t* name;
    ColumnType type;
    int16_t precision;
  };
  static const Column kColumns[] = {
      {L"VehNo", ColumnType::Integer, 0},    {L"VehType", ColumnType::Integer, 0},
      {L"TStart", ColumnType::Real, 1},      {L"TEnd", ColumnType::Real, 1},
      {L"StartLink", ColumnType::Integer, 0}, {L"StartLane", ColumnType::Integer, 0},
      {L"StartPos", ColumnType::Real, 3},    {L"NodeNo", ColumnType::Integer, 0},
      {L"Movement_node_§", ColumnType::String, 0}, {L"FromLink", ColumnType::Integer, 0},
      {L"ToLink", ColumnType::Integer, 0},   {L"ToLane", ColumnType::Integer, 0},
      {L"ToPos", ColumnType::Real, 3},       {L"Delay", ColumnType::Real, 1},
      {L"TStopd", ColumnType::Real, 1},      {L"Stops", ColumnType::Integer, 0},
      {L"No_Pers", ColumnType::Integer, 0},
  };
  ColumnList columns;
  int32_t index = 1;
  for (const Column& c : kColumns) {
    ColumnInfoT column;
    column.InitTranslated(c.name, c.type, index++, c.precision);
    // The movement's name is a text key, no column name: the table takes the
    // name the file shows, so that "SELECT Movement FROM NodeRawData" reads it.
    if (column.databaseName == kMovementColumnKey) column.databaseName = kMovementColumnName;
    columns.push_back(std::move(column));
  }
  // writeRawRow puts the run number into the first element when rows go to the database, so the
  // added column has to stand at the front of the list.
  if (withRunNumber) AddSimRunIdColumn(columns);
  return columns;
}

// Returns false when the evaluation file cannot be opened, and the database is then not tried. A
// failing database does not count as failure: tableId stays -1 and the file output goes on alone.
bool openRawOutputs(const CNetwork& network, NodeRawWriter& writer) {
  writer.columns = nodeRawColumns(writer.toDatabase);
  if (writer.toFile) {
    writer.fileName = GetEvaluationFileName(L"knr", writer.run);
    if (!OpenEvaluationFile(writer.file, writer.fileName, false)) return false;
    if (writer.file) {
      WriteEvaluationFileHeader(writer.file, L"Knotenauswertung (Rohdaten)");
      WriteColumnNamesLine(writer.file, writer.columns);
    }
  }
  // Rows are inserted only for a tableId above 0, so -1 switches the table output off until a
  // start succeeds.
  writer.tableId = -1;
  if (writer.toDatabase && OpenEvaluationDatabase(network)) {
    writer.tableName = Translator::GetTranslated(std::wstring(L"NodeRawData"));
    if (!StartEvaluationTableOutput(writer.tableName, writer.columns, writer.tableId))
      writer.tableId = -1;
  }
  return true;
}

// Fills the shared column list from left to right and writes it to the outputs that are open. The
// order of the calls is the order of kColumns. The edge must have at least one section, since the
// end position is taken from its last one.
void writeRawRow(const CNetwork& network, NodeRawWriter& writer, const CNode& node,
                 const CVehicleTravelTimeMeasurement& measurement, const CEdge& edge,
                 const VehicleTravelTimeRecord& e) {
  const CNetPara& units = network.GetNetPara();
  const TLinkSection& last = edge.GetSections().back();
  ColumnList& c = writer.columns;
  std::size_t i = 0;
  // With the database on, the run number takes element 0 and the vehicle number element 1; without
  // it the vehicle number takes element 0. The running index keeps the later values in step in
  // both cases.
  if (writer.toDatabase) c[i++].SetValueLong(writer.run);
  c[i++].SetValueLong(static_cast<uint32_t>(e.vehicleNumber));
  c[i++].SetValueLong(e.vehicleType ? e.vehicleType->GetNo() : 0u);
  c[i++].SetValueDouble(e.startTime);
  c[i++].SetValueDouble(e.endTime);
  c[i++].SetValueLong(measurement.GetStartLink() ? measurement.GetStartLink()->GetNo() : 0u);
  c[i++].SetValueLong(static_cast<uint32_t>(e.startLane));
  // Positions are converted to the length unit set in the network parameters; times and delays are
  // written as stored.
  c[i++].SetValueDouble(units.ConvertFromInternalToExternalLength(measurement.startPos));
  c[i++].SetValueLong(node.GetNo());
  c[i++].SetValueString(ZUtils::Utf8ToWide(edge.CalculateMovementString()));
  c[i++].SetValueLong(edge.GetFromLink() ? edge.GetFromLink()->GetNo() : 0u);
  c[i++].SetValueLong(edge.GetToLink() ? edge.GetToLink()->GetNo() : 0u);
  c[i++].SetValueLong(static_cast<uint32_t>(e.endLane));
  c[i++].SetValueDouble(units.ConvertFromInternalToExternalLength(last.toPos));
  c[i++].SetValueDouble(e.delay);
  c[i++].SetValueDouble(e.stoppedDelay);
  c[i++].SetValueLong(static_cast<uint32_t>(e.stops));
  c[i++].SetValueLong(e.persons);
  if (writer.toFile && writer.file) WriteColumnValuesLine(writer.file, c, true);
  if (writer.toDatabase && writer.tableId > 0) InsertEvaluationTableRow(writer.tableId, writer.tableName, c, true);
}

}  // namespace

// Numbers are handed out in the order in which movements are first asked for. The size is read
// before the insertion, so the first movement gets 1, the third new one gets 3, and 0 is not used.
// For a known key try_emplace leaves the entry alone and the old number comes back.
uint32_t MovementObject(const CEdge& edge) {
  auto& objects = movementObjects();
  const auto [entry, added] = objects.try_emplace(movementKey(edge), static_cast<uint32_t>(objects.size() + 1));
  return entry->second;
}

// Looks a movement up without numbering it, so asking for a movement that has no results does not
// create one.
std::optional<uint32_t> FindMovementObject(uint32_t node, uint32_t fromLink, uint32_t toLink) {
  const auto& objects = movementObjects();
  const auto entry = objects.find({node, fromLink, toLink});
  if (entry == objects.end()) return std::nullopt;
  return entry->second;
}

// The map is keyed the other way round, so this searches it entry by entry. Node 5 from link 12 to
// link 30 gives "5-12-30"; an unknown number gives an empty text.
std::string MovementKeyText(uint32_t object) {
  for (const auto& [key, number] : movementObjects()) {
    if (number != object) continue;
    const auto& [node, fromLink, toLink] = key;
    return std::to_string(node) + "-" + std::to_string(fromLink) + "-" + std::to_string(toLink);
  }
  return {};
}

bool GetNodeRawDataActive(const CNetwork& network) { return network.GetEvaluation().nodeRawActive; }

// Either consumer is enough: the raw data and the movement results read the same vehicle lists.
bool NodeVehicleListsNeeded(const CNetwork& network) {
  return GetNodeRawDataActive(network) || CollectsData(network.GetEvaluation(), kKindNodeMovements);
}

// Lists the links the vehicle used, newest first: the link of its current lane, then the passed
// lanes backwards through the ring. Lanes of one link that follow each other give one entry, while
// a link visited again after another one is listed again. Without a vehicle record the list holds
// at most the current link.
void Hinterkante_HoleStreckenListe(const kernel::TFahrzeug& vehicle, std::vector<uint32_t>& links, double now) {
  links.clear();
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  if (link) links.push_back(link->GetNo());
  const kernel::TSimFahrzeug* r = vehicle.simVehicle;
  if (!r) return;
  const int32_t size = kernel::kPassedLanesRingSize;
  // This is the slot after the newest entry, so the walk starts one before it, wrapping at 0. In a
  // ring of 10 with start 8 and count 5 the remainder is 13 % 10 = 3, so the walk begins at slot 2
  // and goes on with 1, 0, 9, 8.
  const int32_t remainder = (r->ringStart + r->ringCount) % size;
  int32_t index = remainder == 0 ? size - 1 : remainder - 1;
  for (int32_t k = 0; k < size; ++k, index = index == 0 ? size - 1 : index - 1) {
    const simdata::CLaneSimData* passed = r->passedLanes[static_cast<std::size_t>(index)].lane;
    const CLane* passedLane = passed ? passed->GetLane() : nullptr;
    const CLink* passedLink = passedLane ? passedLane->GetLink() : nullptr;
    // The loop runs over the whole ring whatever its fill, so slots without a lane must be
    // skipped.
    if (!passedLink) continue;
    const uint32_t number = passedLink->GetNo();
    if (links.empty() || links.back() != number) {
      // A repeat of the first link is dropped silently, since the ring may still name the link the
      // vehicle is on. A repeat further back is reported and dropped: with current link 7 and
      // passed links 7, 5, 5 the list becomes 7, 5 and the second 5 causes the warning.
      links.push_back(number);
    } else if (links.size() > 1) {
      warn(format(L"Internal error simulation time %.1f vehicle %lu: rear end link %lu already in list!", now,
                  static_cast<unsigned long>(vehicle.number), static_cast<unsigned long>(number)));
    }
  }
}

// Compares from the front, so both lists must run from the newest link backwards. Equal means that
// the whole edge was driven, even if the vehicle's list goes on: vehicle 30, 12, 5 against edge
// 30, 12 is equal. Vehicle 30 against edge 30, 12 is shorter, as nothing contradicts the edge but
// its beginning is not confirmed. Vehicle 30, 7 against that edge is different.
CompareLinkSequences_Result CompareLinkSequences(const std::vector<uint32_t>& vehicleLinks,
                                                 const std::vector<uint32_t>& edgeLinks) {
  if (vehicleLinks.empty() || edgeLinks.empty())
    kernel::kernelAssert(kSource, kLineEmptySequence, "CompareLinkSequences", "link sequence empty");
  for (std::size_t i = 0; i < vehicleLinks.size() && i < edgeLinks.size(); ++i)
    if (vehicleLinks[i] != edgeLinks[i]) return CompareLinkSequencesDifferent;
  return vehicleLinks.size() < edgeLinks.size() ? CompareLinkSequencesVehicleShorter : CompareLinkSequencesEqual;
}

// Two edges are parallel when they start at the same place and end at the same place, within the
// tolerance. The sections between are not compared, so the ways may differ.
bool EdgesAreParallel(const CEdge& a, const CEdge& b) {
  if (a.GetSections().empty() || b.GetSections().empty()) {
    kernel::kernelAssert(kSource, kLineMissingSection, "EdgesAreParallel", "edge without link sections");
    return false;
  }
  const TLinkSection& firstA = a.GetSections().front();
  const TLinkSection& firstB = b.GetSections().front();
  const TLinkSection& lastA = a.GetSections().back();
  const TLinkSection& lastB = b.GetSections().back();
  return firstA.link == firstB.link && std::fabs(firstA.fromPos - firstB.fromPos) <= kSameSectionPositionM &&
         lastA.link == lastB.link && std::fabs(lastA.toPos - lastB.toPos) <= kSameSectionPositionM;
}

// Compares the others with the first edge instead of testing all pairs. Fewer than two edges is a
// caller's error, which is reported and answered with true.
bool CheckParallelEdgesInsideNode(const std::vector<const CEdge*>& edges) {
  if (edges.size() < 2) {
    kernel::kernelAssert(kSource, kLineTooFewCandidates, "CheckParallelEdgesInsideNode", "fewer than two edges");
    return true;
  }
  return std::all_of(edges.begin() + 1, edges.end(),
                     [&edges](const CEdge* edge) { return EdgesAreParallel(*edges.front(), *edge); });
}

// Finds the open travel that belongs to the movement the vehicle completes where `crossed` ends.
// Several turns may share that end, so the links driven decide between them. The result points
// into the vehicle's own list of travel time records and is no copy; null means that the vehicle
// is not counted for this node.
TLetzteReisezeit* FindVehTraveltimeInNode(const CVehicleTravelTimeMeasurement& crossed,
                                          const kernel::TFahrzeug& vehicle, const CNode& node, double now) {
  const kernel::TSimFahrzeug* r = vehicle.simVehicle;
  if (!r) return nullptr;
  const unsigned long vehicleNumber = static_cast<unsigned long>(vehicle.number);
  // 1. The open travels of this node's turns that end where `crossed` ends,
  // one per turn (the earliest started), in the node's order of turns.
  struct Candidate {
    const CEdge* edge;
    TLetzteReisezeit* record;
  };
  // Keyed by the edge's index, which fixes the order in which candidates are compared and messages
  // are written.
  std::map<uint32_t, Candidate> candidates;
  // The walk stops at the first inactive record, so the active ones must stand at the front of the
  // list.
  for (TLetzteReisezeit* t = r->travelTimeRecords; t && t->active != 0; t = t->next) {
    const CVehicleTravelTimeMeasurement* measurement = measurementOf(*t);
    const CVehicleTravelTimeMeasurementSimData* record = recordOf(*t);
    if (!record || record->GetNode() != &node) continue;
    if (measurement->GetEndLink() != crossed.GetEndLink() ||
        std::fabs(measurement->endPos - crossed.endPos) > kSameEndPositionM)
      continue;
    const CEdge* edge = record->GetEdge();
    const auto [entry, added] = candidates.try_emplace(edge->GetIndex(), Candidate{edge, t});
    // While a travel is open its measurementValue is read as the start time. Of two open travels
    // of one turn started at 40.0 and 55.0, the one from 40.0 is kept.
    if (!added && t->measurementValue < entry->second.record->measurementValue) entry->second.record = t;
  }
  // 2. None.
  if (candidates.empty()) {
    // Having no candidate is worth a warning only if the vehicle has an open travel of `crossed`
    // itself; otherwise it ends in a silent null.
    for (TLetzteReisezeit* t = r->travelTimeRecords; t && t->active != 0; t = t->next)
      if (measurementOf(*t) == &crossed)
        warn(format(L"Internal error simulation time %.1f node %lu vehicle %lu: failed to find matching internal "
                    L"travel time measurement!",
                    now, numberOf(node), vehicleNumber));
    return nullptr;
  }
  // 3. The vehicle's links.
  std::vector<uint32_t> vehicleLinks;
  Hinterkante_HoleStreckenListe(vehicle, vehicleLinks, now);
  if (vehicleLinks.empty()) {
    kernel::kernelAssert(kSource, kLineEmptyVehicleLinks, "FindVehTraveltimeInNode",
                         "Internal error FindVehTraveltimeInNode: link sequence of vehicle empty?");
    return nullptr;
  }
  // Besides the result this leaves the edge's links in edgeLinks, which the loop over several
  // candidates reads afterwards. An empty sequence counts as different, so that loop does not
  // reach front() or back() of an empty list.
  auto compare = [&](const CEdge& edge, std::vector<uint32_t>& edgeLinks) {
    edgeLinks = edge.GetLinkSequence();
    if (edgeLinks.empty()) {
      kernel::kernelAssert(kSource, kLineEmptyEdgeLinks, "FindVehTraveltimeInNode",
                           "Internal error FindVehTraveltimeInNode: link sequence of edge empty?");
      return CompareLinkSequencesDifferent;
    }
    return CompareLinkSequences(vehicleLinks, edgeLinks);
  };
  std::vector<uint32_t> edgeLinks;
  // 4. One candidate.
  if (candidates.size() == 1) {
    const Candidate& only = candidates.begin()->second;
    const CompareLinkSequences_Result result = compare(*only.edge, edgeLinks);
    // With no rival turn a vehicle list that is too short is still accepted; only a link that
    // contradicts the edge rules the candidate out, and that without a message.
    if (result == CompareLinkSequencesDifferent) return nullptr;
    if (result != CompareLinkSequencesEqual && result != CompareLinkSequencesVehicleShorter)
      kernel::kernelAssert(kSource, kLineUnknownResult, "FindVehTraveltimeInNode",
                           "Internal error FindVehTraveltimeInNode: unknown CompareLinkSequences_Result enum.");
    return only.record;
  }
  // 5. Several candidates.
  TLetzteReisezeit* fullMatch = nullptr;
  // Kept separately because the next comparison overwrites edgeLinks. With vehicle links 30, 12, 5
  // the edges 30, 12 and 30, 12, 5 both match fully, and the second wins with length 3 over 2; at
  // equal length the earlier start wins.
  std::size_t fullMatchLength = 0;
  TLetzteReisezeit* longEdge = nullptr;
  std::wstring longEdgeMessage;
  std::vector<std::wstring> messages;
  std::vector<const CEdge*> remaining;
  for (const auto& [index, candidate] : candidates) {
    (void)index;
    const CompareLinkSequences_Result result = compare(*candidate.edge, edgeLinks);
    if (result == CompareLinkSequencesDifferent) continue;
    remaining.push_back(candidate.edge);
    const double start = candidate.record->measurementValue;
    if (result == CompareLinkSequencesEqual) {
      // A vehicle that drove through a longer turn also drove through its
      // shorter tail: the longer one is the movement it made.
      if (!fullMatch || edgeLinks.size() > fullMatchLength ||
          (edgeLinks.size() == fullMatchLength && start < fullMatch->measurementValue)) {
        fullMatch = candidate.record;
        fullMatchLength = edgeLinks.size();
      }
      continue;
    }
    const unsigned long lastLink = edgeLinks.back();
    const unsigned long firstLink = edgeLinks.front();
    // For a turn of up to kMaxComparableLinks links the vehicle's list should have been long
    // enough, so a short one is an error. The message is only stored here, because another
    // candidate may still settle the choice.
    if (edgeLinks.size() <= kMaxComparableLinks) {
      messages.push_back(
          vehicleLinks.size() < edgeLinks.size()
              ? format(L"Internal error simulation time %.1f node %lu edge %lu - %lu: link sequence of vehicle "
                       L"incomplete? Vehicle %lu cannot be considered in node evaluation!",
                       now, numberOf(node), lastLink, firstLink, vehicleNumber)
              : format(L"Internal error simulation time %.1f node %lu edge %lu - %lu: failed to compare link "
                       L"sequences! Vehicle %lu cannot be considered in node evaluation!",
                       now, numberOf(node), lastLink, firstLink, vehicleNumber));
      continue;
    }
    // The vehicle's recent links cannot cover a turn this long.
    if (!longEdge || start < longEdge->measurementValue) {
      longEdge = candidate.record;
      // The text is built now, while edgeLinks still holds this edge; whether it is written is
      // decided after the loop.
      longEdgeMessage = format(L"Simulation time %.1f node %lu edge %lu - %lu: edge contains more than %d links. "
                               L"Vehicle %lu might be counted for a wrong movement in node evaluation.",
                               now, numberOf(node), lastLink, firstLink, static_cast<int>(kMaxComparableLinks),
                               vehicleNumber);
    }
  }
  // 6. The result.
  if (fullMatch) return fullMatch;
  // A full match has returned already, so `remaining` holds just the candidates for which the
  // vehicle's list was too short. If they are all parallel, the choice between them does not
  // change where the movement starts and ends, and no warning is needed.
  if (longEdge) {
    if (remaining.size() > 1 && !CheckParallelEdgesInsideNode(remaining)) warn(longEdgeMessage);
    return longEdge;
  }
  // No message has been stored here exactly when every candidate's links differed from the
  // vehicle's.
  if (messages.empty())
    messages.push_back(format(L"Simulation time %.1f node %lu: failed to determine internal travel time "
                              L"measurement! Vehicle %lu cannot be considered in node evaluation!",
                              now, numberOf(node), vehicleNumber));
  for (const std::wstring& message : messages) warn(message);
  return nullptr;
}

// Adds the travels in the vehicle lists to the current interval's movement results. The lists are
// left filled for WriteNodeRawData, so a second call before they are cleared would add the same
// travels again.
void UpdateNodeMovementResults(const CNetwork& network, uint32_t run, double now) {
  if (!CollectsData(network.GetEvaluation(), kKindNodeMovements)) return;
  const uint32_t interval = CurrentTimeInterval(network, kKindNodeMovements, now);
  // Interval 0 means that the time lies in no interval to be evaluated.
  if (interval == 0) return;
  ResultStore& store = Results();
  forEachInternalMeasurement(network, [&](const CNode&, const CVehicleTravelTimeMeasurement&,
                                          CVehicleTravelTimeMeasurementSimData& record) {
    if (!record.HasVehicleList() || !record.GetEdge()) return;
    // Edges that share node, from link and to link get the same number here, so their travels add
    // up in one movement.
    const uint32_t movement = MovementObject(*record.GetEdge());
    std::vector<VehicleTravelTimeRecord>& list = record.GetVehicleList();
    // Sorts the stored list itself, so the values are added in the order of the records and not in
    // the order in which vehicles were appended.
    std::sort(list.begin(), list.end());
    // A vehicle whose type belongs to two classes is added once under each of them.
    for (const VehicleTravelTimeRecord& entry : list)
      for (uint32_t vehicleClass : ClassesOfVehicle(network, entry.vehicleType))
        AddDelayValuesOfClass(store, kKindNodeMovements, movement, run, interval, vehicleClass, entry);
  });
}

// Writes one row for each travel in the vehicle lists, independent of the evaluation intervals. It
// does nothing unless InitNodesRawDataOutput has left a writer open.
void WriteNodeRawData(const CNetwork& network, double now) {
  NodeRawWriter* writer = rawWriter().get();
  const CEvaluation& configuration = network.GetEvaluation();
  if (!writer || !GetNodeRawDataActive(network)) return;
  // Both limits are inclusive: with a range from 600 to 1200, travels are written at 600 and at
  // 1200.
  if (now < configuration.nodeRawFromTime || now > configuration.nodeRawToTime) return;
  forEachInternalMeasurement(network, [&](const CNode& node, const CVehicleTravelTimeMeasurement& measurement,
                                          CVehicleTravelTimeMeasurementSimData& record) {
    if (!record.HasVehicleList() || !record.GetEdge()) return;
    std::vector<VehicleTravelTimeRecord>& list = record.GetVehicleList();
    std::sort(list.begin(), list.end());
    for (const VehicleTravelTimeRecord& entry : list)
      writeRawRow(network, *writer, node, measurement, *record.GetEdge(), entry);
  });
}

// Empties the lists once both consumers have read them. The condition is the one that says whether
// lists are needed at all, so the walk over the nodes is saved when neither output is on.
void ClearNodeVehicleLists(const CNetwork& network) {
  if (!NodeVehicleListsNeeded(network)) return;
  forEachInternalMeasurement(network, [](const CNode&, const CVehicleTravelTimeMeasurement&,
                                         CVehicleTravelTimeMeasurementSimData& record) { record.ClearVehicleList(); });
}

// Closes the output of an earlier run and opens the one for `run`. True also covers the cases in
// which nothing is to be written; false means that the file could not be opened, and then no
// writer remains.
bool InitNodesRawDataOutput(const CNetwork& network, uint32_t run) {
  std::unique_ptr<NodeRawWriter>& writer = rawWriter();
  CloseNodeRawOutput();
  if (!GetNodeRawDataActive(network)) return true;
  const CEvaluation& configuration = network.GetEvaluation();
  writer = std::make_unique<NodeRawWriter>();
  writer->toFile = configuration.nodeRawWriteFile;
  // As for the travel-time raw data: rows go to the database only when it is on.
  writer->toDatabase = configuration.nodeRawWriteDatabase && configuration.databaseActive;
  writer->run = run;
  if (!openRawOutputs(network, *writer)) {
    writer.reset();
    return false;
  }
  // With neither a file nor a table open the writer is dropped, so WriteNodeRawData returns at
  // once instead of filling columns for nobody.
  if (!writer->file && writer->tableId <= 0) writer.reset();
  return true;
}

void CloseNodeRawOutput() { CloseRawOutput(rawWriter()); }

// The name is given only while the file is open; with database output alone the result is empty.
std::wstring NodeRawFileName() {
  const NodeRawWriter* writer = rawWriter().get();
  return writer && writer->file ? writer->fileName : std::wstring();
}

}  // namespace zolvan::evaluation
