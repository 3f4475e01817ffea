// The import and export commands of the File and Traffic menus, driven as
// a user clicks them (MenuCommand) with their dialogs answered: each makes
// the same files and objects as the automation command for the same
// choice, and a cancelled dialog changes nothing.
#include "entry/automation.h"
#include "exchange/anm_import.h"
#include "exchange/cad_import_dlg.h"
#include "gui/command_ids.h"
#include "gui/dialog_bridges.h"
#include "gui/menu_commands.h"
#include "gui/import_commands.h"
#include "platform/netmodel/anm_defaults.h"
#include "platform/netmodel/zone.h"
#include "tests/common/message_capture.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <any>
#include <fstream>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::gui {
namespace {

namespace fs = std::filesystem;
using testing::DialogScript;
using testing::W;
using testing::WindowScope;

std::string slurp(const fs::path& path) { return app::testing::ReadFile(path.string()); }

// The example's files copied into `folder`; the path of its network file.
std::string copyExample(const std::string& example, const std::string& network, const fs::path& folder) {
  for (const fs::directory_entry& file : fs::directory_iterator(fs::path(ZOLVAN_SOURCE_DIR) / "examples" / example))
    fs::copy_file(file.path(), folder / file.path().filename());
  return (folder / network).string();
}

// Answers file dialogs with `file` and the dialog of class `dialog` by
// `edit` (which edits its object and says whether to confirm); every other
// dialog is cancelled.
DialogScript answering(std::optional<std::string> file, std::wstring dialog,
                       std::function<bool(const std::any&)> edit) {
  return DialogScript([file, dialog, edit](const ZUI::UiRequest& request) {
    ZUI::UiAnswer answer;
    if (request.kind == ZUI::RequestKind::FileDialog && file) answer.file = W(*file);
    if (request.kind == ZUI::RequestKind::Dialog && request.name == dialog) answer.confirmed = edit(request.object);
    return answer;
  });
}

// Plays a dialog bridge's dialog with `play` for the scope (Install is the
// bridge's SetXxxDialogPlayer).
template <class Player, Player (*Install)(Player)>
class PlayerScope {
 public:
  explicit PlayerScope(Player play) : previous_(Install(std::move(play))) {}
  ~PlayerScope() { Install(std::move(previous_)); }
  PlayerScope(const PlayerScope&) = delete;
  PlayerScope& operator=(const PlayerScope&) = delete;

 private:
  Player previous_;
};
using AnmDialogScope = PlayerScope<ZUI::AnmImportDialogPlayer, &ZUI::SetAnmImportDialogPlayer>;
using ExportDialogScope = PlayerScope<ZUI::MervoExportDialogPlayer, &ZUI::SetMervoExportDialogPlayer>;
constexpr int kExportDialogConfirmed = 1;

// The walkway as areas and the columns as 3 m high obstacles on display
// type 2, as a user picks them in the import dialog.
bool chooseStationLayers(const std::any& object) {
  ZUI::CCADImportDLG& dialog = *std::any_cast<ZUI::CCADImportDLG*>(object);
  ZUI::CADLayerImportSettings walkway;
  walkway.layer = L"Walkway";
  walkway.level = dialog.GetDefaultLevel();
  walkway.displayType = dialog.GetDefaultDisplayType();
  ZUI::CADLayerImportSettings columns;
  columns.layer = L"Columns";
  columns.type = ZUI::PedAreaTypePedestrianObstacle;
  columns.level = 1;
  columns.displayType = 2;
  columns.thickness = 3.0;
  dialog.GetImportSettings() = {walkway, columns};
  return true;
}

TEST(ImportMenus, CadImportMakesWhatTheAutomationCommandMakes) {
  WindowScope scope(false);
  testing::TempFolder folder;
  const std::string network = copyExample("cad", "station.inpx", folder.Path());
  const std::string drawing = folder / "station.dxf";
  app::testing::AutomationAnswers("LoadNet " + network + "\nImportCAD station.dxf Walkway|area \"Columns|obstacle|1|2|0|3\"\nSaveNetAs " +
          (folder / "automation.inpx"));
  {
    DialogScript dialogs = answering(drawing, L"CCADImportDLG", chooseStationLayers);
    EXPECT_EQ(app::testing::AutomationAnswers("LoadNet " + network + "\nMenuCommand 110206\nSaveNetAs " + (folder / "menu.inpx")),
              (std::vector<std::string>{"OK", "OK", "OK"}));
  }
  const std::string imported = slurp(folder / "menu.inpx");
  EXPECT_NE(imported.find("Layer Walkway: 1"), std::string::npos);
  EXPECT_NE(imported.find("Layer Columns: 2"), std::string::npos);
  EXPECT_EQ(imported, slurp(folder / "automation.inpx"));
  const std::vector<ZUI::UiRequest> files = testing::Requests(ZUI::RequestKind::FileDialog);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, L"Import CAD File");
  EXPECT_EQ(files[0].detail, L"DXF drawing (*.dxf)|*.dxf");

  // Cancelling the file dialog or the import dialog imports nothing.
  app::testing::AutomationAnswers("LoadNet " + network + "\nSaveNetAs " + (folder / "unchanged.inpx"));
  struct Row {
    const char* why;
    std::optional<std::string> file;
    bool confirm;
  };
  for (const Row& row : {Row{"file dialog cancelled", std::nullopt, true}, Row{"import dialog cancelled", drawing, false}}) {
    SCOPED_TRACE(row.why);
    DialogScript dialogs = answering(row.file, L"CCADImportDLG", [&](const std::any& object) {
      chooseStationLayers(object);
      return row.confirm;
    });
    app::testing::AutomationAnswers("LoadNet " + network + "\nMenuCommand 110206\nSaveNetAs " + (folder / "cancelled.inpx"));
    EXPECT_EQ(slurp(folder / "cancelled.inpx"), slurp(folder / "unchanged.inpx"));
    EXPECT_FALSE(GetGlobalNetwork()->GetCommandProcessor().CanUndo());
  }
}

// Without a level and a display type to put the objects on, the command
// says so before it asks for a drawing.
TEST(ImportMenus, CadImportWithoutLevelsAsksForNoDrawing) {
  WindowScope scope(false);
  testing::TempFolder folder;
  testing::WriteSmallNetwork(folder / "small.inpx");
  DialogScript dialogs = answering(folder / "plan.dxf", L"CCADImportDLG", chooseStationLayers);
  zolvan::testing::MessageCapture messages;
  app::testing::AutomationAnswers("LoadNet " + (folder / "small.inpx") + "\nMenuCommand 110206");
  EXPECT_TRUE(messages.Has(L"CAD import is not possible, there are no levels and/or display types available."));
  EXPECT_TRUE(testing::Requests(ZUI::RequestKind::FileDialog).empty());
}

TEST(ExportMenus, ThreeDExportWritesWhatTheAutomationCommandWrites) {
  WindowScope scope(false);
  testing::TempFolder folder;
  const std::string network = copyExample("cad", "station.inpx", folder.Path());
  const std::string load = "LoadNet " + network + "\nImportCAD station.dxf Walkway|area \"Columns|obstacle|1|2|0|3\"\n";
  app::testing::AutomationAnswers(load + "Export3D " + (folder / "automation.txt"));
  {
    DialogScript dialogs = answering(folder / "menu.txt", L"", nullptr);
    app::testing::AutomationAnswers(load + "MenuCommand 110302");
  }
  EXPECT_NE(slurp(folder / "menu.txt").find("Layer Walkway: 1"), std::string::npos);
  EXPECT_EQ(slurp(folder / "menu.txt"), slurp(folder / "automation.txt"));

  // Cancelled: no file. A file that cannot be written is reported.
  app::testing::AutomationAnswers(load + "MenuCommand 110302");
  DialogScript dialogs = answering((folder.Path() / "missing" / "menu.txt").string(), L"", nullptr);
  zolvan::testing::MessageCapture messages;
  app::testing::AutomationAnswers(load + "MenuCommand 110302");
  EXPECT_TRUE(messages.Has(L"Error opening file")) << messages.All();
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

// The export dialog proposes the network's file as ".ver" and the export
// interval; the user's choice of file and of the demand gives the same net
// file and matrix as ExportMervo.
TEST(ExportMenus, PlanningProductExportWritesWhatTheAutomationCommandWrites) {
  WindowScope scope(false);
  testing::TempFolder folder;
  const std::string network = copyExample("assignment", "assignment.inpx", folder.Path());
  app::testing::AutomationAnswers("LoadNet " + network + "\nExportMervo " + (folder / "automation.ver") + " demand");
  std::optional<ZUI::MervoExportNodesEdgesDlg> shown;
  {
    ExportDialogScope player([&](ZUI::MervoExportNodesEdgesDlg& dialog) {
      shown = dialog;
      dialog.option = false;
      dialog.targetFile = ZUtils::FilePath(W(folder / "menu.ver"));
      return kExportDialogConfirmed;
    });
    app::testing::AutomationAnswers("LoadNet " + network + "\nMenuCommand 110301");
  }
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->targetFile.GetFullFileName(), W(folder / "assignment.ver"));
  EXPECT_EQ(shown->information.ToWString(), L"Exportzeitintervall von 00:00:00 bis 00:15:00 (Startuhrzeit + Simulationsdauer 900 s).");
  EXPECT_NE(slurp(folder / "menu.net").find("$LINK:"), std::string::npos);
  EXPECT_EQ(slurp(folder / "menu.net"), slurp(folder / "automation.net"));
  EXPECT_EQ(slurp(folder / "menu_001.mtx"), slurp(folder / "automation_001.mtx"));

  // Cancelled: nothing written, nothing reported as done.
  const auto before = std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator());
  zolvan::testing::MessageCapture messages;
  app::testing::AutomationAnswers("LoadNet " + network + "\nMenuCommand 110301");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), before);
  EXPECT_FALSE(messages.Has(L"MERVO export completed!"));
}

// What cannot run here (no converter, no ANM parser) is said by the menu in
// the automation command's words.
TEST(ImportMenus, MissingPartsAreReportedAsByTheAutomationCommands) {
  WindowScope scope(false);
  testing::TempFolder folder;
  const std::string network = copyExample("assignment", "assignment.inpx", folder.Path());
  const std::string anm = folder / "net.anm";
  std::ofstream(anm) << "<network/>\n";
  struct Row {
    const char* automation;
    const char* menu;
    const wchar_t* message;
  };
  const std::string importAnm = "ImportANM " + anm + " \"\" " + (folder / "imported.inpx") + " 0 15 900";
  const Row rows[] = {
      {"CalculateMervoAssignment", "MenuCommand 160107", L"Cannot start MERVO converter."},
      {importAnm.c_str(), "MenuCommand 110201", L"needs the ANM parser library"},
  };
  AnmDialogScope player([&](ZUI::ZUIAnmImportDlg& dialog) {
    dialog.parameter.anmNetworkFile = W(anm);
    dialog.parameter.importNetworkData = true;
    dialog.parameter.inputFile = W(folder / "imported.inpx");
    dialog.resultCode = ZUI::kAnmImportDialogConfirmed;
  });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.menu);
    std::string said[2];
    for (int i = 0; i < 2; ++i) {
      zolvan::testing::MessageCapture messages(ZMessaging::MessagePriority::Warning);
      app::testing::AutomationAnswers("LoadNet " + network + "\n" + (i == 0 ? row.automation : row.menu));
      said[i] = messages.All();
    }
    EXPECT_NE(said[0].find(ZUtils::WideToUtf8(row.message)), std::string::npos) << said[0];
    EXPECT_EQ(said[1], said[0]);
  }
}

// An ANM parser that records what it was asked and succeeds: the network
// gets zone 1 and counts as ANM-imported.
class RecordingParser : public exchange::IAnmParser {
 public:
  RecordingParser(std::vector<exchange::AnmImportParameters>& seen, CNetwork& network)
      : seen_(seen), network_(network) {}
  bool ImportNetworkInitial(const exchange::AnmImportParameters& p) override { return run(p); }
  bool ImportNetworkAdaptive(const exchange::AnmImportParameters& p) override { return run(p); }
  bool ImportInitialDTARouting(const exchange::AnmImportParameters& p, const exchange::ZoneNodePairs&,
                               const exchange::ZoneNodePairs&, uint32_t) override {
    return run(p);
  }
  bool MessagesReceived() const override { return false; }

 private:
  bool run(const exchange::AnmImportParameters& p) {
    seen_.push_back(p);
    network_.InsertObject(network_.GetManager<CZone>().New(1), "zone");
    network_.SetAttValue(network_.GetANMDefaults(), "anmImported", "true");
    return true;
  }
  std::vector<exchange::AnmImportParameters>& seen_;
  CNetwork& network_;
};

class AnmImportMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = exchange::SetAnmParserFactory([this](CNetwork& network, AsyncTask&) {
      return std::unique_ptr<exchange::IAnmParser>(std::make_unique<RecordingParser>(seen_, network));
    });
    testing::WriteSmallNetwork(folder_ / "small.inpx");
    std::ofstream(folder_ / "net.anm") << "<network/>\n";
  }
  void TearDown() override { exchange::SetAnmParserFactory(previous_); }

  std::vector<exchange::AnmImportParameters> seen_;
  testing::TempFolder folder_;
  exchange::AnmParserFactory previous_;
};

// The menu's initial import hands the parser what ImportANM hands it for
// the same files and options; the imported network is saved and then
// offers the adaptive import, whose dialog is preset from the network's
// copies. Cancelling that dialog imports nothing.
TEST_F(AnmImportMenu, InitialImportAsAutomationThenAdaptiveCancelled) {
  WindowScope scope(false);
  const std::string load = "LoadNet " + (folder_ / "small.inpx") + "\n";
  app::testing::AutomationAnswers(load + "ImportANM " + (folder_ / "net.anm") + " \"\" " + (folder_ / "automation.inpx") + " 0 15 900");
  std::optional<ZUI::ZUIAnmImportDlg> shown;
  {
    AnmDialogScope player([&](ZUI::ZUIAnmImportDlg& dialog) {
      shown = dialog;
      dialog.parameter.anmNetworkFile = W(folder_ / "net.anm");
      dialog.parameter.importNetworkData = true;
      dialog.parameter.evaluationInterval = 900.0;
      dialog.parameter.inputFile = W(folder_ / "menu.inpx");
      dialog.parameter.panmFile = W(folder_ / "menu.panm");
      dialog.resultCode = ZUI::kAnmImportDialogConfirmed;
    });
    EXPECT_EQ(app::testing::AutomationAnswers(load + "MenuCommand 110201\nMenuState 110202"),
              (std::vector<std::string>{"OK", "OK", "OK enabled=true visible=true checked=false"}));
  }
  ASSERT_TRUE(shown);
  EXPECT_FALSE(shown->parameter.adaptive);
  EXPECT_TRUE(shown->parameter.inputFile.empty()) << "no ANM network: nothing to preset";
  EXPECT_EQ(shown->parameter.evaluationInterval, 600.0) << "the dynamic assignment's interval";
  ASSERT_EQ(seen_.size(), 2u);
  const exchange::AnmImportParameters& automation = seen_[0];
  const exchange::AnmImportParameters& menu = seen_[1];
  EXPECT_EQ(menu.GetImportType(), automation.GetImportType());
  EXPECT_EQ(menu.GetOptions(), automation.GetOptions());
  EXPECT_EQ(menu.evaluationInterval, automation.evaluationInterval);
  EXPECT_EQ(menu.anmFiles, automation.anmFiles);
  EXPECT_EQ(menu.inputFiles[1], automation.inputFiles[1]) << "the network open before";
  EXPECT_EQ(menu.inputFiles[0], W(folder_ / "menu.inpx"));
  EXPECT_EQ(menu.panmFiles[0], W(folder_ / "menu.panm"));
  EXPECT_NE(GetGlobalNetwork()->GetManager<CZone>().GetNoThrow(1), nullptr);
  // The same network, its copies named after its own file.
  std::string automationFile = slurp(folder_ / "automation.inpx");
  automationFile.replace(automationFile.find("automation.panm"), 15, "menu.panm");
  EXPECT_EQ(slurp(folder_ / "menu.inpx"), automationFile);

  // The adaptive import into the saved network: preset, then cancelled.
  shown.reset();
  AnmDialogScope player([&](ZUI::ZUIAnmImportDlg& dialog) {
    shown = dialog;
    dialog.parameter.anmNetworkFile = L"other.anm";
    dialog.resultCode = ZUI::kAnmImportDialogCancelled;
  });
  EXPECT_EQ(app::testing::AutomationAnswers("LoadNet " + (folder_ / "menu.inpx") + "\nMenuCommand 110202"),
            (std::vector<std::string>{"OK", "OK"}));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->parameter.adaptive);
  EXPECT_TRUE(shown->hasPanmFile);
  EXPECT_FALSE(shown->hasPanmRoutesFile);
  EXPECT_EQ(shown->parameter.inputFile, W(folder_ / "menu.inpx"));
  EXPECT_EQ(shown->parameter.panmFile, W(folder_ / "menu.panm"));
  EXPECT_EQ(seen_.size(), 2u) << "a cancelled dialog imports nothing";
  EXPECT_EQ(AnmImportRecord().anmNetworkFile, W(folder_ / "net.anm")) << "a cancelled dialog keeps the record";
}

// An adaptive import into a network that did not come from ANM files is
// refused at once: no dialog.
TEST_F(AnmImportMenu, AdaptiveImportNeedsAnAnmNetwork) {
  WindowScope scope;
  AnmDialogScope player([](ZUI::ZUIAnmImportDlg& dialog) { dialog.resultCode = ZUI::kAnmImportDialogConfirmed; });
  zolvan::testing::MessageCapture messages;
  EXPECT_EQ(scope.State(kCmdImportAnmAdaptive).enabled, false);
  Hauptmenue(kCmdImportAnmAdaptive);
  EXPECT_TRUE(messages.Has(L"Adaptive ANM Import not possible, no ANM data available.")) << messages.All();
  EXPECT_TRUE(testing::Requests(ZUI::RequestKind::Dialog).empty());
  EXPECT_TRUE(seen_.empty());
}

}  // namespace
}  // namespace zolvan::gui
