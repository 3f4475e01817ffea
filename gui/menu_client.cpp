#include "gui/gui.h"

#include "gui/hauptmenue.h"
#include "gui/main_window.h"
#include "platform/ui/main_window_ui.h"
#include "platform/zutils/text_conversion.h"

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

}  // namespace

bool EnsureMainWindow() { return CreateHeadlessMainWindow(); }

MenuCommandOutcome ChooseMenuCommand(int32_t id) {
  EnsureMainWindow();
  if (const CHauptfensterUI* window = CMainWindow::MainWindowUI(); window && window->HasCommand(id)) {
    const CommandState state = window->GetState(id);
    if (!state.enabled || !state.visible) return MenuCommandOutcome::Disabled;
  }
  return Hauptmenue(id) ? MenuCommandOutcome::Done : MenuCommandOutcome::Unknown;
}

std::string MenuStateText(int32_t id) {
  EnsureMainWindow();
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
