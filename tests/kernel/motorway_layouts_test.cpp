// Whole runs on a motorway drawn as a user draws it: three lanes, an on-ramp
// whose 250 m acceleration lane runs to the end of its link, and 500 m on an
// off-ramp with a 200 m deceleration lane, at the demand of a busy hour.
// Every step is checked for overlapping bodies in the world, every whole
// second for vehicles that stand with the road ahead free; every vehicle
// that leaves the network must have reached the end of its route.

#include "tests/common/road_layouts.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

using namespace zolvan::kernel::testing;
namespace layouts = zolvan::kernel::testing;  // other files of the batch have builders of these names

// Links and connectors of the motorway, downstream in order.
constexpr uint32_t kMainIn = 1;     // three lanes
constexpr uint32_t kOnRamp = 11;    // one lane
constexpr uint32_t kMerge = 2;      // four lanes: lane 1 the acceleration lane
constexpr uint32_t kBetween = 3;    // three lanes
constexpr uint32_t kDiverge = 4;    // four lanes: lane 1 the deceleration lane
constexpr uint32_t kOffRamp = 5;    // one lane
constexpr uint32_t kMainOut = 6;    // three lanes
constexpr uint32_t kMainInput = 1;  // vehicle inputs
constexpr uint32_t kRampInput = 2;

constexpr double kMainPerHour = 4800.0;
constexpr double kRampPerHour = 800.0;
constexpr double kOffShare = 0.1;  // of the main road's vehicles, to the off-ramp
constexpr double kSecondsPerHour = 3600.0;

// The motorway with `mainPerHour` vehicles on the main road and
// `rampPerHour` on the on-ramp (10 % HGVs on both, the corridor example's
// W99 behaviour). The acceleration lane is lane 1 of link 2, whose connector
// onwards leaves from lanes 2 to 4 only; the deceleration lane is lane 1 of
// link 4, reached from lane 2 there, and the off-ramp connector asks for it
// from 800 m before its start.
std::unique_ptr<CNetwork> motorway(double mainPerHour, double rampPerHour) {
  constexpr double kUpstreamM = 1000.0;
  constexpr double kJoinM = 10.0;  // the connectors between the links
  constexpr double kAccelerationLaneM = 250.0;
  constexpr double kBetweenM = 500.0;
  constexpr double kDecelerationLaneM = 200.0;
  constexpr double kDownstreamM = 800.0;
  constexpr double kOffRampLaneChangeM = 800.0;
  constexpr double kRampY = -2.0 * kLaneWidthM;  // the ramp's lane beside lane 1 of the main road
  constexpr double kRampAwayM = 30.0;            // how far out the ramps begin or end
  constexpr double kRampSlopeM = 300.0;          // along x over which they come in or go out
  constexpr double kRampAlongsideM = 100.0;      // along x beside the main road
  constexpr double kDestinationBeforeEndM = 5.0;
  std::unique_ptr<CNetwork> net = layouts::emptiedCorridor();
  double x = 0.0;
  CLink* mainIn = layouts::addLink(*net, kMainIn, 3, x, x + kUpstreamM, 0.0);
  x += kUpstreamM;
  CLink* onRamp = layouts::addLinkAlong(*net, kOnRamp, 1,
                               {{x - kRampAlongsideM - kRampSlopeM, kRampY - kRampAwayM},
                                {x - kRampAlongsideM, kRampY},
                                {x, kRampY}});
  x += kJoinM;
  CLink* merge = layouts::addLink(*net, kMerge, 4, x, x + kAccelerationLaneM, -kLaneWidthM / 2.0);
  x += kAccelerationLaneM + kJoinM;
  CLink* between = layouts::addLink(*net, kBetween, 3, x, x + kBetweenM, 0.0);
  x += kBetweenM + kJoinM;
  CLink* diverge = layouts::addLink(*net, kDiverge, 4, x, x + kDecelerationLaneM, -kLaneWidthM / 2.0);
  x += kDecelerationLaneM + kJoinM;
  CLink* offRamp = layouts::addLinkAlong(*net, kOffRamp, 1,
                                {{x, kRampY}, {x + kRampAlongsideM, kRampY},
                                 {x + kRampAlongsideM + kRampSlopeM, kRampY - kRampAwayM}});
  CLink* mainOut = layouts::addLink(*net, kMainOut, 3, x, x + kDownstreamM, 0.0);
  layouts::addConnector(*net, 100, mainIn, 1, kUpstreamM, merge, 2, 0.0, 3);
  layouts::addConnectorAlong(*net, 110, onRamp, 1, onRamp->GetLength(), merge, 1, 0.0, 1,
                    {{kUpstreamM, kRampY}, {kUpstreamM + kJoinM, kRampY}});
  layouts::addConnector(*net, 200, merge, 2, kAccelerationLaneM, between, 1, 0.0, 3);
  layouts::addConnector(*net, 300, between, 1, kBetweenM, diverge, 2, 0.0, 3);
  const double divergeEnd = diverge->polyline.points.back().x;
  layouts::addConnectorAlong(*net, 400, diverge, 1, kDecelerationLaneM, offRamp, 1, 0.0, 1,
                    {{divergeEnd, kRampY}, {divergeEnd + kJoinM, kRampY}}, kOffRampLaneChangeM);
  layouts::addConnector(*net, 410, diverge, 2, kDecelerationLaneM, mainOut, 1, 0.0, 3);
  layouts::addInput(*net, kMainInput, mainIn, mainPerHour);
  layouts::addInput(*net, kRampInput, onRamp, rampPerHour);
  constexpr double kDecisionM = 5.0;
  auto decision = net->GetManager<CVehicleRoutingDecisionStatic>().New(1);
  decision->link.Set(mainIn);
  decision->pos = kDecisionM;
  CVehicleRoutingDecisionStatic* mainRoutes = decision.get();
  net->GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  mainRoutes->AddRoute(mainOut, kDownstreamM - kDestinationBeforeEndM, 1.0 - kOffShare,
                       {100, kMerge, 200, kBetween, 300, kDiverge, 410});
  mainRoutes->AddRoute(offRamp, offRamp->GetLength() - kDestinationBeforeEndM, kOffShare,
                       {100, kMerge, 200, kBetween, 300, kDiverge, 400});
  layouts::addRoute(*net, 2, onRamp, kDecisionM, mainOut, kDownstreamM - kDestinationBeforeEndM,
           {110, kMerge, 200, kBetween, 300, kDiverge, 410});
  return net;
}

const std::set<uint32_t> kExits = {kMainOut, kOffRamp};

// The share of the vehicles that arrived at `input` on `link` that the
// input could not place by the end of the run.
double heldBackShare(const LayoutResult& r, uint32_t input, uint32_t link) {
  const auto held = r.heldBack.find(input);
  const int32_t heldBack = held == r.heldBack.end() ? 0 : held->second;
  const auto entered = r.enteredOn.find(link);
  const int32_t placed = entered == r.enteredOn.end() ? 0 : entered->second;
  return placed + heldBack == 0 ? 0.0 : static_cast<double>(heldBack) / (placed + heldBack);
}

// How the ramp's vehicles merge: where on the acceleration lane (m from
// its start) and at what speed each is first seen on lane 2; and the speed
// on the main road's lanes beside the acceleration lane, over the vehicles
// there after each whole second.
struct Merges {
  static constexpr double kLateM = 200.0;   // merges beyond this lie in the last 50 m of the acceleration lane
  static constexpr double kSlowMs = 10.0 / 3.6;
  std::set<int32_t> onAccelerationLane;
  std::set<int32_t> merged;
  int32_t count = 0;
  int32_t late = 0;
  int32_t lateAndSlow = 0;
  double mainSpeedSum = 0.0;
  int64_t mainSpeedSamples = 0;
  // Vehicles by lane of the main road as they come to the ramp (their fronts
  // passing kCountAtM on link 1).
  static constexpr double kCountAtM = 900.0;
  std::map<int32_t, int32_t> byLaneBefore;
  std::set<int32_t> counted;

  void Add(const CNetwork& net) {
    const double now = run::SimulationSecond();
    const bool wholeSecond = std::abs(now - std::round(now)) < kTraceTimeSlackS;
    if (const CLink* mainIn = net.GetLinkManager().GetNoThrow(kMainIn))
      for (const auto& lane : mainIn->GetLanes())
        for (const TFahrzeug* v = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !v->isSentinel();
             v = v->next)
          if (v->isVehicle() && v->position >= kCountAtM && counted.insert(v->number).second)
            ++byLaneBefore[v->laneNumber];
    const CLink* merge = net.GetLinkManager().GetNoThrow(kMerge);
    if (!merge) return;
    for (const auto& lane : merge->GetLanes())
      for (const TFahrzeug* v = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !v->isSentinel();
           v = v->next) {
        if (!v->isVehicle() || !v->simVehicle) continue;
        if (v->laneNumber == 1) {
          onAccelerationLane.insert(v->number);
          continue;
        }
        if (wholeSecond) {
          mainSpeedSum += v->simVehicle->speed;
          ++mainSpeedSamples;
        }
        if (!onAccelerationLane.contains(v->number) || !merged.insert(v->number).second) continue;
        ++count;
        if (v->position > kLateM) {
          ++late;
          if (v->simVehicle->speed < kSlowMs) ++lateAndSlow;
        }
      }
  }
};

void report(const char* name, uint32_t seed, const LayoutResult& r, const Merges& m) {
  std::printf("%s seed %u: entered %d (main %d, ramp %d) reached %d held back main %d (%.1f %%) ramp %d (%.1f %%); travel time main %.1f s "
              "ramp %.1f s; left-off-route %zu removed-after-waiting %d lost %zu; overlapping pairs %d; longest stand "
              "with the road ahead free %.0f s (%s); %s\n",
              name, seed, r.entered, r.enteredOn.count(kMainIn) ? r.enteredOn.at(kMainIn) : 0,
              r.enteredOn.count(kOnRamp) ? r.enteredOn.at(kOnRamp) : 0, r.reachedEnd,
              r.heldBack.count(kMainInput) ? r.heldBack.at(kMainInput) : 0,
              100.0 * heldBackShare(r, kMainInput, kMainIn), r.heldBack.count(kRampInput) ? r.heldBack.at(kRampInput) : 0,
              100.0 * heldBackShare(r, kRampInput, kOnRamp), r.meanTravelTimeFrom(kMainIn),
              r.meanTravelTimeFrom(kOnRamp), r.leftOffRoute.size(), r.removedAfterWaiting, r.lost.size(),
              r.pairsOppositeChanges + r.pairsSlowChange + r.pairsOther, r.longestStandFreeAheadS,
              r.longestStandFreeAhead.c_str(), firstOf(r.overlaps).c_str());
  std::printf("  served %.0f veh/h; main-lane speed at the merge %.0f km/h; %d ramp merges, %d in the last 50 m, %d of "
              "them below 10 km/h\n",
              r.reachedEnd * kSecondsPerHour / r.periodS, m.mainSpeedSamples ? 3.6 * m.mainSpeedSum / m.mainSpeedSamples : 0.0,
              m.count, m.late, m.lateAndSlow);
  std::printf("  hardest braking to let a vehicle in %.1f m/s² (%s)\n", r.hardestCourtesyBrakingMs2,
              r.hardestCourtesyBraking.c_str());
  std::printf("  main road before the ramp, vehicles by lane:");
  for (const auto& [lane, n] : m.byLaneBefore) std::printf(" %d: %d", lane, n);
  std::printf("\n");
  for (const std::string& left : r.leftOffRoute) std::printf("  left off its route: %s\n", left.c_str());
  for (const auto& [number, stand] : r.longStandsFreeAhead) std::printf("  stood %.0f s: %s\n", stand.first, stand.second.c_str());
  std::fflush(stdout);
}

// The busy motorway for a period (a shorter one in the sanitizer build) in
// one seed.
LayoutResult runBusyMotorway(double periodS, double sanitizedPeriodS, uint32_t seed) {
  const double period = zolvan::testing::kSanitizedBuild ? sanitizedPeriodS : periodS;
  return layouts::runLayout(motorway(kMainPerHour, kRampPerHour), period, seed, kExits);
}

// A quarter of an hour of the busy motorway, one seed: no bodies overlap,
// every vehicle that leaves reaches the end of its route or is removed with
// a warning, and none stands for more than two minutes with the road ahead
// of it free (two vehicles waiting on each other). The hour over many seeds
// is MeasureByHand's.
TEST(MotorwayLayouts, TheBusyMotorwayRunsWithoutOverlapsLossesOrDeadlocks) {
  constexpr double kPeriodS = 900.0;
  constexpr double kSanitizedPeriodS = 120.0;
  constexpr double kLongestFreeStandS = 120.0;
  constexpr uint32_t kSeed = 42;
  const LayoutResult r = runBusyMotorway(kPeriodS, kSanitizedPeriodS, kSeed);
  layouts::expectCleanRun(r, kLongestFreeStandS);
}

// The first ten minutes of the busy motorway: the main road's vehicles let
// in the ramp's cars that move along the acceleration lane beside them, so
// most merge before its last 50 m and at speed. Where the main road held
// its pace beside them, they braked for the end of their lane, stood there
// and most merged in its last 50 m from a crawl.
TEST(MotorwayLayouts, RampCarsMergeAlongTheAccelerationLaneNotAtItsEnd) {
  constexpr double kPeriodS = 600.0;
  constexpr double kSanitizedPeriodS = 120.0;
  constexpr uint32_t kSeed = 42;
  constexpr double kMostLateShare = 0.3;
  constexpr double kMostLateAndSlowShare = 0.1;
  const double period = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  Merges merges;
  layouts::runLayout(motorway(kMainPerHour, kRampPerHour), period, kSeed, kExits, 1, nullptr,
                     [&](const CNetwork& net) { merges.Add(net); });
  ASSERT_GT(merges.count, 0);
  EXPECT_LT(merges.late, kMostLateShare * merges.count) << merges.late << " of " << merges.count;
  EXPECT_LT(merges.lateAndSlow, kMostLateAndSlowShare * merges.count) << merges.lateAndSlow << " of " << merges.count;
}

// Half an hour of the busy motorway: the on-ramp's demand gets onto the main
// road. Where the main road's vehicles let in only ramp cars still moving at
// speed, those that had braked to the end of the acceleration lane waited
// there for a gap wide enough to stop in; the ramp queued back to its input,
// which held back a fifth of its cars, and its travel time grew to several
// times the 92 s that an independent reference simulator takes on the same
// geometry.
TEST(MotorwayLayouts, TheOnRampServesItsDemandBesideTheBusyMainRoad) {
  constexpr double kPeriodS = 1800.0;
  constexpr double kSanitizedPeriodS = 120.0;
  constexpr uint32_t kSeed = 44;
  constexpr double kMostHeldBackShare = 0.01;
  constexpr double kReferenceRampTravelS = 92.0;
  constexpr double kMostRampTravelFactor = 1.5;
  const LayoutResult r = runBusyMotorway(kPeriodS, kSanitizedPeriodS, kSeed);
  EXPECT_LE(heldBackShare(r, kRampInput, kOnRamp), kMostHeldBackShare);
  EXPECT_LE(heldBackShare(r, kMainInput, kMainIn), kMostHeldBackShare);
  EXPECT_LT(r.meanTravelTimeFrom(kOnRamp), kMostRampTravelFactor * kReferenceRampTravelS);
  EXPECT_EQ(r.pairsOppositeChanges + r.pairsSlowChange + r.pairsOther, 0) << firstOf(r.overlaps);
}

// An hour of the busy motorway in another seed: the main road keeps
// moving beside the acceleration lane. Where its vehicles dropped back at
// most 2 m/s below a ramp car beside them, at speed they seldom let one in
// before the end of its lane; the ramp cars merged there from a crawl, one
// by one, the lane beside stood behind them, and the main road's travel
// time rose to 1.5 times the 113 s an independent reference simulator takes
// on the same geometry. Over the hour, as over the quarter above, no bodies
// overlap, none is lost and none stands two minutes with the road ahead free.
TEST(MotorwayLayouts, TheMainRoadKeepsMovingBesideTheMerge) {
  constexpr double kPeriodS = 3600.0;
  constexpr double kSanitizedPeriodS = 120.0;
  constexpr uint32_t kSeed = 47;
  constexpr double kReferenceMainTravelS = 113.0;
  constexpr double kMostMainTravelFactor = 1.3;
  constexpr double kLongestFreeStandS = 120.0;
  const LayoutResult r = runBusyMotorway(kPeriodS, kSanitizedPeriodS, kSeed);
  EXPECT_LT(r.meanTravelTimeFrom(kMainIn), kMostMainTravelFactor * kReferenceMainTravelS);
  EXPECT_EQ(r.pairsOppositeChanges + r.pairsSlowChange + r.pairsOther, 0) << firstOf(r.overlaps);
  layouts::expectCleanRun(r, kLongestFreeStandS);
}

// The merges, diverges and the lane changes between them come out the same
// on 1 and on 4 threads, step by step.
TEST(MotorwayLayouts, TheMotorwayDoesNotDependOnTheThreadCount) {
  constexpr double kPeriodS = 240.0;
  constexpr double kSanitizedPeriodS = 60.0;
  constexpr uint32_t kSeed = 43;
  const double period = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  std::vector<zolvan::testing::ScenarioStep> one;
  std::vector<zolvan::testing::ScenarioStep> four;
  layouts::runLayout(motorway(kMainPerHour, kRampPerHour), period, kSeed, kExits, 1, &one);
  layouts::runLayout(motorway(kMainPerHour, kRampPerHour), period, kSeed, kExits, 4, &four);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(zolvan::testing::FirstDifference(one, four), "");
}

// The figures over an hour and many seeds, by hand, each run held to what
// the quarter of an hour above holds it to:
// ZOLVAN_MEASURE_MOTORWAY=<seeds> kernel_tests --gtest_filter=MotorwayLayouts.MeasureByHand
// (optionally ZOLVAN_MEASURE_SECONDS=<run length>, ZOLVAN_MEASURE_FIRST_SEED=<seed>,
// ZOLVAN_MEASURE_RAMP=<ramp veh/h>: 0 runs the main road alone).
TEST(MotorwayLayouts, MeasureByHand) {
  const std::optional<zolvan::kernel::testing::ByHandRuns> runs = zolvan::kernel::testing::byHandRuns("ZOLVAN_MEASURE_MOTORWAY");
  if (!runs) GTEST_SKIP() << "measurements are run by hand";
  constexpr double kLongestFreeStandS = 120.0;
  const double period = runs->periodS;
  for (uint32_t seed = runs->firstSeed; seed < runs->endSeed(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Merges merges;
    const char* rampText = std::getenv("ZOLVAN_MEASURE_RAMP");
    const double ramp = rampText ? std::atof(rampText) : kRampPerHour;
    const LayoutResult r = layouts::runLayout(motorway(kMainPerHour, ramp), period, seed, kExits, 1, nullptr,
                                              [&](const CNetwork& net) { merges.Add(net); });
    report("motorway 4800+800", seed, r, merges);
    layouts::expectCleanRun(r, kLongestFreeStandS);
  }
}

}  // namespace
}  // namespace zolvan::kernel
