// Static routing made from an assignment's results the way a user makes it
// over automation: the assignment runs and writes its path file, static
// routing is created from it, the assignment is switched off and the network
// saved; the saved file, opened again, runs on its vehicle inputs and static
// routes alone.

#include "entry/automation.h"
#include "app/dynamic_data_bundle.h"
#include "assignment/reduce_routes.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/zone.h"
#include "run/run_control.h"
#include "tests/app/test_support.h"
#include "tests/common/assert_reports.h"
#include "tests/common/global_run.h"
#include "tests/common/german_texts.h"
#include "tests/common/sanitized_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

using testing::AutomationAnswers;

namespace fs = std::filesystem;

// The example's evaluation interval and matrix: every zone sends 256 trips
// in the matrix's hour.
constexpr double kEvaluationIntervalS = 300.0;
constexpr double kZoneTripsPerHour = 256.0;
constexpr uint32_t kCarType = 100;
constexpr uint32_t kCarClass = 10;
// A second lot of zone 1, on the westbound link beside lot 1's link, so that
// the zone's volume is split over two lots by their path volumes.
constexpr uint32_t kSecondLotOfZone1 = 9;
constexpr uint32_t kSecondLotLink = 8;
// Links meeting at a smaller angle than this (its sine) go straight on.
constexpr double kStraightOnSine = 0.5;
// Under the sanitizers a test whose checks do not count the example's three
// evaluation intervals runs the assignment for the first of them only: the
// run still finds and writes every lot's paths, the creation and the saved
// network go the same way, at a third of the cost. The build without
// sanitizers runs the example's quarter hour. 0: the example's own period.
constexpr int32_t kExamplePeriodS = 0;
constexpr int32_t kSanitizedPeriodS = 300;
constexpr int32_t kShortenedPeriodS = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kExamplePeriodS;

// The lot rows of a path file: per origin lot its paths, each with its
// volumes per evaluation interval.
using LotPaths = std::map<uint32_t, std::vector<std::vector<double>>>;

LotPaths readLotPaths(const std::string& fileName) {
  LotPaths paths;
  std::ifstream in(fileName);
  std::string line;
  bool lotSection = false;
  while (std::getline(in, line)) {
    if (line == "Routenentscheidungswege") break;
    if (line == "Parkplatzwege") {
      lotSection = true;
      continue;
    }
    if (!lotSection || line.empty()) continue;
    std::istringstream row(line);
    uint32_t origin = 0, destination = 0, edges = 0, intervals = 0, edge = 0;
    row >> origin >> destination >> edges;
    for (uint32_t i = 0; i < edges; ++i) row >> edge;
    row >> intervals;
    std::vector<double> volumes(intervals);
    for (double& volume : volumes) row >> volume;
    paths[origin].push_back(volumes);
  }
  return paths;
}

// The path volume that the test gives path `index` (from 0) of lot
// `origin` in evaluation interval `interval`: lot 9 carries nothing in the
// second interval, so lot 1 takes all of zone 1 there; the first path of lot
// 1 carries one vehicle per interval, every other path at least
// kLeastOtherPathVolume in some interval and in sum.
constexpr double kLeastOtherPathVolume = 10.0;
double givenVolume(uint32_t origin, std::size_t index, std::size_t interval) {
  if (origin == 1 && index == 0) return 1.0;
  if (origin == kSecondLotOfZone1 && interval == 1) return 0.0;
  return kLeastOtherPathVolume + static_cast<double>(index + interval * origin);
}

// Gives the lot rows of the path file the volumes of givenVolume, keeping
// the paths and their travel times as the run wrote them.
void setLotPathVolumes(const std::string& fileName) {
  std::ifstream in(fileName);
  std::ostringstream out;
  std::string line;
  bool lotSection = false;
  std::map<uint32_t, std::size_t> pathsOfLot;
  while (std::getline(in, line)) {
    if (line == "Routenentscheidungswege") lotSection = false;
    if (lotSection && !line.empty()) {
      std::istringstream row(line);
      std::vector<std::string> words;
      for (std::string word; row >> word;) words.push_back(word);
      const uint32_t origin = static_cast<uint32_t>(std::stoul(words.at(0)));
      const std::size_t intervalsAt = 3 + std::stoul(words.at(2));
      const std::size_t intervals = std::stoul(words.at(intervalsAt));
      const std::size_t index = pathsOfLot[origin]++;
      for (std::size_t k = 0; k < intervals; ++k)
        words.at(intervalsAt + 1 + k) = std::to_string(givenVolume(origin, index, k));
      line.clear();
      for (const std::string& word : words) line += " " + word;
    }
    if (line == "Parkplatzwege") lotSection = true;
    out << line << '\n';
  }
  in.close();
  std::ofstream(fileName) << out.str();
}

double lotVolume(const LotPaths& paths, uint32_t lot, std::size_t interval) {
  double volume = 0.0;
  const auto found = paths.find(lot);
  if (found == paths.end()) return volume;
  for (const std::vector<double>& path : found->second)
    if (interval < path.size()) volume += path[interval];
  return volume;
}

class StaticRoutingExample : public zolvan::testing::CollectsAssertReports {
 protected:
  void SetUp() override {
    CollectsAssertReports::SetUp();
    zolvan::testing::ResetRunState();
    // As the program does at its start: every network gets its dynamic data.
    RegisterDynamicDataListener();
  }
  void TearDown() override {
    kernel::SetTimeStepTraceHook(nullptr);
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    zolvan::testing::ResetRunState();
    CollectsAssertReports::TearDown();
  }

  // The assignment example for one run of `periodS` (0: the example's),
  // with the second lot in zone 1.
  std::string writeAssignmentNetwork(int32_t periodS = kExamplePeriodS) {
    const fs::path example = fs::path(ZOLVAN_SOURCE_DIR) / "examples/assignment";
    fs::copy_file(example / "assignment.fma", folder_.Path() / "assignment.fma", fs::copy_options::overwrite_existing);
    CNetwork net;
    ReadNetworkFile((example / "assignment.inpx").string(), net);
    net.GetSimulation().numRuns = 1;
    if (periodS != kExamplePeriodS) net.GetSimulation().simPeriod = periodS;
    net.GetSimulation().useMaxSimSpeed = true;
    const CParkingLot& first = *net.GetManager<CParkingLot>().GetNoThrow(1);
    auto lot = net.GetManager<CParkingLot>().New(kSecondLotOfZone1);
    lot->name = "Zone 1 west";
    lot->type = first.type;
    lot->link.Set(net.GetLinkManager().GetNoThrow(kSecondLotLink));
    lot->pos = first.pos;
    lot->length = first.length;
    lot->capacity = first.capacity;
    lot->zone.Set(net.GetManager<CZone>().GetNoThrow(1));
    lot->relFlow = first.relFlow;
    net.GetManager<CParkingLot>().Insert(std::move(lot));
    const std::string path = folder_ / "assignment.inpx";
    net.Write(path);
    return path;
  }

  // The example run, its path file given the volumes of givenVolume, static
  // routing created from it and the network saved without the assignment
  // as `staticNet`.
  // The notes logged on the way go to `notes` when given; the run lasts
  // `periodS` (0: the example's).
  void createStaticRouting(const std::string& staticNet, std::vector<std::wstring>* notes = nullptr,
                           int32_t periodS = kExamplePeriodS) {
    // Each creation starts from the example alone, without files of an earlier run.
    for (const char* name : {"assignment.weg", "assignment.bew"}) fs::remove(folder_.Path() / name);
    const std::string assignment = writeAssignmentNetwork(periodS);
    {
      ZMessaging::ScopedRecordingWriter messages;
      // The run finds the paths and writes them; the test settles their volumes.
      ASSERT_EQ(AutomationAnswers("LoadNet " + assignment + "\nRunContinuous\n"),
                (std::vector<std::string>{"OK", "OK"}));
      setLotPathVolumes(folder_ / "assignment.weg");
      ASSERT_NE(GetGlobalNetwork(), nullptr);
      const std::size_t undoSteps = GetGlobalNetwork()->GetCommandProcessor().GetUndoCount();
      ASSERT_EQ(AutomationAnswers("CreateStaticRouting\n"), std::vector<std::string>{"OK"});
      EXPECT_EQ(GetGlobalNetwork()->GetCommandProcessor().GetUndoCount(), undoSteps + 1) << "one undo step";
      const std::vector<std::string> answers =
          AutomationAnswers("AttValue dynamicAssignment 0 useDynAssign false\nSaveNetAs " + staticNet + "\n");
      ASSERT_EQ(answers, (std::vector<std::string>{"OK", "OK"}));
      const std::vector<std::wstring> logged = messages->Texts(ZMessaging::MessagePriority::Note);
      EXPECT_NE(std::find(logged.begin(), logged.end(), L"Static routing has been successfully created."), logged.end());
      if (notes) *notes = logged;
    }
  }

  testing::TempFolder folder_;
  testing::ScopedWorkingFolder workingFolder_{folder_.Path()};
};

TEST_F(StaticRoutingExample, CreatedStaticRoutingIsSavedWithTheAssignmentsVolumesAndPaths) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const std::string staticNet = folder_ / "static.inpx";
  ASSERT_NO_FATAL_FAILURE(createStaticRouting(staticNet));
  const LotPaths paths = readLotPaths(folder_ / "assignment.weg");
  ASSERT_GE(paths.size(), 8u) << "the run wrote the paths of the lots";

  CNetwork saved;
  ReadNetworkFile(staticNet, saved);
  EXPECT_FALSE(saved.GetDynamicAssignment().useDynAssign);
  const CTimeIntervalSet* intervals = saved.GetManager<CTimeIntervalSet>().GetNoThrow(1);
  ASSERT_NE(intervals, nullptr);
  ASSERT_EQ(intervals->GetNumIntervals(), 3u) << "900 s in evaluation intervals of 300 s";

  // The demand's one type makes one class: the example's class of exactly
  // that type serves, no new one is made.
  const CVehicleClass* cars = saved.GetVehicleClassManager().GetNoThrow(kCarClass);
  ASSERT_NE(cars, nullptr);
  EXPECT_EQ(cars->vehTypes, std::vector<uint32_t>{kCarType});
  EXPECT_EQ(saved.GetVehicleClassManager().Size(), 2u);

  std::map<uint32_t, const CVehicleInput*> inputs;  // by lot, found by name and link
  for (const CVehicleInput& input : saved.GetManager<CVehicleInput>())
    for (const CParkingLot& lot : saved.GetManager<CParkingLot>())
      if (input.name == "Parking Lot " + std::to_string(lot.GetNo()) && input.GetLink() == lot.GetLink())
        inputs[lot.GetNo()] = &input;
  std::map<uint32_t, const CVehicleRoutingDecisionStatic*> decisions;
  for (const CVehicleRoutingDecisionStatic& decision : saved.GetManager<CVehicleRoutingDecisionStatic>())
    for (const CParkingLot& lot : saved.GetManager<CParkingLot>())
      if (decision.name == "Parking Lot " + std::to_string(lot.GetNo()) && decision.GetLink() == lot.GetLink())
        decisions[lot.GetNo()] = &decision;

  const double zoneTripsPerInterval = kZoneTripsPerHour * kEvaluationIntervalS / 3600.0;
  for (const CParkingLot& lot : saved.GetManager<CParkingLot>()) {
    SCOPED_TRACE("lot " + std::to_string(lot.GetNo()));
    ASSERT_EQ(inputs.count(lot.GetNo()), 1u);
    ASSERT_EQ(decisions.count(lot.GetNo()), 1u);
    for (std::size_t k = 0; k < intervals->GetNumIntervals(); ++k) {
      SCOPED_TRACE("interval " + std::to_string(k + 1));
      double zoneVolume = 0.0;
      for (const CParkingLot& other : saved.GetManager<CParkingLot>())
        if (other.GetZoneKey() == lot.GetZoneKey()) zoneVolume += lotVolume(paths, other.GetNo(), k);
      const double lotShare = lotVolume(paths, lot.GetNo(), k);
      const CVehicleInputVolume* entry = inputs[lot.GetNo()]->GetVolumeEntry(static_cast<uint32_t>(k + 1));
      if (lotShare == 0.0) {
        EXPECT_EQ(entry, nullptr) << "no path volume, no input volume";
        continue;
      }
      ASSERT_NE(entry, nullptr);
      // 3600 / (e - s) x (lot's path volume / zone's path volume) x zone's matrix trips.
      EXPECT_NEAR(entry->volume, 3600.0 / kEvaluationIntervalS * lotShare / zoneVolume * zoneTripsPerInterval, 1e-9);
    }

    const CVehicleRoutingDecisionStatic& decision = *decisions[lot.GetNo()];
    EXPECT_EQ(decision.vehClasses, std::vector<uint32_t>{cars->GetNo()});
    EXPECT_DOUBLE_EQ(decision.pos, 1.0);
    EXPECT_EQ(decision.routes.size(), paths.at(lot.GetNo()).size()) << "one route per path";
    for (const auto& route : decision.routes) {
      EXPECT_TRUE(route->CheckConsistency().empty()) << "route " << route->GetNo() << " is a chain of links";
      const CParkingLot* destination = nullptr;
      for (const CParkingLot& other : saved.GetManager<CParkingLot>())
        if (other.GetLink() == route->GetDestinationLink()) destination = &other;
      ASSERT_NE(destination, nullptr) << "route " << route->GetNo() << " ends on a lot's link";
      EXPECT_DOUBLE_EQ(route->GetDestinationPosition(), destination->pos + destination->length / 2.0);
    }
  }
  EXPECT_EQ(inputs.size(), 9u);
  EXPECT_EQ(decisions.size(), 9u);
}

TEST_F(StaticRoutingExample, TheSavedNetworkRunsOnItsInputsAndStaticRoutes) {
  const std::string staticNet = folder_ / "static.inpx";
  ASSERT_NO_FATAL_FAILURE(createStaticRouting(staticNet, nullptr, kShortenedPeriodS));
  // Vehicles come from the inputs, take the static routes and leave the
  // network.
  std::set<int32_t> routed;
  std::set<int32_t> seen;
  std::set<int32_t> stillIn;
  kernel::SetTimeStepTraceHook([&](kernel::TimeStepSubStep subStep) {
    if (subStep != kernel::TimeStepSubStep::StepEnds) return;
    stillIn.clear();
    for (int32_t n : kernel::RegisteredVehicleNumbers()) {
      const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(n);
      if (!e || !e->simVehicle) continue;
      seen.insert(n);
      stillIn.insert(n);
      if (e->simVehicle->routeObject.Get<CVehicleRouteStatic>()) routed.insert(n);
    }
  });
  const std::string pathFile = testing::ReadFile(folder_ / "assignment.weg");
  reports_.clear();
  ZMessaging::ScopedRecordingWriter messages;
  // Under the sanitizers the saved network runs 450 s, time for most of
  // those that entered in its first five minutes to cross the town.
  constexpr int32_t kSanitizedStaticRunS = 450;
  const std::string period = zolvan::testing::kSanitizedBuild
                                 ? "AttValue simulation 0 simPeriod " + std::to_string(kSanitizedStaticRunS) + "\n"
                                 : "";
  const std::vector<std::string> ok(period.empty() ? 2 : 3, "OK");
  EXPECT_EQ(AutomationAnswers("LoadNet " + staticNet + "\n" + period + "RunContinuous\n"), ok);
  EXPECT_TRUE(reports_.empty()) << "the switched-off assignment does nothing in the run";
  EXPECT_EQ(testing::ReadFile(folder_ / "assignment.weg"), pathFile) << "the assignment's path file stays as it was";
  std::size_t left = 0;
  for (int32_t n : seen) {
    if (stillIn.count(n)) continue;
    ++left;
    EXPECT_EQ(routed.count(n), 1u) << "vehicle " << n << " left without a static route";
  }
  // Past the end of its route a vehicle goes straight on, the example's
  // turning connectors saying which way they turn, and leaves the town.
  EXPECT_GT(left * 2, seen.size()) << "most vehicles have left by the end of the run";
  // Headless there is no network window to check the routes in: the start
  // says so, and nothing else may be wrong.
  const std::string notChecked =
      "In order to check the vehicle routes, a network window must be open. The routes will not be checked.";
  for (ZMessaging::MessagePriority priority : {ZMessaging::MessagePriority::Critical, ZMessaging::MessagePriority::Error,
                                               ZMessaging::MessagePriority::Warning})
    for (const std::wstring& text : messages->Texts(priority))
      if (std::string(text.begin(), text.end()) != notChecked)
        ADD_FAILURE() << "logged: " << std::string(text.begin(), text.end());
  std::string warnings = testing::ReadFile(folder_ / "static.err");
  for (std::size_t at = warnings.find(notChecked); at != std::string::npos; at = warnings.find(notChecked))
    warnings.erase(at, notChecked.size());
  EXPECT_EQ(warnings.find("oute"), std::string::npos) << warnings;
}

// A network that names no path file uses the name the run gives it: static
// routing is made from an earlier session's path file right after opening.
TEST_F(StaticRoutingExample, CreatedRightAfterOpeningFromTheDefaultPathFile) {
  for (const char* name : {"assignment.weg", "assignment.bew"}) fs::remove(folder_.Path() / name);
  const std::string assignment = writeAssignmentNetwork(kShortenedPeriodS);
  ASSERT_EQ(AutomationAnswers("LoadNet " + assignment + "\nRunContinuous\n"), (std::vector<std::string>{"OK", "OK"}));
  ASSERT_TRUE(fs::exists(folder_.Path() / "assignment.weg"));
  run::StopSimulation();
  SetGlobalNetwork(nullptr);
  zolvan::testing::ResetRunState();
  EXPECT_EQ(AutomationAnswers("LoadNet " + assignment + "\nCreateStaticRouting\n"),
            (std::vector<std::string>{"OK", "OK"}));
}

TEST_F(StaticRoutingExample, RouteLimitingOfTheCreationSaysHowManyRoutesWent) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // The parameters live for the whole process: the test puts them back.
  struct RestoreParameters {
    CReduceRoutesParameter saved = GetReduceRoutesParameter();
    ~RestoreParameters() { GetReduceRoutesParameter() = saved; }
  } before;
  struct Row {
    const char* why;
    uint32_t minRelativeFlow;
    const wchar_t* summary;  // null: the count form over all routes and decisions
    std::size_t removed;     // routes of lot 1; all: every route
  };
  constexpr std::size_t kAll = ~std::size_t{0};
  const Row rows[] = {
      {"every route carries the minimum", 1, L"Keine Routen entfernt.", 0},
      {"lot 1's path of one vehicle per interval", 5, L"Eine Route entfernt.", 1},
      {"no route carries the minimum", 1000, nullptr, kAll},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // What the user confirms in the reduce-routes dialog.
    GetReduceRoutesParameter() = {true, 0.0, r.minRelativeFlow, before.saved.maxRoutesPerDestination};
    const std::string staticNet = folder_ / "static.inpx";
    std::vector<std::wstring> notes;
    ASSERT_NO_FATAL_FAILURE(createStaticRouting(staticNet, &notes, kShortenedPeriodS));
    const LotPaths paths = readLotPaths(folder_ / "assignment.weg");
    std::size_t pathCount = 0;
    for (const auto& [lot, lotPaths] : paths) pathCount += lotPaths.size();
    const std::wstring summary =
        r.summary ? r.summary : std::to_wstring(pathCount) + L" Routen von " + std::to_wstring(paths.size()) +
                                    L" Entscheidungen entfernt.";
    EXPECT_NE(std::find(notes.begin(), notes.end(), L"Statische Routenwahl - Anzahl Routen begrenzen:\n\n" + summary),
              notes.end());

    CNetwork saved;
    ReadNetworkFile(staticNet, saved);
    std::size_t routes = 0;
    for (const CVehicleRoutingDecisionStatic& decision : saved.GetManager<CVehicleRoutingDecisionStatic>())
      routes += decision.routes.size();
    EXPECT_EQ(saved.GetManager<CVehicleRoutingDecisionStatic>().Size(), paths.size()) << "decisions stay";
    EXPECT_EQ(routes, r.removed == kAll ? 0 : pathCount - r.removed);
  }
}

TEST_F(StaticRoutingExample, ACreationThatCannotBeMadeLeavesTheNetworkAsItWas) {
  struct Row {
    const char* why;
    const char* before;  // automation lines before the creation
    const char* answer;
    ZMessaging::MessagePriority priority;
    std::wstring logged;  // the start of one message at that priority; empty: none looked for
  };
  const Row rows[] = {
      {"no assignment has run: no path file", "", "OK false", ZMessaging::MessagePriority::Error,
       L"Create Static Routing not possible: there is no path file yet."},
      {"matrices switched off", "RunContinuous\nAttValue dynamicAssignment 0 useMatrices false\n", "OK false",
       ZMessaging::MessagePriority::Note, L"Matrices are switched off. Static routes cannot be created."},
      // The creation would replace the path data the run steers by.
      {"during a run", "RunContinuous\nRunSingleStep\n", "ERROR Static routing cannot be created during a simulation run.",
       ZMessaging::MessagePriority::Note, L""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    for (const char* name : {"assignment.weg", "assignment.bew"}) fs::remove(folder_.Path() / name);
    const std::string assignment = writeAssignmentNetwork(kShortenedPeriodS);
    ZMessaging::ScopedRecordingWriter messages;
    const std::vector<std::string> answers =
        AutomationAnswers("LoadNet " + assignment + "\n" + r.before + "CreateStaticRouting\n");
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), r.answer);
    const std::vector<std::wstring> texts = messages->Texts(r.priority);
    if (!r.logged.empty()) {
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::wstring& t) { return t.rfind(r.logged, 0) == 0; }));
    }
    const CNetwork* network = GetGlobalNetwork();
    ASSERT_NE(network, nullptr);
    EXPECT_EQ(network->GetManager<CVehicleInput>().Size(), 0u);
    EXPECT_EQ(network->GetManager<CVehicleRoutingDecisionStatic>().Size(), 0u);
    EXPECT_EQ(network->GetManager<CVehicleComposition>().Size(), 1u) << "the demand's own";
  }
}

}  // namespace
}  // namespace zolvan::app
