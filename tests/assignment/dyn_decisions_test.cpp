/*
 * Checks how parking lots become destinations of a dynamic routing decision, how missing paths are
 * reported, and how the decisions starting on an edge are collected. Each network test builds a
 * Fixture, whose pathSetOf callable hands the operations a small path set. The free functions
 * beside those path types are found by argument-dependent lookup when the operations are
 * instantiated. Results come back as bits in the path set, as closure reports, as messages or as
 * warning lines. Closure reports and warning lines sit in static lists, so Fixture and
 * WarningLines empty them on construction.
 */
#include "assignment/dyn_decisions.h"

#include "simdata/movement_services.h"
#include "platform/msgbus/message_priority.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/zone.h"
#include "platform/zutils/post_assert.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

// The smallest path set the operations read, in place of the assignment's.
namespace standin {

struct Path {
  std::set<uint32_t> closedForSets;
};
// Set number 0 counts as open whatever closedForSets holds; another number is closed exactly when
// it is listed.
bool IsPathClosedForVehicleType(const Path& path, uint32_t setNumber) {
  return setNumber != 0 && path.closedForSets.count(setNumber) != 0;
}

struct Destination {
  CParkingLot* lot = nullptr;
  std::vector<Path> paths;
};
const std::vector<Path>& PathsOf(const Destination& entry) { return entry.paths; }

// A lot is addressed in usableLots by its position in lots, not by its number. requestedSets is
// indexed directly by set number, so its bit 0 belongs to no set.
struct ZoneDestination {
  uint32_t zone = 0;
  std::vector<uint32_t> lots;
  std::vector<bool> usableLots;
  uint32_t lotCount = 0;
  uint32_t setCount = 0;
  std::vector<bool> requestedSets;
};

struct PathSet {
  std::set<uint32_t> startEdges;
  bool onTurnEdge = false;
  std::vector<ZoneDestination> zoneDestinations;
  std::vector<Destination> destinations;
};

// (decision, lot, set) of every closure report.
std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>& ClosureReports() {
  // One list serves the whole process, so reports of an earlier fixture would still be here if the
  // next one did not clear them.
  static std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> reports;
  return reports;
}
void WarnPathClosures(uint32_t decision, const Destination& entry, const TFahrzeugtypmenge& set, int) {
  ClosureReports().emplace_back(decision, entry.lot->GetNo(), set.number);
}

}  // namespace standin

namespace zolvan::assignment {
namespace {

using ZMessaging::MessagePriority;

// Zone 1 with lots 11 and 12 on link 1, dynamic decision 5 on link 1 whose
// reference lot is 11, two vehicle-type sets, and the decision's path set.
struct Fixture {
  CNetworkBase net;
  CVehicleRoutingDecisionDynamic* decision = nullptr;
  std::vector<TFahrzeugtypmenge> sets = {{1, {100}}, {2, {200, 300}}};
  standin::PathSet paths;

  // The link and the zone go into the network first because the lots and the decision refer to
  // them. Raw pointers are taken before each std::move, since the unique_ptr is empty afterwards
  // and the network owns the object.
  Fixture() {
    auto link = net.GetLinkManager().New(1);
    link->polyline.points = {{0, 0, 0}, {300, 0, 0}};
    link->AddLane(3.5);
    net.InsertObject(std::move(link), "");
    auto zone = net.GetManager<CZone>().New(1);
    CZone* rawZone = zone.get();
    net.InsertObject(std::move(zone), "");
    for (uint32_t number : {11u, 12u}) {
      auto lot = net.GetManager<CParkingLot>().New(number);
      lot->link.Set(&net.GetLinkManager().Get(1));
      lot->pos = 10.0 * number;
      lot->zone.Set(rawZone);
      paths.destinations.push_back({lot.get(), {}});
      net.InsertObject(std::move(lot), "");
    }
    auto d = net.GetManager<CVehicleRoutingDecisionDynamic>().New(5);
    d->link.Set(&net.GetLinkManager().Get(1));
    d->condParkLot.Set(net.GetManager<CParkingLot>().GetNoThrow(11));
    decision = d.get();
    net.InsertObject(std::move(d), "");
    // Bits setCount x lot index + set number, set numbers from 1.
    paths.zoneDestinations.push_back({1, {11, 12}, std::vector<bool>(2 * 2 + 1, true), 2, 2, std::vector<bool>(3)});
    standin::ClosureReports().clear();
  }
  // The lambda keeps a pointer to this fixture, so it must not outlive it. A decision other than
  // number 5 gets a null path set.
  auto pathSetOf() {
    return [this](const CVehicleRoutingDecisionDynamic& d) { return &d == decision ? &paths : nullptr; };
  }
  // Lot 12 has index 1, so its bit for set 2 is 2 * 1 + 2 = 4, the last of the five bits. Bit 0
  // stays unused because set numbers start at 1.
  bool usable(uint32_t lotIndex, uint32_t set) const { return paths.zoneDestinations[0].usableLots[2 * lotIndex + set]; }
};

// Redirects runtime warnings into Lines() for its lifetime. The installed hook captures nothing,
// which is why the list is static, and the destructor puts the earlier hooks back so that later
// tests do not write here.
struct WarningLines {
  WarningLines() {
    Lines().clear();
    kernel::MovementServiceHooks hooks;
    hooks.writeRuntimeWarningText = [](const std::string& text) { Lines().push_back(text); };
    previous_ = kernel::setMovementServiceHooks(hooks);
  }
  ~WarningLines() { kernel::setMovementServiceHooks(previous_); }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  kernel::MovementServiceHooks previous_;
};

TEST(DynDecisionDestinations, BitsFollowOpenPathsStrategyAndClosures) {
  using Bits = std::vector<bool>;  // usable for (lot 11, set 1), (11, 2), (12, 1), (12, 2)
  using Reports = std::vector<std::tuple<uint32_t, uint32_t, uint32_t>>;
  struct Row {
    const char* why;
    DynamicRoutingStrategy strategy;
    std::vector<standin::Path> pathsTo11, pathsTo12;
    Bits usable;
    Reports closures;
  };
  const standin::Path open{};
  const standin::Path closedFor2{{2}};
  // The fixture starts with all bits true, so each false below was cleared by the call. In the
  // last row the one path to lot 11 is closed for set 2, which clears that bit and reports (5, 11,
  // 2). Lot 12 has the same closed path but also an open one, so it stays usable and unreported.
  const Row rows[] = {
      {"open paths make both lots destinations", DynamicRoutingStrategySameZoneParkingLotByBenefitFunction,
       {open}, {open}, {true, true, true, true}, {}},
      {"a different-lot strategy never takes the decision's own lot",
       DynamicRoutingStrategySameZoneDifferentParkingLotByBenefitFunction, {open}, {open}, {false, false, true, true}, {}},
      {"the any-zone different-lot strategy leaves it out as well",
       DynamicRoutingStrategyAnyZoneDifferentParkingLotByBenefitFunction, {open}, {open}, {false, false, true, true}, {}},
      {"a lot without paths stays clear without a report", DynamicRoutingStrategySpecifiedParkingLot,
       {}, {open}, {false, false, true, true}, {}},
      {"paths all closed for a set clear that set's bit and are reported",
       DynamicRoutingStrategySameZoneParkingLotByBenefitFunction, {closedFor2}, {closedFor2, open},
       {true, false, true, true}, {{5, 11, 2}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A new fixture per row restores the bits and empties the closure reports, so no row sees the
    // result of the one before.
    Fixture f;
    f.decision->strategy = r.strategy;
    f.paths.destinations[0].paths = r.pathsTo11;
    f.paths.destinations[1].paths = r.pathsTo12;
    ActualizeDynDecisionDestinations(f.net, f.pathSetOf(), f.sets);
    EXPECT_EQ((Bits{f.usable(0, 1), f.usable(0, 2), f.usable(1, 1), f.usable(1, 2)}), r.usable);
    EXPECT_EQ(standin::ClosureReports(), r.closures);
  }
}

TEST(DynDecisionDestinations, AnUnknownConditionOrALotWithoutZoneIsNoDestination) {
  std::vector<std::string> reports;
  auto previous = ZUtils::SetAssertReportHook([&](const ZUtils::AssertReport& r) { reports.push_back(r.file); });
  Fixture f;
  // The value 9 is meant to match no known condition: the lot must be refused and one assertion
  // reported.
  f.decision->condition = static_cast<DynamicRoutingCondition>(9);
  EXPECT_FALSE(DynDecisionLotQualifies(*f.decision, f.paths.destinations[1].lot));
  EXPECT_EQ(reports, std::vector<std::string>{"dyn_decisions"});
  // The condition has to be valid again before the zone is removed, otherwise the last refusal
  // could come from the condition instead.
  f.decision->condition = DynamicRoutingConditionAlways;
  EXPECT_TRUE(DynDecisionLotQualifies(*f.decision, f.paths.destinations[1].lot));
  f.paths.destinations[1].lot->zone.Set(nullptr);
  EXPECT_FALSE(DynDecisionLotQualifies(*f.decision, f.paths.destinations[1].lot));
  // The hook refers to the local reports vector, so it must be replaced before that vector goes
  // out of scope.
  ZUtils::SetAssertReportHook(previous);
}

TEST(DynDecisionChecks, OnlyADecisionWithoutAnyStoredPathIsReported) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    bool withPath;
    std::size_t warnings;
  };
  const Row rows[] = {{"a path to one lot is enough", true, 0}, {"no path at all", false, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Fixture f;
    // The path goes to lot 12 while lot 11 keeps none, which shows that one destination with a
    // path silences the warning.
    if (r.withPath) f.paths.destinations[1].paths.push_back({});
    ZMessaging::ScopedRecordingWriter recorder;
    check_dyn_decision_paths(f.net, f.pathSetOf());
    const auto texts = recorder->Texts(MessagePriority::Warning);
    // A fatal check, because texts[0] below must not be read from an empty list.
    ASSERT_EQ(texts.size(), r.warnings);
    if (r.warnings) {
      EXPECT_EQ(texts[0], L"Die Wegedatei enthält keine Wege für die dynamische Routenentscheidung 5. Aktivieren der "
                          L"Option \"Wege rechnen und schreiben\" notwendig.");
    }
  }
}

TEST(DynDecisionChecks, MissingPathsAreListedPerVehicleTypeAtRunEnd) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  WarningLines lines;
  Fixture f;
  f.sets.push_back({3, {}});
  // Indexed by set number: set 1 is not requested, sets 2 and 3 are. Set 2 gives one line each for
  // types 200 and 300; set 3 has no types and gives a single line with type 0.
  f.paths.zoneDestinations[0].requestedSets = {false, false, true, true};
  warn_dyn_decisions_without_paths(f.net, f.pathSetOf(), f.sets);
  const std::string prefix = "Von der dynamischen Routenentscheidung 5 zum Bezirk 1 wurde für den Fahrzeugtyp ";
  EXPECT_EQ(WarningLines::Lines(), (std::vector<std::string>{prefix + "200 kein Weg gefunden",
                                                              prefix + "300 kein Weg gefunden",
                                                              prefix + "0 kein Weg gefunden"}));
  // The warning pass leaves the request bits as they were.
  EXPECT_TRUE(f.paths.zoneDestinations[0].requestedSets[2]);
}

TEST(DynDecisionChecks, DecisionsOfAnEdgeAreListedOnce) {
  NodeGraph graph;
  graph.AddNode(1);
  graph.AddNode(2);
  graph.AddNode(3);
  TLink* in = graph.AddEdge(1, 2, {});
  TLink* out = graph.AddEdge(2, 3, {});
  TLink* turn = graph.AddTurn(in, out, {});
  struct Row {
    const char* why;
    bool onTurnEdge;
    std::set<uint32_t> startEdges;
    int32_t askedEdge;
    std::vector<uint32_t> expected;
  };
  const Row rows[] = {
      {"a decision on an edge starts there", false, {static_cast<uint32_t>(in->number)}, in->number, {7, 5}},
      {"not on another edge", false, {static_cast<uint32_t>(in->number)}, out->number, {7}},
      {"inside a node the edge after the turn counts", true, {static_cast<uint32_t>(out->number)}, turn->number,
       {7, 5}},
      {"inside a node the turn itself is not a start", true, {static_cast<uint32_t>(turn->number)}, turn->number, {7}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Fixture f;
    f.paths.onTurnEdge = r.onTurnEdge;
    f.paths.startEdges = r.startEdges;
    // The 7 is there beforehand and must survive in front; decision 5 may be appended behind it.
    std::vector<uint32_t> numbers = {7};
    DynRouteEntAufLink(static_cast<uint32_t>(r.askedEdge), numbers, f.net, f.pathSetOf(), graph);
    // The repeated call must not append 5 a second time.
    DynRouteEntAufLink(static_cast<uint32_t>(r.askedEdge), numbers, f.net, f.pathSetOf(), graph);
    EXPECT_EQ(numbers, r.expected);
  }
}

}  // namespace
}  // namespace zolvan::assignment
