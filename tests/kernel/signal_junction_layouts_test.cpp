// Whole runs on a signalised four-arm junction drawn as a user draws it:
// each approach has two lanes and, for its last 60 m, a left-turn pocket
// beside them; the left turns give way to the opposite straight and right
// turns at conflict areas laid from the geometry, the signals separate the
// two directions. Every step is checked for overlapping bodies in the world,
// every whole second for vehicles that stand with the road ahead free; every
// vehicle that leaves the network must have reached the end of its route.

#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "tests/common/lane_overlaps.h"
#include "tests/common/matrix_files.h"
#include "tests/common/road_layouts.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

using namespace zolvan::kernel::testing;
namespace layouts = zolvan::kernel::testing;  // other files of the batch have builders of these names

constexpr int kArms = 4;  // west, south, east, north: each the one before turned a quarter anticlockwise
constexpr double kStopLineM = 14.0;        // from the junction's centre
constexpr double kPocketM = 60.0;          // the left-turn pocket, and the link that holds it
constexpr double kApproachM = 300.0;       // the two-lane approach before it
constexpr double kExitM = 200.0;
constexpr double kJoinM = 5.0;             // the connector from the approach to the pocket's link
constexpr double kHeadBeforeEndM = 1.0;    // the signal heads stand this far before the stop line

enum Turn { kRight = 1, kStraight = 2, kLeft = 3 };

// Numbers of arm k's links: the approach, the link with the pocket, the
// exit, the connector between the first two and the turns across the
// junction.
uint32_t approach(int k) { return 10 + static_cast<uint32_t>(k % kArms); }
uint32_t pocketLink(int k) { return 20 + static_cast<uint32_t>(k % kArms); }
uint32_t exitLink(int k) { return 30 + static_cast<uint32_t>(k % kArms); }
uint32_t intoPocketLink(int k) { return 40 + static_cast<uint32_t>(k % kArms); }
uint32_t turnConnector(int k, Turn turn) { return 1000 + 10 * static_cast<uint32_t>(k % kArms) + turn; }
// The arm that a turn from arm k leaves by.
int exitArm(int k, Turn turn) { return (k + turn) % kArms; }

// `p`, drawn for the west arm (its approach running along x towards the
// centre), turned to arm k.
RoadPoint onArm(RoadPoint p, int k) {
  const double angle = k * std::numbers::pi / 2.0;
  return {p.x * std::cos(angle) - p.y * std::sin(angle), p.x * std::sin(angle) + p.y * std::cos(angle)};
}

constexpr int kCurvePoints = 12;

// A curve from `a` to `c` bent towards `b` (a quadratic Bézier curve).
std::vector<RoadPoint> bend(RoadPoint a, RoadPoint b, RoadPoint c) {
  std::vector<RoadPoint> points;
  for (int i = 0; i <= kCurvePoints; ++i) {
    const double t = static_cast<double>(i) / kCurvePoints;
    const double u = 1.0 - t;
    points.push_back({u * u * a.x + 2 * u * t * b.x + t * t * c.x, u * u * a.y + 2 * u * t * b.y + t * t * c.y});
  }
  return points;
}

// How a turn of one arm meets that of another where their lanes overlap:
// within one signal phase (opposite arms) the left turn gives way to the
// other arm's straight and right turns, and of two left turns that of the
// east (north) arm to that of the west (south) one; everything else (turns
// of one arm, turns of the two phases, which the signals separate) is
// undetermined.
void addConflictAreas(CNetwork& net, const std::map<uint32_t, std::pair<int, Turn>>& turns) {
  uint32_t number = 1;
  for (const zolvan::testing::LaneOverlap& o : zolvan::testing::FindLaneOverlaps(net)) {
    const auto first = turns.find(o.link1->GetNo());
    const auto second = turns.find(o.link2->GetNo());
    if (first == turns.end() || second == turns.end()) continue;
    const auto [arm1, turn1] = first->second;
    const auto [arm2, turn2] = second->second;
    ConflictAreaStatus status = ConflictAreaStatusUndetermined;
    if ((arm1 + 2) % kArms == arm2) {
      if (turn1 == kLeft && turn2 == kLeft) status = arm1 < arm2 ? ConflictAreaStatusTwoYieldsOne : ConflictAreaStatusOneYieldsTwo;
      else if (turn1 == kLeft) status = ConflictAreaStatusOneYieldsTwo;
      else if (turn2 == kLeft) status = ConflictAreaStatusTwoYieldsOne;
    }
    auto area = net.GetManager<CConflictArea>().New(number++);
    area->link1.Set(o.link1);
    area->link2.Set(o.link2);
    area->status = status;
    area->AddLaneConflict(o.lane1, o.lane2, o.type, o.from1, o.to1, o.from2, o.to2);
    net.GetManager<CConflictArea>().Insert(std::move(area));
  }
}

// The cycle of the fixed-time signals: west and east (group 1), then south
// and north (group 2), 25 s of green each.
constexpr const char* kSignalProgram =
    "cycle 60\n"
    "group 1 green 0 26 amber 3 redamber 1 mingreen 5\n"
    "group 2 green 31 56 amber 3 redamber 1 mingreen 5\n";
constexpr double kCycleS = 60.0;

// The junction with `perArmPerHour` vehicles on each approach, of which
// `leftShare` turn left and `rightShare` right. The signal program is
// written into `folder`.
std::unique_ptr<CNetwork> pocketJunction(double perArmPerHour, double leftShare, double rightShare,
                                         const std::filesystem::path& folder) {
  constexpr double w = kLaneWidthM;
  constexpr double e = kStopLineM;
  // Cars at 50 km/h and a few HGVs, the urban behaviour.
  std::unique_ptr<CNetwork> net = layouts::emptiedExample("junction/junction.inpx");
  std::vector<CLink*> in(kArms), pocket(kArms), out(kArms);
  for (int k = 0; k < kArms; ++k) {
    const double approachEnd = -e - kPocketM - kJoinM;
    in[k] = layouts::addLinkAlong(*net, approach(k), 2,
                         {onArm({approachEnd - kApproachM, -2.0 * w}, k), onArm({approachEnd, -2.0 * w}, k)});
    pocket[k] = layouts::addLinkAlong(*net, pocketLink(k), 3, {onArm({-e - kPocketM, -1.5 * w}, k), onArm({-e, -1.5 * w}, k)});
    out[k] = layouts::addLinkAlong(*net, exitLink(k), 2, {onArm({-e, w}, k), onArm({-e - kExitM, w}, k)});
    layouts::addConnectorAlong(*net, intoPocketLink(k), in[k], 1, kApproachM, pocket[k], 1, 0.0, 2,
                      {onArm({approachEnd, -2.0 * w}, k), onArm({-e - kPocketM, -2.0 * w}, k)});
  }
  std::map<uint32_t, std::pair<int, Turn>> turns;
  for (int k = 0; k < kArms; ++k) {
    // Drawn for the west arm: the right turn leaves lane 1 for lane 1 of the
    // south exit, the straight movement lanes 1 and 2 for the east exit, the
    // left turn the pocket (lane 3) for lane 2 of the north exit.
    layouts::addConnectorAlong(*net, turnConnector(k, kRight), pocket[k], 1, kPocketM, out[exitArm(k, kRight)], 1, 0.0, 1,
                      bend(onArm({-e, -2.5 * w}, k), onArm({-1.5 * w, -2.5 * w}, k), onArm({-1.5 * w, -e}, k)));
    layouts::addConnectorAlong(*net, turnConnector(k, kStraight), pocket[k], 1, kPocketM, out[exitArm(k, kStraight)], 1, 0.0,
                      2, {onArm({-e, -2.0 * w}, k), onArm({e, -w}, k)});
    layouts::addConnectorAlong(*net, turnConnector(k, kLeft), pocket[k], 3, kPocketM, out[exitArm(k, kLeft)], 2, 0.0, 1,
                      bend(onArm({-e, -0.5 * w}, k), onArm({0.5 * w, -0.5 * w}, k), onArm({0.5 * w, e}, k)));
    for (const Turn turn : {kRight, kStraight, kLeft}) turns[turnConnector(k, turn)] = {k, turn};
  }
  addConflictAreas(*net, turns);

  const std::filesystem::path program = folder / "pocket_junction.sig";
  std::ofstream(program) << kSignalProgram;
  auto controller = net->GetManager<CSignalController>().New(1);
  controller->programFile = std::string(ZOLVAN_BINARY_DIR) + "/modules/libzolvan_fixed_time_controller.so";
  controller->dialogDllFile = std::string(ZOLVAN_BINARY_DIR) + "/modules/libzolvan_signal_gui_data.so";
  controller->supplyFile1 = program.string();
  controller->cycleTime = kCycleS;
  controller->switchingFrequency = 1;
  controller->AddSignalGroup(1);
  controller->AddSignalGroup(2);
  CSignalController* sc = controller.get();
  net->GetManager<CSignalController>().Insert(std::move(controller));
  uint32_t head = 1;
  for (int k = 0; k < kArms; ++k)
    for (uint32_t lane = 1; lane <= 3; ++lane) {
      auto h = net->GetManager<CSignalHead>().New(head++);
      h->link.Set(pocket[k]);
      h->lane = lane;
      h->pos = kPocketM - kHeadBeforeEndM;
      h->sc.Set(sc);
      h->sg = k % 2 == 0 ? 1 : 2;
      net->GetManager<CSignalHead>().Insert(std::move(h));
    }

  constexpr double kDecisionM = 5.0;
  constexpr double kDestinationM = kExitM - 5.0;
  for (int k = 0; k < kArms; ++k) {
    layouts::addInput(*net, static_cast<uint32_t>(k + 1), in[k], perArmPerHour);
    auto decision = net->GetManager<CVehicleRoutingDecisionStatic>().New(static_cast<uint32_t>(k + 1));
    decision->link.Set(in[k]);
    decision->pos = kDecisionM;
    CVehicleRoutingDecisionStatic* raw = decision.get();
    net->GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
    for (const auto& [turn, share] :
         {std::pair{kRight, rightShare}, std::pair{kStraight, 1.0 - leftShare - rightShare}, std::pair{kLeft, leftShare}})
      raw->AddRoute(out[exitArm(k, turn)], kDestinationM, share,
                    {intoPocketLink(k), pocketLink(k), turnConnector(k, turn)});
  }
  return net;
}

const std::set<uint32_t> kExits = {exitLink(0), exitLink(1), exitLink(2), exitLink(3)};
constexpr double kPerArmPerHour = 600.0;
constexpr double kLeftShare = 0.2;
constexpr double kRightShare = 0.2;

// Queues by approach, as the vehicles stand after each whole second: from
// the stop line back to the rear of the last vehicle of a lane's queue (one
// slower than kQueuedMs whose front is at most kQueueGapM behind the rear of
// the one before it, the first at most that far from the stop line), the
// longest of the approach's lanes. Lanes of the approach link count as the
// lanes of the pocket's link they lead to.
struct Queues {
  static constexpr double kQueuedMs = 5.0 / 3.6;  // m/s
  static constexpr double kQueueGapM = 20.0;
  std::map<int, double> sumM;  // by arm
  std::map<int, double> longestM;
  int32_t seconds = 0;
  // By turn: the vehicles that reached their exit and their summed times
  // from where they were first seen to their exit link.
  std::map<Turn, int32_t> arrived;
  std::map<Turn, double> timeToExitS;
  std::map<int32_t, double> firstSeen;
  std::map<int32_t, Turn> turnOf;
  // Left turners that come into the pocket from lane 2: all of them, and
  // those doing so within kLateM of the stop line, at walking pace.
  static constexpr double kLateM = 10.0;
  static constexpr double kCrawlMs = 1.0;
  std::set<int32_t> inLaneTwo;
  int32_t intoPocket = 0;
  int32_t intoPocketLateAndSlow = 0;
  // Queued discharge by arm: the vehicles that cross the stop line in green
  // while the arm's queue (as it stood at the last whole second) was not
  // empty, and the seconds of green with such a queue.
  std::map<int, int32_t> dischargedQueued;
  std::map<int, double> queuedGreenS;
  std::map<int, double> queueNowM;
  std::set<int32_t> crossed;

  static bool green(int arm, double now) {
    constexpr double kFirstGreenEndS = 26.0;
    constexpr double kSecondGreenStartS = 31.0;
    constexpr double kSecondGreenEndS = 56.0;
    const double inCycle = std::fmod(now, kCycleS);
    return arm % 2 == 0 ? inCycle < kFirstGreenEndS : inCycle >= kSecondGreenStartS && inCycle < kSecondGreenEndS;
  }

  void Add(const CNetwork& net) {
    const double now = run::SimulationSecond();
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (const TFahrzeug* v = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !v->isSentinel();
             v = v->next) {
          if (!v->isVehicle()) continue;
          firstSeen.try_emplace(v->number, now);
          const uint32_t no = link.GetNo();
          if (no >= pocketLink(0) && no <= pocketLink(kArms - 1) && v->simVehicle) {
            if (v->laneNumber == 2) inLaneTwo.insert(v->number);
            if (v->laneNumber == 3 && inLaneTwo.erase(v->number)) {
              ++intoPocket;
              if (v->position > kPocketM - kLateM && v->simVehicle->speed < kCrawlMs) ++intoPocketLateAndSlow;
            }
          }
          if (no >= turnConnector(0, kRight)) {
            turnOf[v->number] = static_cast<Turn>(no % 10);
            const int arm = static_cast<int>((no - turnConnector(0, kRight)) / 10);
            if (crossed.insert(v->number).second && green(arm, now) && queueNowM[arm] > 0.0) ++dischargedQueued[arm];
          }
          if (no >= exitLink(0) && no <= exitLink(kArms - 1) && turnOf.contains(v->number)) {
            const Turn turn = turnOf[v->number];
            ++arrived[turn];
            timeToExitS[turn] += now - firstSeen[v->number];
            turnOf.erase(v->number);
          }
        }
    if (std::abs(now - std::round(now)) > kTraceTimeSlackS) return;
    ++seconds;
    for (int k = 0; k < kArms; ++k)
      if (green(k, now) && queueNowM[k] > 0.0) queuedGreenS[k] += 1.0;
    for (int k = 0; k < kArms; ++k) {
      // By lane at the stop line: (distance of the front from it, of the rear), nearest first.
      std::map<int32_t, std::vector<std::pair<double, double>>> byLane;
      for (const CLink& link : net.GetLinkManager()) {
        const bool onPocketLink = link.GetNo() == pocketLink(k);
        if (!onPocketLink && link.GetNo() != approach(k) && link.GetNo() != intoPocketLink(k)) continue;
        const double toStopLine = onPocketLink ? kPocketM : link.GetNo() == intoPocketLink(k) ? kPocketM + kJoinM
                                                                                             : kPocketM + kJoinM + kApproachM;
        for (const auto& lane : link.GetLanes())
          for (const TFahrzeug* v = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !v->isSentinel();
               v = v->next) {
            if (!v->isVehicle() || !v->simVehicle || v->simVehicle->speed >= kQueuedMs) continue;
            const double front = toStopLine - v->position;
            byLane[v->laneNumber].push_back({front, front + v->simVehicle->length});
          }
      }
      double longest = 0.0;
      for (auto& [lane, vehicles] : byLane) {
        std::sort(vehicles.begin(), vehicles.end());
        double rear = 0.0;
        for (const auto& [front, back] : vehicles) {
          if (front - rear > kQueueGapM) break;
          rear = back;
        }
        longest = std::max(longest, rear);
      }
      sumM[k] += longest;
      queueNowM[k] = longest;
      longestM[k] = std::max(longestM[k], longest);
    }
  }
};

void report(const char* name, uint32_t seed, const LayoutResult& r, const Queues& q) {
  std::printf("%s seed %u: entered %d reached %d left-off-route %zu removed-after-waiting %d lost %zu; overlapping "
              "pairs %d; longest stand with the road ahead free %.0f s (%s); %s\n",
              name, seed, r.entered, r.reachedEnd, r.leftOffRoute.size(), r.removedAfterWaiting, r.lost.size(),
              r.pairsOppositeChanges + r.pairsSlowChange + r.pairsOther, r.longestStandFreeAheadS,
              r.longestStandFreeAhead.c_str(), firstOf(r.overlaps).c_str());
  std::printf("  queues (m) mean/longest by arm:");
  for (int k = 0; k < kArms; ++k)
    std::printf(" %d: %.1f/%.1f", k, q.seconds ? q.sumM.at(k) / q.seconds : 0.0, q.longestM.count(k) ? q.longestM.at(k) : 0.0);
  std::printf("\n  queued discharge (veh/h of green) by arm:");
  for (int k = 0; k < kArms; ++k)
    std::printf(" %d: %.0f", k,
                q.queuedGreenS.count(k) && q.queuedGreenS.at(k) > 0.0
                    ? (q.dischargedQueued.count(k) ? q.dischargedQueued.at(k) : 0) * 3600.0 / q.queuedGreenS.at(k)
                    : 0.0);
  std::printf("\n  %d changes into the pockets, %d of them in the last %.0f m below %.0f m/s", q.intoPocket,
              q.intoPocketLateAndSlow, Queues::kLateM, Queues::kCrawlMs);
  std::printf("\n  time to the exit (s) right/straight/left:");
  for (const Turn turn : {kRight, kStraight, kLeft})
    std::printf(" %.1f (%d)", q.arrived.count(turn) ? q.timeToExitS.at(turn) / q.arrived.at(turn) : 0.0,
                q.arrived.count(turn) ? q.arrived.at(turn) : 0);
  std::printf("\n");
  std::fflush(stdout);
}

// An hour at the junction, one seed: no bodies overlap (left
// turners that reach the stop line in the through lane do not swing into
// the pocket across a car standing there), every vehicle that leaves
// reaches the end of its route or is removed with a warning, and none
// stands for more than two minutes with the road ahead free.
TEST(SignalJunctionLayouts, TheJunctionRunsWithoutOverlapsLossesOrDeadlocks) {
  constexpr double kPeriodS = 3600.0;
  constexpr double kSanitizedPeriodS = 120.0;
  constexpr double kLongestFreeStandS = 120.0;
  constexpr uint32_t kSeed = 42;
  const double period = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  const zolvan::testing::TempFolder folder;
  const LayoutResult r = layouts::runLayout(pocketJunction(kPerArmPerHour, kLeftShare, kRightShare, folder.Path()),
                                            period, kSeed, kExits);
  layouts::expectCleanRun(r, kLongestFreeStandS);
}

// The gap checks at the junction read gap lists rebuilt in parallel, among
// them those that list vehicles changing lanes across the junction: a
// quarter of an hour comes out the same on 1 and on 4 threads, step by step.
TEST(SignalJunctionLayouts, TheJunctionRunsTheSameOnOneAndFourThreads) {
  constexpr double kPeriodS = 900.0;
  constexpr double kSanitizedPeriodS = 60.0;
  constexpr uint32_t kSeed = 51;
  constexpr uint32_t kThreads = 4;
  const double period = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  const zolvan::testing::TempFolder folder;
  std::vector<zolvan::testing::ScenarioStep> one;
  std::vector<zolvan::testing::ScenarioStep> four;
  layouts::runLayout(pocketJunction(kPerArmPerHour, kLeftShare, kRightShare, folder.Path()), period, kSeed, kExits, 1,
                     &one);
  layouts::runLayout(pocketJunction(kPerArmPerHour, kLeftShare, kRightShare, folder.Path()), period, kSeed, kExits,
                     kThreads, &four);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(zolvan::testing::FirstDifference(one, four), "");
}

// The figures over an hour and many seeds, by hand, each run held to what
// the hour above holds it to:
// ZOLVAN_MEASURE_POCKETS=<seeds> kernel_tests --gtest_filter=SignalJunctionLayouts.MeasureByHand
// (optionally ZOLVAN_MEASURE_SECONDS=<run length>, ZOLVAN_MEASURE_FIRST_SEED=<seed>).
TEST(SignalJunctionLayouts, MeasureByHand) {
  const std::optional<zolvan::kernel::testing::ByHandRuns> runs = zolvan::kernel::testing::byHandRuns("ZOLVAN_MEASURE_POCKETS");
  if (!runs) GTEST_SKIP() << "measurements are run by hand";
  constexpr double kLongestFreeStandS = 120.0;
  const double period = runs->periodS;
  const zolvan::testing::TempFolder folder;
  for (uint32_t seed = runs->firstSeed; seed < runs->endSeed(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Queues queues;
    const LayoutResult r = layouts::runLayout(pocketJunction(kPerArmPerHour, kLeftShare, kRightShare, folder.Path()), period, seed,
                                     kExits, 1, nullptr, [&](const CNetwork& net) { queues.Add(net); });
    report("pocket junction 4x600", seed, r, queues);
    layouts::expectCleanRun(r, kLongestFreeStandS);
  }
}

}  // namespace
}  // namespace zolvan::kernel
