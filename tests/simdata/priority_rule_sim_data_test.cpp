/*
 * Checks what the priority rule handler makes of the rules in a network: stop lines and conflict
 * markers in the lane lists, warnings about large gap times, and the vehicle length a marker has
 * to reckon with. The first test hands a network to a complete kernel run and inspects the records
 * it builds. The other two go through tables and build a fresh small network for each row, so that
 * markers, messages and vehicle types of one row cannot affect the next. The warning test drives
 * the handler directly, without a registry, and reads its messages through recording writers.
 */
#include "simdata/priority_rule_sim_data.h"

#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/driving_behavior_sim_data.h"
#include "simdata/priority_rule_sim_data_handler.h"
#include "simdata/reduced_speed_area_sim_data_handler.h"
#include "tests/common/global_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zolvan::simdata {
namespace {

constexpr double kStopLineM = 60.0;
constexpr double kMarkerM = 30.0;

// Link 1 with three lanes, link 2 with two; rule 1 on all lanes of link 1 at
// 60 m with one marker on lane 2 of link 2 at 30 m.
std::unique_ptr<CNetwork> ruleOverThreeLanes() {
  auto net = std::make_unique<CNetwork>();
  zolvan::testing::SetShortRun(net->GetSimulation());
  // The link comes with one lane, so two calls of AddLane make three, and one call is enough for
  // the second link.
  CLink* three = zolvan::testing::AddStraightLink(*net, 1, 0.0);
  three->AddLane(zolvan::testing::kTestLaneWidthM);
  three->AddLane(zolvan::testing::kTestLaneWidthM);
  CLink* two = zolvan::testing::AddStraightLink(*net, 2, 50.0);
  two->AddLane(zolvan::testing::kTestLaneWidthM);
  auto rule = net->GetManager<CPriorityRule>().New(1);
  rule->link.Set(three);
  // Lane numbers start at 1, and 0 makes the rule cover the whole link: the build then sets one
  // stop line per lane.
  rule->lane = 0;
  rule->pos = kStopLineM;
  // Insert takes over the unique_ptr and leaves rule empty, so the plain pointer is taken
  // beforehand to reach the rule afterwards. The network owns the object from then on.
  CPriorityRule* raw = rule.get();
  net->GetManager<CPriorityRule>().Insert(std::move(rule));
  raw->AddConflictMarker(two, 2, kMarkerM);
  return net;
}

TEST(PriorityRuleRunTime, StopLinesAndMarkersStandOnEveryCoveredLane) {
  zolvan::testing::GlobalKernelRun run(ruleOverThreeLanes());
  ASSERT_TRUE(run.built);
  CPriorityRule& rule = run.network->GetManager<CPriorityRule>().Get(1);
  const auto* record = rule.GetSimDataAs<CPriorityRuleSimData>();
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->stopLines.size(), 3u);
  CLink& three = run.network->GetLinkManager().Get(1);
  for (std::size_t lane = 1; lane <= 3; ++lane) {
    SCOPED_TRACE("lane " + std::to_string(lane));
    // The stop lines are stored in lane order, so entry 0 belongs to lane 1. Each must refer back
    // to its lane's record and to the rule, and starts in the free state.
    const kernel::TFahrzeug* stopLine = record->stopLines[lane - 1];
    EXPECT_EQ(stopLine->kind, kernel::kKindSignal);
    EXPECT_EQ(stopLine->code, kCodePriorityStopLine);
    EXPECT_EQ(stopLine->position, kStopLineM);
    EXPECT_EQ(stopLine->lane, three.GetLane(lane)->GetSimDataAs<CLaneSimData>());
    EXPECT_EQ(stopLine->object.Get<CPriorityRule>(), &rule);
    EXPECT_EQ(stopLine->simVehicle->signalState, kStopLineFree);
  }

  const auto* marker = rule.conflictMarkers[0]->GetSimDataAs<CConflictMarkerSimData>();
  ASSERT_NE(marker, nullptr);
  // The marker names lane 2 itself, so it gets a single entry, unlike the rule that covers all
  // lanes. No vehicle blocks it before the first step.
  ASSERT_EQ(marker->lanes.size(), 1u);
  const kernel::TFahrzeug* element = marker->lanes[0].marker;
  EXPECT_EQ(element->kind, kernel::kKindMarker);
  EXPECT_EQ(element->position, kMarkerM);
  EXPECT_EQ(element->lane, run.network->GetLinkManager().Get(2).GetLane(2)->GetSimDataAs<CLaneSimData>());
  EXPECT_EQ(marker->lanes[0].blockingVehicle, nullptr);

  // Made after the driving behaviours and before the reduced-speed areas.
  int position = 0, behaviors = -1, rules = -1, areas = -1;
  // The index in this list is the handler's place in the build, and the concrete type tells which
  // handler it is. The three indices are printed if the order is wrong.
  for (ISimDataHandler* handler : run.registry->GetHandlers()) {
    if (dynamic_cast<CDrivingBehaviorSimDataHandlerImpl*>(handler)) behaviors = position;
    if (dynamic_cast<CPriorityRuleSimDataHandlerImpl*>(handler)) rules = position;
    if (dynamic_cast<CReducedSpeedAreaSimDataHandlerImpl*>(handler)) areas = position;
    ++position;
  }
  EXPECT_TRUE(behaviors < rules && rules < areas) << behaviors << " " << rules << " " << areas;
}

TEST(PriorityRuleRunTime, LargeGapTimesAreWarnedPerMarkerAndOnceInSummary) {
  struct Marker {
    double gapTimeS;
    bool forPedestrians;
  };
  // The limit is 10 s for vehicle markers and 30 s for pedestrian markers, and only a value above
  // it is warned about, so the limit itself passes. In the last row the second marker with 3.0 s
  // stays silent but keeps its number, which is why the warnings name 1-1 and 1-3.
  struct Row {
    const char* why;
    std::vector<Marker> markers;
    std::vector<std::wstring> warnings;  // per marker, in marker order
  } rows[] = {
      {"vehicle marker at exactly 10 s", {{10.0, false}}, {}},
      {"vehicle marker at 10.1 s",
       {{10.1, false}},
       {L"Conflict marker 1-1: The minimum gap time 10.1 s is greater than 10.0 s."}},
      {"pedestrian marker at exactly 30 s", {{30.0, true}}, {}},
      {"pedestrian marker at 30.1 s",
       {{30.1, true}},
       {L"Conflict marker 1-1: The minimum gap time 30.1 s is greater than 30.0 s."}},
      {"two markers above the limit, one below",
       {{12.0, false}, {3.0, false}, {11.0, false}},
       {L"Conflict marker 1-1: The minimum gap time 12.0 s is greater than 10.0 s.",
        L"Conflict marker 1-3: The minimum gap time 11.0 s is greater than 10.0 s."}},
  };
  const std::wstring summary =
      L"At least one of the priority rules has a large gap time. This can make execution during simulation "
      L"extremely slow. The respective priority rules are listed among the program's messages (standard error and "
      L"the message log).";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CNetwork net;
    CLink* link = zolvan::testing::AddStraightLink(net, 1, 0.0);
    auto rule = net.GetManager<CPriorityRule>().New(1);
    rule->link.Set(link);
    CPriorityRule* raw = rule.get();
    net.GetManager<CPriorityRule>().Insert(std::move(rule));
    for (const Marker& m : row.markers) {
      CConflictMarker& marker = raw->AddConflictMarker(link, 1, kMarkerM);
      marker.minGapTime = m.gapTimeS;
      marker.useForPeds = m.forPedestrians;
    }
    // Both writers are in place before InitSimData, whose warnings they have to catch. The first
    // records all messages; the second stands under the id of the user interface writer and so
    // shows what would open a message box.
    ZMessaging::ScopedRecordingWriter all;
    ZMessaging::ScopedRecordingWriter messageBox(kUserInterfaceWriterId, ZMessaging::MessagePriority{0},
                                                 ZMessaging::MessagePriority::Debug);
    ZMessaging::MessageContext context;
    CPriorityRuleSimDataHandlerImpl handler(net);
    CProgress progress;
    // Large gap times only produce warnings: the build still succeeds. As no registry is involved,
    // the test itself has to call ClearSimData, while the network still exists.
    EXPECT_TRUE(handler.InitSimData(1, progress, context));
    handler.ClearSimData();

    std::vector<std::wstring> perMarker;
    int summaries = 0;
    for (const ZMessaging::RecordedMessage& m : all->Messages()) {
      if (m.priority != ZMessaging::MessagePriority::Warning) continue;
      // The exact text is the only thing that separates the summary from the warnings per marker,
      // so a change of its wording has to be made here too. The summary is sent in the caller's
      // context.
      if (m.text == summary) {
        ++summaries;
        EXPECT_EQ(m.context, &context);
        continue;
      }
      perMarker.push_back(m.text);
      // A warning per marker carries the key of its rule, which identifies the rule concerned, and
      // does not use the caller's context.
      EXPECT_EQ(m.key, raw->GetCombinedKey());
      EXPECT_NE(m.context, &context);
    }
    EXPECT_EQ(perMarker, row.warnings);
    // The summary comes once however many markers are above the limit: two warnings in the last
    // row still give one.
    EXPECT_EQ(summaries, row.warnings.empty() ? 0 : 1);
    // The per-marker warnings open no message box; the summary may.
    EXPECT_EQ(messageBox->Texts(ZMessaging::MessagePriority::Warning),
              row.warnings.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{summary});
  }
}

TEST(PriorityRuleRunTime, MarkerLooksForTheLongestVehicleOfItsClasses) {
  constexpr uint32_t kTruckClass = 10;
  // The marker's classes count only if the network has a type of 100 m or more. With 120 m in the
  // network the marker's class is searched and gives 18 m; with 60 m the network's longest is
  // taken as it is, although the class itself has nothing longer than 18 m.
  struct Row {
    const char* why;
    double otherTypeLengthM;  // the type in no class of the marker
    bool allTypes;
    double expectedM;
  } rows[] = {
      {"a 120 m type elsewhere: the longest of the marker's class", 120.0, false, 18.0},
      {"nothing of 100 m or more: the network's longest", 60.0, false, 60.0},
      {"a 120 m type, the marker watches all types", 120.0, true, 120.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CNetwork net;
    CLink* link = zolvan::testing::AddStraightLink(net, 1, 0.0);
    // A type gets its length through a distribution with one model of one segment. The links are
    // set with plain pointers before the objects move into their managers; they stay valid because
    // only the ownership moves, not the object.
    auto addType = [&](uint32_t number, double lengthM) {
      auto model = net.GetManager<CModel2D3D>().New(number);
      CModel2D3DSegment segment;
      segment.length = lengthM;
      model->segments = {segment};
      auto models = net.GetManager<CModel2D3DDistribution>().New(number);
      models->AddElement(model.get(), 1.0);
      auto type = net.GetVehicleTypeManager().New(number);
      type->model2D3DDistr.Set(models.get());
      net.GetManager<CModel2D3D>().Insert(std::move(model));
      net.GetManager<CModel2D3DDistribution>().Insert(std::move(models));
      net.GetVehicleTypeManager().Insert(std::move(type));
    };
    addType(1, 18.0);
    addType(2, row.otherTypeLengthM);
    auto trucks = net.GetVehicleClassManager().New(kTruckClass);
    // Only type 1 with 18 m belongs to the class, so type 2 is the one the marker does not watch.
    trucks->vehTypes = {1};
    net.GetVehicleClassManager().Insert(std::move(trucks));
    auto rule = net.GetManager<CPriorityRule>().New(1);
    rule->link.Set(link);
    CPriorityRule* raw = rule.get();
    net.GetManager<CPriorityRule>().Insert(std::move(rule));
    CConflictMarker& marker = raw->AddConflictMarker(link, 1, kMarkerM);
    // The class list stays filled in every row, so the last row also shows that watching all types
    // takes precedence over it.
    marker.allVehTypes = row.allTypes;
    marker.vehClasses = {kTruckClass};
    EXPECT_DOUBLE_EQ(ConflictMarkerMaxLength(marker, net, net.GetVehicleTypeManager().GetMaxVehicleLength()),
                     row.expectedM);
  }
}

}  // namespace
}  // namespace zolvan::simdata
