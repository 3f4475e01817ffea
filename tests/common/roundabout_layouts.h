#pragma once
// Junctions and rings drawn in code as a user draws them, on the priority
// example emptied of its links (cars at 50 km/h and a few HGVs): curved
// links and connectors, connectors that join or leave a link part-way along
// it, conflict areas laid from the geometry wherever two lanes share road
// space, and a watch over a whole run for vehicles that stand still for
// long with nothing in front of them.

#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/records/vehicle_record.h"
#include "tests/common/lane_overlaps.h"
#include "tests/common/road_layouts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace zolvan::kernel::testing {

// Cars at 50 km/h and a few HGVs.
inline constexpr const char* kPriorityExample = "priority/priority.inpx";

struct Point {
  double x = 0.0;
  double y = 0.0;
};

inline Point along(double angleRad, double radius) { return {radius * std::cos(angleRad), radius * std::sin(angleRad)}; }
inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator*(double f, Point a) { return {f * a.x, f * a.y}; }

inline constexpr int kCurvePoints = 12;

// `points` + 1 points of the arc around `centre` from `fromRad` to `toRad`.
inline std::vector<Point> arc(Point centre, double radius, double fromRad, double toRad, int points = kCurvePoints) {
  std::vector<Point> result;
  for (int i = 0; i <= points; ++i) result.push_back(centre + along(fromRad + (toRad - fromRad) * i / points, radius));
  return result;
}

// A curve from `a` to `c` bent towards `b` (a quadratic Bézier curve): it
// leaves `a` towards `b` and reaches `c` coming from `b`.
inline std::vector<Point> bend(Point a, Point b, Point c) {
  std::vector<Point> points;
  for (int i = 0; i <= kCurvePoints; ++i) {
    const double t = static_cast<double>(i) / kCurvePoints;
    points.push_back((1 - t) * (1 - t) * a + 2 * (1 - t) * t * b + t * t * c);
  }
  return points;
}

// `p` of a drawing along the x axis, turned by `angleRad` about the origin.
inline Point turned(Point p, double angleRad) {
  return {p.x * std::cos(angleRad) - p.y * std::sin(angleRad), p.x * std::sin(angleRad) + p.y * std::cos(angleRad)};
}

// Roundabouts have four arms (east, north, west, south), a quarter turn
// apart, driven anticlockwise.
inline constexpr int kArms = 4;
inline constexpr double kQuarterRad = std::numbers::pi / 2.0;

// Numbers of a roundabout's links for arm k: the arm's way in and way out,
// the circulating link from arm k towards the next arm, the connector of
// the circulating links at arm k, arm k onto the circle and the circle onto
// arm k.
inline uint32_t inbound(int k) { return 10 + static_cast<uint32_t>(k % kArms); }
inline uint32_t outbound(int k) { return 20 + static_cast<uint32_t>(k % kArms); }
inline uint32_t ringLink(int k) { return 30 + static_cast<uint32_t>(k % kArms); }
inline uint32_t ringJoin(int k) { return 100 + static_cast<uint32_t>(k % kArms); }
inline uint32_t entryJoin(int k) { return 200 + static_cast<uint32_t>(k % kArms); }
inline uint32_t exitJoin(int k) { return 300 + static_cast<uint32_t>(k % kArms); }

// A link of `lanes` lanes whose middle runs along `points` (lane 1 on the
// right).
inline CLink* addPath(CNetwork& net, uint32_t number, const std::vector<Point>& points, int lanes = 1) {
  auto link = net.GetLinkManager().New(number);
  for (const Point& p : points) link->polyline.points.push_back({p.x, p.y, 0.0});
  for (int i = 0; i < lanes; ++i) link->AddLane(kLaneWidthM);
  link->linkBehavType.Set(net.GetLinkBehaviorTypeManager().GetNoThrow(1));
  CLink* raw = link.get();
  net.GetLinkManager().Insert(std::move(link));
  return raw;
}

// A connector of `lanes` lanes along `points` from `from` at `fromPos` to
// `to` at `toPos`, lane 1 to lane 1.
inline CLink* addJoinAt(CNetwork& net, uint32_t number, CLink* from, double fromPos, CLink* to, double toPos,
                        const std::vector<Point>& points, int lanes = 1) {
  CLink* connector = addPath(net, number, points, lanes);
  connector->isConn = true;
  connector->fromLink.Set(from);
  connector->fromLane = 1;
  connector->fromPos = fromPos;
  connector->toLink.Set(to);
  connector->toLane = 1;
  connector->toPos = toPos;
  return connector;
}

// A connector along `points` from the end of `from` to the start of `to`.
inline CLink* addJoin(CNetwork& net, uint32_t number, CLink* from, CLink* to, const std::vector<Point>& points,
                      int lanes = 1) {
  return addJoinAt(net, number, from, from->GetLength(), to, 0.0, points, lanes);
}

// Where a connector's lanes share road space with the link it leaves or
// joins part-way along: a lane leaving an inner lane crosses the outer lanes
// beside it after it has left, a lane joining an inner lane crosses the
// outer ones before it joins, a lane merges with the lane it joins where
// the two come together, and branches off the lane it leaves where the two
// part. Those are the stretches a user's conflict areas cover, beside those
// FindLaneOverlaps finds.
inline std::vector<zolvan::testing::LaneOverlap> FindJoinOverlaps(const CNetworkBase& net) {
  namespace detail = zolvan::testing::detail;
  std::vector<zolvan::testing::LaneOverlap> overlaps;
  std::vector<const CLink*> connectors;
  for (const CLink& link : net.GetLinkManager())
    if (link.IsConnector()) connectors.push_back(&link);
  std::sort(connectors.begin(), connectors.end(), [](const CLink* a, const CLink* b) { return a->GetNo() < b->GetNo(); });
  for (const CLink* connector : connectors)
    for (const bool leaving : {true, false}) {
      const CLink* link = leaving ? connector->GetFromLink() : connector->GetToLink();
      if (!link) continue;
      // One that leaves at the link's end or joins at its start continues the
      // road: where the two touch is no shared road space.
      const bool partWay = leaving ? connector->fromPos < link->GetLength() - detail::kSamePointM
                                   : connector->toPos > detail::kSamePointM;
      if (!partWay) continue;
      const uint32_t first = leaving ? connector->fromLane : connector->toLane;
      for (const auto& own : connector->GetLanes())
        for (const auto& other : link->GetLanes()) {
          const bool attached = other->GetNumber() == first + own->GetNumber() - 1;
          const detail::LaneArea ownArea(*own);
          const detail::LaneArea otherArea(*other);
          if (!ownArea.boundsMeet(otherArea)) continue;
          zolvan::testing::LaneOverlap o;
          if (!detail::stretchInto(*other, ownArea, o.from1, o.to1) || !detail::stretchInto(*own, otherArea, o.from2, o.to2))
            continue;
          if (o.to1 - o.from1 < detail::kShortestOverlapM || o.to2 - o.from2 < detail::kShortestOverlapM) continue;
          o.link1 = const_cast<CLink*>(link);
          o.lane1 = other->GetNumber();
          o.link2 = const_cast<CLink*>(connector);
          o.lane2 = own->GetNumber();
          o.type = !attached ? LaneConflictTypeCrossing : leaving ? LaneConflictTypeBranching : LaneConflictTypeMerging;
          overlaps.push_back(o);
        }
    }
  return overlaps;
}

// A conflict area for every two lanes that share road space, found from the
// geometry as a user's conflict areas are: where a link of `major` meets one
// that is not, the other yields; where a branch splits, neither does. With
// `joins`, also where connectors share road space with the links they leave
// or join part-way along (FindJoinOverlaps).
inline void addConflictAreas(CNetwork& net, const std::set<uint32_t>& major, bool joins = false) {
  std::vector<zolvan::testing::LaneOverlap> overlaps = zolvan::testing::FindLaneOverlaps(net);
  if (joins)
    for (const zolvan::testing::LaneOverlap& o : FindJoinOverlaps(net)) overlaps.push_back(o);
  uint32_t number = 1;
  for (const zolvan::testing::LaneOverlap& o : overlaps) {
    const bool firstMajor = major.contains(o.link1->GetNo());
    const bool secondMajor = major.contains(o.link2->GetNo());
    auto area = net.GetManager<CConflictArea>().New(number++);
    const bool swap = secondMajor && !firstMajor;
    area->link1.Set(swap ? o.link2 : o.link1);
    area->link2.Set(swap ? o.link1 : o.link2);
    area->status = firstMajor != secondMajor ? ConflictAreaStatusTwoYieldsOne : ConflictAreaStatusUndetermined;
    if (swap)
      area->AddLaneConflict(o.lane2, o.lane1, o.type, o.from2, o.to2, o.from1, o.to1);
    else
      area->AddLaneConflict(o.lane1, o.lane2, o.type, o.from1, o.to1, o.from2, o.to2);
    if (std::getenv("ZOLVAN_LAYOUT_DETAIL"))
      std::printf("area %u: %u-%u [%.2f, %.2f] / %u-%u [%.2f, %.2f] type %d status %d\n", area->GetNo(),
                  area->GetLink1()->GetNo(), swap ? o.lane2 : o.lane1, swap ? o.from2 : o.from1, swap ? o.to2 : o.to1,
                  area->GetLink2()->GetNo(), swap ? o.lane1 : o.lane2, swap ? o.from1 : o.from2,
                  swap ? o.to1 : o.to2, o.type, area->status);
    net.GetManager<CConflictArea>().Insert(std::move(area));
  }
}

// The roundabout's traffic, once its links are drawn: conflict areas laid
// from the geometry where the circulating links and their connectors meet
// the others, which yield (with `joins` also where connectors join or leave
// the circulating links part-way along); and from each arm `perArmPerHour`
// vehicles that turn right, go straight on or turn left in equal shares, to
// `destinationM` on the arm they leave by.
inline void addRoundaboutTraffic(CNetwork& net, double perArmPerHour, double destinationM, bool joins) {
  std::set<uint32_t> circulating;
  for (int k = 0; k < kArms; ++k) {
    circulating.insert(ringLink(k));
    circulating.insert(ringJoin(k));
  }
  addConflictAreas(net, circulating, joins);
  constexpr double kDecisionM = 5.0;
  for (int k = 0; k < kArms; ++k) {
    CLink* in = net.GetLinkManager().GetNoThrow(inbound(k));
    addInput(net, static_cast<uint32_t>(k + 1), in, perArmPerHour);
    auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(static_cast<uint32_t>(k + 1));
    decision->link.Set(in);
    decision->pos = kDecisionM;
    std::vector<uint32_t> via = {entryJoin(k), ringLink(k)};
    for (int turn = 1; turn < kArms; ++turn) {
      std::vector<uint32_t> route = via;
      route.push_back(exitJoin(k + turn));
      decision->AddRoute(net.GetLinkManager().GetNoThrow(outbound(k + turn)), destinationM, 1.0, route);
      via.push_back(ringJoin(k + turn));
      via.push_back(ringLink(k + turn));
    }
    net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  }
}

inline constexpr double kSingleLaneRingM = 18.0;  // the ring lane's middle
inline constexpr double kSingleLaneArmEndM = 30.0;  // the arms end (and begin) this far from the centre
inline constexpr double kArmLengthM = 200.0;
inline constexpr double kSingleLaneArmHalfSplitM = 3.0;  // an arm's lane middles lie this far either side of its axis
inline constexpr double kSingleLaneJoinRad = 20.0 * std::numbers::pi / 180.0;  // entries join, exits leave this far from the arm

// A single-lane roundabout with four arms (east, north, west, south),
// driven anticlockwise. Each arm's entry joins the ring where the ring
// connector past the arm's exit ends: the two connectors merge there, and
// the entry yields to the circulating traffic at a conflict area. From each
// arm `perArmPerHour` vehicles turn right, go straight on or turn left in
// equal shares.
inline std::unique_ptr<CNetwork> singleLaneRoundabout(double perArmPerHour) {
  std::unique_ptr<CNetwork> net = emptiedExample(kPriorityExample);
  std::vector<CLink*> in(kArms), out(kArms), ring(kArms);
  // Drawn for the arm along the x axis: the entry leaves its lane towards
  // where the ring's tangent at the join meets it, and comes along that
  // tangent onto the ring; the exit is its mirror image.
  const Point join = along(kSingleLaneJoinRad, kSingleLaneRingM);
  const Point bendAt = {join.x + (join.y - kSingleLaneArmHalfSplitM) * std::tan(kSingleLaneJoinRad), kSingleLaneArmHalfSplitM};
  const Point armEnd = {kSingleLaneArmEndM, kSingleLaneArmHalfSplitM};
  const Point armStart = {kSingleLaneArmEndM + kArmLengthM, kSingleLaneArmHalfSplitM};
  auto mirrored = [](Point p) { return Point{p.x, -p.y}; };
  for (int k = 0; k < kArms; ++k) {
    const double arm = k * kQuarterRad;
    in[k] = addPath(*net, inbound(k), {turned(armStart, arm), turned(armEnd, arm)});
    out[k] = addPath(*net, outbound(k), {turned(mirrored(armEnd), arm), turned(mirrored(armStart), arm)});
    ring[k] = addPath(*net, ringLink(k), arc({}, kSingleLaneRingM, arm + kSingleLaneJoinRad, arm + kQuarterRad - kSingleLaneJoinRad));
  }
  for (int k = 0; k < kArms; ++k) {
    const double arm = k * kQuarterRad;
    CLink* before = ring[(k + kArms - 1) % kArms];
    addJoin(*net, ringJoin(k), before, ring[k], arc({}, kSingleLaneRingM, arm - kSingleLaneJoinRad, arm + kSingleLaneJoinRad));
    addJoin(*net, entryJoin(k), in[k], ring[k],
            bend(turned(armEnd, arm), turned(bendAt, arm), turned(join, arm)));
    addJoin(*net, exitJoin(k), before, out[k],
            bend(turned(mirrored(join), arm), turned(mirrored(bendAt), arm), turned(mirrored(armEnd), arm)));
  }
  addRoundaboutTraffic(*net, perArmPerHour, kArmLengthM - 5.0, false);
  return net;
}

inline const std::set<uint32_t> kRoundaboutExits = {outbound(0), outbound(1), outbound(2), outbound(3)};

// Vehicles that stand still for long with nothing in front of them to wait
// for: one slower than kStandingMs that is not queued close behind a vehicle
// (it brakes for a conflict area, a lane end, a vehicle far off) for longer
// than `limitS`. A queue behind such a vehicle is not counted again. At a
// junction that works, a vehicle waits for a gap, not for minutes; in a
// gridlock the vehicle at the head of each queue waits for ever.
struct StandingWatch {
  static constexpr double kStandingMs = 1.0;  // m/s
  double limitS = 120.0;                      // s
  std::map<int32_t, double> since;            // standing with a free road since, s
  std::map<int32_t, double> longest;          // vehicles that stood longer than the limit, s
  std::string first;                          // the first of them, described

  // Whether the vehicle stands close behind the vehicle its car following
  // is decided by (a leader on another lane that it merges behind may be
  // far ahead).
  static bool queued(const TSimFahrzeug& r) {
    constexpr double kQueueGapM = 5.0;  // m, bumper to bumper
    const TFahrzeug* target = r.targetNumber > 0 ? FindVehicleByNumber(r.targetNumber) : nullptr;
    return target && target->simVehicle && r.gapToTarget - target->simVehicle->length < kQueueGapM;
  }

  // Looks at every vehicle of `net` after a step.
  void Look(const CNetwork& net, double now) {
    std::set<int32_t> standing;
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel(); e = e->next) {
          if (!e->isVehicle() || !e->simVehicle || FindVehicleByNumber(e->number) != e) continue;
          const TSimFahrzeug& r = *e->simVehicle;
          if (r.speed >= kStandingMs || r.exitPosition >= 0.0) continue;
          if (queued(r)) continue;
          standing.insert(e->number);
          const double from = since.try_emplace(e->number, now).first->second;
          if (now - from <= limitS) continue;
          if (first.empty())
            first = "vehicle " + std::to_string(e->number) + " (" + std::to_string(r.length) + " m) on link " +
                    std::to_string(link.GetNo()) + " lane " + std::to_string(e->laneNumber) + " at " +
                    std::to_string(e->position) + " m stands since t=" + std::to_string(from) + " s, state " +
                    std::to_string(r.interactionState);
          if (std::getenv("ZOLVAN_LAYOUT_DETAIL") && !longest.contains(e->number))
            std::printf("standing: vehicle %d (%.1f m) link %u lane %d pos %.2f since %.1f target %d\n", e->number,
                        r.length, link.GetNo(), e->laneNumber, e->position, from, r.targetNumber);
          longest[e->number] = now - from;
        }
    std::erase_if(since, [&](const auto& entry) { return !standing.contains(entry.first); });
  }
};

// The share of HGVs in the priority example's composition, made `share`.
inline void setHgvShare(CNetwork& net, double share) {
  CVehicleComposition* composition = net.GetManager<CVehicleComposition>().GetNoThrow(kComposition);
  for (const auto& flow : composition->relFlows)
    flow->relFlow = flow->GetVehicleType() && flow->GetVehicleType()->GetCategory() == VehicleCategoryHGV ? share : 1.0 - share;
}

}  // namespace zolvan::kernel::testing
