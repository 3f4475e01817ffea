// Calling points at the stops of examples/transit in a whole run: each bus
// is reported once per calling point and stop, at the moment the calling
// point's lead asks for, and cars are never reported; 1 and 8 threads
// report alike.

#include "evaluation/measurement.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "simdata/detector_sim_data.h"
#include "tests/evaluation/evaluation_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

constexpr int32_t kPeriodS = 900;
constexpr int32_t kHalted = 2;
constexpr int32_t kBusType = 300;
constexpr double kStop2M = 700.0;
constexpr double kStopLengthM = 25.0;

// Calling points (type 4) at the stops: number, stop, position and length
// (m), lead (s).
struct CallingPoint {
  uint32_t no, stop;
  double pos, length, lead;
};
constexpr CallingPoint kPoints[] = {
    // 5 s before the departure from stop 1; short, so that the halted bus
    // (front near the stop's end at 275 m, 12 m long) stands beyond it but
    // for its rear.
    {1, 1, 264.0, 2.0, 5.0},
    {2, 1, 250.0, kStopLengthM, 100.0},  // longer than any dwell: at the halt
    {3, 2, kStop2M, kStopLengthM, 0.0},  // at the departure from stop 2, or passing it
};

std::unique_ptr<CNetwork> transitWithCallingPoints(uint32_t cores, int32_t periodS = kPeriodS) {
  std::unique_ptr<CNetwork> net = testing::LoadTransitExample(periodS, cores);
  // Calling points report under no controller of their own; the one they
  // belong to need not run.
  auto sc = net->GetManager<CSignalController>().New(1);
  sc->AddSignalGroup(1);
  sc->active = false;
  CSignalController* controller = sc.get();
  net->GetManager<CSignalController>().Insert(std::move(sc));
  for (const CallingPoint& p : kPoints) {
    auto d = net->GetManager<CDetector>().New(p.no);
    d->link.Set(net->GetLinkManager().GetNoThrow(1));
    d->pos = p.pos;
    d->length = p.length;
    d->sc.Set(controller);
    d->portNo = 10 + p.no;
    d->type = 4;
    d->ptStop = p.stop;
    d->ptStopLead = p.lead;
    net->GetManager<CDetector>().Insert(std::move(d));
  }
  return net;
}

struct BusAtStops {
  std::map<int32_t, double> haltStart;  // stop -> first second seen halted there
  std::map<int32_t, double> haltEnd;    // stop -> first second seen driving again
  bool wasHalted = false;
  int32_t stopOfHalt = 0;
};

struct Report {
  double time;
  int32_t vehicle, vehicleType;
  double position;  // m, the vehicle's front then
};

class CallingPointsRun : public ::testing::Test {
 protected:
  zolvan::testing::ExpectNoBodyOverlaps bodies_;  // in every step of the runs

  void runWith(uint32_t cores, int32_t periodS = kPeriodS) {
    testing::EvaluationRun run(transitWithCallingPoints(cores, periodS));
    buses.clear();
    reports.clear();
    bool going = run.Start();
    ASSERT_TRUE(going);
    EXPECT_EQ(kernel::CurrentThreadCount(), static_cast<int>(cores)) << "threads of the run";
    std::map<uint32_t, evaluation::TMessung*> sections;
    for (const CallingPoint& p : kPoints) {
      const CDetector* d = run.network->GetManager<CDetector>().GetNoThrow(p.no);
      sections[p.no] = d->GetSimDataAs<simdata::CDetectorSimData>()->GetMeasurement();
      ASSERT_NE(sections[p.no], nullptr);
      EXPECT_EQ(sections[p.no]->ptStop, p.stop);
    }
    const auto steps = static_cast<int64_t>(std::lround(periodS / run::TimeStepLength()));
    for (int64_t step = 1; going && step < steps; ++step) {
      observe(sections);
      going = run.Step();
    }
    run.Stop();
  }

  void observe(const std::map<uint32_t, evaluation::TMessung*>& sections) {
    const double now = run::SimulationSecond();
    for (const auto& [no, section] : sections)
      for (const evaluation::TPassage& p : section->passages) {
        if (!p.frontCrossed) continue;
        const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(p.vehicleNumber);
        reports[no].push_back(
            {now, p.vehicleNumber, p.vehicleType ? static_cast<int32_t>(p.vehicleType->GetNo()) : 0,
             e ? e->position : -1.0});
      }
    for (int32_t n : kernel::RegisteredVehicleNumbers()) {
      const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(n);
      if (!e || !e->simVehicle || !e->simVehicle->ptLine) continue;
      const kernel::TSimFahrzeug& r = *e->simVehicle;
      BusAtStops& bus = buses[n];
      const bool halted = r.stopState == kHalted;
      if (halted && !bus.wasHalted) {
        bus.stopOfHalt = r.ptRun.view().servedStopKey;
        bus.haltStart[bus.stopOfHalt] = now;
      }
      if (!halted && bus.wasHalted) bus.haltEnd[bus.stopOfHalt] = now;
      bus.wasHalted = halted;
    }
  }

  // The reports of calling point `no` per vehicle.
  std::map<int32_t, std::vector<Report>> byVehicle(uint32_t no) const {
    std::map<int32_t, std::vector<Report>> result;
    if (reports.count(no))
      for (const Report& r : reports.at(no)) result[r.vehicle].push_back(r);
    return result;
  }

  std::map<int32_t, BusAtStops> buses;
  std::map<uint32_t, std::vector<Report>> reports;
};

TEST_F(CallingPointsRun, EachBusIsReportedOncePerStopWhenTheLeadAsks) {
  runWith(1);
  const double dt = run::TimeStepLength();
  ASSERT_EQ(buses.size(), 3u);
  for (const CallingPoint& p : kPoints)
    for (const Report& r : reports[p.no]) EXPECT_EQ(r.vehicleType, kBusType) << "cars pass calling points unreported";

  const auto lead5 = byVehicle(1), atHalt = byVehicle(2), stop2 = byVehicle(3);
  int served2 = 0, skipped2 = 0;
  for (const auto& [number, bus] : buses) {
    SCOPED_TRACE("bus " + std::to_string(number));
    ASSERT_TRUE(bus.haltStart.count(1) && bus.haltEnd.count(1)) << "every bus halts at stop 1 and leaves it";
    ASSERT_EQ(lead5.count(number), 1u);
    ASSERT_EQ(lead5.at(number).size(), 1u) << "once per stop";
    // Stop 1 is served by walking passengers: boarders who are still coming
    // lengthen the dwell after the remaining dwell first passed the lead, so
    // the one report comes at that moment, at least the lead before the
    // bus leaves, while it stands.
    const double before = bus.haltEnd.at(1) - lead5.at(number).front().time;
    EXPECT_GE(before, 5.0 - 1e-6) << "the dwell left passes the 5 s lead in the step of the report";
    EXPECT_GE(lead5.at(number).front().time, bus.haltStart.at(1)) << "while the bus stands";

    ASSERT_EQ(atHalt.count(number), 1u);
    ASSERT_EQ(atHalt.at(number).size(), 1u) << "a dwell shorter than the lead: once";
    EXPECT_DOUBLE_EQ(atHalt.at(number).front().time, bus.haltStart.at(1)) << "in the step it halts";

    ASSERT_EQ(stop2.count(number), 1u);
    ASSERT_EQ(stop2.at(number).size(), 1u) << "served or skipped, once";
    const Report& at2 = stop2.at(number).front();
    if (bus.haltStart.count(2)) {
      ++served2;
      ASSERT_TRUE(bus.haltEnd.count(2));
      EXPECT_GE(at2.time, bus.haltEnd.at(2) - 2.0 * dt - 1e-9) << "no lead: in its last halted step";
      EXPECT_LT(at2.time, bus.haltEnd.at(2));
    } else {
      ++skipped2;
      EXPECT_GT(at2.position, kStop2M) << "the skipper as it passes";
      EXPECT_LT(at2.position, kStop2M + kStopLengthM + 12.0 + 20.0);
    }
  }
  EXPECT_GT(served2 + skipped2, 0);
  RecordProperty("served at stop 2", served2);
  RecordProperty("skipped stop 2", skipped2);
}

// Under the sanitizers the first four minutes, in which the first bus
// passes all three calling points; the build without them compares the
// quarter hour.
TEST_F(CallingPointsRun, OneAndEightThreadsReportAlike) {
  constexpr int32_t kSanitizedPeriodS = 240;
  constexpr int32_t kComparedS = zolvan::testing::kSanitizedBuild ? kSanitizedPeriodS : kPeriodS;
  runWith(1, kComparedS);
  std::map<uint32_t, std::vector<Report>> one = reports;
  runWith(8, kComparedS);
  ASSERT_EQ(one.size(), std::size(kPoints)) << "every calling point reported";
  ASSERT_EQ(one.size(), reports.size());
  for (const auto& [no, list] : one) {
    SCOPED_TRACE("calling point " + std::to_string(no));
    ASSERT_EQ(list.size(), reports[no].size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].time, reports[no][i].time);
      EXPECT_EQ(list[i].vehicle, reports[no][i].vehicle);
    }
  }
}

// A calling point that detects only some vehicle classes sends telegrams
// only for their vehicles, as it counts only them: with the line sending
// telegrams, calling point 3 at stop 2 reports the buses when it detects
// every type or the buses' class, and nothing when it detects cars alone.
TEST(CallingPointTelegrams, OnlyTheClassesTheCallingPointDetectsSendTelegrams) {
  constexpr uint32_t kCarClass = 10;
  constexpr uint32_t kBusClass = 30;
  constexpr int32_t kTelegramPeriodS = 600;
  // The telegrams (second, course) of calling point 3 in a run in which it
  // detects `classes` (none: every type).
  auto telegrams = [](const std::vector<uint32_t>& classes) {
    std::unique_ptr<CNetwork> net = transitWithCallingPoints(1);
    net->GetSimulation().simPeriod = kTelegramPeriodS;
    net->GetManager<CPTLine>().GetNoThrow(1)->sendTele = true;
    CDetector& point = *net->GetManager<CDetector>().GetNoThrow(3);
    point.allVehTypes = classes.empty();
    point.vehClasses = classes;
    testing::EvaluationRun run(std::move(net));
    std::set<std::pair<double, int32_t>> seen;
    bool going = run.Start();
    EXPECT_TRUE(going);
    // The run's last step ends it: the steps are counted, not the clock read.
    // The detector's state is looked up after each step that kept the run
    // going: a run that ended has let go of it.
    const auto steps = static_cast<int64_t>(std::lround(kTelegramPeriodS / run::TimeStepLength()));
    for (int64_t step = 1; going && step < steps; ++step) {
      going = run.Step();
      if (!going) break;
      const auto* data = run.network->GetManager<CDetector>().GetNoThrow(3)->GetSimDataAs<simdata::CDetectorSimData>();
      if (!data) break;
      for (const simdata::TOEVTelegramm& t : data->GetState().telegrams) seen.insert({t.time, t.course});
    }
    run.Stop();
    return seen.size();
  };
  const std::size_t all = telegrams({});
  EXPECT_GT(all, 0u) << "the buses of the line pass stop 2";
  EXPECT_EQ(telegrams({kBusClass}), all);
  EXPECT_EQ(telegrams({kCarClass}), 0u);
}

}  // namespace
}  // namespace zolvan::signalcontrol
