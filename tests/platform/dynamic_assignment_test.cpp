/*
 * Checks the dynamic assignment settings in three ways: a network file written and read back, the
 * number of evaluation intervals in a period, and the grouping of vehicle types into sets. The
 * grouping works on a network built in memory, and its results are looked up through free
 * functions that take no network, so they are shared state that has to be released at the end.
 */
#include "platform/netmodel/dynamic_assignment.h"

#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

CVehicleType* addType(CNetworkBase& net, uint32_t number, double a, double b, double c) {
  auto type = net.GetVehicleTypeManager().New(number);
  type->costCoeffTime = a;
  type->costCoeffDist = b;
  type->costCoeffLinkCost = c;
  // Taken before the move, which leaves the unique pointer empty; the network owns the type from
  // then on.
  CVehicleType* raw = type.get();
  net.InsertObject(std::move(type), "");
  return raw;
}

TEST(DynamicAssignmentModel, SettingsAndMatricesWriteAndReadBack) {
  CNetworkBase original;
  CDynamicAssignment& settings = original.GetDynamicAssignment();
  settings.useDynAssign = true;
  settings.useMatrices = true;
  settings.evalInt = 900;
  settings.costFile = "assignment.bew";
  settings.smoothMethod = DynAssignSmoothingFixedFactor;
  settings.routeGuid2Strategy = 2;
  auto demand = original.GetManager<CDynAssignDemand>().New(4);
  demand->matrixFile = "morning.fma";
  demand->fromTm = 1800.0;
  demand->toTm = 5400.0;
  original.InsertObject(std::move(demand), "");

  std::string tmpl = (fs::temp_directory_path() / "zolvan_dynassign_XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, hence the writable string; a folder of its own keeps
  // parallel runs apart.
  const fs::path dir = mkdtemp(tmpl.data());
  original.Write((dir / "assignment.inpx").string());
  CNetworkBase back;
  back.Read((dir / "assignment.inpx").string());

  const CDynamicAssignment& read = back.GetDynamicAssignment();
  EXPECT_TRUE(read.UseDynamicAssignment());
  EXPECT_EQ(read.evalInt, 900);
  EXPECT_EQ(read.GetCostFileName().GetFilename(), L"assignment.bew");
  // The path file was never set, so it has to come back empty and not with some default name.
  EXPECT_TRUE(read.GetPathFileName().IsEmpty());
  EXPECT_EQ(read.smoothMethod, DynAssignSmoothingFixedFactor);
  EXPECT_EQ(read.routeGuid2Strategy, 2);
  const CDynAssignDemand* demandBack = back.GetManager<CDynAssignDemand>().GetNoThrow(4);
  ASSERT_NE(demandBack, nullptr);
  EXPECT_EQ(demandBack->GetMatrixFile().GetFilename(), L"morning.fma");
  EXPECT_DOUBLE_EQ(demandBack->fromTm, 1800.0);
  EXPECT_DOUBLE_EQ(demandBack->toTm, 5400.0);
  fs::remove_all(dir);
}

TEST(DynamicAssignmentModel, EvaluationIntervalsCoverThePeriod) {
  CDynamicAssignment settings;
  settings.evalInt = 600;
  EXPECT_EQ(settings.GetNumberOfEvalTimeIntervals(3600), 6u);
  // A started interval counts in full: 3601 is six times 600 with 1 left over, which gives 7.
  EXPECT_EQ(settings.GetNumberOfEvalTimeIntervals(3601), 7u);
  EXPECT_EQ(settings.GetNumberOfEvalTimeIntervals(0), 0u);
}

// Types with equal cost coefficients share a set unless a lane is closed to
// one of them and open to the other.
TEST(VehicleTypeSets, GroupTypesWithEqualCostsAndClosures) {
  CNetworkBase net;
  addType(net, 100, 1.0, 0.0, 0.0);
  addType(net, 200, 1.0, 0.5, 0.0);
  addType(net, 300, 1.0, 0.0, 0.0);
  addType(net, 400, 1.0, 0.0, 0.0);
  auto busClass = net.GetVehicleClassManager().New(30);
  // Type 400 is alone in this class, so closing the lane to the class separates it from 100 and
  // 300, whose costs are the same.
  busClass->vehTypes = {400};
  net.InsertObject(std::move(busClass), "");
  auto link = net.GetLinkManager().New(1);
  link->polyline.points = {{0, 0, 0}, {100, 0, 0}};
  link->AddLane(3.5);
  link->GetLane(1)->blockedVehClasses = {30};
  net.InsertObject(std::move(link), "");

  ErzeugeFahrzeugtypmengen(net);
  // Types 100 and 300 share set 1, 200 gets set 2 for its distance coefficient, and 400 gets set 3
  // for the closed lane. Set numbers start at 1, so 0 can mean that a type is in no set, as for
  // the unknown 999.
  ASSERT_EQ(AlleFahrzeugtypmengen().size(), 3u);
  EXPECT_EQ(FahrzeugmengeFztypNr(100), 1u);
  EXPECT_EQ(FahrzeugmengeFztypNr(300), 1u);
  EXPECT_EQ(FahrzeugmengeFztypNr(200), 2u);
  EXPECT_EQ(FahrzeugmengeFztypNr(400), 3u);
  EXPECT_EQ(FahrzeugmengeFztypNr(999), 0u);
  ASSERT_NE(FahrzeugmengeNr(2), nullptr);
  EXPECT_DOUBLE_EQ(FahrzeugmengeNr(2)->b, 0.5);
  EXPECT_EQ(FahrzeugmengeNr(4), nullptr);
  FahrzeugtypmengenFreigeben();
  EXPECT_TRUE(AlleFahrzeugtypmengen().empty());
}

}  // namespace
