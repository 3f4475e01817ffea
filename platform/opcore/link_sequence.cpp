#include "platform/opcore/link_sequence.h"

#include "platform/netmodel/link.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

int32_t toWholeMetres(double metres) {
  constexpr double kMax = kLaneKeptToRouteEnd;
  if (!(metres < kMax)) return kLaneKeptToRouteEnd;
  if (metres < -kMax) return -kLaneKeptToRouteEnd;
  return static_cast<int32_t>(metres);
}

int16_t toNeed(double metres) {
  constexpr double kMax = std::numeric_limits<int16_t>::max();
  if (!(metres < kMax)) return std::numeric_limits<int16_t>::max();
  if (metres < 0.0) return 0;
  return static_cast<int16_t>(metres);
}

// An entry shifted by `shift` m; the route-end marker stays as it is.
TSpurInfo shifted(const TSpurInfo& info, double shift) {
  if (info.distance >= kLaneKeptToRouteEnd) return info;
  return {toWholeMetres(info.distance + shift), info.need};
}

const TSpurInfo* entryAt(const TStreckenfolge* element, int64_t lane) {
  if (!element || !element->laneInfo || lane < 1 || lane > element->laneCount) return nullptr;
  return &element->laneInfo[lane];
}

void fillFromFollower(TStreckenfolge* element, const TStreckenfolge* follower) {
  CLink* link = element->link;
  CLink* next = follower->link;
  TSpurInfo* info = element->laneInfo;
  const int32_t lanes = element->laneCount;
  info[0] = {};

  if (next == link) {
    for (int32_t lane = 1; lane <= lanes; ++lane) {
      const TSpurInfo* e = entryAt(follower, lane);
      info[lane] = e ? *e : TSpurInfo{kLaneKeptToRouteEnd, 0};
    }
    return;
  }
  if (next && next->IsConnector() && next->GetFromLink() == link) {
    const int64_t firstFeeding = next->GetFromLaneIndex();
    const int64_t lastFeeding = firstFeeding + static_cast<int64_t>(next->GetNumLanes()) - 1;
    const double start = next->GetFromX();
    for (int32_t lane = 1; lane <= lanes; ++lane) {
      if (lane >= firstFeeding && lane <= lastFeeding) {
        const TSpurInfo* e = entryAt(follower, lane - firstFeeding + 1);
        info[lane] = e ? shifted(*e, start) : TSpurInfo{toWholeMetres(start), 0};
        continue;
      }
      // A lane k lanes away from the connector serves the route only until
      // the vehicle must be on the lane beside it, nearer the connector:
      // each lane change gets its own stretch, the one next to the
      // connector the last before the connector's start. Given per lane,
      // the lane-change distance is each change's stretch; given as a whole,
      // it is shared out among the changes. Either way the first change is
      // wished for where the whole distance begins, and a vehicle further
      // out prefers the lane beside it, which serves the route longer.
      const int64_t lanesToCross = lane < firstFeeding ? firstFeeding - lane : lane - lastFeeding;
      const double changes = static_cast<double>(lanesToCross);
      const double perChange = next->lnChgDistIsPerLn ? next->lnChgDist : next->lnChgDist / changes;
      info[lane] = {toWholeMetres(start - perChange * (changes - 1.0)), toNeed(perChange)};
    }
    return;
  }
  if (link && link->IsConnector() && next == link->GetToLink()) {
    const double shift = link->GetLength() - link->GetToX();
    for (int32_t lane = 1; lane <= lanes; ++lane) {
      const TSpurInfo* e = entryAt(follower, static_cast<int64_t>(link->GetToLaneIndex()) + lane - 1);
      info[lane] = e ? shifted(*e, shift) : TSpurInfo{toWholeMetres(link->GetLength()), 0};
    }
    return;
  }
  const double end = link ? link->GetLength() : 0.0;
  for (int32_t lane = 1; lane <= lanes; ++lane) info[lane] = {toWholeMetres(end), 0};
}

}  // namespace

TStreckenfolge* AllocateLinkSequence(CLink* link) {
  TStreckenfolge* element = new (std::nothrow) TStreckenfolge;
  if (element) element->link = link;
  return element;
}

TStreckenfolge* CreateLinkSequence(const std::vector<CLink*>& links) {
  TStreckenfolge* first = nullptr;
  TStreckenfolge* last = nullptr;
  for (CLink* link : links) {
    TStreckenfolge* element = AllocateLinkSequence(link);
    const int32_t lanes = link ? static_cast<int32_t>(link->GetNumLanes()) : 0;
    if (!element || !SpurenInfoErzeugen(element, lanes)) {
      FreigebenStreckenfolge(element);
      FreigebenStreckenfolge(first);
      return nullptr;
    }
    (last ? last->next : first) = element;
    last = element;
  }
  return first;
}

void FreigebenStreckenfolge(TStreckenfolge* first, const TStreckenfolge* end) {
  while (first && first != end) {
    TStreckenfolge* next = first->next;
    SpurenInfoFreigeben(first);
    delete first;
    first = next;
  }
}

bool SpurenInfoErzeugen(TStreckenfolge* element, int32_t laneCount) {
  if (!element) return false;
  SpurenInfoFreigeben(element);
  if (laneCount < 0) return false;
  element->laneInfo = new (std::nothrow) TSpurInfo[static_cast<size_t>(laneCount) + 1]{};
  if (!element->laneInfo) return false;
  element->laneCount = laneCount;
  return true;
}

void SpurenInfoFreigeben(TStreckenfolge* element) {
  if (!element) return;
  delete[] element->laneInfo;
  element->laneInfo = nullptr;
  element->laneCount = 0;
}

void BerechneStreckenfolge(TStreckenfolge* first, bool createMissing) {
  std::vector<TStreckenfolge*> chain;
  for (TStreckenfolge* e = first; e; e = e->next) chain.push_back(e);
  const TStreckenfolge* follower = nullptr;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TStreckenfolge* element = *it;
    if (!element->laneInfo && createMissing && element->link)
      SpurenInfoErzeugen(element, static_cast<int32_t>(element->link->GetNumLanes()));
    if (element->laneInfo) {
      if (follower) {
        fillFromFollower(element, follower);
      } else {
        element->laneInfo[0] = {};
        for (int32_t lane = 1; lane <= element->laneCount; ++lane) element->laneInfo[lane] = {kLaneKeptToRouteEnd, 0};
      }
    }
    follower = element;
  }
}
