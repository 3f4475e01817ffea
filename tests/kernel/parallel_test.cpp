#include "kernel/step/parallel.h"

#include "core/exceptions.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "simdata/conflict_area_sim_data_handler.h"
#include "simdata/lane_conflict_sim_data.h"
#include "tests/common/corridor_network.h"
#include "tests/common/sanitized_build.h"
#include "tests/kernel/step_run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zolvan::kernel {
namespace {

std::vector<ParallelLink> listWithCounts(const std::vector<uint32_t>& counts) {
  std::vector<ParallelLink> links;
  for (uint32_t c : counts) links.push_back({nullptr, c, 0});
  links.push_back({nullptr, 1, 0});  // sentinel
  RecomputeCumulativeCounts(links);
  return links;
}

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Splits recursively as the scheduler would until no range is divisible.
void splitAll(EqualNumberOfVehiclesRange range, Ranges& out) {
  if (!range.is_divisible()) {
    out.emplace_back(range.begin(), range.end());
    return;
  }
  EqualNumberOfVehiclesRange right(range, tbb::split{});
  splitAll(range, out);
  splitAll(right, out);
}

TEST(EqualNumberOfVehiclesRange, SplitsAtTheMiddleVehicle) {
  struct Row {
    const char* why;
    std::vector<uint32_t> counts;
    Ranges expected;
  };
  const Row rows[] = {
      {"30 vehicles in total stay one range", {10, 5, 15}, {{0, 3}}},
      {"a single link is never split", {500}, {{0, 1}}},
      {"cumulative 0, 10, 20, 70 of 80: middle 40 splits before the fourth; [0, 3) with 70 again at its last",
       {10, 10, 50, 10},
       {{0, 2}, {2, 3}, {3, 4}}},
      {"middle beyond the last start moves back one link", {60, 1}, {{0, 1}, {1, 2}}},
      {"41 vehicles are more than 40", {20, 21}, {{0, 1}, {1, 2}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto links = listWithCounts(r.counts);
    Ranges ranges;
    splitAll(EqualNumberOfVehiclesRange(links), ranges);
    EXPECT_EQ(ranges, r.expected);
  }
  auto links = listWithCounts({10, 10, 50, 10});
  EXPECT_EQ(links.back().cumulative, 80u);
  EqualNumberOfVehiclesRange whole(links);
  EqualNumberOfVehiclesRange right(whole, tbb::split{});
  EXPECT_EQ(Ranges({{whole.begin(), whole.end()}, {right.begin(), right.end()}}), Ranges({{0, 3}, {3, 4}}));
}

TEST(ParallelWorkLists, HilbertIndexWalksFromCellToNeighbouringCell) {
  // The first 4^k places fill the square of side 2^k at the origin, one
  // cell after a neighbouring one.
  constexpr uint32_t kSide = 16;
  std::vector<std::pair<uint32_t, uint32_t>> cellAt(kSide * kSide, {kSide, kSide});
  for (uint32_t x = 0; x < kSide; ++x)
    for (uint32_t y = 0; y < kSide; ++y) {
      const uint64_t index = HilbertIndex(x, y);
      ASSERT_LT(index, cellAt.size()) << x << "," << y;
      EXPECT_EQ(cellAt[index].first, kSide) << "two cells at " << index;
      cellAt[index] = {x, y};
    }
  for (std::size_t i = 1; i < cellAt.size(); ++i) {
    const auto [x0, y0] = cellAt[i - 1];
    const auto [x1, y1] = cellAt[i];
    EXPECT_EQ((x0 > x1 ? x0 - x1 : x1 - x0) + (y0 > y1 ? y0 - y1 : y1 - y0), 1u) << "step " << i;
  }
  EXPECT_EQ(HilbertIndex(0, 0), 0u);
  EXPECT_EQ(HilbertIndex(0xffff, 0), (uint64_t{1} << 32) - 1) << "the curve ends at the other corner of its side";
}

TEST(ParallelWorkLists, LinksGoInTheOrderOfTheirMiddlesAlongTheCurve) {
  // Four blocks of a 2 x 2 grid, the links given far from curve order; the
  // two links at the same middle keep their order.
  struct Case {
    const char* name;
    uint32_t number;
    CWorldPoint from, to;
  };
  const std::vector<Case> cases = {
      {"lower right", 1, {900, 0}, {1000, 0}},   {"upper left", 2, {0, 1000}, {100, 1000}},
      {"lower left", 3, {0, 0}, {100, 0}},       {"upper right", 4, {900, 1000}, {1000, 1000}},
      {"lower left, back", 5, {100, 0}, {0, 0}},
  };
  std::vector<std::unique_ptr<CLink>> owned;
  std::vector<ParallelLink> links;
  for (const Case& c : cases) {
    owned.push_back(std::make_unique<CLink>());
    owned.back()->polyline.points = {c.from, c.to};
    links.push_back({owned.back().get(), c.number, 0});
  }
  OrderLinksAlongHilbertCurve(links);
  std::vector<uint32_t> order;
  for (const ParallelLink& entry : links) order.push_back(entry.count);
  EXPECT_EQ(order, (std::vector<uint32_t>{3, 5, 2, 4, 1}));

  // A link at coordinates that are not finite gets a place as well.
  owned.push_back(std::make_unique<CLink>());
  owned.back()->polyline.points = {{std::nan(""), 0.0}, {std::numeric_limits<double>::infinity(), 0.0}};
  links.push_back({owned.back().get(), 6, 0});
  OrderLinksAlongHilbertCurve(links);
  order.clear();
  for (const ParallelLink& entry : links) order.push_back(entry.count);
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

TEST(ParallelWorkLists, LinkListEndsWithItsSentinelAndBalancesOnLastCounts) {
  steptest::StepRun run;
  std::vector<ParallelLink>& links = ParallelLinkList();
  ASSERT_EQ(links.size(), 4u);  // three links and the sentinel
  EXPECT_EQ(links.back().link, nullptr);
  for (int i = 0; i < 7; ++i) run.addCar(run.link2, 1.0 + i);
  BerechneAlleStreckenParallel(*run.network);
  for (const ParallelLink& entry : links)
    if (entry.link) {
      EXPECT_EQ(entry.count, entry.link == run.link2 ? 7u : 0u);
    }
  // Cumulative counts are taken before a pass, from the last pass's counts:
  // 1 per link at the start, the counted vehicles from then on.
  EXPECT_EQ(links.back().cumulative, 3u);
  BerechneAlleStreckenParallel(*run.network);
  EXPECT_EQ(links.back().cumulative, 7u);
}

TEST(ParallelWorkLists, LaneConflictListHoldsTheRecordsOfEveryAreaThatIsNotPassive) {
  auto owned = std::make_unique<CNetwork>();
  ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/junction/junction.inpx", *owned);
  CNetwork& net = *owned;
  // Without signals and results: only the conflict areas matter here.
  net.GetManager<CSignalHead>().Clear();
  for (CSignalController& controller : net.GetManager<CSignalController>()) controller.active = false;
  net.GetEvaluation() = CEvaluation();
  net.GetSimulation().useAllCores = false;
  net.GetSimulation().numCores = 2;
  CConflictArea& passive = *net.GetManager<CConflictArea>().begin();
  passive.status = ConflictAreaStatusPassive;

  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  ZMessaging::MessageContext context;
  ASSERT_TRUE(run::StartSimulationRun(context));
  std::vector<simdata::CLaneConflictSimData*> expected;
  std::size_t conflicts = 0;
  for (CConflictArea& area : net.GetManager<CConflictArea>())
    for (const auto& conflict : area.laneConflicts) {
      ++conflicts;
      if (&area != &passive) expected.push_back(conflict->GetSimDataAs<simdata::CLaneConflictSimData>());
    }
  EXPECT_GT(expected.size(), 1u);
  EXPECT_LT(expected.size(), conflicts) << "the passive area's conflicts have no records";
  EXPECT_EQ(ParallelLaneConflictList(), expected) << "area order, then lane-conflict order";
  const simdata::CConflictAreaSimDataHandlerImpl* handler = simdata::ConflictAreaHandlerOf(net);
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(ParallelLaneConflictList(), handler->LaneConflicts()) << "the update visits every record";
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  EXPECT_TRUE(ParallelLaneConflictList().empty()) << "the Exit signal drops the list";
}

TEST(ParallelDispatch, OneConfiguredCoreStartsNoScheduler) {
  steptest::StepRun run(1);
  EXPECT_EQ(GetNumberOfThreads(*run.network), 1);
  EXPECT_EQ(CurrentThreadCount(), 1);
}

[[noreturn]] void failingBody(CLink&, TaskSpecificData&) { throw ZUtils::CZExceptions(L"body failed", 7, "fahren", 12); }

TEST(ParallelDispatch, UtilityExceptionIsRethrownWithDispatcherAndThreadCount) {
  {
    steptest::StepRun run(2);
    ASSERT_EQ(CurrentThreadCount(), 2);
    try {
      HandleAllMoveVehiclesOnLinksParallel(&failingBody);
      FAIL() << "no exception";
    } catch (const ZUtils::CZExceptions& e) {
      // The caught exception's full message, then the dispatcher's line.
      EXPECT_EQ(e.GetMessage().ToWString(),
                L"body failed\r\nCode: 7\r\nFile: fahren\r\nLine: 12"
                L"\nInternal error running HandleAllMoveVehiclesOnLinksParallel() with 2 threads.");
      EXPECT_EQ(e.GetCode(), 7u);
      EXPECT_EQ(e.GetLine(), 12u);
    }
  }
  steptest::StepRun sequential(1);
  try {
    HandleAllMoveVehiclesOnLinksParallel(&failingBody);
    FAIL() << "no exception";
  } catch (const ZUtils::CZExceptions& e) {
    EXPECT_EQ(e.GetMessage().ToWString(), L"body failed");  // the plain loop adds nothing
  }
}

void countingLinkBody(CLink&) {}
void countingLinkBodyWithTask(CLink&, TaskSpecificData&) {}

TEST(ParallelDispatch, LinkPassesStartARegionOnlyWhenTheListHoldsALink) {
  // A region over no links would end the threads' look for the next loop,
  // so that the pedestrians' loop after the interaction pass finds them
  // asleep.
  struct Row {
    const char* why;
    bool withoutLinks;
    uint64_t regions;  // for the three passes together
  };
  const Row rows[] = {
      {"links: each pass shares them out in a region of its own", false, 3},
      {"only the sentinel: no pass starts a region", true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    steptest::StepRun run(2);
    ASSERT_EQ(CurrentThreadCount(), 2);
    std::vector<ParallelLink>& links = ParallelLinkList();
    const std::vector<ParallelLink> kept = links;
    if (r.withoutLinks) links.assign(1, ParallelLink{});
    const uint64_t before = ParallelLoopsStarted();
    ForEachLinkBeforeInteractionParallel("test", &countingLinkBody);
    BerechneAlleStreckenParallel(*run.network);
    HandleAllMoveVehiclesOnLinksParallel(&countingLinkBodyWithTask);
    EXPECT_EQ(ParallelLoopsStarted() - before, r.regions);
    links = kept;
  }
}

// Waits for `done` up to a few seconds, so that a fault shows as a failure
// rather than a hang.
bool waitFor(const std::atomic<bool>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  return done.load();
}

// Keeps every thread of the scheduler busy in a loop of its own until
// released (released at the latest when it goes).
class BusyThreads {
 public:
  BusyThreads()
      : loop_([this] {
          ForEachIndexParallel("busy", 16, 1, [this](std::size_t) {
            ++busy_;
            waitFor(release_);
          });
        }) {}
  ~BusyThreads() { release(); }
  BusyThreads(const BusyThreads&) = delete;
  BusyThreads& operator=(const BusyThreads&) = delete;

  bool allBusy() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (busy_.load() < CurrentThreadCount() && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    return busy_.load() == CurrentThreadCount();
  }
  void release() {
    release_ = true;
    if (loop_.joinable()) loop_.join();
  }

 private:
  std::atomic<int> busy_{0};
  std::atomic<bool> release_{false};
  std::thread loop_;
};

TEST(ParallelDispatch, WorkBesideRunsOnAnotherThreadWhileTheCallerRunsItsOwn) {
  struct Row {
    int threads;
    bool together;  // the caller's work sees the other under way
  };
  for (const Row r : {Row{1, false}, Row{4, true}}) {
    SCOPED_TRACE(r.threads);
    steptest::StepRun run(r.threads);
    std::atomic<bool> besideStarted{false};
    std::string order;
    std::thread::id besideThread;
    bool sawBeside = false;
    RunBeside(
        "test",
        [&] {
          besideThread = std::this_thread::get_id();
          besideStarted = true;
          order += 'b';
        },
        [&] {
          // With threads to spare the other work starts meanwhile.
          if (r.threads > 1) sawBeside = waitFor(besideStarted);
          if (r.threads == 1) order += 'o';
        });
    EXPECT_EQ(sawBeside, r.together);
    EXPECT_TRUE(besideStarted) << "the work beside is done when the call returns";
    if (r.threads == 1) {
      EXPECT_EQ(order, "ob") << "one thread: the caller's own work first";
      EXPECT_EQ(besideThread, std::this_thread::get_id());
    } else {
      EXPECT_NE(besideThread, std::this_thread::get_id());
    }
  }
}

TEST(ParallelDispatch, WorkBesideNoThreadTookIsRunByTheCaller) {
  steptest::StepRun run(4);
  // Every thread of the scheduler is kept busy until the call returns.
  BusyThreads busy;
  ASSERT_TRUE(busy.allBusy());
  std::thread::id besideThread;
  RunBeside("test", [&] { besideThread = std::this_thread::get_id(); }, [] {});
  // Its exception names the dispatcher, as on another thread.
  std::wstring message;
  try {
    RunBeside("test", [] { throw ZUtils::CZExceptions(L"beside failed", 3, "closing", 5); }, [] {});
  } catch (const ZUtils::CZExceptions& e) {
    message = e.GetMessage().ToWString();
  }
  busy.release();
  EXPECT_EQ(besideThread, std::this_thread::get_id());
  EXPECT_EQ(message, L"beside failed\r\nCode: 3\r\nFile: closing\r\nLine: 5"
                     L"\nInternal error running test() with 4 threads.");
}

TEST(ParallelDispatch, TheSchedulerGoesOnlyAfterTheTasksWorkBesideQueued) {
  // The caller takes the work itself while every thread is busy, and the
  // scheduler is released as soon as they are free: the queued task must
  // still end, or it and what it holds are never freed.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    {
      steptest::StepRun run(4);
      BusyThreads busy;
      ASSERT_TRUE(busy.allBusy());
      for (int k = 0; k < 8; ++k) RunBeside("test", [] {}, [] {});
      EXPECT_GT(BesideTasksQueued(), 0) << "the caller took the work; its tasks wait in the queue";
      busy.release();
    }
    EXPECT_EQ(BesideTasksQueued(), 0);
  }
}

TEST(ParallelDispatch, AnExceptionOfEitherWorkIsRethrownOnceBothAreDone) {
  steptest::StepRun run(4);
  std::atomic<bool> ownDone{false};
  try {
    RunBeside(
        "StepClosing", [] { throw ZUtils::CZExceptions(L"beside failed", 3, "closing", 5); },
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          ownDone = true;
        });
    FAIL() << "no exception";
  } catch (const ZUtils::CZExceptions& e) {
    EXPECT_TRUE(ownDone) << "the caller's own work ran to its end";
    EXPECT_EQ(e.GetMessage().ToWString(),
              L"beside failed\r\nCode: 3\r\nFile: closing\r\nLine: 5"
              L"\nInternal error running StepClosing() with 4 threads.");
  }
  // The caller's exception comes first; the other work is not left running.
  std::atomic<bool> besideStarted{false};
  std::atomic<bool> besideRunning{false};
  try {
    RunBeside(
        "test",
        [&] {
          besideRunning = true;
          besideStarted = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          besideRunning = false;
        },
        [&] {
          waitFor(besideStarted);
          throw std::runtime_error("own failed");
        });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "own failed");
    EXPECT_FALSE(besideRunning);
  }
}

TEST(ParallelDispatch, LaneWalksKeptForOneRegionRunPerLaneInTheOrderGiven) {
  struct Row {
    const char* why;
    int threads;
    const char* beforeRun;  // what each lane saw before Run
  };
  const Row rows[] = {
      {"one thread walks at once", 1, "ab"},
      {"two threads keep the walks until Run", 2, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    steptest::StepRun run(r.threads);
    run.addCar(run.link1, 20.0);
    run.addCar(run.link2, 30.0);
    const std::vector<simdata::CLaneSimData*> lanes = ActiveLanesInOrder();
    ASSERT_EQ(lanes.size(), 2u);
    // Filled before the walks, so the threads only write their own lane's entry.
    std::map<const simdata::CLaneSimData*, std::string> seen;
    std::vector<std::size_t> indexOf(lanes.size(), lanes.size());
    for (const simdata::CLaneSimData* lane : lanes) seen[lane];
    {
      ActiveLaneWalksInOneRegion together;
      ForEachActiveLaneIndexedParallel("test", [&](std::size_t i, simdata::CLaneSimData& lane) {
        seen.at(&lane) += 'a';
        const auto at = std::find(lanes.begin(), lanes.end(), &lane);
        if (i < indexOf.size()) indexOf[i] = static_cast<std::size_t>(at - lanes.begin());
      });
      ForEachActiveLaneParallel("test", [&](simdata::CLaneSimData& lane) { seen.at(&lane) += 'b'; });
      for (const simdata::CLaneSimData* lane : lanes) EXPECT_EQ(seen.at(lane), r.beforeRun);
      together.Run();
      together.Run();  // nothing kept any more
    }
    for (const simdata::CLaneSimData* lane : lanes) EXPECT_EQ(seen.at(lane), "ab");
    EXPECT_EQ(indexOf, (std::vector<std::size_t>{0, 1})) << "the index is the lane's place in the list";
    {
      ActiveLaneWalksInOneRegion dropped;
      ForEachActiveLaneParallel("test", [&](simdata::CLaneSimData& lane) { seen.at(&lane) += 'c'; });
    }
    ForEachActiveLaneParallel("test", [&](simdata::CLaneSimData& lane) { seen.at(&lane) += 'd'; });
    const std::string after = r.threads == 1 ? "abcd" : "abd";
    for (const simdata::CLaneSimData* lane : lanes) EXPECT_EQ(seen.at(lane), after) << "walks not run are dropped";
  }
}

TEST(PedestrianModelState, WalksTwentyOneStatesAndBlinksOutOfPhase) {
  struct Row {
    const char* why;
    double speed;
    int states;
    double distance;
    int32_t number;
    double time;
    uint8_t expected;
  };
  const Row rows[] = {
      {"standing", 0.0, 21, 3.0, 1, 0.0, 0},
      {"no model keeps the state", 1.0, 0, 3.0, 1, 0.0, 9},
      {"21 states from the distance: (trunc(20 x 0.12) + 5) mod 20 + 1", 1.0, 21, 0.12, 1, 0.0, 8},
      {"negative distance counts as 0", 1.0, 21, -4.0, 1, 0.0, 6},
      {"blink: number 0 at t = 0 gives 1", 1.0, 2, 0.0, 0, 0.0, 1},
      {"blink: share (5 mod 10)/10 = 0.5 in floating point shifts the phase", 1.0, 2, 0.0, 5, 0.0, 2},
      {"blink: number 15 blinks with number 5", 1.0, 2, 0.0, 15, 0.0, 2},
  };
  constexpr uint32_t kNoResolutionTerm = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(PedestrianModelState(r.speed, r.states, r.distance, r.number, r.time, kNoResolutionTerm, 9),
              r.expected);
  }
}

// The corridor example (a two-lane road that drops to one lane, cars and
// HGVs) with a second, exact input that roughly doubles the demand, so that
// a queue forms before the lane drop, and a static route over it; its
// behaviour may let vehicles close up past a slow leader, which reads the
// leader's own gap. Started through the real run start with `threads`
// threads; the states of every vehicle after every step of 300 s are
// returned.
struct CorridorTrace {
  int threadsUsed = 0;
  std::vector<std::vector<steptest::VehicleState>> steps;
};

// The sanitizers slow a run several times over: under them the corridor
// runs for its first 120 s, by when the queue has formed and more than
// enough vehicles are on the links at once to split them between threads;
// the least count of vehicles is scaled to the period. The whole 300 s run
// in the build without them.
constexpr int32_t kCorridorPeriodS = 300;
constexpr int32_t kCorridorRunS = zolvan::testing::kSanitizedBuild ? 120 : kCorridorPeriodS;

CorridorTrace runCorridor(int threads, bool closeUpPastLeader) {
  constexpr int32_t kPeriodS = kCorridorRunS;
  constexpr double kExactVolume = 1800.0;  // veh/h, on top of the example's 1800
  constexpr double kTolerance = 1e-6;
  std::unique_ptr<CNetwork> owned = zolvan::testing::LoadCorridorWithExactInput(kExactVolume);
  CNetwork& net = *owned;
  CSimulation& simulation = net.GetSimulation();
  simulation.simPeriod = kPeriodS;
  simulation.useAllCores = false;
  simulation.numCores = static_cast<uint32_t>(threads);
  simulation.useMaxSimSpeed = true;
  net.GetDrivingBehaviorManager().Get(1).closeUpPastLeader = closeUpPastLeader;

  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  CorridorTrace trace;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  trace.threadsUsed = CurrentThreadCount();
  while (run::SimulationSecond() < kPeriodS - kTolerance) {
    SimulationTimeStep();
    trace.steps.push_back(steptest::snapshotVehicles(*GetGlobalNetwork()));
  }
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  return trace;
}

// Compares the runs with 1 and with 8 threads after every step and names the
// first difference.
void expectSameEveryStep(const CorridorTrace& single, const CorridorTrace& eight) {
  ASSERT_EQ(single.threadsUsed, 1);
  ASSERT_EQ(eight.threadsUsed, 8);
  ASSERT_EQ(single.steps.size(), eight.steps.size());
  for (std::size_t step = 0; step < single.steps.size(); ++step) {
    const auto& a = single.steps[step];
    const auto& b = eight.steps[step];
    if (a == b) continue;
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    ADD_FAILURE() << "step " << step + 1 << ": " << a.size() << " vehicles with 1 thread, " << b.size()
                  << " with 8; first difference at entry " << at
                  << (at < a.size() ? " vehicle " + std::to_string(a[at].number) : std::string());
    return;
  }
}

TEST(ParallelDispatch, OneAndEightThreadsGiveTheSameVehicleStatesEveryStep) {
  struct Row {
    const char* why;
    bool closeUpPastLeader;
  };
  const Row rows[] = {
      {"the example's behaviour", false},
      {"closing up past slow leaders reads the leaders' records, some on other links", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const CorridorTrace single = runCorridor(1, r.closeUpPastLeader);
    const CorridorTrace eight = runCorridor(8, r.closeUpPastLeader);

    // The fixture must be what it claims: a few hundred vehicles, a queue at
    // the lane drop, and enough at once to split the links between threads.
    std::set<int32_t> numbers;
    std::size_t most = 0;
    bool reachedLink2 = false;
    bool stoodStill = false;
    for (const auto& states : single.steps) {
      most = std::max(most, states.size());
      for (const steptest::VehicleState& v : states) {
        numbers.insert(v.number);
        reachedLink2 = reachedLink2 || v.link == 2;
        stoodStill = stoodStill || (v.link == 1 && v.speed == 0.0);
      }
    }
    EXPECT_GE(numbers.size(), static_cast<std::size_t>(200 * kCorridorRunS / kCorridorPeriodS));
    EXPECT_GT(most, static_cast<std::size_t>(2 * kMaxVehiclesPerUnsplitRange));
    EXPECT_TRUE(reachedLink2) << "vehicles passed the lane drop";
    EXPECT_TRUE(stoodStill) << "a queue formed before the lane drop";
    expectSameEveryStep(single, eight);
  }
}

}  // namespace
}  // namespace zolvan::kernel
