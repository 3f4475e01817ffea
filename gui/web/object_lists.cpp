/*
 * Builds the lists and settings forms a browser page shows, and carries out the edits it sends
 * back. For a list, the window id leads to a type name, findSource to the place its rows come
 * from, and forEachRow to the rows, which the JSON helpers write with the chosen columns. Edits of
 * network objects go through the same dialog helper as elsewhere in the program, with PagePlayer
 * answering for the user; settings are written directly within a transaction. Both kinds of edit
 * are refused during a run. An edit is kept whole or, when a value is refused, taken back whole.
 */
#include "gui/web/object_lists.h"

#include "gui/edit_dialog_helpers.h"
#include "gui/editable_objects.h"
#include "gui/list_windows.h"
#include "gui/web/json_text.h"
#include "gui/web/result_lists.h"
#include "platform/attrbase/attribute_if.h"
#include "platform/attrbase/cannot_convert_exception.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_manager.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/edit_dialogs.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace zolvan::gui::web {
namespace {

// Shared by both edit functions, which test for a run before they look up what to edit.
constexpr const char* kRunActive = "Objects cannot be edited while a simulation run or a replay is active.";
constexpr const char* kNoObject = "The object with the specified identifier number doesn't exist.";

// Where the rows of a list come from: the objects of a manager, or the
// items one collection of every object of a manager owns. Items that are
// no objects of their own (the intervals of a time interval set) are
// listed as a table below each owner instead, to be read only.
struct ListSource {
  const CNetObjectManagerBase* manager = nullptr;
  const CChildCollectionDesc* collection = nullptr;  // null: the manager's own objects
  const CAttributeIFBase* attrIF = nullptr;
  int32_t typeNumber = 0;
  const CChildCollectionDesc* partsShown = nullptr;  // parts listed below each owner
};

// The collection callbacks take untyped pointers. Going through CAttrObject first fixes which
// address is handed over, as an object with several bases can have a different one for each;
// childAt casts back to the same type.
const void* asObject(const CAttrObject& object) { return &object; }

// The index must be below the collection's count for this same owner; the callers here loop within
// it.
const CAttrObject* childAt(const CChildCollectionDesc& collection, const CAttrObject& owner, std::size_t i) {
  return static_cast<const CAttrObject*>(collection.cat(asObject(owner), i));
}

// Tries the name as a keyed type with a manager of its own first. Failing that, it searches the
// child collections of the managers in their order, and the first collection with that item type
// wins. No value means that the network has no place for such objects.
std::optional<ListSource> findSource(const CNetwork& network, const std::string& typeName) {
  if (const CTypeEntry* entry = network.GetTypeManager().GetByName(typeName); entry && entry->keyed)
    if (const CNetObjectManagerBase* manager = network.FindManager(entry->typeNumber))
      return ListSource{manager, nullptr, &manager->GetAttrIF(), entry->typeNumber};
  for (const auto& manager : network.GetManagers())
    for (const CChildCollectionDesc& collection : manager->GetAttrIF().GetChildren()) {
      const CAttributeIFBase& item = collection.itemIF();
      if (item.GetTypeName() != typeName) continue;
      // A type number other than 0 marks items that are objects in their own right, and they
      // become the rows. With 0 the owners become the rows and the collection is remembered as
      // `partsShown`.
      if (item.GetTypeNumber() != 0) return ListSource{manager.get(), &collection, &item, item.GetTypeNumber()};
      return ListSource{manager.get(), nullptr, &manager->GetAttrIF(), manager->GetTypeNumber(), &collection};
    }
  return std::nullopt;
}

// An id without a list window gives an empty name, which the callers take as "no such list".
std::string listTypeName(int32_t listId) {
  const ListWindowEntry* entry = FindListWindow(listId);
  return entry ? ZUtils::WideToUtf8(entry->typeName) : std::string();
}

// Both integer kinds become "int", so the page does not learn from this whether negative values
// are allowed.
const char* kindName(AttrKind kind) {
  switch (kind) {
    case AttrKind::Bool: return "bool";
    case AttrKind::Int32:
    case AttrKind::UInt32: return "int";
    case AttrKind::Double: return "number";
    case AttrKind::String: return "text";
    case AttrKind::Enum: return "enum";
    case AttrKind::Ref: return "ref";
    case AttrKind::UIntList: return "list";
  }
  return "text";
}

using Columns = std::vector<const CAttributeDesc*>;

// The attributes shown: all of them, those with `only` in their name, or
// those `names` gives, in that order (a name the type does not have, from a
// layout of another version, is left out; none left: all of them).
Columns selectColumns(const CAttributeIFBase& attrIF, const std::string& only = {},
                      const std::vector<std::string>& names = {}) {
  // The result points into the attribute descriptions of `attrIF`, which must outlive it. A name
  // given twice is taken once: "name", "no", "name" gives two columns.
  Columns columns;
  for (const std::string& name : names)
    for (const CAttributeDesc& d : attrIF.GetAttributes())
      if (d.name == name && std::find(columns.begin(), columns.end(), &d) == columns.end()) columns.push_back(&d);
  // Once one name has matched, `only` is not looked at.
  if (!columns.empty()) return columns;
  for (const CAttributeDesc& d : attrIF.GetAttributes())
    if (only.empty() || d.name.find(only) != std::string::npos) columns.push_back(&d);
  return columns;
}

std::string columnsJson(const Columns& columns) {
  std::string json = "[";
  bool first = true;
  for (const CAttributeDesc* column : columns) {
    const CAttributeDesc& d = *column;
    if (!first) json += ',';
    first = false;
    json += "{\"name\":" + JsonString(d.name) + ",\"unit\":" + JsonString(d.unit) + ",\"kind\":\"" + kindName(d.kind) +
            "\",\"readOnly\":" + (d.readOnly ? "true" : "false");
    // Sent as pairs of value and name, and left out for attributes without such values.
    if (!d.enumValues.empty()) {
      json += ",\"enum\":[";
      for (std::size_t i = 0; i < d.enumValues.size(); ++i)
        json += (i ? ",[" : "[") + std::to_string(d.enumValues[i].value) + "," + JsonString(d.enumValues[i].name) + "]";
      json += "]";
    }
    json += "}";
  }
  return json + "]";
}

// Values go out as text whatever their kind, and by position: the n-th value belongs to the n-th
// column, so both must be written from the same Columns.
std::string valuesJson(const Columns& columns, const CAttrObject& object) {
  std::string json = "[";
  bool first = true;
  for (const CAttributeDesc* column : columns) {
    if (!first) json += ',';
    first = false;
    json += JsonString(column->toText(asObject(object)));
  }
  return json + "]";
}

// The cast is checked because rows can also be parts that are no network objects; those have an
// empty key and cannot be addressed by one.
std::string keyOf(const CAttrObject& object) {
  const auto* net = dynamic_cast<const CNetObjectBase*>(&object);
  return net ? net->GetCombinedKey().ToString() : std::string();
}

// "owner" is left out when empty, as it is for rows that are a manager's own objects.
std::string rowJson(const Columns& columns, const CAttrObject& object, const std::string& owner = {}) {
  return std::string("{") + (owner.empty() ? "" : "\"owner\":" + JsonString(owner) + ",") +
         "\"key\":" + JsonString(keyOf(object)) + ",\"values\":" + valuesJson(columns, object) + "}";
}

// Calls `f` for every row of the source, owner first where there is one.
void forEachRow(const ListSource& source, const std::function<void(const CAttrObject* owner, const CAttrObject&)>& f) {
  // The owner is null for a manager's own objects and set for items of a collection. The callback
  // has no way to stop the walk, so callers with a row limit return early and still get called for
  // the rest.
  source.manager->ForEach([&](CKeyedNetObject& object) {
    if (!source.collection) {
      f(nullptr, object);
      return;
    }
    const std::size_t count = source.collection->count(asObject(object));
    for (std::size_t i = 0; i < count; ++i) f(&object, *childAt(*source.collection, object, i));
  });
}

std::string typeTitle(const CAttributeIFBase& attrIF) {
  return ZUtils::WideToUtf8(TypeDisplayName(attrIF.GetTypeName()));
}

// Matches the name of the settings type and hands out a changeable object even from a const
// network, because the editing function uses it as well.
CAttrObject* findSettings(const CNetwork& network, const std::string& object) {
  for (CAttrObject* settings : network.GetSettingsObjects())
    if (settings->GetAttrIFBase().GetTypeName() == object) return settings;
  return nullptr;
}

// Plays the edit dialog as the page's user: the values one after the other,
// then OK; a value the dialog refuses is Cancel, which takes all back.
class PagePlayer {
 public:
  // The player runs later, when a dialog is opened, and not here. It stops at the first refused
  // value and notes the reason before it answers Cancel. Members are initialised in the order of
  // their declaration, so refusal_ exists before the function that writes it is installed.
  explicit PagePlayer(const AttributeValues& values)
      : values_(values), previous_(ZUI::SetEditDialogPlayer([this](CNetwork& network, CNetObjectBase& object) {
          for (const auto& [name, value] : values_) {
            try {
              network.SetAttValue(object, name, std::string_view(value));
            } catch (const CannotConvertException& error) {
              refusal_ = error.what();
              return ZUI::kEditDialogCancel;
            }
          }
          return ZUI::kEditDialogOk;
        })) {}
  ~PagePlayer() { ZUI::SetEditDialogPlayer(std::move(previous_)); }
  PagePlayer(const PagePlayer&) = delete;
  PagePlayer& operator=(const PagePlayer&) = delete;
  // Filled while the dialog is played; empty when no value was refused, which is how the caller
  // tells a refusal from another cancellation.
  const std::string& Refusal() const { return refusal_; }

 private:
  const AttributeValues& values_;
  std::string refusal_;
  ZUI::EditDialogPlayer previous_;
};

// Lets a title follow a verb: "Network settings" becomes "network settings" after "Edit". The cast
// to unsigned char is needed because tolower is undefined for negative values, which bytes of
// UTF-8 text can be.
std::string lowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// The objects each row of a list of owned items owns in turn (the stops of
// a partial PT route), as tables below it.
std::string ownedChildrenJson(const ListSource& source) {
  // Here source.attrIF describes the owned items, so these are the collections one step further
  // down. Each gets one table over all rows, and each row names its owner by key.
  std::string children;
  for (const CChildCollectionDesc& collection : source.attrIF->GetChildren()) {
    const CAttributeIFBase& item = collection.itemIF();
    // Parts without a type number get no table.
    if (item.GetTypeNumber() == 0) continue;
    const Columns itemColumns = selectColumns(item);
    std::string childRows;
    std::size_t count = 0;
    forEachRow(source, [&](const CAttrObject*, const CAttrObject& owner) {
      // The count runs on across owners, so the limit holds for the table as a whole. Once it is
      // reached, the loop ends at once for the owners that follow.
      for (std::size_t i = 0; i < collection.count(asObject(owner)) && count < kListRowLimit; ++i, ++count)
        childRows +=
            (childRows.empty() ? "" : ",") + rowJson(itemColumns, *childAt(collection, owner, i), keyOf(owner));
    });
    children += std::string(children.empty() ? "" : ",") + "{\"title\":" + JsonString(typeTitle(item)) +
                ",\"typeNumber\":" + std::to_string(item.GetTypeNumber()) + ",\"columns\":" + columnsJson(itemColumns) +
                ",\"rows\":[" + childRows + "]}";
  }
  return children;
}

// The named layouts of the list of `typeName` and the one it shows.
std::string listLayoutsJson(const CLayout* layout, const std::string& typeName) {
  // The text starts with a comma because it continues an object already begun. Without a layout it
  // still writes both members, an empty list and an empty name.
  std::string json = ",\"layouts\":[";
  std::string current;
  bool first = true;
  if (layout) {
    for (const CListLayout& named : layout->listLayouts) {
      if (named.listType != typeName) continue;
      json += (first ? "" : ",") + JsonString(named.name);
      first = false;
      // With no layout marked as current the name stays empty; with several, the last one counts.
      if (named.current) current = named.name;
    }
  }
  return json + "],\"layout\":" + JsonString(current);
}

}  // namespace

// An empty answer means that there is nothing to explain, not that a list exists: it is also given
// for an id without a list window.
std::string ObjectListUnavailable(const CNetwork& network, int32_t listId) {
  const std::string typeName = listTypeName(listId);
  if (typeName.empty() || IsResultList(listId) || findSource(network, typeName)) return {};
  return "The network model holds no " + ZUtils::WideToUtf8(TypeDisplayName(typeName)) +
         " objects, so there is no list of them to show.";
}

std::string ListLayoutType(int32_t listId) { return listTypeName(listId); }

std::optional<std::string> ObjectListJson(const CNetwork& network, int32_t listId, const std::string& title,
                                          const CLayout* layout) {
  // Result lists have their own builder and are sorted out before the type name is looked up.
  if (IsResultList(listId)) return ResultListJson(network, listId, title);
  const std::string typeName = listTypeName(listId);
  if (typeName.empty()) return std::nullopt;
  const std::optional<ListSource> source = findSource(network, typeName);
  if (!source) return std::nullopt;
  const CListLayout* named = layout ? layout->CurrentListLayout(typeName) : nullptr;
  // Without a current layout for this type the name list is empty, and selectColumns falls back to
  // all attributes.
  const Columns columns = selectColumns(*source->attrIF, {}, named ? named->ColumnNames() : std::vector<std::string>());
  std::string rows;
  std::size_t total = 0;
  forEachRow(*source, [&](const CAttrObject* owner, const CAttrObject& object) {
    // Every row is counted, but just the first kListRowLimit are written. With a limit of 2, three
    // objects would give a total of 3 and two rows, so the page can tell that the list was cut.
    if (total++ >= kListRowLimit) return;
    rows += (rows.empty() ? "" : ",") + rowJson(columns, object, owner ? keyOf(*owner) : std::string());
  });
  std::string children;
  // When the rows are items of a collection, the tables below show what those items own; otherwise
  // they show what the manager's objects own.
  if (source->collection) children = ownedChildrenJson(*source);
  if (!source->collection) {
    for (const CChildCollectionDesc& collection : source->attrIF->GetChildren()) {
      const CAttributeIFBase& item = collection.itemIF();
      // Parts of an object (points, lanes of a link) only where they are what the list is about.
      if (item.GetTypeNumber() == 0 && &collection != source->partsShown) continue;
      // Same manager, but now with a collection, so forEachRow passes each owned item with its
      // owner. That is why the owner can be dereferenced below without a test.
      const ListSource owned{source->manager, &collection, &item, item.GetTypeNumber()};
      const Columns itemColumns = selectColumns(item);
      std::string childRows;
      std::size_t count = 0;
      forEachRow(owned, [&](const CAttrObject* owner, const CAttrObject& object) {
        // This limit applies to each table separately. Unlike the main list, the child tables do
        // not report how many rows there were.
        if (count++ >= kListRowLimit) return;
        childRows += (childRows.empty() ? "" : ",") + rowJson(itemColumns, object, keyOf(*owner));
      });
      children += std::string(children.empty() ? "" : ",") + "{\"title\":" + JsonString(typeTitle(item)) +
                  ",\"typeNumber\":" + std::to_string(item.GetTypeNumber()) + ",\"columns\":" +
                  columnsJson(itemColumns) + ",\"rows\":[" + childRows + "]}";
    }
  }
  // All names of the type, whatever the layout shows, so that hidden columns can be offered too.
  // The text begins with the bracket, hence a size above 1 means that a name is already there.
  std::string allColumns = "[";
  for (const CAttributeDesc& d : source->attrIF->GetAttributes())
    allColumns += (allColumns.size() > 1 ? "," : "") + JsonString(d.name);
  return "{\"kind\":\"list\",\"id\":" + std::to_string(listId) + ",\"title\":" + JsonString(title) +
         ",\"typeNumber\":" + std::to_string(source->typeNumber) + ",\"total\":" + std::to_string(total) +
         ",\"owned\":" + (source->collection ? "true" : "false") + ",\"columns\":" + columnsJson(columns) +
         ",\"allColumns\":" + allColumns + "]" + listLayoutsJson(layout, typeName) + ",\"rows\":[" + rows +
         "],\"children\":[" + children + "]}";
}

// Maps the class name of a settings dialog to the settings object and title that stand for it; a
// dialog not in the table has no form here.
std::optional<SettingsForm> FindSettingsForm(const std::wstring& dialogClass) {
  struct Row {
    const wchar_t* dialog;
    SettingsForm form;
  };
  // The last text of a form is the column filter, empty for all attributes. Two dialogs share
  // CEvaluation, and the filter narrows the second one. It lacks its first letter because the
  // search is case-sensitive: "atabase" is found in "Database" and in "database".
  static const Row kForms[] = {
      {L"CSimulationParametersDialog", {"CSimulation", "Simulation parameters", ""}},
      {L"CNetParaDialog", {"CNetPara", "Network settings", ""}},
      {L"CDynamicAssignmentDialog", {"CDynamicAssignment", "Dynamic assignment parameters", ""}},
      {L"CEvaluationConfigurationDialog", {"CEvaluation", "Evaluation configuration", ""}},
      {L"CEvaluationDatabaseDlg", {"CEvaluation", "Evaluation database configuration", "atabase"}},
  };
  for (const Row& row : kForms)
    if (dialogClass == row.dialog) return row.form;
  return std::nullopt;
}

std::optional<std::string> SettingsFormJson(const CNetwork& network, const SettingsForm& form) {
  const CAttrObject* settings = findSettings(network, form.object);
  if (!settings) return std::nullopt;
  // Unlike a layout, a filter that matches nothing leaves the form without columns instead of
  // showing all.
  const Columns columns = selectColumns(settings->GetAttrIFBase(), form.only);
  return "{\"kind\":\"form\",\"object\":" + JsonString(form.object) + ",\"title\":" + JsonString(form.title) +
         ",\"columns\":" + columnsJson(columns) + ",\"values\":" + valuesJson(columns, *settings) + "}";
}

// Checks for a run, then finds the object, and puts the player in place last, just before the
// dialog helper that needs it. The returned text is the reason shown when the edit did not
// succeed.
PageEdit EditObjectFromPage(CNetwork& network, int32_t typeNumber, const std::string& key,
                            const AttributeValues& values) {
  if (network.GetSimulation().IsAnyRunActive()) return {false, kRunActive};
  CNetObjectBase* object = FindEditableObject(network, typeNumber, key);
  if (!object) return {false, kNoObject};
  // Must stay alive until the helper has returned and the refusal has been read; its end restores
  // the previous player on each return path.
  const PagePlayer player(values);
  switch (EditThroughDialogHelper(network, typeNumber, object, false)) {
    case HelperEditOutcome::Kept: return {true, {}};
    case HelperEditOutcome::NoHelper: return {false, "No dialog edits objects of this type."};
    // Covers a refused value as well as a plain cancellation; the two are told apart below.
    case HelperEditOutcome::NotKept: break;
  }
  if (!player.Refusal().empty()) return {false, "The dialog did not accept " + player.Refusal() + "; nothing was changed."};
  return {false, "The dialog was cancelled; nothing was changed."};
}

PageEdit EditSettingsFromPage(CNetwork& network, const std::string& object, const std::string& title,
                              const AttributeValues& values) {
  if (network.GetSimulation().IsAnyRunActive()) return {false, kRunActive};
  CAttrObject* settings = findSettings(network, object);
  if (!settings) return {false, "The network has no settings called \"" + object + "\"."};
  // Groups the changes under one name, such as "Edit network settings". No dialog is played here,
  // so this function has to end the transaction itself on both paths.
  CScopedTransaction transaction(network.GetCommandProcessor(), "Edit " + lowerFirst(title));
  for (const auto& [name, value] : values) {
    try {
      network.SetAttValue(*settings, name, std::string_view(value));
    } catch (const CannotConvertException& error) {
      // Takes back the values set before the refused one: if the third of four fails, the first
      // two are undone and the fourth is not tried.
      transaction.Rollback();
      return {false, "The form did not accept " + std::string(error.what()) + "; nothing was changed."};
    }
  }
  transaction.Commit();
  return {true, {}};
}

}  // namespace zolvan::gui::web
