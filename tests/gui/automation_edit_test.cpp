// InsertObject and EditObject: the automation client inserts and edits
// network objects through their edit dialogs, one undo step each.
#include "entry/automation.h"

#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/signal_controller.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

TEST(AutomationEdit, InsertsAndEditsThroughTheDialogAsOneUndoStepEach) {
  WindowScope scope(false);
  const std::vector<std::string> lines = app::testing::AutomationAnswers(
      "InsertObject drivingBehavior name=Urban\n"
      "InsertObject DrivingBehavior\n"
      "EditObject drivingBehavior 1 name=Motorway\n"
      "AttValue drivingBehavior 1 name\n"
      "InsertObject linkBehaviorType\n");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "OK 1");
  EXPECT_EQ(lines[1], "OK 2");
  EXPECT_EQ(lines[2], "OK");
  EXPECT_EQ(lines[3], "OK Motorway");
  EXPECT_EQ(lines[4], "OK 1");
  CNetwork& network = scope.Network();
  EXPECT_EQ(network.GetDrivingBehaviorManager().Size(), 2u);
  CCommandProcessor& processor = network.GetCommandProcessor();
  EXPECT_EQ(processor.GetNextUndoCmdName(), "Insert link behavior type 1");
  processor.Undo();
  EXPECT_EQ(processor.GetNextUndoCmdName(), "Edit driving behavior 1");
  processor.Undo();
  EXPECT_EQ(network.GetDrivingBehaviorManager().GetNoThrow(1)->name, "Urban");
}

TEST(AutomationEdit, BadRequestsChangeNothingAndSayWhy) {
  WindowScope scope(false);
  const std::vector<std::string> lines = app::testing::AutomationAnswers(
      "InsertObject drivingBehavior name=Urban\n"
      "InsertObject drivingBehavior noSuchAttribute=3\n"
      "EditObject drivingBehavior 1 name=Motorway W99cc1=abc\n"
      "EditObject drivingBehavior 7 name=X\n"
      "EditObject drivingBehavior -1\n"
      "InsertObject noSuchType\n"
      "InsertObject drivingBehavior name\n"
      "InsertObject simulation\n"
      "InsertObject link name=Spur\n"
      "InsertObject timeIntervalSet\n");
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "OK 1");
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("ERROR ", 0), 0u) << lines[i];
  EXPECT_NE(lines[1].find("noSuchAttribute"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("W99cc1"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("doesn't exist"), std::string::npos) << lines[3];
  EXPECT_NE(lines[5].find("unknown"), std::string::npos) << lines[5];
  EXPECT_NE(lines[6].find("ATTRIBUTE=VALUE"), std::string::npos) << lines[6];
  // A link is drawn with its lanes and points; made from its defaults it
  // could be saved but never read again.
  EXPECT_NE(lines[8].find("at least one lane"), std::string::npos) << lines[8];
  // A type the network model cannot create is refused with that reason, not
  // with the reason left over from the link before it.
  EXPECT_EQ(lines[9],
            "ERROR Objects of the type \"timeIntervalSet\" cannot be inserted: they come with the network file or "
            "with the objects they belong to. Change an existing one with AttValue or EditObject.");
  EXPECT_EQ(scope.Network().GetLinkManager().Size(), 0u);
  // The rejected dialogs took back what they had already changed.
  CNetwork& network = scope.Network();
  EXPECT_EQ(network.GetDrivingBehaviorManager().Size(), 1u);
  EXPECT_EQ(network.GetDrivingBehaviorManager().GetNoThrow(1)->name, "Urban");
  EXPECT_EQ(network.GetCommandProcessor().GetUndoCount(), 1u);
}

// An object is judged with the values the client gives it, not on its
// defaults: a vehicle type needs its model distribution and its
// acceleration functions, and with them it is inserted, saved and read
// back. The refusals say in the user's words what is missing.
TEST(AutomationEdit, AVehicleTypeIsInsertedWithTheValuesItNeeds) {
  WindowScope scope(false);
  app::testing::TempFolder folder;
  const std::string network = folder / "junction.inpx";
  std::filesystem::copy_file(std::filesystem::path(ZOLVAN_SOURCE_DIR) / "examples/junction/junction.inpx", network);
  const std::vector<std::string> lines = app::testing::AutomationAnswers(
      "LoadNet " + network + "\n"
      "InsertObject vehicleType name=Van\n"
      "InsertObject vehicleType name=Van model2D3DDistr=1 maxAccelFunc=1 desAccelFunc=1 maxDecelFunc=1 "
      "desDecelFunc=1\n"
      "EditObject vehicleType 201 noSuchAttribute=1\n"
      "InsertObject link name=Spur\n"
      "SaveNet\n"
      "LoadNet " + network + "\n"
      "AttValue vehicleType 201 name\n"
      "AttValue vehicleType 201 model2D3DDistr\n");
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[1],
            "ERROR The object could not be inserted: attribute \"model2D3DDistr\": expected a 2D/3D model "
            "distribution for every vehicle type.");
  EXPECT_EQ(lines[2], "OK 201");
  EXPECT_EQ(lines[3],
            "ERROR The dialog did not accept the values (attribute \"noSuchAttribute\": expected an attribute known "
            "on <vehicleType>); nothing was changed.");
  EXPECT_EQ(lines[4], "ERROR The object could not be inserted: attribute \"lanes\": expected at least one lane.");
  EXPECT_EQ(lines[5], "OK");
  EXPECT_EQ(lines[7], "OK Van");
  EXPECT_EQ(lines[8], "OK 1");
}

// A copy of an example network in `folder`.
std::string exampleCopy(const app::testing::TempFolder& folder, const std::string& example) {
  const std::string copy = folder / (example + ".inpx");
  std::filesystem::copy_file(std::filesystem::path(ZOLVAN_SOURCE_DIR) / "examples" / example / (example + ".inpx"),
                             copy);
  return copy;
}

// The objects the network holds inside others (a line stop of its PT line,
// a per-interval volume of its input, a signal group of its controller) are
// edited through their dialog, read and set by AttValue under their combined
// key, and saved; a link's 2D length is read from its points.
TEST(AutomationEdit, ObjectsHeldInOthersAreEditedReadAndSaved) {
  struct Row {
    std::string command;
    std::string answer;
  };
  WindowScope scope(false);
  app::testing::TempFolder folder;
  const std::string transit = exampleCopy(folder, "transit");
  const std::string junction = exampleCopy(folder, "junction");
  const std::string corridor = exampleCopy(folder, "corridor");
  const Row rows[] = {
      {"LoadNet " + transit, "OK"},
      {"EditObject lineStop 1-1 alightShare=0.5", "OK"},
      {"AttValue lineStop 1-1 alightShare", "OK 0.5"},
      {"EditObject timeIntPedVol 1-1 volume=300", "OK"},
      {"AttValue lineStop 1-2 alightShare 0.1", "OK"},
      {"AttValue lineStop 1-3 alightShare", "ERROR The object with the specified identifier number doesn't exist."},
      {"EditObject lineStop 1-1 alightShare=2",
       "ERROR The dialog did not accept the values (attribute \"alightShare\": expected a value of at most 1, got 2); "
       "nothing was changed."},
      {"SaveNet", "OK"},
      {"LoadNet " + transit, "OK"},
      {"AttValue lineStop 1-1 alightShare", "OK 0.5"},
      {"AttValue lineStop 1-2 alightShare", "OK 0.1"},
      {"AttValue timeIntPedVol 1-1 volume", "OK 300"},
      {"LoadNet " + junction, "OK"},
      {"EditObject timeIntVehVol 1-1 volume=300", "OK"},
      {"AttValue signalGroup 1-1 name", "OK West and east"},
      {"AttValue signalGroup 1-2 name North", "OK"},
      {"AttValue link 1 length2D", "OK 200"},
      {"AttValue netPara 0 unitLengthLong imperial", "OK"},
      {"AttValue netPara 0 unitSpeedSmall 1", "OK"},
      {"SaveNet", "OK"},
      {"LoadNet " + junction, "OK"},
      {"AttValue timeIntVehVol 1-1 volume", "OK 300"},
      {"AttValue signalGroup 1-2 name", "OK North"},
      {"AttValue netPara 0 unitLength", "OK 1"},
      {"AttValue netPara 0 unitSpeedSmall", "OK 1"},
      {"AttValue netPara 0 unitLengthVeryShort", "OK 0"},
      // A run took them up when it started: read, not changed, while it runs.
      {"LoadNet " + corridor, "OK"},
      {"RunSingleStep", "OK"},
      {"AttValue timeIntVehVol 1-1 volume 900",
       "ERROR The attribute volume of timeIntVehVol 1-1 cannot be changed while a run is active: the run took up "
       "the objects it belongs to when it started. Stop the run (Stop), change it, and start again."},
      {"AttValue timeIntVehVol 1-1 volume", "OK 1800"},
      {"Stop", "OK"},
  };
  std::string script;
  for (const Row& row : rows) script += row.command + "\n";
  const std::vector<std::string> answers = app::testing::AutomationAnswers(script);
  ASSERT_EQ(answers.size(), std::size(rows));
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], rows[i].answer) << rows[i].command;
}

// A type whose dialog refuses every edit is refused with the reason, not
// answered as unknown, and nothing is changed.
TEST(AutomationEdit, TypesNoDialogEditsAreRefusedWithTheirReason) {
  struct Row {
    std::string command;
    std::string answer;
  };
  const std::string namedOnly =
      "the network holds no objects of the type; nothing of the program defines it beyond its name.";
  const Row rows[] = {
      {"EditObject storyboard 1 name=A", "ERROR No dialog edits objects of the type \"storyboard\": " + namedOnly},
      {"InsertObject CameraPosition", "ERROR No dialog edits objects of the type \"CameraPosition\": " + namedOnly},
      {"AttValue signalMast3D 1 name", "ERROR No dialog edits objects of the type \"signalMast3D\": " + namedOnly},
      {"EditObject edge 1-1",
       "ERROR No dialog edits objects of the type \"edge\": its objects are worked out from other objects and have "
       "nothing of their own to set; change the objects they come from."},
      {"EditObject vehicleGraphicParameters 1",
       "ERROR No dialog edits objects of the type \"vehicleGraphicParameters\": it is a setting of the layout, not "
       "an object of the network."},
      {"EditObject noSuchType 1", "ERROR The object type \"noSuchType\" is unknown."},
  };
  WindowScope scope(false);
  std::string script;
  for (const Row& row : rows) script += row.command + "\n";
  const std::vector<std::string> answers = app::testing::AutomationAnswers(script);
  ASSERT_EQ(answers.size(), std::size(rows));
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], rows[i].answer) << rows[i].command;
  EXPECT_EQ(scope.Network().GetCommandProcessor().GetUndoCount(), 0u);
}

// An object owned by another is inserted into the owner the command names,
// with the next free number where it has one, as one undo step that takes
// the insertion back as a whole; the file keeps what was inserted.
TEST(AutomationEdit, OwnedObjectsAreInsertedIntoTheirOwnerOneUndoStepEach) {
  struct Row {
    std::string command;
    std::string answer;
    std::string undoName;  // empty: refused, nothing to undo
  };
  WindowScope scope(false);
  app::testing::TempFolder folder;
  const std::string junction = exampleCopy(folder, "junction");
  ASSERT_EQ(app::testing::AutomationAnswers("LoadNet " + junction + "\n"), std::vector<std::string>{"OK"});
  const Row rows[] = {
      {"InsertObject signalGroup 1 name=East", "OK 1-3", "Insert signal group 1-3"},
      {"InsertObject timeInterval 1 start=1800", "OK 1-2", "Insert time interval 1-2"},
      {"InsertObject vehicleRouteStatic 1 name=Back linkSeq=10001 destLink=4 destPos=100", "OK 1-4",
       "Insert vehicle route static 1-4"},
      {"InsertObject vehicleCompositionRelativeFlow 1 vehType=200 desSpeedDistr=50 relFlow=0.1", "OK 1-3",
       "Insert vehicle composition rel flow 1-3"},
      {"InsertObject wttConfig 1 name=Stage typeCode=5000", "OK 1-1", "Insert WTT configuration 1-1"},
      // A lane is numbered by its place; a colour is held in its list by value.
      {"InsertObject lane 1 width=3", "OK 1-2", "Insert lane 1-2"},
      {"InsertObject colorDistributionElement 1 color=4278190335 share=0.1", "OK 1-5",
       "Insert color distribution element 1-5"},
      {"InsertObject signalGroup name=East",
       "ERROR A signalGroup belongs to a signalController: give the key of the signalController after the type, as "
       "in InsertObject signalGroup 1 [ATTRIBUTE=VALUE ...].",
       ""},
      {"InsertObject signalGroup 9", "ERROR The signalController 9 to insert the signalGroup into doesn't exist.", ""},
      {"InsertObject timeInterval 1 start=-5",
       "ERROR The dialog did not accept the values (attribute \"start\": expected a value of at least 0, got -5); "
       "nothing was changed.",
       ""},
      {"InsertObject lineStop 1",
       "ERROR Objects of the type \"lineStop\" cannot be inserted: they come with the network file or with the "
       "objects they belong to. Change an existing one with AttValue or EditObject.",
       ""},
  };
  CCommandProcessor& commands = GetGlobalNetwork()->GetCommandProcessor();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const std::size_t before = commands.GetUndoCount();
    EXPECT_EQ(app::testing::AutomationAnswers(row.command + "\n"), std::vector<std::string>{row.answer});
    EXPECT_EQ(commands.GetUndoCount(), before + (row.undoName.empty() ? 0u : 1u));
    if (!row.undoName.empty()) {
      EXPECT_EQ(commands.GetNextUndoCmdName(), row.undoName);
    }
  }
  // Saved and read back, the inserted objects are there.
  ASSERT_EQ(app::testing::AutomationAnswers("SaveNet\nLoadNet " + junction +
                                            "\nAttValue signalGroup 1-3 name\nAttValue timeInterval 1-2 start\n"
                                            "AttValue vehicleRouteStatic 1-4 destPos\nAttValue wttConfig 1-1 name\n"
                                            "AttValue lane 1-2 width\nAttValue colorDistributionElement 1-5 share\n"),
            (std::vector<std::string>{"OK", "OK", "OK East", "OK 1800", "OK 100", "OK Stage", "OK 3", "OK 0.1"}));

  // Each undo step takes its own insertion back, the last first.
  app::testing::TempFolder unsaved;
  ASSERT_EQ(app::testing::AutomationAnswers("LoadNet " + exampleCopy(unsaved, "junction") + "\n"),
            std::vector<std::string>{"OK"});
  CNetwork& network = *GetGlobalNetwork();
  CSignalController* controller = network.GetManager<CSignalController>().GetNoThrow(1);
  ASSERT_EQ(app::testing::AutomationAnswers("InsertObject signalGroup 1 name=East\nInsertObject signalGroup 1\n"),
            (std::vector<std::string>{"OK 1-3", "OK 1-4"}));
  ASSERT_EQ(controller->GetSignalGroups().size(), 4u);
  ASSERT_TRUE(network.GetCommandProcessor().Undo());
  EXPECT_EQ(controller->GetSignalGroups().size(), 3u);
  EXPECT_EQ(controller->GetSignalGroups().back()->name, "East");
  ASSERT_TRUE(network.GetCommandProcessor().Undo());
  EXPECT_EQ(controller->GetSignalGroups().size(), 2u);
  ASSERT_TRUE(network.GetCommandProcessor().Redo());
  EXPECT_EQ(controller->GetSignalGroups().back()->name, "East") << "the redo brings the group back with its name";
}

}  // namespace
}  // namespace zolvan::gui
