#pragma once
// The object lists and forms of the browser page. An entry of the Lists menu
// shows its list window on the page as a table of the network's objects of
// that type and their attributes, with the objects each of them owns (the
// signal groups of a signal controller, the routes of a routing decision) in
// tables of their own. A row is edited through the type's edit dialog, in the
// same edit transaction as the automation's EditObject: all values or none,
// one undo step. The settings dialogs (simulation parameters, network
// settings, assignment and evaluation) show as forms of the settings object
// and change it in one undo step as well.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CLayout;
class CNetwork;

namespace zolvan::gui::web {

// Rows a table carries at most; the page says how many there are.
inline constexpr std::size_t kListRowLimit = 5000;

// Why the list of Lists entry `listId` cannot show on the page (the network
// model holds no objects of its type); empty when it can, or when the id
// opens no list.
std::string ObjectListUnavailable(const CNetwork& network, int32_t listId);

// The list of entry `listId`, titled `title`, with the columns of the named
// list layout of `layout` it opens with (all when none, or no layout):
//   {"kind":"list","id":N,"title":...,"typeNumber":N,"total":N,"columns":[COLUMN...],
//    "allColumns":[name...],"layouts":[name...],"layout":name or "",
//    "rows":[{"key":"3","values":[text...]}...],
//    "children":[{"title":...,"typeNumber":N,"columns":[...],"rows":[{"owner":"3","key":"3-1","values":[...]}...]}...]}
// COLUMN: {"name":...,"unit":...,"kind":"bool"|"int"|"number"|"text"|"enum"|"ref"|"list","readOnly":B,
//          "enum":[[value,name]...]}
// None for an id that opens no list or one that is unavailable.
std::optional<std::string> ObjectListJson(const CNetwork& network, int32_t listId, const std::string& title,
                                          const CLayout* layout = nullptr);

// The class of the objects the list of entry `listId` shows, as named list
// layouts name it ("link"); empty for an id that opens no list.
std::string ListLayoutType(int32_t listId);

// The settings object a settings dialog of the window toolkit edits, and
// which of its attributes: none for a dialog that is no settings form.
struct SettingsForm {
  std::string object;  // the class of the settings object, "CSimulation"
  std::string title;   // "Simulation parameters"
  std::string only;    // a part every attribute shown has in its name; empty: all
};
std::optional<SettingsForm> FindSettingsForm(const std::wstring& dialogClass);

// {"kind":"form","object":...,"title":...,"columns":[COLUMN...],"values":[text...]}
// None when the network has no such settings object.
std::optional<std::string> SettingsFormJson(const CNetwork& network, const SettingsForm& form);

// The outcome of an edit from the page: kept (one undo step), or not with
// the reason.
struct PageEdit {
  bool kept = false;
  std::string reason;
};

using AttributeValues = std::vector<std::pair<std::string, std::string>>;

// Edits the object `key` ("3", or "1-2" for an owned one) of the type
// numbered `typeNumber` through its edit dialog, the dialog taking `values`
// in order: all of them, or nothing when it refuses one. Refused while a run
// (or replay) is active.
PageEdit EditObjectFromPage(CNetwork& network, int32_t typeNumber, const std::string& key, const AttributeValues& values);

// Sets `values` on the settings object of class `object` as one undo step
// "Edit <title>"; all or none. Refused while a run is active.
PageEdit EditSettingsFromPage(CNetwork& network, const std::string& object, const std::string& title,
                              const AttributeValues& values);

}  // namespace zolvan::gui::web
