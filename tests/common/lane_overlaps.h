#pragma once
// Where the lanes of two links or connectors overlap, found from their
// geometry as a user's conflict areas are: the stretch of each lane (m from
// its link's start) whose cross-sections reach into the other lane, and how
// the two meet: branching where both stretches begin at one point, merging
// where both end at one point, else crossing.

#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/world_point.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zolvan::testing {

struct LaneOverlap {
  CLink* link1 = nullptr;
  uint32_t lane1 = 0;
  CLink* link2 = nullptr;
  uint32_t lane2 = 0;
  double from1 = 0.0, to1 = 0.0;  // m on link 1
  double from2 = 0.0, to2 = 0.0;  // m on link 2
  LaneConflictType type = LaneConflictTypeCrossing;
};

namespace detail {

// The overlaps of lanes are found on cross-sections every kSectionStepM along
// a lane, each probed at kSectionProbes points from its right to its left
// edge: a cross-section reaches into the other lane when at least
// kProbesInside of its points lie inside it, a few decimetres, so that lanes
// that only touch do not count. Nor do slivers where the corner of a lane's
// end grazes another lane: an overlap counts when it stretches at least
// kShortestOverlapM along both lanes.
inline constexpr double kSectionStepM = 0.1;
inline constexpr int kSectionProbes = 36;
inline constexpr int kProbesInside = 2;
inline constexpr double kShortestOverlapM = 0.5;
// Stretches whose ends lie this close together begin or end at one point, m.
inline constexpr double kSamePointM = 0.5;
// A probe must lie this far inside a lane to be in it, m.
inline constexpr double kInsideM = 1e-6;

// The area of one lane: a rectangle along each segment of its centre line,
// as wide as the lane, and a disc at each bend that closes the outside of
// the bend.
struct LaneArea {
  struct Piece {
    CWorldPoint from, to;
  };
  std::vector<Piece> pieces;
  double halfWidth = 0.0;
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;  // bounds of the area

  explicit LaneArea(const CLane& lane) {
    const CLink& link = *lane.GetLink();
    const auto& points = link.polyline.points;
    halfWidth = lane.width / 2.0;
    const double offset = lane.GetRightEdgeOffset() + halfWidth - link.GetTotalWidth() / 2.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
      const CWorldPoint d = points[i] - points[i - 1];
      const double length = d.Length2D();
      if (length <= 0.0) continue;
      const CWorldPoint left(-d.y / length, d.x / length, 0.0);
      pieces.push_back({points[i - 1] + left * offset, points[i] + left * offset});
    }
    minX = minY = std::numeric_limits<double>::max();
    maxX = maxY = -std::numeric_limits<double>::max();
    for (const Piece& p : pieces)
      for (const CWorldPoint& q : {p.from, p.to}) {
        minX = std::min(minX, q.x - halfWidth);
        minY = std::min(minY, q.y - halfWidth);
        maxX = std::max(maxX, q.x + halfWidth);
        maxY = std::max(maxY, q.y + halfWidth);
      }
  }

  bool boundsMeet(const LaneArea& o) const {
    return minX < o.maxX && o.minX < maxX && minY < o.maxY && o.minY < maxY;
  }

  bool contains(const CWorldPoint& p) const {
    const double inner = halfWidth - kInsideM;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const CWorldPoint d = pieces[k].to - pieces[k].from;
      const double length = d.Length2D();
      const CWorldPoint r = p - pieces[k].from;
      const double along = (r.x * d.x + r.y * d.y) / length;
      const double across = std::abs(r.x * d.y - r.y * d.x) / length;
      if (along > kInsideM && along < length - kInsideM && across < inner) return true;
      // The disc at the bend after this piece.
      if (k + 1 < pieces.size() && (p - pieces[k].to).Length2D() < inner) return true;
    }
    return false;
  }
};

// The stretch (m) of `lane` whose cross-sections reach into `other`; false
// when none does.
inline bool stretchInto(const CLane& lane, const LaneArea& other, double& from, double& to) {
  const double length = lane.GetLink()->GetLength();
  bool found = false;
  // Every step from the start, and the end itself.
  const int sections = static_cast<int>(std::ceil(length / kSectionStepM));
  for (int i = 0; i <= sections; ++i) {
    const double x = std::min(i * kSectionStepM, length);
    const CWorldPoint right = lane.GoForward(x, 0.0);
    const CWorldPoint left = lane.GoForward(x, 1.0);
    const CWorldPoint middle = (right + left) / 2.0;
    // Cheap test first: the whole cross-section lies off the other's bounds.
    const double reach = lane.width / 2.0;
    if (middle.x + reach < other.minX || middle.x - reach > other.maxX || middle.y + reach < other.minY ||
        middle.y - reach > other.maxY)
      continue;
    int inside = 0;
    for (int k = 0; k < kSectionProbes && inside < kProbesInside; ++k)
      inside += other.contains(right + (left - right) * ((k + 0.5) / kSectionProbes));
    if (inside < kProbesInside) continue;
    if (!found) from = x;
    to = x;
    found = true;
  }
  if (!found) return false;
  // The stretch reaches half a step further each way, to the lane's ends at most.
  from = std::max(0.0, from - kSectionStepM / 2.0);
  to = std::min(length, to + kSectionStepM / 2.0);
  return true;
}

// Whether one of the two is a connector that leaves or enters the other.
inline bool followEachOther(const CLink& a, const CLink& b) {
  auto attached = [](const CLink& connector, const CLink& link) {
    return connector.IsConnector() && (connector.GetFromLink() == &link || connector.GetToLink() == &link);
  };
  return attached(a, b) || attached(b, a);
}

}  // namespace detail

// Every overlap of two lanes of different links or connectors of `net`, the
// lower link number first, in the order of the link numbers; a connector and
// its from- or to-link follow each other and do not overlap. Lanes that only
// touch (neighbours, opposite directions) do not overlap.
inline std::vector<LaneOverlap> FindLaneOverlaps(const CNetworkBase& net) {
  std::vector<const CLink*> links;
  for (const CLink& link : net.GetLinkManager()) links.push_back(&link);
  std::sort(links.begin(), links.end(), [](const CLink* a, const CLink* b) { return a->GetNo() < b->GetNo(); });
  std::vector<LaneOverlap> overlaps;
  for (std::size_t i = 0; i < links.size(); ++i)
    for (std::size_t j = i + 1; j < links.size(); ++j) {
      const CLink& a = *links[i];
      const CLink& b = *links[j];
      if (detail::followEachOther(a, b)) continue;
      for (const auto& laneA : a.GetLanes())
        for (const auto& laneB : b.GetLanes()) {
          const detail::LaneArea areaA(*laneA);
          const detail::LaneArea areaB(*laneB);
          if (!areaA.boundsMeet(areaB)) continue;
          LaneOverlap o;
          if (!detail::stretchInto(*laneA, areaB, o.from1, o.to1) ||
              !detail::stretchInto(*laneB, areaA, o.from2, o.to2))
            continue;
          if (o.to1 - o.from1 < detail::kShortestOverlapM || o.to2 - o.from2 < detail::kShortestOverlapM) continue;
          o.link1 = const_cast<CLink*>(&a);
          o.lane1 = laneA->GetNumber();
          o.link2 = const_cast<CLink*>(&b);
          o.lane2 = laneB->GetNumber();
          const bool sameStart =
              o.from1 == 0.0 && o.from2 == 0.0 &&
              laneA->GoForward(0.0).Distance2D(laneB->GoForward(0.0)) < detail::kSamePointM;
          const bool sameEnd = o.to1 == a.GetLength() && o.to2 == b.GetLength() &&
                               laneA->GoForward(o.to1).Distance2D(laneB->GoForward(o.to2)) < detail::kSamePointM;
          o.type = sameStart ? LaneConflictTypeBranching : sameEnd ? LaneConflictTypeMerging : LaneConflictTypeCrossing;
          overlaps.push_back(o);
        }
    }
  return overlaps;
}

}  // namespace zolvan::testing
