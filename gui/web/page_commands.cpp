#include "gui/web/page_commands.h"

#include "gui/command_ids.h"
#include "gui/list_windows.h"
#include "gui/web/object_lists.h"
#include "platform/ui/main_window_ui.h"

namespace zolvan::gui::web {
namespace {

constexpr const char* kFileChooser =
    "The page cannot choose files on the computer that runs the program (the page names no files there).";
constexpr const char* kDesktopFolder =
    "The folder is on the computer that runs the program; the page cannot open it.";

struct Unavailable {
  int32_t id;
  const char* reason;
};

// The entries whose dialog or window the page cannot show, each with what
// to use instead.
constexpr Unavailable kUnavailable[] = {
    {kCmdOpenLayout, "The page cannot choose files on the computer that runs the program: use the automation's "
                     "LoadLayout or the command line's -b."},
    {kCmdSaveLayoutAs, "The page cannot choose files on the computer that runs the program: use the automation's "
                       "SaveLayout."},
    {kCmdReadAdditionallyNetwork, "The page cannot choose files on the computer that runs the program: use the "
                                  "automation's LoadNet PATH additive."},
    {kCmdReadAdditionallyListLayouts, kFileChooser},
    {kCmdReadAdditionallyEditorLayouts, kFileChooser},
    {kCmdImportAnm, "The page cannot choose files on the computer that runs the program: use the automation's "
                    "ImportANM."},
    {kCmdImportAnmAdaptive, "The page cannot choose files on the computer that runs the program: use the "
                            "automation's ImportANM."},
    {kCmdImportSynchro, "The page cannot choose files on the computer that runs the program: use the automation's "
                        "ImportSynchro."},
    {kCmdImportSynchroAdaptive, "The page cannot choose files on the computer that runs the program: use the "
                                "automation's ImportSynchro."},
    {kCmdImportCad, "The page cannot choose files on the computer that runs the program: use the automation's "
                    "ImportCAD."},
    {kCmdExportNodesEdges, "The page cannot choose files on the computer that runs the program: use the "
                           "automation's ExportMervo."},
    {kCmdExport3dsMax, "The page cannot choose files on the computer that runs the program: use the automation's "
                       "Export3D."},
    {kCmdOpenWorkingDirectory, kDesktopFolder},
    {kCmdOpenDemoDirectory, kDesktopFolder},
    {kCmdOpenTrainingDirectory, kDesktopFolder},
    {kCmdRotateNetwork, "The page has no form to rotate the network."},
    {kCmdTranslateNetwork, "The page has no form to move the network."},
    {kCmdUserPreferences, "The page has no form for the preferences; they are kept in the settings file "
                          "($XDG_CONFIG_HOME/zolvan/settings.ini)."},
    {130001, "The page shows one view of the network."},
    {130002, "The page has no network objects sidebar: the Lists menu shows the objects."},
    {130003, "The page's Level box chooses the level shown; Lists, Base Data, Levels lists them."},
    {130004, "The page has no quick view: the Lists menu shows the objects and their attributes."},
    {130005, "The page has no smart map: drag to pan and use the wheel to zoom."},
    {130006, "The page draws no background images."},
    {kCmdCreateStaticRouting, "The page has no form for the routes to keep: use the automation's "
                              "CreateStaticRouting, which keeps the parameters as they stand."},
    {190101, "The signal times table is a window the page cannot show; its protocols are written as files."},
    {190102, "The signal controller and detector record is a window the page cannot show; switch on its file "
             "in the evaluation configuration."},
    {190103, "The signal changes window cannot be shown on the page; the signal changes protocol is written as a "
             "file (Evaluation, Configuration)."},
    {kCmdRunMacro, "The page has no form for the macro file and its end: use the automation's RunMacro."},
    {kCmdEditMacro, "The page has no macro editor."},
    {kCmdOnlineHelp, "The help file cannot be shown in a browser; the README describes the program."},
};

}  // namespace

std::string PageUnavailableReason(int32_t id, const CNetwork* network) {
  for (const Unavailable& entry : kUnavailable)
    if (entry.id == id) return entry.reason;
  if (network && FindListWindow(id)) return ObjectListUnavailable(*network, id);
  return {};
}

std::map<int32_t, std::string> PageUnavailableCommands(const CHauptfensterUI& window, const CNetwork* network) {
  std::map<int32_t, std::string> reasons;
  auto consider = [&](int32_t id) {
    if (reasons.count(id)) return;
    std::string reason = PageUnavailableReason(id, network);
    if (!reason.empty()) reasons.emplace(id, std::move(reason));
  };
  for (const MenuItem& item : window.GetItems())
    if (item.kind == MenuItemKind::Entry || item.kind == MenuItemKind::Alias) consider(item.id);
  for (const Toolbar& toolbar : window.GetToolbars())
    for (const int32_t id : toolbar.buttons) consider(id);
  return reasons;
}

}  // namespace zolvan::gui::web
