/*
 * Runs a corridor with a tolled bypass to its end and checks the managed-lanes evaluation against
 * what the vehicles themselves did. The fixture hooks into the end of each time step and records
 * when a vehicle gains or loses a managed-lanes route; these events are the independent count. A
 * network is built in memory, written to a temporary folder and run from that file, after which
 * the AttValue answers and the .mle result file are compared with the events. The second test runs
 * without a pricing interval and pins the file's layout and its start and total rows.
 */
#include "evaluation/managed_lanes_evaluation.h"

#include "app/file_tasks.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "run/run_control.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/vehicle_sim_data_handler.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/evaluation/automation_run.h"
#include "tests/evaluation/evaluation_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

// Both the simulated period and the upper time bound for the events that the AttValue answers are
// compared with.
constexpr int32_t kPeriodS = 300;
constexpr double kTollSOV = 1.0;
constexpr double kTollHOV2 = 0.5;

// Drops the three characters of "OK " before the value, so "OK 96.5604" gives 96.5604. An answer
// without a number after them makes std::stod throw, which fails the test.
double number(const std::string& answer) { return std::stod(answer.substr(3)); }

// The fields of a row of the result file, without their padding.
std::vector<std::string> fields(const std::string& line) {
  // Only text closed by a semicolon becomes a field; anything after the last one is dropped. A
  // line without semicolons gives an empty result, which the callers sort out by field count.
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t semicolon; (semicolon = line.find(';', from)) != std::string::npos; from = semicolon + 1) {
    std::string field = line.substr(from, semicolon - from);
    // A field of blanks only ends up empty: find_first_not_of returns npos and the erase clears
    // it, then npos + 1 wraps to 0 in the next line, which is a valid position in an empty string.
    field.erase(0, field.find_first_not_of(' '));
    field.erase(field.find_last_not_of(' ') + 1);
    out.push_back(field);
  }
  return out;
}

// Adds a one-lane link of 3.5 m width. The manager takes ownership, so the raw pointer is fetched
// before the move and stays the caller's handle for wiring connectors and routes.
CLink* addLink(CNetwork& net, uint32_t no, std::vector<CWorldPoint> points) {
  auto link = net.GetLinkManager().New(no);
  link->linkBehavType.Set(net.GetLinkBehaviorTypeManager().GetNoThrow(1));
  link->polyline.points = std::move(points);
  link->AddLane(3.5);
  CLink* raw = link.get();
  net.GetLinkManager().Insert(std::move(link));
  return raw;
}

// A connector is a link with isConn set and both ends attached. It always enters lane 1 of the
// target, which suffices because the bypass has one lane and the way back joins link 2 on that
// lane.
CLink* addConnector(CNetwork& net, uint32_t no, CLink* from, uint32_t fromLane, double fromPos, CLink* to,
                    double toPos, std::vector<CWorldPoint> points) {
  CLink* c = addLink(net, no, std::move(points));
  c->isConn = true;
  c->fromLink.Set(from);
  c->fromLane = fromLane;
  c->fromPos = fromPos;
  c->toLink.Set(to);
  c->toLane = 1;
  c->toPos = toPos;
  return c;
}

// The corridor with a bypass: from the left lane of link 1 at 400 m over
// link 3 (1000 m, one lane) back onto link 2 at 100 m. Managed-lanes
// decision 1 at 60 m on link 1 sends vehicles of the corridor's route over
// the bypass (managed) or the lane drop (general purpose) to 200 m on link 2.
// Facility 1 prices SOV 1.0, HOV2 0.5, HOV3+ 0 in the one interval of set 9
// (none when `priced` is false) and updates every 60 s.
std::unique_ptr<CNetwork> bypassCorridor(bool priced) {
  auto owned = testing::LoadCorridor();
  CNetwork& net = *owned;
  net.GetSimulation().simPeriod = kPeriodS;
  net.GetEvaluation().managedLanesActive = true;
  net.GetEvaluation().managedLanesWriteFile = true;
  CLink* link1 = net.GetLinkManager().GetNoThrow(1);
  CLink* link2 = net.GetLinkManager().GetNoThrow(2);
  CLink* bypass = addLink(net, 3, {{400, 20}, {1400, 20}});
  addConnector(net, 10001, link1, 2, 400.0, bypass, 0.0, {{400, 1.75}, {420, 20}});
  addConnector(net, 10002, bypass, 1, 1000.0, link2, 100.0, {{1400, 20}, {1610, -1.75}});
  if (priced) {
    auto set = net.GetTimeIntervalSetManager().New(TimeIntervalSetNoManagedLanesFacility);
    set->AddInterval(0.0);
    net.GetTimeIntervalSetManager().Insert(std::move(set));
  }
  auto facility = net.GetManager<CManagedLanesFacility>().New(1);
  facility->name = "Bypass";
  facility->updInt = 60;
  facility->logitScale = 1.0;
  facility->costCoeff = -1.0;
  facility->timeCoeff = 0.5;
  facility->constant = 0.0;
  // The arguments after the interval number are the tolls for SOV, HOV2 and HOV3+. The first two
  // are shared constants because the revenue expected by the test is summed from them.
  facility->AddPricingModel(1, kTollSOV, kTollHOV2, 0.0);
  CManagedLanesFacility* rawFacility = facility.get();
  net.GetManager<CManagedLanesFacility>().Insert(std::move(facility));
  auto decision = net.GetManager<CVehicleRoutingDecisionManagedLanes>().New(1);
  decision->name = "Entry";
  decision->link.Set(link1);
  decision->pos = 60.0;
  decision->managedLanesFacility.Set(rawFacility);
  CVehicleRoutingDecisionManagedLanes* rawDecision = decision.get();
  net.GetManager<CVehicleRoutingDecisionManagedLanes>().Insert(std::move(decision));
  // Each route lists the links between the decision's link and the destination link, in driving
  // order. Both end at 200 m on link 2, beyond the 100 m where the bypass rejoins, so the two
  // alternatives share one destination.
  rawDecision->AddRoute(ManagedLaneTypeManaged, link2, 200.0, {10001, 3, 10002});
  rawDecision->AddRoute(ManagedLaneTypeGeneralPurpose, link2, 200.0, {10000});
  return owned;
}

// What the test sees of the vehicles step by step: who took which route of
// the decision, and who reached the end of it.
struct RouteEvent {
  // Simulation second at the end of the step in which the change was seen.
  double t;
  bool managed;
  // Persons in the vehicle at that moment; it selects the toll class when revenue is summed.
  uint32_t occupancy;
};

// Keeps the run's global state apart from other tests and collects the route events while the run
// is going on.
class BypassCorridor : public ::testing::Test {
 protected:
  void SetUp() override {
    zolvan::testing::ResetRunState();
    // The hook captures this fixture, so the one it replaces is kept and put back in TearDown.
    previousHook_ = kernel::SetTimeStepTraceHook([this](kernel::TimeStepSubStep subStep) {
      if (subStep == kernel::TimeStepSubStep::StepEnds) observe();
    });
  }
  void TearDown() override {
    // Restored first, so that stopping the run and clearing the network no longer call into
    // observe().
    kernel::SetTimeStepTraceHook(std::move(previousHook_));
    run::StopSimulation();
    SetGlobalNetwork(nullptr);
    app::SetGlobalLayout(nullptr);
    std::filesystem::current_path(workingFolder_);
    zolvan::testing::ResetRunState();
  }

  // Compares each vehicle's route with the one remembered from the step before. None to a route is
  // a choice, a route to none a completion; a change straight from one route to another records
  // neither. A vehicle that is gone from the registry is not visited, so its disappearance is no
  // completion.
  void observe() {
    const double t = run::SimulationSecond();
    for (int32_t n : kernel::RegisteredVehicleNumbers()) {
      const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(n);
      if (!e || !e->simVehicle) continue;
      const auto* route = e->simVehicle->routeObject.Get<CVehicleRouteManagedLanes>();
      // The vehicle's route number as AttValue shows it.
      if (route && vehicleHandler()->GetRouteNumber(*e) != static_cast<int32_t>(route->GetNo()))
        ++wrongRouteNumbers;
      // A reference into the map, so the assignment at the end of the loop stores the state for
      // the next step. A vehicle seen for the first time gets a null entry, and being on a route
      // already then counts as a choice.
      const CVehicleRouteManagedLanes*& before = onRoute_[n];
      if (route && !before) chosen.push_back({t, route->IsManagedRoute(), e->simVehicle->occupancy});
      // The route is null by now, so whether it was the managed one comes from the remembered
      // pointer.
      if (!route && before) completed.push_back({t, before->IsManagedRoute(), e->simVehicle->occupancy});
      before = route;
    }
  }

  // The output folder must be set before writing, because the run is given only the path and the
  // network in memory is destroyed on return.
  std::string write(std::unique_ptr<CNetwork> net) {
    net->GetEvaluation().outputDir = folder_.Path().string();
    const std::string path = folder_ / "bypass.inpx";
    net->Write(path);
    return path;
  }
  std::vector<std::string> resultFile() const {
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
      if (entry.path().extension() == ".mle") return testing::ReadLines(entry.path());
    // The empty result returned after this also stops the callers at their next ASSERT on the rows
    // or the first heading.
    ADD_FAILURE() << "no managed-lanes result file";
    return {};
  }

  static simdata::CVehicleSimDataHandlerImpl* vehicleHandler() {
    auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(GetGlobalNetwork()->GetNetworkSimDataHandler());
    return registry->GetVehicleSimDataHandler();
  }

  std::vector<RouteEvent> chosen;
  std::vector<RouteEvent> completed;
  int wrongRouteNumbers = 0;

 private:
  // Declared before folder_, so it is read before the temporary folder is created; TearDown
  // returns to it before that folder is destroyed.
  std::filesystem::path workingFolder_ = std::filesystem::current_path();
  app::testing::TempFolder folder_;
  kernel::TimeStepTraceHook previousHook_;
  std::map<int32_t, const CVehicleRouteManagedLanes*> onRoute_;
};

TEST_F(BypassCorridor, CountsRevenueAndSpeedsComeFromTheVehiclesThatDroveTheRoutes) {
  const std::vector<std::string> answers =
      testing::RunToEndThen(write(bypassCorridor(true)),
                            "AttValue managedLanesFacility 1 VehiclesManaged(1,1,All)\n"
                            "AttValue managedLanesFacility 1 VehiclesGeneralPurpose(1,1,All)\n"
                            "AttValue managedLanesFacility 1 Revenue(1,1,All)\n"
                            "AttValue managedLanesFacility 1 TollSOV(1,1,All)\n"
                            "AttValue managedLanesFacility 1 SpeedAverageManaged(1,1,All)\n");
  ASSERT_EQ(answers.size(), 5u);
  // Events on one kind of route up to and including `until`, as a double to compare directly with
  // parsed numbers.
  auto count = [](const std::vector<RouteEvent>& events, bool managed, double until) {
    double n = 0.0;
    for (const RouteEvent& e : events) n += e.managed == managed && e.t <= until ? 1.0 : 0.0;
    return n;
  };
  // Fed with the chosen events, not the completed ones: the toll is due on choosing the managed
  // route. Vehicles with 1, 2 and 4 persons give 1.0 + 0.5 + 0 = 1.5.
  auto revenue = [](const std::vector<RouteEvent>& events, double until) {
    double sum = 0.0;
    for (const RouteEvent& e : events)
      if (e.managed && e.t <= until) sum += e.occupancy >= 3 ? 0.0 : e.occupancy == 2 ? kTollHOV2 : kTollSOV;
    return sum;
  };
  // Without these two checks the equalities below could hold as 0 equal to 0.
  ASSERT_GT(count(completed, true, kPeriodS), 0.0) << "vehicles drove the bypass";
  ASSERT_GT(count(completed, false, kPeriodS), 0.0) << "vehicles drove the lane drop";
  EXPECT_EQ(number(answers[0]), count(completed, true, kPeriodS));
  EXPECT_EQ(number(answers[1]), count(completed, false, kPeriodS));
  EXPECT_NEAR(number(answers[2]), revenue(chosen, kPeriodS), 1e-9);
  EXPECT_EQ(number(answers[3]), kTollSOV);
  EXPECT_EQ(wrongRouteNumbers, 0);

  const std::vector<std::string> lines = resultFile();
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> total;
  for (const std::string& line : lines) {
    const std::vector<std::string> f = fields(line);
    // The column line also has 11 fields, but its second one is "FacilityNo", so the test for "1"
    // drops it.
    if (f.size() != 11 || f[1] != "1") continue;
    if (f[0] == "Total") total = f;
    else rows.push_back(f);
  }
  // Rows at 0, 60, 120, 180 and 240 s make five; one at 300 s is allowed but not required.
  ASSERT_GE(rows.size(), 5u) << "the start and an update every 60 s";
  ASSERT_EQ(total.size(), 11u);
  // The total row covers time up to the last row, which may lie before the end of the run, so
  // events are cut off there. The added 1e-6 keeps an event of that very step despite rounding.
  const double lastRow = std::stod(rows.back()[0]);
  // Columns: Time, FacilityNo, TTS, AvsML, AvsGP, SOV_, HOV2_, HOV3+_, Revenue, VehML(All), VehGP(All).
  EXPECT_EQ(std::stod(total[9]), count(completed, true, lastRow + 1e-6));
  EXPECT_EQ(std::stod(total[10]), count(completed, false, lastRow + 1e-6));
  // The file has two decimals, hence a wider tolerance than for the AttValue answer.
  EXPECT_NEAR(std::stod(total[8]), revenue(chosen, lastRow + 1e-6), 0.01);
  EXPECT_EQ(rows[1][5], "1.00") << "the toll from the first interval on";
  bool measured = false;
  for (const auto& row : rows) {
    // Rows without a vehicle at the end of the bypass have no measured speed to judge.
    if (row[9] == "0") continue;
    // Cars wish 100 km/h, HGVs 85, and the bypass has no queue.
    EXPECT_GT(std::stod(row[3]), 60.0);
    EXPECT_LT(std::stod(row[3]), 110.0);
    measured = measured || row[3] != "96.56";
  }
  EXPECT_TRUE(measured) << "the speed on the bypass is measured, not the start value";
  EXPECT_NE(answers[4], "OK 96.5604");
}

// Without a pricing interval no update happens: the only row of a facility
// is the one at the start, and the means over time of its total row have no
// time to divide by.
TEST_F(BypassCorridor, TheFileListsTheFacilitiesAndATotalOverNoTimeStaysEmpty) {
  auto net = bypassCorridor(false);
  // Shorter than the 60 s update interval.
  net->GetSimulation().simPeriod = 5;
  auto second = net->GetManager<CManagedLanesFacility>().New(2);
  net->GetManager<CManagedLanesFacility>().Insert(std::move(second));
  auto incomplete = net->GetManager<CVehicleRoutingDecisionManagedLanes>().New(2);
  incomplete->name = "Half";
  incomplete->link.Set(net->GetLinkManager().GetNoThrow(1));
  incomplete->pos = 30.0;
  incomplete->managedLanesFacility.Set(net->GetManager<CManagedLanesFacility>().GetNoThrow(2));
  CVehicleRoutingDecisionManagedLanes* raw = incomplete.get();
  net->GetManager<CVehicleRoutingDecisionManagedLanes>().Insert(std::move(incomplete));
  // Only a managed route and no general purpose one, which is what makes the file report
  // incomplete routes for this decision.
  raw->AddRoute(ManagedLaneTypeManaged, net->GetLinkManager().GetNoThrow(3), 500.0, {10001});
  testing::RunToEndThen(write(std::move(net)), "");

  const std::vector<std::string> lines = resultFile();
  // Index of the first line equal to the whole text, trailing blanks included, or -1.
  auto at = [&lines](const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<long>(i);
    return -1L;
  };
  const long first = at("Managed lanes facility 1: Bypass");
  ASSERT_GE(first, 0);
  EXPECT_EQ(lines.at(first + 1), "    Managed lanes decision 1: Entry");
  EXPECT_EQ(lines.at(first + 2), "Managed lanes facility 2: ");
  EXPECT_EQ(lines.at(first + 3), "    Managed lanes decision 2: Half");
  EXPECT_EQ(lines.at(first + 4), "    Decision has incomplete routes, no data available.");
  EXPECT_GE(at("AvsML          : Average speed on managed lanes route [km/h]"), 0);
  EXPECT_GE(at("VehML(All)     : Number of vehicles at end of managed lanes route, All Vehicle Types"), 0);
  EXPECT_GE(at("Time   ; FacilityNo; TTS  ; AvsML ; AvsGP ; SOV_  ; HOV2_ ; HOV3+_; Revenue; VehML(All); "
               "VehGP(All); "),
            0);
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : lines)
    if (fields(line).size() == 11 && fields(line)[0] != "Time") rows.push_back(fields(line));
  // Start rows show a speed of 96.56 and tolls of -1.00. In the total rows travel time saving and
  // tolls stay blank and the speeds read 0.00, while revenue and counts are plain sums of zero.
  const std::vector<std::vector<std::string>> expected = {
      {"0.0", "1", "0", "96.56", "96.56", "-1.00", "-1.00", "-1.00", "0.00", "0", "0"},
      {"0.0", "2", "0", "96.56", "96.56", "-1.00", "-1.00", "-1.00", "0.00", "0", "0"},
      {"Total", "1", "", "0.00", "0.00", "", "", "", "0.00", "0", "0"},
      {"Total", "2", "", "0.00", "0.00", "", "", "", "0.00", "0", "0"},
  };
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace zolvan::evaluation
