// Whole runs on road layouts drawn as a user draws them: a lane drop whose
// ending lane runs to the end of its link, a merge with an acceleration lane
// and a weaving section. Every step is checked for overlapping bodies in the
// world; every vehicle that leaves the network must have reached the end of
// its route, and every other one must have been removed with a warning.

#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "run/run_control.h"
#include "run/run_init.h"
#include "simdata/lane_sim_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/records/vehicle_record.h"
#include "tests/common/global_run.h"
#include "tests/common/message_capture.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"
#include "tests/kernel/warnings_file_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr double kLaneWidthM = 3.5;
constexpr uint32_t kComposition = 1;  // cars and HGVs of the corridor example

// The corridor example without its links and everything placed on them:
// its vehicle types, compositions, distributions and driving behaviour stay.
std::unique_ptr<CNetwork> emptiedCorridor() {
  auto net = std::make_unique<CNetwork>();
  ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx", *net);
  net->GetManager<CQueueCounter>().Clear();
  net->GetManager<CVehicleTravelTimeMeasurement>().Clear();
  net->GetManager<CDataCollectionMeasurement>().Clear();
  net->GetManager<CDataCollectionPoint>().Clear();
  net->GetManager<CDesSpeedDecision>().Clear();
  net->GetManager<CVehicleInput>().Clear();
  net->GetLinkManager().Clear();
  return net;
}

// A straight link of `lanes` lanes along x from x0 to x1 at y (lane 1 right).
CLink* addLink(CNetwork& net, uint32_t number, int lanes, double x0, double x1, double y) {
  auto link = net.GetLinkManager().New(number);
  link->polyline.points = {{x0, y, 0.0}, {x1, y, 0.0}};
  for (int i = 0; i < lanes; ++i) link->AddLane(kLaneWidthM);
  link->linkBehavType.Set(net.GetLinkBehaviorTypeManager().GetNoThrow(1));
  CLink* raw = link.get();
  net.GetLinkManager().Insert(std::move(link));
  return raw;
}

// A connector of `lanes` lanes from `from` (lane `fromLane` up, at `fromPos`)
// to `to` (lane `toLane` up, at `toPos`), drawn as a straight line.
CLink* addConnector(CNetwork& net, uint32_t number, CLink* from, int32_t fromLane, double fromPos, CLink* to,
                    int32_t toLane, double toPos, int lanes, double lnChgDist = 200.0) {
  auto connector = net.GetLinkManager().New(number);
  connector->isConn = true;
  const auto& a = from->polyline.points;
  const auto& b = to->polyline.points;
  const double fromY = a.front().y + ((fromLane - 1) + lanes / 2.0) * kLaneWidthM -
                       from->GetLanes().size() * kLaneWidthM / 2.0;
  const double toY = b.front().y + ((toLane - 1) + lanes / 2.0) * kLaneWidthM - to->GetLanes().size() * kLaneWidthM / 2.0;
  connector->polyline.points = {{a.front().x + fromPos, fromY, 0.0}, {b.front().x + toPos, toY, 0.0}};
  for (int i = 0; i < lanes; ++i) connector->AddLane(kLaneWidthM);
  connector->linkBehavType.Set(net.GetLinkBehaviorTypeManager().GetNoThrow(1));
  connector->fromLink.Set(from);
  connector->fromLane = static_cast<uint32_t>(fromLane);
  connector->fromPos = fromPos;
  connector->toLink.Set(to);
  connector->toLane = static_cast<uint32_t>(toLane);
  connector->toPos = toPos;
  connector->lnChgDist = lnChgDist;
  CLink* raw = connector.get();
  net.GetLinkManager().Insert(std::move(connector));
  return raw;
}

// A static routing decision at `pos` on `from` with one route to `to` at
// `toPos` over `via`.
void addRoute(CNetwork& net, uint32_t number, CLink* from, double pos, CLink* to, double toPos,
              std::vector<uint32_t> via) {
  auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(number);
  decision->link.Set(from);
  decision->pos = pos;
  CVehicleRoutingDecisionStatic* raw = decision.get();
  net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  raw->AddRoute(to, toPos, 1.0, std::move(via));
}

void addInput(CNetwork& net, uint32_t number, CLink* link, double vehPerHour) {
  auto input = net.GetManager<CVehicleInput>().New(number);
  input->link.Set(link);
  input->AddVolume(1, vehPerHour, InputVolumeTypeStochastic,
                   net.GetManager<CVehicleComposition>().GetNoThrow(kComposition));
  net.GetManager<CVehicleInput>().Insert(std::move(input));
}

// What one run showed.
struct LayoutResult {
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
};

constexpr double kSlowChangeMs = 1.5;  // m/s
constexpr double kRecentChangeS = 6.0;  // s: a lane change started this recently still shapes the bodies

// Whether `r` started a lane change to the left (`left`) or to the right
// within kRecentChangeS before `now`.
bool changedRecently(const TSimFahrzeug& r, bool left, double now) {
  const double since = left ? r.lastLaneChangeLeft : r.lastLaneChangeRight;
  return since >= 0.0 && now - since <= kRecentChangeS;
}

void classifyPair(const std::pair<int64_t, int64_t>& pair, double now, LayoutResult& result) {
  const TFahrzeug* a = FindVehicleByNumber(static_cast<int32_t>(pair.first));
  const TFahrzeug* b = FindVehicleByNumber(static_cast<int32_t>(pair.second));
  if (!a || !b || !a->simVehicle || !b->simVehicle) {
    ++result.pairsOther;
    return;
  }
  const TSimFahrzeug& ra = *a->simVehicle;
  const TSimFahrzeug& rb = *b->simVehicle;
  if (std::getenv("ZOLVAN_LAYOUT_DETAIL"))
    std::printf("pair %d/%d: lane %d/%d lc %d/%d lat %.2f/%.2f v %.1f/%.1f pos %.1f/%.1f\n", a->number, b->number,
                a->laneNumber, b->laneNumber, ra.laneChange, rb.laneChange, ra.lateralPosition, rb.lateralPosition,
                ra.speed, rb.speed, a->position, b->position);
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
LayoutResult runLayout(std::unique_ptr<CNetwork> owned, double periodS, uint32_t seed, const std::set<uint32_t>& exits,
                       uint32_t cores = 1, std::vector<zolvan::testing::ScenarioStep>* states = nullptr) {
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
  testing::WarningsFile warnings;
  zolvan::testing::MessageCapture messages;
  std::map<int32_t, std::string> leftAt;  // vehicles that left, with where
  std::set<int32_t> seen;
  TimeStepTraceHook previousHook = SetTimeStepTraceHook([&](TimeStepSubStep subStep) {
    if (subStep != TimeStepSubStep::BeforeStructureUpdate) return;
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel(); e = e->next) {
          if (!e->isVehicle() || !e->simVehicle || FindVehicleByNumber(e->number) != e) continue;
          seen.insert(e->number);
          if (e->simVehicle->exitPosition < 0.0) continue;
          std::ostringstream where;
          where << "vehicle " << e->number << " at t=" << run::SimulationSecond() << " on link " << link.GetNo()
                << " lane " << e->laneNumber << " at " << e->position;
          if (exits.contains(link.GetNo()) && e->position >= link.GetLength()) ++result.reachedEnd;
          else leftAt[e->number] = where.str();
        }
  });
  zolvan::testing::OverlapTally overlaps;
  std::set<std::pair<int64_t, int64_t>> classified;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  while (run::SimulationSecond() < periodS - 1e-6 && run::AbortFlag() == run::kAbortNone) {
    SimulationTimeStep();
    if (states) states->push_back(zolvan::testing::SnapshotScenario(net));
    const std::size_t before = overlaps.pairs.size();
    overlaps.Add(net, run::SimulationSecond());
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
  result.entered = static_cast<int32_t>(seen.size());
  if (!overlaps.Empty()) result.overlaps.push_back(overlaps.Summary());
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  zolvan::testing::ResetRunState();
  return result;
}

std::string firstOf(const std::vector<std::string>& lines) { return lines.empty() ? std::string() : lines.front(); }

// 3 → 2 lanes: lane 3 of link 1 (400 m) runs to the end of its link, the
// connector to link 2 leaves from lanes 1 and 2 at the link's end.
std::unique_ptr<CNetwork> laneDrop(double vehPerHour) {
  std::unique_ptr<CNetwork> net = emptiedCorridor();
  CLink* up = addLink(*net, 1, 3, 0.0, 400.0, 0.0);
  CLink* down = addLink(*net, 2, 2, 420.0, 820.0, -kLaneWidthM / 2.0);
  addConnector(*net, 100, up, 1, 400.0, down, 1, 0.0, 2);
  addInput(*net, 1, up, vehPerHour);
  addRoute(*net, 1, up, 5.0, down, 395.0, {100});
  return net;
}

// A merge: a two-lane main road gains an acceleration lane (lane 1 of
// link 2, 250 m) fed by a one-lane ramp; the acceleration lane runs to the
// end of its link and the connector to the two-lane road beyond leaves from
// lanes 2 and 3 only.
std::unique_ptr<CNetwork> merge(double mainPerHour, double rampPerHour) {
  std::unique_ptr<CNetwork> net = emptiedCorridor();
  CLink* main = addLink(*net, 1, 2, 0.0, 300.0, 0.0);
  CLink* ramp = addLink(*net, 3, 1, 0.0, 290.0, -1.5 * kLaneWidthM);
  CLink* merging = addLink(*net, 2, 3, 320.0, 570.0, -kLaneWidthM / 2.0);
  CLink* down = addLink(*net, 4, 2, 590.0, 990.0, 0.0);
  addConnector(*net, 200, main, 1, 300.0, merging, 2, 0.0, 2);
  addConnector(*net, 300, ramp, 1, 290.0, merging, 1, 0.0, 1);
  addConnector(*net, 400, merging, 2, 250.0, down, 1, 0.0, 2);
  addInput(*net, 1, main, mainPerHour);
  addInput(*net, 2, ramp, rampPerHour);
  addRoute(*net, 1, main, 5.0, down, 395.0, {200, 2, 400});
  addRoute(*net, 2, ramp, 5.0, down, 395.0, {300, 2, 400});
  return net;
}

// 2 -> 1 lanes drawn as the corridor example draws them: lane 2 of link 1
// (400 m) runs to the end of its link, while the connector to the one-lane
// link 2 leaves lane 1 5 m before that end. Vehicles of lane 2 that merge
// near the lane's end come over beside vehicles that are already on the
// connector.
std::unique_ptr<CNetwork> laneDropBeforeTheLinkEnd(double vehPerHour) {
  constexpr double kConnectorStartM = 395.0;
  std::unique_ptr<CNetwork> net = emptiedCorridor();
  CLink* up = addLink(*net, 1, 2, 0.0, 400.0, 0.0);
  CLink* down = addLink(*net, 2, 1, 415.0, 815.0, -kLaneWidthM / 2.0);
  addConnector(*net, 100, up, 1, kConnectorStartM, down, 1, 0.0, 1);
  addInput(*net, 1, up, vehPerHour);
  addRoute(*net, 1, up, 5.0, down, 395.0, {100});
  return net;
}

void report(const char* name, uint32_t seed, const LayoutResult& r) {
  std::printf("%s seed %u: entered %d reached %d left-off-route %zu removed-after-waiting %d lost %zu; overlapping "
              "pairs: %d changing into one lane from both sides, %d changing below %.1f m/s, %d other; %s\n",
              name, seed, r.entered, r.reachedEnd, r.leftOffRoute.size(), r.removedAfterWaiting, r.lost.size(),
              r.pairsOppositeChanges, r.pairsSlowChange, kSlowChangeMs, r.pairsOther, firstOf(r.overlaps).c_str());
  if (!r.lost.empty()) std::printf("  first lost: %s\n", r.lost.front().c_str());
}

// A lane drop drawn with the ending lane running to the end of its link:
// the vehicles of the ending lane wait at its end for a gap and merge; none
// drives off the lane's end (which would take it out of the network), and
// every vehicle that leaves the network either reached the end of its route
// or was removed with a warning that names it; none vanishes silently.
TEST(RoadLayouts, VehiclesWaitAtALaneDropAndMerge) {
  constexpr double kShortPeriodS = 600.0;
  constexpr double kSanitizedPeriodS = 120.0;
  const LayoutResult r =
      runLayout(laneDrop(4300.0), zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kShortPeriodS, 42, {2});
  EXPECT_GT(r.reachedEnd, 0);
  EXPECT_TRUE(r.leftOffRoute.empty()) << r.leftOffRoute.size()
                                      << " drove off the end of the dropped lane, first: " << firstOf(r.leftOffRoute);
  EXPECT_TRUE(r.lost.empty()) << r.lost.size() << " vanished without a warning, first: " << firstOf(r.lost);
  EXPECT_TRUE(r.overlaps.empty()) << firstOf(r.overlaps);
}

// At a merge vehicles from the acceleration lane and from the outer lane
// both move into the middle lane; decided side by side in one step, each
// took the gap without seeing the other, and their bodies passed through
// each other. Ten minutes at full demand, every step checked in the world:
// no two bodies overlap that changed into one lane from both sides.
TEST(RoadLayouts, VehiclesChangingIntoOneLaneFromBothSidesKeepApart) {
  constexpr double kPeriodS = 600.0;
  constexpr double kSanitizedPeriodS = 150.0;
  const LayoutResult r =
      runLayout(merge(3000.0, 800.0), zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS, 43, {4});
  EXPECT_GT(r.reachedEnd, 0);
  EXPECT_EQ(r.pairsOppositeChanges, 0) << firstOf(r.overlaps);
  EXPECT_TRUE(r.overlaps.empty()) << firstOf(r.overlaps);
}

// The lane changes at the merge, where vehicles from both sides and from
// the lanes beyond are judged against each other, come out the same on 1
// and on 8 threads, step by step.
TEST(RoadLayouts, LaneChangesAtAMergeDoNotDependOnTheThreadCount) {
  constexpr double kPeriodS = 300.0;
  constexpr double kSanitizedPeriodS = 60.0;
  const double period = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  std::vector<zolvan::testing::ScenarioStep> one;
  std::vector<zolvan::testing::ScenarioStep> eight;
  runLayout(merge(3000.0, 800.0), period, 43, {4}, 1, &one);
  runLayout(merge(3000.0, 800.0), period, 43, {4}, 8, &eight);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(zolvan::testing::FirstDifference(one, eight), "");
}

// A static routing decision at `pos` on `from` that sends the share
// `firstShare` of the vehicles to `first` over `firstVia`, the rest to
// `second` over `secondVia` (both at 295 m on their links).
void addSplitRoutes(CNetwork& net, uint32_t number, CLink* from, double pos, CLink* first,
                    std::vector<uint32_t> firstVia, CLink* second, std::vector<uint32_t> secondVia,
                    double firstShare) {
  constexpr double kDestinationM = 295.0;
  auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(number);
  decision->link.Set(from);
  decision->pos = pos;
  CVehicleRoutingDecisionStatic* raw = decision.get();
  net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  raw->AddRoute(first, kDestinationM, firstShare, std::move(firstVia));
  raw->AddRoute(second, kDestinationM, 1.0 - firstShare, std::move(secondVia));
}

// A weaving section: a two-lane main road and a one-lane on-ramp join in a
// three-lane link of 400 m (link 2; the ramp's vehicles arrive on lane 1),
// whose lanes 2 and 3 go on to the main road (link 4) and whose lane 1 goes
// off to the off-ramp (link 5), both at the link's end. A share of the main
// road's vehicles leaves at the off-ramp: those arriving on lane 3 need two
// lane changes. `offRampChange` is the off-ramp connector's lane-change
// distance, `perLane` whether it applies per lane to cross.
std::unique_ptr<CNetwork> weaving(double mainPerHour, double rampPerHour, double offRampChange, bool perLane) {
  constexpr double kMainToOffShare = 0.25;
  constexpr double kRampToMainShare = 0.5;
  std::unique_ptr<CNetwork> net = emptiedCorridor();
  CLink* main = addLink(*net, 1, 2, 0.0, 300.0, 0.0);
  CLink* ramp = addLink(*net, 3, 1, 0.0, 290.0, -1.5 * kLaneWidthM);
  CLink* weave = addLink(*net, 2, 3, 320.0, 720.0, -kLaneWidthM / 2.0);
  CLink* onward = addLink(*net, 4, 2, 740.0, 1140.0, 0.0);
  CLink* off = addLink(*net, 5, 1, 740.0, 1040.0, -2.0 * kLaneWidthM);
  addConnector(*net, 200, main, 1, 300.0, weave, 2, 0.0, 2);
  addConnector(*net, 300, ramp, 1, 290.0, weave, 1, 0.0, 1);
  addConnector(*net, 400, weave, 2, 400.0, onward, 1, 0.0, 2);
  CLink* offConnector = addConnector(*net, 500, weave, 1, 400.0, off, 1, 0.0, 1, offRampChange);
  offConnector->lnChgDistIsPerLn = perLane;
  addInput(*net, 1, main, mainPerHour);
  addInput(*net, 2, ramp, rampPerHour);
  addSplitRoutes(*net, 1, main, 5.0, off, {200, 2, 500}, onward, {200, 2, 400}, kMainToOffShare);
  addSplitRoutes(*net, 2, ramp, 5.0, onward, {300, 2, 400}, off, {300, 2, 500}, kRampToMainShare);
  return net;
}

// The figures of the layouts over an hour and several seeds, by hand:
// ZOLVAN_MEASURE_LAYOUTS=1 road_layouts --gtest_filter=*Measure*
TEST(RoadLayouts, MeasureByHand) {
  if (!std::getenv("ZOLVAN_MEASURE_LAYOUTS")) GTEST_SKIP() << "measurements are run by hand";
  for (uint32_t seed : {42u, 43u, 44u, 45u}) {
    report("lane drop 4300", seed, runLayout(laneDrop(4300.0), 3600.0, seed, {2}));
    report("merge 3000+800", seed, runLayout(merge(3000.0, 800.0), 3600.0, seed, {4}));
    report("drop before link end 2000", seed, runLayout(laneDropBeforeTheLinkEnd(2000.0), 3600.0, seed, {2}));
    report("weaving 2800+700", seed, runLayout(weaving(2800.0, 700.0, 200.0, false), 3600.0, seed, {4, 5}));
  }
}

}  // namespace
}  // namespace zolvan::kernel
