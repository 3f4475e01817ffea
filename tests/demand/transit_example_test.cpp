// examples/transit through the program's run control: the buses of line 1
// depart on time, halt at the first stop with the dwell their passengers
// give, pass the second stop when nobody waits there; the waiting-time
// protocol has its header (buses stand only at their stops, so no rows);
// 1 and 8 threads give the same run.

#include "kernel/records/fahrzeug.h"
#include "kernel/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/boarding_volume_sim_data.h"
#include "tests/evaluation/evaluation_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::demand {
namespace {

using testing::EvaluationRun;

constexpr int32_t kPeriodS = 900;
constexpr int32_t kHalted = 2;

struct BusLog {
  double created = -1.0;
  double departure = 0.0;
  std::map<int32_t, double> dwellAt;      // stop number -> dwell when it halted
  std::map<int32_t, uint32_t> alighted;   // stop number -> passengers
  std::map<int32_t, uint32_t> boarded;
  std::map<int32_t, double> wanted;       // stop number -> passengers who wanted to board
  bool skippedStop2 = false;
  double waitingAtSkip = -1.0;
  double totalDwell = 0.0;
  bool wasHalted = false;
};

std::unique_ptr<CNetwork> transit(uint32_t cores) { return testing::LoadTransitExample(kPeriodS, cores); }

class TransitExample : public ::testing::Test {
 protected:
  // Runs the example to its end, logging the buses and every vehicle's
  // state after each step; returns the waiting-time protocol.
  std::string runWith(uint32_t cores) {
    EvaluationRun run(transit(cores));
    buses.clear();
    states.str({});
    bool going = run.Start();
    EXPECT_TRUE(going);
    EXPECT_EQ(kernel::CurrentThreadCount(), static_cast<int>(cores)) << "threads of the run";
    // The passengers of the second stop, whose record the run start made.
    const CPTStop* stop2 = run.network->GetManager<CPTStop>().GetNoThrow(2);
    const auto* stop2Volume = stop2->boardingVolumes.front()->GetSimDataAs<simdata::CBoardingVolumeSimData>();
    const auto steps = static_cast<int64_t>(std::lround(kPeriodS / run::TimeStepLength()));
    for (int64_t step = 1; going && step < steps; ++step) {
      observe(stop2Volume);
      going = run.Step();
    }
    observe(stop2Volume);
    run.Stop();
    const std::vector<std::filesystem::path> files = run.Files(".ovw");
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? std::string() : testing::ReadBytes(files.front());
  }

  void observe(const simdata::CBoardingVolumeSimData* stop2Volume) {
    const double now = run::SimulationSecond();
    for (int32_t n : kernel::RegisteredVehicleNumbers()) {
      const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(n);
      if (!e || !e->simVehicle || !e->lane) continue;
      const kernel::TSimFahrzeug& r = *e->simVehicle;
      char state[160];
      std::snprintf(state, sizeof state, "%.1f %d %.6f %.6f %d %.3f %u\n", now, n, e->position, r.speed, r.stopState,
                    r.dwellTimeRemaining, r.occupancy);
      states << state;
      if (!r.ptLine) continue;
      BusLog& log = buses[n];
      if (log.created < 0.0) {
        log.created = r.creationTime;
        log.departure = r.ptRun.view().ptRunStart;
      }
      const bool halted = r.stopState == kHalted;
      if (halted && !log.wasHalted) {
        log.dwellAt[r.ptRun.view().servedStopKey] = r.dwellTimeRemaining;
        log.alighted[r.ptRun.view().servedStopKey] = r.ptRun.view().alightingPassengers;
        log.boarded[r.ptRun.view().servedStopKey] = r.ptRun.view().boardingPassengers;
        log.wanted[r.ptRun.view().servedStopKey] = r.ptRun.view().waitingPassengers;
      }
      log.wasHalted = halted;
      if (!log.skippedStop2 && r.ptRun.view().skippedLineStopKey == 2 && !log.dwellAt.count(2)) {
        log.skippedStop2 = true;
        log.waitingAtSkip = stop2Volume ? stop2Volume->waiting : -1.0;
      }
      log.totalDwell = r.ptRun.view().totalDwellTime;
    }
  }

  std::map<int32_t, BusLog> buses;
  std::ostringstream states;
};

TEST_F(TransitExample, BusesDepartOnTimeServeStop1AndPassStop2OnlyWhenNobodyWaits) {
  const std::string protocol = runWith(1);
  ASSERT_EQ(buses.size(), 3u) << "departures at 60, 360 and 660 s";
  int skipped = 0;
  int served = 0;
  for (const auto& [number, log] : buses) {
    SCOPED_TRACE("bus " + std::to_string(number));
    EXPECT_GT(log.created, log.departure) << "enters in the first step ending after its departure";
    EXPECT_LE(log.created, log.departure + run::TimeStepLength() + 1e-9);
    ASSERT_TRUE(log.dwellAt.count(1)) << "every bus halts at the first stop";
    EXPECT_EQ(log.alighted.at(1), 10u) << "trunc(40 x 0.25)";
    EXPECT_DOUBLE_EQ(log.dwellAt.at(1), 5.0 + 10 * 1.0 + log.boarded.at(1) * 2.0) << "clearance + alighting + boarding";
    if (log.skippedStop2) {
      ++skipped;
      EXPECT_LT(log.waitingAtSkip, 1.0) << "passed only when nobody waited";
    }
    if (log.dwellAt.count(2)) {
      ++served;
      EXPECT_GT(log.wanted.at(2), 0.0) << "halted because somebody wanted to board (a full bus takes nobody)";
    }
    double sum = 0.0;
    for (const auto& [stop, dwell] : log.dwellAt) sum += dwell;
    EXPECT_DOUBLE_EQ(log.totalDwell, sum) << "the total dwell time adds up the stops";
  }
  EXPECT_GT(skipped, 0) << "the example shows a skipped stop";
  EXPECT_GT(served, 0) << "and a served one";

  // Header, column titles, then one row per start after standing.
  std::istringstream lines(protocol);
  std::string line;
  bool titles = false;
  int rows = 0;
  const std::regex row(R"([ 0-9]{5} [ 0-9]{5} [ 0-9]{5} [ 0-9]{7} [ 0-9]{4}\.[0-9]{2} [ 0-9]{5})");
  while (std::getline(lines, line)) {
    if (line == " Zeit; FzNr;Linie;Strecke;    Bei;Dauer;") {
      titles = true;
      continue;
    }
    if (!titles) continue;
    SCOPED_TRACE(line);
    EXPECT_TRUE(std::regex_match(line, row));
    ++rows;
  }
  EXPECT_TRUE(titles);
  // Buses stand only at their stops here, which the protocol leaves out.
  EXPECT_EQ(rows, 0);
}

TEST_F(TransitExample, OneAndEightThreadsGiveTheSameRun) {
  const std::string oneProtocol = runWith(1);
  const std::string oneStates = states.str();
  const std::string eightProtocol = runWith(8);
  EXPECT_FALSE(oneProtocol.empty());
  EXPECT_EQ(oneStates, states.str());
  // The header holds the date; the rows must match.
  auto rowsOf = [](const std::string& text) { return text.substr(text.find(" Zeit;")); };
  EXPECT_EQ(rowsOf(oneProtocol), rowsOf(eightProtocol));
}

}  // namespace
}  // namespace zolvan::demand
