// The dialogs of the legacy toolkit as the page's forms: the form shows
// each control as the dialog set it, and an action from the page reaches the
// dialog as its user's, unless the control is not the dialog's, cannot take
// it, or is disabled.
#include "gui/web/dialog_forms.h"

#include "gui/test_bench_commands.h"
#include "platform/ui/graveyard.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "signalcontrol/controller_protocol.h"
#include "signalcontrol/macro_dialog.h"
#include "signalcontrol/signal_window_selection.h"
#include "signalcontrol/signal_windows.h"
#include "tests/gui/gui_test_support.h"
#include "tests/gui/junction_network.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace zolvan::gui::web {
namespace {

using LEGACYUIBRIDGE::s_vobj;
using testing::Junction;
using testing::WindowScope;
namespace ev = zolvan::evaluation;
namespace sc = zolvan::signalcontrol;

// Runs `play` as the user of the dialogs opened meanwhile.
class Driver {
 public:
  // SetModalDialogDriver hands back the driver it replaces, and that one is kept, so the whole
  // swap happens in the initializer list.
  explicit Driver(LEGACYUIBRIDGE::ModalDialogDriver play)
      : previous_(LEGACYUIBRIDGE::SetModalDialogDriver(std::move(play))) {}
  // Puts the earlier driver back, so nested drivers must end in reverse order, as block scopes
  // make them do.
  ~Driver() { LEGACYUIBRIDGE::SetModalDialogDriver(std::move(previous_)); }

 private:
  LEGACYUIBRIDGE::ModalDialogDriver previous_;
};

// The driver records the form and then plays a table of actions while the dialog call runs. The
// checks come after the call, on the recorded strings and on the global options the dialog wrote.
TEST(DialogForms, TheSignalWindowSelectionShowsItsChoiceAndTakesTheUsers) {
  WindowScope scope;
  Junction junction;
  const DialogFormLayout* layout = FindDialogForm(ev::kScjSelectionResource);
  // The driver below dereferences the layout, so a missing one has to end the test here.
  ASSERT_NE(layout, nullptr);
  std::string shown;
  std::vector<std::string> answers;
  {
    const Driver driver([&](s_vobj* dialog, int32_t resource) {
      // A failure here leaves only the lambda, not the test. No action is then played, and the
      // comparison of the answers fails as well.
      ASSERT_EQ(resource, ev::kScjSelectionResource);
      // Taken before any action, so it holds the state the dialog opened with. The last argument
      // comes back as "depth":0.
      shown = DialogFormJson(dialog, *layout, 0);
      struct Row {
        const char* why;
        DialogAction action;
      };
      // The order matters: the refused actions come first, then the choices that must hold, and OK
      // last to confirm them. The marks are positions in the list, so with a single entry 0 is
      // valid and 5 is not.
      const Row rows[] = {
          {"no such control", {99, "press", "", -1, {}}},
          {"a button takes no text", {ev::kScjOk, "text", "x", -1, {}}},
          {"the list has one entry", {ev::kScjControllers, "marks", "", -1, {5}}},
          {"nothing chosen", {ev::kScjControllers, "marks", "", -1, {}}},
          {"signal groups by name", {ev::kScjGroupNames, "press", "", -1, {}}},
          {"OK", {ev::kScjOk, "press", "", -1, {}}},
      };
      for (const Row& row : rows) answers.push_back(ApplyDialogAction(dialog, *layout, row.action));
    });
    // The driver runs inside this call, so the form and the answers are filled once it returns.
    EXPECT_TRUE(ev::scj_selection_dlg(*GetGlobalNetwork(), false));
  }
  // The form as the dialog filled it: its title, every controller chosen,
  // the radio buttons as the options stood.
  EXPECT_NE(shown.find("\"kind\":\"dialog\",\"resource\":1211301,\"depth\":0,\"title\":\"Signalzeitenplan - Fenster\""),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("{\"id\":3,\"type\":\"multilist\",\"caption\":\"Signal controllers\",\"group\":\"\",\"saveFile\":"
                       "\"\",\"text\":\"\",\"enabled\":true,\"visible\":true,\"checked\":false,\"entries\":[\"1     "
                       "Junction\"],\"selected\":[0]}"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("{\"id\":8,\"type\":\"check\",\"caption\":\"Signal groups by number\",\"group\":\"groups\""),
            std::string::npos);
  // One answer for each row, in order: a refusal gives its reason, an action that was taken gives
  // an empty string.
  const std::vector<std::string> expected = {"The dialog has no control 99.", "The control takes no \"text\".",
                                             "The list has no entry 5.", "", "", ""};
  EXPECT_EQ(answers, expected);
  // What the user chose holds: no signal-times window, groups by name.
  EXPECT_FALSE(sc::GetWorkspaceSignalWindows().ShowSignalTimeTableForSignalController(1));
  EXPECT_FALSE(sc::GetSignalWindowDisplayOptions().SigTimeTblDisplaySgrNr);
  // Both objects outlive the test, so they go back to their defaults, or later tests would start
  // from this choice.
  sc::GetSignalWindowDisplayOptions() = sc::SignalWindowDisplayOptions{};
  sc::GetWorkspaceSignalWindows() = sc::WorkspaceSignalWindows{};
}

TEST(DialogForms, TheMacroEditorRefusesWhatIsDisabledAndInsertsWhatIsTyped) {
  WindowScope scope;
  Junction junction;
  const std::string file = (junction.Folder() / "peak.m_i").string();
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // dialog can read it.
  std::ofstream(file) << "KOMMENTAR \"\"\nDAUER 60\n";
  // Answers the file request with the macro file and keeps the earlier chooser. The lambda refers
  // to the local file name, so it must not stay installed after the test.
  const Graveyard::FileChooser chooser = Graveyard::SetFileChooser([&](const Graveyard::FileRequest&, std::wstring& name) {
    name = ZUtils::FileNameToWide(file);
    return true;
  });
  const DialogFormLayout* layout = FindDialogForm(sc::kMakroEditorResource);
  ASSERT_NE(layout, nullptr);
  std::string before;
  std::string after;
  std::vector<std::string> answers;
  {
    const Driver driver([&](s_vobj* dialog, int32_t) {
      before = DialogFormJson(dialog, *layout, 0);
      // The junction has no PT calling point: its kind is disabled.
      answers.push_back(ApplyDialogAction(dialog, *layout, {sc::kMeTelegram, "press", "", -1, {}}));
      answers.push_back(ApplyDialogAction(dialog, *layout, {sc::kMeToCycle, "text", "2", -1, {}}));
      answers.push_back(ApplyDialogAction(dialog, *layout, {sc::kMeToSecond, "text", "31", -1, {}}));
      answers.push_back(ApplyDialogAction(dialog, *layout, {sc::kMeDetectors, "select", "", 1, {}}));
      // Insert builds the request from the fields set just before, so it has to follow them.
      answers.push_back(ApplyDialogAction(dialog, *layout, {sc::kMeInsert, "press", "", -1, {}}));
      // Read before Close is pressed, while the dialog still holds the new request.
      after = DialogFormJson(dialog, *layout, 0);
      answers.push_back(ApplyDialogAction(dialog, *layout, {sc::kMeClose, "press", "", -1, {}}));
    });
    MakroEditorDialog(*GetGlobalNetwork());
  }
  Graveyard::SetFileChooser(chooser);
  EXPECT_NE(before.find("\"id\":31,\"type\":\"check\",\"caption\":\"PT telegram\",\"group\":\"kind\""), std::string::npos)
      << before;
  EXPECT_NE(before.find("\"enabled\":false"), std::string::npos);
  EXPECT_NE(before.find("\"entries\":[\"Ende\"]"), std::string::npos) << "no request yet";
  const std::vector<std::string> expected = {"That control of the dialog is disabled now.", "", "", "", "", ""};
  EXPECT_EQ(answers, expected);
  // The list held only "Ende" before. The new request stands in front of it and ends with the
  // typed values: cycle 2, and second 31 shown as 31.000000.
  EXPECT_NE(after.find("\"entries\":[\"1 |2 |Einzeln |||2|31.000000\",\"Ende\"]"), std::string::npos) << after;
}

}  // namespace
}  // namespace zolvan::gui::web
