/*
 * Drives the main window through the calls the program itself uses, mostly Hauptmenue with a
 * command id, and then reads the window's title and menu items, the recorded help requests and the
 * recorded error messages. Every test opens a WindowScope first, because the title and the menu
 * entries are read from its window. The recent files live twice, in the program's own list and in
 * the settings, and adding a file, opening the File menu and loading an entry keep the two and the
 * menu in step.
 */
#include "gui/window_title.h"

#include "app/file_tasks.h"
#include "entry/automation.h"
#include "gui/command_ids.h"
#include "gui/help_file.h"
#include "gui/menu_commands.h"
#include "gui/project.h"
#include "gui/recent_files_menu.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/zutils/file_path.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zolvan::gui {
namespace {

namespace fs = std::filesystem;
using testing::W;
using testing::WindowScope;

// SetInputPrefix gets a bare name, so the folder in the title can come only from the current
// directory. That is why the test moves into a deep folder before it asks for the title again.
TEST(WindowTitle, NamesTheNetworkWithItsPathCutToSixtyFourCharacters) {
  WindowScope scope;
  const std::wstring program = W(app::GetProgramTitle());
  update_window_title();
  EXPECT_EQ(scope.Window().GetTitle(), program);

  testing::TempFolder folder;
  // Forty letters, their slash and "/x/junction.inpx" make 57 characters, so a temporary folder
  // with a path of 8 or more takes the whole past 64.
  const fs::path deep = folder.Path() / std::string(40, 'd') / "x";
  fs::create_directories(deep);
  fs::current_path(deep);
  app::SetInputPrefix("junction");
  update_window_title();
  const std::wstring title = scope.Window().GetTitle();
  const std::wstring head = program + L" - Network: ";
  ASSERT_EQ(title.substr(0, head.size()), head);
  const std::wstring path = title.substr(head.size());
  // Checks the test's own setup: a path of 64 characters or fewer would need no cut, and the
  // checks below would prove nothing.
  EXPECT_GT(GetInputFilenameWithPath().size(), 64u);
  EXPECT_LE(path.size(), 64u);
  EXPECT_NE(path.find(L"/.../"), std::wstring::npos);
  // 16 is the length of the expected ending: the cut takes folders from the middle and keeps the
  // last folder and the file name whole.
  EXPECT_EQ(path.substr(path.size() - 16), L"/x/junction.inpx");
}

TEST(HelpFile, FallsBackToEnglishAndNamesTheLanguagesFileWhenNeitherExists) {
  WindowScope scope;
  const std::wstring folder = ZUtils::GetExecutableDirectory();
  const std::wstring german = folder + L"/ZOLVANDEU.CHM";
  const std::wstring english = folder + L"/ZOLVANENG.CHM";
  // The test writes and then deletes the English file in the program's real folder, so a help file
  // already there would be lost.
  if (fs::exists(ZUtils::WideToFileName(english)) || fs::exists(ZUtils::WideToFileName(german)))
    GTEST_SKIP() << "the program's folder has help files of its own";
  const std::string previousLanguage = GuiSettings::LanguageCode();
  GuiSettings::SetLanguageByCode("DEU");
  ZMessaging::ScopedRecordingWriter recorder;
  EXPECT_TRUE(Hauptmenue(kCmdOnlineHelp));
  EXPECT_TRUE(testing::Requests(ZUI::RequestKind::Help).empty());
  ASSERT_FALSE(recorder->Texts(ZMessaging::MessagePriority::Error).empty());
  EXPECT_EQ(recorder->Texts(ZMessaging::MessagePriority::Error).back(), L"Help file \"" + german + L"\" not found.");

  // The unnamed stream closes at the end of this statement, so the file is complete on disk before
  // show_help looks for it.
  std::ofstream(ZUtils::WideToFileName(english)) << "help";
  show_help();
  // Removed, and the language put back, before the checks that follow, so that a failing one
  // leaves neither behind for later tests.
  fs::remove(ZUtils::WideToFileName(english));
  GuiSettings::SetLanguageByCode(previousLanguage);
  const std::vector<ZUI::UiRequest> shown = testing::Requests(ZUI::RequestKind::Help);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].argument, english);
}

// The labels of the recent-file entries, in menu order.
std::vector<std::pair<int32_t, std::wstring>> recentEntries(const CHauptfensterUI& window) {
  std::vector<std::pair<int32_t, std::wstring>> entries;
  for (const MenuItem& item : window.GetItems())
    if (item.kind == MenuItemKind::RecentFile) entries.emplace_back(item.id, item.text);
  return entries;
}

// The newest file comes first, so the long path, added last, gets number 1. It has 46 characters;
// "/home/.../junction_west.inpx" has 28, and keeping "/city" as well would make 33, over the limit
// of 30. The number in front is not part of the 30.
TEST(RecentFilesMenu, LabelsAreNumberedFromOneWithPathsCutToThirty) {
  WindowScope scope;
  add_recent_file(L"/short/a.inpx");
  add_recent_file(L"/home/someone/projects/city/junction_west.inpx");
  const auto entries = recentEntries(scope.Window());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, 119902);
  EXPECT_EQ(entries[0].second, L"1 /home/.../junction_west.inpx");
  EXPECT_EQ(entries[1].first, 119903);
  EXPECT_EQ(entries[1].second, L"2 /short/a.inpx");
  // The list went to the settings: a new list reads it back.
  app::CRecentFilesList reread;
  reread.Load();
  EXPECT_EQ(reread.GetAt(1), L"/short/a.inpx");
}

// The missing file is added first, so the good one takes the first id. Loading the good one leaves
// it in front, and the missing one is still at the second id when it is chosen.
TEST(RecentFilesMenu, ARecentFileLoadsAndAMissingFolderDropsOutWithItsMessage) {
  WindowScope scope;
  testing::TempFolder folder;
  testing::WriteSmallNetwork(folder / "net.inpx");
  add_recent_file(L"/no/such/folder/gone.inpx");
  add_recent_file(W(folder / "net.inpx"));
  ASSERT_EQ(recentEntries(scope.Window()).size(), 2u);

  EXPECT_TRUE(Hauptmenue(kFirstRecentFileId));
  EXPECT_EQ(app::GetInputPrefix(), "net");
  EXPECT_EQ(scope.Network().GetLinkManager().Size(), 2u);

  ZMessaging::ScopedRecordingWriter recorder;
  EXPECT_TRUE(Hauptmenue(kFirstRecentFileId + 1));
  EXPECT_EQ(recorder->Texts(ZMessaging::MessagePriority::Error).back(), L"Directory \"/no/such/folder/\"\nnot found.");
  const auto entries = recentEntries(scope.Window());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second.substr(0, 2), L"1 ");
  // The failed load leaves the network's name as it was.
  EXPECT_EQ(app::GetInputPrefix(), "net");

  // The anchor and ids past the list ask to save, then do nothing.
  EXPECT_TRUE(Hauptmenue(kRecentFilesAnchor));
  EXPECT_TRUE(Hauptmenue(kLastRecentFileId));
  EXPECT_EQ(app::GetRecentFilesList().GetCount(), 1u);
}

TEST(RecentFilesMenu, CancelInTheSaveQuestionChangesNothing) {
  WindowScope scope;
  testing::TempFolder folder;
  testing::WriteSmallNetwork(folder / "net.inpx");
  add_recent_file(L"/no/such/folder/gone.inpx");
  GuiSettings::SetUserInteractionAllowed(true);
  // Gives the network an unsaved change, the reason for the save question that the scripted answer
  // then cancels.
  scope.Network().SetAttValue(scope.Network().GetSimulation(), "simPeriod", CDynAny::Of(int32_t{9}), "Set period.");
  testing::QuestionScript answers({2});
  EXPECT_TRUE(Hauptmenue(kFirstRecentFileId));
  EXPECT_EQ(answers.texts.size(), 1u);
  // The entry's folder does not exist, so going on after the question would have dropped it from
  // the list. A count of 1 shows that the load never began.
  EXPECT_EQ(app::GetRecentFilesList().GetCount(), 1u);
  EXPECT_EQ(scope.Network().GetSimulation().simPeriod, 9);
}

TEST(RecentFilesMenu, OpeningTheFileMenuReadsTheListAgain) {
  WindowScope scope;
  app::CRecentFilesList other;  // another instance of the program
  other.AddFront(L"/elsewhere/b.inpx");
  other.Save();
  // Save reached only the settings; the window keeps its old entries until the File menu is
  // opened.
  EXPECT_TRUE(recentEntries(scope.Window()).empty());
  EXPECT_TRUE(Hauptmenue(kMenuFile));
  ASSERT_EQ(recentEntries(scope.Window()).size(), 1u);
  EXPECT_EQ(recentEntries(scope.Window())[0].second, L"1 /elsewhere/b.inpx");
}

// The automation's SetTitle sets the main window's title, as the page shows it.
TEST(WindowTitle, TheAutomationsTitleIsTheWindows) {
  WindowScope scope;
  EXPECT_EQ(app::testing::AutomationAnswers("SetTitle \"Study A\"\n"), std::vector<std::string>{"OK"});
  EXPECT_EQ(scope.Window().GetTitle(), L"Study A");
}

}  // namespace
}  // namespace zolvan::gui
