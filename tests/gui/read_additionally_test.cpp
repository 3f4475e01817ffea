// Reading a second network file into the one loaded (File, Read
// Additionally, Network and the automation's LoadNet PATH additive): the
// objects of the file join the network as one undo step, objects both files
// share stay once, and a file whose numbers collide with different objects
// is refused with the list of them while the network stays as it was.
#include "entry/automation.h"

#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

// The shipped examples are only read; tests that load the junction through the automation work on
// a copy in their own folder.
const std::string kShippedJunction = std::string(ZOLVAN_SOURCE_DIR) + "/examples/junction/junction.inpx";
const std::string kCorridor = std::string(ZOLVAN_SOURCE_DIR) + "/examples/corridor/corridor.inpx";
// The link and input numbers have to be free in the junction, otherwise the second file would hold
// a collision instead of an addition.
constexpr uint32_t kAddedLink = 100;
constexpr uint32_t kAddedInput = 5;
constexpr double kAddedLinkNorthM = 500.0;
constexpr double kAddedLinkLengthM = 300.0;
constexpr double kLaneWidthM = 3.5;
constexpr double kAddedVolumeVehPerH = 300.0;

// The junction in the test's folder, where its runs may write.
std::string copyJunction(const testing::TempFolder& folder) {
  std::filesystem::copy_file(kShippedJunction, folder / "junction.inpx");
  return folder / "junction.inpx";
}

// The junction with a second approach of its own far to the north: link
// 100 and an input feeding it. Every other object is the junction's.
void writeJunctionWithSecondApproach(const std::string& path) {
  // Starting from the shipped junction itself keeps its other objects identical in both files, so
  // the additive read can recognise them as shared.
  CNetwork net;
  ReadNetworkFile(kShippedJunction, net);
  auto link = net.GetLinkManager().New(kAddedLink);
  link->AddLane(kLaneWidthM);
  // The link runs straight from (0, 500) to (300, 500), so it is 300 m long.
  link->polyline.points = {CWorldPoint(0.0, kAddedLinkNorthM), CWorldPoint(kAddedLinkLengthM, kAddedLinkNorthM)};
  link->linkBehavType.Set(net.GetLinkManager().Get(1).GetLinkBehaviorType());
  // The pointer is taken before the move, because `link` is empty once the manager owns the
  // object. The input below still needs it.
  CLink* raw = link.get();
  net.GetLinkManager().Insert(std::move(link));
  auto input = net.GetManager<CVehicleInput>().New(kAddedInput);
  input->link.Set(raw);
  input->AddVolume(1, kAddedVolumeVehPerH, InputVolumeTypeStochastic, net.GetManager<CVehicleComposition>().GetNoThrow(1));
  // The input goes in after the link it refers to, and both are in the network before it is
  // written.
  net.GetManager<CVehicleInput>().Insert(std::move(input));
  net.Write(path);
}

TEST(ReadAdditionally, LoadNetAdditiveAddsTheFilesObjectsOnceAndTheMergedNetworkReadsBack) {
  WindowScope scope(false);
  testing::TempFolder folder;
  const std::string junction = copyJunction(folder);
  const std::string second = folder / "second.inpx";
  const std::string merged = folder / "merged.inpx";
  writeJunctionWithSecondApproach(second);
  const std::vector<std::string> answers = app::testing::AutomationAnswers(
      "LoadNet " + junction + "\nLoadNet " + second + " additive\nSaveNetAs " + merged + "\n");
  ASSERT_EQ(answers, (std::vector<std::string>{"OK", "OK", "OK"}));
  // The second file already holds the junction plus the additions, so it is exactly what the merge
  // should give. A shared object that was doubled or an addition that was lost would show up as a
  // difference.
  CNetwork expected;
  ReadNetworkFile(second, expected);
  CNetwork back;
  ReadNetworkFile(merged, back);
  std::string difference;
  EXPECT_TRUE(NetworksEqual(expected, back, &difference)) << difference;
  // The added input refers to the added link of the merged network.
  const CVehicleInput* input = back.GetManager<CVehicleInput>().GetNoThrow(kAddedInput);
  ASSERT_NE(input, nullptr);
  // Comparing pointers shows that the reference leads to the link object of this network, which an
  // equal link number alone would not prove.
  EXPECT_EQ(input->link.get(), back.GetLinkManager().GetNoThrow(kAddedLink));
}

TEST(ReadAdditionally, CollidingNumbersAreListedAndNothingChanges) {
  WindowScope scope(false);
  testing::TempFolder folder;
  const std::string junction = copyJunction(folder);
  const std::vector<std::string> answers =
      app::testing::AutomationAnswers("LoadNet " + junction + "\nLoadNet " + kCorridor + " additive\n");
  // The count is asserted because the lines below index both answers; a shorter vector would be
  // read past its end.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "OK");
  EXPECT_EQ(answers[1].rfind("ERROR The file could not be loaded.", 0), 0u) << answers[1];
  EXPECT_NE(answers[1].find("these numbers are taken by other objects: "), std::string::npos) << answers[1];
  // Links 1 and 2 exist in both files but as different objects, so both have to be listed, in this
  // order.
  EXPECT_NE(answers[1].find("link 1, link 2"), std::string::npos) << answers[1];
  EXPECT_EQ(answers[1].find("link 10000"), std::string::npos) << "a number free in the junction collides with nothing";
  // The junction is read afresh from disk as the reference, so even a partly applied read would
  // show.
  CNetwork shipped;
  ReadNetworkFile(junction, shipped);
  std::string difference;
  EXPECT_TRUE(NetworksEqual(shipped, scope.Network(), &difference)) << difference;
  EXPECT_FALSE(scope.Network().IsChanged());
  // A refused read leaves no undo step behind, not even an empty one.
  EXPECT_EQ(scope.Network().GetCommandProcessor().GetUndoCount(), 0u);
}

TEST(ReadAdditionally, TheMenuAsksForTheFileAndOptionsAndUndoTakesTheWholeReadBack) {
  WindowScope scope;
  testing::TempFolder folder;
  const std::string second = folder / "second.inpx";
  writeJunctionWithSecondApproach(second);
  // Read directly, since the menu command under test adds to whatever network the window holds.
  scope.Network().Read(kShippedJunction);
  struct Answers {
    bool confirmOptions;
    std::size_t linksAfter;
  };
  const std::size_t links = scope.Network().GetLinkManager().Size();
  // The cancelled row has to come first: it expects the starting count N, while the confirmed row
  // leaves N + 1 links behind for the undo check below.
  for (const Answers& row : {Answers{false, links}, Answers{true, links + 1}}) {
    SCOPED_TRACE(row.confirmOptions ? "options confirmed" : "options cancelled");
    // The answerer captures `row` and `second` by reference, so it may not outlive this pass; the
    // previous one is put back right after the command.
    const ZUI::HeadlessUi::Answerer previous =
        ZUI::HeadlessUi::Instance().SetAnswerer([&](const ZUI::UiRequest& request) {
          ZUI::UiAnswer answer;
          if (request.kind == ZUI::RequestKind::FileDialog) answer.file = testing::W(second);
          // The file is chosen in both rows, so only the answer to the options dialog decides
          // whether anything is read. Other requests keep their default answer.
          if (request.name == L"CReadAdditionallyDialog") answer.confirmed = row.confirmOptions;
          return answer;
        });
    EXPECT_TRUE(Hauptmenue(kCmdReadAdditionallyNetwork));
    ZUI::HeadlessUi::Instance().SetAnswerer(previous);
    EXPECT_EQ(scope.Network().GetLinkManager().Size(), row.linksAfter);
  }
  EXPECT_TRUE(scope.Network().IsChanged());
  EXPECT_EQ(scope.Network().GetCommandProcessor().GetNextUndoCmdName(), "Read additionally");
  // A single undo has to remove link 100 and input 5 together, as the whole read is one command.
  Hauptmenue(kCmdUndo);
  EXPECT_EQ(scope.Network().GetLinkManager().Size(), links);
  EXPECT_EQ(scope.Network().GetManager<CVehicleInput>().GetNoThrow(kAddedInput), nullptr);
}

TEST(ReadAdditionally, AFileThatDoesNotReadChangesNothingAndSaysWhy) {
  WindowScope scope(false);
  testing::TempFolder folder;
  const std::string junction = copyJunction(folder);
  const std::string truncated = folder / "truncated.inpx";
  const std::string text = app::testing::ReadFile(junction);
  // Half of the text ends in the middle of the document, so the file exists but cannot be parsed.
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the automation reads it.
  std::ofstream(truncated, std::ios::binary) << text.substr(0, text.size() / 2);
  const std::vector<std::string> answers = app::testing::AutomationAnswers(
      "LoadNet " + junction + "\nLoadNet " + truncated + " additive\nLoadNet " + folder / "none.inpx" + " additive\n");
  ASSERT_EQ(answers.size(), 3u);
  // Only the start is compared, since the reason for the failure follows it. The file that does
  // not exist gets a short answer of its own, compared in full.
  EXPECT_EQ(answers[1].rfind("ERROR The file could not be loaded. \"truncated.inpx\" was not read additionally", 0),
            0u)
      << answers[1];
  EXPECT_EQ(answers[2], "ERROR The file does not exist.");
  EXPECT_FALSE(scope.Network().IsChanged());
}

}  // namespace
}  // namespace zolvan::gui
