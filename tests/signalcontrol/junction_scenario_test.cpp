// examples/junction driven by its fixed-time controller library, run from a
// copy beside the build's modules folder as the README runs it.
//
// Every step: no vehicle front passes a signal head while the head showed
// red to the step's interaction pass, unless the vehicle could no longer
// stop (it then carries the ignore-red countdown); vehicles stand in queues
// at red and leave them at green; each detector counts the vehicles whose
// front passed its upstream end; and the vehicle states are the same with 1
// and with 8 threads. With the evaluation database on, the "SignalChanges"
// table holds the lines of the "lsa" file, and a second run of a multi-run
// appends its own under SimRunID 2.

#include "common/junction_copy.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "run/pre_sim_checker.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "simdata/detector_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "simdata/signal_head_sim_data.h"
#include "tests/common/global_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"
#include "tests/common/sqlite_query.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;

constexpr double kPeriodS = 240.0;  // four cycles
constexpr double kTolerance = 1e-6;
constexpr double kStoppedSpeed = 0.1;  // m/s
constexpr double kQueueReachM = 60.0;  // m upstream of a head a standing vehicle counts as queued
constexpr double kStopDecelerationTwice = 9.2;  // m/s², twice the 4.6 m/s² a driver brakes with at a signal
constexpr double kAmberS = 3.0;  // the junction's amber time
constexpr int32_t kRed = 1;
constexpr int32_t kAmber = 4;
constexpr int32_t kGreen = 3;

// A copy of the shipped junction beside the build's modules folder, removed
// at the end of the scope.
class JunctionCopy {
 public:
  explicit JunctionCopy(const std::string& tag) {
    folder_ = testing::CopyJunctionBesideModules("sc-" + tag);
  }
  ~JunctionCopy() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  JunctionCopy(const JunctionCopy&) = delete;
  JunctionCopy& operator=(const JunctionCopy&) = delete;

  const fs::path& folder() const { return folder_; }
  std::unique_ptr<CNetwork> read() const {
    auto net = std::make_unique<CNetwork>();
    net->Read((folder_ / "junction.inpx").string());
    return net;
  }

 private:
  fs::path folder_;
};

struct Where {
  const CLink* link = nullptr;
  int32_t lane = 0;
  double position = 0.0;  // m, front
  double speed = 0.0;     // m/s
};

struct Result {
  std::vector<std::string> redCrossings;
  std::vector<std::string> overlaps;
  int32_t vehiclesSeen = 0;
  int32_t crossedAtGreen = 0;
  int32_t crossedAtAmber = 0;
  int32_t crossedIgnoringRed = 0;
  int32_t longestQueue = 0;       // vehicles standing before one head at red
  int32_t boundToStopAtAmber = 0;   // vehicles that met amber with room to stop
  int32_t stoppedForAmber = 0;      // of them, those that came to a stop before the head
  int32_t brakedForAmber = 0;       // vehicles that braked with an amber head as their target
  std::vector<std::string> brakedThenRanRed;  // of them, those that passed the head at red
  std::map<uint32_t, int32_t> passedDetector;   // by port: fronts that passed the detector's upstream end
  std::map<uint32_t, int32_t> detectorCount;    // by port: the detector state's vehicle count
  std::map<uint32_t, bool> detectorOccupied;    // by port: occupied at the end of some step
  // By port: steps in which a front passed the detector's upstream end while
  // the detector was free at the end of the step before: each begins an
  // occupation, which the count must hold.
  std::map<uint32_t, int32_t> arrivalsAtAFreeDetector;
  std::vector<testing::ScenarioStep> states;
  // Queued discharge by signal head: the seconds between the fourth and the
  // last vehicle of each green's standing queue to pass the head, and the
  // vehicles in between (the saturation headway is their ratio).
  std::map<uint32_t, double> dischargeSeconds;
  std::map<uint32_t, int32_t> dischargeVehicles;
};

// A vehicle stands in the queue at the start of green when it is slower than
// this (m/s) and no farther than kQueueGapM behind the one in front of it.
constexpr double kQueuedSpeed = 2.0;
constexpr double kQueueGapM = 10.0;
// Headways count from the fourth vehicle of the queue on: the first ones
// still start up.
constexpr std::size_t kStartUpVehicles = 4;

// Whether a vehicle that was at `before` and is at `now` passed `position` on
// `link`, lane `lane`, in this step: it was at or upstream of it and is now
// beyond it on the same lane or has left the link.
bool passed(const Where& before, const Where& now, const CLink* link, int32_t lane, double position) {
  if (before.link != link || before.lane != lane || before.position > position) return false;
  return now.link != link || now.position > position;
}

// The state the head's lane element shows to the vehicles.
int32_t stateOf(const CSignalHead& head) {
  const auto* record = head.GetSimDataAs<simdata::CSignalHeadSimData>();
  const kernel::TFahrzeug* element = record ? record->GetElement() : nullptr;
  return element && element->simVehicle ? element->simVehicle->signalState : 0;
}

Result runJunction(const JunctionCopy& copy, int threads, double periodS = kPeriodS, uint32_t seed = 0) {
  std::unique_ptr<CNetwork> owned = copy.read();
  CNetwork& net = *owned;
  net.GetSimulation().simPeriod = static_cast<int32_t>(periodS);
  if (seed != 0) net.GetSimulation().randSeed = seed;
  net.GetSimulation().useAllCores = false;
  net.GetSimulation().numCores = static_cast<uint32_t>(threads);
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));

  Result result;
  std::map<int32_t, Where> last;
  std::map<uint32_t, bool> occupiedBefore;  // by detector port: occupied at the end of the step before
  // Vehicles that met an amber head (by head) at least 2 s of their speed
  // away, where a driver decides to stop, but close enough to reach the head
  // before red at that speed.
  std::map<std::pair<const CSignalHead*, int32_t>, bool> mustStop;
  // Vehicles that braked for an amber head (by head), until they pass it.
  std::set<std::pair<const CSignalHead*, int32_t>> braked;
  // By head: the state shown in the step before, the standing queue at the
  // start of its green (front first) and when each of them passed the head.
  std::map<const CSignalHead*, int32_t> shownBefore;
  std::map<const CSignalHead*, std::vector<int32_t>> queueAtGreen;
  std::map<const CSignalHead*, std::map<int32_t, double>> passedAt;
  auto closeGreen = [&](const CSignalHead& head) {
    const std::vector<int32_t>& queue = queueAtGreen[&head];
    const std::map<int32_t, double>& times = passedAt[&head];
    // The last of the queue to pass in this green; headways from the fourth.
    std::size_t last = 0;
    while (last < queue.size() && times.count(queue[last])) ++last;
    if (last > kStartUpVehicles) {
      result.dischargeSeconds[head.GetNo()] += times.at(queue[last - 1]) - times.at(queue[kStartUpVehicles - 1]);
      result.dischargeVehicles[head.GetNo()] += static_cast<int32_t>(last - kStartUpVehicles);
    }
    queueAtGreen[&head].clear();
    passedAt[&head].clear();
  };
  testing::BodyLayouts layouts;  // the bodies' layouts of the step before
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
  EXPECT_EQ(kernel::CurrentThreadCount(), threads) << "threads of the run";
  while (run::SimulationSecond() < periodS - kTolerance && run::AbortFlag() == run::kAbortNone) {
    // What the interaction pass of this step sees: the states the signal
    // control set at the end of the previous step.
    std::map<const CSignalHead*, int32_t> shown;
    for (const CSignalHead& head : net.GetManager<CSignalHead>()) shown[&head] = stateOf(head);
    for (const CSignalHead& head : net.GetManager<CSignalHead>()) {
      if (shown[&head] != kAmber) continue;
      for (const auto& [number, where] : last) {
        const double d = head.pos - where.position;
        if (where.link != head.GetLink() || where.lane != static_cast<int32_t>(head.lane) || d <= 0.0) continue;
        if (2.0 * where.speed <= d && d < kAmberS * where.speed &&
            where.speed * where.speed / kStopDecelerationTwice < d &&
            mustStop.emplace(std::make_pair(&head, number), true).second)
          ++result.boundToStopAtAmber;
      }
    }
    kernel::SimulationTimeStep();
    const double now = run::SimulationSecond();

    std::map<int32_t, Where> current;
    std::map<int32_t, const kernel::TFahrzeug*> vehicles;
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (const kernel::TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next;
             !e->isSentinel(); e = e->next) {
          if (!e->isVehicle() || !e->simVehicle) continue;
          current[e->number] = {&link, e->laneNumber, e->position, e->simVehicle->speed};
          vehicles[e->number] = e;
        }

    for (const CSignalHead& head : net.GetManager<CSignalHead>()) {
      const int32_t state = shown[&head];
      if (state == kGreen && shownBefore[&head] != kGreen) {
        // The standing queue as the green begins, from the head back.
        std::vector<std::pair<double, int32_t>> waiting;
        for (const auto& [number, where] : last)
          if (where.link == head.GetLink() && where.lane == static_cast<int32_t>(head.lane) &&
              where.position <= head.pos)
            waiting.push_back({where.position, number});
        std::sort(waiting.rbegin(), waiting.rend());
        double frontOfNext = head.pos;
        for (const auto& [position, number] : waiting) {
          const kernel::TFahrzeug* e = vehicles.count(number) ? vehicles[number] : nullptr;
          if (last[number].speed >= kQueuedSpeed ||
              frontOfNext - position > kQueueGapM + (e ? e->simVehicle->length : 0.0))
            break;
          queueAtGreen[&head].push_back(number);
          frontOfNext = position - (e ? e->simVehicle->length : 0.0);
        }
      }
      if (state != kGreen && shownBefore[&head] == kGreen) closeGreen(head);
      shownBefore[&head] = state;
      int32_t queued = 0;
      for (const auto& [number, where] : current) {
        const kernel::TFahrzeug& e = *vehicles[number];
        if (where.link == head.GetLink() && where.lane == static_cast<int32_t>(head.lane) &&
            where.position <= head.pos && where.position > head.pos - kQueueReachM &&
            e.simVehicle->speed < kStoppedSpeed) {
          if (state == kRed) ++queued;
        }
        const auto before = last.find(number);
        if (before == last.end() ||
            !passed(before->second, where, head.GetLink(), static_cast<int32_t>(head.lane), head.pos))
          continue;
        if (state == kGreen) ++result.crossedAtGreen;
        if (state == kGreen) passedAt[&head][number] = now;
        if (state == kAmber) ++result.crossedAtAmber;
        mustStop.erase({&head, number});
        const bool brakedForIt = braked.erase({&head, number}) > 0;
        if (state != kRed) continue;
        if (brakedForIt) {
          std::ostringstream text;
          text << "t=" << now << " vehicle " << number << " braked for amber at head " << head.GetNo()
               << ", then passed it at red (from " << before->second.position << " m)";
          result.brakedThenRanRed.push_back(text.str());
        }
        if (e.simVehicle->ignoresRed > 0) {
          ++result.crossedIgnoringRed;
          continue;
        }
        std::ostringstream text;
        text << "t=" << now << " vehicle " << number << " passed head " << head.GetNo() << " at red (from "
             << before->second.position << " m)";
        result.redCrossings.push_back(text.str());
      }
      result.longestQueue = std::max(result.longestQueue, queued);
      // Braking in this step with the amber head as the target it reacts to.
      if (state != kAmber) continue;
      for (const auto& [number, where] : current) {
        const kernel::TSimFahrzeug& r = *vehicles[number]->simVehicle;
        if (where.link == head.GetLink() && where.lane == static_cast<int32_t>(head.lane) &&
            where.position < head.pos && r.acceleration < 0.0 && r.targetObject.Get<CSignalHead>() == &head &&
            braked.emplace(&head, number).second)
          ++result.brakedForAmber;
      }
    }

    for (auto it = mustStop.begin(); it != mustStop.end();) {
      const auto now = current.find(it->first.second);
      if (now == current.end() || now->second.speed >= kStoppedSpeed) {
        ++it;
        continue;
      }
      ++result.stoppedForAmber;
      it = mustStop.erase(it);
    }

    for (const CDetector& detector : net.GetManager<CDetector>()) {
      const auto* record = detector.GetSimDataAs<simdata::CDetectorSimData>();
      if (!record) continue;
      bool arrived = false;
      for (const auto& [number, where] : current) {
        const auto before = last.find(number);
        if (before != last.end() && passed(before->second, where, detector.GetLink(),
                                           static_cast<int32_t>(detector.lane), detector.GetPosition())) {
          ++result.passedDetector[detector.portNo];
          arrived = true;
        }
      }
      if (arrived && !occupiedBefore[detector.portNo]) ++result.arrivalsAtAFreeDetector[detector.portNo];
      occupiedBefore[detector.portNo] = record->GetState().occupied;
      result.detectorCount[detector.portNo] = record->GetState().vehicleCount;
      if (record->GetState().occupied) result.detectorOccupied[detector.portNo] = true;
    }

    if (std::string overlap = testing::FirstOverlap(net, true, &layouts); !overlap.empty())
      result.overlaps.push_back("t=" + std::to_string(now) + ": " + overlap);
    result.states.push_back(testing::SnapshotScenario(net));
    for (const auto& [number, where] : current) last[number] = where;
  }
  // Those still on their way to the head when the run ends have neither
  // stopped nor passed it: they prove nothing either way.
  result.boundToStopAtAmber -= static_cast<int32_t>(mustStop.size());
  result.vehiclesSeen = static_cast<int32_t>(last.size());
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  return result;
}

std::string firstOf(const std::vector<std::string>& lines) { return lines.empty() ? std::string() : lines.front(); }

// Under the sanitizers the first 80 s, a cycle and more with its queues,
// ambers and detector counts, the counts of vehicles scaled to it; the
// build without them runs the four cycles.
TEST(JunctionScenario, VehiclesObeyTheFixedTimeSignalsAndTheDetectorsCountThem) {
  constexpr double kSanitizedPeriodS = 80.0;
  constexpr double kObservedS = testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  constexpr int kSeenInWholePeriod = 100;
  constexpr int kCrossedAtGreenInWholePeriod = 50;
  constexpr int kSeen = static_cast<int>(kSeenInWholePeriod * kObservedS / kPeriodS);
  constexpr int kCrossedAtGreen = static_cast<int>(kCrossedAtGreenInWholePeriod * kObservedS / kPeriodS);
  const JunctionCopy copy("scenario");
  Result one = runJunction(copy, 1, kObservedS);
  EXPECT_GT(one.vehiclesSeen, kSeen);
  EXPECT_TRUE(one.redCrossings.empty())
      << one.redCrossings.size() << " red crossings, first: " << firstOf(one.redCrossings);
  EXPECT_TRUE(one.overlaps.empty()) << one.overlaps.size() << " overlaps, first: " << firstOf(one.overlaps);
  EXPECT_GE(one.longestQueue, 3) << "a queue forms at red";
  EXPECT_GT(one.crossedAtGreen, kCrossedAtGreen) << "queues discharge at green";
  EXPECT_GT(one.boundToStopAtAmber, 0) << "some vehicles meet amber far enough out";
  EXPECT_EQ(one.stoppedForAmber, one.boundToStopAtAmber) << "they keep their decision and stop";
  EXPECT_GT(one.crossedAtAmber, 0) << "vehicles too close to stop go on at amber";
  for (uint32_t port : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("detector port " + std::to_string(port));
    EXPECT_GT(one.passedDetector[port], 0);
    // The count is of occupations: a vehicle that reaches the detector
    // before its leader has left it (a queue moving off over it) adds none.
    EXPECT_LE(one.detectorCount[port], one.passedDetector[port]);
    EXPECT_GE(one.detectorCount[port], one.arrivalsAtAFreeDetector[port])
        << "every vehicle that finds the detector free counts";
    EXPECT_GE(one.arrivalsAtAFreeDetector[port], one.passedDetector[port] / 2) << "most find it free";
    EXPECT_TRUE(one.detectorOccupied[port]) << "the queue stands on the detector at some red";
  }

  const Result eight = runJunction(copy, 8, kObservedS);
  EXPECT_EQ(testing::FirstDifference(one.states, eight.states), "") << "8 threads against 1";
}

// The driver's decision at amber holds for the approach: one who began to
// brake does not turn back to "go" as the speed falls and cross at red.
// Under the sanitizers the first two minutes of the quarter hour, two
// cycles of amber on every approach, the count scaled to them; the build
// without sanitizers runs it all.
TEST(JunctionScenario, NoVehicleThatBrakedForAmberPassesTheHeadAtRed) {
  constexpr double kWholePeriodS = 900.0;  // the example's own period
  constexpr double kSanitizedPeriodS = 120.0;
  constexpr double kPeriodS = testing::kSanitizedBuild ? kSanitizedPeriodS : kWholePeriodS;
  constexpr int kBrakedInWholePeriod = 20;
  constexpr int kBraked = static_cast<int>(kBrakedInWholePeriod * kPeriodS / kWholePeriodS);
  const JunctionCopy copy("amber");
  const Result one = runJunction(copy, 1, kPeriodS);
  EXPECT_GT(one.brakedForAmber, kBraked) << "drivers brake for amber";
  EXPECT_TRUE(one.brakedThenRanRed.empty())
      << one.brakedThenRanRed.size() << " of " << one.brakedForAmber << ", first: " << firstOf(one.brakedThenRanRed);
}

// A standing queue leaves at green at about the saturation flow of a lane
// in practice (some 1,800 to 1,900 cars an hour of green; less with a share
// of HGVs and with left turners that hold up those behind them): counted
// from the fourth vehicle of each green's queue to the last of it that gets
// through, over the whole 900 s, on every approach and with three seeds.
TEST(JunctionScenario, QueuesDischargeAtTheSaturationFlowOfPractice) {
  if (testing::kSanitizedBuild) GTEST_SKIP() << "the model's flows are measured in the build without sanitizers";
  constexpr double kWholePeriodS = 900.0;
  constexpr double kLeastFlow = 1200.0;  // veh/h of green
  constexpr double kMostFlow = 2300.0;
  constexpr int32_t kLeastHeadways = 30;  // per approach over the three runs
  const JunctionCopy copy("discharge");
  std::map<uint32_t, double> seconds;
  std::map<uint32_t, int32_t> headways;
  for (uint32_t seed : {1u, 7u, 42u}) {
    const Result r = runJunction(copy, 1, kWholePeriodS, seed);
    EXPECT_TRUE(r.overlaps.empty()) << "seed " << seed << ": " << firstOf(r.overlaps);
    for (const auto& [head, vehicles] : r.dischargeVehicles) {
      headways[head] += vehicles;
      seconds[head] += r.dischargeSeconds.at(head);
    }
  }
  EXPECT_EQ(headways.size(), 4u) << "every approach queues";
  for (const auto& [head, vehicles] : headways) {
    SCOPED_TRACE("head " + std::to_string(head));
    const double flow = 3600.0 * vehicles / seconds.at(head);
    std::cout << "head " << head << ": " << vehicles << " headways, " << flow << " veh/h of green\n";
    EXPECT_GE(vehicles, kLeastHeadways);
    EXPECT_GE(flow, kLeastFlow);
    EXPECT_LE(flow, kMostFlow);
  }
}

std::vector<std::vector<std::string>> changeLinesOf(const fs::path& file) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // A change line has eight fields, each closed by ';'.
    if (std::count(line.begin(), line.end(), ';') != 8) continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ';');) {
      const auto from = field.find_first_not_of(' ');
      const auto to = field.find_last_not_of(' ');
      fields.push_back(from == std::string::npos ? std::string() : field.substr(from, to - from + 1));
    }
    rows.push_back(fields);
  }
  return rows;
}

TEST(JunctionScenario, TheSignalChangesTableHoldsTheProtocolOfEveryRun) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const JunctionCopy copy("database");
  std::unique_ptr<CNetwork> net = copy.read();
  CSimulation& simulation = net->GetSimulation();
  constexpr int32_t kShortPeriodS = 70;
  simulation.simPeriod = kShortPeriodS;
  simulation.numRuns = 2;
  simulation.useMaxSimSpeed = true;
  simulation.useAllCores = false;
  simulation.numCores = 1;
  net->GetEvaluation().databaseActive = true;
  ASSERT_TRUE(net->GetEvaluation().signalChangesWriteDatabase) << "the junction ships with the table on";
  testing::ResetRunState();
  run::SetPreSimChecks({});
  run::SetRunControlHooks({});
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(net));
  const bool started = run::StartSimulation(false);
  run::StopSimulation();
  SetGlobalNetwork(std::move(previous));
  testing::ResetRunState();
  ASSERT_TRUE(started);

  const fs::path database = copy.folder() / "junction.db";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const auto lines = changeLinesOf(copy.folder() / ("junction_00" + std::to_string(run) + ".lsa"));
    ASSERT_GT(lines.size(), 4u);
    const testing::SqlRows rows = testing::QuerySqliteFile(
        database, "SELECT SimZeit, UmlSek, LSA, SG, Bild, nachZeit, Ursache, UrsacheSG FROM SignalChanges "
                  "WHERE SimRunID = " + std::to_string(run) + " ORDER BY rowid");
    ASSERT_EQ(rows.size(), lines.size()) << (rows.empty() ? "" : rows[0][0]);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE("change " + std::to_string(i));
      for (std::size_t c : {0u, 1u, 5u}) EXPECT_DOUBLE_EQ(std::stod(rows[i][c]), std::stod(lines[i][c]));
      for (std::size_t c : {2u, 3u, 4u, 6u, 7u}) EXPECT_EQ(rows[i][c], lines[i][c]);
    }
  }
  EXPECT_EQ(testing::QuerySqliteFile(database, "SELECT DISTINCT SimRunID FROM SignalChanges ORDER BY 1"),
            (testing::SqlRows{{"1"}, {"2"}}));
}

// Another program reading the file during the run sees each step's rows as
// soon as the step has ended.
TEST(JunctionScenario, TheRowsOfAStepAreInTheFileWhenTheStepEnds) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const JunctionCopy copy("step-commit");
  std::unique_ptr<CNetwork> net = copy.read();
  net->GetSimulation().useMaxSimSpeed = true;
  net->GetSimulation().useAllCores = false;
  net->GetSimulation().numCores = 1;
  net->GetEvaluation().databaseActive = true;
  testing::ResetRunState();
  run::SetPreSimChecks({});
  run::SetRunControlHooks({});
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(net));
  constexpr double kGreenShownS = 2.0;  // group 1: red-amber at 1 s, green at 2 s
  bool stepped = run::StartSimulation(true);
  while (stepped && run::SimulationSecond() < kGreenShownS - kTolerance) stepped = run::ContinueSimulationSingleStep();
  const testing::SqlRows rows =
      testing::QuerySqliteFile(copy.folder() / "junction.db", "SELECT SimRunID, SimZeit, SG, Bild FROM SignalChanges");
  run::StopSimulation();
  SetGlobalNetwork(std::move(previous));
  testing::ResetRunState();
  ASSERT_TRUE(stepped);
  EXPECT_EQ(rows, (testing::SqlRows{{"1", "1.0", "1", "rotgelb"}, {"1", "2.0", "1", "grün"}}));
}

}  // namespace
}  // namespace zolvan::signalcontrol
