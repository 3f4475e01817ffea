/*
 * Derives a free speed for the edges of the node graph, and their lanes and capacity.
 * CalculateEdgePrTV0s drives the speeds: it tries the decisions and lots on an edge itself, then
 * those on the turns leading into it, and last passes on the highest speed of the edges before it.
 * These steps share the map speeds_, where a missing or non-positive entry means no speed yet.
 * GetEdgePrTV0 is meant to be read after that run; with nothing set it answers 50 km/h. Lanes and
 * capacity need no such run.
 */
#include "exchange/edge_speed.h"

#include "core/message_log.h"
#include "assignment/parking_lot_paths.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>

namespace zolvan::exchange {
namespace {

constexpr const char* kModule = "MervoExport";

bool isTurn(const TLink& edge) { return edge.fromNode == edge.toNode; }

// Unweighted mean over the entries that have a distribution; the others are skipped rather than
// counted as 0. With quantiles 50 and 60 and a third entry without a distribution the result is
// 55.
template <class Entries>
double meanQuantile(const Entries& entries) {
  double sum = 0.0;
  int count = 0;
  for (const auto& entry : entries)
    if (const CDesSpeedDistribution* distribution = entry->desSpeedDistr.get()) {
      sum += distribution->Quantile(kSpeedQuantile);
      ++count;
    }
  return count > 0 ? sum / count : kDefaultEdgeSpeedKmh;
}

// The decisions and lots of the sections. A decision lies on a section when
// its position is inside it; a lot (zone connector or abstract lot with a
// relative flow) when it starts there, as the assignment counts its lots.
struct SectionObjects {
  std::set<const CDesSpeedDecision*> decisions;
  std::set<const CParkingLot*> lots;
};

// Both bounds of a section count as inside, so a decision where two sections of one link meet is
// found twice; the set keeps it once.
SectionObjects objectsOnSections(const CNetworkBase& network, const TLink& edge) {
  SectionObjects found;
  for (const TLinkSection& s : edge.segments) {
    if (!s.link) continue;
    for (const CDesSpeedDecision& d : network.GetManager<CDesSpeedDecision>())
      if (d.GetLink() == s.link && d.GetPosition() >= s.fromPos && d.GetPosition() <= s.toPos) found.decisions.insert(&d);
  }
  std::vector<std::tuple<const CLink*, double, double>> sections;
  for (const TLinkSection& s : edge.segments)
    if (s.link) sections.emplace_back(s.link, s.fromPos, s.toPos);
  std::set<uint32_t> lotNumbers;
  demand::CollectParkingLotsOnLinkSections(network, sections, lotNumbers);
  for (const uint32_t number : lotNumbers)
    if (const CParkingLot* lot = network.GetManager<CParkingLot>().GetNoThrow(number)) found.lots.insert(lot);
  return found;
}

double lotMiddle(const CParkingLot& lot) { return lot.GetStartPosition() + lot.GetLength() / 2.0; }

}  // namespace

// Adds up the lengths of the sections before the match, including those without a link. With
// sections 100 to 300 on link 1 and 0 to 50 on link 2, position 20 on link 2 lies at 200 + 20 =
// 220 m. The first matching section wins.
double EdgePositionOf(const TLink& edge, uint32_t linkNumber, double position) {
  double sum = 0.0;
  for (const TLinkSection& s : edge.segments) {
    if (s.link && s.link->GetNo() == linkNumber && position >= s.fromPos && position <= s.toPos)
      return sum + (position - s.fromPos);
    sum += s.toPos - s.fromPos;
  }
  return -1.0;
}

// An element whose pointer is null gets the default. An unknown type gives 0, which adds no travel
// time where several elements are summed.
double CalculateEdgeDataSpeedKmh(const EdgeDataT& element) {
  switch (element.type) {
    case kElementDesSpeedDecision:
      return element.decision ? meanQuantile(element.decision->vehClassDesSpeeds) : kDefaultEdgeSpeedKmh;
    case kElementParkingLot:
      return element.lot ? meanQuantile(element.lot->vehClassDesSpeeds) : kDefaultEdgeSpeedKmh;
    default:
      ZUtils::PostAssertWithMessage(L"Internal error: unknown object type!", kModule, __LINE__, __PRETTY_FUNCTION__);
      return 0.0;
  }
}

double CalculateEdgeSpeedFromElements(const TLink& edge, const std::vector<EdgeDataT>& elements) {
  if (elements.empty()) return -1.0;
  if (elements.size() == 1) return CalculateEdgeDataSpeedKmh(elements.front());
  // The elements must come sorted by position, or a stretch gets a negative length. The first
  // stretch starts at 0, not at the first element, and the last one ends with the edge. For 1000 m
  // with 50 km/h at 200 m and 100 km/h at 600 m: 0.6 / 50 + 0.4 / 100 = 0.016 h, hence 62.5 km/h.
  double time = 0.0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const double start = i == 0 ? 0.0 : elements[i].position;
    const double end = i + 1 < elements.size() ? elements[i + 1].position : edge.length;
    const double speed = CalculateEdgeDataSpeedKmh(elements[i]);
    // A distribution of 0 km/h would make the stretch endless; it adds no time
    // rather than a division by zero.
    if (speed > 0.0) time += (end - start) * kKmPerMetre / speed;
  }
  return time > 0.0 ? edge.length * kKmPerMetre / time : -1.0;
}

uint32_t EdgeMinLaneCount(const TLink& edge) {
  uint32_t lanes = std::numeric_limits<uint32_t>::max();
  for (const TLinkSection& s : edge.segments)
    if (s.link) lanes = std::min(lanes, static_cast<uint32_t>(s.link->GetNumLanes()));
  return lanes == std::numeric_limits<uint32_t>::max() ? 1u : lanes;
}

uint32_t EdgeCapacity(uint32_t lanes, double periodSeconds) {
  // 2 lanes over 900 s give 450 vehicles; 1 lane over 10 s gives 2.5, rounded up to 3. The negated
  // test below also catches NaN, and the upper bound comes before the cast because converting a
  // double beyond uint32_t is undefined.
  const double capacity = std::ceil(lanes * kVehiclesPerLaneAndHour * periodSeconds / kSecondsPerHour);
  if (!(capacity > 0.0)) return 0;
  return capacity >= static_cast<double>(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                                  : static_cast<uint32_t>(capacity);
}

EdgeSpeeds::EdgeSpeeds(const CNetworkBase& network) : network_(network) {}

// The key is the address of the edge record, so a speed is found only through that same record,
// not through a copy of it.
double EdgeSpeeds::GetPrTV0(const TLink& edge) const {
  const auto found = speeds_.find(&edge);
  return found == speeds_.end() ? -1.0 : found->second;
}

double EdgeSpeeds::GetEdgePrTV0(const TLink& edge) const {
  const double speed = GetPrTV0(edge);
  return speed > 0.0 ? speed : kDefaultEdgeSpeedKmh;
}

std::vector<EdgeDataT> EdgeSpeeds::CollectElements(const TLink& edge) const {
  const SectionObjects objects = objectsOnSections(network_, edge);
  std::vector<EdgeDataT> elements;
  for (const CDesSpeedDecision* d : objects.decisions) {
    const double position = EdgePositionOf(edge, d->GetLink()->GetNo(), d->GetPosition());
    elements.push_back({kElementDesSpeedDecision, d, nullptr, position});
  }
  for (const CParkingLot* lot : objects.lots) {
    const double position = EdgePositionOf(edge, lot->GetLink()->GetNo(), lotMiddle(*lot));
    elements.push_back({kElementParkingLot, nullptr, lot, position});
  }
  // Sets order by address; the order among equal positions must not depend
  // on it, so decisions come first and then numbers decide.
  std::stable_sort(elements.begin(), elements.end(), [](const EdgeDataT& a, const EdgeDataT& b) {
    if (a.position != b.position) return a.position < b.position;
    if (a.type != b.type) return a.type == kElementDesSpeedDecision;
    const uint32_t an = a.decision ? a.decision->GetNo() : a.lot->GetNo();
    const uint32_t bn = b.decision ? b.decision->GetNo() : b.lot->GetNo();
    return an < bn;
  });
  return elements;
}

bool EdgeSpeeds::Edge_CalculateBasePrTV0FromEdgeElements(const TLink& edge) {
  if (isTurn(edge)) {
    ZUtils::PostAssertWithMessage(L"Internal error: edge is a turn!", kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  std::vector<EdgeDataT> elements = CollectElements(edge);
  if (elements.empty()) return false;
  // A lot right before a decision: the decision sets the speed from there on.
  std::vector<EdgeDataT> kept;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const EdgeDataT& e = elements[i];
    if (e.type == kElementParkingLot) {
      double lotEnd = EdgePositionOf(edge, e.lot->GetLink()->GetNo(), e.lot->GetEndPosition());
      if (lotEnd < 0.0) lotEnd = e.position + e.lot->GetLength() / 2.0;
      // Lots in between are passed over. For a lot from 100 to 120 m, a decision at 124 m is 4 m
      // behind its end and removes it; one at 130 m does not. A decision between the lot's middle
      // and its end gives a negative distance and removes it too.
      const auto next = std::find_if(elements.begin() + static_cast<std::ptrdiff_t>(i) + 1, elements.end(),
                                     [](const EdgeDataT& x) { return x.type == kElementDesSpeedDecision; });
      if (next != elements.end() && next->position - lotEnd <= kParkingLotMergeDistanceM) continue;
    }
    kept.push_back(e);
  }
  // Of two decisions close together only the later counts.
  std::vector<EdgeDataT> merged;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].type == kElementDesSpeedDecision) {
      // The search runs over kept, not merged, so a decision that drops out itself still displaces
      // the one before it: of decisions at 10, 11.5 and 13 m only the last stays. The last
      // decision has no successor, so merged never ends up empty.
      const auto next = std::find_if(kept.begin() + static_cast<std::ptrdiff_t>(i) + 1, kept.end(),
                                     [](const EdgeDataT& x) { return x.type == kElementDesSpeedDecision; });
      if (next != kept.end() && next->position - kept[i].position <= kDecisionMergeDistanceM) continue;
    }
    merged.push_back(kept[i]);
  }
  // The result may be -1, which is stored but reads as no speed, so the caller goes on to the
  // turns.
  SetPrTV0(edge, CalculateEdgeSpeedFromElements(edge, merged));
  return HasPrTV0(edge);
}

double EdgeSpeeds::Edge_CalculateBasePrTV0ForTurn(const TLink& turn) const {
  if (!isTurn(turn)) {
    ZUtils::PostAssertWithMessage(L"Internal error: edge is not a turn!", kModule, __LINE__, __PRETTY_FUNCTION__);
    return -1.0;
  }
  const std::vector<EdgeDataT> all = CollectElements(turn);
  if (all.empty()) return -1.0;
  // The last decision governs what leaves the turn, and the lots after it.
  const EdgeDataT* lastDecision = nullptr;
  for (const EdgeDataT& e : all)
    if (e.type == kElementDesSpeedDecision && (!lastDecision || e.position > lastDecision->position)) lastDecision = &e;
  std::vector<EdgeDataT> elements;
  if (lastDecision) elements.push_back(*lastDecision);
  for (const EdgeDataT& e : all)
    if (e.type == kElementParkingLot && (!lastDecision || e.position >= lastDecision->position)) elements.push_back(e);
  // The first stretch starts at 0, so the decision covers the turn from its beginning up to the
  // first lot after it.
  return CalculateEdgeSpeedFromElements(turn, elements);
}

// Averages only the turns that yield a speed: with 30, 50 and one turn without, the edge gets 40
// km/h. If none does, no entry is written and the edge is left for the spreading.
bool EdgeSpeeds::Edge_CalculateBasePrTV0FromTurnElements(const TLink& edge) {
  if (isTurn(edge)) {
    ZUtils::PostAssertWithMessage(L"Internal error: edge is a turn!", kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  double sum = 0.0;
  int count = 0;
  for (const TLink* t : edge.incomingTurns) {
    if (!isTurn(*t)) {
      LogNote(L"Edge %lu (%lu->%lu): predecessor %lu is not a turn?", static_cast<unsigned long>(edge.number),
              static_cast<unsigned long>(edge.fromNode), static_cast<unsigned long>(edge.toNode),
              static_cast<unsigned long>(t->number));
      continue;
    }
    const double s = Edge_CalculateBasePrTV0ForTurn(*t);
    if (s > 0.0) {
      sum += s;
      ++count;
    }
  }
  if (count > 0) SetPrTV0(edge, sum / count);
  return HasPrTV0(edge);
}

bool EdgeSpeeds::Edge_CalculateMaxPredecessorPrTV0(const TLink& edge) {
  if (isTurn(edge)) {
    ZUtils::PostAssertWithMessage(L"Internal error Edge_CalculatePredecessorPrTV0: edge is a turn!", kModule,
                                  __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  // No other edge could ever supply a speed here, so the default is set at once; the spreading can
  // start from it.
  if (edge.precedingEdges.empty()) {
    SetPrTV0(edge, kDefaultEdgeSpeedKmh);
    return true;
  }
  double maximum = -1.0;
  for (const TLink* p : edge.precedingEdges) {
    if (isTurn(*p)) {
      LogNote(L"Edge %lu (%lu->%lu): predecessor %lu is a turn?", static_cast<unsigned long>(edge.number),
              static_cast<unsigned long>(edge.fromNode), static_cast<unsigned long>(edge.toNode),
              static_cast<unsigned long>(p->number));
      continue;
    }
    // GetPrTV0 and not GetEdgePrTV0, which would turn a missing speed into 50 km/h and hide that
    // the predecessor is still open. One predecessor with a speed is enough; the others are not
    // waited for.
    const double s = GetPrTV0(*p);
    if (s > 0.0) maximum = std::max(maximum, s);
  }
  if (maximum > 0.0) SetPrTV0(edge, maximum);
  return HasPrTV0(edge);
}

void EdgeSpeeds::CalculateEdgePrTV0s() {
  // Entries of an earlier run would make edges look finished and keep them out of the passes
  // below.
  Reset();
  NodeGraph& graph = NodeGraph::ForNetwork(network_);
  std::set<uint32_t> pending;
  for (const CNodeDynamicData& node : graph.GetNodes())
    for (const TLink* edge : node.firstList) {
      if (Edge_CalculateBasePrTV0FromEdgeElements(*edge)) continue;
      if (Edge_CalculateBasePrTV0FromTurnElements(*edge)) continue;
      pending.insert(node.nodeNumber);
    }
  // Speeds spread downstream from the edges that have one, pass by pass,
  // until a pass makes no progress.
  std::size_t previousFailures = 0;
  while (!pending.empty()) {
    std::size_t failures = 0;
    std::set<uint32_t> stillPending;
    for (const uint32_t number : pending) {
      const CNodeDynamicData* node = graph.FindNode(number);
      bool nodeFailed = false;
      if (node)
        for (const TLink* edge : node->firstList)
          if (!HasPrTV0(*edge) && !Edge_CalculateMaxPredecessorPrTV0(*edge)) {
            ++failures;
            nodeFailed = true;
          }
      if (nodeFailed) stillPending.insert(number);
    }
    // Solved edges stay solved, so the count can only fall, and an equal count means that the pass
    // changed nothing. This ends the loop for a ring of edges without any element, which keep no
    // speed and read as 50 km/h in GetEdgePrTV0.
    if (failures == previousFailures) break;
    previousFailures = failures;
    pending = std::move(stillPending);
  }
}

}  // namespace zolvan::exchange
