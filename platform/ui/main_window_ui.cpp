/*
 * Holds the window's menu and toolbar structure in lists and the command states in a separate map
 * keyed by id. The Add methods extend the structure and then call changed(); the setters compare
 * first and call it only on a real difference. changed() raises the revision and either notifies
 * the observers or, inside an update bracket, leaves that to the outermost EndUpdate.
 */
#include "platform/ui/main_window_ui.h"

#include <algorithm>

// The reference points into items_ and is good only until the next append, which may reallocate
// the vector. Callers fill in the remaining fields at once and then call changed() themselves.
MenuItem& CHauptfensterUI::append(MenuItemKind kind, int32_t id, int32_t parentId, const std::wstring& text,
                                  const std::wstring& category, bool beginGroup) {
  MenuItem item;
  item.kind = kind;
  item.id = id;
  item.parentId = parentId;
  item.text = text;
  item.category = category;
  item.beginGroup = beginGroup;
  items_.push_back(std::move(item));
  return items_.back();
}

void CHauptfensterUI::AddMenu(const std::wstring& text, int32_t id) {
  append(MenuItemKind::Menu, id, 0, text, {}, false);
  // try_emplace leaves an existing state alone, so an id disabled before its menu was built stays
  // disabled.
  states_.try_emplace(id);
  changed();
}

void CHauptfensterUI::AddMenuEntry(const std::wstring& category, int32_t parentId, const std::wstring& text,
                                   int32_t id, bool beginGroup, bool checkable, bool checked,
                                   const std::wstring& radioGroup) {
  MenuItem& item = append(MenuItemKind::Entry, id, parentId, text, category, beginGroup);
  item.checkable = checkable;
  item.radioGroup = radioGroup;
  // Only the check mark is overwritten; enabled and visible keep what was set earlier. An entry
  // that is not checkable starts unchecked whatever the caller passed.
  states_[id].checked = checkable && checked;
  changed();
}

void CHauptfensterUI::AddPopupMenu(const std::wstring& category, int32_t parentId, const std::wstring& text,
                                   int32_t id, bool beginGroup) {
  append(MenuItemKind::Popup, id, parentId, text, category, beginGroup);
  states_.try_emplace(id);
  changed();
}

void CHauptfensterUI::AddMenuAlias(int32_t parentId, int32_t commandId, bool beginGroup) {
  // An alias shows its command's text; it has no state of its own.
  const MenuItem* command = FindItem(commandId);
  // A copy, because checkable is read after append, which may reallocate items_ and leave the
  // command pointer dangling. An unknown command gives an alias with empty text.
  const MenuItem copy = command ? *command : MenuItem{};
  MenuItem& item = append(MenuItemKind::Alias, commandId, parentId, copy.text, copy.category, beginGroup);
  item.checkable = copy.checkable;
  changed();
}

void CHauptfensterUI::AddRecentFilesEntry(const std::wstring& category, int32_t parentId, const std::wstring& text,
                                          int32_t id, bool beginGroup) {
  append(MenuItemKind::RecentFilesList, id, parentId, text, category, beginGroup);
  states_.try_emplace(id);
  changed();
}

void CHauptfensterUI::AddToolbar(const std::wstring& name, int32_t id, bool shownByDefault) {
  toolbars_.push_back(Toolbar{name, id, shownByDefault, {}});
  changed();
}

void CHauptfensterUI::AddToolbarEntry(int32_t toolbarId, int32_t commandId, bool beginGroup) {
  (void)beginGroup;  // toolbar buttons are never grouped
  // The toolbar must already exist: with an unknown toolbar id no button is added, though the
  // command still gets its state.
  for (Toolbar& toolbar : toolbars_)
    if (toolbar.id == toolbarId) toolbar.buttons.push_back(commandId);
  states_.try_emplace(commandId);
  changed();
}

void CHauptfensterUI::LetzteDateienLoeschen() {
  const auto before = items_.size();
  std::erase_if(items_, [](const MenuItem& item) { return item.kind == MenuItemKind::RecentFile; });
  if (items_.size() != before) changed();
}

void CHauptfensterUI::LetzteDateienEinfuegen(const std::wstring& label, int32_t id) {
  const MenuItem* anchor = nullptr;
  // There is no break, so the last anchor wins. Without an anchor the file gets parent 0 and an
  // empty category.
  for (const MenuItem& item : items_)
    if (item.kind == MenuItemKind::RecentFilesList) anchor = &item;
  const int32_t parentId = anchor ? anchor->parentId : 0;
  const std::wstring category = anchor ? anchor->category : std::wstring();
  append(MenuItemKind::RecentFile, id, parentId, label, category, false);
  // Deleting recent files leaves their states behind, so a reused id is reset here; otherwise a
  // new file could inherit a disabled or checked state.
  states_[id] = CommandState{};
  changed();
}

void CHauptfensterUI::SetToolEnabled(int32_t id, bool enabled) {
  CommandState& state = states_[id];
  // Setting the value an id already has, the default included, neither raises the revision nor
  // wakes the observers.
  if (state.enabled == enabled) return;
  state.enabled = enabled;
  changed();
}

void CHauptfensterUI::SetToolVisible(int32_t id, bool visible) {
  CommandState& state = states_[id];
  if (state.visible == visible) return;
  state.visible = visible;
  changed();
}

void CHauptfensterUI::SetItemChecked(int32_t id, bool checked) {
  CommandState& state = states_[id];
  if (state.checked == checked) return;
  state.checked = checked;
  changed();
}

CommandState CHauptfensterUI::GetState(int32_t id) const {
  const auto found = states_.find(id);
  // An unknown id reads as enabled, visible and unchecked, and asking does not create a state for
  // it.
  return found != states_.end() ? found->second : CommandState{};
}

void CHauptfensterUI::SetUndoText(const std::string& text) {
  if (undoText_ == text) return;
  undoText_ = text;
  changed();
}

void CHauptfensterUI::SetRedoText(const std::string& text) {
  if (redoText_ == text) return;
  redoText_ = text;
  changed();
}

void CHauptfensterUI::SetTitle(const std::wstring& title) {
  if (title_ == title) return;
  title_ = title;
  changed();
}

void CHauptfensterUI::BeginUpdate() { ++updateDepth_; }

void CHauptfensterUI::EndUpdate() {
  if (updateDepth_ == 0) return;
  // With two nested brackets the inner call takes the depth from 2 to 1 and returns; the outer one
  // reaches 0 and notifies, but only if something changed.
  if (--updateDepth_ > 0 || !changedInUpdate_) return;
  changedInUpdate_ = false;
  // Observers may change the window again; they see a closed bracket.
  const auto copy = observers_;
  // Iterating over a copy lets an observer add or remove observers. One removed during this round
  // is still called in it, and one added waits for the next.
  for (const auto& [number, observer] : copy) observer();
}

const MenuItem* CHauptfensterUI::FindItem(int32_t id) const {
  for (const MenuItem& item : items_)
    if (item.id == id && item.kind != MenuItemKind::Alias) return &item;
  return nullptr;
}

bool CHauptfensterUI::HasCommand(int32_t id) const {
  if (FindItem(id)) return true;
  return std::any_of(toolbars_.begin(), toolbars_.end(), [id](const Toolbar& toolbar) {
    return std::find(toolbar.buttons.begin(), toolbar.buttons.end(), id) != toolbar.buttons.end();
  });
}

std::size_t CHauptfensterUI::AddObserver(Observer observer) {
  const std::size_t number = nextObserver_++;
  observers_.emplace(number, std::move(observer));
  return number;
}

void CHauptfensterUI::RemoveObserver(std::size_t number) { observers_.erase(number); }

// The revision grows even inside a bracket, so a polling front end sees changes before the
// observers do. Outside a bracket, an observer that changes the window re-enters this method; the
// recursion ends once its setters find nothing different.
void CHauptfensterUI::changed() {
  ++revision_;
  if (updateDepth_ > 0) {
    changedInUpdate_ = true;
    return;
  }
  const auto copy = observers_;
  for (const auto& [number, observer] : copy) observer();
}
