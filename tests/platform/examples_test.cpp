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
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Example {
  const char* name;
  void (*build)(CNetworkBase&, CLayout&);
};
const Example kExamples[] = {
    {"corridor", BuildCorridorNetwork}, {"junction", BuildJunctionNetwork}, {"transit", BuildTransitNetwork},
    {"assignment", BuildAssignmentNetwork}, {"priority", BuildPriorityNetwork}};

std::string examplePath(const char* name, const char* extension) {
  return std::string(ZOLVAN_SOURCE_DIR) + "/examples/" + name + "/" + name + extension;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The checked-in examples are the builders' networks as the writer writes
// them; ZOLVAN_REGENERATE_EXAMPLES=1 rewrites them after a builder changed.
TEST(Examples, CheckedInFilesAreTheBuiltNetworks) {
  const bool regenerate = std::getenv("ZOLVAN_REGENERATE_EXAMPLES") != nullptr;
  for (const Example& e : kExamples) {
    SCOPED_TRACE(e.name);
    CNetworkBase built;
    CLayout layout;
    e.build(built, layout);
    if (regenerate) {
      built.Write(examplePath(e.name, ".inpx"));
      WriteLayoutFile(layout, examplePath(e.name, ".layx"));
    }
    CNetworkBase read;
    ASSERT_NO_THROW(read.Read(examplePath(e.name, ".inpx")));
    for (const CDynAssignDemand& demand : built.GetManager<CDynAssignDemand>()) {
      // The example's matrix lies beside the network.
      const std::string matrix = std::string(ZOLVAN_SOURCE_DIR) + "/examples/" + e.name + "/" + demand.matrixFile;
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
    const std::string copy = (fs::temp_directory_path() / (std::string("zolvan_example_") + e.name + "_" + std::to_string(::getpid()) + ".inpx")).string();
    first.Write(copy);
    CNetworkBase second;
    second.Read(copy);
    std::string difference;
    EXPECT_TRUE(NetworksEqual(first, second, &difference)) << difference;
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
  ZUtils::CSimpleRandomNumberGenerator rng(1);
  int hgvs = 0;
  constexpr int kDraws = 2000;
  for (int i = 0; i < kDraws; ++i) hgvs += mix->Sample(rng)->GetVehicleType()->GetCategory() == VehicleCategoryHGV;
  EXPECT_NEAR(hgvs / double(kDraws), 0.1, 0.03);
  EXPECT_DOUBLE_EQ(net.GetVehicleTypeManager().GetMaxVehicleLength(), 12.0);
}

TEST(Examples, JunctionHasEveryTurnSignalledAndTheLeftTurnsYield) {
  CNetworkBase net;
  net.Read(examplePath("junction", ".inpx"));
  int connectors = 0;
  for (const CLink& l : net.GetLinkManager()) connectors += l.IsConnector();
  EXPECT_EQ(connectors, 12);
  const auto& decisions = net.GetManager<CVehicleRoutingDecisionStatic>();
  ASSERT_EQ(decisions.Size(), 4u);
  for (const CVehicleRoutingDecisionStatic& d : decisions) {
    SCOPED_TRACE(d.GetNo());
    ASSERT_EQ(d.routes.size(), 3u);
    for (const auto& r : d.routes) EXPECT_EQ(r->GetLinkSequence().size(), 3u);
  }
  for (const CSignalHead& h : net.GetManager<CSignalHead>()) {
    ASSERT_NE(h.GetSignalGroup(), nullptr);
    EXPECT_EQ(h.GetSignalGroup()->GetSignalController()->GetNo(), 1u);
  }
  EXPECT_EQ(net.GetManager<CConflictArea>().Size(), 8u);
  for (const CConflictArea& a : net.GetManager<CConflictArea>()) {
    SCOPED_TRACE(a.GetNo());
    ASSERT_EQ(a.laneConflicts.size(), 1u) << "every permitted turn conflict has its zone";
    EXPECT_EQ(a.GetStatus(), ConflictAreaStatusTwoYieldsOne);
    EXPECT_NE(a.laneConflicts[0]->GetLane2(), nullptr);
  }
}

}  // namespace
