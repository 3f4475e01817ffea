#pragma once
// Road layouts built in code as a user draws them, and a whole run over one:
// the corridor example emptied of its links (its vehicle types, compositions
// and driving behaviour stay), straight links, connectors, static routes and
// inputs placed on it; the run checks every step for overlapping bodies in
// the world and sorts out how every vehicle that left the network left it
// (reached the end of its route, drove off a lane end with the route check's
// warning, removed after waiting with a warning, or lost without a word)
// and how far the bodies of slow vehicles turned from the lanes.

#include "kernel/following/car_following.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/delay_measurement.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "run/run_control.h"
#include "run/run_init.h"
#include "simdata/lane_sim_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/vehicle_input_sim_data.h"
#include "simdata/vehicle_input_sim_data_handler.h"
#include "tests/common/global_run.h"
#include "tests/common/message_capture.h"
#include "tests/common/scenario_checks.h"
#include "tests/kernel/warnings_file_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::kernel::testing {

// The runs of a measurement made by hand: `seedsVariable` names how many
// seeds (unset: none, the test is skipped); ZOLVAN_MEASURE_SECONDS sets the
// run length (an hour) and ZOLVAN_MEASURE_FIRST_SEED the first seed (42).
struct ByHandRuns {
  double periodS = 3600.0;
  uint32_t firstSeed = 42;
  uint32_t count = 0;
  uint32_t endSeed() const { return firstSeed + count; }
};
inline std::optional<ByHandRuns> byHandRuns(const char* seedsVariable) {
  const char* seeds = std::getenv(seedsVariable);
  if (!seeds) return std::nullopt;
  ByHandRuns runs;
  if (const char* seconds = std::getenv("ZOLVAN_MEASURE_SECONDS")) runs.periodS = std::atof(seconds);
  if (const char* first = std::getenv("ZOLVAN_MEASURE_FIRST_SEED")) runs.firstSeed = static_cast<uint32_t>(std::atoi(first));
  runs.count = static_cast<uint32_t>(std::atoi(seeds));
  return runs;
}

inline constexpr double kLaneWidthM = 3.5;
inline constexpr uint32_t kComposition = 1;  // cars and HGVs of the corridor and the priority example

// An example network (`file` below examples/) without its links and
// everything placed on them: its vehicle types, compositions, distributions
// and driving behaviour stay.
inline std::unique_ptr<CNetwork> emptiedExample(const std::string& file) {
  auto net = std::make_unique<CNetwork>();
  ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/" + file, *net);
  net->GetManager<CQueueCounter>().Clear();
  net->GetManager<CVehicleTravelTimeMeasurement>().Clear();
  net->GetManager<CDataCollectionMeasurement>().Clear();
  net->GetManager<CDataCollectionPoint>().Clear();
  net->GetManager<CDelayMeasurement>().Clear();
  net->GetManager<CNode>().Clear();
  net->GetManager<CDesSpeedDecision>().Clear();
  net->GetManager<CStopSign>().Clear();
  net->GetManager<CConflictArea>().Clear();
  net->GetManager<CPriorityRule>().Clear();
  net->GetManager<CVehicleRoutingDecisionStatic>().Clear();
  net->GetManager<CVehicleInput>().Clear();
  net->GetManager<CDetector>().Clear();
  net->GetManager<CSignalHead>().Clear();
  net->GetManager<CSignalController>().Clear();
  net->GetLinkManager().Clear();
  return net;
}

// The corridor example emptied: cars (100 km/h) and HGVs (85 km/h).
inline std::unique_ptr<CNetwork> emptiedCorridor() { return emptiedExample("corridor/corridor.inpx"); }

// A point of a layout in the world, m.
struct RoadPoint {
  double x = 0.0;
  double y = 0.0;
};

// A link of `lanes` lanes along `points`, its middle line (lane 1 right).
inline CLink* addLinkAlong(CNetwork& net, uint32_t number, int lanes, const std::vector<RoadPoint>& points) {
  auto link = net.GetLinkManager().New(number);
  for (const RoadPoint& p : points) link->polyline.points.push_back({p.x, p.y, 0.0});
  for (int i = 0; i < lanes; ++i) link->AddLane(kLaneWidthM);
  link->linkBehavType.Set(net.GetLinkBehaviorTypeManager().GetNoThrow(1));
  CLink* raw = link.get();
  net.GetLinkManager().Insert(std::move(link));
  return raw;
}

// A straight link of `lanes` lanes along x from x0 to x1 at y (lane 1 right).
inline CLink* addLink(CNetwork& net, uint32_t number, int lanes, double x0, double x1, double y) {
  return addLinkAlong(net, number, lanes, {{x0, y}, {x1, y}});
}

// A connector of `lanes` lanes along `points` from `from` (lane `fromLane`
// up, at `fromPos`) to `to` (lane `toLane` up, at `toPos`).
inline CLink* addConnectorAlong(CNetwork& net, uint32_t number, CLink* from, int32_t fromLane, double fromPos,
                                CLink* to, int32_t toLane, double toPos, int lanes,
                                const std::vector<RoadPoint>& points, double lnChgDist = 200.0) {
  CLink* connector = addLinkAlong(net, number, lanes, points);
  connector->isConn = true;
  connector->fromLink.Set(from);
  connector->fromLane = static_cast<uint32_t>(fromLane);
  connector->fromPos = fromPos;
  connector->toLink.Set(to);
  connector->toLane = static_cast<uint32_t>(toLane);
  connector->toPos = toPos;
  connector->lnChgDist = lnChgDist;
  return connector;
}

// A connector of `lanes` lanes from `from` (lane `fromLane` up, at `fromPos`)
// to `to` (lane `toLane` up, at `toPos`), drawn as a straight line; both
// links run along x.
inline CLink* addConnector(CNetwork& net, uint32_t number, CLink* from, int32_t fromLane, double fromPos,
                           CLink* to, int32_t toLane, double toPos, int lanes, double lnChgDist = 200.0) {
  const auto& a = from->polyline.points;
  const auto& b = to->polyline.points;
  const double fromY = a.front().y + ((fromLane - 1) + lanes / 2.0) * kLaneWidthM -
                       from->GetLanes().size() * kLaneWidthM / 2.0;
  const double toY =
      b.front().y + ((toLane - 1) + lanes / 2.0) * kLaneWidthM - to->GetLanes().size() * kLaneWidthM / 2.0;
  return addConnectorAlong(net, number, from, fromLane, fromPos, to, toLane, toPos, lanes,
                           {{a.front().x + fromPos, fromY}, {b.front().x + toPos, toY}}, lnChgDist);
}

// A static routing decision at `pos` on `from` with one route to `to` at
// `toPos` over `via`.
inline void addRoute(CNetwork& net, uint32_t number, CLink* from, double pos, CLink* to, double toPos,
                     std::vector<uint32_t> via) {
  auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(number);
  decision->link.Set(from);
  decision->pos = pos;
  CVehicleRoutingDecisionStatic* raw = decision.get();
  net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  raw->AddRoute(to, toPos, 1.0, std::move(via));
}

inline void addInput(CNetwork& net, uint32_t number, CLink* link, double vehPerHour) {
  auto input = net.GetManager<CVehicleInput>().New(number);
  input->link.Set(link);
  input->AddVolume(1, vehPerHour, InputVolumeTypeStochastic,
                   net.GetManager<CVehicleComposition>().GetNoThrow(kComposition));
  net.GetManager<CVehicleInput>().Insert(std::move(input));
}

// What one run showed.
struct LayoutResult {
  double periodS = 0.0;  // how long the run was
  int32_t entered = 0;
  int32_t reachedEnd = 0;  // left at the end of one of the exit links
  // Left elsewhere, with the route check's warning: they drove off the end
  // of a lane that their route does not go on from.
  std::vector<std::string> leftOffRoute;
  int32_t removedAfterWaiting = 0;  // removed with the waiting-time warning
  std::vector<std::string> lost;    // removed elsewhere without a warning
  std::vector<std::string> overlaps;
  // Overlapping pairs by what the two vehicles did when they first met.
  int32_t pairsOppositeChanges = 0;  // on one lane, having changed into it from both sides
  int32_t pairsSlowChange = 0;       // one of them changing lanes below kSlowChangeMs
  int32_t pairsOther = 0;
  // Bodies of vehicles at kSlowBodyMs or slower: the largest angle of a
  // segment to the x axis (the links of these layouts run along it) and the
  // vehicles that ever turned more than kSteepBodyDeg.
  double slowBodyAngleMaxDeg = 0.0;
  std::set<int32_t> slowSteepVehicles;
  // The longest a vehicle stood with the road ahead of it free (no body
  // within kFreeRoadAheadM ahead of its front): what a deadlock looks like from
  // its head, and where it stood.
  double longestStandFreeAheadS = 0.0;
  std::string longestStandFreeAhead;
  // Every vehicle that stood so for more than kLongStandS, with the longest
  // of its stands and where.
  std::map<int32_t, std::pair<double, std::string>> longStandsFreeAhead;
  // By vehicle input: the vehicles that arrived but found no room to enter
  // by the end of the run.
  std::map<uint32_t, int32_t> heldBack;
  // By the link a vehicle was first seen on: those that reached the end of
  // their route and their summed travel times (s), from the step they were
  // first seen to the step they left.
  std::map<uint32_t, int32_t> arrivedFrom;
  std::map<uint32_t, double> travelTimeFrom;
  std::map<uint32_t, int32_t> enteredOn;  // vehicles first seen on the link
  // The hardest braking (m/s², negative) with which any vehicle let another
  // one in while still moving faster than kSlowBodyMs (a crawling one stops
  // within a step or two, whatever it takes), and which vehicle and when.
  double hardestCourtesyBrakingMs2 = 0.0;
  std::string hardestCourtesyBraking;

  double meanTravelTimeFrom(uint32_t link) const {
    const auto n = arrivedFrom.find(link);
    return n == arrivedFrom.end() || n->second == 0 ? 0.0 : travelTimeFrom.at(link) / n->second;
  }
};

inline constexpr double kSlowBodyMs = 1.0;       // m/s
inline constexpr double kSteepBodyDeg = 25.0;     // degrees
inline constexpr double kTraceTimeSlackS = 1e-9;  // s

inline constexpr double kSlowChangeMs = 1.5;  // m/s
inline constexpr double kRecentChangeS = 6.0;  // s: a lane change started this recently still shapes the bodies

// Whether `r` started a lane change to the left (`left`) or to the right
// within kRecentChangeS before `now`.
inline bool changedRecently(const TSimFahrzeug& r, bool left, double now) {
  const double since = left ? r.lastLaneChangeLeft : r.lastLaneChangeRight;
  return since >= 0.0 && now - since <= kRecentChangeS;
}

// The angle (degrees, 0 to 180) of a segment from its rear to its front
// reference point against the x axis.
inline double bodyAngleDeg(const SegmentPosition& segment) {
  constexpr std::size_t kFrontReference = 3;
  constexpr std::size_t kRearReference = 4;
  const double dx = segment.points[kFrontReference][0] - segment.points[kRearReference][0];
  const double dy = segment.points[kFrontReference][1] - segment.points[kRearReference][1];
  return std::atan2(std::abs(dy), dx) * 180.0 / std::numbers::pi;
}

inline uint32_t linkNumberOf(const TFahrzeug& e) {
  const CLane* lane = e.lane ? e.lane->GetLane() : nullptr;
  return lane && lane->GetLink() ? lane->GetLink()->GetNo() : 0;
}

inline constexpr double kStandingMs = 0.1;  // m/s: slower, a vehicle stands
inline constexpr double kFreeRoadAheadM = 30.0;  // m ahead of a standing vehicle's front that must hold no body
inline constexpr double kLongStandS = 30.0;

// The vehicles that stand with no body within kFreeRoadAheadM ahead of their
// front (in a strip as wide as the vehicle along its front segment), and
// since when: kept from one whole second to the next.
class FreeRoadStands {
 public:
  // Looks at the bodies after the step that ended at `now` (s).
  void Add(const CNetwork& net, double now, LayoutResult& result) {
    const std::vector<zolvan::testing::WorldBody> bodies = zolvan::testing::VehicleBodies(net);
    std::map<int32_t, double> stillStanding;
    std::set<int32_t> looked;
    for (const zolvan::testing::WorldBody& b : bodies) {
      if (b.speed >= kStandingMs || !looked.insert(b.vehicle).second) continue;  // the first segment is the front
      const double dx = b.front.x - b.rear.x;
      const double dy = b.front.y - b.rear.y;
      const double length = std::hypot(dx, dy);
      if (length <= 0.0) continue;
      zolvan::testing::WorldBody probe = b;
      probe.vehicle = 0;
      constexpr double kClearOfOwnFrontM = 0.01;
      probe.rear = CWorldPoint(b.front.x + dx / length * kClearOfOwnFrontM, b.front.y + dy / length * kClearOfOwnFrontM,
                               b.front.z);
      probe.front = CWorldPoint(b.front.x + dx / length * kFreeRoadAheadM, b.front.y + dy / length * kFreeRoadAheadM, b.front.z);
      bool free = true;
      for (const zolvan::testing::WorldBody& other : bodies)
        if (other.vehicle != b.vehicle && std::hypot(other.front.x - b.front.x, other.front.y - b.front.y) <
                                              2.0 * kFreeRoadAheadM + length &&
            zolvan::testing::BodiesOverlap(probe, other)) {
          free = false;
          break;
        }
      if (!free) continue;
      const auto before = since_.find(b.vehicle);
      const double from = before == since_.end() ? now : before->second;
      stillStanding[b.vehicle] = from;
      const double stood = now - from;
      if (stood <= kLongStandS && stood <= result.longestStandFreeAheadS) continue;
      const TFahrzeug* e = FindVehicleByNumber(b.vehicle);
      std::ostringstream where;
      where << "vehicle " << b.vehicle << " from t=" << from << " to " << now << " on link " << b.link;
      if (e) where << " lane " << e->laneNumber << " at " << e->position;
      if (stood > result.longestStandFreeAheadS) {
        result.longestStandFreeAheadS = stood;
        result.longestStandFreeAhead = where.str();
      }
      if (stood > kLongStandS) result.longStandsFreeAhead[b.vehicle] = {stood, where.str()};
    }
    since_ = std::move(stillStanding);
  }

 private:
  std::map<int32_t, double> since_;
};

inline void classifyPair(const std::pair<int64_t, int64_t>& pair, double now, LayoutResult& result) {
  const TFahrzeug* a = FindVehicleByNumber(static_cast<int32_t>(pair.first));
  const TFahrzeug* b = FindVehicleByNumber(static_cast<int32_t>(pair.second));
  if (!a || !b || !a->simVehicle || !b->simVehicle) {
    ++result.pairsOther;
    return;
  }
  const TSimFahrzeug& ra = *a->simVehicle;
  const TSimFahrzeug& rb = *b->simVehicle;
  if (std::getenv("ZOLVAN_LAYOUT_DETAIL"))
    std::printf("pair %d/%d at t=%.1f: link %u/%u lane %d/%d lc %d/%d lat %.2f/%.2f rear %.2f/%.2f v %.1f/%.1f "
                "pos %.1f/%.1f length %.1f/%.1f last change left %.1f/%.1f right %.1f/%.1f\n",
                a->number, b->number, now, linkNumberOf(*a), linkNumberOf(*b), a->laneNumber, b->laneNumber,
                ra.laneChange, rb.laneChange, ra.lateralPosition, rb.lateralPosition, ra.rearLateralPosition,
                rb.rearLateralPosition, ra.speed, rb.speed, a->position, b->position, ra.length, rb.length,
                ra.lastLaneChangeLeft, rb.lastLaneChangeLeft, ra.lastLaneChangeRight, rb.lastLaneChangeRight);
  const bool fromBothSides = a->laneNumber == b->laneNumber &&
                             ((changedRecently(ra, true, now) && changedRecently(rb, false, now)) ||
                              (changedRecently(ra, false, now) && changedRecently(rb, true, now)));
  if (fromBothSides) ++result.pairsOppositeChanges;
  else if ((ra.laneChange != 0 && ra.speed < kSlowChangeMs) || (rb.laneChange != 0 && rb.speed < kSlowChangeMs))
    ++result.pairsSlowChange;
  else
    ++result.pairsOther;
}

// Runs `net` for `periodS` with `seed`; a vehicle that leaves the network
// from a link of `exits` at its end has reached its destination.
// With `states`, the vehicles' states after every step are recorded there;
// `cores` is the run's thread count.
// `afterStep`, when given, looks at the network after every step.
inline LayoutResult runLayout(std::unique_ptr<CNetwork> owned, double periodS, uint32_t seed,
                              const std::set<uint32_t>& exits, uint32_t cores = 1,
                              std::vector<zolvan::testing::ScenarioStep>* states = nullptr,
                              const std::function<void(const CNetwork&)>& afterStep = {}) {
  zolvan::testing::ResetRunState();
  CNetwork& net = *owned;
  CSimulation& sim = net.GetSimulation();
  sim.simPeriod = static_cast<int32_t>(periodS);
  sim.randSeed = static_cast<int32_t>(seed);
  sim.useAllCores = false;
  sim.numCores = static_cast<int32_t>(cores);
  sim.useMaxSimSpeed = true;
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  LayoutResult result;
  result.periodS = periodS;
  WarningsFile warnings;
  zolvan::testing::MessageCapture messages;
  std::map<int32_t, std::string> leftAt;  // vehicles that left, with where
  std::map<int32_t, std::pair<double, uint32_t>> firstSeen;  // when and on which link
  TimeStepTraceHook previousHook = SetTimeStepTraceHook([&](TimeStepSubStep subStep) {
    if (subStep != TimeStepSubStep::BeforeStructureUpdate) return;
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel(); e = e->next) {
          if (!e->isVehicle() || !e->simVehicle || FindVehicleByNumber(e->number) != e) continue;
          const double now = run::SimulationSecond();
          const auto& [since, from] = firstSeen.try_emplace(e->number, now, link.GetNo()).first->second;
          if (e->simVehicle->exitPosition < 0.0) continue;
          std::ostringstream where;
          where << "vehicle " << e->number << " at t=" << now << " on link " << link.GetNo() << " lane "
                << e->laneNumber << " at " << e->position;
          if (exits.contains(link.GetNo()) && e->position >= link.GetLength()) {
            ++result.reachedEnd;
            ++result.arrivedFrom[from];
            result.travelTimeFrom[from] += now - since;
          } else {
            leftAt[e->number] = where.str();
          }
        }
  });
  zolvan::testing::OverlapTally overlaps;
  FreeRoadStands stands;
  std::set<std::pair<int64_t, int64_t>> classified;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  while (run::SimulationSecond() < periodS - 1e-6 && run::AbortFlag() == run::kAbortNone) {
    SimulationTimeStep();
    if (states) states->push_back(zolvan::testing::SnapshotScenario(net));
    if (afterStep) afterStep(net);
    if (const double now = run::SimulationSecond(); std::abs(now - std::round(now)) < kTraceTimeSlackS)
      stands.Add(net, now, result);
    const std::size_t before = overlaps.pairs.size();
    overlaps.Add(net, run::SimulationSecond());
    for (const auto& [number, layout] : overlaps.layouts.byVehicle) {
      const TFahrzeug* e = FindVehicleByNumber(number);
      if (!e || !e->simVehicle) continue;
      if (e->simVehicle->interactionState == kIntacBrakeCoop && e->simVehicle->speed > kSlowBodyMs &&
          e->simVehicle->acceleration < result.hardestCourtesyBrakingMs2) {
        result.hardestCourtesyBrakingMs2 = e->simVehicle->acceleration;
        std::ostringstream where;
        where << "vehicle " << number << " at t=" << run::SimulationSecond() << " on link " << linkNumberOf(*e)
              << " lane " << e->laneNumber << " at " << e->position << " speed " << e->simVehicle->speed;
        result.hardestCourtesyBraking = where.str();
      }
      if (e->simVehicle->speed > kSlowBodyMs) continue;
      for (const SegmentPosition& segment : layout.segments) {
        const double degrees = bodyAngleDeg(segment);
        result.slowBodyAngleMaxDeg = std::max(result.slowBodyAngleMaxDeg, degrees);
        if (degrees > kSteepBodyDeg) result.slowSteepVehicles.insert(number);
      }
    }
    // ZOLVAN_LAYOUT_TRACE=<vehicle>,<vehicle>,<from s>,<to s>: the two
    // vehicles' states and bodies after every step of that time, by hand.
    if (const char* trace = std::getenv("ZOLVAN_LAYOUT_TRACE")) {
      int32_t first = 0;
      int32_t second = 0;
      double from = 0.0;
      double to = 0.0;
      std::sscanf(trace, "%d,%d,%lf,%lf", &first, &second, &from, &to);
      const double now = run::SimulationSecond();
      if (now >= from - kTraceTimeSlackS && now <= to + kTraceTimeSlackS)
        for (const int32_t number : {first, second}) {
          const TFahrzeug* e = FindVehicleByNumber(number);
          if (!e || !e->simVehicle) continue;
          const TSimFahrzeug& r = *e->simVehicle;
          const auto laid = overlaps.layouts.byVehicle.find(number);
          if (laid == overlaps.layouts.byVehicle.end() || laid->second.segments.empty()) continue;
          const auto& front = laid->second.segments.front().points[3];
          const auto& rear = laid->second.segments.back().points[4];
          std::printf("t=%.1f vehicle %d link %u lane %d pos %.2f lat %.3f step %.4f change %d v %.2f a %.2f "
                      "state %d front (%.2f, %.2f) rear (%.2f, %.2f) angle %.1f\n",
                      now, number, linkNumberOf(*e), e->laneNumber, e->position, r.lateralPosition, r.lateralStep,
                      r.laneChange, r.speed, r.acceleration, r.interactionState, front[0], front[1], rear[0], rear[1],
                      bodyAngleDeg(laid->second.segments.front()));
        }
    }
    if (overlaps.pairs.size() != before)
      for (const auto& pair : overlaps.pairs)
        if (pair.first > 0 && classified.insert(pair).second) classifyPair(pair, run::SimulationSecond(), result);
  }
  SetTimeStepTraceHook(std::move(previousHook));
  const std::vector<std::string> lines = warnings.Lines();
  for (const auto& [number, where] : leftAt) {
    const std::string vehicle = "vehicle " + std::to_string(number) + " ";
    // The route check's warnings go to the messages (in the user's
    // language), the removal after waiting to the run's warnings file.
    const bool offRoute = messages.Has(L"vehicle " + std::to_wstring(number) + L" ") ||
                          messages.Has(L"Fahrzeug " + std::to_wstring(number) + L" ");
    bool removed = false;
    for (const std::string& line : lines) removed = removed || line.find(vehicle) != std::string::npos;
    if (offRoute) result.leftOffRoute.push_back(where);
    else if (removed) ++result.removedAfterWaiting;
    else result.lost.push_back(where);
  }
  result.entered = static_cast<int32_t>(firstSeen.size());
  for (const auto& [number, seenAt] : firstSeen) ++result.enteredOn[seenAt.second];
  for (const CVehicleInput& input : net.GetManager<CVehicleInput>())
    if (const simdata::VehicleInputSimData* record = simdata::GetVehicleInputSimData(input))
      result.heldBack[input.GetNo()] = static_cast<int32_t>(record->arrivals.pendingCount);
  if (!overlaps.Empty()) result.overlaps.push_back(overlaps.Summary());
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  zolvan::testing::ResetRunState();
  return result;
}

inline std::string firstOf(const std::vector<std::string>& lines) {
  return lines.empty() ? std::string() : lines.front();
}

// What every whole run must show: vehicles got through, no bodies
// overlapped, every vehicle that left reached the end of its route or was
// removed with a warning, and none stood longer than `longestFreeStandS`
// with the road ahead of it free.
inline void expectCleanRun(const LayoutResult& r, double longestFreeStandS) {
  EXPECT_GT(r.reachedEnd, 0);
  EXPECT_TRUE(r.overlaps.empty()) << firstOf(r.overlaps);
  EXPECT_TRUE(r.lost.empty()) << firstOf(r.lost);
  EXPECT_TRUE(r.leftOffRoute.empty()) << firstOf(r.leftOffRoute);
  EXPECT_LE(r.longestStandFreeAheadS, longestFreeStandS) << r.longestStandFreeAhead;
}

}  // namespace zolvan::kernel::testing
