/*
 * Finds the points upstream of real parking lots where vehicles choose a parking space, and builds
 * a routing decision with routes at these points. Lots outside a group are handled one at a time,
 * then the groups. For both, positions are calculated first by walking the node graph backwards
 * over a lot's decision distance, and decisions are then created from those positions by
 * shortest-path searches. A group of several lots also needs its connector ends flagged before the
 * walk, because the walk and the later merging of nearby points both read these flags. The flags
 * and the connector cache last for one group, while the decisions gather in a list shared by the
 * whole run.
 */
#include "assignment/parking_space_decisions.h"

#include "services/runtime_warnings.h"
#include "assignment/path_sets.h"
#include "demand/demand.h"
#include "core/message.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/opcore/link_graph.h"
#include "platform/opcore/node_graph.h"
#include "platform/opcore/link_sequence.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/internal_parking_space_decision.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

namespace zolvan::assignment {
namespace {

constexpr const char* kModule = "parkspace";
// Two points on one link closer than this are the same point, m.
constexpr double kSamePointM = 0.001;

bool isRealLot(const CParkingLot& lot) { return lot.GetType() == ParkingLotTypeRealParkingSpace; }

// The bool in the key picks the end of the connector: true is where it meets its destination link,
// false is where it leaves its origin link. A missing map and a missing entry both give 0, so a
// lone lot searched without flags meets no barrier.
int32_t flagsOf(const RelevanceMap* relevance, const CLink* connector, bool toEnd) {
  if (!relevance) return 0;
  auto it = relevance->find({connector, toEnd});
  return it == relevance->end() ? 0 : it->second;
}

// Whether a lot lies on `link` that is not a lot of real spaces of `group`.
bool carriesForeignLot(const CNetworkBase& network, uint32_t group, const CLink& link) {
  // A lot of real spaces in another group or in none counts as foreign, and so does a lot of the
  // same group that is not of real spaces.
  for (const CParkingLot& lot : network.GetManager<CParkingLot>())
    if (lot.GetLink() == &link && !(isRealLot(lot) && lot.IsInGroup(group))) return true;
  return false;
}

void warnNoDecision(const CParkingLot& lot) {
  const std::wstring format = Translator::GetTranslated(
      std::wstring(L"Parkplatz %lu kann nicht für dynamische Umlegung verwendet werden. Bitte überprüfen Sie die "
                   L"Streckenfolge stromaufwärts vom Parkplatz."));
  const ZMessaging::detail::FormatArg args[] = {ZMessaging::detail::FormatArg(lot.GetNo())};
  app::WriteRuntimeWarning(ZMessaging::detail::FormatText(format, std::span<const ZMessaging::detail::FormatArg>(args)));
}

// A point's route to one of its own lots could not be found: the lot is
// named so the user can look at the links between the point and the lot.
void warnNoRoute(const tpos& point, const CParkingLot& lot) {
  const std::wstring format = Translator::GetTranslated(
      std::wstring(L"Parking lot %lu \"%s\" cannot be reached from its parking space decision on link %lu at "
                   L"%.2f m. The decision gets no route to it."));
  const std::wstring name = ZUtils::Utf8ToWide(lot.name);
  // The arguments must keep the order and types of the placeholders: lot number, name, link
  // number, position.
  const ZMessaging::detail::FormatArg args[] = {
      ZMessaging::detail::FormatArg(static_cast<unsigned long>(lot.GetNo())),
      ZMessaging::detail::ToFormatArg(name),
      ZMessaging::detail::FormatArg(static_cast<unsigned long>(point.link->GetNo())),
      ZMessaging::detail::FormatArg(point.position)};
  app::WriteRuntimeWarning(ZMessaging::detail::FormatText(format, std::span<const ZMessaging::detail::FormatArg>(args)));
}

// The edges leading into `edge` whose segments continue upstream: the turns
// into an edge between nodes, the edges into a turn.
const std::vector<TLink*>& predecessorsOf(const TLink& edge) {
  return edge.fromNode != edge.toNode ? edge.incomingTurns : edge.precedingEdges;
}

// One connector of a group link's walk, downstream of where the walk began:
// false ends the walk over the link.
bool treatConnector(const CNetworkBase& network, CLink& connector, bool entering, LinkWorklist& worklist,
                    RelevanceMap& relevance, uint32_t group) {
  // A leaving connector does not end the walk, since the link goes on beyond it.
  if (!entering) {
    CalculateParkingSpaceDecisionPositions_MarkOutboundConnector(network, connector, worklist, relevance, group);
    return true;
  }
  // An entering connector without an entry is marked as reached and stops the walk, because
  // traffic from elsewhere may join there. If the group's own traffic is later found to use it,
  // MarkOutboundConnector sees the Boundary mark and queues the link again. If FromGroup was set
  // first, both flags are combined here and the walk simply goes on.
  auto it = relevance.find({&connector, true});
  if (it == relevance.end()) {
    relevance[{&connector, true}] = Boundary;
    return false;
  }
  if (it->second & FromGroup) it->second = FromGroup | Boundary;
  return true;
}

}  // namespace

// Ordering by number instead of address makes the order of a sorted container the same from run to
// run. Two links with the same number would count as one entry.
bool ByLinkNumber::operator()(const CLink* a, const CLink* b) const { return a->GetNo() < b->GetNo(); }

// Without trip chains and matrices there is nothing to do, and that counts as success. The groups
// and the decision list belong to the parking lot handler, so the decisions outlive this call. A
// missing handler is asserted but still gives true, so false means that a route was missing.
bool calculate_all_parking_space_decisions(CNetwork& network, const NodeGraph& graph, const PathSets& sets) {
  const CDynamicAssignment& settings = network.GetDynamicAssignment();
  if (!settings.useTripChains && !settings.useMatrices) return true;
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  simdata::CParkingLotSimDataHandlerImpl* handler = registry ? registry->GetParkingLotSimDataHandler() : nullptr;
  if (!handler) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return true;
  }
  return CreateAllParkingSpaceDecisions(network, graph, sets, handler->Groups(), handler->InternalDecisions());
}

bool CreateAllParkingSpaceDecisions(
    CNetwork& network, const NodeGraph& graph, const PathSets& sets,
    const std::map<uint32_t, std::vector<CParkingLot*>>& groups,
    std::vector<std::unique_ptr<simdata::CVehicleInternalRoutingDecisionRealParkingSpace>>& decisions) {
  const ParkingSpaceDecisionContext context{network, graph, sets};
  std::list<tpos> positions;
  // A lot whose route is missing has been reported; the others still get
  // their decisions.
  bool allRoutes = true;
  for (CParkingLot& lot : network.GetManager<CParkingLot>()) {
    // Grouped lots are left out here because they are handled together in the loop over the groups
    // below; otherwise they would get decisions twice.
    if (!isRealLot(lot) || !lot.HasZone() || lot.IsInGroup()) continue;
    CalculateParkingSpaceDecisionPositions(context, positions, {&lot});
    // The test for an empty list keeps a lot without any point, which has already been warned
    // about, from raising the internal error for an empty position list.
    if (!positions.empty() && !CreateParkingSpaceDecisionsAndRoutes(network, positions, 0, nullptr, decisions))
      allRoutes = false;
  }
  for (const auto& [group, lots] : groups) {
    CalculateParkingSpaceDecisionPositions(context, positions, lots);
    if (!positions.empty() && !CreateParkingSpaceDecisionsAndRoutes(network, positions, group, &lots, decisions))
      allRoutes = false;
  }
  return allRoutes;
}

// The result is true on every path, even after the internal error, so callers must look at whether
// `positions` is empty. Earlier contents are cleared, which lets one list serve several calls.
bool CalculateParkingSpaceDecisionPositions(const ParkingSpaceDecisionContext& context, std::list<tpos>& positions,
                                            const std::vector<CParkingLot*>& lots) {
  positions.clear();
  if (lots.empty()) {
    ZUtils::PostAssertWithMessage(
        std::string("Internal error: CalculateParkingSpaceDecisionPositions(...) must not be called with an empty "
                    "parking lot list <parkingLots>."),
        kModule, __LINE__, __PRETTY_FUNCTION__);
    return true;
  }
  // A single lot needs neither flags nor merging, even if it is the sole member of a group.
  if (lots.size() == 1) {
    search_parkspace_decisions_upstream(context, positions, *lots.front(), nullptr);
    if (positions.empty()) warnNoDecision(*lots.front());
    return true;
  }
  ConnectorCache cache;
  RelevanceMap relevance;
  // The flags depend on all lots of the group, so they must be complete before the first lot is
  // searched.
  CalculateParkingSpaceDecisionPositions_SetIrrelevantFlags(context.network, lots, relevance, cache);
  for (CParkingLot* lot : lots) {
    // Each lot searches into its own list. The search drops a point it already knows together with
    // its lot, so with a shared list a second lot deciding at the same place would be lost. It
    // also shows which lot found nothing.
    std::list<tpos> own;
    search_parkspace_decisions_upstream(context, own, *lot, &relevance);
    if (own.empty())
      warnNoDecision(*lot);
    else
      positions.splice(positions.end(), own);
  }
  // The order matters, since points absorb others in turn and so decide which ones remain.
  positions.sort();  // stable
  // Merging removes only points other than the one merged into, so the
  // walk's own place stays valid.
  for (auto it = positions.begin(); it != positions.end(); ++it)
    CalculateParkingSpaceDecisionPositions_MergeDownstream(context.network, *it, *it->link, it->position, 0.0,
                                                           positions, cache, relevance);
  return true;
}

// Builds one decision per point that reaches at least one of its own lots, then offers it further
// lots of the group that are near enough. The result is false when a point has no route to one of
// its own lots; a missing route to a further lot is passed over silently.
bool CreateParkingSpaceDecisionsAndRoutes(
    CNetwork& network, const std::list<tpos>& positions, uint32_t group, const std::vector<CParkingLot*>* groupLots,
    std::vector<std::unique_ptr<simdata::CVehicleInternalRoutingDecisionRealParkingSpace>>& decisions) {
  if (positions.empty())
    ZUtils::PostAssertWithMessage(
        std::string("Internal error: CreateParkingSpaceDecisionsAndRoutes(...) must not be called with an empty "
                    "position list <vpos>."),
        kModule, __LINE__, __PRETTY_FUNCTION__);
  // Static, so that the reference handed to the decisions stays valid after this call when there
  // is no registry.
  static std::vector<kernel::TFahrzeug*> noRegistryMarkers;
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  std::vector<kernel::TFahrzeug*>& markers = registry ? registry->DecisionMarkerList() : noRegistryMarkers;
  const GGraph ways(network);
  // The way from the point to the lot's start as a link sequence; null when there is none.
  auto routeTo = [&](const tpos& point, const CParkingLot& lot, double* length) -> TStreckenfolge* {
    std::vector<CLink*> path;
    double cost = 0.0;
    if (!ways.ComputeShortestPath(point.link, point.position, lot.GetLink(), lot.GetStartPosition(), path, cost))
      return nullptr;
    // The path cost is used as a length in metres and compared with the decision distance below.
    if (length) *length = cost;
    if (path.empty()) return nullptr;
    TStreckenfolge* sequence = CreateLinkSequence(path);
    if (sequence) BerechneStreckenfolge(sequence, true);
    return sequence;
  };
  bool allRoutes = true;
  for (const tpos& point : positions) {
    if (!point.link) continue;
    // Numbers continue over all lots and groups because the list is shared. With 4 decisions in it
    // the next one gets 5; if that one ends up without routes it is dropped, and the next point
    // gets 5 again.
    auto decision = std::make_unique<simdata::CVehicleInternalRoutingDecisionRealParkingSpace>(
        *point.link, point.position, markers, static_cast<uint32_t>(decisions.size() + 1));
    std::size_t routes = 0;
    for (CParkingLot* lot : point.lots) {
      TStreckenfolge* sequence = routeTo(point, *lot, nullptr);
      if (!sequence) {
        warnNoRoute(point, *lot);
        allRoutes = false;
        continue;
      }
      decision->AddRoute(*lot, sequence);
      ++routes;
    }
    // A decision that leads nowhere would only hold vehicles up.
    if (routes == 0) continue;
    // Moving the pointer into the list does not move the decision itself, so this reference stays
    // valid for adding more routes.
    simdata::CVehicleInternalRoutingDecisionRealParkingSpace& added = *decision;
    decisions.push_back(std::move(decision));
    // Nothing is left to add for a lot without a group, or when every lot of the group already has
    // a route.
    if (group == 0 || !groupLots || routes >= groupLots->size()) continue;
    for (CParkingLot* lot : *groupLots) {
      if (added.HasRouteTo(*lot)) continue;
      double length = 0.0;
      TStreckenfolge* sequence = routeTo(point, *lot, &length);
      if (!sequence) continue;
      // A further lot may lie beyond its own decision distance by up to the merge distance, since
      // merging can shift a decision upstream by less than that.
      if (length <= lot->GetDecisionDistance() + kParkingSpaceMergeDistanceM)
        added.AddRoute(*lot, sequence);
      else
        FreigebenStreckenfolge(sequence);
    }
  }
  return allRoutes;
}

// Starts one walk per destination edge of the lot, so the edges in its path set must have been
// filled before. A lot without a path set, or with closed edges only, leaves the list empty.
void search_parkspace_decisions_upstream(const ParkingSpaceDecisionContext& context, std::list<tpos>& positions,
                                         CParkingLot& lot, const RelevanceMap* relevance) {
  const CParkingLotPathDynamicData* set = context.sets.FindLot(lot.GetNo());
  if (!set) return;
  for (uint32_t number : set->endEdges) {
    const TLink* edge = context.graph.LinkNr(number);
    if (!edge) {
      ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      continue;
    }
    if (edge->closed) continue;
    // Every destination edge is a separate way to the lot, so the distance starts again at zero.
    double accumulated = 0.0;
    search_parkspace_decisions_upstream_rec(context, positions, *edge, lot, lot.GetLink(), lot.GetStartPosition(),
                                            lot.GetDecisionDistance(), accumulated, relevance);
  }
}

// Walks upstream edge by edge until `distance` is used up, branching at every open predecessor, so
// one lot can get several points. `accumulated` is the distance already covered from the lot. A
// null `startLink` means the edge is entered at its downstream end.
void search_parkspace_decisions_upstream_rec(const ParkingSpaceDecisionContext& context, std::list<tpos>& positions,
                                             const TLink& edge, CParkingLot& lot, const CLink* startLink,
                                             double startPosition, double distance, double& accumulated,
                                             const RelevanceMap* relevance) {
  if (edge.closed) ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
  tpos found =
      search_pos_on_segments(&edge.segments, lot, startLink, startPosition, distance, accumulated, relevance);
  if (found.link) {
    // Branches that join again upstream, or several destination edges, can lead to the same place.
    // The list holds points of this one lot, so dropping the repeat loses nothing.
    const bool known = std::any_of(positions.begin(), positions.end(), [&](const tpos& p) {
      return p.link == found.link && std::fabs(p.position - found.position) < kSamePointM;
    });
    if (!known) positions.push_back(std::move(found));
    return;
  }
  for (const TLink* predecessor : predecessorsOf(edge)) {
    if (!predecessor || predecessor->closed) continue;
    if (predecessor->segments.empty()) {
      ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      continue;
    }
    // The call below adds to `accumulated`; restoring it afterwards lets each sibling branch start
    // from the same distance.
    const double reached = accumulated;
    search_parkspace_decisions_upstream_rec(context, positions, *predecessor, lot, nullptr,
                                            predecessor->segments.back().toPos, distance, accumulated, relevance);
    accumulated = reached;
  }
}

// Covers one edge from its downstream end and returns the point lying `distance` upstream of the
// lot, or a result with a null link if there is none here. In that case `accumulated` keeps what
// was covered, for the caller to carry on to the preceding edges.
tpos search_pos_on_segments(const std::vector<TLinkSection>* segments, CParkingLot& lot, const CLink* startLink,
                            double startPosition, double distance, double& accumulated,
                            const RelevanceMap* relevance) {
  tpos result;
  if (!segments) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return result;
  }
  // Most downstream first.
  std::vector<const TLinkSection*> upstream;
  for (auto it = segments->rbegin(); it != segments->rend(); ++it) upstream.push_back(&*it);
  if (upstream.empty()) return result;
  std::size_t start = 0;
  if (startLink) {
    auto it = std::find_if(upstream.begin(), upstream.end(), [&](const TLinkSection* s) {
      // The lower bound is exclusive, so a lot exactly at the joint of two segments of a link
      // belongs to the upstream one.
      return s->link == startLink && s->fromPos < startPosition && startPosition <= s->toPos;
    });
    if (it == upstream.end()) return result;
    start = static_cast<std::size_t>(it - upstream.begin());
  }
  auto place = [&](const TLinkSection& s) {
    result.link = const_cast<CLink*>(s.link);
    // `accumulated` reaches back to the segment's start, so the surplus over `distance` is
    // measured forward from there. With a lot at 20 on a segment from 0 and a distance of 50, 20
    // is covered; the segment before it, 0 to 100, brings this to 120, and the point lies at 120 -
    // 50 = 70, which is 30 before that segment's end.
    result.position = s.fromPos + accumulated - distance;
    result.lots.insert(&lot);
    return result;
  };
  accumulated += startPosition - upstream[start]->fromPos;
  if (distance <= accumulated) return place(*upstream[start]);
  for (std::size_t i = start + 1; i < upstream.size(); ++i) {
    const TLinkSection& s = *upstream[i];
    const CLink* previous = upstream[i - 1]->link;
    // Flags matter where the walk changes links; two segments of the same link pass without a
    // test.
    if (relevance && s.link != previous && s.link && previous) {
      // Backwards into a connector that ends on the link: it comes from the group's area.
      if (s.link->IsConnector() && (flagsOf(relevance, s.link, true) & FromGroup)) return result;
      // Backwards off a connector onto the link where it starts: the area's boundary.
      if (!s.link->IsConnector() && previous->IsConnector() && (flagsOf(relevance, previous, false) & Boundary))
        return result;
    }
    accumulated += s.toPos - s.fromPos;
    if (accumulated >= distance) return place(s);
  }
  return result;
}

// Lists the connectors that end or start on `link` in downstream order, with true for those ending
// there. All links of the network are scanned twice, so the result is cached per link, including
// an empty one.
const ConnectorList& CalculateParkingSpaceDecisionPositions_GetConnectors(const CNetworkBase& network,
                                                                          ConnectorCache& cache, const CLink& link) {
  auto [it, inserted] = cache.try_emplace(&link);
  if (!inserted) return it->second;
  ConnectorList& list = it->second;
  for (CLink& connector : network.GetLinkManager())
    if (connector.IsConnector() && connector.GetToLink() == &link) list.emplace_back(&connector, true);
  for (CLink& connector : network.GetLinkManager())
    if (connector.IsConnector() && connector.GetFromLink() == &link) list.emplace_back(&connector, false);
  // Entering connectors were added first and the sort is stable, so at equal positions an entering
  // connector comes before a leaving one and can stop a walk ahead of it.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    const double pa = a.second ? a.first->GetToX() : a.first->GetFromX();
    const double pb = b.second ? b.first->GetToX() : b.first->GetFromX();
    return pa < pb;
  });
  return list;
}

// Flags the connector ends around the lots by walking downstream from each lot, then over links
// queued on the way. All lots must belong to the group of the first one, since its number decides
// which lots count as foreign.
void CalculateParkingSpaceDecisionPositions_SetIrrelevantFlags(const CNetworkBase& network,
                                                               const std::vector<CParkingLot*>& lots,
                                                               RelevanceMap& relevance, ConnectorCache& cache) {
  if (lots.empty()) return;
  const uint32_t group = lots.front()->group;
  LinkWorklist worklist;
  for (CParkingLot* lot : lots) {
    if (!isRealLot(*lot))
      ZUtils::PostAssertWithMessage(
          "Internal error: Parking lot " + std::to_string(lot->GetNo()) +
              " is no real parking space (CalculateParkingSpaceDecisionPositions_SetIrrelevantFlags).",
          kModule, __LINE__, __PRETTY_FUNCTION__);
    CLink* link = lot->GetLink();
    if (!link || link->GetNumLanes() != 1) continue;
    if (link->IsConnector()) {
      CalculateParkingSpaceDecisionPositions_MarkOutboundConnector(network, *link, worklist, relevance, group);
      continue;
    }
    for (const auto& [connector, entering] : CalculateParkingSpaceDecisionPositions_GetConnectors(network, cache, *link)) {
      const double at = entering ? connector->GetToX() : connector->GetFromX();
      // Connectors upstream of the lot's start are passed over, as traffic from the lot does not
      // reach them on this link.
      if (at < lot->GetStartPosition()) continue;
      if (!treatConnector(network, *connector, entering, worklist, relevance, group)) break;
    }
  }
  // The loop ends because flags are added but not removed: a connector's end changes from Boundary
  // alone to both flags at most once, and only that change queues a link.
  while (!worklist.empty()) {
    CLink* link = *worklist.begin();
    worklist.erase(worklist.begin());
    if (link->IsConnector()) {
      ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
      continue;
    }
    // Traffic from a vehicle input or a foreign lot does not come from the group, so such a link
    // is not walked.
    if (demand::LinkHasVehicleInput(*link) || carriesForeignLot(network, group, *link)) continue;
    const ConnectorList& connectors = CalculateParkingSpaceDecisionPositions_GetConnectors(network, cache, *link);
    if (connectors.empty()) continue;
    // A link whose most upstream connector enters it without any mark is not walked either.
    if (connectors.front().second && !relevance.contains({connectors.front().first, true})) continue;
    for (const auto& [connector, entering] : connectors)
      if (!treatConnector(network, *connector, entering, worklist, relevance, group)) break;
  }
}

// Marks the start of a connector that the walk can leave by, and passes the group's origin on to
// its far end. A foreign lot on the connector stops this, so the start is marked but the end does
// not get FromGroup.
void CalculateParkingSpaceDecisionPositions_MarkOutboundConnector(const CNetworkBase& network, CLink& connector,
                                                                  LinkWorklist& worklist, RelevanceMap& relevance,
                                                                  uint32_t group) {
  relevance[{&connector, false}] = Boundary;
  if (carriesForeignLot(network, group, connector)) return;
  auto it = relevance.find({&connector, true});
  if (it == relevance.end()) {
    relevance[{&connector, true}] = FromGroup;
  } else if (it->second == Boundary) {
    // A walk on the destination link was stopped at this connector earlier. Now that it is known
    // to carry the group's traffic, the link is queued so that the walk can continue past it.
    it->second = FromGroup | Boundary;
    if (CLink* to = connector.GetToLink()) worklist.insert(to);
  }
}

// Lets `target` absorb the points that follow within the merge distance on its link and on
// connectors leaving it. `distanceSoFar` is passed by value, so the length of a branch does not
// count towards the rest of the link. A connector is covered to its end and not followed onto the
// next link.
void CalculateParkingSpaceDecisionPositions_MergeDownstream(const CNetworkBase& network, tpos& target, CLink& link,
                                                            double position, double distanceSoFar,
                                                            std::list<tpos>& positions, ConnectorCache& cache,
                                                            const RelevanceMap& relevance) {
  if (link.IsConnector()) {
    CalculateParkingSpaceDecisionPositions_MergeOnSection(link, position, distanceSoFar, link.GetLength(), target,
                                                          positions);
    return;
  }
  double at = position;
  for (const auto& [connector, entering] : CalculateParkingSpaceDecisionPositions_GetConnectors(network, cache, link)) {
    if (!(distanceSoFar < kParkingSpaceMergeDistanceM)) break;
    const double place = entering ? connector->GetToX() : connector->GetFromX();
    if (place <= at) continue;
    CalculateParkingSpaceDecisionPositions_MergeOnSection(link, at, distanceSoFar, place, target, positions);
    at = place;
    if (entering) {
      // Vehicles entering here from outside the group's area have not passed `target`, so points
      // further downstream must keep their own decisions.
      if (!(flagsOf(&relevance, connector, true) & FromGroup)) break;
    } else {
      CalculateParkingSpaceDecisionPositions_MergeDownstream(network, target, *connector, 0.0, distanceSoFar,
                                                             positions, cache, relevance);
    }
  }
}

// Moves the lots of the points in the section to `target` and removes those points. The section
// includes `from` but not `to`, so a point on a joint belongs to the following section.
void CalculateParkingSpaceDecisionPositions_MergeOnSection(const CLink& link, double from, double& distanceSoFar,
                                                           double to, tpos& target, std::list<tpos>& positions) {
  for (auto it = positions.begin(); it != positions.end();) {
    // With `from` 30, `to` 70 and nothing covered before, a point at 45 is 15 away, and that is
    // compared with the merge distance.
    if (&*it != &target && it->link == &link && from <= it->position && it->position < to &&
        it->position - from + distanceSoFar < kParkingSpaceMergeDistanceM) {
      target.lots.insert(it->lots.begin(), it->lots.end());
      it = positions.erase(it);
    } else {
      ++it;
    }
  }
  // The section's full length counts whether or not a point was merged, so in the example above
  // the next section starts at 40.
  distanceSoFar += to - from;
}

}  // namespace zolvan::assignment
