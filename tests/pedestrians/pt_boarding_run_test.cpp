// Whole runs of the transit example, whose first stop ("Market") has a
// platform on each side of the street: passengers walk from the sidewalk to
// the south waiting area, board the buses of line 1 through the doors that
// face the south platform edge, and those who alight walk away east. The
// rules of boarding and alighting at such a stop are checked step by step.

#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "pedestrians/model_wrapper.h"
#include "pedestrians/partition.h"
#include "pedestrians/pt_stop_areas.h"
#include "pedestrians/pt_stop_handler.h"
#include "pedestrians/route_graph.h"
#include "pedestrians/pt_stop_vehicle.h"
#include "pedestrians/pt_waiting_areas.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/location_distribution.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "simdata/pt_door_sim_data.h"
#include "platform/netmodel/door.h"
#include "platform/netmodel/vehicle_type.h"
#include "tests/common/matrix_files.h"
#include "tests/common/message_capture.h"
#include "tests/common/network_file_run.h"
#include "tests/common/sanitized_build.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;
using pedestrians::CPedestrianSimData;
using pedestrians::CPTStopVehicle;

const fs::path kExample = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "transit" / "transit.inpx";
// The example's own random seed.
constexpr int32_t kExampleSeed = 11;
constexpr int32_t kPeriodS = 720;
constexpr uint32_t kSouthEdge = 21;
constexpr uint32_t kNorthEdge = 31;
constexpr int32_t kHalted = 2;

bool inside(const std::vector<CWorldPoint>& polygon, const CWorldPoint& p, double margin = 0.0) {
  if (PolygonContainsPoint(polygon, p.x, p.y)) return true;
  if (margin <= 0.0) return false;
  for (double dx : {-margin, margin})
    for (double dy : {-margin, margin})
      if (PolygonContainsPoint(polygon, p.x + dx, p.y + dy)) return true;
  return false;
}

struct BusAtStop {
  uint32_t aboardBefore = 0;
  uint32_t aboardAfter = 0;
  uint32_t alighted = 0;
  uint32_t boarded = 0;
  double halted = -1.0;
  double left = -1.0;
  double closedAt = -1.0;       // when boarding closed
  double dwellAtClose = -1.0;   // the dwell then left
  bool closedBeforeLeaving = false;
  double firstBoarding = -1.0;  // when the first and last passenger were counted aboard
  double lastBoarding = -1.0;
  std::size_t doorSides = 0;
  double waiting = 0.0;         // passengers for the line waiting when it halted
};

// One run of the example on `threads` threads: the buses at stop 1, what
// the passengers did, and a trace of every pedestrian's state per step.
struct MarketRun {
  std::map<int32_t, BusAtStop> buses;
  zolvan::testing::OverlapTally overlaps;  // bodies that overlapped in a step
  std::set<uint32_t> boardedPedestrians;   // seen in a door (phase 4) and gone since
  std::set<uint32_t> alightedPedestrians;  // seen alighting (phase 2) and handed to the platform
  int boardersOutsideEntryArea = 0;        // entered a door from anywhere but its entry area
  int boardersAtClosedDoor = 0;            // entered a door of a vehicle that does not use it
  int alightersOutsideInterior = 0;        // appeared anywhere but inside their door
  int alightersOffTheSouthEdge = 0;        // handed over anywhere but on the south platform edge
  int sidesOnTheNorthEdge = 0;             // door sides matched to the north platform (left of the bus)
  std::map<std::pair<int32_t, int32_t>, std::vector<double>> entries;  // (bus, door area): when boarders entered
  std::map<int32_t, std::set<std::string>> ptStateTexts;  // phase -> the ptState attribute's answers
  std::ostringstream trace;
};

// A copy of the example changed by `change`, in the temporary folder and
// writing no result files.
fs::path marketCopy(const std::function<void(CNetwork&)>& change) {
  CNetwork net;
  net.Read(kExample.string());
  net.GetEvaluation().ptWaitingTimesWriteFile = false;
  change(net);
  const fs::path file = fs::temp_directory_path() / ("zolvan_market_" + std::to_string(::getpid()) + ".inpx");
  net.Write(file.string());
  return file;
}

// The example, or a copy whose stop 1 lets no passenger in a doorway
// finish boarding.
fs::path market(bool doorway) {
  return marketCopy([doorway](CNetwork& net) {
    for (const auto& lineStop : net.GetManager<CPTLine>().GetNoThrow(1)->lineStops)
      if (lineStop->GetPTStopKey() == 1) lineStop->doorway = doorway;
  });
}

MarketRun runMarket(int threads, bool doorway = true) {
  MarketRun result;
  const fs::path file = market(doorway);
  std::map<uint32_t, int32_t> phaseBefore;
  std::map<uint32_t, CWorldPoint> positionBefore;
  std::map<int32_t, uint32_t> occupancyBefore;
  std::map<int32_t, bool> haltedBefore;
  RunNetworkFile(file, threads, kPeriodS, nullptr, [&](CNetwork& network) {
    const double now = run::SimulationSecond();
    result.overlaps.Add(network, now);
    auto* stops = pedestrians::GetPTStopHandler(network);
    ASSERT_NE(stops, nullptr);
    const pedestrians::CPTStopHandler* handler = stops->GetStopHandler(*network.GetManager<CPTStop>().GetNoThrow(1));
    ASSERT_NE(handler, nullptr);
    std::map<const kernel::TFahrzeug*, const CPTStopVehicle*> standing;
    for (const auto& v : handler->GetVehicles()) standing[&v->GetVehicle()] = v.get();

    // The buses.
    for (int32_t n : kernel::RegisteredVehicleNumbers()) {
      const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(n);
      if (!e || !e->simVehicle || !e->simVehicle->ptLine) continue;
      const kernel::TSimFahrzeug& r = *e->simVehicle;
      const bool halted = r.stopState == kHalted && r.ptRun.view().servedStopKey == 1 && e->position < 300.0;
      auto sv = standing.find(e);
      if (sv != standing.end()) {
        BusAtStop& bus = result.buses[n];
        if (bus.halted < 0) {
          bus.halted = now;
          bus.aboardBefore = occupancyBefore[n];
          for (const auto& area : sv->second->GetDoorAreas()) {
            bus.doorSides += (area->GetFirstDoor() ? 1 : 0) + (area->GetSecondDoor() ? 1 : 0);
            for (const simdata::PTDoorSimData* side : {area->GetFirstDoor(), area->GetSecondDoor()})
              if (side && side->GetPlatformEdge()->GetNo() == kNorthEdge) ++result.sidesOnTheNorthEdge;
          }
        }
        if (sv->second->IsBoardingClosed() && bus.closedAt < 0) {
          bus.closedAt = now;
          bus.dwellAtClose = r.dwellTimeRemaining;
        }
        bus.closedBeforeLeaving = sv->second->IsBoardingClosed();
        bus.waiting = r.ptRun.view().waitingPassengers;
        bus.alighted = r.ptRun.view().alightingPassengers;
        bus.boarded = r.ptRun.view().boardingPassengers;
      } else if (result.buses.count(n) && result.buses[n].left < 0) {
        BusAtStop& bus = result.buses[n];
        bus.left = now;
        bus.aboardAfter = r.occupancy;
        bus.alighted = r.ptRun.view().alightingPassengers;
        bus.boarded = r.ptRun.view().boardingPassengers;
      }
      (void)halted;
      occupancyBefore[n] = r.occupancy;
      char line[128];
      std::snprintf(line, sizeof line, "%.1f bus %d %.4f %.3f %u\n", now, n, e->position, r.dwellTimeRemaining,
                    r.occupancy);
      result.trace << line;
    }

    // The passengers.
    const CPedestrianArea* south = network.GetManager<CPedestrianArea>().GetNoThrow(kSouthEdge);
    std::set<uint32_t> present;
    for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians()) {
      present.insert(number);
      const int32_t phase = p->GetPTPhase();
      const int32_t was = phaseBefore.count(number) ? phaseBefore[number] : -1;
      const pedestrians::PedestrianPTState* state = p->HasPTState() ? &p->EnsurePTState() : nullptr;
      if (phase == 4 && was != 4 && state && state->door) {
        // It entered the door this step, from where it stood before.
        if (!inside(state->door->GetEntryArea()->GetPolygon(), positionBefore[number], 0.3))
          ++result.boardersOutsideEntryArea;
        const CPTStopVehicle* vehicle = state->vehicle;
        const CDoor* door = state->door->GetDoorArea()->GetDoor();
        if (!vehicle || !door || !vehicle->UsesDoor(*door)) ++result.boardersAtClosedDoor;
        if (vehicle)
          result.entries[{vehicle->GetVehicle().number, state->door->GetDoorArea()->GetNumber()}].push_back(now);
      }
      if (phase == 2 && was == -1 && state && state->door) {
        if (!inside(state->door->GetDoorArea()->GetPolygon(), p->GetPosition(), 0.01)) ++result.alightersOutsideInterior;
      }
      if (was == 2 && phase != 2) {
        result.alightedPedestrians.insert(number);
        if (!inside(south->GetPolygon(), p->GetPosition())) ++result.alightersOffTheSouthEdge;
      }
      std::string text, error;
      if (pedestrians::GetPedestrianAttValue(network, number, "ptState", text, error))
        result.ptStateTexts[phase].insert(text);
      char line[128];
      std::snprintf(line, sizeof line, "%.1f ped %u %d %.4f %.4f\n", now, number, phase, p->GetPosition().x,
                    p->GetPosition().y);
      result.trace << line;
      phaseBefore[number] = phase;
      positionBefore[number] = p->GetPosition();
    }
    for (auto it = phaseBefore.begin(); it != phaseBefore.end();) {
      if (present.count(it->first)) {
        ++it;
        continue;
      }
      if (it->second == 4) result.boardedPedestrians.insert(it->first);
      positionBefore.erase(it->first);
      it = phaseBefore.erase(it);
    }
  });
  fs::remove(file);
  return result;
}

class MarketStop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    doorway = new MarketRun(runMarket(1));
    noDoorway = new MarketRun(runMarket(1, false));
  }
  static void TearDownTestSuite() {
    delete doorway;
    delete noDoorway;
    doorway = noDoorway = nullptr;
  }
  static MarketRun* doorway;
  static MarketRun* noDoorway;
};
MarketRun* MarketStop::doorway = nullptr;
MarketRun* MarketStop::noDoorway = nullptr;

TEST_F(MarketStop, PassengersBoardAndAlightThroughTheDoorsFacingThePlatform) {
  for (const MarketRun* run : {doorway, noDoorway}) {
    SCOPED_TRACE(run == doorway ? "doorway" : "no doorway");
    EXPECT_TRUE(run->overlaps.Empty()) << "nobody is inside a vehicle but a passenger in its doorway: "
                                       << run->overlaps.Summary();
    ASSERT_GE(run->buses.size(), 2u) << "buses halt at Market within the period";
    uint32_t boarded = 0, alighted = 0;
    for (const auto& [number, bus] : run->buses) {
      SCOPED_TRACE("bus " + std::to_string(number));
      if (bus.left < 0) continue;
      EXPECT_EQ(bus.doorSides, 2u) << "both doors, on the right only";
      EXPECT_EQ(bus.aboardAfter, bus.aboardBefore - bus.alighted + bus.boarded);
      EXPECT_EQ(bus.alighted, 10u) << "trunc(0.25 x 40)";
      boarded += bus.boarded;
      alighted += bus.alighted;
    }
    EXPECT_GT(boarded, 0u);
    EXPECT_EQ(run->boardedPedestrians.size(), boarded) << "every passenger counted aboard went from a door into the bus";
    EXPECT_EQ(run->alightedPedestrians.size(), alighted) << "every passenger counted off stepped onto the platform";
    EXPECT_EQ(run->boardersOutsideEntryArea, 0);
    EXPECT_EQ(run->boardersAtClosedDoor, 0);
    EXPECT_EQ(run->alightersOutsideInterior, 0);
    EXPECT_EQ(run->alightersOffTheSouthEdge, 0);
    EXPECT_EQ(run->sidesOnTheNorthEdge, 0) << "the doors open to the right: the north platform is never used";
  }
  // What `AttValue pedestrian N ptState` answers in each phase.
  const std::map<int32_t, std::set<std::string>> texts = {
      {0, {"1"}}, {1, {"4"}}, {2, {"2"}}, {3, {"3"}}, {4, {"3"}}};
  EXPECT_EQ(doorway->ptStateTexts, texts);
}

// Where those in a doorway finish boarding, each bus stays until its door
// is clear and takes more of the waiting passengers.
TEST_F(MarketStop, FinishingBoardingInTheDoorwayKeepsTheBusForItsBoarders) {
  for (const auto& [number, bus] : doorway->buses) {
    SCOPED_TRACE("bus " + std::to_string(number));
    const auto other = noDoorway->buses.find(number);
    if (bus.left < 0 || other == noDoorway->buses.end() || other->second.left < 0) continue;
    EXPECT_GT(bus.left - bus.halted, other->second.left - other->second.halted);
    EXPECT_GT(bus.boarded, other->second.boarded);
  }
}

// Boarding closes when the dwell falls to 4 s, or to 2 s where those in a
// doorway finish boarding (their time in the door keeps the bus); the bus
// leaves when the rest of the dwell has run.
TEST_F(MarketStop, ABusLeavesOnlyAfterBoardingClosedAtTheLastSecondsOfItsDwell) {
  struct Row {
    const MarketRun* run;
    double closesAt;
  };
  for (const Row& row : {Row{doorway, 2.0}, Row{noDoorway, 4.0}}) {
    SCOPED_TRACE(row.closesAt);
    for (const auto& [number, bus] : row.run->buses) {
      SCOPED_TRACE("bus " + std::to_string(number));
      if (bus.left < 0) continue;
      EXPECT_TRUE(bus.closedBeforeLeaving);
      ASSERT_GE(bus.closedAt, 0.0);
      EXPECT_LE(bus.dwellAtClose, row.closesAt + 0.01);
      EXPECT_GT(bus.dwellAtClose, row.closesAt - 0.1 - 1e-9) << "closed in the step the dwell fell to it";
      EXPECT_NEAR(bus.left - bus.closedAt, bus.dwellAtClose, 0.1 + 1e-9);
      EXPECT_GE(bus.left - bus.halted, 6.0) << "the least dwell at a stop whose passengers walk";
    }
  }
}

// Doors that only let passengers out: those waiting find no door, keep
// waiting, and each bus says once, as it leaves, how many it left behind.
TEST(MarketStopWithoutBoardingDoors, WaitingPassengersAreToldOfOncePerBus) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  const fs::path file = marketCopy([](CNetwork& net) {
    for (const auto& door : net.GetManager<CVehicleType>().GetNoThrow(300)->doors) door->usage = DoorUsageAlighting;
  });
  MessageCapture messages;
  int entered = 0;
  RunNetworkFile(file, 1, 420, nullptr, [&](CNetwork& network) {
    for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians())
      if (p->GetPTPhase() >= 3) ++entered;
  });
  fs::remove(file);
  EXPECT_EQ(entered, 0);
  const std::wstring text = L"pedestrian(s) from waiting area 22 trying to enter PT vehicle";
  EXPECT_EQ(messages.Count(text), 2) << "two buses left Market" << messages.All();
  EXPECT_TRUE(messages.Has(L"Please check if the doors are defined correctly and if there is a walkable path to the "
                           L"doors."));
}

// Without an alighting composition the passengers who alight leave the
// bus at once and do not hold it.
TEST(MarketStopWithoutAlightingPedestrians, PassengersAlightAtOnce) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  const fs::path file = marketCopy([](CNetwork& net) {
    for (const auto& lineStop : net.GetManager<CPTLine>().GetNoThrow(1)->lineStops) lineStop->alightPedComp.Set(nullptr);
  });
  std::map<int32_t, double> halted, left;
  std::map<int32_t, uint32_t> alighted;
  int alighters = 0;
  RunNetworkFile(file, 1, 200, nullptr, [&](CNetwork& network) {
    const auto* handler = pedestrians::GetPTStopHandler(network)->GetStopHandler(
        *network.GetManager<CPTStop>().GetNoThrow(1));
    std::set<int32_t> standing;
    for (const auto& v : handler->GetVehicles()) {
      const int32_t n = v->GetVehicle().number;
      standing.insert(n);
      if (!halted.count(n)) halted[n] = run::SimulationSecond();
      alighted[n] = v->GetVehicle().simVehicle->ptRun.view().alightingPassengers;
    }
    for (const auto& [n, t] : halted)
      if (!standing.count(n) && !left.count(n)) left[n] = run::SimulationSecond();
    for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians())
      alighters += p->GetPTPhase() == 2;
  });
  fs::remove(file);
  ASSERT_EQ(left.size(), 1u) << "the first bus left";
  EXPECT_EQ(alighted.begin()->second, 10u);
  EXPECT_EQ(alighters, 0);
  EXPECT_LT(left.begin()->second - halted.begin()->second, 60.0);
}

// A stop where passengers walk, passed when nobody alights or waits, with a
// calculated dwell and a time distribution: the buses (empty, nobody on the
// platform) halt there, for the drawn 20 s, only when the line stop lets
// the drawn dwell decide.
TEST(MarketStopDrawnDwell, TheDrawnDwellHaltsAnEmptyBusOnlyWhenItDecides) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  for (const bool decides : {true, false}) {
    SCOPED_TRACE(decides ? "the dwell decides" : "the dwell does not decide");
    const fs::path file = marketCopy([decides](CNetwork& net) {
      auto always = net.GetManager<CTimeDistribution>().New(2);
      always->type = TimeDistributionTypeNormal;
      always->mean = 20.0;
      always->stdDev = 0.0;
      CTimeDistribution& twenty = *always;
      net.InsertObject(std::move(always), "");
      CPTLine& line = *net.GetManager<CPTLine>().GetNoThrow(1);
      for (const auto& departure : line.departures) departure->occup = 0;
      for (const auto& lineStop : line.lineStops) {
        if (lineStop->GetPTStopKey() != 1) continue;
        lineStop->skippable = true;
        lineStop->dwellTimeDef = DwellTimeDefinitionCalculation;
        lineStop->dwellTimeDistr.Set(&twenty);
        lineStop->dwellValueDecides = decides;
      }
      for (CPedestrianInput& input : net.GetManager<CPedestrianInput>())
        for (const auto& volume : input.timeIntVols) volume->volume = 0.0;
    });
    std::set<int32_t> halted, passed;
    std::map<int32_t, double> dwell;
    RunNetworkFile(file, 1, 420, nullptr, [&](CNetwork&) {
      for (int32_t n : kernel::RegisteredVehicleNumbers()) {
        const kernel::TFahrzeug* e = kernel::FindVehicleByNumber(n);
        if (!e || !e->simVehicle || !e->simVehicle->ptLine) continue;
        const kernel::TSimFahrzeug& r = *e->simVehicle;
        if (r.stopState == kHalted && r.ptRun.view().servedStopKey == 1) halted.insert(n);
        // Where passengers walk the stop's key is set once the walking side
        // has taken the bus over and set its dwell.
        if (r.stopState == kHalted && r.ptRun.view().servedStopKey != 2)
          dwell[n] = std::max(dwell[n], r.dwellTimeRemaining);
        if (r.ptRun.view().skippedLineStopKey == 1) passed.insert(n);
      }
    });
    fs::remove(file);
    EXPECT_EQ(halted.size(), decides ? 2u : 0u) << "buses that halted at Market";
    EXPECT_EQ(passed.size(), decides ? 0u : 2u) << "buses that passed it";
    for (const auto& [bus, seconds] : dwell)
      if (halted.count(bus)) {
        EXPECT_NEAR(seconds, 20.0, 0.11) << "the drawn dwell, bus " << bus;
      }
  }
}

// A bus taken out of the run while passengers step out and in: those
// still inside leave with it, those on their way wait again, the run goes on.
TEST(MarketStopBusRemoved, PassengersLetGoOfABusTakenOutOfTheRun) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  bool removed = false;
  int holdingOn = 0;
  double waitingAfter = 0;
  const fs::path file = marketCopy([](CNetwork&) {});
  RunNetworkFile(file, 1, 200, nullptr, [&](CNetwork& network) {
    const auto* handler = pedestrians::GetPTStopHandler(network)->GetStopHandler(
        *network.GetManager<CPTStop>().GetNoThrow(1));
    if (!removed && !handler->GetVehicles().empty() && run::SimulationSecond() > 92.0) {
      kernel::TFahrzeug* bus = &handler->GetVehicles().front()->GetVehicle();
      bus->Unlink();
      kernel::VehicleLifetimeManager::Freigeben(bus, false);
      removed = true;
      EXPECT_TRUE(handler->GetVehicles().empty());
      return;
    }
    if (!removed) return;
    for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians()) {
      if (p->GetPTVehicle() && !p->GetRemovalFlag()) ++holdingOn;
      if (p->GetPTPhase() == 1) ++waitingAfter;
    }
  });
  fs::remove(file);
  EXPECT_TRUE(removed);
  EXPECT_EQ(holdingOn, 0);
  EXPECT_GT(waitingAfter, 0) << "those on their way went back to wait";
}

// The example with its south waiting area moved 4 m up onto a gallery south
// of the street, reached by a stair from the platform; with `longDwell` the
// buses halt a minute (a draw of the example's time distribution), long
// enough to come down the stair, else as long as their passengers need.
fs::path marketWithGallery(const fs::path& folder, bool longDwell) {
  std::ifstream in(kExample);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string xml = buffer.str();
  auto replace = [&xml](const std::string& from, const std::string& to) {
    const std::size_t at = xml.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    xml.replace(at, from.size(), to);
  };
  replace(R"(<level no="1" name="Street" zCoord="0"/>)",
          R"(<level no="1" name="Street" zCoord="0"/><level no="2" name="Gallery" zCoord="4"/>)");
  // The waiting area goes up; a plain area keeps the platform whole below.
  replace(R"(<pedestrianArea no="22" name="Market waiting area south" level="1")",
          R"(<pedestrianArea no="27" name="Platform south middle" level="1" areaBehavType="1" ptUsage="3">
      <points>
        <point x="250" y="-7" z="0"/><point x="270" y="-7" z="0"/>
        <point x="270" y="-4.25" z="0"/><point x="250" y="-4.25" z="0"/>
      </points>
    </pedestrianArea>
    <pedestrianArea no="22" name="Market waiting area south" level="2")");
  replace(R"(<point x="250" y="-7" z="0"/>
        <point x="270" y="-7" z="0"/>
        <point x="270" y="-4.25" z="0"/>
        <point x="250" y="-4.25" z="0"/>)",
          R"(<point x="250" y="-27" z="4"/>
        <point x="270" y="-27" z="4"/>
        <point x="270" y="-17" z="4"/>
        <point x="250" y="-17" z="4"/>)");
  if (longDwell)
    replace(R"(<lineStop ptStop="1" depOffset="90" skippable="false" alightShare="0.25" dwellTimeDef="2" dwellTimeDistr="")",
            R"(<lineStop ptStop="1" depOffset="90" skippable="false" alightShare="0.25" dwellTimeDef="1" dwellTimeDistr="1")");
  replace("  <pedestrianInputs>", R"(  <ramps>
    <ramp no="1" name="Stairs" rampType="1" startLevel="1" destLevel="2" startX="260" startY="-7" destX="260" destY="-17" width="2" overlapLength="1" footprintBottom="2" footprintTop="0" halveFootprint="false" movementDirection="1" speed="1.8" flatLengthStart="0.8" flatLengthDest="0.8" sideInset="0.1" sideMode="1" stepDepth="0.4" stepOffset1="0" stepOffset2="0" stepRise="0.2" walkingShare="0.5" allowWalking="true"/>
  </ramps>
  <pedestrianInputs>)");
  const fs::path file = folder / "gallery.inpx";
  std::ofstream(file) << xml;
  return file;
}

// What became of the passengers waiting on the gallery when the first bus
// halted, and what the buses took on.
struct GalleryRun {
  std::set<uint32_t> waitingAtFirstBus;  // in phase 1, 4 m up, the step before
  std::set<uint32_t> boarded;            // seen in a door (phase 4) and gone since
  std::set<uint32_t> backOnTheGallery;   // of those waiting, seen waiting up there again after the first bus left
  std::map<int32_t, uint32_t> boardedPerBus;
  std::string messages;
};

GalleryRun runGallery(bool longDwell) {
  constexpr double kGalleryZ = 4.0;         // m
  constexpr double kHeightTolerance = 0.1;  // m
  constexpr int32_t kGalleryPeriodS = 420;  // two buses halt
  zolvan::testing::TempFolder folder;
  const fs::path file = marketWithGallery(folder.Path(), longDwell);
  MessageCapture messages;
  GalleryRun result;
  std::map<uint32_t, int32_t> phaseBefore;
  std::set<uint32_t> waitingBefore;
  bool busHalted = false, busLeft = false;
  RunNetworkFile(file, 1, kGalleryPeriodS, nullptr, [&](CNetwork& network) {
    const auto* handler = pedestrians::GetPTStopHandler(network)->GetStopHandler(
        *network.GetManager<CPTStop>().GetNoThrow(1));
    for (const auto& v : handler->GetVehicles())
      result.boardedPerBus[v->GetVehicle().number] = v->GetVehicle().simVehicle->ptRun.view().boardingPassengers;
    if (!busHalted && !handler->GetVehicles().empty()) {
      busHalted = true;
      result.waitingAtFirstBus = waitingBefore;
    }
    if (busHalted && handler->GetVehicles().empty()) busLeft = true;
    std::set<uint32_t> present;
    waitingBefore.clear();
    for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians()) {
      present.insert(number);
      const bool waitingUpThere =
          p->GetPTPhase() == 1 && std::abs(p->GetPosition().z - kGalleryZ) < kHeightTolerance;
      if (waitingUpThere) waitingBefore.insert(number);
      if (waitingUpThere && busLeft && result.waitingAtFirstBus.count(number)) result.backOnTheGallery.insert(number);
      phaseBefore[number] = p->GetPTPhase();
    }
    for (auto it = phaseBefore.begin(); it != phaseBefore.end();) {
      if (present.count(it->first)) {
        ++it;
        continue;
      }
      if (it->second == 4) result.boarded.insert(it->first);
      it = phaseBefore.erase(it);
    }
  });
  result.messages = messages.All();
  return result;
}

// The passengers who wait a stair above the platform walk down to the doors
// (their path crosses partitions: gallery, stair, platform) and board every
// bus that waits for them, and none is reported without a door.
TEST(MarketStopBelowAGallery, PassengersWaitingAStairAboveThePlatformBoardEveryBus) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the run
  const GalleryRun run = runGallery(true);
  EXPECT_EQ(run.messages.find("No door found"), std::string::npos) << run.messages;
  EXPECT_EQ(run.messages.find("external pedestrian model"), std::string::npos) << run.messages;
  ASSERT_EQ(run.boardedPerBus.size(), 2u) << "two buses halted at Market";
  for (const auto& [bus, count] : run.boardedPerBus) EXPECT_GT(count, 0u) << "bus " << bus;
  ASSERT_FALSE(run.waitingAtFirstBus.empty()) << "passengers were waiting on the gallery when the first bus halted";
  for (uint32_t number : run.waitingAtFirstBus) EXPECT_TRUE(run.boarded.count(number)) << "pedestrian " << number;
}

// A bus that halts only as long as its own passengers need closes its doors
// while those from the gallery are still on the stair. Those whose door
// came free while they walked take the new target on the stair and are not
// lost to the stair's model; all of them go back up to wait.
TEST(MarketStopBelowAGallery, PassengersOnTheStairWhenTheDoorsCloseGoBackUpToWait) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;
  const GalleryRun run = runGallery(false);
  EXPECT_EQ(run.messages.find("external pedestrian model"), std::string::npos) << run.messages;
  EXPECT_EQ(run.messages.find("No door found"), std::string::npos) << run.messages;
  ASSERT_FALSE(run.waitingAtFirstBus.empty());
  for (uint32_t number : run.waitingAtFirstBus)
    EXPECT_TRUE(run.boarded.count(number) || run.backOnTheGallery.count(number)) << "pedestrian " << number;
  EXPECT_FALSE(run.backOnTheGallery.empty()) << "the doors closed before some could come down";
}

// The queues before the doors, as the platform edge's straightness and gap
// shape them: the mean distance between neighbours in a queue (centre to
// centre, m) and the mean distance across the queue's line (m) of the one
// behind the head and, apart, of those further back. Those further back
// must find their places too, though the queue has long outgrown the small
// square before the door.
struct DoorQueues {
  double spacing = 0.0, across = 0.0, acrossFurther = 0.0;
  int pairs = 0, firstBehind = 0, furtherBack = 0;
};

// Adds the sums and counts of a run with `seed` to `result`.
void addDoorQueues(double straightness, double gap, int32_t seed, DoorQueues& result) {
  const fs::path file = marketCopy([&](CNetwork& net) {
    net.GetSimulation().randSeed = seed;
    net.GetManager<CPedestrianArea>().GetNoThrow(kSouthEdge)->queueStraightness = straightness;
    net.GetManager<CPedestrianArea>().GetNoThrow(kSouthEdge)->queueGap = gap;
    // Enough passengers that lines form before the doors while others alight.
    constexpr double kDemandFactor = 6.0;
    for (CPedestrianInput& input : net.GetManager<CPedestrianInput>())
      for (const auto& volume : input.timeIntVols) volume->volume *= kDemandFactor;
    // and a full bus whose passengers all alight, so that the lines stand a while.
    constexpr uint32_t kOccupancy = 60;
    CPTLine& line = *net.GetManager<CPTLine>().GetNoThrow(1);
    for (const auto& departure : line.departures) departure->occup = kOccupancy;
    for (const auto& lineStop : line.lineStops)
      if (lineStop->GetPTStopKey() == 1) lineStop->alightShare = 1.0;
  });
  RunNetworkFile(file, 1, 200, nullptr, [&](CNetwork& network) {
    auto* stops = pedestrians::GetPTStopHandler(network);
    const pedestrians::CPTStopHandler* handler = stops->GetStopHandler(*network.GetManager<CPTStop>().GetNoThrow(1));
    auto* routes = pedestrians::GetRouteHandler(network);
    const auto* edgeVertex = routes->FindVertexOfArea(*network.GetManager<CPedestrianArea>().GetNoThrow(kSouthEdge));
    pedestrians::CPedestrianModelWrapper* model = edgeVertex->partition->GetPedestrianModel();
    const auto* everybody = pedestrians::GetPedestrianHandler(network);
    for (const auto& [number, square] : handler->GetAreas()->GetQueueingAreas()) {
      const int32_t* queued = nullptr;
      int32_t count = 0;
      if (!model->GetQueuedPedestrians(static_cast<int32_t>(number), &queued, &count) || count < 2) continue;
      const CPedestrianSimData* head = everybody->Find(static_cast<uint32_t>(queued[0]));
      const CPedestrianSimData* second = everybody->Find(static_cast<uint32_t>(queued[1]));
      if (!head || !second) continue;
      // The line runs from the head away from the door, across the square.
      const CWorldPoint start = pedestrians::PTAreaEdgeMidpoint(*square);
      CWorldPoint axis = pedestrians::PTAreaCentre(*square) - start;
      axis.z = 0.0;
      axis = axis / axis.Length2D();
      for (int32_t k = 1; k < count; ++k) {
        const CPedestrianSimData* a = everybody->Find(static_cast<uint32_t>(queued[k - 1]));
        const CPedestrianSimData* b = everybody->Find(static_cast<uint32_t>(queued[k]));
        if (!a || !b || b->GetSpeed() > 0.05) continue;  // only those standing in line
        const CWorldPoint d = b->GetPosition() - a->GetPosition();
        const CWorldPoint fromHead = b->GetPosition() - head->GetPosition();
        result.spacing += std::hypot(d.x, d.y);
        ++result.pairs;
        const double across = std::abs(fromHead.x * axis.y - fromHead.y * axis.x);
        if (k == 1) {
          result.across += across;
          ++result.firstBehind;
        } else {
          result.acrossFurther += across;
          ++result.furtherBack;
        }
      }
    }
  });
  fs::remove(file);
}

// Where passengers arrive and who passes a queue depend on the draws: one
// run's queue may stand straight or be pushed aside by a passer-by, so the
// figures pool the runs of several seeds.
DoorQueues doorQueues(double straightness, double gap, const std::vector<int32_t>& seeds) {
  DoorQueues result;
  for (const int32_t seed : seeds) addDoorQueues(straightness, gap, seed, result);
  if (result.pairs > 0) result.spacing /= result.pairs;
  if (result.firstBehind > 0) result.across /= result.firstBehind;
  if (result.furtherBack > 0) result.acrossFurther /= result.furtherBack;
  return result;
}

TEST(MarketStopDoorQueues, PassengersQueueAsStraightAndWithTheGapThePlatformEdgeGives) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  // Under the sanitizers the example's seed alone.
  const std::vector<int32_t> seeds = zolvan::testing::kSanitizedBuild
                                         ? std::vector<int32_t>{kExampleSeed}
                                         : std::vector<int32_t>{kExampleSeed, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const DoorQueues tight = doorQueues(1.0, 0.2, seeds);
  const DoorQueues wide = doorQueues(1.0, 1.2, seeds);
  const DoorQueues loose = doorQueues(0.0, 0.2, seeds);
  for (const auto& [name, q] : {std::pair{"tight", &tight}, std::pair{"wide", &wide}, std::pair{"loose", &loose}})
    std::printf("%s queues over %zu seeds: %d pairs, spacing %.3f m, across %.3f m behind the head, %.3f m further"
                " back\n", name, seeds.size(), q->pairs, q->spacing, q->across, q->acrossFurther);
  for (const DoorQueues* q : {&tight, &wide, &loose}) {
    ASSERT_GT(q->pairs, 0) << "passengers queued before the doors";
    ASSERT_GT(q->firstBehind, 0) << "someone stood behind a queue's head";
    ASSERT_GT(q->furtherBack, 0) << "queues grew beyond their second";
  }
  // Over twenty seeds a gap 1 m wider sets neighbours 0.54 m further apart
  // (0.91 and 1.45 m): those who stand in a tight line rarely close up to
  // its gap; one seed alone gives 0.3 to 0.9 m.
  constexpr double kFurtherApartM = 0.4;
  EXPECT_GT(wide.spacing, tight.spacing + kFurtherApartM) << "a gap 1 m wider sets the neighbours further apart";
  constexpr double kOnTheLineM = 0.1;
  EXPECT_LT(tight.across, kOnTheLineM) << "a straight queue stands on its line";
  EXPECT_LT(tight.acrossFurther, kOnTheLineM) << "all the way back";
  // With 1.2 m gaps the far end of a line reaches where others walk past,
  // who push it aside: 0.27 to 0.29 m over twenty seeds, 0.11 to 0.54 m in
  // one.
  constexpr double kNearTheLineM = 0.4;
  EXPECT_LT(wide.acrossFurther, kNearTheLineM) << "with wide gaps near it";
  EXPECT_GT(loose.across, tight.across + 0.05) << "a loose queue scatters across its line";
}

// The door areas (by their place along the bus) through which passengers
// boarded and alighted at Market, in a run of `file`.
struct DoorsUsed {
  std::set<double> boarding, alighting;
  std::set<double> all;  // every door area that had a side onto the south edge
  int boarders = 0, alighters = 0;
};

DoorsUsed doorsUsed(const fs::path& file) {
  DoorsUsed used;
  std::map<uint32_t, int32_t> phaseBefore;
  RunNetworkFile(file, 1, kPeriodS, nullptr, [&](CNetwork& network) {
    const auto* handler = pedestrians::GetPTStopHandler(network)->GetStopHandler(
        *network.GetManager<CPTStop>().GetNoThrow(1));
    for (const auto& v : handler->GetVehicles())
      for (const auto& area : v->GetDoorAreas())
        if (area->GetSecondDoor()) used.all.insert(area->GetPosition());
    for (const auto& [number, p] : pedestrians::GetPedestrianHandler(network)->GetPedestrians()) {
      const int32_t phase = p->GetPTPhase();
      const int32_t was = phaseBefore.count(number) ? phaseBefore[number] : -1;
      phaseBefore[number] = phase;
      if (!p->HasPTState() || !p->EnsurePTState().door) continue;
      const double where = p->EnsurePTState().door->GetDoorArea()->GetPosition();
      if (phase == 4 && was != 4) {
        used.boarding.insert(where);
        ++used.boarders;
      }
      if (phase == 2 && was == -1) {
        used.alighting.insert(where);
        ++used.alighters;
      }
    }
  });
  fs::remove(file);
  return used;
}

// The south waiting area's boarding location distribution puts its
// passengers at the front tenth of the bus and the line stop's alighting
// location distribution its alighting passengers at the rear tenth: all
// board through the front door and alight through the rear one, where
// without them those waiting take the door nearest to them (the rear one)
// and those alighting come out of every door.
TEST(MarketStopLocationDistributions, PassengersBoardAndAlightWhereTheDistributionsPutThem) {
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the runs
  const DoorsUsed plain = doorsUsed(marketCopy([](CNetwork&) {}));
  const DoorsUsed steered = doorsUsed(marketCopy([](CNetwork& net) {
    auto front = net.GetManager<CLocationDistribution>().New(1);
    front->SetDataPoints({{0.0, 0.0}, {0.1, 1.0}});
    CLocationDistribution& atTheFront = *front;
    net.InsertObject(std::move(front), "");
    auto rear = net.GetManager<CLocationDistribution>().New(2);
    rear->SetDataPoints({{0.9, 0.0}, {1.0, 1.0}});
    CLocationDistribution& atTheRear = *rear;
    net.InsertObject(std::move(rear), "");
    net.GetManager<CPedestrianArea>().GetNoThrow(22)->boardLocDistr.Set(&atTheFront);
    for (const auto& lineStop : net.GetManager<CPTLine>().GetNoThrow(1)->lineStops)
      if (lineStop->GetPTStopKey() == 1) lineStop->alightLocDistr.Set(&atTheRear);
  }));
  ASSERT_EQ(plain.all.size(), 2u) << "the bus has two doors onto the south edge";
  const double frontDoor = *plain.all.begin(), rearDoor = *plain.all.rbegin();
  EXPECT_EQ(plain.boarding, std::set<double>{rearDoor}) << "without a distribution the nearest door";
  EXPECT_EQ(plain.alighting, plain.all) << "without a distribution passengers alight along the bus";
  ASSERT_GT(steered.boarders, 0);
  ASSERT_GT(steered.alighters, 0);
  EXPECT_EQ(steered.boarding, std::set<double>{frontDoor}) << "all through the front door";
  EXPECT_EQ(steered.alighting, std::set<double>{rearDoor}) << "all through the rear door";
}

TEST_F(MarketStop, OneAndEightThreadsGiveTheSameRun) {
  const MarketRun eight = runMarket(8);
  EXPECT_EQ(doorway->trace.str(), eight.trace.str());
}

}  // namespace
}  // namespace zolvan::testing
