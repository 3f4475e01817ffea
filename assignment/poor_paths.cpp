/*
 * Decides which paths of a relation are worth keeping and takes out the others: detours, the most
 * expensive path, paths too far above the best cost, and paths over closed edges. The detour test
 * compares two chains of edges directly, while the route-closure test first flattens a chain into
 * a sequence of links. Cost-based cleaning fills the evaluations of every interval before it
 * compares the paths of one origin and destination with each other. Detour and worst-path removal
 * only mark a path that still has vehicles on it, and the sweep deletes it later; poor and closed
 * paths are erased at once.
 */
#include "assignment/poor_paths.h"

#include "services/runtime_warnings.h"
#include "assignment/edge_values.h"
#include "assignment/path_volumes.h"
#include "core/message.h"
#include "core/message_log.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_route_closure.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph_events.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>
#include <span>
#include <utility>

namespace zolvan::assignment {

namespace {

constexpr const char* kModule = "wege";
constexpr double kLargest = std::numeric_limits<double>::max();
// A cost sum smaller than this in magnitude is replaced by 1, the same rule that
// WegKostenAusKantenwerten follows.
constexpr double kNoCostBelow = 0.001;

using ZMessaging::detail::FormatArg;

// `format` translated, then formatted; every value prints by its own type.
std::wstring formatTranslated(const wchar_t* format, std::initializer_list<FormatArg> args) {
  return ZMessaging::detail::FormatText(Translator::GetTranslated(format),
                                        std::span<const FormatArg>(args.begin(), args.size()));
}

// "a" then ", b" each.
template <class Container>
std::wstring numberList(const Container& numbers) {
  std::wstring text;
  for (auto n : numbers) {
    if (!text.empty()) text += L", ";
    text += std::to_wstring(static_cast<unsigned long>(n));
  }
  return text;
}

// One entry of a path's link sequence: consecutive segments on one link
// merged, with the edges whose segments make it up.
struct SequenceEntry {
  uint32_t link = 0;
  double from = 0.0;
  double to = 0.0;
  // Kept unmerged so that a match on links can be traced back to the edges it runs over.
  std::vector<std::pair<uint32_t, TLinkSection>> segments;  // edge number, segment
};

// Segments 0-40 and 40-90 on link 5 followed by 0-30 on link 8 become two entries: link 5 from 0
// to 90 and link 8 from 0 to 30. A link that is left and entered again later gets a second entry,
// because only neighbours are merged.
std::vector<SequenceEntry> linkSequenceOf(const TListeLinks* edges) {
  std::vector<SequenceEntry> entries;
  for (const TListeLinks* e = edges; e; e = e->next) {
    if (!e->pathLink) continue;
    for (const TLinkSection& segment : e->pathLink->segments) {
      // A segment without a link takes part as number 0, so it still separates the entries on
      // either side of it.
      const uint32_t link = segment.link ? segment.link->GetNo() : 0;
      if (entries.empty() || entries.back().link != link) {
        entries.push_back({link, segment.fromPos, segment.toPos, {}});
      } else {
        entries.back().to = segment.toPos;
      }
      entries.back().segments.emplace_back(static_cast<uint32_t>(e->pathLink->number), segment);
    }
  }
  return entries;
}

// Sums the half-open range [from, to); equal bounds give 0.
double lengthOf(const std::vector<const TLink*>& edges, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t k = from; k < to; ++k) sum += edges[k]->length;
  return sum;
}

// Entries without an edge are dropped here, so callers can index and dereference the result
// freely.
std::vector<const TLink*> edgesOf(const TWeg& path) {
  std::vector<const TLink*> edges;
  for (const TListeLinks* e = path.edges; e; e = e->next) {
    if (e->pathLink) edges.push_back(e->pathLink);
  }
  return edges;
}

// Some vehicle-type set other than 0 for which `closed` is closed and `open` open.
bool closedWhereOtherIsOpen(const TWeg& closed, const TWeg& open) {
  for (const TFahrzeugtypmenge& set : AlleFahrzeugtypmengen()) {
    if (set.number != 0 && IsPathClosedForVehicleType(closed, set.number) &&
        !IsPathClosedForVehicleType(open, set.number)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Finds every occurrence of the pattern, overlapping ones included, without ever stepping back in
// the text. Pattern 1 2 1 in text 1 2 1 2 1 gives positions 1 and 3. An empty pattern, or one
// longer than the text, gives none.
std::size_t knuth_morris_pratt(std::vector<std::size_t>& positions, std::size_t capacity,
                               const std::vector<uint32_t>& pattern, const std::vector<uint32_t>& text) {
  positions.clear();
  const std::size_t m = pattern.size();
  if (m == 0 || text.size() < m) return 0;
  // failure[k]: length of the longest proper border of pattern[0..k].
  std::vector<std::size_t> failure(m, 0);
  // For pattern 1 2 1 the table becomes 0, 0, 1: after a full match the last 1 can already serve
  // as the first element of the next one.
  for (std::size_t k = 1, b = 0; k < m; ++k) {
    while (b > 0 && pattern[k] != pattern[b]) b = failure[b - 1];
    if (pattern[k] == pattern[b]) ++b;
    failure[k] = b;
  }
  std::size_t found = 0;
  for (std::size_t i = 0, q = 0; i < text.size(); ++i) {
    while (q > 0 && text[i] != pattern[q]) q = failure[q - 1];
    if (text[i] == pattern[q]) ++q;
    if (q == m) {
      if (found == capacity) {
        ZUtils::PostAssertWithMessage("more occurrences than room for them", kModule, __LINE__,
                                      "std::size_t knuth_morris_pratt(...)");
        return found;
      }
      // With m = 3 and a match ending at index i = 4, the start is 4 + 2 - 3 = 3, counted from 1.
      positions.push_back(i + 2 - m);  // 1-based start
      ++found;
      // Falling back to the border instead of to 0 is what finds overlapping occurrences; it also
      // keeps q below m, so pattern[q] stays in range on the next round.
      q = failure[q - 1];
    }
  }
  return found;
}

// Matches the closure's links against the path's link sequence first and checks positions
// afterwards, since the same links may be driven without covering the closed stretch. One
// occurrence that passes the position test is enough for true.
bool do_edges_include_sequence(const TListeLinks* edges, double originPos, double destinationPos,
                               const std::vector<uint32_t>& closureLinks, double closureStart, double closureEnd,
                               std::vector<uint32_t>* matched) {
  const std::vector<SequenceEntry> entries = linkSequenceOf(edges);
  if (entries.empty()) {
    ZUtils::PostAssertWithMessage("path without link sequence", kModule, __LINE__, "bool do_edges_include_sequence(...)");
    return false;
  }
  std::vector<uint32_t> links;
  links.reserve(entries.size());
  for (const SequenceEntry& entry : entries) links.push_back(entry.link);
  std::vector<std::size_t> occurrences;
  // There cannot be more occurrences than entries, so this capacity is sufficient.
  knuth_morris_pratt(occurrences, entries.size(), closureLinks, links);
  const std::size_t length = closureLinks.size();
  bool contained = false;
  for (std::size_t start : occurrences) {
    const std::size_t first = start - 1;
    const std::size_t last = first + length - 1;
    // The closed stretch must lie within what the path covers of the first and last matched link.
    // On the path's very first entry the origin must also not lie beyond the closure's start, and
    // on its very last entry the destination must not lie before the closure's end.
    const bool valid = closureStart >= entries[first].from && closureEnd <= entries[last].to &&
                       (first != 0 || originPos <= closureStart) &&
                       (last != entries.size() - 1 || destinationPos >= closureEnd);
    if (valid) {
      contained = true;
      break;
    }
  }
  // Edges are collected from every occurrence, including those that failed the position test, so
  // the list can be filled although the result is false. It describes a closure only together with
  // a true result.
  if (matched) {
    matched->clear();
    for (std::size_t start : occurrences) {
      const std::size_t first = start - 1;
      const std::size_t last = first + length - 1;
      for (std::size_t k = first; k <= last; ++k) {
        for (const auto& [edge, segment] : entries[k].segments) {
          // Segments wholly before the closure's start or wholly behind its end do not belong to
          // it. With a start at 50, segment 0-40 on the first link is skipped and segment 40-90
          // counts.
          if (k == first && segment.toPos < closureStart) continue;
          if (k == last && segment.fromPos > closureEnd) continue;
          // An edge can contribute several segments, so it is entered only once; the order of
          // first appearance is kept.
          if (std::find(matched->begin(), matched->end(), edge) == matched->end()) matched->push_back(edge);
        }
      }
    }
  }
  return contained;
}

// Gathers the closures that can be matched at all: one without a start or destination link, or
// with a link number the network does not know, is left out as a whole instead of being shortened.
std::vector<RouteClosure> RouteClosuresOf(const CNetworkBase& network) {
  std::vector<RouteClosure> closures;
  for (const CVehicleRouteClosure& c : network.GetManager<CVehicleRouteClosure>()) {
    if (!c.GetStartLink() || !c.GetDestinationLink()) continue;
    RouteClosure closure;
    closure.number = c.GetNo();
    closure.startLink = c.GetStartLink()->GetNo();
    closure.startPos = c.GetStartPosition();
    closure.destinationLink = c.GetDestinationLink()->GetNo();
    closure.destinationPos = c.GetDestinationPosition();
    bool complete = true;
    for (uint32_t number : c.linkSeq) {
      complete = complete && network.GetLinkManager().GetNoThrow(number) != nullptr;
      closure.links.push_back(number);
    }
    if (complete) closures.push_back(std::move(closure));
  }
  return closures;
}

// Returns the first closure in list order that the path contains. The pointer leads into
// `closures`, so it is valid only as long as that vector is neither changed nor destroyed.
// `matched` is rewritten for each closure tried and belongs to the returned one.
const RouteClosure* FindRouteClosureOnPath(const TWeg& path, double originPos, double destinationPos,
                                           const std::vector<RouteClosure>& closures, std::vector<uint32_t>* matched) {
  for (const RouteClosure& closure : closures) {
    std::vector<uint32_t> links{closure.startLink};
    links.insert(links.end(), closure.links.begin(), closure.links.end());
    // A closure that begins and ends on one link with nothing between is a single entry in the
    // link sequence; adding the link twice would never match, because neighbouring segments on a
    // link are merged.
    if (closure.destinationLink != closure.startLink || !closure.links.empty()) links.push_back(closure.destinationLink);
    if (do_edges_include_sequence(path.edges, originPos, destinationPos, links, closure.startPos,
                                  closure.destinationPos, matched)) {
      return &closure;
    }
  }
  return nullptr;
}

// Walks both chains from one common stretch to the next and compares the lengths of the parts that
// differ. If A runs 1 2 3 9 and B runs 1 8 9, with 2 and 3 together 900 long and 8 being 300 long,
// factor 2.5 gives 750 < 900, so A is a detour. Parts after the last common edge are not compared.
bool is_path_a_detour_of(const TWeg& pathA, const TWeg& pathB, double factor) {
  const std::vector<const TLink*> a = edgesOf(pathA);
  const std::vector<const TLink*> b = edgesOf(pathB);
  if (a.empty() || b.empty()) {
    ZUtils::PostAssertWithMessage("path without edges", kModule, __LINE__, "bool is_path_a_detour_of(...)");
    return false;
  }
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  auto same = [&](std::size_t i, std::size_t j) { return a[i]->number == b[j]->number; };
  std::size_t i = 0;
  std::size_t j = 0;
  while (j < m) {
    const std::size_t i0 = i;
    const std::size_t j0 = j;
    // The next common point: every edge of A against B's current edge,
    // then against B's next one.
    while (j < m && !same(i, j)) {
      if (++i == n) {
        i = 0;
        ++j;
      }
    }
    const double lengthA = i > i0 ? lengthOf(a, i0, i) : 0.0;
    const double lengthB = lengthOf(b, j0, j);
    // Where B has nothing between two common edges, lengthB is 0 and any positive extra length of
    // A makes it a detour, whatever the factor.
    if (factor * lengthB < lengthA) return true;
    if (j >= m) return false;
    // Skips the shared stretch, so that the next comparison starts where the chains part again.
    // When A ends inside it, no further difference can follow.
    while (j < m && same(i, j)) {
      ++i;
      ++j;
      if (i == n) return false;
    }
  }
  return false;
}

// Works in two passes: first existing paths that are detours of the new one are taken out, then
// the new path is tested against those that remain. The new path is accepted at once when it and
// an existing path differ in closures such that one is open for a vehicle-type set and the other
// is not. Paths moved to `removed` belong to that list from then on, whatever the result.
bool AcceptDetour(const TWeg& path, TListeWege& list, double factor, TListeWege& removed) {
  if (list.empty()) return true;
  removed.clear();
  for (auto it = list.begin(); it != list.end();) {
    TWeg& existing = **it;
    if (closedWhereOtherIsOpen(path, existing)) return true;
    // Paths of other origin types, such as route guidance, are never taken out here, but the new
    // path is still measured against them below.
    const bool fromOrigin =
        existing.originType == kPathOriginParkingLot || existing.originType == kPathOriginDynamicDecision;
    if (fromOrigin && !existing.markedForRemoval && is_path_a_detour_of(existing, path, factor)) {
      if (existing.vehiclesIn == existing.vehiclesOut) {
        // The successor has to be fetched before the splice; afterwards `it` belongs to `removed`,
        // and stepping on from it would leave the list being walked.
        auto next = std::next(it);
        removed.splice(removed.end(), list, it);
        it = next;
        continue;
      }
      // Vehicles are still on the path, so it stays in the list and is only withdrawn from new
      // ones.
      existing.markedForRemoval = true;
    }
    ++it;
  }
  for (auto& existing : list) {
    if (closedWhereOtherIsOpen(*existing, path)) return true;
    if (!existing->markedForRemoval && is_path_a_detour_of(path, *existing, factor)) return false;
  }
  return true;
}

// Recomputes the cost of every path of the relation, marked ones included, and removes the dearest
// unmarked one. Costs come from `edgeValues`, indexed by edge number, or from the edges' current
// values when it is null. The result is the number of the removed path, or 0 when there was
// nothing to remove.
uint32_t EliminateWorstPath(CPathDynamicData& set, uint32_t lotNumber, const std::vector<double>* edgeValues) {
  constexpr const char* kSignature = "uint32_t EliminateWorstPath(CPathDynamicData&, uint32_t, const std::vector<double>*)";
  TParkpZiel* destination = set.FindDestination(lotNumber);
  if (!destination || destination->paths.size() < 2) {
    ZUtils::PostAssertWithMessage("no relation with two paths", kModule, __LINE__, kSignature);
    if (!destination) return 0;
  }
  for (auto& path : destination->paths) {
    double sum = 0.0;
    for (const TListeLinks* e = path->edges; e; e = e->next) {
      if (!e->pathLink) continue;
      const auto number = static_cast<std::size_t>(e->pathLink->number);
      if (edgeValues) {
        // An edge numbered beyond the end of the vector adds nothing.
        if (number < edgeValues->size()) sum += (*edgeValues)[number];
      } else {
        sum += e->pathLink->currentValue;
      }
    }
    path->cost = std::fabs(sum) < kNoCostBelow ? 1.0 : sum;
  }
  auto worst = destination->paths.end();
  for (auto it = destination->paths.begin(); it != destination->paths.end(); ++it) {
    if ((*it)->markedForRemoval) continue;
    // The strict comparison keeps the earlier path when costs are equal.
    if (worst == destination->paths.end() || (*it)->cost > (*worst)->cost) worst = it;
  }
  if (worst == destination->paths.end()) return 0;
  // Read before the removal, which may delete the path. The number is returned even if the path
  // was only marked.
  const uint32_t number = (*worst)->number;
  WegEntfernen(destination->paths, worst);
  return number;
}

// Deletes marked paths once their last vehicle has left. The notification goes out once, after all
// deletions, and not at all when nothing was deleted.
bool SweepMarkedPaths(PathSets& sets) {
  bool deleted = false;
  for (CPathDynamicData* set : sets.All()) {
    for (TParkpZiel& destination : set->destinations) {
      for (auto it = destination.paths.begin(); it != destination.paths.end();) {
        if ((*it)->markedForRemoval && (*it)->vehiclesIn == (*it)->vehiclesOut) {
          it = destination.paths.erase(it);
          deleted = true;
        } else {
          ++it;
        }
      }
    }
  }
  if (deleted) CNodeGraphEvents::PathsDeleted();
  return deleted;
}

// Compares each path with the best of its relation, cell by cell over vehicle-type sets and
// intervals. A path stays as soon as one cell lies within the threshold: best 200, path 230 and
// threshold 0.2 give 0.15, so it stays. It goes only if it is too expensive in every cell.
void remove_poor_paths_helper(PathSets& sets, CPathDynamicData& set, int32_t originType, uint32_t originNumber,
                              double threshold) {
  const uint32_t intervals = sets.settings.intervalCount;
  const std::vector<TFahrzeugtypmenge>& typeSets = AlleFahrzeugtypmengen();
  for (TParkpZiel& destination : set.destinations) {
    if (destination.paths.empty()) continue;
    const std::size_t count = destination.paths.front()->evaluations.size();
    std::vector<double> best(count, kLargest);
    bool consistent = true;
    for (auto& path : destination.paths) {
      if (path->evaluations.size() != count) {
        consistent = false;
        continue;
      }
      for (std::size_t k = 0; k < count; ++k) {
        // Rows are the sets' list positions; a path closed for a row's set
        // must not be the best of that row.
        const std::size_t row = intervals ? k / intervals : 0;
        const uint32_t setNumber = row < typeSets.size() ? typeSets[row].number : 0;
        if (setNumber != 0 && IsPathClosedForVehicleType(*path, setNumber)) continue;
        best[k] = std::min(best[k], path->evaluations[k]);
      }
    }
    // Cells of different layouts cannot be compared, so the relation is reported and keeps all its
    // paths.
    if (!consistent) {
      ZUtils::PostAssertWithMessage("paths of one relation with different evaluation counts", kModule, __LINE__,
                                    "void remove_poor_paths_helper(...)");
      continue;
    }
    for (auto it = destination.paths.begin(); it != destination.paths.end();) {
      const TWeg& path = **it;
      bool stays = false;
      for (std::size_t k = 0; k < count && !stays; ++k) stays = (path.evaluations[k] - best[k]) / best[k] < threshold;
      if (stays) {
        ++it;
        continue;
      }
      // Has to be written before the erase, since `path` refers to the element about to be
      // deleted. The percentage is the threshold, not the path's own excess: 0.25 prints as 25.
      LogSystem(std::wstring(L"Path %s from %s %lu to %s %lu is removed because its total cost is %lu%% higher than "
                              L"the total cost of the best path."),
                 std::to_wstring(path.networkPath),
                 std::wstring(originType == kPathOriginParkingLot ? L"parking lot" : L"dynamic routing decision"),
                 static_cast<unsigned long>(originNumber), std::wstring(L"parking lot"),
                 static_cast<unsigned long>(destination.lot ? destination.lot->GetNo() : 0),
                 static_cast<unsigned long>(threshold * 100.0));
      it = destination.paths.erase(it);
    }
  }
}

// All intervals are evaluated first, because a path may be saved by a single good interval and
// must not be judged on part of them.
bool RemovePoorPaths(PathSets& sets, double threshold, const SetEdgeCosts& edgeCosts) {
  for (uint32_t interval = 0; interval < sets.settings.intervalCount; ++interval) {
    EvaluateAllSets(sets, interval, edgeCosts);
  }
  // A throwaway path with forced evaluations shows whether the run has evaluation cells at all; if
  // not, the function returns before any path is removed.
  const std::unique_ptr<TWeg> scratch = WegNeu(sets.settings, nullptr, nullptr, nullptr, true);
  if (!scratch || scratch->evaluations.empty()) return true;
  wchar_t percent[32];
  // The size is given in wide characters, not bytes, as swprintf expects.
  std::swprintf(percent, sizeof percent / sizeof percent[0], L"%.2f", threshold);
  LogDebug(std::wstring(L"Die Wege, die um %s schlechter als der beste jeder Beziehung sind, werden gelöscht."),
          std::wstring(percent));
  for (const auto& set : sets.lots) {
    remove_poor_paths_helper(sets, *set, kPathOriginParkingLot, set->lot ? set->lot->GetNo() : 0, threshold);
  }
  for (const auto& set : sets.decisions) {
    remove_poor_paths_helper(sets, *set, kPathOriginDynamicDecision, set->decisionNumber, threshold);
  }
  return true;
}

namespace {

// Erases each path that contains a closed edge, but warns only when the destination has lost its
// last path this way. `format` must take origin number, lot number and file name in that order.
void CleanClosedPathsHelper(uint32_t originNumber, const wchar_t* format, const std::wstring& pathFile,
                            CPathDynamicData& set) {
  for (TParkpZiel& destination : set.destinations) {
    // Tells a relation emptied here from one that had no paths to begin with, for which no warning
    // is due.
    const bool hadPaths = !destination.paths.empty();
    std::vector<std::pair<uint32_t, uint32_t>> nodes;
    for (auto it = destination.paths.begin(); it != destination.paths.end();) {
      const TLink* closed = nullptr;
      for (const TListeLinks* e = (*it)->edges; e && !closed; e = e->next) {
        if (e->pathLink && e->pathLink->closed) closed = e->pathLink;
      }
      if (!closed) {
        ++it;
        continue;
      }
      // Only the first closed edge of each path is noted, so an edge shared by several paths is
      // listed once per path.
      nodes.emplace_back(closed->fromNode, closed->toNode);
      it = destination.paths.erase(it);
    }
    if (!hadPaths || !destination.paths.empty()) continue;
    zolvan::app::WriteRuntimeWarning(
        formatTranslated(format, {static_cast<unsigned long>(originNumber),
                                  static_cast<unsigned long>(destination.lot ? destination.lot->GetNo() : 0),
                                  std::wstring_view(pathFile)}));
    for (const auto& [from, to] : nodes) {
      zolvan::app::WriteRuntimeWarning(formatTranslated(
          L"\tvom Knoten %lu nach Knoten %lu", {static_cast<unsigned long>(from), static_cast<unsigned long>(to)}));
    }
  }
}

}  // namespace

void CleanClosedPaths(PathSets& sets, const std::wstring& pathFile) {
  for (const auto& set : sets.lots) {
    CleanClosedPathsHelper(set->lot ? set->lot->GetNo() : 0,
                           L"Alle Wege vom Parkplatz %lu zum Parkplatz %lu aus der Datei %s werden verworfen, wegen "
                           L"Sperrung der folgenden Kanten:",
                           pathFile, *set);
  }
  for (const auto& set : sets.decisions) {
    CleanClosedPathsHelper(set->decisionNumber,
                           L"Alle Wege von der dynamischen Routenentscheidung %lu zum Parkplatz %lu aus der Datei %s "
                           L"werden verworfen, wegen Sperrung der folgenden Kanten:",
                           pathFile, *set);
  }
}

// Explains why a relation has no usable path for a vehicle-type set. It expects every path to be
// closed and reports an internal error for one where it finds neither a blocked connector nor a
// closed edge.
void WarnPathClosures(const CNetworkBase& network, uint32_t originNumber, const TParkpZiel& destination,
                      const TFahrzeugtypmenge& set, bool decision) {
  // Sets, so that links and edges shared by several paths appear once and in ascending order.
  std::set<uint32_t> links;
  std::set<uint32_t> edges;
  for (const auto& path : destination.paths) {
    bool found = false;
    for (const TListeLinks* e = path->edges; e; e = e->next) {
      if (!e->pathLink) continue;
      for (const TLinkSection& segment : e->pathLink->segments) {
        if (!segment.link || !segment.link->IsConnector()) continue;
        for (uint32_t type : set.vehicleTypes) {
          const CVehicleType* vehicleType = network.GetVehicleTypeManager().GetNoThrow(type);
          // One blocked vehicle type of the set is enough to list the connector.
          if (vehicleType && segment.link->IsBlockedForVehicleType(vehicleType)) {
            links.insert(segment.link->GetNo());
            found = true;
          }
        }
      }
      if (e->pathLink->closed) {
        edges.insert(static_cast<uint32_t>(e->pathLink->number));
        found = true;
      }
    }
    if (!found) {
      ZUtils::PostAssertWithMessage("path without closure", kModule, __LINE__, "void WarnPathClosures(...)");
    }
  }
  const unsigned long lot = destination.lot ? destination.lot->GetNo() : 0;
  if (!links.empty()) {
    zolvan::app::WriteRuntimeWarning(formatTranslated(
        decision ? L"Kein Weg von der dynamischen Routenentscheidung %lu nach Parkplatz %lu kann benutzt werden:"
                 : L"Kein Weg von Parkplatz %lu zum Parkplatz %lu kann benutzt werden:",
        {static_cast<unsigned long>(originNumber), lot}));
    zolvan::app::WriteRuntimeWarning(
        Translator::GetTranslated(L"\twegen Sperrungen der folgenden Verbindungen: ") + numberList(links));
    zolvan::app::WriteRuntimeWarning(Translator::GetTranslated(L"\t\tfür die folgenden Fahrzeugtypen: ") +
                                     numberList(set.vehicleTypes));
  }
  if (!edges.empty()) {
    zolvan::app::WriteRuntimeWarning(Translator::GetTranslated(L"\toder wegen Sperrungen der folgenden Kanten: ") +
                                     numberList(edges));
  }
}

}  // namespace zolvan::assignment
