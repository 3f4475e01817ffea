#pragma once
// CHauptfensterUI ("main window UI"): the main window of the headless window
// toolkit. It keeps what a screen would show as data: the menu bar with its
// pop-ups, aliases and recent-file entries, the toolbars, the enabled,
// visible and checked state of every command id, the undo and redo texts and
// the window title. Whoever draws it (a test, the automation session, a
// browser page) reads this data and listens for changes; whoever drives it
// calls the command dispatcher with the ids it finds here.
//
// Every command id has one state, shared by its menu entry, its aliases and
// its toolbar button, so enabling an id acts on every place it stands. An id
// the platform never saw still keeps the state set for it.
//
// Changes are announced to the observers after each change, or once at the
// outermost EndUpdate when they happen between BeginUpdate and EndUpdate.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

enum class MenuItemKind {
  Menu,             // a top-level menu of the menu bar
  Entry,            // a command
  Popup,            // a pop-up menu inside a menu
  Alias,            // an existing command placed a second time
  RecentFilesList,  // the anchor below which the recent files stand
  RecentFile,       // one recent file, below the anchor
};

struct MenuItem {
  MenuItemKind kind = MenuItemKind::Entry;
  int32_t id = 0;        // the command id; for an alias the aliased command's id
  int32_t parentId = 0;  // 0 for a top-level menu
  std::wstring text;     // with the ampersand of its mnemonic; an alias shows its command's text
  std::wstring category;
  bool beginGroup = false;  // a separator stands before the item
  bool checkable = false;
  std::wstring radioGroup;  // empty for ordinary entries
};

struct CommandState {
  bool enabled = true;
  bool visible = true;
  bool checked = false;
};

struct Toolbar {
  std::wstring name;
  int32_t id = 0;
  bool shownByDefault = true;
  std::vector<int32_t> buttons;  // command ids in order
};

class CHauptfensterUI {
 public:
  using Observer = std::function<void()>;

  CHauptfensterUI() = default;
  CHauptfensterUI(const CHauptfensterUI&) = delete;
  CHauptfensterUI& operator=(const CHauptfensterUI&) = delete;

  // Building the menu. Items are kept in creation order; a parent must exist
  // before its items (an item under an unknown parent is still kept, the
  // tree printer shows it nowhere).
  void AddMenu(const std::wstring& text, int32_t id);
  void AddMenuEntry(const std::wstring& category, int32_t parentId, const std::wstring& text, int32_t id,
                    bool beginGroup, bool checkable, bool checked, const std::wstring& radioGroup);
  void AddPopupMenu(const std::wstring& category, int32_t parentId, const std::wstring& text, int32_t id,
                    bool beginGroup);
  void AddMenuAlias(int32_t parentId, int32_t commandId, bool beginGroup);
  void AddRecentFilesEntry(const std::wstring& category, int32_t parentId, const std::wstring& text, int32_t id,
                           bool beginGroup);
  void AddToolbar(const std::wstring& name, int32_t id, bool shownByDefault);
  void AddToolbarEntry(int32_t toolbarId, int32_t commandId, bool beginGroup);

  // The recent-file entries below the anchor ("delete recent files",
  // "insert recent file"; names kept from the design).
  void LetzteDateienLoeschen();
  void LetzteDateienEinfuegen(const std::wstring& label, int32_t id);

  // States of a command id.
  void SetToolEnabled(int32_t id, bool enabled);
  void SetToolVisible(int32_t id, bool visible);
  void SetItemChecked(int32_t id, bool checked);
  CommandState GetState(int32_t id) const;

  void SetUndoText(const std::string& text);
  void SetRedoText(const std::string& text);
  const std::string& GetUndoText() const { return undoText_; }
  const std::string& GetRedoText() const { return redoText_; }

  void SetTitle(const std::wstring& title);
  const std::wstring& GetTitle() const { return title_; }
  // A redraw of the window's contents was asked for (counted, for tests).
  void Redraw() { ++redrawCount_; }
  std::size_t GetRedrawCount() const { return redrawCount_; }

  // Bracket a series of changes so that observers hear of them once.
  void BeginUpdate();
  void EndUpdate();

  // The items in creation order (recent-file entries after the others).
  const std::vector<MenuItem>& GetItems() const { return items_; }
  // The first item that carries `id` and is not an alias; null when none.
  const MenuItem* FindItem(int32_t id) const;
  // Whether `id` stands in the menu (as a menu, pop-up, entry, anchor or
  // recent file) or on a toolbar.
  bool HasCommand(int32_t id) const;
  const std::vector<Toolbar>& GetToolbars() const { return toolbars_; }

  // Observers are told after every change (or once per outermost update
  // bracket). Returns a number for RemoveObserver.
  std::size_t AddObserver(Observer observer);
  void RemoveObserver(std::size_t number);
  // Grows with every change: a front end that polls compares it.
  uint64_t GetRevision() const { return revision_; }

 private:
  MenuItem& append(MenuItemKind kind, int32_t id, int32_t parentId, const std::wstring& text,
                   const std::wstring& category, bool beginGroup);
  void changed();

  std::vector<MenuItem> items_;
  std::vector<Toolbar> toolbars_;
  std::map<int32_t, CommandState> states_;
  std::string undoText_;
  std::string redoText_;
  std::wstring title_;
  std::size_t redrawCount_ = 0;
  int updateDepth_ = 0;
  bool changedInUpdate_ = false;
  uint64_t revision_ = 0;
  std::map<std::size_t, Observer> observers_;
  std::size_t nextObserver_ = 1;
};
