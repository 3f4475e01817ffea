// examples/junction with its signal heads removed and half its demand: only
// the conflict areas order the traffic. Left turns yield to the opposite
// straight movement (crossing conflicts) and to the opposite right turn
// (merging conflicts); the streams of the two phases, which the signals kept
// apart, now meet at undetermined areas, where whoever comes first goes.
// Checked every step: no vehicle is in the zone of a crossing conflict while
// a vehicle is in the other lane's zone of the same conflict, and no two
// vehicle bodies overlap anywhere. At the end nobody has been held up for
// ever: every vehicle that entered early enough has left. With 1 and with 8
// threads the vehicle states are the same in every step.

#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_input.h"
#include "run/run_init.h"
#include "run/run_control.h"
#include "simdata/lane_sim_data.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::kernel {
namespace {

// The sanitizers slow a run several times over: under them the junction
// runs for its first 240 s, with the least count of vehicles scaled to it;
// the whole 600 s run in the build without them.
constexpr double kWholePeriodS = 600.0;
constexpr double kPeriodS = zolvan::testing::kSanitizedBuild ? 240.0 : kWholePeriodS;
constexpr int32_t kLeastVehicles = static_cast<int32_t>(100 * kPeriodS / kWholePeriodS);
// Every vehicle that entered this long before the end must have left, s:
// about 30 s to drive through plus waiting for gaps.
constexpr double kLeaveWithinS = 150.0;
constexpr double kTolerance = 1e-6;
constexpr double kStoppedSpeed = 0.1;  // m/s
constexpr double kDemandShare = 0.5;   // of the example's inputs

// One conflict zone: a stretch of one lane.
struct Zone {
  const CLink* link = nullptr;
  double from = 0.0;  // m
  double to = 0.0;    // m
};

struct Crossing {
  uint32_t area = 0;
  Zone one;
  Zone two;
};

// Where one vehicle's body lies: on its link and, while its rear still
// reaches back over the link's start, on the connector it came from.
struct Body {
  int32_t number = 0;
  const CLink* link = nullptr;
  double rear = 0.0;
  double front = 0.0;
};

struct Result {
  std::vector<std::string> crossingViolations;
  std::vector<std::string> overlaps;
  std::vector<std::string> stuck;
  int32_t vehiclesSeen = 0;
  int32_t leftTurnersStopped = 0;  // left turners that stood before their crossing zone at least once
  std::vector<std::string> states;  // one line per step
};

bool inZone(const Body& b, const Zone& z) { return b.link == z.link && b.rear < z.to && z.from < b.front; }

std::string describe(double t, uint32_t area, int32_t a, int32_t b) {
  std::ostringstream text;
  text << "t=" << t << " area " << area << ": vehicles " << a << " and " << b;
  return text.str();
}

Result runJunction(int threads) {
  auto owned = std::make_unique<CNetwork>();
  ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/junction/junction.inpx", *owned);
  CNetwork& net = *owned;
  // Signals off: no heads, and the controller does not run.
  net.GetManager<CSignalHead>().Clear();
  for (CSignalController& controller : net.GetManager<CSignalController>()) controller.active = false;
  // Without signals every stream waits for whoever comes first at every
  // conflict of the two phases: the junction then serves about half of the
  // demand the signals do.
  for (CVehicleInput& input : net.GetManager<CVehicleInput>())
    for (auto& volume : input.timeIntVehVols) volume->volume *= kDemandShare;
  net.GetSimulation().simPeriod = static_cast<int32_t>(kPeriodS);
  net.GetSimulation().useAllCores = false;
  net.GetSimulation().numCores = static_cast<uint32_t>(threads);

  std::vector<Crossing> crossings;
  std::map<const CLink*, bool> leftTurn;  // the yielding connectors of the crossing conflicts
  for (const CConflictArea& area : net.GetManager<CConflictArea>())
    for (const auto& c : area.laneConflicts) {
      if (c->GetType() != LaneConflictTypeCrossing) continue;
      crossings.push_back({area.GetNo(),
                           {area.GetLink1(), c->GetXMinLane1(), c->GetXMaxLane1()},
                           {area.GetLink2(), c->GetXMinLane2(), c->GetXMaxLane2()}});
      if (area.GetStatus() == ConflictAreaStatusTwoYieldsOne) leftTurn[area.GetLink2()] = true;
    }

  std::unique_ptr<CNetwork> previous = SetGlobalNetwork(std::move(owned));
  Result result;
  std::map<int32_t, double> firstSeen;
  std::map<int32_t, double> lastSeen;
  std::map<int32_t, const CLink*> lastConnector;
  std::map<int32_t, bool> stoppedBeforeCrossing;
  zolvan::testing::OverlapTally overlaps;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  EXPECT_EQ(CurrentThreadCount(), threads) << "threads of the run";
  while (run::SimulationSecond() < kPeriodS - kTolerance) {
    SimulationTimeStep();
    const double now = run::SimulationSecond();
    std::vector<Body> bodies;
    std::ostringstream state;
    for (const CLink& link : net.GetLinkManager())
      for (const auto& lane : link.GetLanes()) {
        for (TFahrzeug* e = lane->GetSimDataAs<simdata::CLaneSimData>()->head()->next; !e->isSentinel();
             e = e->next) {
          if (!e->isVehicle()) continue;
          const TSimFahrzeug& r = *e->simVehicle;
          state << e->number << ':' << e->position << ':' << r.speed << ' ';
          if (!firstSeen.contains(e->number)) firstSeen[e->number] = now;
          lastSeen[e->number] = now;
          const double rear = e->position - r.length;
          bodies.push_back({e->number, &link, rear, e->position});
          if (link.IsConnector()) lastConnector[e->number] = &link;
          if (rear < 0.0 && !link.IsConnector() && lastConnector.contains(e->number)) {
            const CLink* connector = lastConnector[e->number];
            bodies.push_back({e->number, connector, connector->GetLength() + rear, connector->GetLength()});
          }
          if (link.IsConnector() && leftTurn.contains(&link) && r.speed < kStoppedSpeed)
            stoppedBeforeCrossing[e->number] = true;
        }
      }
    overlaps.Add(net, now);
    result.states.push_back(state.str());
    for (const Crossing& c : crossings)
      for (const Body& a : bodies) {
        if (!inZone(a, c.one)) continue;
        for (const Body& b : bodies)
          if (b.number != a.number && inZone(b, c.two))
            result.crossingViolations.push_back(describe(now, c.area, a.number, b.number));
      }
  }
  for (const auto& [number, first] : firstSeen)
    if (first < kPeriodS - kLeaveWithinS && lastSeen[number] >= kPeriodS - kTolerance)
      result.stuck.push_back("vehicle " + std::to_string(number) + " entered at " + std::to_string(first));
  if (!overlaps.Empty()) result.overlaps.push_back(overlaps.Summary());
  result.vehiclesSeen = static_cast<int32_t>(firstSeen.size());
  result.leftTurnersStopped = static_cast<int32_t>(stoppedBeforeCrossing.size());
  run::CleanUpSimulationData();
  run::FreeNetworkData();
  SetGlobalNetwork(std::move(previous));
  return result;
}

std::string firstOf(const std::vector<std::string>& lines) { return lines.empty() ? std::string() : lines.front(); }

TEST(ConflictAreaScenario, LeftTurnsYieldAndNobodyDeadlocks) {
  const Result one = runJunction(1);
  EXPECT_GT(one.vehiclesSeen, kLeastVehicles);
  EXPECT_GT(one.leftTurnersStopped, 0) << "some left turners had to wait for a gap";
  EXPECT_TRUE(one.crossingViolations.empty())
      << one.crossingViolations.size() << " steps with both zones taken, first: " << firstOf(one.crossingViolations);
  EXPECT_TRUE(one.overlaps.empty()) << firstOf(one.overlaps);
  EXPECT_TRUE(one.stuck.empty()) << one.stuck.size() << " vehicles did not leave, first: " << firstOf(one.stuck);

  const Result eight = runJunction(8);
  ASSERT_EQ(eight.states.size(), one.states.size());
  for (std::size_t i = 0; i < one.states.size(); ++i)
    ASSERT_EQ(eight.states[i], one.states[i]) << "step " << i + 1 << " differs with 8 threads";
}

}  // namespace
}  // namespace zolvan::kernel
