/*
 * Fills the attribute tables of views, list layouts and layouts, and picks the column layout a
 * list opens with. The constructors take their starting values from these tables, so a table
 * default such as the scale of 1.0 replaces the header's initialiser. Finding, reading and
 * choosing a list layout all compare list types through one helper, and choosing sets the
 * `current` flags that reading later goes by.
 */
#include "platform/netmodel/layout.h"

#include "platform/netmodel/layout_callbacks.h"
#include "platform/netmodel/layout_events.h"
#include "platform/zutils/text_conversion.h"

#include <sstream>

namespace {
constexpr double kDefaultScaleMPerPixel = 1.0;

// Whether two class names name one list: the same text, or ("Link" and
// "CLink") the same object type, as the program's layout callbacks know it.
bool sameListType(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const ILayoutCallbackHandler* callbacks = ILayoutCallbackHandler::Get();
  // Without a handler only identical text matches, so "Link" and "CLink" then count as two lists.
  if (!callbacks) return false;
  const int type = callbacks->GetTypeNumberByName(ZUtils::Utf8ToWide(a));
  // Two unknown names both give 0, which must not make them the same list.
  return type != 0 && type == callbacks->GetTypeNumberByName(ZUtils::Utf8ToWide(b));
}
}  // namespace

CViewSettings::CViewSettings() { GetAttrIF().ApplyDefaults(this); }
CListLayout::CListLayout() { GetAttrIF().ApplyDefaults(this); }
CLayout::CLayout() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CViewSettings, "view", "views") {
  t.Attr("name", &CViewSettings::name, std::string());
  t.Attr("centerX", &CViewSettings::centerX, 0.0, "m");
  t.Attr("centerY", &CViewSettings::centerY, 0.0, "m");
  t.Attr("scale", &CViewSettings::scale, kDefaultScaleMPerPixel, "m/px").Min(0.0, true);
  t.Attr("rotation", &CViewSettings::rotation, 0.0, "deg");
  t.Attr("showGrid", &CViewSettings::showGrid, false);
}

ZOLVAN_DEFINE_ATTR_TABLE(CListLayout, "listLayout", "listLayouts") {
  t.Attr("name", &CListLayout::name, std::string());
  t.Attr("listType", &CListLayout::listType, std::string());
  t.Attr("columns", &CListLayout::columns, std::string());
  t.Attr("current", &CListLayout::current, false);
}

ZOLVAN_DEFINE_ATTR_TABLE(CLayout, "layout", "") {
  t.Attr("currentView", &CLayout::currentView, std::string());
  t.Children("views", "view", &CLayout::views);
  t.Children("listLayouts", "listLayout", &CLayout::listLayouts);
  t.Enum("statusBar", &CLayout::statusBar, StatusBarSimulationSecond,
         {{StatusBarSimulationSecond, "simulationSecond"}, {StatusBarTimeOfDay, "timeOfDay"}});
}

void CLayout::SetStatusBar(StatusBarMode mode) {
  // Listeners hear of real changes only; writing to `statusBar` directly raises no event.
  if (statusBar == mode) return;
  statusBar = mode;
  CRootClassEvents::Raise(this, CRootClassEvent::kAttributeChanged);
}

std::vector<std::string> CListLayout::ColumnNames() const {
  constexpr char kSeparator = ';';
  std::vector<std::string> names;
  std::istringstream in(columns);
  for (std::string name; std::getline(in, name, kSeparator);) {
    const std::size_t first = name.find_first_not_of(" \t");
    // Empty and blank pieces are dropped: "No; Name ;;" gives "No" and "Name".
    if (first == std::string::npos) continue;
    names.push_back(name.substr(first, name.find_last_not_of(" \t") + 1 - first));
  }
  return names;
}

// The result points into `listLayouts`, so adding or removing layouts can leave it dangling.
CListLayout* CLayout::FindListLayout(const std::string& listType, const std::string& name) {
  for (CListLayout& layout : listLayouts)
    if (layout.name == name && sameListType(layout.listType, listType)) return &layout;
  return nullptr;
}

const CListLayout* CLayout::CurrentListLayout(const std::string& listType) const {
  for (const CListLayout& layout : listLayouts)
    if (layout.current && sameListType(layout.listType, listType)) return &layout;
  return nullptr;
}

bool CLayout::ChooseListLayout(const std::string& listType, const std::string& name) {
  // Checked before any flag changes, so an unknown name leaves the present choice as it was.
  if (!name.empty() && !FindListLayout(listType, name)) return false;
  // One pass flags the chosen name and clears the list's other names; layouts of other lists keep
  // their flags.
  for (CListLayout& layout : listLayouts)
    if (sameListType(layout.listType, listType)) layout.current = layout.name == name;
  return true;
}
