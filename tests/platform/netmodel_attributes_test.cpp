/*
 * Changes attributes of network-model objects by name and as text, and checks what is stored, what
 * is refused and what can be undone. Successful changes go through the network's SetAttValue,
 * which leaves a step in the command processor; a refused one throws CannotConvertException and
 * leaves no step. Objects are created by their manager, kept as a raw pointer and moved into the
 * network before their attributes are changed. Other tests go below that layer: they write through
 * bound setters without a network, collect values in a vector, and convert a number to text with
 * the network's units.
 */
#include "platform/attrbase/cannot_convert_exception.h"
#include "platform/attrbase/conversion_registry.h"
#include "platform/attrbase/type_index.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Get, set through an undoable command, undo, redo: the same for every class.
struct Row {
  const char* why;
  const char* attribute;
  const char* newText;
};

void checkAttributeCycle(CNetworkBase& net, CAttrObject& obj, const Row& r) {
  SCOPED_TRACE(r.why);
  // The old text is taken from the object itself, so the undo check needs no knowledge of the
  // attribute's default.
  const std::string before = obj.AttValueText(r.attribute);
  ASSERT_TRUE(net.SetAttValue(obj, r.attribute, std::string_view(r.newText)));
  EXPECT_EQ(obj.AttValueText(r.attribute), r.newText);
  EXPECT_TRUE(net.IsChanged());
  ASSERT_TRUE(net.GetCommandProcessor().Undo());
  EXPECT_EQ(obj.AttValueText(r.attribute), before);
  ASSERT_TRUE(net.GetCommandProcessor().Redo());
  EXPECT_EQ(obj.AttValueText(r.attribute), r.newText);
}

TEST(NetModelAttributes, SettingsObjectsByName) {
  CNetworkBase net;
  const Row sim[] = {{"seed", kSimulationRandomSeedAttr, "7"},
                     {"resolution", "simRes", "5"},
                     {"period", "simPeriod", "900"},
                     {"comment text", "comment", "peak hour ü"},
                     {"speed factor", kSimulationSimulationSpeedAttr, "2.5"},
                     {"all cores flag", "useAllCores", "false"}};
  for (const Row& r : sim) checkAttributeCycle(net, net.GetSimulation(), r);
  checkAttributeCycle(net, net.GetNetPara(), {"traffic side", "leftHandTraffic", "true"});
  checkAttributeCycle(net, net.GetNetPara(), {"unit enum", "unitSpeed", "1"});
  // The six unit settings, each its own; the unit of long lengths is the
  // one the file keeps as unitLength.
  for (const Row& r : {Row{"small speeds", kNetParaUnitSpeedSmallAttr, "1"},
                       Row{"very short lengths", kNetParaUnitLengthVeryShortAttr, "1"},
                       Row{"long lengths", kNetParaUnitLengthLongAttr, "1"}})
    checkAttributeCycle(net, net.GetNetPara(), r);
  // The value 1 stands for imperial units. Setting the long lengths must reach unitLength and
  // leave unitLengthShort metric, and one imperial unit is enough for AllUnitsAreMetric to be
  // false.
  EXPECT_EQ(net.GetNetPara().unitLength, UnitType::Imperial);
  EXPECT_EQ(net.GetNetPara().unitLengthShort, UnitType::Metric);
  EXPECT_FALSE(net.GetNetPara().AllUnitsAreMetric());
  checkAttributeCycle(net, net.GetEvaluation(), {"output folder", "outputDir", "/tmp/out"});
  checkAttributeCycle(net, net.GetEvaluation(), {"queue speed", "queueBeginSpeed", "7.5"});
}

TEST(NetModelAttributes, NetworkObjectsByName) {
  CNetworkBase net;
  // Behaviour, behaviour type and link are inserted in this order because each is referred to by
  // the next. Each raw pointer is taken before the move, since the owning pointer is given up on
  // insertion while the object itself stays where it is.
  auto db = net.GetDrivingBehaviorManager().New();
  CDrivingBehavior* behavior = db.get();
  ASSERT_TRUE(net.InsertObject(std::move(db), "Insert driving behavior"));
  auto lbt = net.GetLinkBehaviorTypeManager().New();
  CLinkBehaviorType* type = lbt.get();
  ASSERT_TRUE(net.InsertObject(std::move(lbt), "Insert link behavior type"));
  auto l = net.GetLinkManager().New();
  l->AddLane(3.5);
  CLink* link = l.get();
  ASSERT_TRUE(net.InsertObject(std::move(l), "Insert link"));

  checkAttributeCycle(net, *behavior, {"W99 parameter", "W99cc1", "1.2"});
  checkAttributeCycle(net, *behavior, {"model enum", "CarFollowingModelType", "3"});
  // A reference is written as the number of its target. The behaviour was created without a number
  // and got 1 as the first of its kind, so the text 1 must resolve to that very object, as the
  // pointer comparison below confirms.
  checkAttributeCycle(net, *type, {"reference to a behaviour", "drivingBehaviorDef", "1"});
  EXPECT_EQ(type->GetDefaultDrivingBehavior(), behavior);
  checkAttributeCycle(net, *link, {"reference to a behaviour type", "linkBehavType", "1"});
  EXPECT_EQ(link->GetLinkBehaviorType(), type);
  checkAttributeCycle(net, *link, {"name", "name", "Main street"});
  checkAttributeCycle(net, *link->GetLane(1), {"lane width", "width", "3.25"});
  // A set of classes is written as numbers separated by commas, and each number must afterwards
  // count as blocked on the lane.
  checkAttributeCycle(net, *link->GetLane(1), {"blocked classes", "blockedVehClasses", "20,30"});
  EXPECT_TRUE(link->GetLane(1)->IsBlockedForVehicleClass(30));
}

TEST(NetModelAttributes, RefusedValuesChangeNothing) {
  CNetworkBase net;
  auto l = net.GetLinkManager().New();
  l->AddLane(3.5);
  CLink* link = l.get();
  net.InsertObject(std::move(l), "Insert link");
  auto c = net.GetManager<CSignalController>().New(1);
  CSignalController* controller = c.get();
  net.InsertObject(std::move(c), "Insert signal controller");
  // Taken after both insertions, which leave steps of their own; from here on the refused changes
  // must not add another.
  const std::size_t steps = net.GetCommandProcessor().GetUndoCount();
  // Each row carries its own object, so one table can cover settings, link, lane and controller
  // alike.
  struct Bad {
    const char* why;
    CAttrObject* obj;
    const char* attribute;
    const char* text;
  } rows[] = {
      {"not a number", &net.GetSimulation(), "simPeriod", "ten"},
      {"below range", &net.GetSimulation(), "simRes", "0"},
      {"negative unsigned", &net.GetSimulation(), "numRuns", "-1"},
      {"trailing garbage", link, "gradient", "2.5%"},
      {"a gradient steeper than a road can be, down", link, "gradient", "-60"},
      {"a gradient steeper than a road can be, up", link, "gradient", "1e6"},
      {"a gradient that is no number", link, "gradient", "nan"},
      {"enum value not allowed", link, "conDir", "9"},
      {"unknown attribute", link, "colour", "red"},
      {"key cannot change", link, "no", "5"},
      {"reference to nothing", link, "fromLink", "99"},
      {"zero lane width", link->GetLane(1), "width", "0"},
      {"bad bool", &net.GetNetPara(), "leftHandTraffic", "yes"},
      // What the network file could not hold or no program means.
      {"a control character in a text", &net.GetSimulation(), "comment", "bell\x07"},
      {"a text that is not UTF-8", link, "name", "stra\xDF" "e"},
      {"a cycle of ages", controller, "cycleTime", "1e300"},
      {"an offset beyond a day", controller, "offset", "90000"},
      // Evaluation settings that gave wrong or no results, or a run that
      // could not finish.
      {"a pedestrian class counted twice", &net.GetEvaluation(), "pedClasses", "1,2,1"},
      {"a vehicle class counted twice", &net.GetEvaluation(), "vehClasses", "10,10"},
      {"OD travel times from before the start", &net.GetEvaluation(), "pedTravelTimeODFromTime", "-60"},
      {"OD travel times to before the start", &net.GetEvaluation(), "pedTravelTimeODToTime", "-1"},
      {"density cells of a millimetre", &net.GetEvaluation(), "pedAreaCellSize", "0.001"},
  };
  for (const Bad& b : rows) {
    SCOPED_TRACE(b.why);
    EXPECT_THROW(net.SetAttValue(*b.obj, b.attribute, std::string_view(b.text)), CannotConvertException);
  }
  EXPECT_EQ(net.GetCommandProcessor().GetUndoCount(), steps);
  // Still the default period of one hour, although a row above tried to put a word there.
  EXPECT_EQ(net.GetSimulation().simPeriod, 3600);
  // The exception is caught by hand where its message matters. ADD_FAILURE marks the case in which
  // nothing was thrown, and the test goes on.
  try {
    net.SetAttValue(*link, "name", std::string_view("tab\tand\x01"));
    ADD_FAILURE() << "a control character was taken";
  } catch (const CannotConvertException& e) {
    EXPECT_NE(std::string(e.what()).find("text that the file can hold (UTF-8 without control characters)"),
              std::string::npos)
        << e.what();
  }
  // A tab is allowed although it is a control character, so the refusal above came from the byte
  // 01. The literal is split because the e is a hexadecimal digit and would otherwise be read as
  // part of the escape before it.
  EXPECT_NO_THROW(net.SetAttValue(*link, "name", std::string_view("Stra\xC3\x9F" "e\tWest")));
  // The bounds themselves are taken.
  EXPECT_NO_THROW(net.SetAttValue(net.GetEvaluation(), "pedAreaCellSize", std::string_view("0.1")));
  EXPECT_NO_THROW(net.SetAttValue(net.GetEvaluation(), "pedTravelTimeODFromTime", std::string_view("0")));
  // The same classes as in the refused list 1,2,1, without the repetition.
  EXPECT_NO_THROW(net.SetAttValue(net.GetEvaluation(), "pedClasses", std::string_view("1,2")));
  // A whole-number attribute says what it takes in its own range and unit,
  // not the range of the integer it is stored in.
  const struct {
    // The expected text is searched for within the message, so wording around it may change. The
    // rows cover fractions, words and a number below the range; simBreakAt names no lower bound,
    // unlike simPeriod with at least 1.
    const char* attribute;
    const char* text;
    const char* expected;
  } wholeNumbers[] = {
      {"simPeriod", "1.5", "a whole number of at least 1 (s), got \"1.5\""},
      {"simRes", "ten", "a whole number from 1 to 20 (steps/s), got \"ten\""},
      {"numRuns", "-1", "a whole number of at least 1, got \"-1\""},
      {"simBreakAt", "2.5", "a whole number (s), got \"2.5\""},
  };
  for (const auto& row : wholeNumbers) {
    SCOPED_TRACE(row.attribute);
    try {
      net.SetAttValue(net.GetSimulation(), row.attribute, std::string_view(row.text));
      ADD_FAILURE() << row.text << " was taken";
    } catch (const CannotConvertException& e) {
      EXPECT_NE(std::string(e.what()).find(row.expected), std::string::npos) << e.what();
    }
  }
  try {
    // The repeated number is not next to its first occurrence, so a check of neighbours alone
    // would miss it. The message must name the 3.
    net.SetAttValue(net.GetEvaluation(), "pedClasses", std::string_view("3,4,3"));
    ADD_FAILURE() << "a class named twice was taken";
  } catch (const CannotConvertException& e) {
    EXPECT_NE(std::string(e.what()).find("names each number once, got 3 twice"), std::string::npos) << e.what();
  }
}

TEST(NetModelAttributes, DefaultsOfDrivingBehaviorAndSimulation) {
  // Constructed without a network, so the values seen are those the class itself starts with.
  CDrivingBehavior b;
  EXPECT_EQ(b.CarFollowingModelType, CarFollowingModelTypeW74);
  EXPECT_DOUBLE_EQ(b.LookAheadDistMax, 250.0);
  EXPECT_DOUBLE_EQ(b.W99cc0, 1.5);
  EXPECT_DOUBLE_EQ(b.W99cc1, 0.9);
  EXPECT_DOUBLE_EQ(b.W74bxMult, 3.0);
  EXPECT_DOUBLE_EQ(b.GetW99cc6Internal(), 11.44e-4);
  // The W99 free acceleration reaches cc9 at 80 km/h.
  EXPECT_NEAR(b.W99cc8 + b.GetW99cc9Internal() * 80.0 / 3.6, b.W99cc9, 1e-12);
  // W74: the mean of AX (z uniform in [0, 1]) is the standstill distance.
  EXPECT_DOUBLE_EQ(b.GetW74axAddInternal() + 2 * 0.5, b.W74ax);

  CSimulation s;
  EXPECT_EQ(s.simRes, 10u);
  // Ten steps per second make a step of 1 / 10 = 0.1 s.
  EXPECT_DOUBLE_EQ(s.GetTimeStepLength(), 0.1);
  EXPECT_FALSE(s.IsSimulationActive());
  s.SetState(SimulationState::Started);
  EXPECT_TRUE(s.IsSimulationStarted());
  // The state stays Started; the flag alone moves the run from the simulation query to the
  // test-run query. IsSimulationStarted is therefore checked before the flag is set.
  s.SetTestRun(true);
  EXPECT_FALSE(s.IsSimulationActive());
  EXPECT_TRUE(s.IsTestRunActive());
  // The test-run flag is still set at this point and must not hide a running animation.
  s.SetState(SimulationState::AnimationRunning);
  EXPECT_TRUE(s.IsAnimationStarted());
  EXPECT_TRUE(s.IsAnyRunActive());
}

// Looks an attribute up by name once and then works with the bound result. The setters write
// straight into the object: no network takes part, so there is no command and nothing to undo.
TEST(NetModelAttributes, BoundSetterAndValueVectorFollowTheTable) {
  CSimulation s;
  CBoundAttr<CSimulation> seed = CSimulation::GetAttrIF().Bind(kSimulationRandomSeedAttr);
  seed.Setter<int32_t>().Set(&s, 99);
  EXPECT_EQ(s.randSeed, 99);
  CBoundAttr<CSimulation> speed = CSimulation::GetAttrIF().Bind(kSimulationSimulationSpeedAttr);
  speed.Setter<double>().Set(&s, 3.0);
  EXPECT_DOUBLE_EQ(s.simSpeed, 3.0);

  // A refused value leaves an empty entry and a reason, keeping the indices.
  CDynAttrVec values(0, CSimulation::GetAttrIF().Bind("simRes"));
  std::string err;
  // The value goes in as a signed integer and is read back below as uint32_t, the type of the
  // attribute, so the vector converts on entry.
  EXPECT_TRUE(values.PushBack(int32_t{5}, err));
  EXPECT_FALSE(values.PushBack(-1.5, err));
  EXPECT_FALSE(err.empty());
  // Takes the object's current value, the default of 10 steps per second, and lands at index 2
  // because the refused value keeps index 1.
  values.PushBackGetVal(&s);
  ASSERT_EQ(values.Size(), 3u);
  EXPECT_EQ(values[0].Get<uint32_t>(), 5u);
  EXPECT_TRUE(values[1].IsEmpty());
  EXPECT_EQ(values[2].Get<uint32_t>(), 10u);
}

}  // namespace

namespace {

// A link's 2D length is worked out from its points: it follows them, is
// refused as a change, and the network file keeps only the points.
TEST(NetModelAttributes, ALinksLength2DFollowsItsPointsAndIsNotSet) {
  CNetworkBase net;
  auto l = net.GetLinkManager().New();
  l->AddLane(3.5);
  l->polyline.points = {CWorldPoint(0.0, 0.0, 0.0), CWorldPoint(30.0, 40.0, 0.0), CWorldPoint(30.0, 50.0, 9.0)};
  CLink* link = l.get();
  ASSERT_TRUE(net.InsertObject(std::move(l), "Insert link"));
  // The first leg is 50 long (30 and 40 as the sides of a right angle) and the second 10, together
  // 60. Counting the rise of 9 m would make the second leg about 13.45.
  EXPECT_EQ(link->AttValueText(kLinkLength2DAttr), "60") << "in the plane: the height is no part of it";
  // The points are replaced directly on the inserted link, without a command. The new length shows
  // at once, so it must not be kept from an earlier reading.
  link->polyline.points = {CWorldPoint(0.0, 0.0, 0.0), CWorldPoint(12.5, 0.0, 0.0)};
  EXPECT_EQ(link->AttValueText(kLinkLength2DAttr), "12.5");
  const std::size_t steps = net.GetCommandProcessor().GetUndoCount();
  EXPECT_THROW(net.SetAttValue(*link, kLinkLength2DAttr, std::string_view("5")), CannotConvertException);
  EXPECT_EQ(net.GetCommandProcessor().GetUndoCount(), steps);
  const CAttributeDesc* length = CLink::GetAttrIF().Find(kLinkLength2DAttr);
  ASSERT_NE(length, nullptr);
  // Keeps the derived length out of the network file, where it could come to disagree with the
  // points.
  EXPECT_FALSE(length->inFile);
  EXPECT_EQ(length->unit, "m");
}

// Lengths and speeds shown with display units come out in the network's
// units, through the converter the attribute's string format asks for.
TEST(NetModelAttributes, DisplayUnitsFollowTheNetworksUnits) {
  // Hides the Row at the top of the file within this test, as different fields are needed here.
  struct Row {
    const char* why;
    UnitType units;
    const char* attribute;  // of a link or a desired-speed distribution
    bool displayUnits;
    double value;
    const wchar_t* text;
  };
  // Values are held in metres and km/h whatever the network displays: 3.048 / 0.3048 gives 10 ft
  // and 80.4672 / 1.609344 gives 50 mph. Without display units 3.048 is merely rounded to two
  // decimals.
  const Row rows[] = {
      {"a length in metres", UnitType::Metric, kLinkLength2DAttr, true, 1.5, L"1.50 m"},
      {"a length in feet", UnitType::Imperial, kLinkLength2DAttr, true, 3.048, L"10.00 ft"},
      {"a speed in km/h", UnitType::Metric, kDesSpeedDistributionLowerBoundAttr, true, 50.0, L"50.00 km/h"},
      {"a speed in mph", UnitType::Imperial, kDesSpeedDistributionLowerBoundAttr, true, 80.4672, L"50.00 mph"},
      {"without display units the number as held", UnitType::Imperial, kLinkLength2DAttr, false, 3.048, L"3.05"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CNetworkBase net;
    // Both settings get the row's unit, so a row need not say whether its attribute is a length or
    // a speed.
    net.GetNetPara().unitLengthShort = r.units;
    net.GetNetPara().unitSpeed = r.units;
    // The attribute's name decides which class's table is asked. The cast gives both branches the
    // common base type, without which the conditional expression would not compile.
    const CAttributeIFBase& attrIF = std::string(r.attribute) == kLinkLength2DAttr
                                         ? static_cast<const CAttributeIFBase&>(CLink::GetAttrIF())
                                         : CDesSpeedDistribution::GetAttrIF();
    // The format is taken from the attribute because it carries what kind of quantity is shown;
    // the test then changes just the unit display and the decimals.
    CStringFormat format = attrIF.Bind(r.attribute).GetStringFormat();
    format.SetDisplayUnits(r.displayUnits);
    format.SetDecimals(2);
    // The network is passed along because its settings decide the unit. The format goes in by
    // address and is declared before the holder, so it outlives the converter.
    ConverterHolder converter(CConversionRegistry::GetConverter(ValueCodeOf<double>(), ValueCodeOf<std::wstring>(),
                                                                &net, nullptr, &format));
    CDynAny out;
    converter->Convert(CDynAny::Of(r.value), out);
    ASSERT_NE(out.TryGet<std::wstring>(), nullptr);
    EXPECT_EQ(*out.TryGet<std::wstring>(), r.text);
  }
}

}  // namespace
