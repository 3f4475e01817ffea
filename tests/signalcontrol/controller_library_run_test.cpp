// Whole runs of the corridor example with two controllers of the scripted
// test controller library (format at the top of its source): controller 1
// reports the whole second on output 1 and, at second 10, switches the
// cars' desired-speed distribution of both desired-speed decisions before
// the lane drop from 80 to 100 km/h (records 7011 and 7012); controller 2
// reports the second on its output 2. Two couplings feed each output into
// the other controller, which writes down what it is sent.

#include "common/global_run.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/sc_communication.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "tests/common/static_detour.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kPeriodS = 120;
constexpr double kSwitchS = 10.0;           // the second of the controller's desired-speed records
constexpr double kDecisionPosM = 1000.0;    // the corridor's desired-speed decisions on link 1
constexpr uint32_t kCarClass = 10;
constexpr uint32_t kCarType = 100;
constexpr uint32_t kFasterDistribution = 100;  // "100 km/h", 88 to 110 km/h
constexpr double kSlowestOfFaster = 88.0 / 3.6;  // m/s
constexpr uint32_t kOutputA = 1;
constexpr uint32_t kOutputB = 2;
constexpr uint32_t kInputOfB = 5;
constexpr uint32_t kInputOfA = 6;

// A folder of its own for the network, the scripts and the logs; removed at
// the end of the scope.
class RunFolder {
 public:
  RunFolder() : folder_(fs::temp_directory_path() / ("zolvan_controller_library_" + std::to_string(::getpid()))) {
    fs::create_directories(folder_);
  }
  ~RunFolder() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  fs::path operator/(const std::string& name) const { return folder_ / name; }

 private:
  fs::path folder_;
};

CSignalController* addController(CNetwork& net, uint32_t no, const RunFolder& folder, const std::string& script) {
  const std::string scriptName = "controller" + std::to_string(no) + ".txt";
  std::ofstream(folder / scriptName) << script;
  auto controller = net.GetManager<CSignalController>().New(no);
  // A type that runs without a signal GUI-data library.
  controller->type = SignalControllerTypeVestra;
  controller->programFile = std::string(ZOLVAN_BINARY_DIR) + "/modules/libzolvan_test_controller_library.so";
  controller->supplyFile1 = scriptName;
  controller->supplyFile3 = "inputs" + std::to_string(no) + ".txt";
  CSignalController* raw = controller.get();
  net.GetManager<CSignalController>().Insert(std::move(controller));
  return raw;
}

void couple(CNetwork& net, uint32_t no, CSignalController* from, uint32_t output, CSignalController* to,
            uint32_t input) {
  auto coupling = net.GetManager<CSCCommunication>().New(no);
  coupling->fromSc.Set(from);
  coupling->fromOutput = output;
  coupling->toSc.Set(to);
  coupling->toInput = input;
  net.GetManager<CSCCommunication>().Insert(std::move(coupling));
}

// The lines "SECOND PORT VALUE" of a controller's input log, by second.
std::map<int32_t, std::pair<uint32_t, int32_t>> readInputs(const fs::path& log) {
  std::map<int32_t, std::pair<uint32_t, int32_t>> byS;
  std::ifstream in(log);
  int32_t second = 0, value = 0;
  uint32_t port = 0;
  while (in >> second >> port >> value) byS[second] = {port, value};
  return byS;
}

struct CarAtEnd {
  int32_t number = 0;
  double desiredSpeed = 0.0;  // m/s
};

struct Outcome {
  int threadsUsed = 0;
  std::vector<CarAtEnd> carsPastDecision;  // at the end of the run
  int32_t carsBeforeSwitch = 0;            // cars past the decision when the controller switched
  uint32_t distributionAtEnd = 0;          // of class 10 at decision 1
};

Outcome runCorridor(const RunFolder& folder, int threads) {
  auto owned = std::make_unique<CNetwork>();
  owned->Read(std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx");
  CNetwork& built = *owned;
  CSignalController* a = addController(built, 1, folder,
                                       "output 1\n"
                                       "record 10 7011 1 0\n"
                                       "record 10 7012 10 100\n"
                                       "record 10 7011 2 0\n"
                                       "record 10 7012 10 100\n");
  CSignalController* b = addController(built, 2, folder, "output 2\n");
  couple(built, 1, a, kOutputA, b, kInputOfB);
  couple(built, 2, b, kOutputB, a, kInputOfA);
  built.GetSimulation().simPeriod = kPeriodS;
  built.GetSimulation().useAllCores = false;
  built.GetSimulation().numCores = static_cast<uint32_t>(threads);
  built.GetSimulation().useMaxSimSpeed = true;
  const fs::path file = folder / "corridor.inpx";
  built.Write(file.string());

  auto read = std::make_unique<CNetwork>();
  read->Read(file.string());
  CNetwork& net = *read;
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(read));
  Outcome out;
  auto carsPast = [&net] {
    std::vector<CarAtEnd> cars;
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (const kernel::TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next;
             !e->isSentinel(); e = e->next) {
          if (!e->isVehicle() || !e->simVehicle || e->simVehicle->vehicleType->GetNo() != kCarType) continue;
          if (link.GetNo() == 1 && e->position <= kDecisionPosM) continue;
          cars.push_back({e->number, e->simVehicle->desiredSpeed});
        }
    return cars;
  };
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  out.threadsUsed = kernel::CurrentThreadCount();
  while (run::SimulationSecond() < kPeriodS - 1e-6 && run::AbortFlag() == run::kAbortNone) {
    kernel::SimulationTimeStep();
    if (std::abs(run::SimulationSecond() - kSwitchS) < 1e-6)
      out.carsBeforeSwitch = static_cast<int32_t>(carsPast().size());
  }
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
  out.carsPastDecision = carsPast();
  run::CleanUpSimulationData();
  const CDesSpeedDecision& decision = *net.GetManager<CDesSpeedDecision>().GetNoThrow(1);
  out.distributionAtEnd = decision.vehClassDesSpeeds.front()->desSpeedDistr.key;
  run::FreeNetworkData();  // the network goes with it
  SetGlobalNetwork(std::move(previous));
  testing::ResetRunState();
  return out;
}

// The controller's 7011/7012 records change the decisions' distribution for
// cars: every car that passes a decision afterwards wants 88 km/h or more
// instead of at most 85.
TEST(ControllerLibraryRun, DesiredSpeedRecordsChangeTheCarsDesiredSpeeds) {
  RunFolder folder;
  const Outcome out = runCorridor(folder, 1);
  ASSERT_EQ(out.threadsUsed, 1);
  EXPECT_EQ(out.carsBeforeSwitch, 0) << "no car reaches the decision before the switch";
  ASSERT_GT(out.carsPastDecision.size(), 10u);
  for (const CarAtEnd& car : out.carsPastDecision) {
    SCOPED_TRACE(car.number);
    EXPECT_GE(car.desiredSpeed, kSlowestOfFaster - 1e-9);
  }
  EXPECT_EQ(out.distributionAtEnd, kFasterDistribution) << "the network keeps the change";
  double slowest = 1e9;
  for (const CarAtEnd& car : out.carsPastDecision) slowest = std::min(slowest, car.desiredSpeed);
  RecordProperty("cars past the decisions", static_cast<int>(out.carsPastDecision.size()));
  RecordProperty("slowest desired speed past them", std::to_string(slowest));
}

// Each controller is sent, at its step in second s, what the other reported
// on its output in second s - 1 (0 before the first exchange), whatever
// their order; with 8 threads as with 1.
TEST(ControllerLibraryRun, CoupledControllersGetEachOthersOutputOneStepLater) {
  for (const int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    RunFolder folder;
    const Outcome out = runCorridor(folder, threads);
    ASSERT_EQ(out.threadsUsed, threads);
    for (const auto& [log, port] : {std::pair{"inputs2.txt", kInputOfB}, std::pair{"inputs1.txt", kInputOfA}}) {
      SCOPED_TRACE(log);
      const auto inputs = readInputs(folder / log);
      ASSERT_EQ(inputs.size(), static_cast<std::size_t>(kPeriodS + 1)) << "the start and every second";
      for (const auto& [second, sent] : inputs) {
        EXPECT_EQ(sent.first, port);
        EXPECT_EQ(sent.second, second <= 1 ? 0 : second - 1) << "at second " << second;
      }
    }
  }
}

// A run of examples/detour with one scripted controller that sets the
// relative flow of route 2 (the detour) of routing decision 1: to 0 at
// second kNoDetourS and to 7 at kMostlyDetourS (route 1 keeps 0.7 in the
// example's partial decision; 1 in the static-routes-only copy).
constexpr int32_t kDetourPeriodS = 600;
constexpr int32_t kNoDetourS = 200;
constexpr int32_t kMostlyDetourS = 400;
constexpr uint32_t kDetourRoute = 2;

// The cars that took a route of the decision, by the phase of the
// controller's flows in force in the step they took it: before the first
// record, after it, after the second; per phase the cars and those sent over
// the detour.
struct DetourPhases {
  int32_t cars[3] = {0, 0, 0};
  int32_t detour[3] = {0, 0, 0};
  double changedAt[2] = {-1.0, -1.0};  // s, the steps in which the flow changed
};

// How a run finds the routes the controller changes: the flow of the detour
// route in force now, and the number of the decision's route a vehicle
// follows (0: none of them).
struct DetourRoutes {
  std::function<void(CNetwork&)> prepare;
  std::function<double(const CNetwork&)> detourFlow;
  std::function<uint32_t(const kernel::TSimFahrzeug&)> routeOf;
};

DetourPhases runDetourWithController(const RunFolder& folder, const DetourRoutes& routes) {
  auto owned = std::make_unique<CNetwork>();
  owned->Read(std::string(ZOLVAN_SOURCE_DIR) + "/examples/detour/detour.inpx");
  CNetwork& built = *owned;
  if (routes.prepare) routes.prepare(built);
  addController(built, 1, folder,
                "record " + std::to_string(kNoDetourS) + " 7001 1 0\n" + "record " + std::to_string(kNoDetourS) +
                    " 7002 2 0\n" + "record " + std::to_string(kMostlyDetourS) + " 7001 1 0\n" + "record " +
                    std::to_string(kMostlyDetourS) + " 7002 2 7\n");
  built.GetSimulation().simPeriod = kDetourPeriodS;
  built.GetSimulation().useAllCores = false;
  built.GetSimulation().numCores = 1;
  built.GetSimulation().useMaxSimSpeed = true;
  const fs::path file = folder / "detour.inpx";
  built.Write(file.string());

  auto read = std::make_unique<CNetwork>();
  read->Read(file.string());
  CNetwork& net = *read;
  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(read));
  DetourPhases out;
  std::set<int32_t> routed;
  int phase = 0;
  double flow = routes.detourFlow(net);
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  while (run::SimulationSecond() < kDetourPeriodS - 1e-6 && run::AbortFlag() == run::kAbortNone) {
    kernel::SimulationTimeStep();
    const bool changed = routes.detourFlow(net) != flow;
    flow = routes.detourFlow(net);
    // A car that took its route in the step of the change may have drawn
    // before or after the record: it counts for neither phase.
    if (changed && phase < 2) out.changedAt[phase++] = run::SimulationSecond();
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes())
        for (const kernel::TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next;
             !e->isSentinel(); e = e->next) {
          if (!e->isVehicle() || !e->simVehicle || e->simVehicle->ptLine) continue;
          const uint32_t route = routes.routeOf(*e->simVehicle);
          if (route == 0 || !routed.insert(e->number).second || changed) continue;
          ++out.cars[phase];
          if (route == kDetourRoute) ++out.detour[phase];
        }
  }
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  testing::ResetRunState();
  return out;
}

// Whether the cars' shares of the detour in the three phases are the
// expected ones: `shares[1]` exactly 0, the others within four standard
// errors of the binomial estimate.
void expectDetourShares(const DetourPhases& out, const double (&shares)[3]) {
  EXPECT_NEAR(out.changedAt[0], kNoDetourS, 1.0);
  EXPECT_NEAR(out.changedAt[1], kMostlyDetourS, 1.0);
  for (int phase = 0; phase < 3; ++phase) ASSERT_GT(out.cars[phase], 20) << "phase " << phase;
  const auto tolerance = [](double share, int32_t n) { return 4.0 * std::sqrt(share * (1.0 - share) / n); };
  EXPECT_NEAR(static_cast<double>(out.detour[0]) / out.cars[0], shares[0], tolerance(shares[0], out.cars[0]));
  EXPECT_EQ(out.detour[1], 0) << "of " << out.cars[1] << " cars after the detour's flow became 0";
  EXPECT_NEAR(static_cast<double>(out.detour[2]) / out.cars[2], shares[2], tolerance(shares[2], out.cars[2]));
  ::testing::Test::RecordProperty("cars per phase", std::to_string(out.cars[0]) + "/" + std::to_string(out.cars[1]) + "/" +
                                       std::to_string(out.cars[2]));
}

// A controller's 7001/7002 records set the relative flow of a partial
// route: from the next car on, none takes the detour set to 0, and then
// most take it once it is set to 7.
TEST(ControllerLibraryRun, RouteFlowRecordsChangeThePartialSharesFromTheNextCarOn) {
  RunFolder folder;
  DetourRoutes routes;
  routes.detourFlow = [](const CNetwork& net) {
    return net.GetManager<CVehicleRoutingDecisionPartial>().GetNoThrow(1)->routes.at(kDetourRoute - 1)->relFlow;
  };
  routes.routeOf = [](const kernel::TSimFahrzeug& r) {
    const auto* route = r.routeObject.Get<CVehicleRoutePartial>();
    return route ? route->GetNo() : 0u;
  };
  expectDetourShares(runDetourWithController(folder, routes), {0.3, 0.0, 7.0 / 7.7});
}

// The same for a static route with flows per interval of the static-route
// set: the record writes the flow of the interval in force, and the
// decision draws by it from the next car on.
TEST(ControllerLibraryRun, RouteFlowRecordsChangeTheStaticSharesOfTheIntervalFromTheNextCarOn) {
  RunFolder folder;
  DetourRoutes routes;
  routes.prepare = [](CNetwork& net) { testing::MakeStaticDetour(net, {{0.0, 1.0, 1.0}}); };
  routes.detourFlow = [](const CNetwork& net) {
    return net.GetManager<CVehicleRoutingDecisionStatic>().GetNoThrow(1)->routes.at(kDetourRoute - 1)->GetRelativeFlow(1);
  };
  routes.routeOf = [](const kernel::TSimFahrzeug& r) {
    const auto* route = r.routeObject.Get<CVehicleRouteStatic>();
    return route ? route->GetNo() : 0u;
  };
  expectDetourShares(runDetourWithController(folder, routes), {0.5, 0.0, 7.0 / 8.0});
}

}  // namespace
}  // namespace zolvan::signalcontrol
