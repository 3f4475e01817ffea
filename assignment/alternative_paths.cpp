/*
 * Finds further paths between origins and destination lots by making known routes dearer and
 * repeating the shortest path search. Costs live on the graph's edges, so each search changes
 * shared state and depends on the costs being set again before the next relation. An optional
 * stochastic pass scatters all edge costs at random; the defined searches then raise the edges of
 * the best known path step by step until a new path is accepted or the attempts run out. Results
 * are stored in the path sets, and the return values tell whether anything was added.
 */
#include "assignment/alternative_paths.h"

#include "assignment/edge_values.h"
#include "assignment/shortest_paths.h"
#include "core/message_log.h"
#include "demand/path_set_rows.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/distributions.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/random_number_generator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace zolvan::assignment {

namespace {

constexpr const char* kModule = "wege";
constexpr double kDefaultEdgeValue = 0.01;

using ZUtils::CSimpleRandomNumberGenerator;
using ZUtils::CUniformDistribution;

// Every edge and turn of the graph, by number.
template <class F>
void forEachEdge(const NodeGraph& graph, F f) {
  // Numbers start at 1 and may have gaps, so a number without an edge is skipped.
  const uint32_t count = graph.CountAllEdges();
  for (uint32_t number = 1; number <= count; ++number) {
    if (TLink* edge = graph.LinkNr(number)) f(*edge);
  }
}

void storeValues(const NodeGraph& graph, std::vector<double>& values) {
  // One slot more than there are edges lets the edge number serve as index; slot 0 and the slots
  // of missing edges stay 0.
  values.assign(graph.CountAllEdges() + 1, 0.0);
  forEachEdge(graph, [&](TLink& edge) {
    if (edge.number >= 0 && static_cast<std::size_t>(edge.number) < values.size()) {
      values[edge.number] = GetLinkWert(&edge);
    }
  });
}

// Runs the general search of all relations stochasticCount times per vehicle type set, each time
// on costs scattered further. The costs from before the scattering are kept in `base` and passed
// along.
bool searchStochastically(PathSets& sets, const PathSearchContext& context, uint32_t interval, uint32_t total,
                          uint32_t& progress, PathSearchCounters& lotCounters, PathSearchCounters& decisionCounters,
                          std::vector<double>& base) {
  const double spread = context.stochasticSpread;
  // A spread of 0.2 draws factors between 0.8 and 1.2.
  CUniformDistribution distribution(1.0 - spread, 1.0 + spread);
  // The seed moves with the whole simulation second, so searches at different times draw different
  // factors while a repeated run draws the same: seed 42 at 300.7 s gives 342. Negative times
  // count as 0, which keeps the conversion to unsigned defined.
  CSimpleRandomNumberGenerator generator(context.randomSeed +
                                         static_cast<uint32_t>(std::trunc(std::max(0.0, context.simulationSecond))));
  bool changed = false;
  for (const TFahrzeugtypmenge& set : AlleFahrzeugtypmengen()) {
    if (set.number == 0) continue;
    SetLinkValueMode(0, 0);
    if (context.edgeCosts) context.edgeCosts(set, interval);
    storeValues(*context.graph, base);
    ::LogDebug(L"Start alternative path search with stochastic edge penalization.");
    for (uint32_t s = 1; s <= context.stochasticCount; ++s) {
      LogDebug(L"Short path search number %d.", static_cast<int>(s));
      // The factors accumulate over the searches of a set: its costs are
      // not computed again in between.
      forEachEdge(*context.graph, [&](TLink& edge) {
        // An edge at 10 that draws 1.1 and then 0.9 stands at 11 in the first search and at 9.9 in
        // the second.
        SetLinkWert(&edge, GetLinkWert(&edge) * distribution.Sample(generator));
      });
      // The |= evaluates its right side even when `changed` is already true, so no search is
      // skipped; || would stop after the first success.
      changed |=
          SearchAllRelations(sets, context, total, progress, set.number, lotCounters, decisionCounters, &base);
    }
    ::LogDebug(L"End alternative path search with stochastic edge penalization.");
  }
  return changed;
}

// Sets the costs of `set` and runs one alternative search with them.
bool searchOneRelation(PathSets& sets, const PathSearchContext& context, uint32_t interval,
                       const TFahrzeugtypmenge& set, const AlternativeSearchDefinition& definition,
                       CPathDynamicData& origin, uint32_t lotNumber, const std::vector<double>& base,
                       std::vector<double>& setCosts) {
  // The preceding search leaves its raised values on the edges, so the costs are computed anew for
  // each relation and set. The copy in setCosts must be taken before the search starts raising
  // them.
  SetLinkValueMode(0, 0);
  if (context.edgeCosts) context.edgeCosts(set, interval);
  storeValues(*context.graph, setCosts);
  return alternative_path_search(sets, context, origin, definition.decisionNumber, lotNumber, set.number,
                                 definition.factor, definition.searches, base, setCosts);
}

bool hasEndEdges(const CParkingLotPathDynamicData& lot) { return !lot.endEdges.empty(); }

// Uses the values now on the edges, so the same path gets dearer as the search raises them.
double pathValue(const TWeg& path) {
  double sum = 0.0;
  for (const TListeLinks* e = path.edges; e; e = e->next) sum += GetLinkWert(e->pathLink);
  return sum;
}

// Formats like the debug log does, for the messages with many values.
template <class... Args>
void debug(const wchar_t* format, Args... args) {
  LogDebug(std::wstring(format), args...);
}

}  // namespace

// Each attempt raises the cheapest known path and searches again; true means that at least one new
// path was stored. Raised edge values are left on the graph, so the caller must reset them before
// searching another relation.
bool alternative_path_search(PathSets& sets, const PathSearchContext& context, CPathDynamicData& origin,
                             uint32_t decisionNumber, uint32_t lotNumber, uint32_t setNumber, double factor,
                             uint32_t searches, const std::vector<double>& ratios,
                             const std::vector<double>& edgeValues) {
  constexpr const char* kSignature = "bool alternative_path_search(...)";
  // Decision number 0 marks a parking lot as origin. It selects the downcasts below, so `origin`
  // must really be of the matching type.
  const bool fromLot = decisionNumber == 0;
  uint32_t originNumber = decisionNumber;
  uint32_t originLink = 0;
  double originPosition = 0.0;
  if (fromLot) {
    const CParkingLot& lot = *static_cast<CParkingLotPathDynamicData&>(origin).lot;
    originNumber = lot.GetNo();
    originLink = lot.GetLink() ? lot.GetLink()->GetNo() : 0;
    originPosition = ParkingLotPathPosition(lot);
  } else {
    const auto& decision = static_cast<CDecisionPathDynamicData&>(origin);
    originLink = decision.link ? decision.link->GetNo() : 0;
    originPosition = decision.position;
  }
  const int32_t originType = fromLot ? kPathOriginParkingLot : kPathOriginDynamicDecision;
  TParkpZiel* destination = origin.FindDestination(lotNumber);
  CParkingLotPathDynamicData* target = sets.FindLot(lotNumber);
  // Checked before any edge is raised: on failure an assertion is posted and the costs stay as
  // they were.
  if (!destination || !target || !context.graph) {
    ZUtils::PostAssertWithMessage("destination lot without record", kModule, __LINE__, kSignature);
    return false;
  }
  const CParkingLot& lot = *target->lot;
  const uint32_t lotLink = lot.GetLink() ? lot.GetLink()->GetNo() : 0;
  const double lotPosition = ParkingLotPathPosition(lot);
  const unsigned long o = originNumber;
  const unsigned long b = lotNumber;
  if (fromLot) {
    debug(L"Start alternative path search for parking lot relation %lu-%lu:", o, b);
  } else {
    debug(L"Start alternative path search from dynamic routing decision %lu to parking lot %lu:", o, b);
  }
  const LinkWertSource value = [](const TLink& edge) { return GetLinkWert(&edge); };
  // Largest value per unit of length met on the best paths so far, over all attempts. The lowest
  // double as start lets the first edge with a length replace it.
  double ratio = -std::numeric_limits<double>::max();
  double raised = 1.0;  // factor to the power of the attempt
  bool success = false;
  // The loop ends by its breaks alone: no known path, success, or attempts used up.
  for (uint32_t k = 1;; ++k) {
    const TWeg* best = nullptr;
    double bestValue = 0.0;
    // Chosen anew in each attempt, since the raise may have made another known path the cheapest.
    // On equal values the earlier path wins.
    for (const auto& p : destination->paths) {
      const double v = pathValue(*p);
      if (!best || v < bestValue) {
        best = p.get();
        bestValue = v;
      }
    }
    // Without a known path there is nothing to raise, so the relation needs one from an earlier
    // search.
    if (!best) break;
    if (fromLot) {
      debug(L"Current best path for parking lot relation %lu-%lu with value %.2f path number %lu", o, b, bestValue,
            static_cast<unsigned long>(best->number));
    } else {
      debug(L"Current best path from dynamic routing decision %lu to parking lot %lu with value %.2f: %lu", o, b,
            bestValue, static_cast<unsigned long>(best->number));
    }
    for (const TListeLinks* e = best->edges; e; e = e->next) {
      TLink* edge = e->pathLink;
      const std::size_t n = static_cast<std::size_t>(std::max(0, edge->number));
      if (n < ratios.size() && edge->length > 0.0) ratio = std::max(ratio, ratios[n] / edge->length);
      // Raising only the best path lets others overtake it: with factor 1.5 a path of value 20
      // becomes 30 and loses to an unknown one of 28. Raises add up over the attempts, 10 to 15 to
      // 22.5, until the cap holds them.
      SetLinkWert(edge, std::min(GetLinkWert(edge) * factor, kMaxRaisedEdgeValue));
    }
    // Serves the log texts only. An edge that was not on each attempt's best path, or that hit the
    // cap, carries a smaller raise than this.
    raised *= factor;
    KurzwegControlBlockT block;
    SetLinkValueMode(0, 0);
    if (KurzwegInit(block, *context.graph, value, &sets)) {
      if (fromLot) {
        debug(L"Short path search number %i for parking lot relation %lu-%lu with edge evaluation setting factor %.2f",
              static_cast<int>(k), o, b, raised);
      } else {
        debug(L"Short path search number %i from dynamic routing decision %lu to parking lot %lu with edge "
              L"evaluation setting factor %.2f",
              static_cast<int>(k), o, b, raised);
      }
      // Every start edge gets its own search, and each can contribute at most one new path per
      // attempt.
      for (uint32_t start : origin.startEdges) {
        ZieleBelegen(block, target->endEdges);
        KurzWegRechnen(block, start);
        for (uint32_t end : target->endEdges) {
          const std::vector<TLink*> edges =
              GebeKurzweg(block, *context.graph, value, start, end, origin.onTurnEdge, target->onTurnEdge,
                          originLink, lotLink, originPosition, lotPosition);
          std::vector<uint32_t> numbers;
          for (const TLink* edge : edges) numbers.push_back(static_cast<uint32_t>(edge->number));
          std::unique_ptr<TWeg> path =
              BaueWeg(*context.graph, sets.settings, numbers, originLink, lotLink, originPosition, lotPosition);
          // No path could be built for this pair of edges; the next end edge is tried.
          if (!path) continue;
          if (context.detour && context.detourRegistry) {
            demand::NetworkPathSets& registry = *context.detourRegistry;
            // Paths refused as detours earlier are in the registry and are dropped here without
            // being judged again.
            if (registry.NSPFindPathSet(originType, originNumber, lotNumber, *path)) continue;
            TListeWege removed;
            // A refused path must be registered before it is reset. Known paths that the check
            // puts in `removed` are registered too, so that later searches do not bring them back.
            if (!AcceptDetour(*path, destination->paths, context.detourFactor, removed)) {
              registry.NSPAddPath(originType, originNumber, lotNumber, *path);
              path.reset();
            }
            for (const auto& old : removed) registry.NSPAddPath(originType, originNumber, lotNumber, *old);
            if (!path) continue;
          }
          std::vector<uint32_t> matched;
          // `matched` receives the numbers of the edges concerned, which are needed below if the
          // path is rejected. The closure number has to be on the path before it is handed over
          // for storing.
          if (const RouteClosure* closure =
                  FindRouteClosureOnPath(*path, originPosition, lotPosition, context.closures, &matched)) {
            path->routeClosure = closure->number;
          }
          // Negative means rejected because of a route closure, positive is the number of paths
          // after adding, and 0 adds nothing and moves on to the next end edge.
          const int result = CreateNewPath(sets, origin, originType, originNumber, lotNumber, path, setNumber);
          if (result < 0) {
            for (uint32_t number : matched) {
              TLink* edge = context.graph->LinkNr(number);
              if (!edge) {
                ZUtils::PostAssertWithMessage("edge number without record", kModule, __LINE__, kSignature);
                continue;
              }
              const double current = GetLinkWert(edge);
              // An edge still at the default value would hardly be deterred by a factor: 0.01
              // times 1.5 is 0.015. Such an edge, within 0.0001 of the default, gets a computed
              // cost instead.
              if (std::fabs(current - kDefaultEdgeValue) > 0.0001) {
                SetLinkWert(edge, current * factor);
                debug(L"Alternative short path with route closure found and rejected. Applying factor %.2f to edge "
                      L"%lu",
                      raised, static_cast<unsigned long>(number));
              } else if (context.edgeCostWith) {
                // Scales the highest value per length to this edge: a ratio of 2 and a length of
                // 50 pass 100 to the cost function.
                const double v = context.edgeCostWith(*edge, setNumber, ratio * edge->length);
                SetLinkWert(edge, v);
                debug(L"Alternative short path with route closure found and rejected. Applying value %.2f to edge "
                      L"%lu",
                      v, static_cast<unsigned long>(number));
              }
            }
          } else if (result > 0) {
            // With maxPaths 5 a sixth path triggers the removal, while a fifth is kept. The
            // comparison of paths is given the costs from before the raises, not the current edge
            // values.
            if (context.limitPaths && context.maxPaths < static_cast<uint32_t>(result)) {
              EliminateWorstPath(origin, lotNumber, &edgeValues);
            }
            success = true;
            break;  // the other start edges are still searched
          }
        }
      }
      KurzwegFree(block);
    }
    // The limit is tested after the attempt, so `searches` of 0 still makes one attempt, as 1
    // does.
    if (success || k >= std::max<uint32_t>(searches, 1)) break;
  }
  if (fromLot) {
    if (success) debug(L"Alternative path for parking lot relation %lu-%lu found.", o, b);
    debug(L"End alternative path search for parking lot relation %lu-%lu.", o, b);
  } else {
    if (success) debug(L"Alternative path from dynamic routing decision %lu to parking lot %lu found.", o, b);
    debug(L"End alternative path search from dynamic routing decision %lu to parking lot %lu.", o, b);
  }
  return success;
}

// Runs the stochastic pass first, then the defined searches from parking lots, then those from
// routing decisions. The counters and `progress` are only advanced by the stochastic pass.
bool SearchWithPenalizedCosts(PathSets& sets, const PathSearchContext& context, uint32_t interval, uint32_t total,
                              uint32_t& progress, PathSearchCounters& lotCounters,
                              PathSearchCounters& decisionCounters) {
  if (!context.graph) return false;
  std::vector<double> base(context.graph->CountAllEdges() + 1, 0.0);
  std::vector<double> setCosts(base.size(), 0.0);
  bool changed = false;
  if (context.stochastic) {
    changed |= searchStochastically(sets, context, interval, total, progress, lotCounters, decisionCounters, base);
  }
  const std::vector<TFahrzeugtypmenge>& typeSets = AlleFahrzeugtypmengen();
  for (const AlternativeSearchDefinition& definition : context.alternativeSearches) {
    if (definition.decisionNumber != 0) continue;
    for (const auto& from : sets.lots) {
      // A definition names zones, so it spreads over each pair of lots in them: 2 origin and 3
      // destination lots give 6 relations, times the vehicle type sets. Lots without start or end
      // edges cannot be searched and are left out.
      if (from->lot->GetZoneKey() != definition.originZone || from->startEdges.empty()) continue;
      for (const auto& to : sets.lots) {
        if (to->lot->GetZoneKey() != definition.destinationZone || !hasEndEdges(*to)) continue;
        for (const TFahrzeugtypmenge& set : typeSets) {
          if (set.number == 0) continue;
          // Without this callback every pair counts as having demand.
          if (context.hasNoDemand && context.hasNoDemand(*from->lot, *to->lot, set.number)) continue;
          changed |= searchOneRelation(sets, context, interval, set, definition, *from, to->lot->GetNo(), base,
                                       setCosts);
        }
      }
    }
  }
  for (const AlternativeSearchDefinition& definition : context.alternativeSearches) {
    if (definition.decisionNumber == 0) continue;
    CDecisionPathDynamicData* from = nullptr;
    for (const auto& d : sets.decisions) {
      // There is no break, so if several records carried the number the last would be used.
      if (d->decisionNumber == definition.decisionNumber) from = d.get();
    }
    // A definition whose decision has no record is skipped without a message.
    if (!from) continue;
    for (const auto& to : sets.lots) {
      if (to->lot->GetZoneKey() != definition.destinationZone || !hasEndEdges(*to)) continue;
      for (const TFahrzeugtypmenge& set : typeSets) {
        if (set.number == 0) continue;
        // The demand check of the first loop takes two lots and so has no counterpart here; every
        // non-zero set is searched.
        changed |=
            searchOneRelation(sets, context, interval, set, definition, *from, to->lot->GetNo(), base, setCosts);
      }
    }
  }
  return changed;
}

}  // namespace zolvan::assignment
