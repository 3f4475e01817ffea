/*
 * Runs the checks made before a simulation start on small crafted networks and compares the
 * messages they post. Most tests take the tiny network, damage it in one or more places, install a
 * recording writer, call either one check or the whole list, and then read back texts, order, keys
 * and priorities. Warnings let the start go on, while a failing blocking check refuses it. The
 * expected numbers rest on the geometry of the tiny network, above all on connector 3, which
 * leaves link 1 at 90 m. The recording writer has to exist before the check runs, or its messages
 * are missed.
 */
#include "run/pre_sim_checker.h"

#include "core/message_log.h"
#include "platform/msgbus/message_context.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/ani_recording.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"
#include "platform/zutils/text_conversion.h"
#include "run/pedestrian_checks.h"
#include "run/simulation_events.h"
#include "platform/ui/view_manager.h"
#include "tests/run/run_fixture.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zolvan::run {
namespace {

using ZMessaging::MessagePriority;


bool contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// Builders for the crafted networks: each inserts one object into `net`.
CVehicleType& addVehicleType(CNetwork& net, uint32_t number, const std::string& name, bool external = false) {
  auto type = net.GetVehicleTypeManager().New(number);
  type->name = name;
  type->extDriverModel = external;
  // The reference is taken before the pointer is moved into the manager, since `type` is empty
  // afterwards. The object itself does not move, so callers may go on changing it while the
  // network lives.
  CVehicleType& raw = *type;
  net.GetVehicleTypeManager().Insert(std::move(type));
  return raw;
}

// A class names its types by number. Membership in a class is what the check for types without
// class looks for, so a test that wants no such finding puts its types into one.
void addVehicleClass(CNetwork& net, uint32_t number, std::vector<uint32_t> types) {
  auto vehicleClass = net.GetVehicleClassManager().New(number);
  vehicleClass->vehTypes = std::move(types);
  net.GetVehicleClassManager().Insert(std::move(vehicleClass));
}

// A desired-speed distribution from 0.9 x to x km/h.
void addDesiredSpeeds(CNetwork& net, uint32_t number, double highestKmh) {
  auto distribution = net.GetDesSpeedDistributionManager().New(number);
  // Each point pairs a speed with a cumulative share. For 72 km/h the points are 64.8 with share 0
  // and 72 with share 1. The upper end decides how far a vehicle gets in one step: 72 / 3.6 = 20
  // m/s, which at 10 steps per second is 2 m.
  distribution->SetDataPoints({{0.9 * highestKmh, 0.0}, {highestKmh, 1.0}});
  net.GetDesSpeedDistributionManager().Insert(std::move(distribution));
}

// The link must already exist in the network, because it is looked up by number. With
// `allVehTypes` false and no class added later, the decision selects no vehicle at all, which is
// the state that the affected-types check reports.
CVehicleRoutingDecisionStatic& addRoutingDecision(CNetwork& net, uint32_t number, uint32_t link, double pos,
                                                  bool allVehTypes = true) {
  auto decision = net.GetManager<CVehicleRoutingDecisionStatic>().New(number);
  decision->link.Set(&net.GetLinkManager().Get(link));
  decision->pos = pos;
  decision->allVehTypes = allVehTypes;
  CVehicleRoutingDecisionStatic& raw = *decision;
  net.GetManager<CVehicleRoutingDecisionStatic>().Insert(std::move(decision));
  return raw;
}

CDesSpeedDecision& addDesSpeedDecision(CNetwork& net, uint32_t number, uint32_t link, double pos) {
  auto decision = net.GetManager<CDesSpeedDecision>().New(number);
  decision->link.Set(&net.GetLinkManager().Get(link));
  decision->lane = 1;
  decision->pos = pos;
  CDesSpeedDecision& raw = *decision;
  net.GetManager<CDesSpeedDecision>().Insert(std::move(decision));
  return raw;
}

// Start and end both lie on link 1, so equal positions make a measurement of zero length and
// differing ones a usable measurement.
CVehicleTravelTimeMeasurement& addTravelTimeMeasurement(CNetwork& net, uint32_t number, double startPos,
                                                        double endPos) {
  auto measurement = net.GetManager<CVehicleTravelTimeMeasurement>().New(number);
  measurement->startLink.Set(&net.GetLinkManager().Get(1));
  measurement->startPos = startPos;
  measurement->endLink.Set(&net.GetLinkManager().Get(1));
  measurement->endPos = endPos;
  CVehicleTravelTimeMeasurement& raw = *measurement;
  net.GetManager<CVehicleTravelTimeMeasurement>().Insert(std::move(measurement));
  return raw;
}

// The position on link 2 is fixed because the tests only vary whom the head affects. Passing false
// leaves it without vehicle types until the caller adds classes.
CSignalHead& addSignalHead(CNetwork& net, uint32_t number, bool allVehTypes) {
  auto head = net.GetManager<CSignalHead>().New(number);
  head->link.Set(&net.GetLinkManager().Get(2));
  head->lane = 1;
  head->pos = 50.0;
  head->allVehTypes = allVehTypes;
  CSignalHead& raw = *head;
  net.GetManager<CSignalHead>().Insert(std::move(head));
  return raw;
}

// As with the signal head, only the affected types matter here. A new rule has no conflict
// markers; the tests add them through the returned reference, and each marker has its own
// selection of types.
CPriorityRule& addPriorityRule(CNetwork& net, uint32_t number, bool allVehTypes) {
  auto rule = net.GetManager<CPriorityRule>().New(number);
  rule->link.Set(&net.GetLinkManager().Get(2));
  rule->pos = 60.0;
  rule->allVehTypes = allVehTypes;
  CPriorityRule& raw = *rule;
  net.GetManager<CPriorityRule>().Insert(std::move(rule));
  return raw;
}

const std::wstring kRoutesNotChecked =
    L"In order to check the vehicle routes, a network window must be open. The routes will not be checked.";

// A network editor open in the toolkit while it lives.
class OpenNetworkEditor : public CNetworkView {
 public:
  // The view manager is given the address of this object, so the destructor has to take it out
  // again. Otherwise a later test would still find a network window open, and one that no longer
  // exists.
  OpenNetworkEditor() { CViewManager::GetViewManager().AddView(this); }
  ~OpenNetworkEditor() override { CViewManager::GetViewManager().RemoveView(this); }
  int GetViewKind() const override { return 2; }
  void EndInteraction() override {}
};

// The vehicle routes are checked in a network window: without one (always,
// headless) a clean network gives that one warning and starts; with one
// open, which cannot check them either, it passes without a word.
TEST(PreSimChecker, WithoutANetworkWindowTheRoutesAreNotCheckedAndTheStartGoesOn) {
  for (const bool editorOpen : {false, true}) {
    SCOPED_TRACE(editorOpen ? "a network window open" : "no network window");
    std::optional<OpenNetworkEditor> editor;
    // The editor is built in place inside the optional, so the address it registers stays valid.
    // The optional lives for one pass of the loop, which closes the window again before the next
    // one.
    if (editorOpen) editor.emplace();
    auto net = testing::MakeTinyNetwork();
    ZMessaging::MessageContext context;
    ZMessaging::ScopedRecordingWriter recorder;
    // Both passes must return true: the missing window costs a warning, never the start.
    EXPECT_TRUE(PreSimChecker_CheckNetwork(*net, context));
    const auto messages = recorder->Messages();
    if (editorOpen) {
      EXPECT_TRUE(messages.empty());
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kRoutesNotChecked);
    EXPECT_EQ(messages[0].priority, MessagePriority::Warning);
    // The message keeps a pointer to the very context object that was handed to the check, hence
    // the comparison of addresses.
    EXPECT_EQ(messages[0].context, &context);
  }
}

// A network whose short lengths are shown in feet gets the lengths of the
// check messages in feet (they were always in metres).
TEST(PreSimChecker, LengthsAreGivenInTheNetworksShortLengthUnit) {
  auto net = testing::MakeTinyNetwork();
  net->GetNetPara().unitLengthShort = UnitType::Imperial;
  CLink& connector = net->GetLinkManager().Get(3);
  connector.toLink.Set(&net->GetLinkManager().Get(1));
  // The connector leaves link 1 at 90 m and now ends on the same link 0.5 m further upstream,
  // which draws the loop warning with both positions. In feet they are 90 / 0.3048 = 295.28 and
  // 89.5 / 0.3048 = 293.64.
  connector.toPos = 89.5;
  ZMessaging::MessageContext context;
  ZMessaging::ScopedRecordingWriter recorder;
  const OpenNetworkEditor editor;  // no note on the routes
  EXPECT_TRUE(PreSimChecker_CheckNetwork(*net, context));
  const auto messages = recorder->Messages();
  ASSERT_EQ(messages.size(), 1u);
  // 90 m and 89.5 m.
  EXPECT_TRUE(contains(messages[0].text, L"coordinate 295.28 ft to coordinate 293.64 ft"))
      << ZUtils::WideToUtf8(messages[0].text);
}

// The pedestrian record warns only when no area or ramp collects data for
// it (it used to warn whenever it was on).
TEST(PreSimChecker, ThePedestrianRecordWarnsOnlyWithoutACollectingArea) {
  const std::wstring warning =
      L"The pedestrian record is active, but no areas or ramps collect data for the pedestrian record.";
  struct Row {
    const char* why;
    bool withArea;
    bool areaCollects;
    bool warned;
  };
  const Row rows[] = {{"no area at all", false, false, true},
                      {"an area that does not collect", true, false, true},
                      {"an area that collects", true, true, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto net = testing::MakeTinyNetwork();
    // The evaluation is switched on in every row, so the outcome depends only on whether there is
    // an area and whether it collects. The middle row shows that an area alone is not enough.
    net->GetEvaluation().pedRecActive = true;
    if (r.withArea) {
      auto area = net->GetManager<CPedestrianArea>().New(1);
      area->points = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
      area->pedRecActive = r.areaCollects;
      net->GetManager<CPedestrianArea>().Insert(std::move(area));
    }
    ZMessaging::MessageContext context;
    ZMessaging::ScopedRecordingWriter recorder;
    PreSimChecker_CheckNetwork(*net, context);
    // The warning is looked for by its text, not by the number of messages. No network window is
    // open here, so the note on the unchecked routes is posted as well and a count would be off by
    // one.
    bool found = false;
    for (const auto& message : recorder->Messages()) found = found || message.text == warning;
    EXPECT_EQ(found, r.warned);
  }
}

TEST(PreSimChecker, FindingsArePostedInTheOrderOfTheChecks) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  auto net = testing::MakeTinyNetwork();
  CEvaluation& evaluation = net->GetEvaluation();
  evaluation.vehRecActive = true;
  evaluation.linkResActive = true;
  // Both evaluations are on while every link, the connector included, is told to collect nothing.
  // A single collecting link would be enough to take away the ground for the matching warning.
  for (CLink& link : net->GetLinkManager()) {
    link.vehRecActive = false;
    link.linkEvalActive = false;
  }
  // Connector 3 now loops back on link 1, ending 0.5 m before its start.
  CLink& connector = net->GetLinkManager().Get(3);
  connector.toLink.Set(&net->GetLinkManager().Get(1));
  connector.toPos = 89.5;

  ZMessaging::MessageContext context;
  ZMessaging::ScopedRecordingWriter recorder;
  const OpenNetworkEditor editor;  // no note on the routes
  EXPECT_TRUE(PreSimChecker_CheckNetwork(*net, context));
  const auto messages = recorder->Messages();
  // The number is fixed before the messages are indexed. The order is vehicle record, link
  // evaluation, connector loop, whatever the order in which the test set up the faults.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].text, L"The vehicle record is active, but no links collect data for the vehicle record.");
  EXPECT_EQ(messages[1].text, L"The link evaluation is active, but no links collect result data.");
  EXPECT_TRUE(contains(messages[2].text, L"Verbindungsstrecke 3 führt von Koordinate 90.00 m nach Koordinate 89.50 m"))
      << ZUtils::WideToUtf8(messages[2].text);
  EXPECT_TRUE(contains(messages[2].text, L"Strecke 1."));
  // The finding carries the key of the connector and not that of link 1, although the text names
  // both.
  EXPECT_EQ(messages[2].key, connector.GetCombinedKey());
}

// The distance from the start back to the end has to be at least 0 and less than 1 m, on the same
// link. With the start at 100 m, an end at 99.5 or 100.0 is reported, while 99.0 (exactly 1 m
// back) and 100.5 (forward) are not.
TEST(PreSimChecker, ConnectorLoopsAreThoseEndingLessThanOneMetreUpstream) {
  struct Row {
    const char* why;
    double toPos;
    bool sameLink;
    bool reported;
  };
  const Row rows[] = {
      {"0.5 m upstream of its start", 99.5, true, true},
      {"exactly 1 m upstream is not reported", 99.0, true, false},
      {"ending exactly at its start", 100.0, true, true},
      {"forward on the same link", 100.5, true, false},
      {"a short connector to another link", 100.0, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto net = testing::MakeTinyNetwork();
    CLink& connector = net->GetLinkManager().Get(3);
    connector.fromPos = 100.0;
    connector.toPos = r.toPos;
    // Without this line the connector keeps its target on another link. The last row uses that to
    // show that equal positions mean nothing when the links differ.
    if (r.sameLink) connector.toLink.Set(&net->GetLinkManager().Get(1));
    ZMessaging::MessageContext context;
    ZMessaging::ScopedRecordingWriter recorder;
    // The check is called alone, so the note on the unchecked routes cannot add to the count.
    PreSimChecker_CheckConnectorLoops(*net, context);
    EXPECT_EQ(recorder->Count(), r.reported ? 1u : 0u);
  }
}

TEST(PreSimChecker, EveryCheckRunsAndOnlyBlockingFailuresRefuse) {
  struct Row {
    const char* why;
    bool firstBlocking;
    bool firstResult;
    bool expected;
  };
  const Row rows[] = {
      {"a failing blocking check refuses", true, false, false},
      {"a failing warning-only check does not", false, false, true},
      {"passing checks pass", true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::vector<std::string> ran;
    // Each entry holds a name, whether a failure blocks the start, and the function to run. The
    // functions capture `ran` and the row by reference, so the list must not be used beyond this
    // pass of the loop.
    PreSimCheckList checks = {
        {"first", r.firstBlocking, [&](CNetwork&, ZMessaging::MessageContext&) {
           ran.push_back("first");
           return r.firstResult;
         }},
        {"second", true, [&](CNetwork&, ZMessaging::MessageContext&) {
           ran.push_back("second");
           return true;
         }},
    };
    SetPreSimChecks(checks);
    auto net = testing::MakeTinyNetwork();
    ZMessaging::MessageContext context;
    EXPECT_EQ(PreSimChecker_CheckNetwork(*net, context), r.expected);
    // In the first row the first check has already decided the result, yet the second one still
    // runs. Users thus get the findings of all checks in one attempt instead of one per start.
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    // The list of checks is shared by the whole process. The empty list ends the replacement, and
    // it must do so before the locals captured above go away; later tests count on the built-in
    // checks again.
    SetPreSimChecks({});
  }
}

TEST(PreSimChecker, ACraftedNetworksFaultsAreReportedInCheckOrder) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  auto net = testing::MakeTinyNetwork();
  CNetwork& n = *net;
  addVehicleType(n, 10, "Car");
  addVehicleType(n, 20, "HGV");
  // Only type 10 gets a class, so type 20 is the one that is reported, with its name after the
  // number.
  addVehicleClass(n, 1, {10});
  // 72 km/h at 10 steps per second: 2 m per step.
  addDesiredSpeeds(n, 1, 72.0);
  // 1 m before connector 3 (which leaves link 1 at 90 m), for no vehicle type.
  CVehicleRoutingDecisionStatic& decision = addRoutingDecision(n, 4, 1, 89.0, false);
  decision.name = "Ramp";
  // At 88.5 m this decision stands 1.5 m before the connector, less than the 2 m of one step. It
  // is inserted after the routing decision but reported before it: the kind of object decides the
  // order, not the time of insertion.
  CDesSpeedDecision& speedDecision = addDesSpeedDecision(n, 5, 1, 88.5);
  CVehicleTravelTimeMeasurement& measurement = addTravelTimeMeasurement(n, 6, 20.0, 20.0);
  // The second measurement runs from 20 m to 80 m and must not be reported. It shows that the
  // check compares the positions and does not object to measurements as such.
  addTravelTimeMeasurement(n, 7, 20.0, 80.0);
  CPriorityRule& rule = addPriorityRule(n, 8, false);
  // The rule and its marker are both left without vehicle types, so they give two separate
  // findings. The one on the marker carries the key of the rule.
  rule.AddConflictMarker(&n.GetLinkManager().Get(1), 1, 50.0).allVehTypes = false;
  CSignalHead& head = addSignalHead(n, 9, false);
  // This head affects all vehicle types and serves as the counterpart that must stay silent.
  addSignalHead(n, 10, true);
  // Connector 3 now loops back on link 1, ending 0.5 m before its start.
  CLink& connector = n.GetLinkManager().Get(3);
  connector.toLink.Set(&n.GetLinkManager().Get(1));
  connector.toPos = 89.5;

  struct Expected {
    const char* why;
    std::wstring text;
    CNetObjectKey key;
  };
  // A default key stands for findings that are not tied to one object, here the list of types
  // without class and the note on the routes.
  const CNetObjectKey none;
  const Expected expected[] = {
      {"a type without class", L"Der Fahrzeugtyp 20: HGV ist keiner Fahrzeugklasse zugeordnet.", none},
      {"the looping connector",
       L"Verbindungsstrecke 3 führt von Koordinate 90.00 m nach Koordinate 89.50 m auf der gleichen Strecke 1. Dies "
       L"kann zu extrem langsamen Simulationen führen.",
       connector.GetCombinedKey()},
      {"desired-speed decisions come first",
       L"Desired speed decision 5 liegt nur 1.50 m vor der ersten Verbindungsstrecke.", speedDecision.GetCombinedKey()},
      {"then routing decisions", L"Static vehicle routing decision 4: Ramp liegt nur 1.00 m vor der ersten Verbindungsstrecke.",
       decision.GetCombinedKey()},
      {"no network window to check the routes in", kRoutesNotChecked, none},
      {"a measurement of zero length",
       L"The vehicle travel time measurement 6 starts and ends on the same location. No data will be collected for "
       L"this measurement.",
       measurement.GetCombinedKey()},
      {"affected types: routing decisions first",
       L"Static vehicle routing decision 4: Ramp does not affect any vehicle types. It will have no effect during "
       L"simulation.",
       decision.GetCombinedKey()},
      {"then priority rules",
       L"Priority rule 8 does not affect any vehicle types. It will have no effect during simulation.",
       rule.GetCombinedKey()},
      {"then signal heads", L"Signal head 9 does not affect any vehicle types. It will have no effect during simulation.",
       head.GetCombinedKey()},
      {"a conflict marker is named by its priority rule",
       L"A conflict marker of Priority rule 8 does not affect any vehicle types. The conflict marker will have no "
       L"effect during simulation.",
       rule.GetCombinedKey()},
  };

  ZMessaging::MessageContext context;
  ZMessaging::ScopedRecordingWriter recorder;
  // All ten findings are warnings, so the network is still accepted.
  EXPECT_TRUE(PreSimChecker_CheckNetwork(n, context));
  const auto messages = recorder->Messages();
  // This has to stop the test on a mismatch, because the loop below uses one index for both the
  // messages and the table.
  ASSERT_EQ(messages.size(), std::size(expected));
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(expected[i].why);
    EXPECT_EQ(messages[i].text, expected[i].text) << ZUtils::WideToUtf8(messages[i].text);
    EXPECT_EQ(messages[i].key, expected[i].key);
    EXPECT_EQ(messages[i].priority, MessagePriority::Warning);
    EXPECT_EQ(messages[i].context, &context);
  }
}

TEST(PreSimChecker, VehicleTypesWithoutClassAreListedUpToTen) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    uint32_t typesWithoutClass;
    std::wstring text;  // empty: nothing logged
  };
  const Row rows[] = {
      {"every type has a class", 0, L""},
      {"one type: singular", 1, L"Der Fahrzeugtyp 1 ist keiner Fahrzeugklasse zugeordnet."},
      {"two types: plural", 2, L"Die Fahrzeugtypen 1, 2 sind keiner Fahrzeugklasse zugeordnet."},
      {"ten types are all listed", 10,
       L"Die Fahrzeugtypen 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 sind keiner Fahrzeugklasse zugeordnet."},
      {"twelve types: ten names and dots", 12,
       L"Die Fahrzeugtypen 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ...  sind keiner Fahrzeugklasse zugeordnet."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto net = testing::MakeTinyNetwork();
    // The types have empty names, so the message shows bare numbers without the colon and name
    // that a named type gets.
    for (uint32_t t = 1; t <= r.typesWithoutClass; ++t) addVehicleType(*net, t, "");
    // Type 100 belongs to a class in every row and must never be listed. It also makes sure that
    // the first row has a type to look at, so its silence is a result of the check.
    addVehicleType(*net, 100, "classed");
    addVehicleClass(*net, 1, {100});
    ZMessaging::MessageContext context;
    ZMessaging::ScopedRecordingWriter recorder;
    PreSimChecker_CheckVehicleTypeClasses(*net, context);
    if (r.text.empty()) {
      EXPECT_EQ(recorder->Count(), 0u);
    } else {
      // The whole list is compared, so the types without class have to share one warning. With
      // twelve of them the text names 1 to 10 and puts dots in place of 11 and 12.
      EXPECT_EQ(recorder->Texts(MessagePriority::Warning), std::vector<std::wstring>{r.text});
    }
  }
}

TEST(PreSimChecker, DecisionsCloserThanOneStepBeforeAConnectorAreReported) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    double desiredKmh;  // 0: no distribution
    uint32_t link;
    double pos;
    std::wstring text;  // empty: nothing logged
  };
  // 72 km/h at 10 steps per second: 2 m per step. Connector 3 leaves link 1 at 90 m.
  const Row rows[] = {
      {"1 m before the connector", 72.0, 1, 89.0,
       L"Static vehicle routing decision 4 liegt nur 1.00 m vor der ersten Verbindungsstrecke."},
      {"exactly one step before is not reported", 72.0, 1, 88.0, L""},
      {"3 m before is not reported", 72.0, 1, 87.0, L""},
      {"downstream of the last connector", 72.0, 1, 95.0, L""},
      {"without desired speeds nothing is examined", 0.0, 1, 89.5, L""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto net = testing::MakeTinyNetwork();
    // The length of a step comes from the desired speeds. In the last row there are none, and the
    // decision only 0.5 m before the connector goes unreported.
    if (r.desiredKmh > 0.0) addDesiredSpeeds(*net, 1, r.desiredKmh);
    addRoutingDecision(*net, 4, r.link, r.pos);
    ZMessaging::MessageContext context;
    ZMessaging::ScopedRecordingWriter recorder;
    // The distance must be less than one step. From 89 m it is 90 - 89 = 1 m, below 2 m and
    // reported; from 88 m it is exactly 2 m and passes. From 95 m no connector lies ahead on link
    // 1, so there is no distance to judge.
    PreSimChecker_CheckDecisionsBeforeConnectors(*net, context);
    if (r.text.empty()) {
      EXPECT_EQ(recorder->Count(), 0u);
    } else {
      EXPECT_EQ(recorder->Texts(MessagePriority::Warning), std::vector<std::wstring>{r.text});
    }
  }
}

TEST(PreSimChecker, ADecisionOnAConnectorIsReportedBeforeItsEnd) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  auto net = testing::MakeTinyNetwork();
  addDesiredSpeeds(*net, 1, 72.0);
  // Connector 5 leaves connector 3 at 8.5 m; decision 4 stands on connector 3 at 8 m.
  auto connector = net->GetLinkManager().New(5);
  // The new connector starts on another connector, which makes connector 3 a link with a departure
  // of its own. Everything is set before the insertion, since the pointer is empty once the
  // manager has taken the object.
  connector->isConn = true;
  connector->polyline.points = {{0.0, 0.0, 0.0}, {10.0, 0.0, 0.0}};
  connector->AddLane(testing::kTestLaneWidthM);
  connector->fromLink.Set(&net->GetLinkManager().Get(3));
  connector->fromLane = 1;
  connector->fromPos = 8.5;
  connector->toLink.Set(&net->GetLinkManager().Get(2));
  connector->toLane = 1;
  connector->toPos = 50.0;
  net->GetLinkManager().Insert(std::move(connector));
  // From 8.0 m to the departure at 8.5 m there is 0.5 m, less than the 2 m of a step. Because the
  // decision itself stands on a connector, the text speaks of the end of the connector and not of
  // the first connector ahead.
  addRoutingDecision(*net, 4, 3, 8.0);
  ZMessaging::MessageContext context;
  ZMessaging::ScopedRecordingWriter recorder;
  PreSimChecker_CheckDecisionsBeforeConnectors(*net, context);
  EXPECT_EQ(recorder->Texts(MessagePriority::Warning),
            std::vector<std::wstring>{L"Static vehicle routing decision 4 liegt nur 0.50 m vor Ende der Verbindungsstrecke."});
}

TEST(PreSimChecker, AnAffectedTypesRelationIsReportedOnlyWhenItSelectsNothing) {
  struct Row {
    const char* why;
    bool allVehTypes;
    std::vector<uint32_t> classes;
    bool reported;
  };
  const Row rows[] = {
      {"all types, empty class set", true, {}, false},
      {"one class", false, {1}, false},
      {"no flag, no class", false, {}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto net = testing::MakeTinyNetwork();
    // The class exists but holds no types. The row that selects it still expects no finding, so
    // the check asks whether a class is chosen and not whether any vehicle type is in it.
    addVehicleClass(*net, 1, {});
    CVehicleRoutingDecisionStatic& decision = addRoutingDecision(*net, 4, 1, 10.0, r.allVehTypes);
    decision.vehClasses = r.classes;
    CSignalHead& head = addSignalHead(*net, 9, r.allVehTypes);
    head.vehClasses = r.classes;
    CPriorityRule& rule = addPriorityRule(*net, 8, r.allVehTypes);
    rule.vehClasses = r.classes;
    // The marker gets the same selection as its rule but is judged by itself, so it adds a finding
    // of its own.
    CConflictMarker& marker = rule.AddConflictMarker(&net->GetLinkManager().Get(1), 1, 50.0);
    marker.allVehTypes = r.allVehTypes;
    marker.vehClasses = r.classes;
    ZMessaging::MessageContext context;
    ZMessaging::ScopedRecordingWriter recorder;
    PreSimChecker_CheckAffectedTypes(*net, context);
    // Four objects share the row's selection: the decision, the head, the rule and the marker.
    // Either all four are reported or none of them is.
    EXPECT_EQ(recorder->Count(), r.reported ? 4u : 0u);
  }
}

TEST(PreSimChecker, AnExternalDriverModelOnSeveralCoresIsOneError) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    uint32_t cores;
    int externalTypes;
    bool passes;
  };
  const Row rows[] = {
      {"one core with external driver models", 1, 3, true},
      {"two cores without external driver models", 2, 0, true},
      {"two cores and three external types: one error", 2, 3, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto net = testing::MakeTinyNetwork();
    net->GetSimulation().numCores = r.cores;
    // The number 100 keeps clear of the external types, which are numbered from 1. With no
    // external types the network still has a vehicle type, so the second row passes because of its
    // kind and not for lack of types.
    addVehicleType(*net, 100, "internal");
    for (int t = 1; t <= r.externalTypes; ++t) addVehicleType(*net, static_cast<uint32_t>(t), "", true);
    ZMessaging::ScopedRecordingWriter recorder;
    EXPECT_EQ(PreSimChecker_CheckExternalDriverModelThreads(*net), r.passes);
    const auto messages = recorder->Messages();
    // Three external types still give a single error, since the fault lies in the combination with
    // the number of cores and not in each type.
    ASSERT_EQ(messages.size(), r.passes ? 0u : 1u);
    if (!r.passes) {
      EXPECT_EQ(messages[0].text, L"External driver model DLL interface does not work with multiple cores.");
      EXPECT_EQ(messages[0].priority, MessagePriority::Critical);
      // This check is called without a message context, and its error carries none.
      EXPECT_EQ(messages[0].context, nullptr);
    }
  }
}

TEST(PreSimChecker, ABlockingCheckRefusesTheStartAfterAllChecksLogged) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  testing::RunFixture fixture;
  ZMessaging::ScopedRecordingWriter recorder;
  // An external driver model on two cores refuses the start.
  fixture.Simulation().numCores = 2;
  addVehicleType(*fixture.network, 1, "external", true);
  // The class keeps the type from being reported as unassigned, so the only warning left to expect
  // is the note on the routes.
  addVehicleClass(*fixture.network, 1, {1});
  // Refused before the run's initialisation begins.
  struct InitLog : CEventListener<SimulationRunEvent> {
    // The listener registers itself on construction and has to detach in its destructor; the event
    // source outlives this test and would otherwise call an object that is gone.
    InitLog() { SimulationRunEvents::Source().RegisterHandler(this); }
    ~InitLog() override { Detach(&SimulationRunEvents::Source()); }
    void HandleEvent(const SimulationRunEvent& e) override {
      if (e.kind == SimulationRunEventKind::Initializing) ++initializing;
    }
    int initializing = 0;
  } events;
  // The refusal has to come before the run begins: no run is active afterwards, and the listener
  // has seen no initialising event.
  EXPECT_FALSE(StartSimulation(false));
  EXPECT_FALSE(IsSimulationRunning());
  EXPECT_EQ(events.initializing, 0);
  const auto texts = recorder->Texts(MessagePriority::Critical);
  // The error is searched for among the critical messages, so others of that priority would not
  // fail the test. The warnings below are compared as a whole.
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      std::wstring(L"External driver model DLL interface does not work with multiple cores.")),
            texts.end());
  EXPECT_EQ(recorder->Texts(MessagePriority::Warning), std::vector<std::wstring>{kRoutesNotChecked})
      << "the checks after it logged theirs";
}

TEST(PreSimChecker, AManagedLanesDecisionNeedsItsFacilityAndBothRoutes) {
  struct Row {
    const char* why;
    bool facility;
    bool managed;
    bool general;
    std::vector<std::wstring> texts;
  };
  const Row rows[] = {
      {"complete", true, true, true, {}},
      {"neither facility nor route: the facility first",
       false,
       false,
       false,
       {L"Managed lanes decision 6: no managed lanes facility assigned.", L"Managed lanes decision 6 has no routes."}},
      {"no managed route", true, false, true, {L"Managed lanes decision 6 has no managed route."}},
      {"no general-purpose route", true, true, false, {L"Managed lanes decision 6 has no GP route."}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto net = testing::MakeTinyNetwork();
    auto facility = net->GetManager<CManagedLanesFacility>().New(1);
    CManagedLanesFacility* rawFacility = facility.get();
    // The facility is in the network in every row. What varies is only whether the decision refers
    // to it, so the finding is about the missing reference and not about a missing object.
    net->GetManager<CManagedLanesFacility>().Insert(std::move(facility));
    auto decision = net->GetManager<CVehicleRoutingDecisionManagedLanes>().New(6);
    decision->link.Set(&net->GetLinkManager().Get(1));
    decision->pos = 10.0;
    if (r.facility) decision->managedLanesFacility.Set(rawFacility);
    // Routes are added after the insertion, and the local pointer is empty by then. The reference
    // taken here stays usable because the manager now owns the same object.
    CVehicleRoutingDecisionManagedLanes& raw = *decision;
    net->GetManager<CVehicleRoutingDecisionManagedLanes>().Insert(std::move(decision));
    if (r.managed) raw.AddRoute(ManagedLaneTypeManaged, &net->GetLinkManager().Get(2), 50.0);
    if (r.general) raw.AddRoute(ManagedLaneTypeGeneralPurpose, &net->GetLinkManager().Get(2), 50.0);
    ZMessaging::MessageContext context;
    ZMessaging::ScopedRecordingWriter recorder;
    PreSimChecker_CheckManagedLanesDecisions(*net, context);
    // A decision without any route gets one message saying so, not one for each missing kind. The
    // messages on the managed and the GP route appear only when the other of the two is there.
    EXPECT_EQ(recorder->Texts(MessagePriority::Warning), r.texts);
    for (const auto& message : recorder->Messages()) EXPECT_EQ(message.key, raw.GetCombinedKey());
  }
}

TEST(PreSimChecker, AnimationRecordingsSwitchedOnForOneFileRefuseTheStart) {
  auto net = testing::MakeTinyNetwork();
  struct Recording {
    uint32_t number;
    bool active;
    const char* file;
  };
  // Recording 2 is off and 5 names the same file by another spelling.
  for (const Recording& r : {Recording{1, true, "a.ani"}, Recording{2, false, "a.ani"}, Recording{3, true, "a.ani"},
                             Recording{4, true, "b.ani"}, Recording{5, true, "./a.ani"}}) {
    // Only active recordings compete for a file. Numbers 1, 3 and 5 clash, because "./a.ani" and
    // "a.ani" lead to the same file; 2 is off and 4 writes elsewhere.
    auto recording = net->GetManager<CANIRecording>().New(r.number);
    recording->active = r.active;
    recording->fileName = r.file;
    net->GetManager<CANIRecording>().Insert(std::move(recording));
  }
  ZMessaging::ScopedRecordingWriter recorder;
  EXPECT_FALSE(PreSimChecker_CheckAnimationRecordings(*net));
  const auto messages = recorder->Messages();
  // The three recordings share one error, which lists their numbers and quotes the file name as
  // the first of them spells it.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            L"Animation recordings 1, 3, 5 are all set to the same file name \"a.ani\". Multiple animation "
            L"recordings can't write to the same file.");
  EXPECT_EQ(messages[0].priority, MessagePriority::Critical);
  EXPECT_NE(messages[0].context, nullptr);

  // With 3 and 5 off, recording 1 is the only active one left for the file, and the same network
  // passes.
  net->GetManager<CANIRecording>().Get(3).active = false;
  net->GetManager<CANIRecording>().Get(5).active = false;
  EXPECT_TRUE(PreSimChecker_CheckAnimationRecordings(*net));
}

TEST(PreSimChecker, ParkingRoutingDecisionsAreCheckedLikeStaticOnes) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  auto net = testing::MakeTinyNetwork();
  addDesiredSpeeds(*net, 1, 72.0);  // 2 m per step
  auto decision = net->GetManager<CVehicleRoutingDecisionParking>().New(5);
  decision->link.Set(&net->GetLinkManager().Get(1));
  decision->pos = 89.0;  // 1 m before connector 3
  // No class is added, so the decision affects nobody. It thus has two faults, one of position and
  // one of selection, and each of the two checks called below finds its own.
  decision->allVehTypes = false;
  net->GetManager<CVehicleRoutingDecisionParking>().Insert(std::move(decision));
  ZMessaging::MessageContext context;
  ZMessaging::ScopedRecordingWriter recorder;
  PreSimChecker_CheckDecisionsBeforeConnectors(*net, context);
  PreSimChecker_CheckAffectedTypes(*net, context);
  EXPECT_EQ(recorder->Texts(MessagePriority::Warning),
            (std::vector<std::wstring>{
                L"Parking lot vehicle routing decision 5 liegt nur 1.00 m vor der ersten Verbindungsstrecke.",
                L"Parking lot vehicle routing decision 5 does not affect any vehicle types. It will have no effect "
                L"during simulation."}));
}

}  // namespace
}  // namespace zolvan::run

namespace zolvan::run {
namespace {

// The decision always stands on link 1, where connector 3 leaves at 90 m, so the position alone
// settles whether it is too close. The strategy and the parking lot are left to the caller. The
// selection of vehicle types keeps its default, with which no affected-types finding is expected.
CVehicleRoutingDecisionDynamic& addDynamicDecision(CNetwork& net, uint32_t number, double pos) {
  auto decision = net.GetManager<CVehicleRoutingDecisionDynamic>().New(number);
  decision->link.Set(&net.GetLinkManager().Get(1));
  decision->pos = pos;
  CVehicleRoutingDecisionDynamic& raw = *decision;
  net.GetManager<CVehicleRoutingDecisionDynamic>().Insert(std::move(decision));
  return raw;
}

TEST(PreSimChecker, TheAssignmentsIntervalsMustBePositiveAndFitThePeriod) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const std::wstring kLonger =
      L"Das Bewertungs-Zeitintervall der dynamischen Umlegung ist größer als die Simulationsdauer.";
  const std::wstring kEvalZero = L"Das Bewertungs-Zeitintervall der dynamischen Umlegung muss größer als 0 sein.";
  const std::wstring kGuidance2Zero = L"Das Intervall der Routenführung 2 der dynamischen Umlegung muss größer als 0 sein.";
  struct Row {
    const char* why;
    bool use;
    // The period and both intervals are in the same unit, so they can be compared directly: 600
    // within 600 is accepted without a word, while 600 within 599 is too long.
    int32_t period, evalInt, guidance2;
    bool passes;
    std::vector<std::wstring> warnings, errors;
  };
  const Row rows[] = {
      {"an assignment that is off is not checked", false, 100, 0, 0, true, {}, {}},
      {"interval within the period", true, 3600, 600, 60, true, {}, {}},
      {"interval equal to the period", true, 600, 600, 60, true, {}, {}},
      {"interval longer than the period only warns", true, 599, 600, 60, true, {kLonger}, {}},
      {"an evaluation interval of 0 refuses the start", true, 3600, 0, 60, false, {}, {kEvalZero}},
      {"a guidance interval of 0 refuses the start", true, 3600, 600, 0, false, {}, {kGuidance2Zero}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto net = testing::MakeTinyNetwork();
    net->GetSimulation().simPeriod = r.period;
    CDynamicAssignment& assignment = net->GetDynamicAssignment();
    assignment.useDynAssign = r.use;
    assignment.evalInt = r.evalInt;
    // The first guidance interval is valid in every row, so an error about route guidance can only
    // come from the second.
    assignment.routeGuid1Int = 60;
    assignment.routeGuid2Int = r.guidance2;
    ZMessaging::MessageContext context;
    ZMessaging::ScopedRecordingWriter recorder;
    // An interval that is too long gives a warning and passes; an interval of 0 gives a critical
    // message and refuses the start. In the first row both values are 0, yet nothing is said
    // because the assignment is switched off.
    EXPECT_EQ(PreSimChecker_CheckDynamicAssignment(*net, context), r.passes);
    EXPECT_EQ(recorder->Texts(MessagePriority::Warning), r.warnings);
    EXPECT_EQ(recorder->Texts(MessagePriority::Critical), r.errors);
  }
}

TEST(PreSimChecker, DynamicDecisionsAreCheckedForTheirLotTypesAndPosition) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  auto net = testing::MakeTinyNetwork();
  addDesiredSpeeds(*net, 1, 72.0);  // 2 m per step
  // The assignment has to be on for its decisions to be looked at. Both guidance intervals are
  // positive so that the check returns true and leaves only the finding on the parking lot.
  net->GetDynamicAssignment().useDynAssign = true;
  net->GetDynamicAssignment().routeGuid1Int = 60;
  net->GetDynamicAssignment().routeGuid2Int = 60;
  net->GetSimulation().simPeriod = 3600;
  auto zone = net->GetManager<CZone>().New(1);
  CZone* rawZone = zone.get();
  net->GetManager<CZone>().Insert(std::move(zone));
  for (uint32_t number : {2u, 3u}) {
    auto lot = net->GetManager<CParkingLot>().New(number);
    lot->link.Set(&net->GetLinkManager().Get(2));
    lot->pos = 50.0;
    // Lot 2 stays without a zone and lot 3 gets one. This is the only difference between them, and
    // it decides whether a decision may send vehicles there.
    if (number == 3) lot->zone.Set(rawZone);
    net->GetManager<CParkingLot>().Insert(std::move(lot));
  }
  CVehicleRoutingDecisionDynamic& withoutZone = addDynamicDecision(*net, 5, 89.0);  // 1 m before connector 3
  withoutZone.strategy = DynamicRoutingStrategySpecifiedParkingLot;
  withoutZone.stratParkLot.Set(net->GetManager<CParkingLot>().GetNoThrow(2));
  // Decision 5 gathers three faults: it is too close to the connector, its lot has no zone, and it
  // affects no vehicle types. Each of the three checks below reports one of them.
  withoutZone.allVehTypes = false;
  CVehicleRoutingDecisionDynamic& withZone = addDynamicDecision(*net, 6, 10.0);
  withZone.strategy = DynamicRoutingStrategySpecifiedParkingLot;
  withZone.stratParkLot.Set(net->GetManager<CParkingLot>().GetNoThrow(3));
  CVehicleRoutingDecisionDynamic& otherStrategy = addDynamicDecision(*net, 7, 10.0);
  otherStrategy.strategy = DynamicRoutingStrategySameZoneParkingLotByBenefitFunction;
  // This decision points to the lot without a zone too, but its strategy does not call for a
  // specified lot. The reference is therefore not judged, and no finding is expected.
  otherStrategy.stratParkLot.Set(net->GetManager<CParkingLot>().GetNoThrow(2));
  ZMessaging::MessageContext context;
  ZMessaging::ScopedRecordingWriter recorder;
  PreSimChecker_CheckDecisionsBeforeConnectors(*net, context);
  // A lot that cannot be used only leads to a warning that the decision will be ignored, so the
  // check still passes.
  EXPECT_TRUE(PreSimChecker_CheckDynamicAssignment(*net, context));
  PreSimChecker_CheckAffectedTypes(*net, context);
  EXPECT_EQ(recorder->Texts(MessagePriority::Warning),
            (std::vector<std::wstring>{
                L"Dynamic vehicle routing decision 5 liegt nur 1.00 m vor der ersten Verbindungsstrecke.",
                L"The dynamic routing decision 5 references parking lot 2 which cannot be used for dynamic "
                L"assignment. The decision will be ignored. In order to activate this parking lot for dynamic "
                L"assignment, please assign a zone to it.",
                L"Dynamic vehicle routing decision 5 does not affect any vehicle types. It will have no effect "
                L"during simulation."}));
}

TEST(PreSimChecker, PartialPedestrianDecisionsWithoutRoutesVolumesOrQueuesAreReported) {
  auto net = testing::MakeTinyNetwork();
  // The volumes of partial pedestrian routes are looked at per time interval. The one interval
  // added here, starting at 0, is the "time interval 1" in the expected text.
  net->GetTimeIntervalSetManager().GetOrInsert(TimeIntervalSetNoPedestrianRoutePartial).AddInterval(0);
  for (uint32_t no : {1u, 2u, 3u}) {
    auto area = net->GetManager<CPedestrianArea>().New(no);
    // Area 1 carries the decisions, area 2 is a plain destination and area 3 is the only queuing
    // area.
    area->isQueue = no == 3;
    net->GetManager<CPedestrianArea>().Insert(std::move(area));
  }
  CPedestrianArea& plain = net->GetManager<CPedestrianArea>().Get(2);
  CPedestrianArea& queue = net->GetManager<CPedestrianArea>().Get(3);
  // All decisions stand on area 1 and differ in their method and in the routes that the caller
  // adds. The reference returned refers to the object now owned by the manager.
  auto add = [&](uint32_t no, RouteChoiceMethod method) -> CPedestrianRoutingDecisionPartial& {
    auto d = net->GetManager<CPedestrianRoutingDecisionPartial>().New(no);
    d->area.Set(&net->GetManager<CPedestrianArea>().Get(1));
    d->routeChoiceMeth = method;
    CPedestrianRoutingDecisionPartial& raw = *d;
    net->GetManager<CPedestrianRoutingDecisionPartial>().Insert(std::move(d));
    return raw;
  };
  add(1, RouteChoiceMethodStatic);                                    // no routes
  // The second argument is the volume of the route. The decision does have a route, so it is not
  // reported as empty but for volumes that are 0 throughout.
  add(2, RouteChoiceMethodStatic).AddRoute(&plain, 0.0);              // no volume
  add(3, RouteChoiceMethodServicePointSelection);                     // no routes
  CPedestrianRoutingDecisionPartial& desks = add(4, RouteChoiceMethodServicePointSelection);
  // The first route passes the queuing area and is valid. The one after it does not, so only route
  // 2 is reported as ignored, and the decision as a whole stays in effect.
  desks.AddRoute(&plain, 1.0).AddIntermediatePoint(&queue);
  desks.AddRoute(&plain, 1.0);                                        // no queuing area
  add(5, RouteChoiceMethodTravelTime);                                // never reported
  ZMessaging::MessageContext context;
  ZMessaging::ScopedRecordingWriter recorder;
  EXPECT_TRUE(PreSimChecker_CheckPedestrianRoutingDecisions(*net, context));
  const auto messages = recorder->Messages();
  // This ending belongs to the findings that put a whole decision out of effect. The message on
  // the single route 2 ends differently.
  const std::wstring noEffect = L" This routing decision will have no effect during simulation.";
  const std::vector<std::wstring> expected = {
      L"The pedestrian routing decision 1 has no routes." + noEffect,
      L"The route volumes are 0 for all routes starting at pedestrian routing decision 2 at pedestrian area 1 for "
      L"time interval 1." + noEffect,
      L"Routing decision 3 of type 'Service point selection' has only routes without queuing areas." + noEffect,
      L"The route 2 of routing decision 4 of type 'Service point selection' has no intermediate point on a queuing "
      L"area. This route will be ignored.",
  };
  // Four messages for five decisions: the one by travel time has no routes either, but stays
  // unreported.
  ASSERT_EQ(messages.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(messages[i].text, expected[i]);
    EXPECT_EQ(messages[i].priority, MessagePriority::Warning);
  }
}

TEST(PreSimChecker, ObjectsUsedForPedestriansAreCheckedForPedestrianClasses) {
  auto net = testing::MakeTinyNetwork();
  // The head affects all vehicle types, so the vehicle side gives no finding. It is also used for
  // pedestrians but selects none of them, and that is what gets reported.
  CSignalHead& head = addSignalHead(*net, 9, true);
  head.useForPeds = true;
  head.allPedTypes = false;
  CPriorityRule& rule = addPriorityRule(*net, 8, false);  // no vehicle class either: pedestrians decide
  rule.useForPeds = true;
  rule.allPedTypes = true;
  // The marker is judged apart from its rule: the rule affects all pedestrian types and passes,
  // while its marker selects none and is reported under the name of the rule.
  CConflictMarker& marker = rule.AddConflictMarker(&net->GetLinkManager().Get(1), 1, 50.0);
  marker.useForPeds = true;
  marker.allPedTypes = false;
  ZMessaging::MessageContext context;
  ZMessaging::ScopedRecordingWriter recorder;
  PreSimChecker_CheckAffectedTypes(*net, context);
  const auto messages = recorder->Messages();
  // Two messages and no third: an object used for pedestrians is not reported for its missing
  // vehicle types, or the rule would appear here as well.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_TRUE(contains(messages[0].text, L"does not affect any pedestrian types")) << ZUtils::WideToUtf8(messages[0].text);
  EXPECT_TRUE(contains(messages[1].text, L"A conflict marker of Priority rule 8 does not affect any pedestrian types"))
      << ZUtils::WideToUtf8(messages[1].text);
}

// Partial and partial PT decisions are checked as static ones: too close
// before a connector, and for what they affect (classes; PT lines).
TEST(PreSimChecker, PartialAndPartialPTDecisionsAreCheckedForPositionClassesAndLines) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  auto net = testing::MakeTinyNetwork();
  addDesiredSpeeds(*net, 1, 72.0);  // 2 m per step
  auto partial = net->GetManager<CVehicleRoutingDecisionPartial>().New(6);
  partial->link.Set(&net->GetLinkManager().Get(1));
  partial->pos = 89.0;  // 1 m before connector 3
  partial->allVehTypes = false;
  net->GetManager<CVehicleRoutingDecisionPartial>().Insert(std::move(partial));
  auto pt = net->GetManager<CVehicleRoutingDecisionPartialPT>().New(7);
  pt->name = "Bus detour";
  pt->link.Set(&net->GetLinkManager().Get(1));
  // At 80 m the distance to connector 3 is 10 m, well over the 2 m of one step. The two PT
  // decisions can therefore only be reported for their lines.
  pt->pos = 80.0;
  // No line is listed either, so this decision serves nobody. Its counterpart is number 8, which
  // has the same flag but lists a line.
  pt->allPTLines = false;
  net->GetManager<CVehicleRoutingDecisionPartialPT>().Insert(std::move(pt));
  auto listed = net->GetManager<CVehicleRoutingDecisionPartialPT>().New(8);
  listed->link.Set(&net->GetLinkManager().Get(1));
  listed->pos = 80.0;
  listed->allPTLines = false;
  listed->ptLines = {1};  // serves a line: no finding
  net->GetManager<CVehicleRoutingDecisionPartialPT>().Insert(std::move(listed));
  ZMessaging::MessageContext context;
  ZMessaging::ScopedRecordingWriter recorder;
  // The calls fix the order of the expected texts: first the position of decision 6, then the
  // selections, with partial decisions before partial PT ones.
  PreSimChecker_CheckDecisionsBeforeConnectors(*net, context);
  PreSimChecker_CheckAffectedTypes(*net, context);
  EXPECT_EQ(recorder->Texts(MessagePriority::Warning),
            (std::vector<std::wstring>{
                L"Partial vehicle routing decision 6 liegt nur 1.00 m vor der ersten Verbindungsstrecke.",
                L"Partial vehicle routing decision 6 does not affect any vehicle types. It will have no effect "
                L"during simulation.",
                L"Partial PT vehicle routing decision 7: Bus detour does not affect any PT lines. It will have no "
                L"effect during simulation."}));
}

}  // namespace
}  // namespace zolvan::run
