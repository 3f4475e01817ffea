/*
 * Builds the main window without a display and compares its menu tree, toolbars and command states
 * with values written out by hand. The window hands out its menu items as one flat list joined by
 * parent ids, so countBelow rebuilds the ancestry before it can count a branch. Tests that depend
 * on settings open the scope with false, change the settings and only then create the window,
 * since the menus and check marks take their start from them. The other tests use the window that
 * the scope brings along.
 */
#include "gui/main_menu.h"

#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

// A tally by kind of item. All zeros also stands for a menu that is absent, so it can be
// subtracted without a special case.
struct Counts {
  int menus = 0;
  int entries = 0;
  int popups = 0;
  int aliases = 0;
  int recentFileLists = 0;
};

// The items of the tree below `root` (the whole tree for 0), counted by kind.
Counts countBelow(const CHauptfensterUI& window, int32_t root) {
  // Aliases stay out because they repeat the id of their command: 140908 stands under three
  // parents, and an alias read later would overwrite the command's own parent.
  std::map<int32_t, int32_t> parentOf;
  for (const MenuItem& item : window.GetItems())
    if (item.kind != MenuItemKind::Alias) parentOf[item.id] = item.parentId;
  // Climbs from a parent towards the top until it meets `root`. An item in pop-up 14040400 is
  // tried with that id, then with 140400, and so on. Parent 0 or an id missing from the map ends
  // the climb; the count() guard keeps the lookup from adding entries.
  auto inside = [&](int32_t parent) {
    if (root == 0) return true;
    for (int32_t id = parent; id != 0; id = parentOf.count(id) ? parentOf[id] : 0)
      if (id == root) return true;
    return false;
  };
  Counts counts;
  for (const MenuItem& item : window.GetItems()) {
    // A menu is matched by its own id, not by its parent: the climb starts above the item and
    // would miss the root menu itself. The comparison adds 0 or 1.
    if (item.kind == MenuItemKind::Menu) {
      counts.menus += root == 0 || item.id == root;
      continue;
    }
    if (!inside(item.parentId)) continue;
    counts.entries += item.kind == MenuItemKind::Entry;
    counts.popups += item.kind == MenuItemKind::Popup;
    counts.aliases += item.kind == MenuItemKind::Alias;
    counts.recentFileLists += item.kind == MenuItemKind::RecentFilesList;
  }
  return counts;
}

TEST(MainMenu, HasTheTreeOfThirteenMenusAndTheDiagnosticsMenuOnlyWhenSwitchedOn) {
  for (const bool diagnostics : {false, true}) {
    SCOPED_TRACE(diagnostics ? "diagnostics" : "plain");
    WindowScope scope(false);
    GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(diagnostics);
    CreateHeadlessMainWindow();
    const CHauptfensterUI& window = scope.Window();
    const Counts all = countBelow(window, 0);
    // Counted apart and subtracted below, so that both passes expect the same numbers for the rest
    // of the tree. Aliases and recent file lists are compared without subtraction, which also
    // demands that the diagnostics menu adds none.
    const Counts diagnosticsMenu = diagnostics ? countBelow(window, kMenuDiagnostics) : Counts{};
    EXPECT_EQ(all.menus, diagnostics ? 14 : 13);
    // 171 entries and Evaluation, Emissions, which opens the emission dialog.
    EXPECT_EQ(all.entries - diagnosticsMenu.entries, 172);
    EXPECT_EQ(all.popups - diagnosticsMenu.popups, 23);
    EXPECT_EQ(all.aliases, 56);
    EXPECT_EQ(all.recentFileLists, 1);
    EXPECT_EQ(diagnosticsMenu.entries, diagnostics ? 33 : 0);
    EXPECT_EQ(diagnosticsMenu.popups, diagnostics ? 6 : 0);
    // Without the menu no id of it exists, yet the dispatcher takes its ids.
    EXPECT_EQ(window.HasCommand(990001), diagnostics);
    // Only the flip is checked, so the test holds whatever value the flag had before. It must flip
    // in both passes, with and without the menu.
    const bool before = GuiSettings::CDiagnostics::Get(GuiSettings::CDiagnostics::Flag::QuadTree);
    EXPECT_TRUE(Hauptmenue(990001));
    EXPECT_NE(GuiSettings::CDiagnostics::Get(GuiSettings::CDiagnostics::Flag::QuadTree), before);
  }
}

TEST(MainMenu, ItemsCarryTheirTextsGroupsAndCategories) {
  WindowScope scope;
  const CHauptfensterUI& window = scope.Window();
  struct Row {
    int32_t id;
    // With its access key marks: a single ampersand marks the key, a double one stands for a
    // literal ampersand, as in "Ramps && Stairs".
    const wchar_t* text;
    int32_t parent;
    const wchar_t* category;
    bool beginGroup;
  };
  const Row rows[] = {
      {110001, L"&New", 110000, L"File", true},
      {110101, L"&Network...", 110100, L"File", true},
      {14010301, L"Maximum &Acceleration", 14010300, L"Lists", false},
      {140209, L"&Ramps && Stairs", 140200, L"Lists", false},
      {160106, L"Create &Static Routing from Assignment", 160100, L"Traffic", true},
      // Messages lies in the View menu but belongs to the Help category.
      {130009, L"Messa&ges", 130000, L"Help", true},
      {150001, L"&Network Settings", 150000, L"Base Data", false},
      {230003, L"&About...", 230000, L"Help", false},
      {119901, L"Recently Used File", 110000, L"File", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const MenuItem* item = window.FindItem(row.id);
    // Must stop the test here, since the lines below dereference the pointer.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text, row.text);
    EXPECT_EQ(item->parentId, row.parent);
    EXPECT_EQ(item->category, row.category);
    EXPECT_EQ(item->beginGroup, row.beginGroup);
  }
  // Pop-ups inside pop-ups multiply their parent's id by 100.
  EXPECT_EQ(window.FindItem(14040400)->parentId, 140400);
  EXPECT_EQ(window.FindItem(14040400)->kind, MenuItemKind::Popup);
}

TEST(MainMenu, AnAliasStandsInEveryPlaceAndSharesItsCommandsState) {
  WindowScope scope;
  CHauptfensterUI& window = scope.Window();
  // Collects the parents of the command and of its aliases alike, as all of them carry the same
  // id. The order in which the tree lists them does not matter in a set.
  std::set<int32_t> placesOfPaths;
  for (const MenuItem& item : window.GetItems())
    if (item.id == 140908) placesOfPaths.insert(item.parentId);
  EXPECT_EQ(placesOfPaths, (std::set<int32_t>{140900, 160100, 190300}));
  for (const MenuItem& item : window.GetItems()) {
    if (item.kind == MenuItemKind::Alias && item.id == 140908) {
      EXPECT_EQ(item.text, L"Path&s");
    }
  }
  // The state is addressed by id alone, so one call reaches the command in all three places.
  window.SetToolEnabled(140908, false);
  EXPECT_FALSE(scope.State(140908).enabled);
}

TEST(MainMenu, CheckEntriesStartFromTheirSettingsAndRadioGroups) {
  WindowScope scope(false);
  GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(true);
  CViewManager::GetViewManager().EnableQuickMode(true);
  GuiSettings::CDiagnostics::Set(GuiSettings::CDiagnostics::Flag::OpenGLErrorCheckingMuted, false);
  // The number picks the entry counted from 0 within its radio group: grid type 3 checks 990204
  // and not 990201, debug style 2 checks 990403 and not 990401.
  GuiSettings::CDiagnostics::SetShowPedestrianModelGridType(3);
  GuiSettings::CDiagnostics::SetShowPedestrianDebugStyle(2);
  CreateHeadlessMainWindow();
  const CHauptfensterUI& window = scope.Window();
  const std::map<int32_t, bool> expected = {
      {130101, true},  {130102, false}, {130010, true},  {130011, false}, {200001, false}, {200005, false},
      {210004, false}, {990001, false}, {990903, true},  {990201, false}, {990204, true},  {990403, true},
      {990401, false},
  };
  for (const auto& [id, checked] : expected) {
    SCOPED_TRACE(id);
    ASSERT_NE(window.FindItem(id), nullptr);
    EXPECT_TRUE(window.FindItem(id)->checkable);
    EXPECT_EQ(scope.State(id).checked, checked);
  }
  EXPECT_EQ(window.FindItem(990205)->radioGroup, L"DiagnosticsPedModelGrids");
  EXPECT_EQ(window.FindItem(990402)->radioGroup, L"DiagnosticsPedStyles");
  EXPECT_FALSE(window.FindItem(990920)->checkable);
  EXPECT_FALSE(window.FindItem(110001)->checkable);
}

TEST(MainMenu, HasFiveToolbarsOfWhichAnimationAndTestAreHidden) {
  WindowScope scope;
  const std::vector<Toolbar>& toolbars = scope.Window().GetToolbars();
  // The loop below indexes the five-element tables with the toolbar's position, so another size
  // must end the test first. Position matters too: ids, names and buttons are compared in the
  // order of the list.
  ASSERT_EQ(toolbars.size(), 5u);
  const std::vector<std::vector<int32_t>> buttons = {{110001, 110002, 110003},
                                                     {120001, 120003, 130010, 130011},
                                                     {180002, 180003, 180004},
                                                     {200010, 200008, 200007, 200009, 200011},
                                                     {210001, 210002, 210003}};
  const int32_t ids[] = {1000000, 1000100, 1000200, 1000300, 1000400};
  const wchar_t* names[] = {L"File", L"Edit", L"Simulation", L"Animation", L"Test"};
  for (std::size_t i = 0; i < toolbars.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(toolbars[i].id, ids[i]);
    EXPECT_EQ(toolbars[i].name, names[i]);
    EXPECT_EQ(toolbars[i].buttons, buttons[i]);
    // The first three, File, Edit and Simulation, are shown; positions 3 and 4 are the hidden
    // ones.
    EXPECT_EQ(toolbars[i].shownByDefault, i < 3);
  }
}

}  // namespace
}  // namespace zolvan::gui
