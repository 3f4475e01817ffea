// What the main window's diagnostics draw of a running simulation's
// pedestrian side (GetPedestrianDiagnostics): on the two-level example the
// partitions in their colours, the ramps' labelled parts (the escalator's
// halves too, the stairs have none), the route graph's ramp labels set off
// the ramp's points and the walking model's potential; on the transit
// example the entry areas and queueing squares before a halted bus's doors
// and the bus itself, while it stands there.

#include "pedestrians/geometry_handler.h"
#include "pedestrians/level_handler.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrians.h"
#include "pedestrians/pt_stop_handler.h"
#include "pedestrians/pt_stop_vehicle.h"
#include "pedestrians/pt_waiting_areas.h"
#include "pedestrians/ramp_sim_data.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pt_stop.h"
#include "simdata/records/vehicle_record.h"
#include "tests/common/network_file_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zolvan::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kTwoLevels = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "pedestrians" / "pedestrians.inpx";
const fs::path kTransit = fs::path(ZOLVAN_SOURCE_DIR) / "examples" / "transit" / "transit.inpx";
constexpr int32_t kPotential = 2;
constexpr int32_t kPotentialCellCost = 4;
constexpr uint32_t kStairs = 1;
constexpr uint32_t kEscalator = 2;
constexpr int32_t kTwoLevelsPeriodS = 20;
constexpr double kLabelOffsetShare = 0.35;  // of the ramp's width

std::string label(uint32_t levelArea, uint32_t rampArea) {
  char text[64];
  std::snprintf(text, sizeof text, "Lvl %u / Ramp %u", levelArea, rampArea);
  return text;
}

TEST(PedestrianDisplayData, RampsPartitionsRouteGraphAndPotentialOfTheTwoLevelExample) {
  {
    CNetwork idle;
    EXPECT_FALSE(pedestrians::GetPedestrianDiagnostics(idle, kPotential).running) << "outside a run";
  }
  bool checked = false;
  RunNetworkFile(kTwoLevels, 1, kTwoLevelsPeriodS, nullptr, [&](CNetwork&) {}, [&](CNetwork& network) {
    checked = true;
    const pedestrians::PedestrianDiagnostics d = pedestrians::GetPedestrianDiagnostics(network, kPotential);
    ASSERT_TRUE(d.running);
    const pedestrians::CLevelSimDataHandlerImpl* levels = pedestrians::GetLevelHandler(network);
    std::size_t partitions = 0;
    for (const CLevel& level : network.GetManager<CLevel>()) {
      for (const auto& partition : levels->GetPartitions(level)) {
        ++partitions;
        const auto shown = std::find_if(d.levelPartitions.begin(), d.levelPartitions.end(),
                                        [&](const auto& p) { return p.id == partition->GetId(); });
        ASSERT_NE(shown, d.levelPartitions.end());
        EXPECT_EQ(shown->level, level.no);
        EXPECT_EQ(shown->colour, pedestrians::CalcGraduateColor(*partition));
        EXPECT_FALSE(shown->rings.empty());
      }
    }
    EXPECT_EQ(d.levelPartitions.size(), partitions);

    // Ramps: their own partitions, labelled parts 0, 3, 6, 11, 8 and, for
    // the escalator with its side rule, the halves 1, 2, 12, 13, 4, 5, 9, 10.
    ASSERT_EQ(d.rampPartitions.size(), 2u);
    std::map<uint32_t, std::vector<std::string>> labels;
    std::map<uint32_t, int> halves;
    for (const auto& part : d.rampParts) {
      labels[part.ramp].push_back(part.label);
      halves[part.ramp] += part.half;
    }
    for (const uint32_t rampNo : {kStairs, kEscalator}) {
      SCOPED_TRACE("ramp " + std::to_string(rampNo));
      const CPedestrianRamp& ramp = *network.GetManager<CPedestrianRamp>().GetNoThrow(rampNo);
      pedestrians::CPedestrianRampSimData* record =
          pedestrians::CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp);
      ASSERT_NE(record, nullptr);
      std::vector<int> parts = {0, 3, 6, 11, 8};
      if (rampNo == kEscalator) parts.insert(parts.end(), {1, 2, 12, 13, 4, 5, 9, 10});
      std::vector<std::string> expected;
      for (const int part : parts)
        if (record->GetPart(part))
          expected.push_back(label(record->GetAreaNumberOfPart(part, false), record->GetAreaNumberOfPart(part, true)));
      EXPECT_EQ(labels[rampNo], expected);
      EXPECT_EQ(halves[rampNo], rampNo == kEscalator ? 8 : 0);
      const auto colour = std::find_if(d.rampPartitions.begin(), d.rampPartitions.end(),
                                       [&](const auto& p) { return p.ramp == rampNo; });
      ASSERT_NE(colour, d.rampPartitions.end());
      EXPECT_EQ(colour->colour, pedestrians::CalcGraduateColor(record->GetPartition()));
    }

    // Ramp labels: the level side ahead of the point towards the ramp's
    // start (both ramps run north, +y), the ramp side behind, the body on it.
    const double stairsOffset = kLabelOffsetShare * network.GetManager<CPedestrianRamp>().GetNoThrow(kStairs)->width;
    std::set<std::string> kinds;
    for (const auto& v : d.routeGraph) {
      const std::size_t open = v.label.find('[');
      if (open == std::string::npos) {
        EXPECT_EQ(v.labelAt.x, v.point.x);
        EXPECT_EQ(v.labelAt.y, v.point.y);
        continue;
      }
      const std::string kind = v.label.substr(open);
      kinds.insert(kind);
      const double dy = v.labelAt.y - v.point.y;
      EXPECT_NEAR(v.labelAt.x, v.point.x, 1e-9) << v.label;
      if (kind == "[PS]")
        EXPECT_EQ(dy, 0.0) << v.label;
      else if (kind.find('L') != std::string::npos)
        EXPECT_LT(dy, -0.5 * stairsOffset) << v.label;
      else
        EXPECT_GT(dy, 0.5 * stairsOffset) << v.label;
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"[BSL]", "[ASR]", "[PS]", "[ADR]", "[BDL]", "[ASL]", "[BDR]", "[ADL]",
                                            "[BSR]"}));

    // The walking model's potential on every level partition, none for a
    // grid it does not give.
    // On the ground floor the walkers' targets have their fields by now: 0
    // inside a target, metres further away.
    EXPECT_EQ(d.grids.size(), d.levelPartitions.size());
    float lowest = INFINITY, highest = -INFINITY;
    for (const auto& grid : d.grids) {
      EXPECT_LE(grid.columns * grid.rows, pedestrians::kMaxDisplayGridCells);
      EXPECT_EQ(grid.values.size(), static_cast<std::size_t>(grid.columns * grid.rows));
      for (const float v : grid.values)
        if (std::isfinite(v)) {
          lowest = std::min(lowest, v);
          highest = std::max(highest, v);
        }
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_GT(highest, 5.0f);
    EXPECT_TRUE(pedestrians::GetPedestrianDiagnostics(network, kPotentialCellCost).grids.empty());
  });
  EXPECT_TRUE(checked);
}

// While a bus stands at the market stop: the bus (with its interior) and
// the areas before its doors, those it uses marked, queueing squares with
// the middle of their door-side edge; the route graph labels them EA and QA.
TEST(PedestrianDisplayData, AreasBeforeTheDoorsAndTheBusStandingAtTheStop) {
  int standing = 0;
  RunNetworkFile(kTransit, 1, 200, nullptr, [&](CNetwork& network) {
    const CPTStop& stop = *network.GetManager<CPTStop>().GetNoThrow(1);
    const pedestrians::CPTStopHandler* handler = pedestrians::GetPTStopHandler(network)->GetStopHandler(stop);
    ASSERT_NE(handler, nullptr);
    if (handler->GetVehicles().empty()) return;
    ++standing;
    const pedestrians::PedestrianDiagnostics d = pedestrians::GetPedestrianDiagnostics(network, 0);
    std::set<int32_t> buses;
    for (const auto& v : handler->GetVehicles()) buses.insert(v->GetVehicle().number);
    std::set<int32_t> shown;
    for (const auto& v : d.stopVehicles) {
      if (v.stop != stop.no) continue;
      shown.insert(v.vehicle);
      EXPECT_FALSE(v.rings.empty()) << "the interior of bus " << v.vehicle;
    }
    EXPECT_EQ(shown, buses);
    int entry = 0, queueing = 0, inUse = 0;
    for (const auto& a : d.stopAreas) {
      if (a.stop != stop.no) continue;
      ASSERT_EQ(a.ring.size(), 4u);
      ++(a.queueing ? queueing : entry);
      inUse += a.inUse;
      if (a.queueing) {
        EXPECT_NEAR(a.edgeMidpoint.x, (a.ring[1].x + a.ring[2].x) / 2, 1e-9);
        EXPECT_NEAR(a.edgeVector.y, a.ring[1].y - a.ring[0].y, 1e-9);
      }
    }
    EXPECT_GT(entry, 0);
    EXPECT_GT(queueing, 0);
    EXPECT_GT(inUse, 0);
    bool ea = false, qa = false;
    for (const auto& v : d.routeGraph) {
      ea = ea || v.label.rfind("EA", 0) == 0;
      qa = qa || v.label.rfind("QA", 0) == 0;
    }
    EXPECT_TRUE(ea && qa);
  });
  EXPECT_GT(standing, 10) << "a bus stood at the stop";
}

// The route graph shows the steps the pedestrians' paths take: every pair of
// consecutive vertices of every pedestrian's path, once, in the shirt colour
// (colour 2) of a pedestrian whose path takes it.
TEST(PedestrianDisplayData, TheRouteGraphShowsThePedestriansPaths) {
  std::size_t shown = 0;
  RunNetworkFile(kTwoLevels, 1, kTwoLevelsPeriodS, nullptr, [&](CNetwork&) {}, [&](CNetwork& network) {
    const pedestrians::PedestrianDiagnostics d = pedestrians::GetPedestrianDiagnostics(network, 0);
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> paths;
    for (uint32_t from = 0; from < d.routeGraph.size(); ++from)
      for (const auto& [to, colour] : d.routeGraph[from].paths) {
        EXPECT_LT(to, d.routeGraph.size());
        EXPECT_TRUE(paths.emplace(std::make_pair(from, to), colour).second) << "once";
      }
    std::map<std::pair<uint32_t, uint32_t>, std::set<uint32_t>> shirts;
    for (const pedestrians::CPedestrianSimData* p : pedestrians::GetPedestrianHandler(network)->GetPedestriansInOrder()) {
      if (!p) continue;
      const auto& path = p->GetPath();
      for (std::size_t k = 0; k + 1 < path.size(); ++k) shirts[{path[k], path[k + 1]}].insert(p->GetColor2());
    }
    ASSERT_FALSE(shirts.empty()) << "pedestrians walk their paths";
    EXPECT_EQ(paths.size(), shirts.size()) << "exactly the pairs of the paths";
    for (const auto& [edge, colours] : shirts) {
      SCOPED_TRACE(std::to_string(edge.first) + " -> " + std::to_string(edge.second));
      ASSERT_EQ(paths.count(edge), 1u);
      EXPECT_EQ(colours.count(paths[edge]), 1u) << "in the shirt colour of one of its pedestrians";
    }
    shown = paths.size();
  });
  EXPECT_GT(shown, 0u);
}

}  // namespace
}  // namespace zolvan::testing
