/*
 * Checks the values that edges carry between simulation intervals and runs: measured travel times,
 * their smoothing, queue detection, costs, closures and the measures of convergence. Most tests
 * use TwoNodes, a small graph whose edges have two interval records, and set the inputs on the
 * edges directly. In a record the new value and count come from the current run and the old ones
 * from the run before, with a shift between them. Where a value is written depends on the
 * process-wide value mode, which the fixture resets around each test.
 */
#include "assignment/edge_values.h"

#include "simdata/movement_services.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/post_assert.h"
#include "tests/kernel/corridor_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace zolvan::assignment {
namespace {

// The lowest finite double, which the convergence measures return when no edge took part in the
// maximum.
constexpr double kNoChange = -std::numeric_limits<double>::max();

// Two nodes, an edge each way and a turn at node 2 joining them.
struct TwoNodes {
  TwoNodes() {
    graph.AddNode(1);
    graph.AddNode(2);
    // The turn is made from the two edges, so they have to exist first. The records are reset
    // last, so that all three get their two intervals, with indices 0 and 1.
    there = graph.AddEdge(1, 2, {});
    back = graph.AddEdge(2, 1, {});
    uTurn = graph.AddTurn(there, back, {});
    ResetEdgeIntervalRecords(graph, 2);
  }
  // `count` vehicles with `sum` s of travel time left `edge`.
  static void measured(TLink* edge, int32_t count, double sum) {
    edge->vehicleCount = count;
    edge->travelTimeSum = sum;
  }
  NodeGraph graph;
  TLink* there;
  TLink* back;
  TLink* uTurn;
};

// The value mode is process-wide, and a run leaves it where its last
// route-guidance interval put it: every test starts and leaves with mode 0.
class EdgeValues : public ::testing::Test {
 protected:
  EdgeValues() { SetLinkValueMode(0, 0); }
  ~EdgeValues() override { SetLinkValueMode(0, 0); }
};

TEST_F(EdgeValues, MeasurementAndSmoothingAtAnIntervalBoundary) {
  struct Case {
    const char* name;
    double oldValue;
    bool smooth;
    int32_t count;
    double sum;
    double factor;
    double expected;
  };
  // The factor weighs the new measurement: old 20 and mean 60 / 2 = 30 with factor 0.25 give 0.75
  // * 20 + 0.25 * 30 = 22.5. An old value below 0.011 counts as missing and is replaced by the
  // mean, which is why 0.0109 gives 10 while 0.011 gives 5.0055.
  const Case cases[] = {
      {"no vehicles: the missing value", 0.01, true, 0, 0, 0.5, 0.01},
      {"without a cost file the measured mean is taken", 20.0, false, 2, 30.0, 0.5, 15.0},
      {"a known old value is smoothed", 20.0, true, 2, 60.0, 0.25, 0.75 * 20.0 + 0.25 * 30.0},
      {"an old value of exactly 0.011 counts as known", 0.011, true, 1, 10.0, 0.5, 0.5 * 0.011 + 0.5 * 10.0},
      {"an old value below 0.011 is not smoothed", 0.0109, true, 1, 10.0, 0.5, 10.0},
      {"nobody measured: the old value stays", 20.0, true, 0, 0, 0.5, 20.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoNodes g;
    // Interval 1 is used so that interval 0 can show that the other record is left alone.
    g.there->intervalRecords[1].oldValue = c.oldValue;
    TwoNodes::measured(g.there, c.count, c.sum);
    SetEdgeValuesFromSimulation(g.graph, 1, c.smooth, c.factor);
    EXPECT_DOUBLE_EQ(g.there->intervalRecords[1].newValue, c.expected);
    // In mode 0 the result goes to the edge's current value as well as to the record.
    EXPECT_DOUBLE_EQ(g.there->currentValue, c.expected);
    EXPECT_EQ(g.there->intervalRecords[1].newCount, static_cast<uint32_t>(c.count));
    // A mean of -1 stands for no measurement, as 0 could be read as a travel time.
    EXPECT_DOUBLE_EQ(g.there->meanTravelTime, c.count > 0 ? c.sum / c.count : -1.0);
    // The other interval is untouched.
    EXPECT_EQ(g.there->intervalRecords[0].newCount, kNoEdgeCount);
  }
}

TEST_F(EdgeValues, QueueDetectionRaisesTheValueByVehiclesStillOnTheEdge) {
  corridortest::CorridorRun run(CarFollowingModelTypeW99, 500.0);
  TwoNodes g;
  // The edge covers the link from 0 to 500 m, so all three cars stand within its segments and are
  // told apart by route and entry time.
  g.there->segments = {{run.link, 0.0, 500.0}};
  TListeLinks onEdge{g.there};
  TListeLinks elsewhere{g.back};
  auto place = [&](double position, TListeLinks* route, double entry) {
    kernel::TFahrzeug* car = run.addCar(position, 0.0, 0.0);
    car->simVehicle->routePosition = route;
    car->simVehicle->routeChoice.edit().pathEdgeEntryTime = entry;
  };
  place(100.0, &onEdge, 40.0);     // 60 s on the edge
  place(200.0, &onEdge, 10.0);     // entered before the last measured entry
  place(300.0, &elsewhere, 0.0);   // on the links, but on another edge
  // Time on the edge is counted up to this moment: the first car has 100 - 40 = 60 s. The second
  // would give 90 s but entered at 10, before the latest measured entry at 20, and the third would
  // give 100 s but follows another edge.
  kernel::setSimulationTime(100.0);
  g.there->latestEntryTime = 20.0;

  double value = 0.01;
  StauErkennung(g.there, value);
  EXPECT_DOUBLE_EQ(value, 60.0);
  // The queue can raise a value but not lower it, so 75 stays above the 60 s found.
  value = 75.0;
  StauErkennung(g.there, value);
  EXPECT_DOUBLE_EQ(value, 75.0);

  struct Case {
    const char* name;
    double oldValue;
    double expected;
  };
  // With no vehicle measured, the 60 s from the queue take the place of the mean. An old value of
  // 40 and a factor of 0.5 then give 50.
  const Case cases[] = {
      {"no cost file value: the queue value is taken", 0.01, 60.0},
      {"queue equal to the old value: the old value stays", 60.0, 60.0},
      {"a longer queue is smoothed", 40.0, 0.5 * 40.0 + 0.5 * 60.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g.there->intervalRecords[0].oldValue = c.oldValue;
    TwoNodes::measured(g.there, 0, 0.0);
    SetEdgeValuesFromSimulation(g.graph, 0, true, 0.5);
    EXPECT_DOUBLE_EQ(g.there->queueValue, 60.0);
    EXPECT_DOUBLE_EQ(g.there->intervalRecords[0].newValue, c.expected);
    // The queue supplies a value but no count; the car is still on the edge and has not been
    // measured.
    EXPECT_EQ(g.there->intervalRecords[0].newCount, 0u);
  }
  const std::uint64_t before = ZUtils::GetAssertReportCount();
  // A null edge is reported once and the call returns.
  StauErkennung(nullptr, value);
  EXPECT_EQ(ZUtils::GetAssertReportCount(), before + 1);
  // The simulation time outlives the test, so it is set back for those that follow.
  kernel::setSimulationTime(0.0);
}

TEST_F(EdgeValues, SmoothingFactorByMethod) {
  struct Case {
    const char* name;
    int32_t method;
    int32_t offset;
    int32_t runIndex;
    double expected;
    int asserts;
  };
  // Successive averages give 1 / (offset + run index + 1): 1 / (0 + 2 + 1) is a third and 1 / (3 +
  // 0 + 1) is 0.25. The fixed factor ignores both numbers, and an unknown method gives 0 with one
  // report.
  const Case cases[] = {
      {"successive averages, third run", DynAssignSmoothingSuccessiveAverages, 0, 2, 1.0 / 3.0, 0},
      {"successive averages with an offset", DynAssignSmoothingSuccessiveAverages, 3, 0, 0.25, 0},
      {"fixed factor", DynAssignSmoothingFixedFactor, 5, 7, 0.2, 0},
      {"unknown method", 7, 0, 0, 0.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDynamicAssignment settings;
    settings.smoothMethod = static_cast<DynAssignSmoothing>(c.method);
    // Set in every case, so the rows with successive averages also show that it plays no part
    // there.
    settings.smoothFactor = 0.2;
    settings.msaOffset = c.offset;
    const std::uint64_t before = ZUtils::GetAssertReportCount();
    EXPECT_DOUBLE_EQ(LinkEval_GetInternalSmoothingFactor(settings, c.runIndex), c.expected);
    EXPECT_EQ(ZUtils::GetAssertReportCount(), before + c.asserts);
  }
}

TEST_F(EdgeValues, ResetShiftAndPrepareKeepTheirOrder) {
  TwoNodes g;
  for (TLink* e : {g.there, g.back, g.uTurn}) {
    ASSERT_EQ(e->intervalRecords.size(), 2u);
    EXPECT_DOUBLE_EQ(e->intervalRecords[1].oldValue, 0.01);
    EXPECT_EQ(e->intervalRecords[1].oldCount, kNoEdgeCount);
  }
  // The order is old value, new value, old count, new count. The shift moves 12.5 and 7 to the old
  // side and drops 3.0 and 2; the new side starts again at 0.01 and 0.
  g.uTurn->intervalRecords[1] = {3.0, 12.5, 2, 7};
  ShiftEdgeIntervalRecords(g.graph);
  const TEdgeIntervalRecord& r = g.uTurn->intervalRecords[1];
  EXPECT_DOUBLE_EQ(r.oldValue, 12.5);
  EXPECT_EQ(r.oldCount, 7u);
  EXPECT_EQ(r.newCount, 0u);
  EXPECT_DOUBLE_EQ(r.newValue, 0.01);

  g.uTurn->vehicleCount = 4;
  g.uTurn->travelTimeSum = 9.0;
  g.uTurn->latestEntryTime = 33.0;
  // This clears what the edge gathers while vehicles run; the interval records are a separate
  // matter, handled by the shift.
  PrepareNewEdgeEvaluation(g.graph);
  EXPECT_EQ(g.uTurn->vehicleCount, 0);
  EXPECT_DOUBLE_EQ(g.uTurn->travelTimeSum, 0.0);
  EXPECT_DOUBLE_EQ(g.uTurn->latestEntryTime, 0.0);
}

TEST_F(EdgeValues, ValuesFromIntervalAndLengthGoWhereTheModePoints) {
  SetLinkValueMode(0, 0);
  TwoNodes g;
  g.there->length = 120.0;
  g.there->intervalRecords[1].newValue = 17.0;
  SetEdgeValuesFromInterval(g.graph, 1);
  EXPECT_DOUBLE_EQ(g.there->currentValue, 17.0);
  // With a first argument of 1, values go to the route guidance slot named by the second. The
  // length therefore lands in slot 1, while slot 0 and the current value keep what they had.
  SetLinkValueMode(1, 1);
  SetEdgeValuesToLength(g.graph);
  EXPECT_DOUBLE_EQ(g.there->routeGuidanceValue[1], 120.0);
  EXPECT_DOUBLE_EQ(g.there->routeGuidanceValue[0], 0.01);
  EXPECT_DOUBLE_EQ(g.there->currentValue, 17.0);
}

TEST_F(EdgeValues, CostsWeighTravelTimeLengthLinkCostAndSurcharges) {
  CNetwork network;
  auto owned = network.GetLinkManager().New(4);
  // The raw pointer is taken before `owned` is moved from, since the segments below need the link
  // after the manager has it.
  CLink* link = owned.get();
  link->surcharge1 = 1.5;
  network.GetLinkManager().Insert(std::move(owned));

  TwoNodes g;
  // One link run over twice: its surcharge counts twice.
  g.there->segments = {{link, 0.0, 10.0}, {link, 20.0, 30.0}};
  g.there->length = 100.0;
  g.there->linkCost = 4.0;
  g.there->intervalRecords[1].oldValue = 30.0;
  // The factors weigh time, length and link cost in that order. The two passes over the link add 2
  // * 1.5 = 3, so the sum is 3 + 60 + 50 + 12 = 125. With the last argument true the length
  // replaces the travel time, and the sum is 3 + 200 + 50 + 12 = 265.
  CalculateEdgeCosts(g.graph, 1, 2.0, 0.5, 3.0, false);
  EXPECT_DOUBLE_EQ(g.there->currentValue, 3.0 + 2.0 * 30.0 + 0.5 * 100.0 + 3.0 * 4.0);
  CalculateEdgeCosts(g.graph, 1, 2.0, 0.5, 3.0, true);
  EXPECT_DOUBLE_EQ(g.there->currentValue, 3.0 + 2.0 * 100.0 + 0.5 * 100.0 + 3.0 * 4.0);
  EXPECT_DOUBLE_EQ(g.back->currentValue, 0.0);
}

TEST_F(EdgeValues, ClosureForAVehicleTypeSet) {
  TwoNodes g;
  // The three edges stand for the three sources of a closure: a list of sets, a closure for
  // everybody and a flag left over from an earlier set.
  g.there->closedSets = {2, 5};
  g.back->closed = 1;
  g.uTurn->closedForCurrentSet = 1;
  SetVehicleTypeSetClosure(g.graph, 0);
  EXPECT_EQ(g.there->closedForCurrentSet, 0);
  EXPECT_EQ(g.back->closedForCurrentSet, 0);
  EXPECT_EQ(g.uTurn->closedForCurrentSet, 1) << "set 0 changes nothing";
  // Set 5 is on the list of `there`, and `back` is closed for any set. `uTurn` has neither reason,
  // so its leftover flag is cleared.
  SetVehicleTypeSetClosure(g.graph, 5);
  EXPECT_EQ(g.there->closedForCurrentSet, 1);
  EXPECT_EQ(g.back->closedForCurrentSet, 1);
  EXPECT_EQ(g.uTurn->closedForCurrentSet, 0);
  SetVehicleTypeSetClosure(g.graph, 3);
  EXPECT_EQ(g.there->closedForCurrentSet, 0);
}

TEST_F(EdgeValues, RouteGuidanceValuesOnlyRiseWhileNobodyIsMeasured) {
  SetLinkValueMode(1, 1);
  TwoNodes g;
  // The mode picks slot 1, so count and sum are read there: 10 / 2 gives 5, and slot 0 stays at
  // the missing value.
  g.there->routeGuidanceCount[1] = 2;
  g.there->routeGuidanceSum[1] = 10.0;
  g.back->routeGuidanceValue[1] = 40.0;
  SetRouteGuidanceEdgeValues(g.graph);
  EXPECT_DOUBLE_EQ(g.there->routeGuidanceValue[1], 5.0);
  EXPECT_DOUBLE_EQ(g.there->routeGuidanceValue[0], 0.01);
  EXPECT_DOUBLE_EQ(g.back->routeGuidanceValue[1], 40.0) << "no measurement keeps the value";
  g.there->routeGuidanceCount[1] = 1;
  g.there->routeGuidanceSum[1] = 3.0;
  SetRouteGuidanceEdgeValues(g.graph);
  EXPECT_DOUBLE_EQ(g.there->routeGuidanceValue[1], 3.0) << "a measurement may lower it";
}

TEST_F(EdgeValues, ConvergenceMeasures) {
  NodeGraph empty;
  EXPECT_EQ(GetMaxEdgeValueChange(empty), kNoChange);
  EXPECT_EQ(GetMaxRelativeEdgeValueChange(empty, 0.0), kNoChange);

  TwoNodes g;
  // The reset left the new counts at kNoEdgeCount. The shift makes them the old ones and puts 0 in
  // their place, so the difference is the full kNoEdgeCount.
  ShiftEdgeIntervalRecords(g.graph);
  // Without a cost file the old counts are "none": nothing has converged.
  EXPECT_DOUBLE_EQ(GetMaxEdgeValueChange(g.graph), static_cast<double>(kNoEdgeCount));
  for (TLink* e : {g.there, g.back, g.uTurn}) e->intervalRecords.assign(2, {1.0, 1.0, 0, 0});
  g.there->length = 50.0;
  g.back->length = 200.0;
  // This change is measured on counts, not on values: 9 to 3 is 6, against 1 in `back`. The
  // relative measure uses the values, with |20 - 10| / 10 = 1 here and |12 - 10| / 10 = 0.2 in
  // `back`.
  g.there->intervalRecords[0] = {10.0, 20.0, 9, 3};
  g.back->intervalRecords[1] = {10.0, 12.0, 3, 4};
  EXPECT_DOUBLE_EQ(GetMaxEdgeValueChange(g.graph), 6.0);
  g.uTurn->length = 0.0;
  g.uTurn->intervalRecords[0] = {0.01, 0.01, 0, 0};
  g.uTurn->intervalRecords[1] = {0.01, 0.01, 0, 0};
  EXPECT_DOUBLE_EQ(GetMaxRelativeEdgeValueChange(g.graph, 0.0), 1.0);
  // The second argument is a minimum length: at 100 the 50 m edge drops out and the 200 m edge
  // decides with 0.2. At 1000 no edge is left, which gives kNoChange.
  EXPECT_DOUBLE_EQ(GetMaxRelativeEdgeValueChange(g.graph, 100.0), 0.2);
  EXPECT_EQ(GetMaxRelativeEdgeValueChange(g.graph, 1000.0), kNoChange);
}

TEST_F(EdgeValues, TheValueModeAddressesOneValue) {
  TLink edge;
  SetLinkValueMode(1, 0);
  SetLinkWert(&edge, 8.0);
  EXPECT_DOUBLE_EQ(edge.routeGuidanceValue[0], 8.0);
  EXPECT_DOUBLE_EQ(GetLinkWert(&edge), 8.0);
  const std::uint64_t before = ZUtils::GetAssertReportCount();
  // Mode 2 addresses no value: reading gives 0 and writing changes nothing. The calls from here on
  // post three reports in all.
  SetLinkValueMode(2, 0);
  EXPECT_DOUBLE_EQ(GetLinkWert(&edge), 0.0);
  SetLinkWert(&edge, 9.0);
  EXPECT_DOUBLE_EQ(GetLinkWert(nullptr), 0.0);
  EXPECT_EQ(ZUtils::GetAssertReportCount(), before + 3);
  EXPECT_DOUBLE_EQ(edge.currentValue, 0.01);
}

}  // namespace
}  // namespace zolvan::assignment
