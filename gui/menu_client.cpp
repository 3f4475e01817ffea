#include "gui/gui.h"

#include "core/message.h"
#include "gui/command_errors.h"
#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "gui/main_window.h"
#include "simdata/abort_flag.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/ui/main_window_ui.h"
#include "platform/zutils/text_conversion.h"
#include "run/run_control.h"

#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::gui {
namespace {

std::string flags(const MenuItem& item, const CommandState& state) {
  std::string text;
  if (item.kind == MenuItemKind::Alias) text += " (alias)";
  if (!state.visible) text += " (hidden)";
  if (!state.enabled) text += " (disabled)";
  if (state.checked) text += " (checked)";
  return text;
}

// The item and, for a menu, a pop-up or the recent-files anchor, its items.
void appendItem(const CHauptfensterUI& window, const MenuItem& item, std::string& out) {
  if (item.beginGroup) out += "- ";
  out += std::to_string(item.id) + " \"" + ZUtils::WideToUtf8(item.text) + "\"" + flags(item, window.GetState(item.id));
  const bool hasItems = item.kind == MenuItemKind::Menu || item.kind == MenuItemKind::Popup ||
                        item.kind == MenuItemKind::RecentFilesList;
  if (!hasItems) return;
  std::vector<const MenuItem*> children;
  for (const MenuItem& child : window.GetItems()) {
    const bool recentFile = child.kind == MenuItemKind::RecentFile;
    // The recent files stand below their anchor, not in the File menu itself.
    if (item.kind == MenuItemKind::RecentFilesList ? recentFile : (!recentFile && child.parentId == item.id))
      children.push_back(&child);
  }
  if (children.empty()) return;
  out += " [";
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (i > 0) out += "; ";
    appendItem(window, *children[i], out);
  }
  out += "]";
}

std::string formatSecond(double second) {
  std::ostringstream text;
  text << std::setprecision(std::numeric_limits<double>::max_digits10 - 2) << second;
  return text.str();
}

// Why the command `id` failed, empty when it did not: the errors it posted,
// else a run it started or continued that ended in an error, else an abort
// the dispatcher was left with.
std::string failure(int32_t id, const CommandErrorScope& errors) {
  std::string reason = errors.Reason();
  if (!reason.empty()) return reason;
  if ((id == kCmdSimulationContinuous || id == kCmdSimulationSingleStep) && run::GlobalSimulationData().WasRunAborted())
    return "The simulation run ended with an error at simulation second " +
           formatSecond(run::GlobalSimulationData().LastRunSecond()) + ".";
  if (run::AbortFlag() != run::kAbortNone)
    return ZUtils::WideToUtf8(
        ZMessaging::Message1<int>(true, L"An error has occurred dispatching the ZOLVAN event %d.", id).Get());
  return {};
}

MenuCommandOutcome outcomeOf(const std::string& why, std::string* reason) {
  if (why.empty()) return MenuCommandOutcome::Done;
  if (reason) *reason = why;
  return MenuCommandOutcome::Failed;
}

// Opens the menu and the pop-ups that hold the entry `id`, outermost first,
// as a user does to reach it.
void openMenusAbove(int32_t id) {
  const CHauptfensterUI* window = CMainWindow::MainWindowUI();
  if (!window) return;
  std::vector<int32_t> menus;
  for (const MenuItem* item = window->FindItem(id); item && item->parentId != 0;) {
    menus.push_back(item->parentId);
    item = window->FindItem(item->parentId);
  }
  for (auto it = menus.rbegin(); it != menus.rend(); ++it) OpenMainWindowMenu(*it);
}

}  // namespace

bool EnsureMainWindow() { return CreateHeadlessMainWindow(); }

MenuCommandOutcome ChooseMenuCommand(int32_t id, std::string* reason) {
  EnsureMainWindow();
  // A click reaches an entry only through its opened menu, whose opening
  // brings its entries' states up to date (the Help menu's examples follow
  // their folders): the command is judged by the state it shows then.
  openMenusAbove(id);
  if (const CHauptfensterUI* window = CMainWindow::MainWindowUI(); window && window->HasCommand(id)) {
    const CommandState state = window->GetState(id);
    if (!state.enabled || !state.visible) return MenuCommandOutcome::Disabled;
    // An entry of a disabled pop-up (Read Additionally during a run) cannot
    // be reached by a click either.
    for (const MenuItem* item = window->FindItem(id); item && item->parentId != 0;) {
      item = window->FindItem(item->parentId);
      if (!item || !window->HasCommand(item->id)) break;
      const CommandState parent = window->GetState(item->id);
      if (!parent.enabled || !parent.visible) return MenuCommandOutcome::Disabled;
    }
  }
  const CommandErrorScope errors;
  if (!Hauptmenue(id)) return MenuCommandOutcome::Unknown;
  return outcomeOf(failure(id, errors), reason);
}

MenuCommandOutcome SendMainWindowKey(const MainWindowKey& key, bool& consumed, std::string* reason) {
  EnsureMainWindow();
  LEGACYUIBRIDGE::s_event event;
  if (key.character) {
    event.type = LEGACYUIBRIDGE::kEventCharacter;
    event.characterCode = key.code;
  } else {
    event.type = LEGACYUIBRIDGE::kEventKeyPressed;
    event.keyCode = key.code;
    event.modifiers[0] = key.shift ? 1 : 0;
    event.modifiers[1] = key.control ? 1 : 0;
    event.modifiers[2] = key.alt ? 1 : 0;
  }
  const CommandErrorScope errors;
  consumed = LEGACYUIBRIDGE::CLegacyUiBridge::win_dispatch_event(LEGACYUIBRIDGE::MainWindowObject(), &event) != 0;
  return outcomeOf(errors.Reason(), reason);
}

void OpenMainWindowMenu(int32_t menuId) {
  EnsureMainWindow();
  LEGACYUIBRIDGE::s_event event;
  event.type = LEGACYUIBRIDGE::kEventMenuOpens;
  event.commandId = menuId;
  LEGACYUIBRIDGE::CLegacyUiBridge::win_dispatch_event(LEGACYUIBRIDGE::MainWindowObject(), &event);
}

std::string MenuStateText(int32_t id) {
  EnsureMainWindow();
  // The state the opened menu shows, as ChooseMenuCommand judges it.
  openMenusAbove(id);
  const CHauptfensterUI* window = CMainWindow::MainWindowUI();
  if (!window || !window->HasCommand(id)) return {};
  const CommandState state = window->GetState(id);
  auto word = [](bool value) { return value ? std::string("true") : std::string("false"); };
  return "enabled=" + word(state.enabled) + " visible=" + word(state.visible) + " checked=" + word(state.checked);
}

std::string MenuTreeText(int32_t root) {
  EnsureMainWindow();
  const CHauptfensterUI* window = CMainWindow::MainWindowUI();
  if (!window) return {};
  std::string out;
  if (root != 0) {
    const MenuItem* item = window->FindItem(root);
    if (!item) return {};
    appendItem(*window, *item, out);
    return out;
  }
  for (const MenuItem& item : window->GetItems()) {
    if (item.kind != MenuItemKind::Menu) continue;
    if (!out.empty()) out += "; ";
    appendItem(*window, item, out);
  }
  for (const Toolbar& toolbar : window->GetToolbars()) {
    out += "; toolbar " + std::to_string(toolbar.id) + " \"" + ZUtils::WideToUtf8(toolbar.name) + "\"" +
           (toolbar.shownByDefault ? "" : " (not shown)") + " [";
    for (std::size_t i = 0; i < toolbar.buttons.size(); ++i) out += (i > 0 ? " " : "") + std::to_string(toolbar.buttons[i]);
    out += "]";
  }
  return out;
}

}  // namespace zolvan::gui
