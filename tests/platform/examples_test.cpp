/*
 * Holds the example files to the builders that define them and checks what the networks contain.
 * The first two tests walk the table of examples and compare built, read and rewritten networks;
 * the others look at single examples, at each network file under examples/, or at the README. Each
 * test builds or reads its own network, so no test depends on another's state. When regenerating,
 * the first test writes the files that later tests read, so it has to run before them.
 */
#include "example_networks.h"

#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_file_error.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/random_number_generator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The name serves as folder name, file stem and trace label at once, so it must match the folder
// under examples/. The builder fills a network and a layout that the caller passes in empty.
struct Example {
  const char* name;
  void (*build)(CNetworkBase&, CLayout&);
};
// A new builder needs a row here, or the two tests that loop over the table pass it by. Examples
// written by hand have no row.
const Example kExamples[] = {
    {"corridor", BuildCorridorNetwork}, {"junction", BuildJunctionNetwork}, {"transit", BuildTransitNetwork},
    {"assignment", BuildAssignmentNetwork}, {"priority", BuildPriorityNetwork}};

// The extension carries its dot: "corridor" and ".inpx" give examples/corridor/corridor.inpx below
// the source folder.
std::string examplePath(const char* name, const char* extension) {
  return std::string(ZOLVAN_SOURCE_DIR) + "/examples/" + name + "/" + name + extension;
}

// Binary mode keeps line endings as they are, so comparisons are byte for byte. A file that cannot
// be opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The checked-in examples are the builders' networks as the writer writes
// them; ZOLVAN_REGENERATE_EXAMPLES=1 rewrites them after a builder changed.
TEST(Examples, CheckedInFilesAreTheBuiltNetworks) {
  // Only the presence of the variable counts: setting it to 0 regenerates as well.
  const bool regenerate = std::getenv("ZOLVAN_REGENERATE_EXAMPLES") != nullptr;
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.name);
    CNetworkBase built;
    CLayout layout;
    e.build(built, layout);
    // Writing comes before reading, so in a regenerating run the checks below test the files just
    // written.
    if (regenerate) {
      built.Write(examplePath(e.name, ".inpx"));
      WriteLayoutFile(layout, examplePath(e.name, ".layx"));
    }
    CNetworkBase read;
    // A failed ASSERT leaves the whole test, so the examples further down the table are not
    // checked in that run.
    ASSERT_NO_THROW(read.Read(examplePath(e.name, ".inpx")));
    for (const CDynAssignDemand& demand : built.GetManager<CDynAssignDemand>()) {
      // The example's matrix lies beside the network.
      const std::string matrix = std::string(ZOLVAN_SOURCE_DIR) + "/examples/" + e.name + "/" + demand.matrixFile;
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file before the next line reads it.
      if (regenerate) std::ofstream(matrix, std::ios::binary) << AssignmentMatrixText();
      EXPECT_EQ(slurp(matrix), AssignmentMatrixText());
    }
    std::string difference;
    EXPECT_TRUE(NetworksEqual(built, read, &difference)) << difference;
    CLayout readLayout;
    ASSERT_NO_THROW(ReadLayoutFile(examplePath(e.name, ".layx"), readLayout));
    EXPECT_TRUE(CLayout::GetAttrIF().Equal(&layout, &readLayout, &difference)) << difference;
  }
}

TEST(Examples, RoundTripGivesTheSameNetworkAndBytes) {
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.name);
    CNetworkBase first;
    first.Read(examplePath(e.name, ".inpx"));
    // The process number keeps test processes that run at the same time from writing to the same
    // copy.
    const std::string copy = (fs::temp_directory_path() / (std::string("zolvan_example_") + e.name + "_" + std::to_string(::getpid()) + ".inpx")).string();
    first.Write(copy);
    CNetworkBase second;
    second.Read(copy);
    std::string difference;
    EXPECT_TRUE(NetworksEqual(first, second, &difference)) << difference;
    // Equal networks are not enough: this also catches a change in element order or number format,
    // and a hand edit that the writer would not reproduce.
    EXPECT_EQ(slurp(copy), slurp(examplePath(e.name, ".inpx")));
    fs::remove(copy);
  }
}

TEST(Examples, CorridorHasALaneDropAndItsDemand) {
  CNetworkBase net;
  net.Read(examplePath("corridor", ".inpx"));
  EXPECT_EQ(net.GetSimulation().simPeriod, 600);
  const CLink* two = net.GetLinkManager().GetNoThrow(1);
  const CLink* one = net.GetLinkManager().GetNoThrow(2);
  const CLink* drop = net.GetLinkManager().GetNoThrow(10000);
  ASSERT_TRUE(two && one && drop);
  EXPECT_EQ(two->GetNumLanes(), 2u);
  EXPECT_EQ(one->GetNumLanes(), 1u);
  // The connector's length counts towards the 2 km; the tolerance is one percent of it.
  EXPECT_NEAR(two->GetLength() + drop->GetLength() + one->GetLength(), 2000.0, 20.0);
  EXPECT_EQ(drop->GetFromLink(), two);
  EXPECT_EQ(drop->GetToLink(), one);
  // The connector meets the one-lane link where its lane lies.
  EXPECT_NEAR(drop->GetToLinkEndPointPosition().Distance2D(drop->polyline.points.back()), 0.0, 1e-9);

  const CVehicleInput* input = net.GetManager<CVehicleInput>().GetNoThrow(1);
  const CTimeInterval* interval = net.GetTimeIntervalSetManager().GetTimeIntervalForTimeStepEnd(1, 0.1);
  ASSERT_TRUE(input && interval);
  EXPECT_DOUBLE_EQ(input->GetVolume(*interval), 1800.0);
  EXPECT_DOUBLE_EQ(interval->GetEffectiveEnd(), 600.0);
  const CVehicleComposition* mix = input->GetVehicleComposition(*interval);
  ASSERT_NE(mix, nullptr);
  // A fixed seed repeats the same draws in each run. With a share of 0.1, about 200 of 2,000 draws
  // are HGVs with a standard deviation near 13; the tolerance admits 140 to 260.
  ZUtils::CSimpleRandomNumberGenerator rng(1);
  int hgvs = 0;
  constexpr int kDraws = 2000;
  for (int i = 0; i < kDraws; ++i) hgvs += mix->Sample(rng)->GetVehicleType()->GetCategory() == VehicleCategoryHGV;
  EXPECT_NEAR(hgvs / double(kDraws), 0.1, 0.03);
  EXPECT_DOUBLE_EQ(net.GetVehicleTypeManager().GetMaxVehicleLength(), 12.0);
}

TEST(Examples, JunctionHasEveryTurnSignalledAndItsConflictAreasGiveWayAsThePhasesDo) {
  CNetworkBase net;
  net.Read(examplePath("junction", ".inpx"));
  int connectors = 0;
  for (const CLink& l : net.GetLinkManager()) connectors += l.IsConnector();
  // Four arms with three turns each, the U-turn left out.
  EXPECT_EQ(connectors, 12);
  const auto& decisions = net.GetManager<CVehicleRoutingDecisionStatic>();
  ASSERT_EQ(decisions.Size(), 4u);
  for (const CVehicleRoutingDecisionStatic& d : decisions) {
    SCOPED_TRACE(d.GetNo());
    ASSERT_EQ(d.routes.size(), 3u);
    // The three links are the approach, the connector and the exit.
    for (const auto& r : d.routes) EXPECT_EQ(r->GetLinkSequence().size(), 3u);
  }
  for (const CSignalHead& h : net.GetManager<CSignalHead>()) {
    ASSERT_NE(h.GetSignalGroup(), nullptr);
    EXPECT_EQ(h.GetSignalGroup()->GetSignalController()->GetNo(), 1u);
  }
  // Within a phase the left turns give way to the opposite straight and
  // right turns (and the east and north left turns to the opposite ones);
  // between the phases, which the signals separate, and where turns branch
  // off one approach nobody has the right of way.
  auto arm = [](const CLink* link) { return (static_cast<int>(link->GetNo()) - 10000) / 10; };
  // Connector numbers are 10000 + 10 * arm + turn, with arms 0 west, 1 south, 2 east, 3 north and
  // turns 1 right, 2 straight, 3 left. So 10023 is arm 2, turn 3: the east left turn.
  auto left = [](const CLink* link) { return link->GetNo() % 10 == 3; };
  int yielding = 0;
  for (const CConflictArea& a : net.GetManager<CConflictArea>()) {
    SCOPED_TRACE(a.GetNo());
    ASSERT_TRUE(a.GetLink1()->IsConnector() && a.GetLink2()->IsConnector());
    ASSERT_FALSE(a.laneConflicts.empty());
    // Opposite arms share a phase and differ by two, so equal parity means the same phase: 0 and
    // 2, or 1 and 3.
    const bool samePhase = arm(a.GetLink1()) % 2 == arm(a.GetLink2()) % 2;
    // The first lane conflict stands for the whole area. Branching has to be tested too, because
    // two turns of one arm also have equal parity.
    if (a.laneConflicts[0]->GetType() == LaneConflictTypeBranching || !samePhase) {
      EXPECT_EQ(a.GetStatus(), ConflictAreaStatusUndetermined);
      continue;
    }
    ++yielding;
    EXPECT_EQ(a.GetStatus(), ConflictAreaStatusTwoYieldsOne);
    // With this status the second link waits, so the left turn must be stored as link 2.
    EXPECT_TRUE(left(a.GetLink2())) << "the left turn yields";
    if (left(a.GetLink1())) {
      EXPECT_GE(arm(a.GetLink2()), 2) << "the east or north left turn yields to the other";
    }
  }
  // Four left turns each yield to the opposite straight and right turns, which makes eight; the
  // two pairs of opposite left turns add one area each.
  EXPECT_EQ(yielding, 10) << "each left turn: the opposite straight, right and left turns";
}

// Every overlap of two lanes in every shipped example, built in code or
// written by hand, lies in the zones of a conflict area of its two links:
// a new example cannot leave one out.
TEST(Examples, EveryOverlapOfTwoLanesHasItsConflictArea) {
  // A bound in whole centimetres is off by less than 0.01 m however it was rounded; the extra
  // millimetre absorbs floating-point error.
  constexpr double kRoundingM = 0.011;  // zone bounds are whole centimetres
  int overlapsSeen = 0;
  // Entries directly under examples/ must be folders, since iterating over a plain file throws.
  for (const fs::directory_entry& folder : fs::directory_iterator(std::string(ZOLVAN_SOURCE_DIR) + "/examples")) {
    for (const fs::directory_entry& file : fs::directory_iterator(folder.path())) {
      if (file.path().extension() != ".inpx") continue;
      SCOPED_TRACE(file.path().filename().string());
      CNetworkBase net;
      ASSERT_NO_THROW(net.Read(file.path().string()));
      for (const LaneOverlap& o : FindLaneOverlaps(net)) {
        ++overlapsSeen;
        bool covered = false;
        for (const CConflictArea& a : net.GetManager<CConflictArea>()) {
          // The overlap and the area may name the same two links in opposite order, so both orders
          // are accepted.
          const bool straight = a.GetLink1() == o.link1 && a.GetLink2() == o.link2;
          const bool swapped = a.GetLink1() == o.link2 && a.GetLink2() == o.link1;
          if (!straight && !swapped) continue;
          for (const auto& c : a.laneConflicts) {
            // For a swapped pair the overlap's values change sides: the area's lane 1 is then
            // compared with the overlap's lane 2, and the ranges below follow suit.
            const uint32_t lane1 = straight ? o.lane1 : o.lane2, lane2 = straight ? o.lane2 : o.lane1;
            const double from1 = straight ? o.from1 : o.from2, to1 = straight ? o.to1 : o.to2;
            const double from2 = straight ? o.from2 : o.from1, to2 = straight ? o.to2 : o.to1;
            // One zone must match both lanes and the type and contain the overlap on both lanes;
            // two zones that each cover half do not count.
            covered = covered || (c->lane1 == lane1 && c->lane2 == lane2 && c->GetType() == o.type &&
                                  c->GetXMinLane1() <= from1 + kRoundingM && c->GetXMaxLane1() >= to1 - kRoundingM &&
                                  c->GetXMinLane2() <= from2 + kRoundingM && c->GetXMaxLane2() >= to2 - kRoundingM);
          }
        }
        EXPECT_TRUE(covered) << "links " << o.link1->GetNo() << " lane " << o.lane1 << " [" << o.from1 << ", "
                             << o.to1 << "] and " << o.link2->GetNo() << " lane " << o.lane2 << " [" << o.from2
                             << ", " << o.to2 << "] overlap without a conflict area";
      }
    }
  }
  // Without this lower bound the test would pass if no files or overlaps were found.
  EXPECT_GT(overlapsSeen, 300) << "the junctions, the town and the crossings overlap";
}

// What the overlaps are: streams that branch off one approach, merge into one
// exit, or cross; lanes side by side or head on only touch. A straight road
// and a connector that turns off it are one way on.
TEST(Examples, OverlapsOfLanesAreFoundFromTheirGeometry) {
  CNetworkBase net;
  CLayout layout;
  BuildJunctionNetwork(net, layout);
  std::map<std::pair<uint32_t, uint32_t>, LaneConflictType> found;
  // The key keeps the order in which the finder names the links, so the rows below must use that
  // order. Several overlaps of one pair share an entry, and the last type stays.
  for (const LaneOverlap& o : FindLaneOverlaps(net)) found[{o.link1->GetNo(), o.link2->GetNo()}] = o.type;
  struct Row {
    const char* why;
    uint32_t one, two;
    // An int rather than the enum, so that -1 can stand beside the conflict types.
    int type;  // -1: no overlap
  };
  const Row rows[] = {
      {"the west right and straight turns branch off one approach", 10001, 10002, LaneConflictTypeBranching},
      {"the west right turn and the east left turn merge into the south exit", 10001, 10023, LaneConflictTypeMerging},
      {"the west left turn crosses the east straight movement", 10003, 10022, LaneConflictTypeCrossing},
      {"the opposite left turns pass too close", 10003, 10023, LaneConflictTypeCrossing},
      {"the west and east straight movements only touch", 10002, 10022, -1},
      {"an approach and its exit lie side by side", 1, 2, -1},
      {"an approach and its turn follow each other", 1, 10003, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const auto it = found.find({r.one, r.two});
    if (r.type < 0) {
      EXPECT_EQ(it, found.end());
    } else {
      ASSERT_NE(it, found.end());
      EXPECT_EQ(it->second, r.type);
    }
  }
}

// The README's commands run copies of the examples: a run writes its result
// files, lock, warnings and database beside its network, which must not be
// the source tree.
TEST(Examples, TheReadmeRunsNoNetworkInsideTheExamplesFolder) {
  std::ifstream in(std::string(ZOLVAN_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in.good());
  int runs = 0;
  int line = 0;
  for (std::string text; std::getline(in, text);) {
    // Counted before any line is skipped, so the number in a failure message is the real line in
    // the README.
    ++line;
    const std::size_t program = text.find("zolvan ");
    // A line counts as a run only if a network file is named after the program; other mentions of
    // the program are passed over.
    if (program == std::string::npos || text.find(".inpx", program) == std::string::npos) continue;
    ++runs;
    EXPECT_EQ(text.find("zolvan examples/"), std::string::npos) << "README.md line " << line << ": " << text;
  }
  // Guards against a README whose commands no longer match the search, which would leave nothing
  // checked.
  EXPECT_GE(runs, 10) << "the README's run commands were found";
}

}  // namespace
