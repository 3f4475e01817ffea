/*
 * Finds new paths from parking lots and dynamic routing decisions to destination lots and adds
 * them to the path sets. NeueWegeSetzen makes one pass per vehicle-type set: the edge costs are
 * set, SearchAllRelations prepares one shortest-path block, and RelationSearch goes through the
 * relations of each origin. There GebeKurzweg gives the edges, BaueWeg makes a path of them, and
 * insertOne takes it through the detour and closure tests to CreateNewPath, which decides whether
 * it joins the list. Paths marked for removal can stay in the lists until the sweep after the
 * passes, so comparisons and counts skip them.
 */
#include "assignment/path_search.h"

#include "services/runtime_warnings.h"
#include "services/status_text.h"
#include "assignment/alternative_paths.h"
#include "assignment/edge_values.h"
#include "assignment/shortest_paths.h"
#include "core/message.h"
#include "core/message_log.h"
#include "demand/path_set_rows.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph.h"
#include "platform/opcore/node_graph_events.h"
#include "platform/opcore/link_sequence.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <string>

namespace zolvan::assignment {

namespace {

constexpr const char* kModule = "wege";
constexpr int kProgressField = 2;
constexpr int kActivityField = 3;
constexpr int kLeftAligned = 0;

// Both ends count as covered, so a position on the border of two sections of one link fits both;
// callers scan from the front and take the first.
bool covers(const TLinkSection& segment, uint32_t link, double position) {
  return segment.link && segment.link->GetNo() == link && segment.fromPos <= position && position <= segment.toPos;
}

// `tail` points at the place where the next element is hooked in, so the first element needs no
// special case. When an element can't be made, the part built so far is freed and null comes back;
// an empty vector gives null as well.
TListeLinks* chainOf(const std::vector<TLink*>& edges) {
  TListeLinks* chain = nullptr;
  TListeLinks** tail = &chain;
  for (TLink* edge : edges) {
    *tail = ListeLinksCreate(edge);
    if (!*tail) {
      ListeLinksFree(chain);
      return nullptr;
    }
    tail = &(*tail)->next;
  }
  return chain;
}

// Edges are compared by address, in order. The final test catches different lengths: 7, 20 against
// 7, 20, 31 agree up to the end of the shorter chain, but one pointer is still not null.
bool sameEdges(const TWeg& a, const TWeg& b) {
  const TListeLinks* x = a.edges;
  const TListeLinks* y = b.edges;
  for (; x && y; x = x->next, y = y->next) {
    if (x->pathLink != y->pathLink) return false;
  }
  return x == nullptr && y == nullptr;
}

// Deletes or marks the first path of `originType` in `list` that contains a
// route closure and is open for `setNumber`. True when deleted.
bool replaceRouteClosurePath(TListeWege& list, int32_t originType, uint32_t setNumber) {
  // The loop is left right after WegEntfernen, because the iterator may no longer be valid then.
  // At most one path is removed per call, and one already marked is not taken again.
  for (auto it = list.begin(); it != list.end(); ++it) {
    const TWeg& path = **it;
    if (path.originType == originType && path.routeClosure != 0 && !path.markedForRemoval &&
        !IsPathClosedForVehicleType(path, setNumber)) {
      return WegEntfernen(list, it);
    }
  }
  return false;
}

// Gives the numbers as one text, such as "100, 200" for a set with the types 100 and 200; an
// unknown set is reported and gives an empty text.
std::wstring vehicleTypesOf(uint32_t setNumber) {
  const TFahrzeugtypmenge* set = FahrzeugmengeNr(setNumber);
  if (!set) {
    ZUtils::PostAssertWithMessage("set number without set", kModule, __LINE__, "std::wstring vehicleTypesOf(uint32_t)");
    return {};
  }
  std::wstring text;
  for (uint32_t type : set->vehicleTypes) {
    if (!text.empty()) text += L", ";
    text += std::to_wstring(type);
  }
  return text;
}

// The origin of one search pass: a parking lot or a decision.
struct Origin {
  CPathDynamicData* set = nullptr;
  int32_t type = 0;
  uint32_t number = 0;
  uint32_t link = 0;
  double position = 0.0;
};

// Carries what stays the same during one call of SearchAllRelations. Everything but `total_` is a
// reference or a pointer to the caller's data, so the object must not outlive the call;
// `progress_` and `changed_` are counted and set in the caller's variables.
class RelationSearch {
 public:
  RelationSearch(PathSets& sets, const PathSearchContext& context, uint32_t total, uint32_t& progress,
                 bool& changed, const std::vector<double>* edgeValues)
      : sets_(sets), context_(context), total_(total), progress_(progress), changed_(changed),
        edgeValues_(edgeValues) {}

  // Searches from every start edge of `origin` to the end edges of `targets`.
  void searchFrom(const Origin& origin, const std::vector<CParkingLotPathDynamicData*>& targets, uint32_t setNumber,
                  KurzwegControlBlockT& block, PathSearchCounters& counters) {
    const LinkWertSource value = [](const TLink& edge) { return GetLinkWert(&edge); };
    // The end edges of all targets are gathered first, so that one search per start edge serves
    // all of them. With 2 start edges and targets of 1, 2 and 1 end edges there are 2 searches and
    // 8 relations.
    std::set<uint32_t> ends;
    for (const CParkingLotPathDynamicData* target : targets) ends.insert(target->endEdges.begin(), target->endEdges.end());
    for (uint32_t start : origin.set->startEdges) {
      // The destinations are entered anew before each search, as the same block is used for one
      // start edge after the other.
      ZieleBelegen(block, ends);
      KurzWegRechnen(block, start);
      for (CParkingLotPathDynamicData* target : targets) {
        CParkingLot& lot = *target->lot;
        const uint32_t lotLink = lot.GetLink() ? lot.GetLink()->GetNo() : 0;
        const double lotPosition = ParkingLotPathPosition(lot);
        for (uint32_t end : target->endEdges) {
          showProgress();
          const std::vector<TLink*> edges =
              GebeKurzweg(block, *context_.graph, value, start, end, origin.set->onTurnEdge, target->onTurnEdge,
                          origin.link, lotLink, origin.position, lotPosition);
          // BaueWeg works on edge numbers and looks the edges up in the graph itself. Without
          // edges it gives null: nothing is inserted then, but the relation still counts as
          // handled.
          std::vector<uint32_t> numbers;
          numbers.reserve(edges.size());
          for (const TLink* edge : edges) numbers.push_back(static_cast<uint32_t>(edge->number));
          std::unique_ptr<TWeg> path =
              BaueWeg(*context_.graph, sets_.settings, numbers, origin.link, lotLink, origin.position, lotPosition);
          if (path) insertOne(origin, lot, lotPosition, std::move(path), setNumber, counters);
          ++counters.relations;
        }
      }
    }
  }

 private:
  void showProgress() {
    // The product is formed in 64 bits, because in 32 bits it would overflow once progress passes
    // 42,949,672. A total of 0 shows 0%.
    const uint32_t percent = total_ ? static_cast<uint32_t>(static_cast<uint64_t>(progress_) * 100u / total_) : 0;
    zolvan::app::statusln_text(ZMessaging::Message1<uint32_t>(L"%u%%", percent), kLeftAligned, kProgressField);
    ++progress_;
  }

  // A found path joins the relation unless it is a known or new detour,
  // needlessly closed, or known already.
  void insertOne(const Origin& origin, CParkingLot& lot, double lotPosition, std::unique_ptr<TWeg> path,
                 uint32_t setNumber, PathSearchCounters& counters) {
    const uint32_t lotNumber = lot.GetNo();
    if (context_.detour && context_.detourRegistry) {
      demand::NetworkPathSets& registry = *context_.detourRegistry;
      // A path already known as a detour is dropped before the more costly comparison with the
      // paths of the relation.
      if (registry.NSPFindPathSet(origin.type, origin.number, lotNumber, *path)) {
        ++counters.detourPaths;
        return;
      }
      TListeWege* list = GetPathsToParkingLot(*origin.set, lotNumber);
      TListeWege removed;
      // Without a list for the lot there is nothing to compare with, and the path goes on. A
      // refused path is stored in the registry, so that the lookup above finds it the next time.
      if (list && !AcceptDetour(*path, *list, context_.detourFactor, removed)) {
        registry.NSPAddPath(origin.type, origin.number, lotNumber, *path);
        ++counters.detourPaths;
        path.reset();
      }
      // The paths that AcceptDetour put into `removed` are registered even when the new path was
      // refused; that is why the return comes only after this loop.
      for (const auto& old : removed) registry.NSPAddPath(origin.type, origin.number, lotNumber, *old);
      if (!path) return;
    }
    if (const RouteClosure* closure =
            FindRouteClosureOnPath(*path, origin.position, lotPosition, context_.closures)) {
      path->routeClosure = closure->number;
    }
    // Copied now, because CreateNewPath moves the path into the list on success and `path` is
    // empty afterwards, while the warning still needs the number.
    const uint32_t closure = path->routeClosure;
    const int result = CreateNewPath(sets_, *origin.set, origin.type, origin.number, lotNumber, path, setNumber);
    if (result > 0) {
      ++counters.newPaths;
      if (closure != 0) warnClosurePath(origin, lotNumber, closure, setNumber);
      changed_ = true;
      // `result` is the number of unmarked paths including the new one. With a limit of 5, a
      // result of 6 removes the worst path; a result of 5 removes none.
      if (context_.limitPaths && context_.maxPaths < static_cast<uint32_t>(result)) {
        EliminateWorstPath(*origin.set, lotNumber, edgeValues_);
        ++counters.deletedPaths;
      }
    } else if (result == 0) {
      ++counters.samePaths;
    } else {
      ++counters.closedPaths;
    }
  }

  // Each kind of origin has a whole sentence of its own, since the text is translated before the
  // numbers are filled in. The arguments must stay in the order origin, lot, closure and be
  // unsigned long to fit %lu.
  static void warnClosurePath(const Origin& origin, uint32_t lotNumber, uint32_t closure, uint32_t setNumber) {
    const wchar_t* format =
        origin.type == kPathOriginParkingLot
            ? L"A path from parking lot %lu to parking lot %lu that includes the route closure %lu is used because "
              L"it is the only path for this relation that has been found so far for the following vehicle types: "
            : L"A path from dynamic routing decision %lu to parking lot %lu that includes the route closure %lu is "
              L"used because it is the only path for this relation that has been found so far for the following "
              L"vehicle types: ";
    const ZMessaging::detail::FormatArg args[] = {static_cast<unsigned long>(origin.number),
                                                  static_cast<unsigned long>(lotNumber),
                                                  static_cast<unsigned long>(closure)};
    zolvan::app::WriteRuntimeWarning(
        ZMessaging::detail::FormatText(Translator::GetTranslated(format), args) + vehicleTypesOf(setNumber));
  }

  PathSets& sets_;
  const PathSearchContext& context_;
  uint32_t total_;
  uint32_t& progress_;
  bool& changed_;
  const std::vector<double>* edgeValues_;
};

// The counters' texts of one kind of path origin, each a whole format for
// the translator.
struct CounterTexts {
  const wchar_t* relations;
  const wchar_t* newPaths;
  const wchar_t* samePaths;
  const wchar_t* closedPaths;
  const wchar_t* deletedPaths;
  const wchar_t* detourPaths;
};
constexpr CounterTexts kLotCounterTexts{
    L"Es wurden %s Parkplatz-Ort-Ziel-Beziehungen bearbeitet.", L"Es wurden %s neue Parkplatz-Wege gefunden.",
    L"Es wurden %s gleiche Parkplatz-Wege gefunden.",          L"Es wurden %s gesperrte Parkplatz-Wege gefunden.",
    L"Es wurden %s Parkplatz-Wege gelöscht.",                  L"Es wurden %s Parkplatz-Wege mit zu großen Umwegen gefunden."};
constexpr CounterTexts kDecisionCounterTexts{
    L"Es wurden %s Entscheidungs-Ort-Ziel-Beziehungen bearbeitet.",
    L"Es wurden %s neue Entscheidungs-Wege gefunden.",
    L"Es wurden %s gleiche Entscheidungs-Wege gefunden.",
    L"Es wurden %s gesperrte Entscheidungs-Wege gefunden.",
    L"Es wurden %s Entscheidungs-Wege gelöscht.",
    L"Es wurden %s Entscheidungs-Wege mit zu großen Umwegen gefunden."};

void logCounters(const PathSearchCounters& c, const CounterTexts& texts) {
  LogDebug(texts.relations, std::to_wstring(c.relations));
  LogDebug(texts.newPaths, std::to_wstring(c.newPaths));
  LogDebug(texts.samePaths, std::to_wstring(c.samePaths));
  LogDebug(texts.closedPaths, std::to_wstring(c.closedPaths));
  LogDebug(texts.deletedPaths, std::to_wstring(c.deletedPaths));
  LogDebug(texts.detourPaths, std::to_wstring(c.detourPaths));
}

}  // namespace

// One pass for one vehicle-type set, first from the lots, then from the decisions, on the same
// search block. It reads the edge values as they stand, so the caller must have set the costs for
// `setNumber` before. Gives true when at least one path was added. When the block can't be
// prepared it gives false and leaves the counters as they were.
bool SearchAllRelations(PathSets& sets, const PathSearchContext& context, uint32_t total, uint32_t& progress,
                        uint32_t setNumber, PathSearchCounters& lotCounters, PathSearchCounters& decisionCounters,
                        const std::vector<double>* edgeValues) {
  KurzwegControlBlockT block;
  const LinkWertSource value = [](const TLink& edge) { return GetLinkWert(&edge); };
  SetLinkValueMode(0, 0);
  if (!KurzwegInit(block, *context.graph, value, &sets)) return false;
  bool changed = false;
  RelationSearch search(sets, context, total, progress, changed, edgeValues);

  ::LogDebug(L"Start Wegesuche für Parkplätze.");
  // Counting starts again with each call; a caller that passes the same counters to several passes
  // is left with those of the last one.
  lotCounters = {};
  for (const auto& originSet : sets.lots) {
    CParkingLot& from = *originSet->lot;
    if (originSet->startEdges.empty()) continue;
    std::vector<CParkingLotPathDynamicData*> targets;
    for (const auto& target : sets.lots) {
      const CParkingLot& to = *target->lot;
      // A lot is no target of itself, and a lot without a zone is no destination. The demand test
      // below applies only when not all relations are asked for and the callback is given.
      if (&to == &from || !to.HasZone()) continue;
      if (!context.allRelations && context.hasNoDemand && context.hasNoDemand(from, to, setNumber)) continue;
      targets.push_back(target.get());
    }
    const Origin origin{originSet.get(), kPathOriginParkingLot, from.GetNo(),
                        from.GetLink() ? from.GetLink()->GetNo() : 0, ParkingLotPathPosition(from)};
    search.searchFrom(origin, targets, setNumber, block, lotCounters);
  }
  logCounters(lotCounters, kLotCounterTexts);
  ::LogDebug(L"Ende Wegesuche für Parkplätze.");

  ::LogDebug(L"Start Wegesuche für dynamische Routenentscheidungen.");
  decisionCounters = {};
  // Decisions search towards all lots: neither the zone test nor the demand test of the lot pass
  // applies here.
  std::vector<CParkingLotPathDynamicData*> everyLot;
  for (const auto& target : sets.lots) everyLot.push_back(target.get());
  for (const auto& originSet : sets.decisions) {
    const Origin origin{originSet.get(), kPathOriginDynamicDecision, originSet->decisionNumber,
                        originSet->link ? originSet->link->GetNo() : 0, originSet->position};
    search.searchFrom(origin, everyLot, setNumber, block, decisionCounters);
  }
  logCounters(decisionCounters, kDecisionCounterTexts);
  ::LogDebug(L"Ende Wegesuche für dynamische Routenentscheidungen.");
  KurzwegFree(block);
  return changed;
}

// Copies the settings only; the graph, the callbacks and the detour registry of the context are
// not touched. Both lists are emptied before the network is tested, so a call without a network
// leaves no entries of an earlier one. An alternative search is run at least once, even when its
// stored count is 0.
void ApplyAssignmentSettings(PathSearchContext& context, const CDynamicAssignment& settings,
                             const CNetworkBase* network) {
  context.allRelations = settings.allRelations;
  context.limitPaths = settings.limitPaths;
  context.maxPaths = settings.maxPaths;
  context.detour = settings.detour;
  context.detourFactor = settings.detourFactor;
  context.stochastic = settings.stochastic;
  context.stochasticSpread = settings.stochasticSpread;
  context.stochasticCount = settings.stochasticCount;
  context.alternativeSearches.clear();
  context.closures.clear();
  if (!network) return;
  context.closures = RouteClosuresOf(*network);
  for (const CAlternativePathSearch& search : network->GetManager<CAlternativePathSearch>())
    context.alternativeSearches.push_back(
        {search.fromZone, search.decision, search.toZone, search.factor, std::max<uint32_t>(search.searches, 1)});
}

// A real parking space is reached at its start, any other lot at its middle: start 120 and length
// 30 give 135. Search and insertion must use the same position, as the section tests and the
// closure test compare with it.
double ParkingLotPathPosition(const CParkingLot& lot) {
  if (lot.GetType() == ParkingLotTypeRealParkingSpace) return lot.GetStartPosition();
  return lot.GetStartPosition() + lot.GetLength() * 0.5;
}

// Walks the link sequence and the sections side by side, so element k belongs to section k; a pair
// with different links is reported. When no section covers the position, that is reported too and
// the first element is returned instead of null.
TStreckenfolge* streckenfolgeelement_in_link(const TLink& edge, uint32_t link, double position) {
  constexpr const char* kSignature = "TStreckenfolge* streckenfolgeelement_in_link(const TLink&, uint32_t, double)";
  TStreckenfolge* element = edge.linkSequence;
  for (std::size_t k = 0; element && k < edge.segments.size(); ++k, element = element->next) {
    const TLinkSection& segment = edge.segments[k];
    if (element->link != segment.link) {
      ZUtils::PostAssertWithMessage("link sequence and segments differ", kModule, __LINE__, kSignature);
    }
    if (covers(segment, link, position)) return element;
  }
  ZUtils::PostAssertWithMessage("no element covers the position", kModule, __LINE__, kSignature);
  return edge.linkSequence;
}

// Checks that the numbers form a drivable row and builds the path from it. Numbers from
// `firstTurn` on are turns. With the first turn at 100, the row 7, 104, 9 needs 104 among the
// outgoing turns of 7 and 9 among the edges following 7. A row may also begin or end with a turn.
// Null means that there is no such path.
std::unique_ptr<TWeg> BaueWeg(const NodeGraph& graph, const PathSettings& settings,
                              const std::vector<uint32_t>& numbers, uint32_t originLink, uint32_t destinationLink,
                              double originPos, double destinationPos) {
  if (numbers.empty()) return nullptr;
  // Holds borrowed pointers only; the chain is made after the last check, so the early returns
  // have nothing to free.
  std::vector<TLink*> edges;
  if (numbers.size() == 1) {
    // On a single edge the direction matters: an origin at 80 and a destination at 30 of the same
    // link can't be joined without leaving the edge.
    if (originLink == destinationLink && originPos > destinationPos) return nullptr;
    TLink* edge = graph.LinkNr(numbers.front());
    if (!edge) return nullptr;
    // Origin and then destination must lie on the edge, in this order.
    std::size_t k = 0;
    while (k < edge->segments.size() && !covers(edge->segments[k], originLink, originPos)) ++k;
    while (k < edge->segments.size() && !covers(edge->segments[k], destinationLink, destinationPos)) ++k;
    if (k == edge->segments.size()) return nullptr;
  }
  const uint32_t firstTurn = graph.ErsteAbbiegeNr();
  TStreckenfolge* start = nullptr;
  TStreckenfolge* end = nullptr;
  std::size_t k = 0;
  // A leading turn is taken out here, so that the loop below always starts on an edge that is no
  // turn and can alternate between turn and next edge.
  if (numbers[0] >= firstTurn) {
    TLink* turn = graph.LinkNr(numbers[0]);
    if (!turn) return nullptr;
    start = streckenfolgeelement_in_link(*turn, originLink, originPos);
    edges.push_back(turn);
    // With a turn as the only edge the block below is skipped, so the end must be found here.
    if (numbers.size() == 1) end = streckenfolgeelement_in_link(*turn, destinationLink, destinationPos);
    k = 1;
  }
  if (k < numbers.size()) {
    TLink* current = graph.LinkNr(numbers[k]);
    if (!current) return nullptr;
    // After a leading turn the start is already known and must not be replaced by an element of
    // the second edge.
    if (!start) start = streckenfolgeelement_in_link(*current, originLink, originPos);
    edges.push_back(current);
    for (++k; k < numbers.size(); ++k) {
      TLink* turn = graph.LinkNr(numbers[k]);
      if (!turn || std::find(current->outgoingTurns.begin(), current->outgoingTurns.end(), turn) ==
                       current->outgoingTurns.end()) {
        return nullptr;
      }
      edges.push_back(turn);
      // The row ends on a turn; `edges.back()` below is then this turn.
      if (++k == numbers.size()) break;
      TLink* next = graph.LinkNr(numbers[k]);
      // The next edge is looked up from `current`, the edge before the turn, not from the turn
      // itself. `current` moves on only after the check.
      if (!next || std::find(current->followingEdges.begin(), current->followingEdges.end(), next) ==
                       current->followingEdges.end()) {
        return nullptr;
      }
      edges.push_back(next);
      current = next;
    }
    end = streckenfolgeelement_in_link(*edges.back(), destinationLink, destinationPos);
  }
  // At least one edge has been collected by now, so null can only mean that an element could not
  // be created.
  TListeLinks* chain = chainOf(edges);
  if (!chain) return nullptr;
  return WegNeu(settings, start, end, chain);
}

// Tries to add `path` to the relation. A positive result is the number of unmarked paths including
// the new one, 0 means that the same edges are already there, -1 that the path was not taken. On 0
// the caller keeps `path`, and `existing`, if given, points to the path in the list, which still
// owns it.
int CreateNewPath(PathSets& sets, CPathDynamicData& set, int32_t originType, uint32_t originNumber,
                  uint32_t lotNumber, std::unique_ptr<TWeg>& path, uint32_t setNumber, TWeg** existing) {
  TParkpZiel* destination = set.FindDestination(lotNumber);
  if (!destination) {
    ZUtils::PostAssertWithMessage("destination lot without record", kModule, __LINE__, "int CreateNewPath(...)");
    return -1;
  }
  TListeWege& list = destination->paths;
  const std::vector<TFahrzeugtypmenge>& typeSets = AlleFahrzeugtypmengen();
  // A path through a closure is a last resort. With set 0 it is taken when at least one set has no
  // open path yet and could use this one; with a given set, only when that set has no open path.
  if (path->routeClosure != 0) {
    if (setNumber == 0) {
      bool needed = false;
      for (const TFahrzeugtypmenge& s : typeSets) {
        if (!HasOpenPath(list, s.number, originType) &&
            (s.number == 0 || !IsPathClosedForVehicleType(*path, s.number))) {
          needed = true;
          break;
        }
      }
      if (!needed) return -1;
    } else if (HasOpenPath(list, setNumber, originType)) {
      return -1;
    }
  } else if (setNumber != 0) {
    // The new path is free of closures, so a stopgap path through a closure is no longer needed
    // for this set. With set 0 the same is done below for each set that may use the new path.
    replaceRouteClosurePath(list, originType, setNumber);
  } else {
    for (const TFahrzeugtypmenge& s : typeSets) {
      if (s.number == 0 || !IsPathClosedForVehicleType(*path, s.number)) replaceRouteClosurePath(list, originType, s.number);
    }
  }
  int unmarked = 0;
  for (auto& other : list) {
    // A marked path is on its way out, so it neither blocks an equal new one nor counts. Three
    // paths with one marked give 2 here and a result of 3.
    if (other->markedForRemoval) continue;
    if (sameEdges(*other, *path)) {
      if (existing) *existing = other.get();
      return 0;
    }
    ++unmarked;
  }
  // The reference stays good after the move, since the path itself keeps its address when the list
  // takes it over.
  TWeg& inserted = *path;
  inserted.originType = originType;
  inserted.originNumber = originNumber;
  inserted.destinationLotNumber = lotNumber;
  MirrorPath(inserted, sets.pathManager);
  // The new number is stored in the destination only after the append has worked, so a failed
  // append uses up no number.
  inserted.number = destination->lastPathNumber + 1;
  if (!WegAnhaengen(list, std::move(path))) return -1;
  destination->lastPathNumber = inserted.number;
  return unmarked + 1;
}

// Runs the whole search for one interval and gives true when a pass has changed the path sets.
// Without a graph the passes are left out, but the event, the sweep and the clearing of the status
// line still happen.
bool NeueWegeSetzen(PathSets& sets, const PathSearchContext& context, uint32_t interval,
                    PathSearchCounters* lotCounters, PathSearchCounters* decisionCounters) {
  if (sets.lots.empty()) {
    ZUtils::PostAssertWithMessage("no parking lots", kModule, __LINE__, "bool NeueWegeSetzen(...)");
  }
  zolvan::app::statusln_text(ZMessaging::Message(true, L"Kurzwegsuche..."), kLeftAligned, kActivityField);
  zolvan::app::statusln_text(ZMessaging::Message1<uint32_t>(L"%u%%", 0u), kLeftAligned, kProgressField);
  ::LogDebug(L"Start allgemeine Routensuche.");

  // Counted the way searchFrom goes through them, start edges times end edges. Two lots with 2
  // start edges and 1 end edge each give 4, a decision with 1 start edge adds 2, and two sets
  // other than 0 make a total of 12. Zone and demand are not looked at, so relations skipped later
  // are included.
  uint64_t relations = 0;
  for (const auto& origin : sets.lots) {
    for (const auto& target : sets.lots) {
      if (target.get() != origin.get()) relations += origin->startEdges.size() * target->endEdges.size();
    }
  }
  for (const auto& origin : sets.decisions) {
    for (const auto& target : sets.lots) relations += origin->startEdges.size() * target->endEdges.size();
  }
  const std::vector<TFahrzeugtypmenge>& typeSets = AlleFahrzeugtypmengen();
  if (typeSets.empty()) {
    ZUtils::PostAssertWithMessage("no vehicle-type sets", kModule, __LINE__, "bool NeueWegeSetzen(...)");
  }
  uint64_t total = 0;
  for (const TFahrzeugtypmenge& set : typeSets) {
    if (set.number != 0) total += relations;
  }

  bool changed = false;
  uint32_t progress = 0;
  PathSearchCounters lots;
  PathSearchCounters decisions;
  if (context.graph) {
    for (const TFahrzeugtypmenge& set : typeSets) {
      // Set 0 gets no pass of its own, just as it was left out of the total.
      if (set.number == 0) continue;
      // The costs must be in place before the search, which reads the edge values while it runs.
      if (context.edgeCosts) context.edgeCosts(set, interval);
      // With |= the search runs even when `changed` is already true; a short-circuit || would skip
      // the remaining sets. The total is capped to fit 32 bits.
      changed |= SearchAllRelations(sets, context, static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)),
                                    progress, set.number, lots, decisions, nullptr);
    }
    changed |= SearchWithPenalizedCosts(sets, context, interval,
                                        static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)), progress, lots,
                                        decisions);
  }
  CNodeGraphEvents::PathsCreated();
  // Sweeping waits until all passes are done, as they still go through the lists.
  SweepMarkedPaths(sets);
  ::LogDebug(L"Ende allgemeine Routensuche.");
  zolvan::app::statusln_clear(kProgressField);
  zolvan::app::statusln_clear(kActivityField);
  if (lotCounters) *lotCounters = lots;
  if (decisionCounters) *decisionCounters = decisions;
  return changed;
}

}  // namespace zolvan::assignment
