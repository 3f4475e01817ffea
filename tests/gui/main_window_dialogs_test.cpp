// The dialogs of the main window: the about box, the Synchro 7 import
// dialog, the bridges to the library's dialogs, and the printed page's frame.
#include "gui/about.h"
#include "gui/dialog_bridges.h"
#include "gui/print_frame.h"
#include "gui/synchro_import_dlg.h"

#include "services/version_texts.h"
#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/simulation.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zolvan::gui {
namespace {

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::s_vobj;
using testing::WindowScope;

// Plays the modal dialogs with `play` for the scope.
class ModalScope {
 public:
  // Setting a driver returns the one it replaces, which is kept for the destructor. Scopes can
  // therefore be nested: the inner one plays the dialogs until it ends, then the outer one is
  // back.
  explicit ModalScope(LEGACYUIBRIDGE::ModalDialogDriver play)
      : previous_(LEGACYUIBRIDGE::SetModalDialogDriver(std::move(play))) {}
  ~ModalScope() { LEGACYUIBRIDGE::SetModalDialogDriver(std::move(previous_)); }

 private:
  LEGACYUIBRIDGE::ModalDialogDriver previous_;
};

// Reads a control by its id, so the dialog must still be open: the tests call it from inside the
// driver.
std::string title(s_vobj* window, int32_t control) {
  return CLegacyUiBridge::vobj_get_title(CLegacyUiBridge::win_get_ctl(window, control));
}

// Loads before setting, so that the values are added to the stored settings instead of replacing
// them all. Has to run before the about box is opened, and inside a WindowScope.
void writeAboutSettings(const std::map<std::string, std::string>& values) {
  ZOs::SettingsFile settings;
  settings.Load();
  for (const auto& [name, value] : values) settings.Set(kAboutSettingsKey, name, value);
  settings.Save();
}

TEST(AboutBox, ShowsVersionAddressAndTheTeamOnRequest) {
  struct Row {
    const char* why;
    std::map<std::string, std::string> settings;
    std::string address;
    std::string link;
  };
  // The country decides whether there is an address at all: company, street and city without it
  // give an empty line. With it, missing parts are skipped without a gap, so C, no street, T and L
  // become "C, T, L".
  const Row rows[] = {
      {"no settings: the resource's texts stay", {}, "", ""},
      {"no country: no address", {{"Company", "C"}, {"Street", "S"}, {"City", "T"}}, "", ""},
      {"country and what else can be read", {{"Company", "C"}, {"City", "T"}, {"Country", "L"}, {"Web", "w.example"}},
       "C, T, L", "w.example"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    WindowScope scope;
    if (!row.settings.empty()) writeAboutSettings(row.settings);
    // Copied out while the dialog lives, because it is destroyed by the time the texts are
    // compared.
    std::string program, address, link, credits1, credits2, again;
    ModalScope modal([&](s_vobj* dialog, int32_t resource) {
      // Leaves only the driver when it fails, not the test; the comparisons after the command
      // still run.
      ASSERT_EQ(resource, kAboutResource);
      program = title(dialog, kAboutProgramLine);
      address = title(dialog, kAboutAddressLine);
      // Taken from the open box before Close is pressed, since GetOpenAboutBox gives null
      // afterwards.
      link = GetOpenAboutBox()->GetWwwLink();
      CLegacyUiBridge::PressControl(dialog, kAboutCredits);
      credits1 = title(dialog, kAboutCreditText1);
      credits2 = title(dialog, kAboutCreditText2);
      // A second press must neither clear the credits nor append to them: both texts are expected
      // as the first press left them.
      CLegacyUiBridge::PressControl(dialog, kAboutCredits);
      again = title(dialog, kAboutCreditText1) + title(dialog, kAboutCreditText2);
      CLegacyUiBridge::PressControl(dialog, kAboutClose);
      EXPECT_TRUE(CLegacyUiBridge::vobj_is_destroyed(dialog));
    });
    // Returns only after the driver has played the dialog, so the texts are filled from here on.
    Hauptmenue(kCmdAbout);
    EXPECT_EQ(program, app::GetProgramName() + " " + app::FormatVersionText());
    EXPECT_EQ(address, row.address);
    EXPECT_EQ(link, row.link);
    // rfind with position 0 tests for a prefix; the names that follow are left open.
    EXPECT_EQ(credits1.rfind("Entwicklungsteam: ", 0), 0u);
    EXPECT_EQ(credits2.rfind("Wissenschaftliche Berater: ", 0), 0u);
    EXPECT_EQ(again, credits1 + credits2);
    EXPECT_EQ(GetOpenAboutBox(), nullptr);
  }
}

// A temporary folder with the import's input, net.csv, and an empty subfolder as its target. Being
// empty, the target gives no reason for an overwrite question until a test puts files there.
class SynchroFolder {
 public:
  SynchroFolder() {
    std::ofstream(folder_ / "net.csv") << "x";
    std::filesystem::create_directory(target());
  }
  std::wstring File() const { return testing::W(folder_ / "net.csv"); }
  std::wstring Target() const { return testing::W(target()); }
  std::string TargetPath() const { return target(); }

 private:
  std::string target() const { return folder_ / "target"; }
  testing::TempFolder folder_;
};

TEST(SynchroImportDialog, ChecksInOrderAndAsksBeforeOverwriting) {
  WindowScope scope;
  SynchroFolder files;
  struct Row {
    const char* why;
    std::wstring file;
    std::wstring folder;
    const wchar_t* error;  // null: passes
  };
  const Row rows[] = {
      {"no file", L"", files.Target(), L"Keine Synchro 7 Datei angegeben."},
      {"no folder", files.File(), L"", L"Kein ZOLVAN-Datenverzeichnis angegeben!"},
      {"both empty: the file first", L"", L"", L"Keine Synchro 7 Datei angegeben."},
      {"missing file", files.File() + L"x", files.Target(), L"Synchro 7 Datei existiert nicht."},
      {"missing folder", files.File(), files.Target() + L"x", L"ZOLVAN-Datenverzeichnis existiert nicht."},
      {"all there", files.File(), files.Target(), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // A new recorder for each row, so that no message carries over. Exactly one error is expected
    // even when both paths are empty, which shows that the check stops at the first failure.
    ZMessaging::ScopedRecordingWriter recorder;
    EXPECT_EQ(CheckSynchroImportPaths(row.file, row.folder), row.error == nullptr);
    const std::vector<std::wstring> errors = recorder->Texts(ZMessaging::MessagePriority::Error);
    if (row.error) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], row.error);
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
  // A signal-control file in upper case is no conflict; the network file the
  // import makes, or one in lower case, is.
  GuiSettings::SetUserInteractionAllowed(true);
  // Stays in the target during the loop below as well, where the one question expected must come
  // from the file added there.
  std::ofstream(files.TargetPath() + "/A.RBC") << "x";
  {
    // Answer 1 cancels, so an unexpected question would show twice: in its recorded text and in a
    // false result.
    testing::QuestionScript answers({1});
    EXPECT_TRUE(CheckSynchroImportPaths(files.File(), files.Target()));
    EXPECT_TRUE(answers.texts.empty());
  }
  for (const char* name : {"/net.inp", "/b.rbc"}) {
    SCOPED_TRACE(name);
    std::ofstream(files.TargetPath() + name) << "x";
    testing::QuestionScript answers({1});  // cancel
    EXPECT_FALSE(CheckSynchroImportPaths(files.File(), files.Target()));
    ASSERT_EQ(answers.texts.size(), 1u);
    // Removed again so that each name is tested alone; a net.inp left behind would raise the
    // question in the pass for b.rbc too.
    std::filesystem::remove(files.TargetPath() + name);
  }
}

TEST(SynchroImportDialog, CancelHandsBackTheBrowsedPathsAndOkNeedsTheChecks) {
  WindowScope scope;
  SynchroFolder files;
  // One script serves both browse buttons and tells them apart by the request's detail.
  testing::DialogScript browse([&](const ZUI::UiRequest& request) {
    ZUI::UiAnswer answer;
    answer.file = request.detail == L"folder" ? files.Target() : files.File();
    return answer;
  });
  std::wstring caption;
  ModalScope modal([&](s_vobj* dialog, int32_t) {
    caption = CLegacyUiBridge::vobj_get_win_title(dialog);
    // Both remembered paths are gone and so start out empty, which makes the path check fail and
    // keeps the dialog open.
    CLegacyUiBridge::PressControl(dialog, kSynchroOk);  // nothing chosen: stays open
    EXPECT_FALSE(CLegacyUiBridge::vobj_is_destroyed(dialog));
    CLegacyUiBridge::PressControl(dialog, kSynchroBrowseFile);
    CLegacyUiBridge::PressControl(dialog, kSynchroBrowseFolder);
    EXPECT_EQ(title(dialog, kSynchroFileText), ZUtils::WideToUtf8(files.File()));
    CLegacyUiBridge::PressControl(dialog, kSynchroCancel);
  });
  // Remembered paths that are gone are offered empty.
  std::wstring file = L"/no/such/file.csv";
  // Both strings are passed in and out: the result is false after Cancel, yet they hold the
  // browsed paths, which the second run below starts from.
  std::wstring folder = L"/no/such/folder";
  EXPECT_FALSE(RunSynchroImportDialog(true, file, folder));
  EXPECT_EQ(caption, L"Synchro 7 Import Adaptiv");
  EXPECT_EQ(file, files.File());
  EXPECT_EQ(folder, files.Target());

  // Takes over from `modal` for the second run. OK passes at once, because both paths now exist
  // and the target is still empty.
  ModalScope confirm([&](s_vobj* dialog, int32_t) { CLegacyUiBridge::PressControl(dialog, kSynchroOk); });
  EXPECT_TRUE(RunSynchroImportDialog(false, file, folder));
}

TEST(DialogBridges, AnmValuesComeBackOnlyWhenConfirmed) {
  WindowScope scope;
  ANMImportParameter original;
  original.anmNetworkFile = L"a.anm";
  original.anmRoutesFile = L"a.anmRoutes";
  original.importRoutes = true;
  // 2 is cancelled and 0 is confirmed. The player changes the file name in both passes, so only
  // the result decides whether "b.anm" reaches the caller.
  for (int result : {2, 0}) {
    SCOPED_TRACE(result);
    ANMImportParameter parameter = original;
    // Only the first and the last are filled: they stand for the first and last of the five
    // switches passed below, the two that are true.
    bool flags[5] = {};
    const ZUI::AnmImportDialogPlayer previous = ZUI::SetAnmImportDialogPlayer([&](ZUI::ZUIAnmImportDlg& dialog) {
      flags[0] = dialog.dynamicAssignmentNetwork;
      flags[4] = dialog.hasPanmRoutesFile;
      dialog.parameter.anmNetworkFile = L"b.anm";
      dialog.resultCode = result;
    });
    EXPECT_EQ(ZUI::ShowAnmImportDialog(&parameter, true, false, false, false, true), result);
    ZUI::SetAnmImportDialogPlayer(previous);
    EXPECT_TRUE(flags[0]);
    EXPECT_TRUE(flags[4]);
    EXPECT_EQ(parameter.anmNetworkFile, result == 2 ? L"a.anm" : L"b.anm");
  }
  // A failure inside the dialog is reported and counts as cancelled.
  ZMessaging::ScopedRecordingWriter recorder;
  // The exception must not leave ShowAnmImportDialog: it becomes result 2 and one error message
  // with the exception's text on its second line. The caller's parameter stays as it was.
  const ZUI::AnmImportDialogPlayer previous =
      ZUI::SetAnmImportDialogPlayer([](ZUI::ZUIAnmImportDlg&) { throw std::runtime_error("broken"); });
  ANMImportParameter parameter = original;
  EXPECT_EQ(ZUI::ShowAnmImportDialog(&parameter, false, false, false, false, false), 2);
  ZUI::SetAnmImportDialogPlayer(previous);
  EXPECT_EQ(parameter, original);
  EXPECT_EQ(recorder->Texts(ZMessaging::MessagePriority::Error),
            std::vector<std::wstring>{L"AnmImportDlg aborted!\nbroken"});
}

TEST(DialogBridges, NodeEdgeExportHandsBackOptionAndFileOnlyWhenConfirmed) {
  WindowScope scope;
  // Here 1 confirms and 0 cancels, unlike the ANM dialog, where 0 confirms. Option and file are
  // changed in both passes and must be dropped for 0.
  for (int result : {0, 1}) {
    SCOPED_TRACE(result);
    bool option = false;
    ZUtils::FilePath target(L"/tmp/net.ver");
    const ZUI::MervoExportDialogPlayer previous = ZUI::SetMervoExportDialogPlayer([&](ZUI::MervoExportNodesEdgesDlg& d) {
      d.option = true;
      d.targetFile = ZUtils::FilePath(L"/tmp/other.ver");
      return result;
    });
    EXPECT_EQ(ZUI::MervoExportNodesEdgesCall(L"info", option, target), result == 1);
    ZUI::SetMervoExportDialogPlayer(previous);
    EXPECT_EQ(option, result == 1);
    EXPECT_EQ(target.GetFullFileName(), result == 1 ? L"/tmp/other.ver" : L"/tmp/net.ver");
  }
}

TEST(PrintFrame, DrawsFrameScaleBarAndHeaderInDeviceUnits) {
  WindowScope scope;
  scope.Network().GetSimulation().startDate = "2026-12-14";
  // Seconds since midnight: 3661 is 1 hour, 1 minute and 1 second, printed as 01:01:01 behind the
  // start date.
  scope.Network().GetSimulation().startTm = 3661.0;
  app::SetInputPrefix("/data/junction");
  LEGACYUIBRIDGE::CDrawingWindow page;
  PrintSettings& settings = GetPrintSettings();
  settings.resolution = 254;  // 10 dots per millimetre
  settings.window = &page;
  // Left, top, right and bottom in dots, so the frame is 1000 wide and 700 high: 100 by 70 mm.
  settings.frame = {100, 100, 1100, 800};
  EXPECT_EQ(MmToDevice(15.0), 150);
  EXPECT_EQ(MmToDevice(0.19), 1);  // truncated
  EXPECT_DOUBLE_EQ(DeviceToMm(45), 4.5);
  DrawPrintFrame();
  // The settings are shared and point at the local page, so they are reset before it goes away.
  // This also takes away the target for the last call of the test.
  settings = PrintSettings{};
  using Op = LEGACYUIBRIDGE::DrawOperation;
  std::vector<Op> lines, texts;
  for (const Op& op : page.Operations()) {
    if (op.kind == Op::Line) lines.push_back(op);
    if (op.kind == Op::Text) texts.push_back(op);
  }
  // Three ticks 5 mm apart back from the bar's end, then the 15 mm bar, all
  // 0.35 of the frame's height above its bottom edge.
  ASSERT_EQ(lines.size(), 4u);
  // 0.35 of the height of 700 is 245, which puts the bar at 555; y grows downwards.
  const int32_t barY = 800 - 245;
  for (int i = 0; i < 3; ++i) {
    // The bar ends at 270, so the ticks stand at 220, 170 and 120, the last at the bar's start.
    // Each rises 20 dots, or 2 mm.
    EXPECT_EQ(lines[i].x1, 100 + 170 - 50 * (i + 1));
    EXPECT_EQ(lines[i].y1, barY);
    EXPECT_EQ(lines[i].y2, barY - 20);
  }
  EXPECT_EQ(lines[3].x1, 120);
  EXPECT_EQ(lines[3].x2, 270);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, "Simulationszeit: 0.0");
  EXPECT_EQ(texts[1].text, "Datei: /data/junction.inp");
  EXPECT_EQ(texts[2].text, app::GetProgramName() + " " + app::FormatVersionText());
  EXPECT_EQ(texts[3].text, "2026-12-14 01:01:01");
  // 40 dots, or 4 mm, to the right of the frame's left edge.
  EXPECT_EQ(texts[0].x1, 140);
  EXPECT_EQ(texts[1].y1, 100 + 90);
  // The font is back as it was.
  EXPECT_EQ(page.CurrentFont().size, 0);
  // Without a target nothing is drawn, and nothing fails.
  DrawPrintFrame();
}

}  // namespace
}  // namespace zolvan::gui
