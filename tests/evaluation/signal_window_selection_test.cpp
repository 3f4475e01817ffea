// The selection dialog of the signal windows, played headless: the
// controllers offered, the user's choice going to the workspace's show
// marks, and the two window kinds' own display options.

#include "signalcontrol/signal_window_selection.h"

#include "app/dynamic_data_bundle.h"
#include "common/message_capture.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/controller_protocol.h"
#include "signalcontrol/signal_windows.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::s_vobj;

class SignalWindowSelection : public ::testing::Test {
 protected:
  // Show marks and display options outlive a test, so both go back to their defaults here and
  // again in TearDown; a mark left by one test would otherwise decide the outcome of the next.
  void SetUp() override {
    app::RegisterDynamicDataListener();
    auto net = std::make_unique<CNetwork>();
    auto& controllers = net->GetManager<CSignalController>();
    // Inserted out of number order, so that the order 3, 7, 12 the tests expect is not simply the
    // order of insertion.
    for (uint32_t no : {12u, 3u, 7u}) {
      controllers.Insert(controllers.New(no));
      controllers.GetNoThrow(no)->name = "SC" + std::to_string(no);
    }
    previous_ = SetGlobalNetwork(std::move(net));
    signalcontrol::GetWorkspaceSignalWindows() = signalcontrol::WorkspaceSignalWindows{};
    signalcontrol::GetSignalWindowDisplayOptions() = signalcontrol::SignalWindowDisplayOptions{};
  }
  // The driver captures the fixture's `this`, so it has to be cleared before the fixture goes; a
  // later dialog would otherwise write into destroyed members.
  void TearDown() override {
    LEGACYUIBRIDGE::SetModalDialogDriver({});
    signalcontrol::GetWorkspaceSignalWindows() = signalcontrol::WorkspaceSignalWindows{};
    signalcontrol::GetSignalWindowDisplayOptions() = signalcontrol::SignalWindowDisplayOptions{};
    SetGlobalNetwork(std::move(previous_));
  }
  CNetwork& net() { return *GetGlobalNetwork(); }
  // Returns the live protocol, not a copy, so lines added or counted through it are those the
  // dialog code works on. The controller must exist, since the lookup's result is dereferenced at
  // once.
  signalcontrol::PFDaten& protocolOf(uint32_t no) {
    const CSignalController& sc = *net().GetManager<CSignalController>().GetNoThrow(no);
    return signalcontrol::GetSignalizationDisplayData()->GetControllerData(sc)->protocol;
  }
  // Leaves a marker in controller 3's protocol: after a rebuild the count is 0, in a kept protocol
  // it is still 1.
  void addProtocolLine() { protocolOf(3).AddLine(L"row"); }
  // Plays the user with `play`, then the dialog's closing button `button`.
  void answer(std::function<void(s_vobj*)> play, int32_t button) {
    // Only installed here and run later, inside scj_selection_dlg, so answer() has to come before
    // that call. `play` and `button` are captured by copy because the parameters are gone by then.
    LEGACYUIBRIDGE::SetModalDialogDriver([this, play, button](s_vobj* dialog, int32_t resource) {
      ASSERT_EQ(resource, kScjSelectionResource);
      title_ = CLegacyUiBridge::vobj_get_win_title(dialog);
      s_vobj* list = CLegacyUiBridge::win_get_ctl(dialog, kScjControllers);
      // Read before the user's part is played, so both members describe the dialog as it opened.
      // They add up over several dialogs, so a test that checks them should open just one.
      for (int32_t i = 0; i < CLegacyUiBridge::list_count_all(list); ++i) {
        shown_.push_back(CLegacyUiBridge::list_get_entry(list, i));
        selectedAtStart_ += CLegacyUiBridge::list_is_sel(list, i) ? 1 : 0;
      }
      if (play) play(dialog);
      CLegacyUiBridge::PressControl(dialog, button);
    });
  }

  std::unique_ptr<CNetwork> previous_;
  std::wstring title_;
  std::vector<std::string> shown_;
  int selectedAtStart_ = 0;
};

TEST_F(SignalWindowSelection, ListsTheControllersByNumberAllSelected) {
  const std::vector<ScjListEntry> list = BuildSignalControllerList(net());
  ASSERT_EQ(list.size(), 3u);
  // "3" is followed by four padding blanks and the separating one, "12" by three and one, so the
  // names start in the same column.
  EXPECT_EQ(list[0].text, "3     SC3") << "number left-aligned in five columns, a blank, the name";
  EXPECT_EQ(list[1].number, 7u);
  EXPECT_EQ(list[2].text, "12    SC12");

  const zolvan::testing::GermanTexts germanTexts;  // checks the title as written
  answer({}, kScjOk);
  // The second argument chooses the window kind: false the signal-times windows, true the protocol
  // windows.
  EXPECT_TRUE(scj_selection_dlg(net(), false));
  EXPECT_EQ(title_, L"Signalzeitenplan - Fenster");
  EXPECT_EQ(shown_, (std::vector<std::string>{"3     SC3", "7     SC7", "12    SC12"}));
  EXPECT_EQ(selectedAtStart_, 3);
  for (uint32_t no : {3u, 7u, 12u})
    EXPECT_TRUE(signalcontrol::GetWorkspaceSignalWindows().ShowSignalTimeTableForSignalController(no)) << no;
  EXPECT_TRUE(signalcontrol::GetWorkspaceSignalWindows().protocolWindows.empty()) << "the other kind is untouched";
}

TEST_F(SignalWindowSelection, ADeselectedControllerIsMarkedNotShown) {
  // Marked as shown beforehand, so that the false below must come from the dialog and not from a
  // mark that was never set.
  signalcontrol::GetWorkspaceSignalWindows().UpdateShowSignalControllerDetectorLogWindows(7, true);
  answer([](s_vobj* dialog) {
    // Entry 1 is controller 7, as the list runs 3, 7, 12.
    CLegacyUiBridge::list_set_sel(CLegacyUiBridge::win_get_ctl(dialog, kScjControllers), 1, false);
  }, kScjOk);
  EXPECT_TRUE(scj_selection_dlg(net(), true));
  const signalcontrol::WorkspaceSignalWindows& marks = signalcontrol::GetWorkspaceSignalWindows();
  EXPECT_TRUE(marks.ShowSignalControllerDetectorLogWindowForSignalController(3));
  EXPECT_FALSE(marks.ShowSignalControllerDetectorLogWindowForSignalController(7));
  EXPECT_TRUE(marks.ShowSignalControllerDetectorLogWindowForSignalController(12));

  // Select none, then all: every controller again.
  answer([](s_vobj* dialog) {
    CLegacyUiBridge::PressControl(dialog, kScjSelectNone);
    EXPECT_EQ(CLegacyUiBridge::list_count_sel(CLegacyUiBridge::win_get_ctl(dialog, kScjControllers)), 0);
    CLegacyUiBridge::PressControl(dialog, kScjSelectAll);
  }, kScjOk);
  EXPECT_TRUE(scj_selection_dlg(net(), true));
  EXPECT_EQ(marks.protocolWindows.size(), 3u);
}

TEST_F(SignalWindowSelection, EachWindowKindKeepsItsOwnOptions) {
  // The protocol windows named by names: only their options change, and the
  // changed options rebuild the protocols (their lines go).
  addProtocolLine();
  answer([](s_vobj* dialog) { CLegacyUiBridge::PressControl(dialog, kScjGroupNames); }, kScjOk);
  EXPECT_TRUE(scj_selection_dlg(net(), true));
  const signalcontrol::SignalWindowDisplayOptions& o = signalcontrol::GetSignalWindowDisplayOptions();
  // Names and numbers share one flag: choosing the group names clears the group-number flag, while
  // the detector flag stays as it was.
  EXPECT_FALSE(o.SCDetRecordDisplaySgrNr);
  EXPECT_TRUE(o.SCDetRecordDisplayDetNr);
  EXPECT_TRUE(o.SigTimeTblDisplaySgrNr) << "the signal-times windows keep theirs";
  EXPECT_EQ(protocolOf(3).lineCount, 0) << "changed options: the protocol was rebuilt";

  // The dialog opens with the options of its kind; unchanged options keep
  // the protocol's lines.
  addProtocolLine();
  answer([](s_vobj* dialog) {
    EXPECT_FALSE(CLegacyUiBridge::ctl_get_check(CLegacyUiBridge::win_get_ctl(dialog, kScjGroupNumbers)));
    EXPECT_TRUE(CLegacyUiBridge::ctl_get_check(CLegacyUiBridge::win_get_ctl(dialog, kScjGroupNames)));
    EXPECT_TRUE(CLegacyUiBridge::ctl_get_check(CLegacyUiBridge::win_get_ctl(dialog, kScjDetectorNumbers)));
  }, kScjOk);
  EXPECT_TRUE(scj_selection_dlg(net(), true));
  // 1 and not 2: the first line went with the rebuild, and only the one added since is left.
  EXPECT_EQ(protocolOf(3).lineCount, 1) << "unchanged options keep the protocol";
}

TEST_F(SignalWindowSelection, CancelChangesNothing) {
  // Options and selection are both changed before Cancel; had either been stored at once instead
  // of on OK, one of the checks below would fail.
  answer([](s_vobj* dialog) {
    CLegacyUiBridge::PressControl(dialog, kScjDetectorNames);
    CLegacyUiBridge::PressControl(dialog, kScjSelectNone);
  }, kScjCancel);
  EXPECT_FALSE(scj_selection_dlg(net(), false));
  EXPECT_TRUE(signalcontrol::GetSignalWindowDisplayOptions().SigTimeTblDisplayDetNr);
  EXPECT_TRUE(signalcontrol::GetWorkspaceSignalWindows().signalTimeTables.empty());
}

TEST_F(SignalWindowSelection, WithoutControllersThereIsNoDialog) {
  const zolvan::testing::GermanTexts germanTexts;
  // The fixture's network with its three controllers is replaced by an empty one and dropped;
  // previous_ still holds the one TearDown puts back.
  SetGlobalNetwork(std::make_unique<CNetwork>());
  bool opened = false;
  LEGACYUIBRIDGE::SetModalDialogDriver([&](s_vobj*, int32_t) { opened = true; });
  const testing::MessageCapture messages;
  EXPECT_FALSE(scj_selection_dlg(net(), false));
  EXPECT_FALSE(opened);
  EXPECT_TRUE(messages.Has(L"Keine LSA definiert!")) << messages.All();
}

}  // namespace
}  // namespace zolvan::evaluation
