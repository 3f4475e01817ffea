/*
 * Tests how matrix volumes and path volumes become vehicle inputs, and how inputs and routing
 * decisions are created together as one undoable step. A zone's matrix volume is split over its
 * lots in proportion to the path volume leaving each, while the types' shares go into compositions
 * that several lots can use. Further tests run the whole creation with one condition missing at a
 * time, and then through its dialog, to check that a refused run leaves no inputs or decisions.
 * Path volumes and matrix volumes have to be set before the creation, which works from both.
 */
#include "assignment/static_routing.h"

#include "assignment/dynamic_data_handler.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "tests/assignment/path_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zolvan::assignment {
namespace {

class StaticRoutingTest : public testing::PathFixture {
 protected:
  // A path from `from` to lot 20 with the given volume per interval.
  void pathWithVolumes(uint32_t from, const std::vector<double>& volumes) {
    // The lot must already have a path set with destination 20, because both lookup results are
    // used directly. The edge is the same for each call, so only the lot and the volumes tell the
    // paths apart.
    TWeg* p = WegAnhaengen(pathSets().FindLot(from)->FindDestination(20)->paths, path({edge(1, 2, 10.0)}));
    // Sized first, so that the indexed writes below are in range.
    p->intervals.resize(volumes.size());
    for (std::size_t i = 0; i < volumes.size(); ++i) p->intervals[i].volume = volumes[i];
  }
  // nth counts from 0 and goes down only on a matching link, because && evaluates nth-- last. With
  // nth = 2, two inputs on the link are passed over and the third is returned. Null means that the
  // link has too few.
  const CVehicleInput* inputOnLotLink(const CLink* link, std::size_t nth = 0) {
    for (const CVehicleInput& input : net.GetManager<CVehicleInput>())
      if (input.GetLink() == link && nth-- == 0) return &input;
    return nullptr;
  }
};

// Zone 1 holds lots 10 and 40, zone 2 lots 20 and 30; the matrix has 30
// trips of type 100 and 10 of type 200 from zone 1 in the first 10 minutes.
TEST_F(StaticRoutingTest, ZoneVolumeIsSplitOverItsLotsByPathVolume) {
  // Lot 40 has no zone until this line. Without it the lot would get no input and zone 1 would
  // have nothing to split.
  lot40->zone.Set(net.GetManager<CZone>().GetNoThrow(1));
  pathWithVolumes(10, {6.0, 0.0});
  pathWithVolumes(40, {2.0, 5.0});
  MatrixVolumeHandler matrices(net);
  // Both calls add to the same storage, so zone 1 has 30 + 10 = 40 vehicles from 0 to 600.
  matrices.GetZoneVolumeStorage(1, 0, 600)->AddVolume(100, 30.0);
  matrices.GetZoneVolumeStorage(1, 0, 600)->AddVolume(200, 10.0);
  std::size_t created = 0;
  ASSERT_TRUE(createVehicleInputs(net, pathSets(), matrices, {0, 600}, 600, 0.0, created));
  EXPECT_EQ(created, 4u) << "every lot with a zone, with or without volumes";
  const CTimeIntervalSet* intervals = net.GetManager<CTimeIntervalSet>().GetNoThrow(1);
  ASSERT_NE(intervals, nullptr);
  ASSERT_EQ(intervals->GetNumIntervals(), 2u);
  EXPECT_EQ(intervals->GetTimeInterval(2)->GetStart(), 600.0);
  struct Row {
    const char* why;
    const CLink* link;
    std::size_t nth;
    std::vector<double> volumes;  // veh/h per volume record
  };
  const Row rows[] = {
      {"lot 10 carries 6 of the zone's 8 path vehicles: 3600 / 600 x 6 / 8 x 40", link1, 0, {180.0}},
      {"lot 40 the other 2; its second interval has no matrix volume", link2, 2, {60.0}},
      {"a lot of a zone without matrix volume", link2, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const CVehicleInput* input = inputOnLotLink(r.link, r.nth);
    ASSERT_NE(input, nullptr);
    std::vector<double> volumes;
    for (const auto& volume : input->timeIntVehVols) {
      volumes.push_back(volume->volume);
      EXPECT_EQ(volume->volType, InputVolumeTypeExact);
    }
    // Doubles can be compared exactly here because the shares 6 / 8 and 2 / 8 have exact binary
    // values: 6 x 0.75 x 40 = 180 and 6 x 0.25 x 40 = 60.
    EXPECT_EQ(volumes, r.volumes);
  }
  ASSERT_EQ(net.GetManager<CVehicleComposition>().Size(), 1u) << "both lots of zone 1 share one composition";
  const CVehicleComposition& composition = *net.GetManager<CVehicleComposition>().begin();
  ASSERT_EQ(composition.relFlows.size(), 2u);
  // 30 / 40, and 10 / 40 for the other type. The shares come from the zone's matrix volume and not
  // from the path volumes, so they are equal for lots 10 and 40.
  EXPECT_DOUBLE_EQ(composition.relFlows[0]->relFlow, 0.75);
  EXPECT_DOUBLE_EQ(composition.relFlows[1]->relFlow, 0.25);
}

TEST_F(StaticRoutingTest, CompositionsCarryEachLotsDesiredSpeedsPerType) {
  lot40->zone.Set(net.GetManager<CZone>().GetNoThrow(1));
  pathWithVolumes(10, {6.0});
  pathWithVolumes(40, {2.0});
  auto speeds = net.GetDesSpeedDistributionManager().New(50);
  CDesSpeedDistribution* rawSpeeds = speeds.get();
  net.InsertObject(std::move(speeds), "");
  auto cars = net.GetVehicleClassManager().New(1);
  cars->vehTypes = {100};
  CVehicleClass* rawCars = cars.get();
  net.InsertObject(std::move(cars), "");
  // Covers type 100 only. The type shares of both lots stay 0.75 and 0.25, but lots can use one
  // composition only if their desired speeds agree too, so this line turns one composition into
  // two.
  lot40->AddVehClassDesSpeed(rawCars, rawSpeeds);
  MatrixVolumeHandler matrices(net);
  matrices.GetZoneVolumeStorage(1, 0, 600)->AddVolume(100, 30.0);
  matrices.GetZoneVolumeStorage(1, 0, 600)->AddVolume(200, 10.0);
  std::size_t created = 0;
  ASSERT_TRUE(createVehicleInputs(net, pathSets(), matrices, {0}, 600, 0.0, created));
  EXPECT_EQ(net.GetManager<CVehicleComposition>().Size(), 2u) << "equal shares, but other desired speeds";
  struct Row {
    const char* why;
    const CLink* link;
    std::size_t nth;
    const CDesSpeedDistribution* carSpeeds;
  };
  const Row rows[] = {
      {"lot 10 names no desired speeds", link1, 0, nullptr},
      {"lot 40 sends its cars off at its own", link2, 2, rawSpeeds},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const CVehicleInput* input = inputOnLotLink(r.link, r.nth);
    ASSERT_NE(input, nullptr);
    ASSERT_EQ(input->timeIntVehVols.size(), 1u);
    // Taken from the input's own record, since the network now holds two compositions.
    const CVehicleComposition* composition = input->timeIntVehVols[0]->vehComp.get();
    ASSERT_NE(composition, nullptr);
    ASSERT_EQ(composition->relFlows.size(), 2u);
    // Index 0 is type 100 and index 1 type 200, in line with the shares 0.75 and 0.25 in the test
    // above.
    EXPECT_EQ(composition->relFlows[0]->GetDesSpeedDistribution(), r.carSpeeds);
    EXPECT_EQ(composition->relFlows[1]->GetDesSpeedDistribution(), nullptr) << "type 200 is in no class of the lot";
  }
}

TEST_F(StaticRoutingTest, AnInputVolumeNeedsAllThreeVolumes) {
  struct Row {
    const char* why;
    double lv, zv, zm;
    std::optional<double> expected;
  };
  const Row rows[] = {
      {"all present", 1.0, 4.0, 20.0, 3600.0 / 900.0 * 0.25 * 20.0},
      {"no path volume of the lot", 0.0, 4.0, 20.0, std::nullopt},
      {"no path volume of the zone", 1.0, 0.0, 20.0, std::nullopt},
      {"no matrix volume", 1.0, 4.0, 0.0, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The interval from 300 to 1200 lasts 900 s, so the first row gives 4 x 1 / 4 x 20 = 20 veh/h.
    // The start is not 0, so using the end as the length would show: it would give 15. A zero in
    // one of the three volumes gives an empty optional, not a volume of 0.
    EXPECT_EQ(StaticInputVolume(300.0, 1200.0, r.lv, r.zv, r.zm), r.expected);
  }
}


// The assignment's demand: one matrix whose composition holds type 100.
void addDemand(CNetwork& net) {
  auto composition = net.GetManager<CVehicleComposition>().New(50);
  composition->AddRelFlow(net.GetVehicleTypeManager().GetNoThrow(100), nullptr, 1.0);
  CVehicleComposition* raw = composition.get();
  net.GetManager<CVehicleComposition>().Insert(std::move(composition));
  auto demand = net.GetManager<CDynAssignDemand>().New(1);
  demand->vehComp.Set(raw);
  net.GetManager<CDynAssignDemand>().Insert(std::move(demand));
  net.GetDynamicAssignment().useMatrices = true;
  net.GetSimulation().simPeriod = 1200;
}

// One call of CreateStaticRouting with its expected result in the last member. Each refused case
// differs from the successful one in a single value, so the refusal can be traced to it.
struct CreationCase {
  // Also becomes the test's name, for which GoogleTest allows only letters, digits and
  // underscores.
  const char* why;
  bool matrices;
  bool paths;
  uint32_t pathFileIntervals;
  bool made;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StaticRoutingCreationTest : public StaticRoutingTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(StaticRoutingCreationTest, IsOneUndoStepKeptOnlyWithDecisions) {
  const CreationCase& r = GetParam();
  addDemand(net);
  // Has to follow addDemand, which switches matrices on.
  net.GetDynamicAssignment().useMatrices = r.matrices;
  if (r.paths) pathWithVolumes(10, {6.0, 0.0});
  MatrixVolumeHandler matrices(net);
  matrices.GetZoneVolumeStorage(1, 0, 600)->AddVolume(100, 30.0);
  // Read after the setup, so that the comparison below covers only what CreateStaticRouting adds.
  const std::size_t undoBefore = net.GetCommandProcessor().GetUndoCount();
  EXPECT_EQ(CreateStaticRouting(net, pathSets(), r.pathFileIntervals, matrices), r.made);
  const std::size_t decisions = net.GetManager<CVehicleRoutingDecisionStatic>().Size();
  const std::size_t inputs = net.GetManager<CVehicleInput>().Size();
  // In the case without paths the matrix volume is there, but inputs alone are not kept: with no
  // decision, no inputs and no undo step may remain.
  if (!r.made) {
    EXPECT_EQ(decisions, 0u);
    EXPECT_EQ(inputs, 0u);
    EXPECT_EQ(net.GetCommandProcessor().GetUndoCount(), undoBefore);
    return;
  }
  EXPECT_EQ(decisions, 1u) << "one class at the one lot with a path";
  // Lots 10, 20 and 30 get inputs, with or without path volume. Lot 40 has no zone in this test
  // and gets none.
  EXPECT_EQ(inputs, 3u);
  ASSERT_EQ(net.GetCommandProcessor().GetUndoCount(), undoBefore + 1);
  // One undo has to take back inputs and decisions together, which would fail if they were
  // recorded as separate steps.
  ASSERT_TRUE(net.GetCommandProcessor().Undo());
  EXPECT_EQ(net.GetManager<CVehicleRoutingDecisionStatic>().Size(), 0u);
  EXPECT_EQ(net.GetManager<CVehicleInput>().Size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaticRoutingCreationTest,
    ::testing::Values(CreationCase{"InputsDecisionsAndRoutes", true, true, 2, true},
                      CreationCase{"MatricesSwitchedOff", false, true, 2, false},
                      CreationCase{"NoPathsNothingIsKept", true, false, 2, false},
                      CreationCase{"PathFileWithoutIntervals", true, true, 0, false}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.why); });

TEST_F(StaticRoutingTest, TheMenuCommandCreatesNothingWhenItsDialogIsNotConfirmed) {
  addDemand(net);
  pathWithVolumes(10, {6.0, 0.0});
  // A copy, so that a change to the stored parameters shows up in the comparison below.
  const CReduceRoutesParameter before = GetReduceRoutesParameter();
  struct Row {
    const char* why;
    ZUILogic::ReduceRoutesDialogShow show;
    std::size_t assertions;
  };
  const Row rows[] = {
      {"cancelled", [](ZUI::CReduceRoutesParameterDlg& dialog) {
         // Flips the flag in the working copy, so writing the copy back in spite of the cancel
         // would make the comparison fail.
         dialog.GetWorkingCopy().reduceRoutes = !dialog.GetWorkingCopy().reduceRoutes;
         return 2;
       }, 0},
      {"the dialog throws", [](ZUI::CReduceRoutesParameterDlg&) -> int { throw std::runtime_error("no screen"); }, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Cleared so that the count below belongs to this row alone.
    reports_.clear();
    CDynamicAssignmentDynamicDataHandlerImpl handler(net, pathSets(), nullptr);
    // An exception from the dialog must not leave this call. It ends in one report and false, the
    // same result as a cancelled dialog, which reports nothing.
    EXPECT_FALSE(CreateStaticRoutingDlg(net, handler, r.show));
    EXPECT_EQ(reports_.size(), r.assertions);
    EXPECT_EQ(GetReduceRoutesParameter().reduceRoutes, before.reduceRoutes) << "the parameters stay";
    EXPECT_EQ(net.GetManager<CVehicleInput>().Size(), 0u);
    EXPECT_EQ(net.GetManager<CVehicleRoutingDecisionStatic>().Size(), 0u);
  }
}

}  // namespace
}  // namespace zolvan::assignment
