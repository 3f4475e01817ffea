// The edit dialog reaches every type of object the network holds and the
// page lists: keyed ones by their number, owned ones (routes of partial
// routing decisions, the stops of a partial PT route, the intervals of a
// time interval set, the segments of a 2D/3D model, the colours of a colour
// distribution) by their combined key, from the automation's EditObject and from the page's lists alike;
// and what the dialog changed is what the next run does.
#include "gui/editable_objects.h"
#include "gui/web/object_lists.h"

#include "kernel/step/time_step.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/display_type.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "platform/netmodel/pedestrian_travel_time_measurement.h"
#include "platform/netmodel/sc_communication.h"
#include "platform/netmodel/section.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/run_control.h"
#include "run/run_init.h"
#include "simdata/lane_sim_data.h"
#include "tests/app/test_support.h"
#include "tests/common/global_run.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

const std::string kDetour = std::string(ZOLVAN_SOURCE_DIR) + "/examples/detour/detour.inpx";

template <class T>
void insertKeyed(CNetwork& network, uint32_t number) {
  auto object = network.GetManager<T>().New(number);
  network.GetManager<T>().Insert(std::move(object));
}

// The detour example (partial routes, a partial PT route with its stop,
// 2D/3D models and a colour distribution) and one keyed object of each of
// the pedestrian and controller types it lacks.
void buildNetwork(CNetwork& network) {
  ReadNetworkFile(kDetour, network);
  insertKeyed<CDisplayType>(network, 1);
  insertKeyed<CSection>(network, 1);
  insertKeyed<CPedestrianAreaMeasurement>(network, 1);
  insertKeyed<CPedestrianTravelTimeMeasurement>(network, 1);
  insertKeyed<CSCCommunication>(network, 1);
  insertKeyed<CPedestrianRoutingDecisionPartial>(network, 1);
  network.GetManager<CPedestrianRoutingDecisionPartial>().GetNoThrow(1)->AddRoute(nullptr, 1.0);
}

struct EditRow {
  const char* type;  // as the automation names it
  const char* key;
  int32_t listId;  // the Lists entry that shows it
  const char* attribute;
  const char* value;      // set by EditObject
  const char* pageValue;  // then set from the page
  const char* undoName;
};

// Edits the object of `row` by automation, then from the page: both answer
// OK and change it, the first is the undo step named, and the page's list
// offers the object under its key with its dialog.
void expectEditedByAutomationAndFromThePage(CNetwork& network, const EditRow& row) {
  const std::string assignment = std::string(row.attribute) + "=" + row.value;
  const std::vector<std::string> answers = app::testing::AutomationAnswers(
      "EditObject " + std::string(row.type) + " " + row.key + " \"" + assignment + "\"\n");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], "OK");
  const int32_t typeNumber = EditableTypeNumber(network, row.type);
  ASSERT_NE(typeNumber, 0);
  CNetObjectBase* object = FindEditableObject(network, typeNumber, row.key);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetKeyString(), row.key);
  EXPECT_EQ(object->AttValueText(row.attribute), row.value);
  EXPECT_EQ(network.GetCommandProcessor().GetNextUndoCmdName(), row.undoName);
  const std::optional<std::string> list = web::ObjectListJson(network, row.listId, "list");
  ASSERT_TRUE(list.has_value());
  EXPECT_NE(list->find("\"typeNumber\":" + std::to_string(typeNumber)), std::string::npos);
  EXPECT_NE(list->find("\"key\":\"" + std::string(row.key) + "\""), std::string::npos);
  const web::PageEdit edit = web::EditObjectFromPage(network, typeNumber, row.key, {{row.attribute, row.pageValue}});
  EXPECT_TRUE(edit.kept) << edit.reason;
  EXPECT_EQ(object->AttValueText(row.attribute), row.pageValue);
}

TEST(EditDialogTypes, EveryTypeTheListsShowIsEditedByAutomationAndFromThePage) {
  const EditRow rows[] = {
      {"displayType", "1", 140113, "name", "Tiles", "Stone", "Edit display type 1"},
      {"section", "1", 140807, "name", "abc", "Platform", "Edit section 1"},
      {"areaMeasurement", "1", 140806, "name", "Hall", "Hall 2", "Edit pedestrian area measurement 1"},
      {"PedestrianTravelTimeMeasurement", "1", 140808, "name", "Gate", "Gate 2",
       "Edit pedestrian travel time measurement 1"},
      {"scCommunication", "1", 140308, "fromOutput", "3", "4", "Edit SC communication 1"},
      {"pedestrianRoutingDecisionPartial", "1", 140605, "name", "Desk", "Desks",
       "Edit pedestrian routing decision partial 1"},
      {"pedestrianRoutePartial", "1-1", 140606, "relFlow", "2", "3", "Edit pedestrian route partial 1-1"},
      {"vehicleRoutePartial", "1-2", 14040404, "relFlow", "0.5", "0.25", "Edit vehicle route partial 1-2"},
      {"vehicleRoutePartialPT", "1-1", 140504, "name", "Bus lane", "Busway", "Edit vehicle route partial PT 1-1"},
      {"partialLineStop", "1-1-1", 140504, "depOffset", "45", "50", "Edit partial PT line stop 1-1-1"},
      {"Model2D3DSegment", "2-1", 140101, "length", "13", "12.5", "Edit model2D3D segment 2-1"},
      {"colorDistributionElement", "1-2", 14010408, "share", "2", "3", "Edit color distribution element 1-2"},
      {"timeInterval", "104-2", 140115, "start", "600", "900", "Edit time interval 104-2"},
  };
  WindowScope scope(false);
  CNetwork& network = scope.Network();
  buildNetwork(network);
  CCommandProcessor& commands = network.GetCommandProcessor();
  const std::size_t undoBefore = commands.GetUndoCount();
  for (const EditRow& row : rows) {
    SCOPED_TRACE(row.type);
    expectEditedByAutomationAndFromThePage(network, row);
  }
  // Two undo steps a row, each taking its edit back.
  EXPECT_EQ(commands.GetUndoCount(), undoBefore + 2 * std::size(rows));
  commands.Undo();
  commands.Undo();
  EXPECT_EQ(FindEditableObject(network, EditableTypeNumber(network, "timeInterval"), "104-2")->AttValueText("start"),
            "300");
  // Unknown keys of owned objects are refused as for keyed ones.
  // A start that would put an interval before the one it follows, or move
  // the first off 0, is refused: the file would not read back.
  const std::vector<std::string> refused = app::testing::AutomationAnswers(
      "EditObject vehicleRoutePartial 1-9 relFlow=1\nEditObject vehicleRoutePartial 2 relFlow=1\n"
      "EditObject vehicleRoutePartial 1-1 relFlow=-1\nEditObject timeInterval 104-2 start=0\n"
      "EditObject timeInterval 104-1 start=5\n");
  ASSERT_EQ(refused.size(), 5u);
  EXPECT_NE(refused[0].find("doesn't exist"), std::string::npos) << refused[0];
  EXPECT_NE(refused[1].find("doesn't exist"), std::string::npos) << refused[1];
  EXPECT_EQ(refused[2].rfind("ERROR The dialog did not accept", 0), 0u) << refused[2];
  EXPECT_NE(refused[3].find("a start after the one of interval 1 (0 s)"), std::string::npos) << refused[3];
  EXPECT_NE(refused[4].find("0 for the first interval of a set"), std::string::npos) << refused[4];
  EXPECT_EQ(commands.GetUndoCount(), undoBefore + 2 * std::size(rows) - 2);
}

// The objects that stand inside others without a list of their own on the
// page (a controller's output configurations, a vehicle type's parking-lot
// weights, a parking lot's per-class speeds, a PT line's stops) are edited
// through their dialog by automation and from the page alike, one undo step
// each, under the combined key the page shows.
TEST(EditDialogTypes, ObjectsInsideOthersAreEditedByAutomationAndFromThePage) {
  struct Row {
    const char* network;  // below the source folder
    EditRow edit;         // listed on the page below its owner
  };
  const Row rows[] = {
      {"examples/transit/transit.inpx",
       {"lineStop", "1-1", 140502, "alightShare", "0.5", "0.75", "Edit PT line stop 1-1"}},
      {"examples/transit/transit.inpx",
       {"timeIntVehVol", "1-1", 140403, "volume", "300", "350", "Edit vehicle input volume 1-1"}},
      {"tests/data/platform/signal_output_configuration.inpx",
       {"signalOutputConfigElement", "1-1-4", 140304, "ownText", "Queue", "Q2",
        "Edit signal output configuration element 1-1-4"}},
      {"tests/data/platform/signal_output_configuration.inpx",
       {"signalOutputConfigElement", "1-2-3", 140304, "ownText", "Stage", "St",
        "Edit signal output configuration element 1-2-3"}},
      {"tests/data/platform/signal_output_configuration.inpx",
       {"wttConfig", "1-2", 140304, "shortName", "Step", "Stp", "Edit WTT configuration 1-2"}},
      {"examples/assignment/assignment.inpx",
       {"parkingLotVehClass", "1-1", 140402, "vehClass", "20", "10", "Edit parking lot veh class des speed 1-1"}},
      {"examples/assignment/assignment.inpx",
       {"parkLotSelParam", "100-2", 140105, "routeCoeff", "-2", "-3", "Edit parking lot selection parameters 100-2"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.edit.type) + " " + row.edit.key);
    WindowScope scope(false);
    CNetwork& network = scope.Network();
    ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/" + row.network, network);
    if (CVehicleType* type = network.GetVehicleTypeManager().GetNoThrow(100))
      type->SetParkingLotSelectionParameters(ParkingLotSelectionDynamicRoutingDecision, 0.0, 0.0, 0.0, -1.0, 0.0);
    CCommandProcessor& commands = network.GetCommandProcessor();
    const std::size_t undoBefore = commands.GetUndoCount();
    expectEditedByAutomationAndFromThePage(network, row.edit);
    EXPECT_EQ(commands.GetUndoCount(), undoBefore + 2);
    commands.Undo(2);
    const CNetObjectBase* object =
        FindEditableObject(network, EditableTypeNumber(network, row.edit.type), row.edit.key);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->AttValueText(row.edit.attribute), row.edit.value);
  }
}

// A parking-lot weight set is known by its vehicle type and its place of
// choice: a dialog cannot give it the other's key, which a second set of
// the type may hold.
TEST(EditDialogTypes, AParkingLotWeightSetKeepsItsKey) {
  WindowScope scope(false);
  CNetwork& network = scope.Network();
  ReadNetworkFile(std::string(ZOLVAN_SOURCE_DIR) + "/examples/assignment/assignment.inpx", network);
  network.GetVehicleTypeManager().GetNoThrow(100)->SetParkingLotSelectionParameters(
      ParkingLotSelectionDepartureFromParkingLot, -1.0, 0.0, 0.0, 0.0, 0.0);
  const std::vector<std::string> answers = app::testing::AutomationAnswers(
      "EditObject parkLotSelParam 100-1 key=2\nAttValue parkLotSelParam 100-1 key 2\n");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].rfind("ERROR The dialog did not accept the values", 0), 0u) << answers[0];
  EXPECT_NE(answers[1].find("is the key"), std::string::npos) << answers[1];
  EXPECT_EQ(network.GetVehicleTypeManager().GetNoThrow(100)->GetParkingLotSelectionParameters().front().key,
            ParkingLotSelectionDepartureFromParkingLot);
}

// Making a static routing replaces the intervals of a set outside the undo
// stack; an edit of one of the old intervals undone afterwards must not
// reach freed memory (the sanitizer build would say) nor the new intervals.
TEST(EditDialogTypes, UndoingTheEditOfAReplacedIntervalLeavesTheNewOnesAlone) {
  WindowScope scope(false);
  CNetwork& network = scope.Network();
  ReadNetworkFile(kDetour, network);
  ASSERT_EQ(app::testing::AutomationAnswers("EditObject timeInterval 104-2 start=600\n"), std::vector<std::string>{"OK"});
  CTimeIntervalSet* set = network.GetManager<CTimeIntervalSet>().GetNoThrow(104);
  ASSERT_TRUE(set->CreateTimeIntervalsFromVector({0, 900}));
  EXPECT_TRUE(network.GetCommandProcessor().Undo());
  EXPECT_EQ(set->GetTimeInterval(2)->start, 900.0);
}

// A segment and a colour are kept in their owner's list by value as its
// readers see it; an undo step keeps the address of the one it edited. The
// list growing afterwards, or being replaced, must leave that address valid
// (the sanitizer build would say otherwise) and the undo must reach the
// edited item, not whatever now lies there.
TEST(EditDialogTypes, UndoingAnEditAfterItsOwnersListGrewRestoresTheEditedItem) {
  constexpr int kAddedItems = 64;  // enough for a plain vector to move its items
  WindowScope scope(false);
  CNetwork& network = scope.Network();
  buildNetwork(network);
  CCommandProcessor& commands = network.GetCommandProcessor();
  CModel2D3D* hgv = network.GetManager<CModel2D3D>().GetNoThrow(2);
  CColorDistribution* colours = network.GetManager<CColorDistribution>().GetNoThrow(1);
  ASSERT_EQ(app::testing::AutomationAnswers("EditObject Model2D3DSegment 2-1 length=13\n"
                                            "EditObject colorDistributionElement 1-2 share=5\n"),
            (std::vector<std::string>{"OK", "OK"}));
  const CModel2D3DSegment* edited = &hgv->GetSegments().front();
  for (int i = 0; i < kAddedItems; ++i) {
    hgv->AddSegment(CModel2D3DSegment());
    colours->AddElement(0xFF0000FFu, 1.0);
  }
  EXPECT_EQ(&hgv->GetSegments().front(), edited) << "the segment moved when its list grew";
  ASSERT_TRUE(commands.Undo());
  ASSERT_TRUE(commands.Undo());
  EXPECT_EQ(hgv->segments[0].length, 12.0);
  EXPECT_EQ(colours->elements[1].share, 0.3);
  EXPECT_EQ(FindEditableObject(network, EditableTypeNumber(network, "Model2D3DSegment"),
                               "2-" + std::to_string(kAddedItems + 1)),
            &hgv->segments[kAddedItems]);

  // Replaced lists: the old items live on for the undo stack, the new ones
  // are left alone.
  ASSERT_EQ(app::testing::AutomationAnswers("EditObject Model2D3DSegment 2-1 length=14\n"
                                            "EditObject colorDistributionElement 1-1 share=7\n"),
            (std::vector<std::string>{"OK", "OK"}));
  CModel2D3DSegment replacement;
  replacement.length = 9.0;
  hgv->segments = {replacement};
  colours->elements = {CColorDistributionElement(0xFFFFFFFFu, 4.0)};
  ASSERT_TRUE(commands.Undo());
  ASSERT_TRUE(commands.Undo());
  EXPECT_EQ(hgv->segments[0].length, 9.0);
  EXPECT_EQ(colours->elements[0].share, 4.0);
}

// The vehicles seen on links 2 (main road) and 3 (detour) in a run of the
// global network.
struct Seen {
  std::set<int32_t> main;
  std::set<int32_t> detour;
};

Seen runAndWatch(CNetwork& network, double periodS) {
  Seen seen;
  ZMessaging::MessageContext context;
  EXPECT_TRUE(run::StartSimulationRun(context));
  while (run::SimulationSecond() < periodS - 1e-6 && run::AbortFlag() == run::kAbortNone) {
    kernel::SimulationTimeStep();
    for (const auto& [number, into] : {std::pair{2u, &seen.main}, std::pair{3u, &seen.detour}})
      for (const auto& lane : network.GetLinkManager().GetNoThrow(number)->GetLanes())
        if (const auto* record = lane->GetSimDataAs<simdata::CLaneSimData>())
          for (const kernel::TFahrzeug* e : zolvan::testing::LaneVehicles(record)) into->insert(e->number);
  }
  run::CleanUpSimulationData();
  zolvan::testing::ResetRunState();
  return seen;
}

TEST(EditDialogTypes, ARouteEditedThroughItsDialogIsTheOneTheNextRunTakes) {
  constexpr double kPeriodS = 150.0;  // the first cars pass the fork after about 30 s
  WindowScope scope(false);
  CNetwork& network = scope.Network();
  ReadNetworkFile(kDetour, network);
  network.GetSimulation().simPeriod = static_cast<int32_t>(kPeriodS);
  const Seen before = runAndWatch(network, kPeriodS);
  EXPECT_FALSE(before.main.empty());
  // The main road's partial route gets no share: every car (and the bus,
  // on its partial PT route) takes the detour.
  const std::vector<std::string> answers =
      app::testing::AutomationAnswers("EditObject vehicleRoutePartial 1-1 relFlow=0\n");
  ASSERT_EQ(answers, std::vector<std::string>{"OK"});
  const Seen after = runAndWatch(network, kPeriodS);
  EXPECT_TRUE(after.main.empty()) << after.main.size() << " vehicles on the main road";
  EXPECT_GT(after.detour.size(), before.detour.size());
}

}  // namespace
}  // namespace zolvan::gui
