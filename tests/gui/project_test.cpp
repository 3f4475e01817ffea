/*
 * Drives the save question, File New, loading, closing and the start of a run through their menu
 * commands and functions, then compares the questions asked, the files on disk and the logged
 * texts. Each test opens a WindowScope before it touches the network, because the network, the
 * input prefix and the settings are global state. User answers are scripted: a QuestionScript or
 * DialogScript has to be in place before the call that asks, and it records or serves what that
 * call requests. The German question texts are compared word for word, so they have to change
 * together with the program's messages.
 */
#include "gui/project.h"

#include "app/file_tasks.h"
#include "entry/automation.h"
#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/simulation.h"
#include "platform/os/settings_file.h"
#include "platform/zutils/shorten_filename.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <filesystem>
#include <regex>

namespace zolvan::gui {
namespace {

namespace fs = std::filesystem;
using ZMessaging::MessagePriority;
using testing::QuestionScript;
using testing::W;
using testing::WindowScope;

// Positions of the answers in the save question, in the form QuestionScript takes them. The other
// questions in these tests are answered with bare 0 and 1, where 1 refuses.
constexpr int kYes = 0;
constexpr int kNo = 1;
constexpr int kCancel = 2;

// The edit goes through SetAttValue so that the network counts as changed, which is what makes the
// save question appear. The value 77 is looked for again after a cancelled File New. A failing
// ASSERT leaves only this helper, and the calling test runs on.
void change(CNetwork& network) {
  ASSERT_TRUE(network.SetAttValue(network.GetSimulation(), "simPeriod", CDynAny::Of(int32_t{77}), "Set period."));
}

// A network loaded from `folder`/net.inpx, as the File menu opens it.
void loadNetwork(const testing::TempFolder& folder) {
  testing::WriteSmallNetwork(folder / "net.inpx");
  // After this the input prefix is "net" and the working folder is `folder`; the test of the
  // failed load checks that both survive.
  ASSERT_TRUE(load_network_file(L"", W(folder / "net.inpx")));
}

// Returns the texts recorded up to now, so a test that goes on to cause more messages has to call
// it again.
std::vector<std::wstring> texts(const ZMessaging::ScopedRecordingWriter& recorder, MessagePriority priority) {
  return recorder->Texts(priority);
}

bool contains(const std::vector<std::wstring>& all, const std::wstring& text) {
  return std::find(all.begin(), all.end(), text) != all.end();
}

TEST(Project, TheSaveQuestionNamesTheFileCutToThirtyCharacters) {
  WindowScope scope;
  GuiSettings::SetUserInteractionAllowed(true);
  testing::TempFolder folder;
  const fs::path deep = folder.Path() / "a_rather_long_folder_name" / "projects";
  fs::create_directories(deep);
  fs::current_path(deep);
  change(scope.Network());
  {
    // No input prefix is set yet, so the question can name no file and speaks of the current one.
    // The block ends this script before the next one is installed.
    QuestionScript answers({kCancel});
    EXPECT_FALSE(frag_den_dau(true, false));
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], L"Die aktuelle Datei wurde geändert.\n\nMöchten Sie die Änderungen speichern?");
  }
  // A name that makes "/<first folder>/.../<name>.inpx" 31 characters long:
  // one too many to keep the first folder.
  const fs::path workingFolder = fs::current_path();
  // The first element of an absolute path is the root itself, so the first folder is the second
  // element: "tmp" for "/tmp/x".
  const std::wstring first = W(std::next(workingFolder.begin())->string());  // after the root
  // With the first folder "tmp" this gives 31 - (1 + 3 + 4 + 1 + 5) = 17: "/tmp" is 4 characters,
  // "/..." 4, "/" 1, the name 17 and ".inpx" 5, together 31. The subtraction is unsigned, so the
  // first folder may have at most 20 characters to leave a name of at least one.
  const std::size_t nameLength = 31 - (1 + first.size() + 4 + 1 + 5);
  app::SetInputPrefix(std::string(nameLength, 'n'));
  QuestionScript answers({kCancel});
  EXPECT_FALSE(frag_den_dau(true, false));
  ASSERT_EQ(answers.texts.size(), 1u);
  const std::wstring path = GetInputFilenameWithPath();
  // The file name stands alone on the first line of the question, so the text up to the first line
  // break is the shortened path.
  const std::wstring shown = answers.texts[0].substr(0, answers.texts[0].find(L'\n'));
  // Without the first folder the example shrinks to 4 + 17 + 5 = 26 characters, which fits into
  // the 30 allowed.
  EXPECT_EQ(shown, L".../" + std::wstring(nameLength, L'n') + L".inpx");
  EXPECT_EQ(shown, ZUtils::ShortenFilename(path, 30));
  EXPECT_EQ(answers.texts[0].substr(shown.size()), L"\nwurde geändert.\n\nMöchten Sie die Änderungen speichern?");
}

TEST(Project, TheAnswersSaveKeepOrAbandonAndNoWritesTheLayoutAlone) {
  // `goesOn` is the result of frag_den_dau: whether the caller may carry on and drop or replace
  // the network.
  struct Row {
    const char* why;
    int answer;
    bool goesOn;
    bool networkSaved;
    bool layoutWritten;
  };
  const Row rows[] = {
      {"Yes saves the network and no layout", kYes, true, true, false},
      {"No goes on and writes the layout beside the network", kNo, true, false, true},
      {"Cancel abandons and writes nothing", kCancel, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    WindowScope scope;
    testing::TempFolder folder;
    loadNetwork(folder);
    GuiSettings::SetUserInteractionAllowed(true);
    // The preference is on in all three rows, so a layout missing after Yes or Cancel is due to
    // the answer and not to the setting.
    GuiSettings::SetLayoutSaveOnNetworkDiscardActive(true);
    change(scope.Network());
    const auto writtenBefore = fs::last_write_time(folder / "net.inpx");
    // Setting the file an hour back makes a save visible even where file times are coarse: a
    // rewritten file is newer than this mark, an untouched one equals it.
    fs::last_write_time(folder / "net.inpx", writtenBefore - std::chrono::hours(1));
    QuestionScript answers({row.answer});
    EXPECT_EQ(frag_den_dau(true, false), row.goesOn);
    EXPECT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(fs::last_write_time(folder / "net.inpx") > writtenBefore - std::chrono::hours(1), row.networkSaved);
    EXPECT_EQ(fs::exists(folder / "net.layx"), row.layoutWritten);
    // Only the save clears the changed state. After No the caller may go on, yet the network still
    // counts as changed.
    EXPECT_EQ(scope.Network().IsChanged(), !row.networkSaved);
  }
}

TEST(Project, NothingIsAskedOfAnAutomationRunOrWithoutAUserOrForAnUnchangedNetwork) {
  struct Row {
    const char* why;
    bool automation;
    bool interaction;
    bool changed;
  };
  // Each row leaves exactly one reason not to ask; the other two conditions would allow the
  // question.
  const Row rows[] = {
      {"a run driven by the automation client", true, true, true},
      {"no user to ask", false, false, true},
      {"nothing changed", false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    WindowScope scope;
    testing::TempFolder folder;
    loadNetwork(folder);
    GuiSettings::SetUserInteractionAllowed(row.interaction);
    GuiSettings::SetLayoutSaveOnNetworkDiscardActive(true);
    run::SetAutomationRunFlag(row.automation);
    if (row.changed) change(scope.Network());
    // Cancel is the answer that would make frag_den_dau return false, so a question asked by
    // mistake shows in the result as well as in the recorded texts.
    QuestionScript answers({kCancel});
    EXPECT_TRUE(frag_den_dau(true, false));
    EXPECT_TRUE(answers.texts.empty());
    // Only a question-free close of an unchanged network writes the layout.
    EXPECT_EQ(fs::exists(folder / "net.layx"), !row.changed);
    // The flag is global and would otherwise carry over into the next row and into later tests.
    run::SetAutomationRunFlag(false);
  }
}

TEST(Project, AnUnnamedNetworkMustBeSavedBeforeARunStarts) {
  WindowScope scope;
  zolvan::testing::SetShortRun(scope.Network().GetSimulation());
  zolvan::testing::AddStraightLink(scope.Network(), 1, 0.0);
  testing::TempFolder folder;
  fs::current_path(folder.Path());
  ZMessaging::ScopedRecordingWriter recorder;
  // The save dialog is cancelled: the run does not start.
  EXPECT_TRUE(Hauptmenue(kCmdSimulationSingleStep));
  // The menu command returned true although no run started, so its result tells only that the
  // command was handled. Whether the run started has to be read from the simulation.
  EXPECT_FALSE(scope.Network().GetSimulation().IsSimulationActive());
  const std::vector<ZUI::UiRequest> dialogs = testing::Requests(ZUI::RequestKind::FileDialog);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].name, L"Datei speichern unter");
  EXPECT_TRUE(contains(texts(recorder, MessagePriority::Critical),
                       L"The network must have a valid file name in order to start the simulation."));

  // A file chosen in the dialog: saved there, and the run starts.
  testing::DialogScript dialog([&](const ZUI::UiRequest& request) {
    ZUI::UiAnswer answer;
    // Only the file dialog gets a path; other requests receive the default answer.
    if (request.kind == ZUI::RequestKind::FileDialog) answer.file = W(folder / "chosen.inpx");
    return answer;
  });
  EXPECT_TRUE(Hauptmenue(kCmdSimulationSingleStep));
  EXPECT_TRUE(fs::exists(folder / "chosen.inpx"));
  // The prefix is the file name without its extension, and saving under a new name sets it.
  EXPECT_EQ(app::GetInputPrefix(), "chosen");
  EXPECT_TRUE(scope.Network().GetSimulation().IsSimulationActive());
}

TEST(Project, ANamedNetworkNeverSavedIsAskedToBeSavedEvenUnchanged) {
  WindowScope scope;
  GuiSettings::SetUserInteractionAllowed(true);
  // A prefix alone gives the network a name but no file on disk, which is why the question comes
  // although nothing was changed.
  app::SetInputPrefix("named");
  QuestionScript answers({1});  // refuses
  EXPECT_FALSE(save_network_before_simulation());
  ASSERT_EQ(answers.texts.size(), 1u);
  EXPECT_NE(answers.texts[0].find(L"\nwurde noch nicht gespeichert.\n\nUm fortzufahren müssen Sie nun speichern."),
            std::wstring::npos);
}

TEST(Project, NewReadsTheUsersDefaultsIntoAnUnnamedUnchangedNetwork) {
  WindowScope scope;
  const fs::path config = ZOs::GetUserConfigDirectory();
  fs::create_directories(config);
  {
    // Link 5 is the marker: finding it after File New shows that the defaults were read. The
    // defaults live in a network of their own, so the window's network is not touched here.
    CNetwork defaults;
    zolvan::testing::AddStraightLink(defaults, 5, 0.0);
    defaults.Write((config / "defaults.inpx").string());
    app::WriteLayoutFile(W((config / "defaults.layx").string()), true, true);
  }
  ASSERT_TRUE(app::SetupDefaultFiles());
  testing::TempFolder folder;
  loadNetwork(folder);
  ZMessaging::ScopedRecordingWriter recorder;
  EXPECT_TRUE(Hauptmenue(kCmdNew));
  // Fetched after the command, so the checks look at the network that is in place once the new
  // project exists.
  CNetwork& network = scope.Network();
  EXPECT_NE(network.GetLinkManager().GetNoThrow(5), nullptr);
  EXPECT_EQ(network.GetLinkManager().GetNoThrow(1), nullptr);
  // The defaults come from a file, but their path must not stick to the project as its own name,
  // or the new project would pass for the defaults file.
  EXPECT_TRUE(network.GetLastFileName().empty());
  EXPECT_FALSE(network.IsChanged());
  EXPECT_EQ(app::GetInputPrefix(), "");
  EXPECT_EQ(scope.Window().GetTitle(), W(app::GetProgramTitle()));
  const std::vector<std::wstring> debug = texts(recorder, MessagePriority::Debug);
  const std::vector<std::wstring> order = {L"Start MM_FILE_NEW", L"Ein neues Projekt wird erzeugt.",
                                           L"Read default file: " + W((config / "defaults.inpx").string()) + L".",
                                           L"Defaults successfully read: " + W((config / "defaults.inpx").string()) + L".",
                                           L"Ein neues Projekt wurde erzeugt.", L"End MM_FILE_NEW"};
  // Each search starts where the previous line was found, so the lines must come in this order
  // while others may stand between them. Once a line is missing, `at` stays at the end and the
  // lines after it fail too.
  auto at = debug.begin();
  for (const std::wstring& line : order) {
    at = std::find(at, debug.end(), line);
    EXPECT_NE(at, debug.end()) << ZUtils::WideToUtf8(line);
  }

  // A default file that cannot be read leaves the new project empty.
  std::ofstream(config / "defaults.inpx") << "<network version=\"1\"><links><link no=\"x\"/></links></network>";
  // The link number "x" in the file just written is not a number, so the read fails. The network
  // is still unchanged from the first File New, so nothing is asked.
  EXPECT_TRUE(Hauptmenue(kCmdNew));
  EXPECT_EQ(scope.Network().GetLinkManager().Size(), 0u);
  const std::vector<std::wstring> warnings = texts(recorder, MessagePriority::Warning);
  ASSERT_FALSE(warnings.empty());
  // Searching backwards from position 0 tests only the start of the text, so the warning may go on
  // with details.
  EXPECT_EQ(warnings.back().rfind(L"File " + W((config / "defaults.inpx").string()) +
                                      L" could not be read. No default network objects will be loaded.",
                                  0),
            0u);
}

TEST(Project, NewAnsweredWithCancelKeepsTheNetwork) {
  WindowScope scope;
  testing::TempFolder folder;
  loadNetwork(folder);
  GuiSettings::SetUserInteractionAllowed(true);
  change(scope.Network());
  // Comparing the pointer shows that the same network object stays in place, not an equal copy;
  // the period of 77 then shows that the unsaved edit survived.
  CNetwork* before = GetGlobalNetwork();
  QuestionScript answers({kCancel});
  EXPECT_TRUE(Hauptmenue(kCmdNew));
  EXPECT_EQ(GetGlobalNetwork(), before);
  EXPECT_EQ(before->GetSimulation().simPeriod, 77);
  EXPECT_EQ(app::GetInputPrefix(), "net");
}

TEST(Project, LoadingLogsItsTimeAndAFailedLoadKeepsTheNetworkAndItsName) {
  WindowScope scope;
  testing::TempFolder folder;
  ZMessaging::ScopedRecordingWriter recorder;
  loadNetwork(folder);
  const std::vector<std::wstring> system = texts(recorder, MessagePriority::System);
  // regex_match has to cover the whole text, so the message must end with "seconds" and give the
  // time with exactly six decimals.
  const std::wregex loaded(L".*/net\\.inpx loaded in [0-9]+\\.[0-9]{6} seconds");
  EXPECT_TRUE(std::any_of(system.begin(), system.end(), [&](const std::wstring& t) { return std::regex_match(t, loaded); }));
  EXPECT_EQ(app::GetRecentFilesList().GetAt(0), GetInputFilenameWithPath());

  CNetwork* before = GetGlobalNetwork();
  testing::TempFolder other;
  // An unfinished tag cannot be parsed, so this load fails after the file has been found.
  std::ofstream(other / "broken.inpx") << "<network";
  EXPECT_FALSE(load_network_file(L"", W(other / "broken.inpx")));
  EXPECT_EQ(GetGlobalNetwork(), before);
  EXPECT_EQ(app::GetInputPrefix(), "net");
  // The working folder must not move to the folder of the broken file, because the network's path
  // is made from the working folder and the prefix.
  EXPECT_EQ(fs::current_path(), folder.Path());
}

TEST(Project, ClosingDuringARunAsksFirstAndStaysOpenOnRefusal) {
  WindowScope scope;
  testing::TempFolder folder;
  loadNetwork(folder);
  // The loaded network has a file name and no changes, so the run starts without a save dialog.
  ASSERT_TRUE(Hauptmenue(kCmdSimulationSingleStep));
  GuiSettings::SetUserInteractionAllowed(true);
  {
    QuestionScript answers({1});
    EXPECT_FALSE(CloseMainWindow());
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], L"Simulation wirklich beenden?");
  }
  EXPECT_NE(CMainWindow::MainWindowUI(), nullptr);
  EXPECT_TRUE(scope.Network().GetSimulation().IsSimulationActive());
  QuestionScript answers({0});
  EXPECT_TRUE(Hauptmenue(kCmdExit));
  EXPECT_EQ(CMainWindow::MainWindowUI(), nullptr);
  // The network outlives the main window, so its state can still be read here to show that closing
  // ended the run.
  EXPECT_FALSE(scope.Network().GetSimulation().IsSimulationActive());
}

// With the user's preference on, every save writes the layout beside the
// network; off (the default), only the network is written.
TEST(SaveNetwork, TheLayoutGoesBesideTheNetworkWhenThePreferenceIsOn) {
  WindowScope scope(false);
  testing::TempFolder folder;
  testing::WriteSmallNetwork(folder / "small.inpx");
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "preference on" : "preference off");
    GuiSettings::SetLayoutSaveOnNetworkSaveActive(on);
    // A separate name for each pass keeps a layout written in one from being found in the other.
    const std::string name = on ? "with.inpx" : "without.inpx";
    // The automation gives one answer for each command line, hence two for the load and the save.
    EXPECT_EQ(app::testing::AutomationAnswers("LoadNet " + (folder / "small.inpx") + "\nSaveNetAs " + (folder / name) + "\n"),
              (std::vector<std::string>{"OK", "OK"}));
    EXPECT_TRUE(fs::exists(folder.Path() / name));
    EXPECT_EQ(fs::exists((folder.Path() / name).replace_extension(".layx")), on);
  }
  // The setting is global, so it goes back to its default for the tests that follow.
  GuiSettings::SetLayoutSaveOnNetworkSaveActive(false);
}

}  // namespace
}  // namespace zolvan::gui
