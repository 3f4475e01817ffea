/*
 * Turns the window toolkit's menus, toolbars and command states into two JSON texts. MenuModelJson
 * writes the structure with its texts; MenuStateJson writes what changes while the program runs,
 * keyed by the same command ids, so a reader joins the two by id. Both read the window they are
 * given and keep nothing between calls. The running state comes from outside the window, from the
 * global network and the run control.
 */
#include "gui/web/menu_model.h"

#include "gui/web/json_text.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/main_window_ui.h"
#include "platform/zutils/text_conversion.h"
#include "run/animation.h"
#include "run/run_control.h"

#include <cctype>
#include <cstdint>
#include <set>

namespace zolvan::gui::web {
namespace {

const char* kindName(MenuItemKind kind) {
  switch (kind) {
    case MenuItemKind::Menu: return "menu";
    case MenuItemKind::Entry: return "entry";
    case MenuItemKind::Popup: return "popup";
    case MenuItemKind::Alias: return "alias";
    case MenuItemKind::RecentFilesList: return "recentFiles";
    case MenuItemKind::RecentFile: return "recentFile";
  }
  // Reached for a value outside the enumeration; such an item is passed on as an ordinary entry.
  return "entry";
}

const char* boolText(bool value) { return value ? "true" : "false"; }

}  // namespace

// Walks the text once: a pair of ampersands gives one and skips its second half, a single one is
// dropped, also at the very end of the text. "Save && &Close" becomes "Save & Close".
std::string MenuText(const std::wstring& text) {
  std::wstring plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&') {
      if (i + 1 < text.size() && text[i + 1] == L'&') {
        plain += L'&';
        ++i;
      }
      continue;
    }
    plain += text[i];
  }
  return ZUtils::WideToUtf8(plain);
}

// The loop stops one short of the end, so a trailing ampersand has no key. Pairs are stepped over
// as a whole, otherwise the second half would be taken for a mnemonic: "R&&D &Run" gives "r", not
// "d".
std::string MenuAccessKey(const std::wstring& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    const wchar_t key = text[i + 1];
    // The range check keeps the key to printable ASCII, which makes the narrowing to char lossless
    // and the argument valid for tolower. Any other character after the first single ampersand
    // ends the search with no key.
    if (key > L' ' && key < 0x7f) return std::string(1, static_cast<char>(std::tolower(static_cast<int>(key))));
    return {};
  }
  return {};
}

std::string MenuModelJson(const CHauptfensterUI& window, const std::map<int32_t, std::string>& unavailable) {
  std::string json = "{\"title\":" + JsonString(ZUtils::WideToUtf8(window.GetTitle())) + ",\"items\":[";
  bool first = true;
  for (const MenuItem& item : window.GetItems()) {
    if (!first) json += ',';
    first = false;
    // An alias shows its command's text: the page needs no second lookup.
    std::wstring text = item.text;
    // The access key below is taken from the replaced text too. An alias whose command is not
    // found keeps its own text.
    if (item.kind == MenuItemKind::Alias)
      if (const MenuItem* original = window.FindItem(item.id)) text = original->text;
    // JsonString brings its own quotation marks, while kind names, numbers and truth values are
    // written raw.
    json += "{\"kind\":\"" + std::string(kindName(item.kind)) + "\",\"id\":" + std::to_string(item.id) +
            ",\"parent\":" + std::to_string(item.parentId) + ",\"text\":" + JsonString(MenuText(text)) +
            ",\"group\":" + boolText(item.beginGroup) + ",\"checkable\":" + boolText(item.checkable) +
            ",\"radio\":" + JsonString(ZUtils::WideToUtf8(item.radioGroup)) + ",\"key\":" +
            JsonString(MenuAccessKey(text)) + "}";
  }
  json += "],\"toolbars\":[";
  first = true;
  for (const Toolbar& toolbar : window.GetToolbars()) {
    if (!first) json += ',';
    first = false;
    json += "{\"id\":" + std::to_string(toolbar.id) + ",\"name\":" + JsonString(MenuText(toolbar.name)) +
            ",\"shown\":" + boolText(toolbar.shownByDefault) + ",\"buttons\":[";
    for (std::size_t i = 0; i < toolbar.buttons.size(); ++i)
      json += (i ? "," : "") + std::to_string(toolbar.buttons[i]);
    json += "]}";
  }
  json += "],\"unavailable\":{";
  first = true;
  for (const auto& [id, reason] : unavailable) {
    // JSON allows just strings as member names, so the numeric id is put in quotation marks.
    json += std::string(first ? "" : ",") + "\"" + std::to_string(id) + "\":" + JsonString(reason);
    first = false;
  }
  return json + "}}";
}

std::string MenuStateJson(const CHauptfensterUI& window, int32_t lastCommandId, const std::string& lastOutcome) {
  // A set, because one command can stand in the menu, in an alias and on several toolbars; as a
  // JSON member name it must occur once. It also puts the ids in ascending order.
  std::set<int32_t> ids;
  for (const MenuItem& item : window.GetItems()) ids.insert(item.id);
  for (const Toolbar& toolbar : window.GetToolbars()) ids.insert(toolbar.buttons.begin(), toolbar.buttons.end());
  const CNetwork* network = GetGlobalNetwork();
  // There may be no global network yet; the test then counts as not running.
  const bool testRun = network && network->GetSimulation().IsTestRunActive();
  // The order decides when several hold: a simulation hides a test run, and a test run hides a
  // replay. The empty string means that none is active.
  const char* running = run::IsSimulationRunning() ? "simulation"
                        : testRun                  ? "test"
                        : run::IsAnimationRunning() ? "replay"
                                                    : "";
  std::string json = "{\"type\":\"state\",\"revision\":" + std::to_string(window.GetRevision()) +
                     ",\"title\":" + JsonString(ZUtils::WideToUtf8(window.GetTitle())) +
                     ",\"undo\":" + JsonString(window.GetUndoText()) + ",\"redo\":" + JsonString(window.GetRedoText()) +
                     ",\"running\":\"" + running + "\",\"states\":{";
  bool first = true;
  for (const int32_t id : ids) {
    const CommandState state = window.GetState(id);
    if (!first) json += ',';
    first = false;
    json += "\"" + std::to_string(id) + "\":[" + boolText(state.enabled) + "," + boolText(state.visible) + "," +
            boolText(state.checked) + "]";
  }
  json += "}";
  if (lastCommandId != 0)
    json += ",\"lastCommand\":{\"id\":" + std::to_string(lastCommandId) + ",\"outcome\":" + JsonString(lastOutcome) + "}";
  return json + "}";
}

}  // namespace zolvan::gui::web
