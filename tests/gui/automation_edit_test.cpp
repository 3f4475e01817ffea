// InsertObject and EditObject: the automation client inserts and edits
// network objects through their edit dialogs, one undo step each.
#include "entry/automation.h"

#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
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

}  // namespace
}  // namespace zolvan::gui
