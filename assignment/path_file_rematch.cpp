/*
 * Translates path rows whose edge numbers belong to an older edge structure into the edges of the
 * current graph, and gathers what could not be translated for a report. correct_path_edges looks
 * up each old number in the structure read, tries the current edges it may stand for, and accepts
 * a chain only if its edges follow one another and its ends carry the wanted origin and
 * destination. The row is rewritten only when the whole chain fits. A failure is handed back
 * through reference parameters, and recording it with RecordFailure is left to the caller. Traces
 * and recorded failures pile up in PathRematchState until WriteReportAndClear prints and empties
 * them.
 */
#include "assignment/path_file_rematch.h"

#include "services/runtime_warnings.h"
#include "core/message_factory.h"
#include "core/message_log.h"
#include "platform/opcore/link_chain.h"

#include <algorithm>
#include <new>
#include <set>
#include <tuple>
#include <utility>

namespace zolvan::assignment {

namespace {

// Sizes the trace lists, their duplicate sets and the format table alike, so a new list needs a
// new count and a new format together.
constexpr int kTraceListCount = 7;

// Entry i belongs to traces_[i], which is list i + 1, so the order here must follow the numbering
// of the lists. Each text takes the file name first and the edge number second.
const wchar_t* const kTraceFormats[kTraceListCount] = {
    nullptr,  // list 1 has three forms, see traceLine
    L"Alte Kantenstruktur in %s: Die gelesene Kante %lu am Anfang eines Weges hat keinen Parkplatz.",
    L"Alte Kantenstruktur in %s: Die gelesene Kante %lu am Anfang eines Weges hat einen unterschiedlichen Parkplatz.",
    L"Alte Kantenstruktur in %s: Die gelesene Kante %lu am Anfang eines Weges hat keine dynamische Routenentscheidung.",
    L"Alte Kantenstruktur in %s: Die gelesene Kante %lu am Anfang eines Weges hat eine unterschiedliche dynamische "
    L"Routenentscheidung.",
    L"Alte Kantenstruktur in %s: Die gelesene Kante %lu am Ende eines Weges hat keinen Parkplatz.",
    L"Alte Kantenstruktur in %s: Die gelesene Kante %lu am Ende eines Weges hat einen unterschiedlichen Parkplatz.",
};

template <class... Args>
std::wstring format(const std::wstring& text, Args... args) {
  return ZMessaging::MakeUntranslatedMessage(text, args...).Get();
}

// The current edges an old edge may stand for: its candidates, or the edge
// it was matched to without any.
std::vector<TLink*> candidatesOf(const TEdgeStructureEntry& entry) {
  if (!entry.candidates.empty()) return entry.candidates;
  if (entry.match) return {entry.match};
  return {};
}

// A wanted number of 0 stands for "no particular object": any object on the edge will do, but an
// edge without objects still fails.
bool carries(const std::vector<uint32_t>& objects, uint32_t wanted) {
  return wanted == 0 ? !objects.empty() : std::find(objects.begin(), objects.end(), wanted) != objects.end();
}

// A turn lies within a single node, so equal end nodes tell it from a link between two nodes.
bool isTurn(const TLink& edge) { return edge.fromNode == edge.toNode; }

// Links and turns keep their successors in different lists: from a link the path goes on into one
// of its outgoing turns, from a turn into one of its following edges. A candidate missing from
// that list is not joined to the current edge.
bool follows(const TLink& current, const TLink* next) {
  const std::vector<TLink*>& successors = isTurn(current) ? current.followingEdges : current.outgoingTurns;
  return std::find(successors.begin(), successors.end(), next) != successors.end();
}

// The state of one search below one candidate for the first edge. It holds references only, so the
// row's lookup data must outlive it, while the failure point and the set of dead ends start afresh
// with each context.
struct MatchContext {
  MatchContext(PathRematchState& s, const PathRematchLookups& l, const TEdgeStructure& st, uint32_t d,
               const std::vector<uint32_t>& next)
      : state(s), lookups(l), structure(st), destination(d), nextMatchedToNode(next) {}

  PathRematchState& state;
  const PathRematchLookups& lookups;
  const TEdgeStructure& structure;
  uint32_t destination;
  // For each position of the row, the to-node of the matched current edge
  // of the first later old edge that has one; 0 when none.
  const std::vector<uint32_t>& nextMatchedToNode;
  // Position of the deepest failure so far. Since searched positions start at 1, the first failure
  // always beats the initial 0.
  std::size_t deepest = 0;
  const TLink* failEdge = nullptr;
  TEdge failOld;
  PathFailureKind status = kPathFailureNone;
  // (position, current edge) from which the rest of the row was found not
  // to map. Such a tail fails the same way every time, and without this a
  // row whose edges have several candidates each could take exponential
  // time.
  std::set<std::pair<std::size_t, const TLink*>> failed;
};

// One level of the depth-first matching: the old edge edges[k] is being
// mapped onto a current edge that follows `current`.
struct MatchFrame {
  const TLink* current;
  std::size_t k;
  const TEdgeStructureEntry* entry;
  std::vector<TLink*> candidates;
  // Advanced as soon as a candidate is taken, so for a level with deeper levels above it on the
  // stack the candidate in use is next - 1.
  std::size_t next = 0;  // the candidate to try next
};

// Enters level k below the current edge `c`: its frame, or none when edges[k]
// has no counterpart at all (then the failure point is kept).
bool enterLevel(MatchContext& m, std::vector<MatchFrame>& stack, const TLink* c, const std::vector<uint32_t>& edges,
                std::size_t k) {
  // A number without an entry and an entry without a current edge both leave the list empty and
  // end the level here. Only the second can become the failure point, because only it has nodes to
  // name.
  const TEdgeStructureEntry* entry = m.state.Entry(m.structure, edges[k]);
  std::vector<TLink*> candidates = entry ? candidatesOf(*entry) : std::vector<TLink*>{};
  if (!candidates.empty()) {
    stack.push_back({c, k, entry, std::move(candidates)});
    return true;
  }
  m.state.Trace(kTraceUnmatchedEdge, edges[k]);
  if (entry && k > m.deepest) {
    m.failEdge = c;
    m.failOld = entry->edge;
    m.deepest = k;
    m.status = kPathFailureNoCounterpart;
  }
  // The old edge is named by the nodes around it in the current graph.
  m.failOld.previousNode = c->fromNode;
  // Without a later matched edge the value is 0, and the next node already held is kept.
  if (m.nextMatchedToNode[k] != 0) m.failOld.nextNode = m.nextMatchedToNode[k];
  return false;
}

// Maps edges[1 ..] on from the current edge `first` of edges[0] and rewrites
// them to the current numbers; false when they do not map. The search goes
// depth first through the candidates in order, the depth of a level being
// its position in the row; it keeps its own stack, so a long row cannot
// exhaust the thread's.
bool matchPathEdges(MatchContext& m, const TLink* first, std::vector<uint32_t>& edges) {
  std::vector<MatchFrame> stack;
  // Position 0 is settled by `first`, so the row needs at least two edges; the caller handles rows
  // of one edge itself.
  if (!enterLevel(m, stack, first, edges, 1)) return false;
  const std::size_t last = edges.size() - 1;
  while (!stack.empty()) {
    MatchFrame& f = stack.back();
    if (f.next < f.candidates.size()) {
      TLink* x = f.candidates[f.next++];
      if (!follows(*f.current, x)) continue;
      if (f.k == last) {
        // Reaching the last position is not enough: the edge must also carry the destination.
        // Otherwise the next candidate of the same level is tried, and the status remembers that
        // only the destination was missing.
        if (carries(m.lookups.parkingLotsOnEdge(static_cast<uint32_t>(x->number), true), m.destination)) {
          m.status = kPathFailureNone;
          // The stack holds exactly one level for each position from 1 to the last, so this writes
          // the whole chain at once. Until here the row keeps its old numbers, which the caller
          // relies on when it tries another first edge.
          for (const MatchFrame& level : stack)
            edges[level.k] = static_cast<uint32_t>(level.candidates[level.next - 1]->number);
          return true;
        }
        m.status = kPathFailureDestination;
        continue;
      }
      // Two different chains may meet in the same edge at the same position. If edge x was once
      // found hopeless for position 5, any later chain arriving at x skips the search from there.
      if (m.failed.count({f.k + 1, x}) != 0) continue;
      // Copied because enterLevel may push a frame, which can move the stack's storage and leave
      // `f` dangling.
      const std::size_t k = f.k;
      if (!enterLevel(m, stack, x, edges, k + 1)) m.failed.insert({k + 1, x});
      continue;
    }
    // Levels are popped from the deepest upwards, so a failure at position 4 is noted first and
    // the pops of 3, 2 and 1 that follow do not replace it. A missing destination keeps its status
    // instead of being reported as unjoined edges.
    if (f.k > m.deepest) {
      m.failEdge = f.current;
      m.failOld = f.entry->edge;
      m.deepest = f.k;
      m.status = m.status == kPathFailureDestination ? kPathFailureDestination : kPathFailureNotJoined;
    }
    // All candidates of this level are used up, so this pair is a dead end. Popping returns to the
    // level above, which goes on with its own next candidate.
    m.failed.insert({f.k, f.current});
    stack.pop_back();
  }
  return false;
}

// The key by which two failure records of one kind are the same.
auto keyOf(const PathFailureRecord& r) {
  // Each kind fills only the fields its message depends on and sets the rest to fixed values, so
  // rows that would yield the same line share a key. Ten rows that miss origin 7 on their first
  // edge, for example, give one record whatever their destinations. All branches must return the
  // same tuple type, or the deduced return type fails to compile.
  switch (r.kind) {
    case kPathFailureEnds:
      return std::make_tuple(r.decisionRow, r.origin, r.destination, r.edgeCount, static_cast<const TLink*>(nullptr), 0u);
    case kPathFailureOrigin:
      return std::make_tuple(r.decisionRow, r.origin, 0u, 0, static_cast<const TLink*>(nullptr), 0u);
    case kPathFailureNotJoined:
      return std::make_tuple(false, 0u, 0u, 0, r.currentEdge, r.oldEdge.number);
    case kPathFailureDestination:
      return std::make_tuple(r.decisionRow, 0u, r.destination, 0, static_cast<const TLink*>(nullptr), 0u);
    default:
      return std::make_tuple(false, 0u, 0u, 0, static_cast<const TLink*>(nullptr), r.oldEdge.number);
  }
}

// A turn's two end nodes are the same and would not identify it, so it is described by its node
// together with the nodes before and after it.
std::wstring oldEdgeText(const TEdge& old) {
  if (old.fromNode != old.toNode)
    return format(L"der Kante vom Knoten %lu nach Knoten %lu.", old.fromNode, old.toNode);
  return format(L"der Abbiegebeziehung im Knoten %lu vom Knoten %lu nach Knoten %lu.", old.fromNode, old.previousNode,
                old.nextNode);
}

// A current turn takes its neighbouring nodes from the first preceding and the first following
// edge, with 0 where there is none. A null edge, meaning no failure point was kept, prints as
// nodes 0 and 0.
std::wstring currentEdgeText(const TLink* edge) {
  if (edge == nullptr) return format(L"Die Kante vom Knoten %lu nach Knoten %lu", 0u, 0u);
  if (isTurn(*edge)) {
    const uint32_t from = edge->precedingEdges.empty() ? 0u : edge->precedingEdges.front()->fromNode;
    const uint32_t to = edge->followingEdges.empty() ? 0u : edge->followingEdges.front()->toNode;
    return format(L"Die Abbiegebeziehung im Knoten %lu vom Knoten %lu nach Knoten %lu", edge->fromNode, from, to);
  }
  return format(L"Die Kante vom Knoten %lu nach Knoten %lu", edge->fromNode, edge->toNode);
}

std::wstring failureLine(const PathFailureRecord& r) {
  switch (r.kind) {
    case kPathFailureEnds:
      return r.decisionRow ? format(L"Der Weg von der dynamischen Routenentscheidung %lu zum Parkplatz %lu mit %d "
                                    L"Kanten konnte nicht rekonstruiert werden.",
                                    r.origin, r.destination, r.edgeCount)
                           : format(L"Der Weg von Parkplatz %lu zum Parkplatz %lu mit %d Kanten konnte nicht "
                                    L"rekonstruiert werden.",
                                    r.origin, r.destination, r.edgeCount);
    case kPathFailureOrigin:
      return r.decisionRow ? format(L"Die dynamische Routenentscheidung %lu wurde nicht auf der ersten Kante gefunden.",
                                    r.origin)
                           : format(L"Der Parkplatz %lu wurde nicht auf der ersten Kante gefunden.", r.origin);
    case kPathFailureNotJoined:
      return format(L"Folgende Kanten sind nicht verbunden: %s mit %s", currentEdgeText(r.currentEdge),
                    oldEdgeText(r.oldEdge));
    case kPathFailureDestination:
      return format(L"Der Parkplatz %lu wurde nicht auf der letzten Kante gefunden.", r.destination);
    default:
      if (r.oldEdge.fromNode != r.oldEdge.toNode)
        return format(L"Keine Kante vom Knoten %lu nach Knoten %lu konnte gefunden werden.", r.oldEdge.fromNode,
                      r.oldEdge.toNode);
      return format(L"Keine Abbiegebeziehung im Knoten %lu vom Knoten %lu nach Knoten %lu konnte gefunden werden.",
                    r.oldEdge.fromNode, r.oldEdge.previousNode, r.oldEdge.nextNode);
  }
}

// The check of one end of a row against the objects on its edge.
bool checkEnd(PathRematchState& state, const std::vector<uint32_t>& objects, uint32_t edge, uint32_t& number,
              PathTraceList none, PathTraceList other) {
  // An edge without objects leaves nothing to attach the row to: the number is zeroed and the
  // check fails.
  if (objects.empty()) {
    state.Trace(none, edge);
    number = 0;
    return false;
  }
  // Another object on the edge is only traced; the number stays as read and the check still
  // succeeds.
  if (std::find(objects.begin(), objects.end(), number) == objects.end()) state.Trace(other, edge);
  return true;
}

}  // namespace

// At least one group is created even without lots, since RecordFailure falls back to group 0.
PathRematchState::PathRematchState(std::wstring fileName, uint32_t lotCount, uint32_t highestLot)
    : fileName_(std::move(fileName)),
      lotCount_(lotCount),
      highestLot_(highestLot),
      traces_(kTraceListCount),
      traced_(kTraceListCount),
      groups_(std::max(lotCount, 1u)) {}

// Lists are numbered from 1 and stored from 0. The set suppresses repeated edges while the vector
// keeps the order of first appearance for the report. An invalid list makes at() throw before
// traces_ is touched.
void PathRematchState::Trace(PathTraceList list, uint32_t edge) {
  const auto index = static_cast<std::size_t>(list - 1);
  if (traced_.at(index).insert(edge).second) traces_[index].push_back(edge);
}

// Builds a table from old number to entry on the first call and reuses it, so a lookup costs one
// index access. The table is rebuilt when the structure, its storage or its size differs; entries
// changed in place go unnoticed. Element 0 of the entries is skipped, and a number beyond the
// table yields null.
const TEdgeStructureEntry* PathRematchState::Entry(const TEdgeStructure& structure, uint32_t number) const {
  // The block's numbers lie in 1 .. count and appear once each (its reader
  // makes sure), so they index the entries.
  if (indexed_ != &structure || indexedData_ != structure.entries.data() || index_.size() != structure.entries.size()) {
    index_.assign(structure.entries.size(), nullptr);
    for (std::size_t j = 1; j < structure.entries.size(); ++j) {
      const uint32_t n = structure.entries[j].edge.number;
      if (n < index_.size() && index_[n] == nullptr) index_[n] = &structure.entries[j];
    }
    indexed_ = &structure;
    indexedData_ = structure.entries.data();
  }
  return number < index_.size() ? index_[number] : nullptr;
}

// Warns once for the lifetime of the object: Clear does not reset the flag, so later reports of
// the same state do not repeat the warning.
void PathRematchState::NoteUnusedPaths() {
  if (warned_) return;
  warned_ = true;
  LogWarning(L"Ein oder mehrere Wege in %s werden nicht weiter verwendet. Fehlermeldungen werden in der ERR-Datei "
             L"aufgelistet.",
             fileName_);
}

// Keeps a failure once and returns true for a duplicate too; false means that memory ran out.
bool PathRematchState::RecordFailure(const PathFailureRecord& record) {
  // Every record kept so far is looked up by its kind and key.
  const FailureKey key{record.kind, keyOf(record)};
  if (kept_.count(key) != 0) return true;
  // Origins spread over the groups in proportion to the highest lot number.
  std::size_t group = 0;
  // With 5 lots and a highest number of 100, origin 50 goes to group 50 * 4 / 100 = 2 and origin
  // 100 to group 4. The product is formed in 64 bits so that it cannot overflow, and larger
  // origins are held to the last group. A single lot or a highest number of 0 leaves group 0,
  // which also avoids dividing by zero.
  if (lotCount_ > 1 && highestLot_ > 0)
    group = std::min<std::size_t>(static_cast<uint64_t>(record.origin) * (lotCount_ - 1) / highestLot_, lotCount_ - 1);
  try {
    groups_[group].push_back(record);
    kept_.insert(key);
  } catch (const std::bad_alloc&) {
    app::ReportOutOfMemory();
    return false;
  }
  NoteUnusedPaths();
  return true;
}

// Unmatched edges come first, then the other traces list by list, then the failures group by
// group, which orders them roughly by origin. Without a structure the unmatched edges are named by
// number alone.
std::vector<std::wstring> PathRematchState::ReportLines(const TEdgeStructure* structure) const {
  std::vector<std::wstring> lines;
  for (uint32_t edge : traces_[0]) {
    const TEdgeStructureEntry* entry = structure ? Entry(*structure, edge) : nullptr;
    if (entry == nullptr)
      lines.push_back(format(L"Alte Kantenstruktur in %s: Die gelesene Kante %lu stimmt mit keiner aktuellen Kante "
                             L"überein.",
                             fileName_, edge));
    else if (entry->edge.fromNode != entry->edge.toNode)
      lines.push_back(format(L"Alte Kantenstruktur in %s: Die gelesene Kante %lu (Knoten %lu -> %lu) stimmt mit "
                             L"keiner aktuellen Kante überein.",
                             fileName_, edge, entry->edge.fromNode, entry->edge.toNode));
    else
      lines.push_back(format(L"Alte Kantenstruktur in %s: Die gelesene Kante %lu (Knoten %lu) stimmt mit keiner "
                             L"aktuellen Kante überein.",
                             fileName_, edge, entry->edge.fromNode));
  }
  for (int list = 1; list < kTraceListCount; ++list)
    for (uint32_t edge : traces_[list]) lines.push_back(format(kTraceFormats[list], fileName_, edge));
  for (const std::vector<PathFailureRecord>& group : groups_)
    for (const PathFailureRecord& record : group) lines.push_back(failureLine(record));
  return lines;
}

// The structure must still be the one the traced numbers came from, since their nodes are looked
// up only now.
void PathRematchState::WriteReportAndClear(const TEdgeStructure* structure) {
  for (const std::wstring& line : ReportLines(structure)) app::WriteRuntimeWarningText(line.c_str());
  Clear();
}

// Duplicate sets are emptied along with the lists, so an edge or failure seen again afterwards is
// reported again. The groups themselves stay, as RecordFailure indexes them.
void PathRematchState::Clear() {
  for (std::vector<uint32_t>& list : traces_) list.clear();
  for (std::unordered_set<uint32_t>& set : traced_) set.clear();
  kept_.clear();
  for (std::vector<PathFailureRecord>& group : groups_) group.clear();
}

// Tries the candidates of the first edge in order and stops at the first that carries the origin
// and leads to the destination. On failure `edges` is unchanged and `status` describes the last
// candidate tried, not necessarily the one that got furthest.
bool correct_path_edges(PathRematchState& state, const PathRematchLookups& lookups,
                        std::vector<uint32_t>& edges, const TEdgeStructure& structure, bool decisionRow,
                        const TLink*& currentEdge, TEdge& oldEdge, PathFailureKind& status, uint32_t origin,
                        uint32_t destination) {
  status = kPathFailureNone;
  currentEdge = nullptr;
  oldEdge = TEdge{};
  if (edges.empty()) {
    status = kPathFailureEnds;
    return false;
  }
  const TEdgeStructureEntry* entry = state.Entry(structure, edges[0]);
  const std::vector<TLink*> candidates = entry ? candidatesOf(*entry) : std::vector<TLink*>{};
  if (candidates.empty()) {
    state.Trace(kTraceUnmatchedEdge, edges[0]);
    oldEdge.number = edges[0];
    status = kPathFailureNoCounterpart;
    return false;
  }
  std::vector<uint32_t> nextMatchedToNode(edges.size(), 0);
  // Runs backwards so that each position inherits the nearest later match. In a row of four where
  // only the last edge is matched, ending in node 17, positions 0 to 2 get 17 and position 3 stays
  // 0.
  for (std::size_t k = edges.size() - 1; k > 0; --k) {
    const TEdgeStructureEntry* later = state.Entry(structure, edges[k]);
    nextMatchedToNode[k - 1] = later && later->match ? later->match->toNode : nextMatchedToNode[k];
  }
  for (TLink* c : candidates) {
    const auto number = static_cast<uint32_t>(c->number);
    const std::vector<uint32_t> objects =
        decisionRow ? lookups.decisionsOnEdge(number) : lookups.parkingLotsOnEdge(number, false);
    if (!carries(objects, origin)) {
      status = kPathFailureOrigin;
      continue;
    }
    // A single edge must carry both ends itself; there is no chain to search.
    if (edges.size() == 1) {
      if (carries(lookups.parkingLotsOnEdge(number, true), destination)) {
        edges[0] = number;
        status = kPathFailureNone;
        return true;
      }
      status = kPathFailureDestination;
      continue;
    }
    MatchContext m{state, lookups, structure, destination, nextMatchedToNode};
    if (matchPathEdges(m, c, edges)) {
      edges[0] = number;
      status = kPathFailureNone;
      return true;
    }
    status = m.status;
    currentEdge = m.failEdge;
    oldEdge = m.failOld;
  }
  return false;
}

// The row's first number goes to the lookup as it stands, so it must already be a current edge
// number. An empty row fails without changing the origin or leaving a trace.
bool correct_parkp_origin(PathRematchState& state, const PathRematchLookups& lookups, uint32_t& origin,
                          const std::vector<uint32_t>& edges) {
  if (edges.empty()) return false;
  return checkEnd(state, lookups.parkingLotsOnEdge(edges.front(), false), edges.front(), origin,
                  kTraceStartWithoutLot, kTraceStartOtherLot);
}

bool correct_route_origin(PathRematchState& state, const PathRematchLookups& lookups, uint32_t& origin,
                          const std::vector<uint32_t>& edges) {
  if (edges.empty()) return false;
  return checkEnd(state, lookups.decisionsOnEdge(edges.front()), edges.front(), origin, kTraceStartWithoutDecision,
                  kTraceStartOtherDecision);
}

// Checks the last edge and asks for lots with the flag set to true, as the search does for
// destinations; origins are asked with false.
bool correct_parkp_destination(PathRematchState& state, const PathRematchLookups& lookups, uint32_t& destination,
                               const std::vector<uint32_t>& edges) {
  if (edges.empty()) return false;
  return checkEnd(state, lookups.parkingLotsOnEdge(edges.back(), true), edges.back(), destination, kTraceEndWithoutLot,
                  kTraceEndOtherLot);
}

}  // namespace zolvan::assignment
