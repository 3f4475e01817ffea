// Named list layouts: a named set of columns per list, kept in the layout
// file, that the page's list opens with; File, Read Additionally, Named List
// Layouts adds those of another layout file.
#include "entry/automation.h"

#include "gui/command_ids.h"
#include "gui/gui.h"
#include "gui/web/object_lists.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/read_additionally_para.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

constexpr int32_t kLinkList = 140201;
// The build has to define ZOLVAN_SOURCE_DIR, so that the example is found whatever folder the
// tests run in.
const std::string kShippedJunction = std::string(ZOLVAN_SOURCE_DIR) + "/examples/junction/junction.inpx";

CListLayout listLayout(const std::string& name, const std::string& listType, const std::string& columns,
                       bool current = false) {
  CListLayout layout;
  layout.name = name;
  layout.listType = listType;
  layout.columns = columns;
  layout.current = current;
  return layout;
}

// Turns each layout into one text, such as "CLink/short=no;name (current)", so that lists compare
// in a single step and a failure prints readably. The order is kept and therefore compared too.
std::vector<std::string> names(const CLayout& layout) {
  std::vector<std::string> found;
  for (const CListLayout& named : layout.listLayouts)
    found.push_back(named.listType + "/" + named.name + "=" + named.columns + (named.current ? " (current)" : ""));
  return found;
}

TEST(NamedListLayouts, SurviveSaveAndLoadAndTheListOpensWithTheirColumns) {
  WindowScope scope(false);
  testing::TempFolder folder;
  const std::string file = folder / "named.layx";
  CLayout& layout = app::GetGlobalLayout();
  // The blank in "name; no" is deliberate: the columns must still be recognised. The third layout
  // belongs to another list and must not be offered for links.
  layout.listLayouts = {listLayout("short", "CLink", "name; no", true), listLayout("costs", "CLink", "no;costPerKm"),
                        listLayout("cycle", "CSignalController", "no;cycleTime")};
  const std::vector<std::string> saved = names(layout);
  ASSERT_EQ(app::testing::AutomationAnswers("SaveLayout " + file + "\n"), std::vector<std::string>{"OK"});
  // Drops the layout in memory, so what is compared next can come only from the file. From here on
  // the global layout is asked for anew instead of going through the earlier reference.
  app::SetGlobalLayout(nullptr);
  ASSERT_EQ(app::testing::AutomationAnswers("LoadLayout " + file + "\n"), std::vector<std::string>{"OK"});
  EXPECT_EQ(names(app::GetGlobalLayout()), saved);

  // The link list shows the current layout's columns in its order, and offers the others.
  scope.Network().Read(kShippedJunction);
  const std::optional<std::string> links =
      web::ObjectListJson(scope.Network(), kLinkList, "Links", app::GetGlobalLayoutPtr());
  ASSERT_TRUE(links.has_value());
  // The pattern includes the closing bracket of the array, so it demands exactly these two
  // columns, with name before no as the layout has them.
  EXPECT_TRUE(std::regex_search(*links, std::regex(R"("columns":\[\{"name":"name"[^}]*\},\{"name":"no"[^}]*\}\],)")))
      << links->substr(0, 400);
  EXPECT_EQ(links->find("{\"name\":\"costPerKm\""), std::string::npos);
  // The signal controller's "cycle" is missing from the names offered, as they are chosen by list
  // type.
  EXPECT_NE(links->find("\"layouts\":[\"short\",\"costs\"],\"layout\":\"short\""), std::string::npos);
  EXPECT_NE(links->find("\"key\":\"1\",\"values\":[\""), std::string::npos);

  // Another layout chosen, or none: all columns.
  ASSERT_TRUE(app::GetGlobalLayout().ChooseListLayout("CLink", "costs"));
  const std::string costs = *web::ObjectListJson(scope.Network(), kLinkList, "Links", app::GetGlobalLayoutPtr());
  EXPECT_TRUE(std::regex_search(costs, std::regex(R"("columns":\[\{"name":"no"[^}]*\},\{"name":"costPerKm"[^}]*\}\],)")))
      << costs.substr(0, 400);
  // An unknown name is refused with false, while the empty name below is a valid choice that means
  // no layout.
  EXPECT_FALSE(app::GetGlobalLayout().ChooseListLayout("CLink", "none such"));
  ASSERT_TRUE(app::GetGlobalLayout().ChooseListLayout("CLink", ""));
  // Neither link layout contains gradient, so its presence shows that the full set of columns is
  // back.
  EXPECT_NE(web::ObjectListJson(scope.Network(), kLinkList, "Links", app::GetGlobalLayoutPtr())
                ->find("{\"name\":\"gradient\""),
            std::string::npos);
}

TEST(NamedListLayouts, TheMenuAddsTheFilesLayoutsOrRefusesANameTakenForOtherColumns) {
  WindowScope scope;
  testing::TempFolder folder;
  const std::string own = "CLink/short=no;name";
  struct Row {
    const char* why;
    std::vector<CListLayout> file;
    bool shared;
    MenuCommandOutcome outcome;
    std::vector<std::string> after;
  };
  // In the first row "no; name" equals the list's own "no;name" despite the blank, "wide" arrives
  // without its current mark, and "short" is free for signal controllers because names are kept
  // apart by list type. In the second, "wide" comes before the clashing "short" and is still not
  // added: the file is taken whole or not at all. The third has the same "short" as the list, but
  // with sharing off even that counts as a clash.
  const std::vector<Row> rows = {
      {"a new name joins, the same layout again is taken for the list's own, current stays the list's own",
       {listLayout("short", "CLink", "no; name"), listLayout("wide", "CLink", "no;name;gradient", true),
        listLayout("short", "CSignalController", "no")},
       true,
       MenuCommandOutcome::Done,
       {own + " (current)", "CLink/wide=no;name;gradient", "CSignalController/short=no"}},
      {"a name the list has for other columns refuses the whole file",
       {listLayout("wide", "CLink", "no"), listLayout("short", "CLink", "gradient")},
       true,
       MenuCommandOutcome::Failed,
       {own + " (current)"}},
      {"the same layout counts as taken when the options do not share identical ones",
       {listLayout("short", "CLink", "no;name"), listLayout("wide", "CLink", "no")},
       false,
       MenuCommandOutcome::Failed,
       {own + " (current)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CLayout& layout = app::GetGlobalLayout();
    // The global layout is shared by all rows, so it is put back to the one own layout before
    // each.
    layout.listLayouts = {listLayout("short", "CLink", "no;name", true)};
    CLayout written;
    written.listLayouts = row.file;
    const std::string file = folder / "other.layx";
    WriteLayoutFile(written, file);
    // This option is global too and outlasts the row, which is why it is reset to its defaults
    // after the loop.
    GetReadAdditionallyParaLayout().sameObjectsAreShared = row.shared;
    // The script refers to the file name by reference, so it is declared after it and ends before
    // it.
    testing::DialogScript dialogs([&](const ZUI::UiRequest& request) {
      ZUI::UiAnswer answer;
      if (request.kind == ZUI::RequestKind::FileDialog) {
        EXPECT_EQ(request.name, L"Select file to add named list layouts");
        answer.file = testing::W(file);
      }
      return answer;
    });
    std::string reason;
    EXPECT_EQ(ChooseMenuCommand(kCmdReadAdditionallyListLayouts, &reason), row.outcome);
    EXPECT_EQ(names(layout), row.after);
    // Both refusals must name the list and the layout that clashed, not merely fail.
    if (row.outcome == MenuCommandOutcome::Failed)
      EXPECT_NE(reason.find("CLink \"short\""), std::string::npos) << reason;
  }
  GetReadAdditionallyParaLayout() = CReadAdditionallyPara();

  // A file that is no layout changes nothing and says why.
  const std::string broken = folder / "broken.layx";
  // The unnamed stream is closed at the end of this statement, so the cut-off text is in the file
  // before the command reads it.
  std::ofstream(broken) << "<layout version=";
  testing::DialogScript dialogs([&](const ZUI::UiRequest&) { return ZUI::UiAnswer{true, testing::W(broken)}; });
  std::string reason;
  EXPECT_EQ(ChooseMenuCommand(kCmdReadAdditionallyListLayouts, &reason), MenuCommandOutcome::Failed);
  EXPECT_FALSE(reason.empty());
  // The last row was refused and left just the list's own layout, so that is what must still be
  // there.
  EXPECT_EQ(names(app::GetGlobalLayout()), std::vector<std::string>{own + " (current)"});
}

}  // namespace
}  // namespace zolvan::gui
