// examples/transit through the program's run control: the buses of line 1
// depart on time, halt at the first stop (where the passengers walk, see
// tests/pedestrians), pass the second stop when nobody waits there; the waiting-time
// protocol has a row each time a bus starts again from a stop;
// 1 and 8 threads give the same run.

#include "app/com_presentation_handler.h"
#include "app/com_vehicle_handler.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pt_stop_vehicle.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/random_number_generator.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "signalcontrol/detector_measurement.h"
#include "simdata/boarding_volume_sim_data.h"
#include "simdata/detector_sim_data.h"
#include "tests/app/test_support.h"
#include "tests/evaluation/evaluation_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <set>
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
  double haltedAt1 = -1.0;  // when it halted at stop 1, and how long it stood there
  double stoodAt1 = 0.0;
};

std::unique_ptr<CNetwork> transit(uint32_t cores, int32_t periodS = kPeriodS) {
  return testing::LoadTransitExample(periodS, cores);
}

class TransitExample : public ::testing::Test {
 protected:
  zolvan::testing::ExpectNoBodyOverlaps bodies_;  // in every step of the runs

  // Runs the example to its end, logging the buses and every vehicle's
  // state after each step; returns the waiting-time protocol.
  std::string runWith(uint32_t cores, int32_t periodS = kPeriodS) {
    EvaluationRun run(transit(cores, periodS));
    buses.clear();
    states.str({});
    bool going = run.Start();
    EXPECT_TRUE(going);
    EXPECT_EQ(kernel::CurrentThreadCount(), static_cast<int>(cores)) << "threads of the run";
    // The passengers of the second stop, whose record the run start made.
    const CPTStop* stop2 = run.network->GetManager<CPTStop>().GetNoThrow(2);
    const auto* stop2Volume = stop2->boardingVolumes.front()->GetSimDataAs<simdata::CBoardingVolumeSimData>();
    const auto steps = static_cast<int64_t>(std::lround(periodS / run::TimeStepLength()));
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
      if (halted && !log.wasHalted && r.ptRun.view().servedStopKey == 1) log.haltedAt1 = now;
      if (!halted && log.wasHalted && log.haltedAt1 >= 0.0 && log.stoodAt1 == 0.0) log.stoodAt1 = now - log.haltedAt1;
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
    // At Market the passengers walk: the bus stands at least 6 s, more
    // while they step out and in (the pedestrian tests look closer).
    EXPECT_DOUBLE_EQ(log.dwellAt.at(1), 6.0);
    EXPECT_GT(log.stoodAt1, 6.0);
    if (log.skippedStop2) {
      ++skipped;
      EXPECT_LT(log.waitingAtSkip, 1.0) << "passed only when nobody waited";
    }
    if (log.dwellAt.count(2)) {
      ++served;
      EXPECT_GT(log.wanted.at(2), 0.0) << "halted because somebody wanted to board (a full bus takes nobody)";
    }
    double sum = log.stoodAt1;
    for (const auto& [stop, dwell] : log.dwellAt)
      if (stop != 1) sum += dwell;
    // Where passengers walk, the stop counts the dwell as over once what is
    // left of it is within 0.01 s of 0, which may be a step before the bus
    // moves off.
    EXPECT_NEAR(log.totalDwell, sum, run::TimeStepLength() + 1e-6) << "the total dwell time adds up the stops";
  }
  EXPECT_GT(skipped, 0) << "the example shows a skipped stop";
  EXPECT_GT(served, 0) << "and a served one";
  std::size_t halts = 0;
  for (const auto& [number, log] : buses) halts += log.dwellAt.size();

  // Header, column titles, then one row per start after standing.
  std::istringstream lines(protocol);
  std::string line;
  bool titles = false;
  int rows = 0;
  const std::regex row(R"([ 0-9]{5} [ 0-9]{5} [ 0-9]{5} [ 0-9]{7} [ 0-9]{4}\.[0-9]{2} [ 0-9]{5})");
  while (std::getline(lines, line)) {
    if (line == " Time;VehNo; Line;   Link;     At;Duration;") {
      titles = true;
      continue;
    }
    if (!titles) continue;
    SCOPED_TRACE(line);
    EXPECT_TRUE(std::regex_match(line, row));
    ++rows;
  }
  EXPECT_TRUE(titles);
  // A row as each bus leaves a stop, and more where it stood behind a car
  // parking at the kerb.
  EXPECT_GE(static_cast<std::size_t>(rows), halts);
  EXPECT_GT(halts, 0u);
}

// Under the sanitizers the first four minutes, in which the first bus
// serves both stops while its passengers walk; the build without them
// compares the quarter hour.
TEST_F(TransitExample, OneAndEightThreadsGiveTheSameRun) {
  constexpr int32_t kSanitizedPeriodS = 240;
  constexpr int32_t kComparedS = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  const std::string oneProtocol = runWith(1, kComparedS);
  const std::string oneStates = states.str();
  const std::string eightProtocol = runWith(8, kComparedS);
  EXPECT_FALSE(oneProtocol.empty());
  EXPECT_EQ(oneStates, states.str());
  // The header holds the date; the rows must match.
  auto rowsOf = [](const std::string& text) { return text.substr(text.find(" Time;")); };
  EXPECT_EQ(rowsOf(oneProtocol), rowsOf(eightProtocol));
}

// A calling point 200 m past the first stop reports every bus of the line
// with the bus's own run: its departure as the course, and how far it is
// behind the timetable there, which the timetable and the bus's times
// give independently. The mean wait of a bus's boarders is that of the
// passengers who gathered since the bus before, about half the 300 s
// headway, not the bus's own standing.
TEST_F(TransitExample, CallingPointTelegramsCarryTheBusRunAndBoardersWaitAboutHalfTheHeadway) {
  constexpr double kCallingPointM = 475.0;  // 200 m past the end of stop 1
  constexpr uint32_t kPort = 9;
  constexpr double kHeadwayS = 300.0;
  std::unique_ptr<CNetwork> net = transit(1);
  CPTLine& line = *net->GetManager<CPTLine>().GetNoThrow(1);
  line.sendTele = true;
  line.teleLine = 1;
  // A detector reports to a controller, as the network file has it; this
  // one runs no program.
  auto controller = net->GetManager<CSignalController>().New(1);
  controller->active = false;
  CSignalController* sc = controller.get();
  net->GetManager<CSignalController>().Insert(std::move(controller));
  auto point = net->GetManager<CDetector>().New(1);
  point->sc.Set(sc);
  point->link.Set(net->GetLinkManager().GetNoThrow(1));
  point->lane = 1;
  point->pos = kCallingPointM;
  point->length = 0.0;
  point->portNo = kPort;
  point->type = simdata::DetectorTypePTCallingPoint;
  net->GetManager<CDetector>().Insert(std::move(point));
  // Where the timetable wants a bus at the calling point: the departure at
  // stop 1 plus the running time to stop 2 in proportion to the way.
  const CPTStop& stop1 = *net->GetManager<CPTStop>().GetNoThrow(1);
  const CPTStop& stop2 = *net->GetManager<CPTStop>().GetNoThrow(2);
  double offset1 = 0.0;
  double offset2 = 0.0;
  for (const auto& lineStop : line.lineStops)
    (lineStop->GetPTStopKey() == 1 ? offset1 : offset2) = lineStop->depOffset;
  const double share = (kCallingPointM - stop1.pos) / (stop2.pos + stop2.length - stop1.pos - stop1.length);

  EvaluationRun run(std::move(net));
  ASSERT_TRUE(run.Start());
  simdata::TSDMDet* state = nullptr;
  for (auto& [key, s] : *signalcontrol::DetectorStatesOf(*run.network))
    if (key.second == kPort) state = s.get();
  ASSERT_NE(state, nullptr);
  struct Seen {
    int32_t course = 0;
    int32_t deviation = 0;
    double expected = 0.0;
  };
  std::map<int32_t, Seen> telegrams;  // by bus
  std::map<int32_t, double> meanWait;   // by bus, at stop 1
  std::map<int32_t, double> standing;   // by bus, at stop 1
  const auto steps = static_cast<int64_t>(std::lround(kPeriodS / run::TimeStepLength()));
  for (int64_t step = 1; step < steps && run.Step(); ++step) {
    const double now = run::SimulationSecond();
    for (int32_t n : kernel::RegisteredVehicleNumbers()) {
      const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(n);
      if (!e || !e->simVehicle || !e->simVehicle->ptLine) continue;
      const kernel::TSimFahrzeug& r = *e->simVehicle;
      if (r.stopState == kHalted && r.ptRun.view().servedStopKey == 1 && !meanWait.count(n)) {
        meanWait[n] = std::stod(app::VehicleAttValue(n, "ptMeanWaitTime"));
        standing[n] = std::stod(app::VehicleAttValue(n, "standstillTime"));
      }
      for (const simdata::TOEVTelegramm& t : state->telegrams)
        if (t.time == now && !telegrams.count(n) && e->position >= kCallingPointM &&
            e->position - r.speed * run::TimeStepLength() <= kCallingPointM + 1e-9)
          telegrams[n] = {t.course, t.scheduleDeviation,
                          now - (r.ptRun.view().ptRunStart + offset1 + share * (offset2 - offset1))};
    }
  }
  run.Stop();
  ASSERT_EQ(telegrams.size(), 3u) << "one telegram per bus";
  std::set<int32_t> courses;
  for (const auto& [bus, seen] : telegrams) {
    SCOPED_TRACE("bus " + std::to_string(bus));
    EXPECT_GT(seen.course, 0) << "the departure it runs";
    courses.insert(seen.course);
    // The telegram counts the way from where the bus left within the stop,
    // the reference from the stop's end: up to the stop's 25 m of the 450 m
    // apart, 5 s of the 90 s running time at speed and about 6 s from a
    // standstill, and the telegram holds whole seconds.
    EXPECT_NEAR(seen.deviation, seen.expected, 7.0) << "behind the timetable at the calling point";
    EXPECT_GT(std::abs(seen.expected), 10.0) << "the buses do not keep the timetable exactly";
  }
  EXPECT_EQ(courses.size(), 3u) << "each bus its own course";
  ASSERT_EQ(meanWait.size(), 3u);
  for (const auto& [bus, wait] : meanWait) {
    SCOPED_TRACE("bus " + std::to_string(bus));
    if (bus == meanWait.begin()->first) continue;  // the first bus's boarders gathered since the run began
    EXPECT_NEAR(wait, kHeadwayS / 2.0, kHeadwayS / 4.0);
    EXPECT_GT(wait, standing.at(bus) + 1.0) << "not the time the bus has stood";
  }
}

// The second stop draws its dwell from a time distribution that gives 0 in
// four draws of ten: every bus that reaches it dwells the line stop's
// current wait time, or passes when that is 0.1 s or less, and the bus after
// it gets the line stop's next draw, from one generator of the line stop
// seeded with the run's seed. A bus every minute; 1 and 8 threads agree.
// Under the sanitizers the first six minutes, in which buses both pass and
// halt there, the count of buses scaled to them; the build without them
// runs the quarter hour.
TEST(TransitDrawnDwell, EachBusTakesTheLineStopsNextDrawWhetherItHaltsOrPasses) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  constexpr int32_t kSanitizedPeriodS = 360;
  constexpr int32_t kDrawnPeriodS = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  constexpr std::size_t kAtStop2InWholePeriod = 8;
  constexpr std::size_t kAtStop2 = kAtStop2InWholePeriod * kDrawnPeriodS / kPeriodS;
  struct AtStop2 {
    bool halted = false;
    double dwell = 0.0;
  };
  auto runWith = [](uint32_t cores, std::vector<double>& expected) {
    std::unique_ptr<CNetwork> net = transit(cores, kDrawnPeriodS);
    auto distribution = net->GetManager<CTimeDistribution>().New(2);
    distribution->name = "Sometimes nobody";
    distribution->type = TimeDistributionTypeEmpirical;
    distribution->SetDataPoints({{0.0, 0.0}, {0.0, 0.4}, {30.0, 1.0}});
    CTimeDistribution& drawn = *distribution;
    net->InsertObject(std::move(distribution), "");
    CPTLine& line = net->GetManager<CPTLine>().Get(1);
    uint32_t course = 100;
    for (double dep = 90.0; dep <= 690.0; dep += 60.0) {
      auto departure = std::make_unique<CDepartureTime>();
      departure->no = ++course;
      departure->dep = dep;
      departure->occup = 0;
      departure->SetOwner(&line);
      line.departures.push_back(std::move(departure));
    }
    // A line departs in the order of its departure times.
    std::sort(line.departures.begin(), line.departures.end(),
              [](const auto& a, const auto& b) { return a->dep < b->dep; });
    IPTLineStop& stop2 = *line.lineStops.at(1);
    stop2.dwellTimeDef = DwellTimeDefinitionDistribution;
    stop2.dwellTimeDistr.Set(&drawn);
    ZUtils::CSimpleRandomNumberGenerator generator(static_cast<uint32_t>(net->GetSimulation().randSeed));
    expected.clear();
    for (int i = 0; i < 20; ++i) expected.push_back(drawn.Sample(generator));

    EvaluationRun run(std::move(net));
    std::map<int32_t, std::pair<double, AtStop2>> byBus;  // when each bus halted at or passed the stop
    bool going = run.Start();
    EXPECT_TRUE(going);
    const auto steps = static_cast<int64_t>(std::lround(kDrawnPeriodS / run::TimeStepLength()));
    for (int64_t step = 1; going && step < steps; ++step) {
      for (int32_t n : kernel::RegisteredVehicleNumbers()) {
        const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(n);
        if (!e || !e->simVehicle || !e->simVehicle->ptLine) continue;
        const kernel::TSimFahrzeug& r = *e->simVehicle;
        if (byBus.count(n)) continue;
        const double now = run::SimulationSecond();
        if (r.stopState == kHalted && r.ptRun.view().servedStopKey == 2)
          byBus[n] = {now, {true, r.dwellTimeRemaining}};
        else if (r.ptRun.view().skippedLineStopKey == 2)
          byBus[n] = {now, {false, 0.0}};
      }
      going = run.Step();
    }
    run.Stop();
    std::vector<std::pair<double, AtStop2>> seen;
    for (const auto& [bus, at] : byBus) seen.push_back(at);
    std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AtStop2> order;
    for (const auto& [when, at] : seen) order.push_back(at);
    return order;
  };
  std::vector<double> draws;
  const std::vector<AtStop2> one = runWith(1, draws);
  ASSERT_GE(one.size(), kAtStop2) << "buses that reached the second stop";
  int passed = 0;
  for (std::size_t k = 0; k < one.size(); ++k) {
    SCOPED_TRACE("bus " + std::to_string(k + 1) + " at the stop, draw " + std::to_string(draws[k]));
    EXPECT_EQ(one[k].halted, draws[k] > 0.1);
    if (one[k].halted) {
      EXPECT_NEAR(one[k].dwell, draws[k], 1e-9);
    }
    if (!one[k].halted) ++passed;
  }
  EXPECT_GT(passed, 0) << "a draw of 0 lets a bus pass";
  EXPECT_LT(passed, static_cast<int>(one.size())) << "and the others halt";
  const std::vector<AtStop2> eight = runWith(8, draws);
  ASSERT_EQ(eight.size(), one.size());
  for (std::size_t k = 0; k < one.size(); ++k) {
    EXPECT_EQ(eight[k].halted, one[k].halted) << k;
    EXPECT_EQ(eight[k].dwell, one[k].dwell) << k;
  }
}

// A client may not remove the first bus while its passengers walk to its
// doors at the Market. Released all the same, the stop and the pedestrians
// let go of it (those on their way wait again), and the buses after it serve
// the stop with the larger crowd without ever carrying more passengers than
// they hold, and without an internal error.
TEST(TransitStopRemoval, ABusRemovedWhileItsPassengersWalkToItLeavesTheStopToTheNext) {
  constexpr double kRemovalS = 88.0;  // the first bus dwells at the Market
  constexpr int32_t kWalkingToTheDoors = 3;
  // Under the sanitizers the first 450 s, in which the next bus fills up
  // with the crowd, the count of later buses scaled to them; the build
  // without them runs the half hour.
  constexpr int32_t kWholePeriodS = 1800;
  constexpr int32_t kSanitizedPeriodS = 450;
  constexpr int32_t kPeriodS = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kWholePeriodS;
  constexpr std::size_t kLaterBusesInWholePeriod = 4;
  constexpr std::size_t kLaterBuses = kLaterBusesInWholePeriod * kPeriodS / kWholePeriodS;
  std::vector<ZUtils::AssertReport> reports;
  const ZUtils::AssertReportHook previous =
      ZUtils::SetAssertReportHook([&](const ZUtils::AssertReport& r) { reports.push_back(r); });
  EvaluationRun run(testing::LoadTransitExample(kPeriodS, 1));
  bool going = run.Start();
  ASSERT_TRUE(going);
  const auto steps = static_cast<int64_t>(std::lround(kPeriodS / run::TimeStepLength()));
  int32_t removed = 0;
  std::set<int32_t> laterBuses;
  uint32_t mostAboard = 0;
  for (int64_t step = 1; going && step < steps; ++step) {
    going = run.Step();
    const auto* pedestrians = pedestrians::GetPedestrianHandler(*run.network);
    if (!going || !pedestrians) break;
    if (removed == 0 && run::SimulationSecond() >= kRemovalS - 1e-6) {
      const pedestrians::CPTStopVehicle* bus = nullptr;
      int walking = 0;
      for (const auto& [number, p] : pedestrians->GetPedestrians())
        if (p->GetPTPhase() == kWalkingToTheDoors) {
          ++walking;
          bus = p->GetPTVehicle();
        }
      ASSERT_GT(walking, 0) << "passengers walk to the bus's doors";
      ASSERT_NE(bus, nullptr);
      removed = bus->GetVehicle().number;
      // A client may not take it away: its stop has simulated pedestrians.
      const std::string refusal = "The vehicle " + std::to_string(removed) +
                                  " cannot be removed because it is currently waiting at ptStop 1 which is defined "
                                  "for simulated pedestrians.";
      EXPECT_EQ(app::testing::ComErrorText([&] { app::CCOMVehicleHandlerImpl().RemoveVehicle(removed); }), refusal);
      ASSERT_NE(kernel::FindVehicleByNumber(removed), nullptr) << "the refused bus stays";
      // Released all the same (as the end of a run releases it), the stop
      // and its pedestrians let go of it.
      kernel::TFahrzeug* element = kernel::FindVehicleByNumber(removed);
      element->Unlink();
      kernel::VehicleLifetimeManager::Freigeben(element, false);
      for (const auto& [number, p] : pedestrians->GetPedestrians())
        EXPECT_NE(p->GetPTPhase(), kWalkingToTheDoors) << "pedestrian " << number << " still walks to the removed bus";
      continue;
    }
    for (int32_t n : kernel::RegisteredVehicleNumbers()) {
      const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(n);
      if (!e || !e->simVehicle || !e->simVehicle->ptLine) continue;
      if (removed != 0) laterBuses.insert(n);
      const uint32_t capacity = e->simVehicle->vehicleType->capacity;
      mostAboard = std::max(mostAboard, e->simVehicle->occupancy);
      ASSERT_LE(e->simVehicle->occupancy, capacity) << "bus " << n << " at " << run::SimulationSecond() << " s";
    }
  }
  run.Stop();
  ZUtils::SetAssertReportHook(previous);
  EXPECT_NE(removed, 0);
  EXPECT_GE(laterBuses.size(), kLaterBuses) << "the buses of the rest of the period ran";
  EXPECT_EQ(mostAboard, 50u) << "the crowd the removal left fills the next buses to their capacity";
  for (const ZUtils::AssertReport& r : reports) ADD_FAILURE() << "internal error reported: " << r.file << " " << r.line << " " << r.signature;
}

}  // namespace
}  // namespace zolvan::demand
