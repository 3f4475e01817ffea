// The macro editor dialog on the shipped junction, played headless: the
// file is chosen, read and shown; requests are inserted (overlaps refused),
// deleted and saved; bad choices open nothing and write nothing.

#include "signalcontrol/macro_dialog.h"

#include "app/dynamic_data_bundle.h"
#include "common/junction_copy.h"
#include "common/message_capture.h"
#include "platform/netmodel/network.h"
#include "platform/ui/graveyard.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;
using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::s_vobj;

// One standing request of detector 1 at controller 1, from cycle 2 second 10 to cycle 2 second 30.
// The row texts, the refusal at second 30 and the free place at second 31 in the tests below all
// follow from these numbers, so they have to change together.
constexpr const char* kMacro =
    "KOMMENTAR \"old\"\n"
    "LSA 1 DETEKTOR 1 VON UMLAUF 2 ZEIT 10 BIS UMLAUF 2 ZEIT 30 STEHEND\n"
    "DAUER 100\n";

// Gives each test its own junction folder, named after the test, so that tests running side by
// side do not overwrite each other's macro file. A test first hands the user's actions to play()
// and then calls MakroEditorDialog(), which runs them while the dialog is open.
class MacroEditorDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::CopyJunctionBesideModules(
        "macro-editor-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    net_.Read((folder_ / "junction.inpx").string());
    file_ = folder_ / "junction.m_i";
    // The temporary stream is closed at the end of this statement, so the macro is completely on
    // disk before a dialog reads it.
    std::ofstream(file_) << kMacro;
    choose(file_.wstring());
  }
  // The driver and the chooser outlive the fixture unless they are cleared here, and the driver
  // holds a pointer to it. The error code keeps a failing removal from throwing out of the
  // teardown.
  void TearDown() override {
    LEGACYUIBRIDGE::SetModalDialogDriver({});
    Graveyard::SetFileChooser({});
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // The file chooser answers `name` once, then cancels.
  void choose(std::wstring name) {
    // The remaining answers are shared by pointer, because the chooser is stored as a copyable
    // function object: with a list captured by value a copy would have its own answer left and
    // could give the name twice.
    auto left = std::make_shared<std::vector<std::wstring>>(std::vector<std::wstring>{std::move(name)});
    Graveyard::SetFileChooser([left](const Graveyard::FileRequest&, std::wstring& chosen) {
      if (left->empty()) return false;
      chosen = left->front();
      left->erase(left->begin());
      return true;
    });
  }
  // Notes the opening and passes the dialog on to `user`. The check of the resource leaves only
  // the driver when it fails, so opened_ stays false for a wrong dialog. Anything `user` captures
  // by reference must live until MakroEditorDialog() has returned.
  void play(std::function<void(s_vobj*)> user) {
    LEGACYUIBRIDGE::SetModalDialogDriver([this, user](s_vobj* dialog, int32_t resource) {
      ASSERT_EQ(resource, kMakroEditorResource);
      opened_ = true;
      user(dialog);
    });
  }
  // Gives the file's whole content, or an empty string when it cannot be opened or holds nothing.
  std::string fileText() const {
    std::ostringstream text;
    text << std::ifstream(file_).rdbuf();
    return text.str();
  }

  fs::path folder_;
  fs::path file_;
  CNetwork net_;
  bool opened_ = false;
};

s_vobj* ctl(s_vobj* dialog, int32_t id) { return CLegacyUiBridge::win_get_ctl(dialog, id); }
void type(s_vobj* dialog, int32_t id, const char* text) { CLegacyUiBridge::vobj_set_title(ctl(dialog, id), text); }
// Reads the request list as shown, the closing "Ende" row included, so the size is always one more
// than the number of requests.
std::vector<std::string> rows(s_vobj* dialog) {
  std::vector<std::string> out;
  s_vobj* list = ctl(dialog, kMeRequests);
  for (int32_t i = 0; i < CLegacyUiBridge::list_count_all(list); ++i) out.push_back(CLegacyUiBridge::list_get_entry(list, i));
  return out;
}

TEST_F(MacroEditorDialog, ShowsTheMacroAndItsController) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  play([&](s_vobj* dialog) {
    EXPECT_EQ(CLegacyUiBridge::vobj_get_win_title(dialog), L"Makro-Editor - " + file_.wstring());
    EXPECT_EQ(CLegacyUiBridge::vobj_get_title(ctl(dialog, kMeComment)), "old");
    EXPECT_EQ(CLegacyUiBridge::vobj_get_title(ctl(dialog, kMeDuration)), "100");
    // The cells are controller, detector, kind, from cycle, from second, to cycle and to second.
    EXPECT_EQ(rows(dialog), (std::vector<std::string>{"1 |1 |Stehend |2|10.000000|2|30.000000", "Ende"}));
    EXPECT_EQ(CLegacyUiBridge::list_count_all(ctl(dialog, kMeDetectors)), 4) << "ports 1 to 4 of controller 1";
    EXPECT_EQ(CLegacyUiBridge::list_count_all(ctl(dialog, kMeCallingPoints)), 0);
    EXPECT_TRUE(CLegacyUiBridge::ctl_get_check(ctl(dialog, kMeSingle)));
    EXPECT_FALSE(CLegacyUiBridge::vobj_is_enabled(ctl(dialog, kMeTelegram))) << "no PT calling point";
    EXPECT_FALSE(CLegacyUiBridge::vobj_is_enabled(ctl(dialog, kMeFromCycle))) << "a single request has no from";
    EXPECT_EQ(CLegacyUiBridge::vobj_get_title(ctl(dialog, kMeToLabel)), "in:  ");
    EXPECT_TRUE(CLegacyUiBridge::vobj_is_enabled(ctl(dialog, kMeDelete))) << "a request row is selected";
    EXPECT_FALSE(CLegacyUiBridge::vobj_is_enabled(ctl(dialog, kMeEditTelegram)));

    // Changing the kind from single to standing opens the from fields and turns the label of the
    // end time from "in" to "bis", without any request being touched.
    CLegacyUiBridge::PressControl(dialog, kMeStanding);
    EXPECT_EQ(CLegacyUiBridge::vobj_get_title(ctl(dialog, kMeToLabel)), "bis:  ");
    EXPECT_TRUE(CLegacyUiBridge::vobj_is_enabled(ctl(dialog, kMeFromCycle)));
    CLegacyUiBridge::SelectListEntry(dialog, kMeRequests, 1, false);
    EXPECT_FALSE(CLegacyUiBridge::vobj_is_enabled(ctl(dialog, kMeDelete))) << "the end row";
  });
  // The driver above leaves the dialog open; the call must still return and take the editor's
  // state with it.
  MakroEditorDialog(net_);
  // The expectations sit in the driver, so a dialog that never opened would pass unnoticed without
  // this check.
  EXPECT_TRUE(opened_);
  EXPECT_EQ(MakroEditorContents(), nullptr) << "the editor's state goes with the dialog";
}

TEST_F(MacroEditorDialog, InsertsRefusesOverlapsAndSaves) {
  const zolvan::testing::GermanTexts germanTexts;
  const testing::MessageCapture messages;
  play([&](s_vobj* dialog) {
    // Detector 1, single at cycle 2 second 30: inside the standing request.
    type(dialog, kMeToCycle, "2");
    type(dialog, kMeToSecond, "30");
    CLegacyUiBridge::PressControl(dialog, kMeInsert);
    EXPECT_TRUE(messages.Has(L"Einfügen wegen Überlappung mit existierender Anforderung nicht möglich!"));
    EXPECT_EQ(rows(dialog).size(), 2u);
    type(dialog, kMeToSecond, "x");
    CLegacyUiBridge::PressControl(dialog, kMeInsert);
    EXPECT_EQ(rows(dialog).size(), 2u) << "no number: nothing inserted";
    type(dialog, kMeToSecond, "61");
    CLegacyUiBridge::PressControl(dialog, kMeInsert);
    EXPECT_EQ(rows(dialog).size(), 2u) << "beyond the cycle of 60 s";

    // Second 31 is past the standing request's end at 30, so nothing overlaps. The new row goes in
    // at index 0 and pushes the selected row to index 1.
    type(dialog, kMeToSecond, "31");
    CLegacyUiBridge::PressControl(dialog, kMeInsert);
    ASSERT_EQ(rows(dialog).size(), 3u);
    EXPECT_EQ(rows(dialog)[0], "1 |1 |Einzeln |||2|31.000000") << "before the selected row";
    EXPECT_EQ(CLegacyUiBridge::list_get_sel_index(ctl(dialog, kMeRequests)), 1) << "the row selected before";

    // A running request of detector 3 from cycle 1 second 5 to second 9, at the end.
    CLegacyUiBridge::SelectListEntry(dialog, kMeRequests, 2, false);
    // List indices count from 0, so entry 2 is the detector at port 3.
    CLegacyUiBridge::SelectListEntry(dialog, kMeDetectors, 2, false);
    CLegacyUiBridge::PressControl(dialog, kMeRunning);
    type(dialog, kMeFromCycle, "1");
    type(dialog, kMeFromSecond, "5");
    type(dialog, kMeToCycle, "1");
    type(dialog, kMeToSecond, "4");
    CLegacyUiBridge::PressControl(dialog, kMeInsert);
    EXPECT_EQ(rows(dialog).size(), 3u) << "ends before it begins";
    type(dialog, kMeToSecond, "9");
    CLegacyUiBridge::PressControl(dialog, kMeInsert);
    ASSERT_EQ(rows(dialog).size(), 4u);
    EXPECT_EQ(rows(dialog)[2], "1 |3 |Laufend |1|5.000000|1|9.000000");

    type(dialog, kMeComment, "new");
    type(dialog, kMeDuration, "0");
    CLegacyUiBridge::PressControl(dialog, kMeSave);
    EXPECT_FALSE(CLegacyUiBridge::vobj_is_destroyed(dialog)) << "a duration below 1 keeps the dialog open";
    type(dialog, kMeDuration, "200");
    CLegacyUiBridge::PressControl(dialog, kMeSave);
    EXPECT_TRUE(CLegacyUiBridge::vobj_is_destroyed(dialog));
  });
  MakroEditorDialog(net_);
  Makro saved;
  // The file is read back by the macro reader, so the values below are those that reached the disk
  // and not those left in the dialog.
  ASSERT_TRUE(LiesMakroDatei(file_.wstring(), saved, net_)) << fileText();
  EXPECT_EQ(saved.comment, L"new");
  EXPECT_EQ(saved.duration, 200.0);
  // The single request at 31, the standing one from the file and the running one of detector 3;
  // the end row is no request and is not saved.
  ASSERT_EQ(saved.requests.size(), 3u);
  EXPECT_EQ(saved.requests[0].kind, simdata::kTplAnfSinglePulse);
  EXPECT_EQ(saved.requests[0].toSecond, 31.0);
  EXPECT_EQ(saved.requests[2].detector, 3u);
}

TEST_F(MacroEditorDialog, DeletingAndClosingOrACancelledSaveAsWriteNothing) {
  for (const int32_t closing : {kMeClose, kMeSaveAs}) {
    // Each round needs a fresh answer, which is used up by opening the macro. When save-as then
    // asks for a name, the chooser has none left and cancels.
    choose(file_.wstring());
    play([&](s_vobj* dialog) {
      CLegacyUiBridge::PressControl(dialog, kMeDelete);
      EXPECT_EQ(rows(dialog).size(), 1u);
      EXPECT_EQ(CLegacyUiBridge::list_get_sel_index(ctl(dialog, kMeRequests)), 0) << "row 0 stays selected";
      EXPECT_FALSE(CLegacyUiBridge::vobj_is_enabled(ctl(dialog, kMeDelete)));
      CLegacyUiBridge::PressControl(dialog, closing);
      EXPECT_TRUE(CLegacyUiBridge::vobj_is_destroyed(dialog)) << "save-as closes even when its name is cancelled";
    });
    MakroEditorDialog(net_);
    // Both rounds work on the same file, so the second one also relies on the first having left it
    // alone.
    EXPECT_EQ(fileText(), kMacro) << "button " << closing;
  }
}

TEST_F(MacroEditorDialog, BadChoicesOpenNothing) {
  const zolvan::testing::GermanTexts germanTexts;
  // The user does nothing here; the driver only serves to set opened_ if a dialog appears after
  // all.
  play([](s_vobj*) {});
  struct Case {
    const char* what;
    std::string text;        // the macro file's content; empty: no file
    std::wstring message;    // expected warning; empty: none
  };
  const Case cases[] = {
      {"no such file", "", L""},
      {"faulty file", "KOMMENTAR \"x\"\nLSA 1 DETEKTOR 9 UMLAUF 1 ZEIT 2 EINZELN\nDAUER 10\n",
       L"Makro lesen wegen fehlerhafter Makrodatei abgebrochen!"},
  };
  for (const Case& c : cases) {
    const fs::path file = folder_ / "other.m_i";
    // Both cases use the same name, so a file left by an earlier case must go before the case
    // without a file can mean anything.
    fs::remove(file);
    if (!c.text.empty()) std::ofstream(file) << c.text;
    choose(file.wstring());
    const testing::MessageCapture messages;
    opened_ = false;
    MakroEditorDialog(net_);
    EXPECT_FALSE(opened_) << c.what;
    if (!c.message.empty()) {
      EXPECT_TRUE(messages.Has(c.message)) << c.what << ": " << messages.All();
    }
    if (!c.text.empty()) {
      std::ostringstream kept;
      kept << std::ifstream(file).rdbuf();
      EXPECT_EQ(kept.str(), c.text) << c.what << ": the file is left as it was";
    }
  }
  // The chooser accepts with an empty name here instead of refusing, and that must open nothing
  // either.
  choose(L"");
  MakroEditorDialog(net_);
  EXPECT_FALSE(opened_) << "cancelled choice";

  CNetwork empty;
  const testing::MessageCapture messages;
  // The chooser has no usable name left at this point, so the warning about the missing detectors
  // has to come without one.
  MakroEditorDialog(empty);
  EXPECT_FALSE(opened_);
  EXPECT_TRUE(messages.Has(L"Kein Detektor vorhanden!"));
}

TEST(PTTelegramDialog, TakesWholeNumbersOnly) {
  TOEVTelegramm telegram{};
  telegram.line = 4;
  int round = 0;
  LEGACYUIBRIDGE::SetModalDialogDriver([&](s_vobj* dialog, int32_t resource) {
    ASSERT_EQ(resource, kPTTelegramResource);
    EXPECT_EQ(CLegacyUiBridge::vobj_get_title(ctl(dialog, kPTTelegramFirstBox)), "4");
    CLegacyUiBridge::vobj_set_title(ctl(dialog, kPTTelegramFirstBox), round == 0 ? "12" : "1.5");
    CLegacyUiBridge::vobj_set_title(ctl(dialog, kPTTelegramLastBox), "-30");
    CLegacyUiBridge::PressControl(dialog, 1);
    if (round == 1) {
      EXPECT_FALSE(CLegacyUiBridge::vobj_is_destroyed(dialog)) << "1.5 is no whole number";
    }
  });
  EXPECT_TRUE(PTTelegramEditDlg(telegram));
  EXPECT_EQ(telegram.line, 12);
  EXPECT_EQ(telegram.scheduleDeviation, -30);
  // Back to 4, because the driver expects that text on opening, and because an unchanged 4
  // afterwards shows that the refused entry was not taken over.
  telegram.line = 4;
  round = 1;
  EXPECT_FALSE(PTTelegramEditDlg(telegram)) << "left open, then closed: cancelled";
  EXPECT_EQ(telegram.line, 4);
  // The driver refers to `round`, a local of this test, and no fixture clears it, so it must be
  // removed before the test returns.
  LEGACYUIBRIDGE::SetModalDialogDriver({});
}

}  // namespace
}  // namespace zolvan::signalcontrol
