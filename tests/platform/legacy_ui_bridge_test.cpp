/*
 * Runs a dialog toolkit without a display and compares the order of its events with what each test
 * expects. A handler shared by the dialogs writes each event down as text, resource and event type
 * first, then the control if there is one. Dialogs are built from resources registered by number
 * and are played by an installed driver or, without one, run to their end by themselves. The event
 * list, the registered resources and the driver outlive a single test, so the fixture clears the
 * list, registers its resources and removes the driver again.
 */
#include "platform/ui/legacy_ui_bridge.h"

#include "platform/ui/graveyard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::s_event;
using LEGACYUIBRIDGE::s_vobj;

constexpr int32_t kResource = 9001;
constexpr int32_t kInnerResource = 9002;
constexpr int32_t kButton = 1;
constexpr int32_t kList = 2;

std::vector<std::string>& seen() {
  static std::vector<std::string> events;
  return events;
}

long handler(s_vobj* window, s_event* event) {
  // The window is read here, before the branch below may destroy it; afterwards only the finished
  // text is used.
  std::string entry = std::to_string(CLegacyUiBridge::vobj_get_resource(window)) + ":" + std::to_string(event->type);
  if (event->type == LEGACYUIBRIDGE::kEventControl) {
    entry += ":" + std::to_string(event->control.id) + (event->control.activated ? "!" : "");
    if (event->control.id == kButton) {
      // The button of the outer dialog opens the inner one modally.
      if (CLegacyUiBridge::vobj_get_resource(window) == kResource) {
        CLegacyUiBridge inner(handler);
        // The inner dialog has run to its end when this call returns, so its events are listed
        // before the press that opened it.
        inner.dlg_create_res(LEGACYUIBRIDGE::kWindowTypeDialog, kInnerResource, window, nullptr);
      } else {
        // Destroying the window calls this handler again with event 1, which is why 9002:1 is
        // listed before 9002:22:1.
        CLegacyUiBridge::vobj_destroy(window);
      }
    }
  }
  seen().push_back(entry);
  return 1;
}

class LegacyToolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    seen().clear();
    LEGACYUIBRIDGE::RegisterDialogResource(kResource, {{kButton, LEGACYUIBRIDGE::ControlKind::Button},
                                                       {kList, LEGACYUIBRIDGE::ControlKind::List}});
    LEGACYUIBRIDGE::RegisterDialogResource(kInnerResource, {{kButton, LEGACYUIBRIDGE::ControlKind::Button}});
  }
  // A driver may hold references to locals of its test, so it must not stay installed once the
  // test is over.
  void TearDown() override { LEGACYUIBRIDGE::SetModalDialogDriver({}); }
};

TEST_F(LegacyToolkit, WithoutDriverADialogIsCreatedAskedToCloseAndDestroyed) {
  CLegacyUiBridge dialog(handler);
  dialog.dlg_create_res(LEGACYUIBRIDGE::kWindowTypeDialog, kResource, nullptr, nullptr);
  // Type 0 is the creation, 5 the request to close and 1 the destruction.
  EXPECT_EQ(seen(), (std::vector<std::string>{"9001:0", "9001:5", "9001:1"}));
  EXPECT_EQ(dialog.Window(), nullptr);
}

TEST_F(LegacyToolkit, DriverPlaysTheUserAlsoInANestedDialog) {
  std::vector<int32_t> driven;
  LEGACYUIBRIDGE::SetModalDialogDriver([&](s_vobj* window, int32_t resource) {
    driven.push_back(resource);
    if (resource == kResource) {
      s_vobj* list = CLegacyUiBridge::win_get_ctl(window, kList);
      // Index -1 appends and 0 inserts in front: b, then a b, then a b c, so index 2 selects c.
      CLegacyUiBridge::list_add(list, -1, "b");
      CLegacyUiBridge::list_add(list, 0, "a");
      CLegacyUiBridge::list_add(list, -1, "c");
      // The last argument marks the entry as activated, which the handler writes as the "!" in
      // 9001:22:2!.
      CLegacyUiBridge::SelectListEntry(window, kList, 2, true);
      EXPECT_EQ(CLegacyUiBridge::list_get_entry(list, 0), "a");
      EXPECT_EQ(CLegacyUiBridge::list_get_sel_index(list), 2);
      CLegacyUiBridge::PressControl(window, kButton);
      CLegacyUiBridge::vobj_destroy(window);
    } else {
      CLegacyUiBridge::PressControl(window, kButton);
    }
  });
  CLegacyUiBridge dialog(handler);
  dialog.dlg_create_res(LEGACYUIBRIDGE::kWindowTypeDialog, kResource, nullptr, nullptr);
  EXPECT_EQ(driven, (std::vector<int32_t>{kResource, kInnerResource}));
  // The inner dialog ends its own run by destroying itself; no close request
  // reaches a destroyed dialog.
  EXPECT_EQ(seen(), (std::vector<std::string>{"9001:0", "9001:22:2!", "9002:0", "9002:1", "9002:22:1", "9001:22:1",
                                              "9001:1"}));
}

TEST_F(LegacyToolkit, OperationsOnNothingDoNothing) {
  CLegacyUiBridge::vobj_set_title(static_cast<s_vobj*>(nullptr), "x");
  CLegacyUiBridge::list_add(nullptr, 0, "x");
  CLegacyUiBridge::vobj_destroy(nullptr);
  EXPECT_EQ(CLegacyUiBridge::vobj_get_title(nullptr), "");
  EXPECT_EQ(CLegacyUiBridge::list_get_sel_index(nullptr), -1);
  EXPECT_EQ(CLegacyUiBridge::win_dispatch_event(nullptr, nullptr), 0);
  EXPECT_EQ(set_busy_cursor(), 0);  // headless: no main window
}

TEST(OldDialogHelpers, CheckedRealsAndFilledTexts) {
  // No fixture here: the test registers its own resource, with a text field under the id kButton,
  // and removes its driver itself.
  LEGACYUIBRIDGE::RegisterDialogResource(kResource, {{kButton, LEGACYUIBRIDGE::ControlKind::Text}});
  double value = 7.0;
  // Blanks around a number are accepted, and so is the upper bound 2 itself; 0.05 lies below 0.1,
  // and 1e400 exceeds the range of a double.
  std::vector<std::pair<std::string, bool>> rows = {{"1.5", true}, {" 2 ", true}, {"0.05", false},
                                                    {"abc", false}, {"", false}, {"nan", false}, {"1e400", false}};
  LEGACYUIBRIDGE::SetModalDialogDriver([&](s_vobj* window, int32_t) {
    s_vobj* field = CLegacyUiBridge::win_get_ctl(window, kButton);
    for (const auto& [text, ok] : rows) {
      SCOPED_TRACE(text);
      CLegacyUiBridge::vobj_set_title(field, text.c_str());
      const double before = value;
      EXPECT_EQ(Graveyard::REAL_okay(field, 0.1, 2.0, value), ok);
      if (!ok) {
        EXPECT_EQ(value, before);
      }
    }
  });
  CLegacyUiBridge dialog(handler);
  dialog.dlg_create_res(LEGACYUIBRIDGE::kWindowTypeDialog, kResource, nullptr, nullptr);
  LEGACYUIBRIDGE::SetModalDialogDriver({});
  // The accepted " 2 " is the last value stored. The start value 7.0 would still stand here had
  // the driver not run.
  EXPECT_EQ(value, 2.0);
  // The width counts characters, not bytes: "Ruß" has three characters but four bytes in UTF-8,
  // and gets two blanks.
  EXPECT_EQ(Graveyard::Auffuellen("Ruß", 5), "Ruß  ");
  EXPECT_EQ(Graveyard::Auffuellen("longer text", 3), "longer text");
  EXPECT_EQ(Graveyard::dtoa(1.2019, 3), "1.202");
  std::wstring name;
  EXPECT_FALSE(Graveyard::FilenameDlg(L"t", L"", 4, name));  // headless: cancelled
}

}  // namespace
