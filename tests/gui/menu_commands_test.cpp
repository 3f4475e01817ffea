/*
 * Sends command ids through Hauptmenue, or through ChooseMenuCommand where the outcome and its
 * reason matter, and checks what the user would notice. The effects are read from recorded
 * messages, from the requests kept by the headless user interface and from the state of the menu
 * items. WindowScope supplies the main window and network, while question scripts stand in for the
 * user's answers. Settings and environment variables outlive a single command, so the order of
 * setting up, choosing and checking matters.
 */
#include "gui/menu_commands.h"

#include "gui/command_ids.h"
#include "gui/gui.h"
#include "gui/list_windows.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/simulation.h"
#include "platform/os/settings_file.h"
#include "platform/zutils/file_path.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zolvan::gui {
namespace {

using ZMessaging::MessagePriority;
using testing::WindowScope;

// Compared as a whole with the recorded error, so a change to the program's wording has to be made
// here too.
const std::wstring kUnknown = L"Unberücksichtigter Fall im Hauptmenü!";

TEST(Hauptmenue, AnIdWithoutActionIsReportedOnceAndThe32028IsSilent) {
  WindowScope scope;
  ZMessaging::ScopedRecordingWriter recorder;
  // False tells the caller that the id has no action; the ignored id below returns true, although
  // it does nothing either.
  EXPECT_FALSE(Hauptmenue(119930));
  EXPECT_FALSE(Hauptmenue(123));
  EXPECT_EQ(recorder->Texts(MessagePriority::Error), (std::vector<std::wstring>{kUnknown, kUnknown}));
  recorder->Clear();
  EXPECT_TRUE(Hauptmenue(kCmdIgnored));
  EXPECT_EQ(recorder->Count(), 0u);
}

TEST(Hauptmenue, RetiredIdsPromiseAServicePack) {
  WindowScope scope;
  for (int32_t id : {110005, 110006, 110205, 210007, 210101, 210102, 210103, 220001}) {
    SCOPED_TRACE(id);
    // A recorder for each id, so the comparison also shows that the note came exactly once. The
    // ids count as handled and return true.
    ZMessaging::ScopedRecordingWriter recorder;
    EXPECT_TRUE(Hauptmenue(id));
    EXPECT_EQ(recorder->Texts(MessagePriority::Note),
              (std::vector<std::wstring>{L"This functionality will be available again in one of the upcoming service "
                                         L"packs.\nWe apologize for any inconvenience."}));
  }
}

TEST(Hauptmenue, AntiAliasingWithoutSupportWarnsEachTimeAndStaysUnchecked) {
  WindowScope scope;
  // Checked beforehand, so the unchecked state at the end shows that the command itself takes the
  // mark away.
  scope.Window().SetItemChecked(kCmdAntiAliasing, true);
  ZMessaging::ScopedRecordingWriter recorder;
  Hauptmenue(kCmdAntiAliasing);
  Hauptmenue(kCmdAntiAliasing);
  EXPECT_EQ(recorder->Texts(MessagePriority::Warning).size(), 2u);
  EXPECT_FALSE(scope.State(kCmdAntiAliasing).checked);
  EXPECT_FALSE(GuiSettings::IsAntiAliasingActive());
}

TEST(Hauptmenue, RunMacroDuringAContinuousTestRunDoesNothing) {
  WindowScope scope;
  CSimulation& simulation = scope.Network().GetSimulation();
  simulation.SetTestRun(true);
  simulation.SetState(SimulationState::Started);
  run::SetExecutionMode(run::ModeTestRunContinuous);
  // Questions are allowed, so the empty list of asked texts below means that the command did not
  // try to ask, not that asking was switched off.
  GuiSettings::SetUserInteractionAllowed(true);
  scope.Network().SetAttValue(simulation, "simPeriod", CDynAny::Of(int32_t{5}), "Set period.");
  testing::QuestionScript answers({});
  ZMessaging::ScopedRecordingWriter recorder;
  // Taken after the set-up, so a difference could come only from the command.
  const uint64_t revision = scope.Window().GetRevision();
  EXPECT_TRUE(Hauptmenue(kCmdRunMacro));
  EXPECT_TRUE(answers.texts.empty());
  EXPECT_EQ(recorder->Count(), 0u);
  EXPECT_EQ(scope.Window().GetRevision(), revision);
  simulation.SetState(SimulationState::Stopped);
  simulation.SetTestRun(false);
}

TEST(Hauptmenue, ListsOpenTheirTypeCoupledExceptTheTimeIntervalsAndAliasesOpenTheSame) {
  WindowScope scope;
  EXPECT_EQ(ListWindowCount(), 97u);
  // One list of each sort: 140908 opens coupled, 140115 is the time interval list that opens
  // plain, and 14040411 is a longer alias id.
  for (int32_t id : {140908, 140115, 14040411}) Hauptmenue(id);
  const std::vector<ZUI::UiRequest> lists = testing::Requests(ZUI::RequestKind::ListWindow);
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].name, L"CPath");
  EXPECT_EQ(lists[0].detail, L"coupled");
  EXPECT_EQ(lists[1].name, L"CTimeInterval");
  EXPECT_EQ(lists[1].detail, L"plain");
  EXPECT_EQ(lists[2].name, L"CVehicleRoutingDecisionDynamic");
  // Every entry of the Lists menu opens a list.
  for (const MenuItem& item : scope.Window().GetItems()) {
    if (item.kind != MenuItemKind::Entry) continue;
    // Ids of the Lists menu begin with 14 and have six or eight digits: 140908 / 10000 and
    // 14040411 / 1000000 both give 14. The comparison works both ways, so an entry of another menu
    // that opened a list would fail as well.
    const bool inLists = item.id / 10000 == 14 || item.id / 1000000 == 14;
    EXPECT_EQ(FindListWindow(item.id) != nullptr, inLists) << item.id;
  }
}

TEST(Hauptmenue, DiagnosticsSettingsSwitchAndTheirChecksFollowAtTheNextReset) {
  WindowScope scope(false);
  // Set before the window is created, because its menus are built then; the scope was therefore
  // told not to create one itself.
  GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(true);
  CreateHeadlessMainWindow();
  Hauptmenue(990903);
  Hauptmenue(990207);
  Hauptmenue(990402);
  EXPECT_TRUE(GuiSettings::CDiagnostics::Get(GuiSettings::CDiagnostics::Flag::OpenGLErrorCheckingMuted));
  // The types count from 0 at id 990201, so 990207 gives 6; in the same way 990402 gives style 1.
  EXPECT_EQ(GuiSettings::CDiagnostics::ShowPedestrianModelGridType(), 6);
  EXPECT_EQ(GuiSettings::CDiagnostics::ShowPedestrianDebugStyle(), 1);
  // The setting has already changed, but the mark still stands at the old entry until kCmdNew
  // brings the menu up to date.
  EXPECT_TRUE(scope.State(990201).checked);
  Hauptmenue(kCmdNew);
  EXPECT_FALSE(scope.State(990201).checked);
  EXPECT_TRUE(scope.State(990207).checked);
  EXPECT_TRUE(scope.State(990402).checked);
}

TEST(Hauptmenue, WhatThePlatformCannotDoAnswersAsRefused) {
  WindowScope scope;
  ZMessaging::ScopedRecordingWriter recorder;
  Hauptmenue(kCmdRegisterComServer);
  EXPECT_EQ(recorder->Texts(MessagePriority::Note),
            (std::vector<std::wstring>{L"Zolvan could not be registered as COM server."}));
  // Video recording switches without a 3D view to record.
  Hauptmenue(kCmdRecordAvis);
  EXPECT_TRUE(CGLRenderEngine::GetAVIRecorderManager().GetAVIRecording());
  EXPECT_TRUE(scope.State(kCmdRecordAvis).checked);
  // Checked and disabled together: the entry shows that recording is on but cannot be chosen again
  // in this state.
  EXPECT_FALSE(scope.State(kCmdRecordAvis).enabled);
  // Stereo recording needs OpenGL: nothing happens.
  Hauptmenue(kCmdStereoRecording);
  EXPECT_FALSE(CGLRenderEngine::IsStereoRecording());
}

TEST(Hauptmenue, DialogsAndWindowsAreRequestedAndWebPagesComeFromTheSettings) {
  WindowScope scope;
  Hauptmenue(150001);
  Hauptmenue(130009);
  Hauptmenue(kCmdFaqOnline);  // no setting: nothing
  // The address is saved to the settings file between the two choices, and the second finds it, so
  // the command looks it up when chosen and not once at start-up.
  ZOs::SettingsFile settings;
  settings.Load();
  settings.Set("Software\\NTQ_Orvane\\ZOLVAN", "FAQ", "https://example.org/faq");
  settings.Save();
  Hauptmenue(kCmdFaqOnline);
  const std::vector<ZUI::UiRequest>& requests = ZUI::HeadlessUi::Instance().Requests();
  // Four commands were chosen but three requests are expected, since the first choice of the FAQ
  // had no address to open.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].kind, ZUI::RequestKind::Dialog);
  EXPECT_EQ(requests[0].name, L"CNetParaDialog");
  EXPECT_EQ(requests[1].kind, ZUI::RequestKind::Window);
  EXPECT_EQ(requests[1].name, L"CGlobalTextWindow");
  EXPECT_EQ(requests[2].kind, ZUI::RequestKind::Shell);
  EXPECT_EQ(requests[2].argument, L"https://example.org/faq");
}

TEST(Hauptmenue, OverwritingTheDefaultLayoutAsksFirst) {
  WindowScope scope;
  GuiSettings::SetUserInteractionAllowed(true);
  // Answer 1 declines the question; the next test gives 0 to go on with the overwriting.
  testing::QuestionScript answers({1});
  Hauptmenue(kCmdSaveLayoutAsDefault);
  ASSERT_EQ(answers.texts.size(), 1u);
  EXPECT_EQ(answers.texts[0], L"Do you really want to overwrite your default layout?");
}

// The layout saved as the default goes to the user's settings folder, also
// when the default in use is the program's own; with no such folder nothing
// is written.
TEST(Hauptmenue, SaveLayoutAsDefaultNeverWritesIntoTheProgramsFolder) {
  WindowScope scope;
  testing::TempFolder folder;
  // An ordinary file where a folder is expected, so no settings folder can be created below it.
  const std::string blocked = folder / "not-a-folder";
  std::ofstream(blocked) << "x";
  // An unset variable is remembered as an empty text. Setting it back to empty has the same
  // effect, as the XDG rules treat an empty value like an unset one.
  const std::string previous = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
  EXPECT_FALSE(app::SetupDefaultFiles());
  const std::wstring programs = app::GetDefaultLayoutFileName();
  // rfind with position 0 tests for a prefix: the path must begin with the program's own folder,
  // or the checks below would prove nothing.
  ASSERT_EQ(programs.rfind(ZUtils::GetExecutableDirectory(), 0), 0u) << "the program's default is in use";
  // The program may or may not come with this file, so its presence is noted here and must be the
  // same after both attempts.
  const bool shipped = std::filesystem::exists(ZUtils::WideToFileName(programs));
  std::string reason;
  {
    testing::QuestionScript answers({0});
    EXPECT_EQ(ChooseMenuCommand(kCmdSaveLayoutAsDefault, &reason), MenuCommandOutcome::Failed);
  }
  EXPECT_NE(reason.find("settings folder"), std::string::npos) << reason;
  EXPECT_EQ(std::filesystem::exists(ZUtils::WideToFileName(programs)), shipped);

  // SetupDefaultFiles is not called again here, so the command itself has to find the new settings
  // folder and move the default there.
  setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
  {
    testing::QuestionScript answers({0});
    EXPECT_EQ(ChooseMenuCommand(kCmdSaveLayoutAsDefault, &reason), MenuCommandOutcome::Done) << reason;
  }
  const std::string written = ZUtils::WideToFileName(app::GetDefaultLayoutFileName());
  EXPECT_EQ(written.rfind(folder.Path().string(), 0), 0u) << written;
  EXPECT_TRUE(std::filesystem::exists(written));
  EXPECT_EQ(std::filesystem::exists(ZUtils::WideToFileName(programs)), shipped);
  setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  // Run again after the variable is restored, or later tests would keep a default path inside this
  // test's temporary folder.
  app::SetupDefaultFiles();
}

}  // namespace
}  // namespace zolvan::gui
