/*
 * Works out up to which position a vehicle can stay on a lane, by bringing the lane entries of the
 * path links ahead into the coordinates of the element it is on. The combination walks the route's
 * path-link list and carries a lane number and a position offset along, so that entries of
 * different links can be compared. Margins found along connector chains can move the result
 * further ahead. Vehicles without a route get a value stored with the lane.
 */
#include "kernel/routes/lane_info.h"

#include "simdata/records/report.h"
#include "kernel/routes/route_operations.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "simdata/lane_sim_data.h"
#include "simdata/records/vehicle_record.h"

#include <algorithm>
#include <cmath>

namespace zolvan::kernel {
namespace {

constexpr int kLineNoLaneInfo = 1227;
constexpr int kLineNoSource = 1191;
constexpr int kLineNoTarget = 1192;
constexpr const char* kAktSpurInfoSignature =
    "TSpurInfo AktSpurInfo(const TStreckenfolge*, int32_t, const TListeLinks*, bool)";
constexpr const char* kKopierenSignature = "bool SpurenInfoKopieren(const TStreckenfolge*, TStreckenfolge*)";

constexpr double kMarginStart = 0.1;       // m
constexpr double kConnectorEndSlack = 0.1; // m beyond a connector's end
// Stands for a lane that does not enter the connector. It is far above real lane counts, so it
// matches neither lane 1 nor a connector's last lane and sets no margin.
constexpr int64_t kNoLane = 999999999;

double distanceAt(const TStreckenfolge* element, int64_t lane) {
  // A missing entry counts as distance 0, so a neighbour lane without data gives no margin to a
  // lane with a positive distance. Lane 0 has an entry too, hence laneCount itself is a valid
  // index.
  if (!element || !element->laneInfo || lane < 0 || lane > element->laneCount) return 0.0;
  return element->laneInfo[lane].distance;
}

// The margins of the lanes at the road's edges along `element`'s chain: a
// vehicle on the rightmost (leftmost) lane whose connector leads onto a lane
// with an equally good lane to its right (left) may stay up to the
// connector's end. `c` converts the chain's positions into those of the
// element the combination started from; `v` follows the lane.
void connectorMargins(const TStreckenfolge* element, double offset, int64_t lane, double currentDistance,
                      double& marginRight, double& marginLeft) {
  double c = offset;
  int64_t v = lane;
  for (const TStreckenfolge* e = element; e; e = e->next) {
    const CLink* link = e->link;
    if (link && link->IsConnector()) {
      const TStreckenfolge* next = e->next;
      const int64_t target = link->GetToLaneIndex();
      const int64_t connectorLanes = static_cast<int64_t>(link->GetNumLanes());
      // The connector's end plus the slack, as a position in the starting element. From offset 0,
      // a connector that leaves at 200 m and is 15 m long gives c = -200 and a margin of 15 + 0.1
      // + 200 = 215.1 m.
      const double margin = link->GetLength() + kConnectorEndSlack - c;
      if (next && next->laneInfo && margin < currentDistance) {
        const int64_t toLane = target + v - 1;
        if (v == 1 && target > v && distanceAt(next, toLane) <= distanceAt(next, toLane - 1)) marginRight = margin;
        if (v == connectorLanes && toLane < next->laneCount && distanceAt(next, toLane) <= distanceAt(next, toLane + 1))
          marginLeft = margin;
      }
      c += link->GetToX() - link->GetLength();
      if (v != kNoLane) v += target - 1;
    } else if (e->next && e->next->link && e->next->link->IsConnector()) {
      const CLink* connector = e->next->link;
      c -= connector->GetFromX();
      if (v != kNoLane) v += 1 - static_cast<int64_t>(connector->GetFromLaneIndex());
      if (v < 1 || v > static_cast<int64_t>(connector->GetNumLanes())) v = kNoLane;
    }
  }
}

}  // namespace

TSpurInfo AktSpurInfoWithoutLaneInfo() {
  kernelAssert("struktur", kLineNoLaneInfo, kAktSpurInfoSignature);
  return {};
}

TSpurInfo AktSpurInfoOverPathLinks(TSpurInfo own, const TStreckenfolge* element, int32_t lane,
                                   const TListeLinks* pathLinks, bool withConnectorMargins) {
  TSpurInfo result = own;

  double totalLength = 0.0;
  int steps = 0;
  int64_t currentLane = lane;
  double offset = 0.0;
  double marginRight = kMarginStart;
  double marginLeft = kMarginStart;
  const TStreckenfolge* current = element;
  const TListeLinks* entry = pathLinks;

  while (GetMaxLaneChangeDistance() > totalLength && steps < kMaxCombinedPathLinks) {
    if (withConnectorMargins) connectorMargins(current, offset, currentLane, result.distance, marginRight, marginLeft);
    entry = entry->next;
    const TLink* pathLink = entry->pathLink;
    if (!pathLink || !pathLink->linkSequence) break;
    totalLength += pathLink->length;
    ++steps;
    currentLane += current->laneShift;
    offset += current->offset;
    const TStreckenfolge* first = pathLink->linkSequence;
    // A lane with no counterpart on the next path link ends the combination; what was found so far
    // stands.
    if (currentLane < 1 || currentLane > first->laneCount || !first->laneInfo) break;
    const TSpurInfo& candidate = first->laneInfo[currentLane];
    double x = candidate.distance - offset;
    if (result.distance > x) {
      if (withConnectorMargins) {
        const double margin = std::max(marginRight, marginLeft);
        // Rounded up because the cast below cuts off decimals: 215.1 becomes 216, where plain
        // truncation would fall short of the margin.
        if (margin > x) x = std::ceil(margin);
      }
      const int32_t distance = static_cast<int32_t>(x);
      // The result takes the nearer distance but keeps the earlier of the two points "distance
      // minus need". Own entry 500 with need 200 and a candidate at 420 with need 50 give min(370,
      // 300) = 300, so distance 420 and need 120.
      const double kept = std::min(x - candidate.need, static_cast<double>(result.distance) - result.need);
      result.distance = distance;
      result.need = static_cast<int16_t>(static_cast<int32_t>(distance - kept));
    }
    current = first;
    if (!entry->next) break;
  }
  return result;
}

TSpurInfo RoutelessSpurInfo(const TFahrzeug& vehicle, int32_t lane) {
  constexpr TSpurInfo kLeadsOn{simdata::CLaneSimData::kLaneLeadsOn, 0};
  const CLane* own = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  const CLink* link = own ? own->GetLink() : nullptr;
  if (!link || lane < 1 || static_cast<std::size_t>(lane) > link->GetNumLanes()) return kLeadsOn;
  const CLane* other = link->GetLane(static_cast<std::size_t>(lane));
  const auto* record = other ? other->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
  return record ? record->routelessLaneInfo() : kLeadsOn;
}

bool RoutelessLaneEnds(const TSpurInfo& info) { return info.distance != simdata::CLaneSimData::kLaneLeadsOn; }

bool SpurenInfoKopieren(const TStreckenfolge* source, TStreckenfolge* target) {
  if (!source) kernelAssert("struktur", kLineNoSource, kKopierenSignature);
  if (!target) kernelAssert("struktur", kLineNoTarget, kKopierenSignature);
  if (!source || !target) return false;
  // The target's entries are freed before the source is read, so the two must be different
  // elements.
  SpurenInfoFreigeben(target);
  if (!source->laneInfo) return true;
  if (!SpurenInfoErzeugen(target, source->laneCount)) return false;
  std::copy(source->laneInfo, source->laneInfo + source->laneCount + 1, target->laneInfo);
  return true;
}

}  // namespace zolvan::kernel
