#include "evaluation/lane_change_protocol.h"

#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "simdata/lane_sim_data.h"
#include "tests/evaluation/evaluation_run.h"
#include "tests/common/german_texts.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::evaluation {
namespace {

using testing::EvaluationRun;

constexpr int kCorridors = 4;

constexpr const char* kColumnLine =
    "t; FzNr; v [m/s]; Streckennr.; Lane; New Lane; VM; v VM [m/s]; dv VM [m/s]; dx VM [m]; HM; v HM; "
    "dv HM [m/s]; dx HM; neuer VM; v neuer VM [m/s]; dv neuer VM [m/s]; dx neuer VM [m]; neuer HM; "
    "v neuer HM [m/s]; dv neuer HM [m/s]; dx neuer HM [m]";

// A copy of the corridor `offset` m north of it, its links numbered `offset`
// higher (101, 102 and connector 10100 for 100), with an input and a route
// over the lane drop of its own. With copies, lane changes happen on several
// links in the same steps, and the parallel pass hands them over in an order
// of its own.
void addCorridorCopy(CNetwork& net, uint32_t offset) {
  const uint32_t kOffsetNo = offset;
  const double kNorthM = offset;
  constexpr double kSecondInputVehPerHour = 1800.0;
  auto& links = net.GetLinkManager();
  auto copy = [&](uint32_t number) {
    const CLink& source = links.Get(number);
    auto link = links.New(number + kOffsetNo);
    link->linkBehavType.Set(source.GetLinkBehaviorType());
    link->lnChgEvalActive = source.lnChgEvalActive;
    link->polyline.points = source.polyline.points;
    for (CWorldPoint& p : link->polyline.points.Edit()) p.y += kNorthM;
    for (const auto& lane : source.GetLanes()) link->AddLane(lane->width);
    link->isConn = source.isConn;
    link->fromLane = source.fromLane;
    link->fromPos = source.fromPos;
    link->toLane = source.toLane;
    link->toPos = source.toPos;
    link->lnChgDist = source.lnChgDist;
    CLink* raw = link.get();
    links.Insert(std::move(link));
    return raw;
  };
  CLink* main = copy(1);
  CLink* after = copy(2);
  CLink* connector = copy(testing::kCorridorConnectorNo);
  connector->fromLink.Set(main);
  connector->toLink.Set(after);
  auto input = net.GetManager<CVehicleInput>().New(1 + kOffsetNo);
  input->link.Set(main);
  input->AddVolume(1, kSecondInputVehPerHour, InputVolumeTypeStochastic, net.GetManager<CVehicleComposition>().GetNoThrow(1));
  net.GetManager<CVehicleInput>().Insert(std::move(input));
  auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(1 + kOffsetNo);
  decision->link.Set(main);
  decision->pos = testing::kCorridorDecisionPosM;
  CVehicleRoutingDecisionStatic* rawDecision = decision.get();
  net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  rawDecision->AddRoute(after, testing::kCorridorRouteEndM, 1.0, {connector->GetNo()});
}

constexpr uint32_t kCopyOffset = 100;  // link numbers and metres north of each copy

// (time in steps, vehicle number)
using Change = std::pair<long, int32_t>;

long stepsOf(double seconds) { return std::lround(seconds * 10.0); }

struct RunResult {
  std::vector<std::string> lines;  // the whole protocol
  std::set<Change> decided;        // lane changes the kernel's records show
};

// The corridor with the protocol of every vehicle on, run for `steps` steps
// on `threads` threads. After each step the vehicles whose last lane change
// is now are the changes the protocol must hold.
RunResult runCorridor(int steps, uint32_t threads, int corridors) {
  auto net = testing::LoadCorridor();
  for (int i = 1; i < corridors; ++i) addCorridorCopy(*net, static_cast<uint32_t>(i) * kCopyOffset);
  CEvaluation& evaluation = net->GetEvaluation();
  evaluation.laneChangesWriteFile = true;
  evaluation.laneChangesActive = true;
  evaluation.laneChangesFilter = LaneChangesFilterAll;
  net->GetSimulation().numCores = threads;
  EvaluationRun run(std::move(net));
  RunResult result;
  auto collect = [&] {
    const double now = run::SimulationSecond();
    for (const CLink& link : run.network->GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (const kernel::TFahrzeug* e : testing::LaneVehicles(lane->GetSimDataAs<simdata::CLaneSimData>()))
          if (e->simVehicle->lastLaneChangeLeft == now || e->simVehicle->lastLaneChangeRight == now)
            result.decided.insert({stepsOf(now), e->number});
  };
  EXPECT_TRUE(run.Start());
  EXPECT_EQ(kernel::CurrentThreadCount(), static_cast<int>(threads)) << "threads of the run";
  collect();
  for (int i = 1; i < steps; ++i) {
    EXPECT_TRUE(run.Step());
    collect();
  }
  run.Stop();
  const auto files = run.Files(".spw");
  EXPECT_EQ(files.size(), 1u);
  if (!files.empty()) result.lines = testing::ReadLines(files[0]);
  return result;
}

// The lines from the column line on; the header above carries the date.
std::vector<std::string> body(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("t; FzNr;", 0) == 0) return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()};
  return {};
}

TEST(LaneChangeProtocol, TwoLaneRunWritesEveryLaneChangeInOrder) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  constexpr int kSteps = 1200;  // 120 s: vehicles on lane 2 move over before the lane drop
  const RunResult result = runCorridor(kSteps, 1, kCorridors);
  ASSERT_GE(result.lines.size(), 2u);
  EXPECT_EQ(result.lines[1], "Fahrstreifenwechselprotokoll");
  const std::vector<std::string> rows = body(result.lines);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], kColumnLine);
  ASSERT_GT(rows.size(), 1u) << "vehicles changed lanes; the kernel decided " << result.decided.size();

  // Link 1 and its copies have two lanes: every change is 1 to 2 or 2 to 1; no blank after
  // the link number; a neighbour is a number with three values, or 0 and -1.00.
  const std::string group = R"((\d+; -?\d+\.\d\d; -?\d+\.\d\d; -?\d+\.\d\d;))";
  const std::regex row(R"(^(\d+\.\d\d); (\d+); \d+\.\d\d; (1|101|201|301);(1; 2|2; 1); )" + group + " " + group + " " + group +
                       " " + group + "$");
  std::set<Change> written;
  Change previous{-1, 0};
  for (std::size_t i = 1; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(rows[i], m, row));
    const Change change{stepsOf(std::stod(m[1])), std::stoi(m[2])};
    EXPECT_LT(previous, change) << "ordered by time, then vehicle number";
    previous = change;
    written.insert(change);
    // Each neighbour's speed difference is the own speed minus its speed.
    double own = 0.0;
    ASSERT_EQ(std::sscanf(rows[i].c_str(), "%*f; %*d; %lf;", &own), 1);
    for (int g = 0; g < 4; ++g) {
      const std::string text = m[5 + g];
      unsigned number = 0;
      double speed = 0.0, difference = 0.0, gap = 0.0;
      ASSERT_EQ(std::sscanf(text.c_str(), "%u; %lf; %lf; %lf;", &number, &speed, &difference, &gap), 4);
      if (number == 0) continue;
      EXPECT_NEAR(difference, own - speed, 0.011) << "group " << g;
    }
  }
  EXPECT_EQ(written, result.decided) << "one line for each lane change the vehicles decided";
}

// The sanitizers slow a run several times over: under them the corridors
// run their first 40 s (some 50 lane changes); the whole 120 s run in the
// build without them.
TEST(LaneChangeProtocol, SameFileWithOneAndEightThreads) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  constexpr int kSteps = zolvan::testing::kSanitizedBuild ? 400 : 1200;
  const std::vector<std::string> one = body(runCorridor(kSteps, 1, kCorridors).lines);
  const std::vector<std::string> eight = body(runCorridor(kSteps, 8, kCorridors).lines);
  ASSERT_GT(one.size(), 1u);
  std::size_t onSecond = 0;
  for (std::size_t i = 1; i < one.size(); ++i) onSecond += one[i].find("; 101;") != std::string::npos ? 1 : 0;
  EXPECT_GT(onSecond, 0u) << "lane changes on both corridors";
  EXPECT_EQ(one, eight);
}

// The protocol of the global network `run`, opened as the run start does,
// with one line handed over as the vehicle side does.
TEST(LaneChangeProtocol, LineLayout) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  auto net = std::make_unique<CNetwork>();
  net->GetEvaluation().laneChangesWriteFile = true;
  EvaluationRun run(std::move(net));
  run::SetSimulationSecond(35.5);
  ASSERT_TRUE(InitLaneChangesOutput(*run.network, 1));
  const LaneChangeNeighbour none;
  WriteLaneChangesRecord(7, 13.456, 12, 1, 2, {3, 12.0, 1.456, 25.504}, none, none, {9, 14.0, -0.544, 8.0});
  WriteLaneChangesRecord(4, 10.0, 12, 2, 1, none, none, none, none);
  ExitLaneChangesOutput();
  const std::vector<std::string> rows = body(testing::ReadLines(run.folder / "net_001.spw"));
  const std::vector<std::string> expected = {
      kColumnLine,
      "35.50; 4; 10.00; 12;2; 1; 0; -1.00; -1.00; -1.00; 0; -1.00; -1.00; -1.00; 0; -1.00; -1.00; -1.00; "
      "0; -1.00; -1.00; -1.00;",
      "35.50; 7; 13.46; 12;1; 2; 3; 12.00; 1.46; 25.50; 0; -1.00; -1.00; -1.00; 0; -1.00; -1.00; -1.00; "
      "9; 14.00; -0.54; 8.00;",
  };
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace zolvan::evaluation
