#pragma once
// Re-matching the edges of a path file to the current edge graph: when the
// graph changed since the file was written (or the file comes from the
// planning product), every row's old edge numbers are mapped through the
// file's edge structure onto current edges that join up, the first edge
// must still carry the row's origin and the last its destination lot, and
// every problem is collected for the runtime-warnings file: seven trace
// lists of edge numbers and the failure records of the rows that were
// dropped, grouped by origin.

#include "assignment/edge_structure.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

struct TLink;

namespace zolvan::assignment {

// What the re-matching asks of the path sets of the run.
struct PathRematchLookups {
  // The parking lots whose end edges (`atEnd`) or start edges contain the
  // edge numbered `edge`, in manager order.
  std::function<std::vector<uint32_t>(uint32_t edge, bool atEnd)> parkingLotsOnEdge;
  // The dynamic routing decisions on the edge numbered `edge`.
  std::function<std::vector<uint32_t>(uint32_t edge)> decisionsOnEdge;
};

// The trace lists, numbered as reported.
enum PathTraceList : int32_t {
  kTraceUnmatchedEdge = 1,         // old numbers without a current edge
  kTraceStartWithoutLot = 2,       // current numbers from here on
  kTraceStartOtherLot = 3,
  kTraceStartWithoutDecision = 4,
  kTraceStartOtherDecision = 5,
  kTraceEndWithoutLot = 6,
  kTraceEndOtherLot = 7,
};

// Why a row could not be mapped (the status of the matching, the kind of a
// failure record).
enum PathFailureKind : int32_t {
  kPathFailureNone = 0,
  kPathFailureEnds = 1,          // origin or destination not confirmed
  kPathFailureOrigin = 2,        // no candidate of the first edge carries the origin
  kPathFailureNotJoined = 3,     // the next old edge matches nothing that follows
  kPathFailureDestination = 4,   // no candidate of the last edge carries the destination
  kPathFailureNoCounterpart = 5, // an old edge has no current counterpart
};

struct PathFailureRecord {
  PathFailureKind kind = kPathFailureNone;
  bool decisionRow = false;
  uint32_t origin = 0;
  uint32_t destination = 0;
  int32_t edgeCount = 0;
  const TLink* currentEdge = nullptr;  // where matching stopped
  TEdge oldEdge;                       // the old edge where it stopped
};

// The trace and failure state of one read of a path file.
class PathRematchState {
 public:
  // `fileName`: the full name of the path file, for the report lines.
  // `lotCount` and `highestLot`: number of parking lots and the highest
  // parking-lot number, which spread the failure records over groups.
  PathRematchState(std::wstring fileName, uint32_t lotCount, uint32_t highestLot);

  // The entry of `structure` with the old edge number `number`; null when
  // none. A state serves the one structure of its read.
  const TEdgeStructureEntry* Entry(const TEdgeStructure& structure, uint32_t number) const;
  // Adds `edge` to trace list `list` unless it is there.
  void Trace(PathTraceList list, uint32_t edge);
  const std::vector<uint32_t>& TraceList(PathTraceList list) const { return traces_.at(list - 1); }
  // Keeps a failure record unless one of its kind with the same key is
  // kept; the first record of a read logs the warning that paths go unused.
  // False when memory is out (reported).
  bool RecordFailure(const PathFailureRecord& record);
  // Logs the warning that paths of the file go unused, once per read.
  void NoteUnusedPaths();
  // The report lines: the trace lists 1 to 7, then the failure records by
  // group. `structure` gives the nodes of the old edges of list 1.
  std::vector<std::wstring> ReportLines(const TEdgeStructure* structure) const;
  // Writes the report lines to the runtime-warnings file and empties it all.
  void WriteReportAndClear(const TEdgeStructure* structure);
  void Clear();

 private:
  std::wstring fileName_;
  uint32_t lotCount_;
  uint32_t highestLot_;
  // The key of a failure record: kind, section flag, origin, destination,
  // edge count, current edge and old edge number, those outside the kind's
  // key left empty.
  using FailureKey = std::pair<PathFailureKind, std::tuple<bool, uint32_t, uint32_t, int32_t, const TLink*, uint32_t>>;

  std::vector<std::vector<uint32_t>> traces_;
  std::vector<std::unordered_set<uint32_t>> traced_;  // the numbers of each trace list
  std::vector<std::vector<PathFailureRecord>> groups_;
  std::set<FailureKey> kept_;
  mutable const TEdgeStructure* indexed_ = nullptr;
  mutable const TEdgeStructureEntry* indexedData_ = nullptr;
  mutable std::vector<const TEdgeStructureEntry*> index_;  // entries by old edge number
  bool warned_ = false;
};

// Maps the row's old edge numbers `edges` (rewritten to current numbers on
// success) onto current edges that join up, taken from the candidates of the
// matched structure: starting with a candidate of the first edge that
// carries `origin` (any object when 0) and ending with one that carries the
// destination lot `destination` (any lot when 0). On failure `status` tells
// why, `currentEdge` and `oldEdge` where. The search keeps its own stack and
// tries each (position, current edge) once, so a long or ambiguous row of a
// damaged file ends in time and without exhausting the thread's stack.
bool correct_path_edges(PathRematchState& state, const PathRematchLookups& lookups,
                        std::vector<uint32_t>& edges, const TEdgeStructure& structure, bool decisionRow,
                        const TLink*& currentEdge, TEdge& oldEdge, PathFailureKind& status, uint32_t origin,
                        uint32_t destination);
// Whether the row's first edge (already current) carries its origin parking
// lot / routing decision, its last edge its destination lot. An edge that
// carries none sets the number to 0 and gives false; one that carries others
// is traced and still gives true.
bool correct_parkp_origin(PathRematchState& state, const PathRematchLookups& lookups, uint32_t& origin,
                          const std::vector<uint32_t>& edges);
bool correct_route_origin(PathRematchState& state, const PathRematchLookups& lookups, uint32_t& origin,
                          const std::vector<uint32_t>& edges);
bool correct_parkp_destination(PathRematchState& state, const PathRematchLookups& lookups, uint32_t& destination,
                               const std::vector<uint32_t>& edges);

}  // namespace zolvan::assignment
