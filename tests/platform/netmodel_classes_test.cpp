/*
 * Runs the network's object classes through their attribute tables, managers and per-type lookups.
 * Two table-driven tests name attributes by text and push each row through set and undo on an
 * example network; others query default-constructed objects, distributions, time intervals and
 * vehicle-class rules directly. Reading is covered from both sides: a written network must come
 * back equal, and a failed read must report its error and leave the target network as it was. The
 * last test covers the length a polyline remembers while its points change. Expected values are
 * mostly texts, so a row must spell a value exactly as the attribute prints it.
 */
#include "example_networks.h"

#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_file_error.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/random_number_generator.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// Ends in a slash because the file names of the broken-reference table are appended to it
// directly.
const std::string kBroken = std::string(ZOLVAN_TEST_DATA_DIR) + "/platform/broken/";

// One attribute change to try. The object is given as a function of the network, not as a pointer,
// so the lookup happens when the row runs, and items owned by another object can be reached as
// easily as numbered ones.
struct Row {
  const char* why;
  std::function<CAttrObject&(CNetworkBase&)> object;
  const char* attribute;
  // Must be in the form AttValueText prints, since the text read back is compared with it
  // literally: "0.25" and not ".25". It must also differ from the value the example network starts
  // with.
  const char* newText;
};

// Get, set through an undoable command, undo: for every class.
void checkRows(CNetworkBase& net, const std::vector<Row>& rows) {
  // Rows share one network but do not depend on each other, because each ends with an undo. Two
  // rows on vehicle type 100, for example, both start from the values the builder gave it.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The reference is fetched once and used across the set and the undo, so both have to work on
    // the object in place and not replace it.
    CAttrObject& obj = r.object(net);
    const std::string before = obj.AttValueText(r.attribute);
    // Without this check, a row whose text equals the present value would pass even if setting did
    // nothing. Like the other ASSERT lines here, a failure leaves this function, so the remaining
    // rows are not run.
    ASSERT_NE(before, r.newText) << "the row must change the value";
    ASSERT_TRUE(net.SetAttValue(obj, r.attribute, std::string_view(r.newText)));
    EXPECT_EQ(obj.AttValueText(r.attribute), r.newText);
    // One undo must be enough: SetAttValue is expected to put a single command on the stack for
    // one attribute change.
    ASSERT_TRUE(net.GetCommandProcessor().Undo());
    EXPECT_EQ(obj.AttValueText(r.attribute), before);
  }
}

// Makes the lookup for an object that a manager knows by number. The number is captured by value
// because the returned function is called long after this call has ended. T cannot be deduced and
// has to be named at the call.
template <class T>
std::function<CAttrObject&(CNetworkBase&)> obj(uint32_t no) {
  return [no](CNetworkBase& n) -> CAttrObject& { return n.GetManager<T>().Get(no); };
}

// Covers plain values, references and lists through the same text interface. References are
// written as the number of the target, as in "link" set to "2", and lists as numbers joined by
// commas, as in "100,200".
TEST(NetModelClasses, AttributesOfDemandAndVehicleObjectsByName) {
  CNetworkBase net;
  CLayout layout;
  BuildCorridorNetwork(net, layout);
  const std::vector<Row> rows = {
      {"vehicle type category", obj<CVehicleType>(100), "category", "3"},
      {"vehicle type reference", obj<CVehicleType>(100), "powerDistr", "1"},
      {"vehicle type driver model file", obj<CVehicleType>(200), "driverModelParamFile", "hgv.txt"},
      {"vehicle class types", obj<CVehicleClass>(10), "vehTypes", "100,200"},
      {"vehicle class colour", obj<CVehicleClass>(20), "useColor", "true"},
      {"model", obj<CModel2D3D>(1), "name", "Saloon"},
      {"model distribution", obj<CModel2D3DDistribution>(2), "name", "Trucks"},
      {"colour distribution", obj<CColorDistribution>(1), "name", "Mixed"},
      {"power distribution", obj<CPowerDistribution>(1), "name", "Engines"},
      {"weight distribution", obj<CWeightDistribution>(1), "name", "Loads"},
      {"occupancy distribution", obj<COccupancyDistribution>(1), "name", "Persons"},
      {"desired speeds", obj<CDesSpeedDistribution>(80), "name", "Limit 80"},
      {"acceleration function", obj<CMaxAccelerationFunction>(1), "name", "Sporty"},
      {"deceleration function", obj<CDesDecelerationFunction>(2), "name", "Gentle"},
      {"time-interval set", obj<CTimeIntervalSet>(1), "name", "Inputs"},
      {"composition", obj<CVehicleComposition>(1), "name", "Mix"},
      {"composition share", [](CNetworkBase& n) -> CAttrObject& {
         // Shares have no manager of their own, so the row goes through composition 1 and takes
         // its second entry; the example network must therefore give that composition at least
         // two.
         return *n.GetManager<CVehicleComposition>().Get(1).relFlows[1];
       }, "relFlow", "0.25"},
      {"input link", obj<CVehicleInput>(1), "link", "2"},
      {"input volume type", [](CNetworkBase& n) -> CAttrObject& {
         return *n.GetManager<CVehicleInput>().Get(1).timeIntVehVols[0];
       }, "volType", "1"},
      {"desired-speed decision", obj<CDesSpeedDecision>(1), "pos", "900"},
      {"data-collection point", obj<CDataCollectionPoint>(1), "pos", "100"},
      {"data-collection measurement", obj<CDataCollectionMeasurement>(1), "dataCollectionPoints", ""},
      {"travel-time measurement", obj<CVehicleTravelTimeMeasurement>(1), "endPos", "400"},
      {"queue counter", obj<CQueueCounter>(1), "pos", "1200"},
  };
  checkRows(net, rows);
}

// Same procedure on the junction network, which is first extended by the objects the rows address
// as number 1.
TEST(NetModelClasses, AttributesOfSignalAndConflictObjectsByName) {
  CNetworkBase net;
  CLayout layout;
  BuildJunctionNetwork(net, layout);
  // New only creates the object; it joins the network when InsertObject takes it over. After the
  // std::move the local pointer is empty, so link and position are filled in before.
  auto stop = net.GetManager<CStopSign>().New(1);
  stop->link.Set(net.GetLinkManager().GetNoThrow(1));
  stop->pos = 100;
  net.InsertObject(std::move(stop), "");
  auto rsa = net.GetManager<CReducedSpeedArea>().New(1);
  rsa->link.Set(net.GetLinkManager().GetNoThrow(3));
  net.InsertObject(std::move(rsa), "");
  auto rule = net.GetManager<CPriorityRule>().New(1);
  rule->link.Set(net.GetLinkManager().GetNoThrow(5));
  // The marker has to be added while the rule is still held here, and the "conflict marker" row
  // relies on it by taking the first element of conflictMarkers.
  rule->AddConflictMarker(net.GetLinkManager().GetNoThrow(7), 0, 150);
  net.InsertObject(std::move(rule), "");
  net.InsertObject(net.GetManager<CTimeDistribution>().New(1), "");

  // The table is built after the insertions, though its functions look up their objects only once
  // checkRows calls them.
  const std::vector<Row> rows = {
      {"controller cycle", obj<CSignalController>(1), "cycleTime", "75"},
      {"controller type", obj<CSignalController>(1), "type", "13"},
      {"signal group", [](CNetworkBase& n) -> CAttrObject& { return *n.GetManager<CSignalController>().Get(1).sigGrps[0]; },
       "amber", "2"},
      {"head group", obj<CSignalHead>(1), "sg", "2"},
      {"head compliance", obj<CSignalHead>(1), "complianceRate", "0.9"},
      {"detector length", obj<CDetector>(2), "length", "2.5"},
      {"routing decision", obj<CVehicleRoutingDecisionStatic>(1), "pos", "30"},
      {"route share", [](CNetworkBase& n) -> CAttrObject& {
         return *n.GetManager<CVehicleRoutingDecisionStatic>().Get(1).routes[0];
       }, "relFlow", "0.5"},
      {"conflict area status", obj<CConflictArea>(1), "status", "2"},
      {"lane conflict", [](CNetworkBase& n) -> CAttrObject& {
         return *n.GetManager<CConflictArea>().Get(1).laneConflicts[0];
       }, "type", "1"},
      {"stop sign", obj<CStopSign>(1), "pos", "150"},
      {"reduced-speed area", obj<CReducedSpeedArea>(1), "length", "25"},
      {"priority rule", obj<CPriorityRule>(1), "pos", "190"},
      {"conflict marker", [](CNetworkBase& n) -> CAttrObject& {
         return *n.GetManager<CPriorityRule>().Get(1).conflictMarkers[0];
       }, "minGapTime", "2.5"},
      {"time distribution", obj<CTimeDistribution>(1), "mean", "12"},
      {"node", obj<CNode>(1), "useForEval", "false"},
  };
  checkRows(net, rows);
  // A reference to an object of another type is refused and changes nothing.
  EXPECT_THROW(net.SetAttValue(net.GetManager<CSignalHead>().Get(1), "sc", std::string_view("9")),
               CannotConvertException);
}

// Checks what an object holds before anyone sets a value. The objects are created without a
// manager or network, so the texts can come from construction alone.
TEST(NetModelClasses, Defaults) {
  struct Default {
    const char* why;
    // Points to one of the locals below, which are declared before the table and so outlive it.
    const CAttrObject* object;
    const char* attribute;
    const char* text;
  };
  CVehicleType type;
  CSignalController sc;
  CSignalGroup group;
  CSignalHead head;
  CConflictArea area;
  CVehicleInputVolume volume;
  CVehicleRoutingDecisionStatic decision;
  CTimeDistribution time;
  CConflictMarker marker;
  const Default rows[] = {
      {"vehicle category car", &type, "category", "1"},
      {"no external driver model", &type, "extDriverModel", "false"},
      {"fixed-time controller", &sc, "type", "1"},
      {"active controller", &sc, "active", "true"},
      {"one controller step per second", &sc, "switchingFrequency", "1"},
      {"normal group", &group, "type", "1"},
      {"head obeyed by all", &head, "complianceRate", "1"},
      {"head for all vehicle types", &head, "allVehTypes", "true"},
      {"conflict area passive", &area, "status", "4"},
      {"stochastic volume", &volume, "volType", "2"},
      {"volume in the first interval", &volume, "timeInt", "1"},
      {"decision for all types", &decision, "allVehTypes", "true"},
      {"normal time distribution", &time, "type", "2"},
      {"marker on all lanes", &marker, "lane", "0"},
  };
  for (const Default& d : rows) {
    SCOPED_TRACE(d.why);
    EXPECT_EQ(d.object->AttValueText(d.attribute), d.text);
  }
}

// Each data point pairs a speed in km/h with the share of vehicles that drive at most that fast,
// and speeds between points are interpolated linearly.
TEST(NetModelClasses, DesiredSpeedQuantilesAndBounds) {
  CDesSpeedDistribution d;
  d.SetDataPoints({{48, 0}, {53, 0.6}, {58, 1}});
  // The bounds follow from the data points, so they are refreshed after the points are set and
  // before their texts are read below.
  d.RefreshBounds();
  struct Q {
    double q;
    double kmh;
  } rows[] = {{0, 48}, {0.3, 50.5}, {0.6, 53}, {0.8, 55.5}, {1, 58}, {-1, 48}, {2, 58}};
  for (const Q& r : rows) {
    SCOPED_TRACE(r.q);
    // The quantile is returned in m/s while the points are in km/h, hence the factor 3.6 and the
    // small tolerance for rounding.
    EXPECT_NEAR(d.QuantileFunction_in_mps(r.q) * 3.6, r.kmh, 1e-9);
  }
  EXPECT_EQ(d.AttValueText(kDesSpeedDistributionLowerBoundAttr), "48");
  EXPECT_EQ(d.AttValueText(kDesSpeedDistributionUpperBoundAttr), "58");
  EXPECT_EQ(CDesSpeedDistribution::GetAttrIF().Find(kDesSpeedDistributionUpperBoundAttr)->unit, "km/h");
  CNetworkBase net;
  // The bound is derived from the points and cannot be written, even with a text that is a proper
  // number.
  EXPECT_THROW(net.SetAttValue(d, kDesSpeedDistributionLowerBoundAttr, std::string_view("10")), CannotConvertException);
}

// Looks up intervals by the end of a time step, which makes an interval include its end but not
// its start: a step that ends at 300 ran in the first interval, one that ends at 300.1 reaches
// into the second.
TEST(NetModelClasses, TimeIntervalForTheEndOfATimeStep) {
  CNetworkBase net;
  // Needed because an interval stores only its start. The last one ends with the simulation
  // period, so here the second runs to 600.
  net.GetSimulation().simPeriod = 600;
  auto set = net.GetTimeIntervalSetManager().New(1);
  set->AddInterval(0);
  set->AddInterval(300);
  net.InsertObject(std::move(set), "");
  const CTimeIntervalSetManager& m = net.GetTimeIntervalSetManager();
  struct T {
    double t;
    uint32_t number;  // 0: none
  } rows[] = {{0, 1}, {0.1, 1}, {300, 1}, {300.1, 2}, {600, 2}, {600.1, 0}, {-1, 0}};
  for (const T& r : rows) {
    SCOPED_TRACE(r.t);
    const CTimeInterval* i = m.GetTimeIntervalForTimeStepEnd(1, r.t);
    // Interval numbers start at 1, so 0 can stand for a null result.
    EXPECT_EQ(i ? i->GetNumber() : 0u, r.number);
  }
  // The first interval ends where the next one starts, at 300; the second has no successor and
  // takes the simulation period, 600.
  EXPECT_DOUBLE_EQ(m.GetTimeIntervalForTimeStepEnd(1, 1)->GetEffectiveEnd(), 300);
  EXPECT_DOUBLE_EQ(m.GetTimeIntervalForTimeStepEnd(1, 301)->GetEffectiveEnd(), 600);
  EXPECT_EQ(m.GetTimeIntervalForTimeStepEnd(2, 1), nullptr) << "no such set";
}

// Draws must depend on nothing but the generator passed in, so that equal seeds repeat a run, and
// must follow the relative flows of the routes.
TEST(NetModelClasses, SamplingIsReproducibleAndFollowsTheShares) {
  CNetworkBase net;
  CLayout layout;
  BuildJunctionNetwork(net, layout);
  const CVehicleRoutingDecisionStatic& d = net.GetManager<CVehicleRoutingDecisionStatic>().Get(1);
  // Two generators with the same seed. Each is used exactly once per pass, which keeps them in
  // step; an extra draw from one would make the comparison below fail.
  ZUtils::CSimpleRandomNumberGenerator a(99), b(99);
  std::map<uint32_t, int> counts;
  constexpr int kDraws = 5000;
  for (int i = 0; i < kDraws; ++i) {
    const CVehicleRouteStatic* r = d.Sample(a);
    ASSERT_EQ(r, d.Sample(b));
    ++counts[r->GetNo()];
  }
  // With 5000 draws the standard deviation of a share is below 0.01, so 0.03 leaves ample room
  // while still telling the shares apart. The fixed seed makes the result the same on each run.
  EXPECT_NEAR(counts[1] / double(kDraws), 0.2, 0.03);
  EXPECT_NEAR(counts[2] / double(kDraws), 0.6, 0.03);

  CTimeDistribution dwell;
  // Chosen so that negative values would be frequent: a plain normal distribution with mean 2 and
  // deviation 3 falls below 0 in about a quarter of the draws, so 200 draws would show a missing
  // lower limit.
  dwell.mean = 2.0;
  dwell.stdDev = 3.0;
  ZUtils::CSimpleRandomNumberGenerator g(5), h(5);
  for (int i = 0; i < 200; ++i) {
    double s = dwell.Sample(g);
    EXPECT_GE(s, 0.0) << "durations are never negative";
    EXPECT_EQ(s, dwell.Sample(h));
  }
  // The empirical type takes its values from the data points instead of mean and deviation: a
  // quarter of the way from 10 to 20 is 12.5.
  dwell.type = TimeDistributionTypeEmpirical;
  dwell.SetDataPoints({{10, 0}, {20, 1}});
  EXPECT_NEAR(dwell.Quantile(0.25), 12.5, 1e-12);

  // A decision without routes yields null, so callers of Sample have to be ready for it.
  CVehicleRoutingDecisionStatic none;
  EXPECT_EQ(none.Sample(g), nullptr) << "no routes: none drawn";
}

// Rules are stored per vehicle class while the questions are asked per vehicle type, so each
// lookup has to find a class that contains the type. Type 200 is in class 20 and type 100 is not,
// which makes the car the counter-check.
TEST(NetModelClasses, PerVehicleTypeLookupsGoThroughVehicleClasses) {
  CNetworkBase net;
  CLayout layout;
  BuildCorridorNetwork(net, layout);
  CVehicleType* car = &net.GetVehicleTypeManager().Get(100);
  CVehicleType* hgv = &net.GetVehicleTypeManager().Get(200);
  CVehicleClass* hgvClass = &net.GetVehicleClassManager().Get(20);
  EXPECT_EQ(net.GetVehicleClassManager().GetFirstVehicleClassContainingType(hgv), hgvClass);
  // With true as second argument, only classes that use their own colour count, and class 20 does
  // not.
  EXPECT_EQ(net.GetVehicleClassManager().GetFirstVehicleClassContainingType(hgv, true), nullptr) << "no own colour";

  // HGVs may not use the left lane.
  CLink& two = net.GetLinkManager().Get(1);
  ASSERT_TRUE(net.SetAttValue(*two.GetLane(2), "blockedVehClasses", std::string_view("20")));
  EXPECT_TRUE(two.GetLane(2)->IsBlockedForVehicleType(hgv));
  EXPECT_FALSE(two.GetLane(2)->IsBlockedForVehicleType(car));
  // One blocked lane does not block the link as long as another is open to the type.
  EXPECT_FALSE(two.IsBlockedForVehicleType(hgv)) << "lane 1 stays open";

  // HGVs drive with their own behaviour and lateral values.
  CLinkBehaviorType& type = net.GetLinkBehaviorTypeManager().Get(1);
  auto truckBehavior = net.GetDrivingBehaviorManager().New(2);
  // Taken before the move, since the unique pointer is empty afterwards. The network then owns the
  // behaviour, and this pointer is what the lookups are compared with.
  CDrivingBehavior* truck = truckBehavior.get();
  net.InsertObject(std::move(truckBehavior), "");
  type.AddVehClassDrivingBehavior(hgvClass, truck);
  EXPECT_EQ(type.GetDrivingBehaviorForVehicleType(hgv), truck);
  // A type without a matching class entry falls back to the default behaviour.
  EXPECT_EQ(type.GetDrivingBehaviorForVehicleType(car), type.GetDefaultDrivingBehavior());
  CVehClassLateralBehavior& lateral = truck->AddVehClassLateralBehavior(hgvClass);
  lateral.OvertakingLeftIsPossible = true;
  lateral.lateralMinDist0 = 0.5;
  lateral.lateralMinDist50 = 1.5;
  EXPECT_TRUE(truck->GetOvertakeLeftForVehicleType(hgv));
  EXPECT_FALSE(truck->GetOvertakeLeftForVehicleType(car));
  // The distance is interpolated between the values for 0 and 50 km/h, and the speed is passed in
  // m/s. At 25 km/h that gives 0.5 + (1.5 - 0.5) * 25 / 50 = 1.0. The car has no class entry and
  // gets the distance of the behaviour itself.
  EXPECT_DOUBLE_EQ(truck->GetLateralDistForVehicleType(hgv, 25.0 / 3.6), 1.0);
  EXPECT_DOUBLE_EQ(truck->GetLateralDistForVehicleType(car, 25.0 / 3.6), truck->lateralMinDist0);

  // The desired-speed decision hands out its distribution per class.
  const CDesSpeedDecision& decision = net.GetManager<CDesSpeedDecision>().Get(1);
  EXPECT_EQ(decision.GetDesSpeedDistrForVehicleType(hgv)->GetNo(), 80u);
  EXPECT_EQ(decision.GetDesSpeedDistrForVehicleType(nullptr), nullptr);
  double lo = 0, hi = 0;
  hgv->GetMinMaxLength(lo, hi);
  EXPECT_DOUBLE_EQ(hi, 12.0);
  EXPECT_DOUBLE_EQ(car->GetWidth(), 1.8);

  // Per-class entries survive writing and reading.
  const std::string path = testing::TempDir() + "per_class.inpx";
  // Writes the network with the blocked lane and the class entries made above, so these are part
  // of the comparison after reading.
  net.Write(path);
  CNetworkBase back;
  back.Read(path);
  std::string difference;
  EXPECT_TRUE(NetworksEqual(net, back, &difference)) << difference;
  // Equal contents are not enough: the references must lead to the objects of the network just
  // read, hence the comparison with addresses in back.
  EXPECT_EQ(back.GetLinkBehaviorTypeManager().Get(1).GetDrivingBehaviorForVehicleType(
                &back.GetVehicleTypeManager().Get(200)),
            &back.GetDrivingBehaviorManager().Get(2));
  // Owned entries, too, must know the network they were read into.
  EXPECT_EQ(back.GetLinkBehaviorTypeManager().Get(1).vehClassDrivingBehaviors[0]->GetNetwork(), &back);
}

// Each file has a defect that the reader must report with line, attribute and expectation, and a
// failed read must not change the network it was called on.
TEST(NetModelClasses, BrokenReferencesOfTheNewObjectsAreReported) {
  struct Broken {
    const char* why;
    const char* file;
    int line;
    const char* attribute;
    // Only a part of the message, so the wording around it may change without breaking the row.
    const char* expectationPart;
  };
  const Broken rows[] = {
      {"route to a missing link", "route_to_missing_link.inpx", 16, "destLink", "an existing link, got 7"},
      {"route whose links do not join", "route_not_connected.inpx", 16, "linkSeq", "link 2 does not follow link 1"},
      {"signal head of a missing group", "head_of_missing_group.inpx", 19, "sg",
       "a signal group of signal controller 1, got 5"},
      {"signal head of a missing controller", "head_of_missing_controller.inpx", 14, "sc",
       "an existing signalController, got 3"},
      {"detector on a missing lane", "detector_on_missing_lane.inpx", 17, "lane", "a lane of link 2 (1 to 1), got 3"},
      {"class of a missing vehicle type", "class_of_missing_type.inpx", 14, "vehTypes",
       "existing vehicleType objects, got 100"},
      {"volume in a missing interval", "input_in_missing_interval.inpx", 17, "timeInt",
       "an interval of time-interval set 1 (1 to 1), got 2"},
      {"falling desired speeds", "speed_distribution_falls.inpx", 14, "points", "x and fx that do not fall"},
      {"toll pricing in a missing interval", "pricing_in_missing_interval.inpx", 4, "timeInt",
       "an interval of time-interval set 9 (1 to 1), got 2"},
  };
  // One network serves for all rows, so whatever a failed read left behind would show in the
  // comparison with the untouched reference.
  CNetworkBase net;
  CLayout layout;
  BuildCorridorNetwork(net, layout);
  CNetworkBase reference;
  BuildCorridorNetwork(reference, layout);
  for (const Broken& r : rows) {
    SCOPED_TRACE(r.why);
    bool matched = false;
    std::string all;
    try {
      net.Read(kBroken + r.file);
      ADD_FAILURE() << "read did not fail";
    } catch (const NetworkFileErrors& e) {
      all = e.what();
      // The reader collects errors, so a file may cause several. One of them must match in line,
      // attribute and expectation at once; matches spread over different errors do not count.
      for (const NetworkFileError& err : e.GetErrors())
        matched = matched || (err.GetLine() == r.line && err.GetAttribute() == r.attribute &&
                              err.GetExpectation().find(r.expectationPart) != std::string::npos);
    }
    EXPECT_TRUE(matched) << all;
    std::string difference;
    EXPECT_TRUE(NetworksEqual(net, reference, &difference)) << difference;
  }
}

// The length is remembered for speed of access and must not outlive the points it was computed
// from, whichever way they are changed.
TEST(PolyLine, RememberedLengthFollowsEveryChangeOfThePoints) {
  CPolyLineSegmentList other;
  other.points = {{0, 0, 0}, {0, 12, 0}};
  other.RememberLength();
  struct Case {
    const char* why;
    std::function<void(CPolyLinePoints&)> change;
    double length;
  };
  // The start is a line from (0, 0) to (30, 40) with length 50. Adding (30, 10) gives 50 + 30 =
  // 80; moving the end to y = 0 gives 30. A height does not count in 2D, so 50 stays right. A
  // single point or no point has length 0.
  const std::vector<Case> cases{
      {"a point moved in place", [](CPolyLinePoints& p) { p.Edit()[1].y = 0.0; }, 30.0},
      {"a point added", [](CPolyLinePoints& p) { p.push_back({30, 10, 0}); }, 80.0},
      {"a point removed", [](CPolyLinePoints& p) { p.Edit().pop_back(); }, 0.0},
      {"only a height changed", [](CPolyLinePoints& p) { p.Edit()[1].z = 7.0; }, 50.0},
      {"all points replaced", [](CPolyLinePoints& p) { p = {{0, 0, 0}, {6, 8, 0}}; }, 10.0},
      {"the points of another line copied", [&other](CPolyLinePoints& p) { p = other.points; }, 12.0},
      {"the points moved away", [](CPolyLinePoints& p) { CPolyLinePoints taken = std::move(p); }, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CPolyLineSegmentList line;
    line.points = {{0, 0, 0}, {30, 40, 0}};
    line.RememberLength();
    EXPECT_EQ(line.GetLength2D(), 50.0);
    // The change is handed the points and not the line, so nothing here tells the line to forget
    // its length; the points have to make that known themselves.
    c.change(line.points);
    EXPECT_EQ(line.GetLength2D(), c.length);
  }
}

}  // namespace
