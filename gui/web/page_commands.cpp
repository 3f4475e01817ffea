/*
 * Decides which commands the browser page refuses and with what reason, and describes the commands
 * that need a file name first. A reason comes from a fixed table of command ids or, for an id that
 * opens a list window, from the object lists; the answer for a whole window is gathered by putting
 * that question for its menu entries and toolbar buttons. The file choosers are one static table,
 * and the JSON sent to the page, the check of a file name and the listing of a folder are all
 * derived from it, so they agree on the extensions taken.
 */
#include "gui/web/page_commands.h"

#include "gui/command_ids.h"
#include "gui/list_windows.h"
#include "gui/web/json_text.h"
#include "gui/web/object_lists.h"
#include "gui/web/served_files.h"
#include "platform/ui/main_window_ui.h"

#include <algorithm>
#include <filesystem>

namespace zolvan::gui::web {
namespace {

constexpr const char* kDesktopFolder =
    "The folder is on the computer that runs the program; the page cannot open it.";

struct Unavailable {
  int32_t id;
  const char* reason;
};

// The entries whose dialog or window no form or view of the page stands
// for, each with what to use instead.
constexpr Unavailable kUnavailable[] = {
    {kCmdOpenWorkingDirectory, kDesktopFolder},
    {kCmdOpenDemoDirectory, kDesktopFolder},
    {kCmdOpenTrainingDirectory, kDesktopFolder},
    {kCmdRotateNetwork, "The page has no form to rotate the network."},
    {kCmdTranslateNetwork, "The page has no form to move the network."},
    {kCmdUserPreferences, "The page has no form for the preferences; they are kept in the settings file "
                          "($XDG_CONFIG_HOME/zolvan/settings.ini)."},
    {130002, "The page has no network objects sidebar: the Lists menu shows the objects."},
    {130003, "The page's Level box chooses the level shown; Lists, Base Data, Levels lists them."},
    {130004, "The page has no quick view: the Lists menu shows the objects and their attributes."},
    {130005, "The page has no smart map: drag to pan and use the wheel to zoom."},
    {130006, "The page draws no background images."},
    {kCmdCreateStaticRouting, "The page has no form for the routes to keep: use the automation's "
                              "CreateStaticRouting, which keeps the parameters as they stand."},
    {kCmdOnlineHelp, "The help file cannot be shown in a browser; the README describes the program."},
};

// Macro files: run, edited, and saved under a new name by the editor's Save As.
constexpr const char* kMacroExtension = ".m_i";

}  // namespace

// The fixed table is searched first, so its reason wins over one from the object lists. With a
// null network a list entry yields no reason, because whether its list can show depends on the
// model.
std::string PageUnavailableReason(int32_t id, const CNetwork* network) {
  for (const Unavailable& entry : kUnavailable)
    if (entry.id == id) return entry.reason;
  if (network && FindListWindow(id)) return ObjectListUnavailable(*network, id);
  return {};
}

std::map<int32_t, std::string> PageUnavailableCommands(const CHauptfensterUI& window, const CNetwork* network) {
  std::map<int32_t, std::string> reasons;
  // The same command may stand in a menu and on a toolbar. One already found unavailable is not
  // asked again; an available one leaves no entry in the map, so absence from the result means the
  // page can carry it out.
  auto consider = [&](int32_t id) {
    if (reasons.count(id)) return;
    std::string reason = PageUnavailableReason(id, network);
    if (!reason.empty()) reasons.emplace(id, std::move(reason));
  };
  // Other kinds of menu item are passed over; only entries and aliases are looked up by their id.
  for (const MenuItem& item : window.GetItems())
    if (item.kind == MenuItemKind::Entry || item.kind == MenuItemKind::Alias) consider(item.id);
  for (const Toolbar& toolbar : window.GetToolbars())
    for (const int32_t id : toolbar.buttons) consider(id);
  return reasons;
}

const std::vector<PageFileChooser>& PageFileChoosers() {
  // Built on the first call and kept until the program ends, so callers may hold the reference. A
  // row that leaves out the last field gets the empty option of the struct's default.
  static const std::vector<PageFileChooser> kChoosers = {
      {kCmdOpen, "Open network", ".inpx", false},
      {kCmdSaveAs, "Save network as", ".inpx", true},
      {kCmdOpenLayout, "Open layout", ".layx", false},
      {kCmdSaveLayoutAs, "Save layout as", ".layx", true},
      {kCmdReadAdditionallyNetwork, "Read a network additionally", ".inpx", false},
      {kCmdReadAdditionallyListLayouts, "Add the named list layouts of", ".layx", false},
      {kCmdReadAdditionallyEditorLayouts, "Add the named network editor layouts of", ".layx", false},
      {kCmdImportAnm, "Import an ANM network", ".anm", false},
      {kCmdImportAnmAdaptive, "Import an ANM network adaptively", ".anm", false},
      {kCmdImportSynchro, "Import a Synchro 7 file", ".csv", false},
      {kCmdImportSynchroAdaptive, "Import a Synchro 7 file adaptively", ".csv", false},
      {kCmdImportCad, "Import a CAD drawing", ".dxf", false},
      {kCmdExportNodesEdges, "Export nodes and edges to MERVO", ".ver", true, "Export routes (else the demand)"},
      {kCmdExport3dsMax, "Export for 3D modelling", ".txt", true},
      {kCmdRunMacro, "Run a detector macro", kMacroExtension, false},
      {kCmdEditMacro, "Edit a detector macro", kMacroExtension, false},
  };
  return kChoosers;
}

// Each chooser's extension is tried in turn, so a true answer does not tell which command takes
// the file: a name accepted for its ".layx" passes here even if the command at hand opens
// networks.
bool IsChoosableFileName(const std::string& name) {
  return std::any_of(PageFileChoosers().begin(), PageFileChoosers().end(),
                     [&](const PageFileChooser& chooser) { return IsPlainFileName(name, {chooser.extension}); });
}

std::string PageFileChoosersJson() {
  std::string json = "{";
  // While the text is only the opening brace its size is 1 and no comma is written; from the
  // second chooser on the size is larger and the comma separates the members.
  for (const PageFileChooser& chooser : PageFileChoosers())
    json += (json.size() > 1 ? ",\"" : "\"") + std::to_string(chooser.id) + "\":{\"title\":" + JsonString(chooser.title) +
            ",\"extension\":" + JsonString(chooser.extension) + ",\"save\":" + (chooser.save ? "true" : "false") +
            ",\"option\":" + JsonString(chooser.option) + "}";
  return json + "}";
}

std::vector<std::string> ChoosableFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error code overloads keep the walk from throwing on file system errors: a folder that
  // cannot be opened gives an empty list, and an error while advancing ends the loop with the
  // names found so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Kept apart from the loop's error code, so that one entry whose kind cannot be read does not
    // end the whole walk.
    std::error_code kindError;
    const std::string name = it->path().filename().string();
    // is_regular_file follows links, so a link to a file would pass it; the is_symlink test is
    // what leaves links out. A folder named like a network file fails the first of the two.
    if (IsChoosableFileName(name) && it->is_regular_file(kindError) && !it->is_symlink(kindError))
      names.push_back(name);
  }
  // A directory is walked in no particular order, so sorting is what gives the page a stable list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zolvan::gui::web
