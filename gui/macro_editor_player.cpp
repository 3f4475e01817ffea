/*
 * Plays a list of actions in the macro editor as a user would and reports the request rows and any
 * refusal. PlayMacroEditor checks that an editor may open; Player then installs a file chooser and
 * a dialog driver around the modal call. The editor calls back for its file name, for itself and
 * for the telegram dialog that an insert can open. A recorder on the message bus collects what the
 * editor says, and the first refusal ends the play.
 */
#include "gui/macro_editor_player.h"

#include "gui/test_bench_commands.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/ui/graveyard.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/macro_dialog.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace zolvan::gui {
namespace {

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::s_vobj;
namespace sc = zolvan::signalcontrol;

// The recorder of what the editor says while it is played; its own id on
// the bus.
constexpr uint16_t kEditorRecorderId = 0xF11;

s_vobj* control(s_vobj* dialog, int32_t id) { return CLegacyUiBridge::win_get_ctl(dialog, id); }

void type(s_vobj* dialog, int32_t id, const std::string& text) {
  CLegacyUiBridge::vobj_set_title(control(dialog, id), text.c_str());
}

// Writes the shortest text that reads back as the same value, with a point whatever the locale:
// 12.5 gives "12.5" and 5.0 gives "5".
std::string number(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string();
}

// The index of the entry of list `id` that starts with `number`; -1 when none.
int32_t entryOf(s_vobj* dialog, int32_t id, uint32_t wanted) {
  s_vobj* list = control(dialog, id);
  for (int32_t i = 0; i < CLegacyUiBridge::list_count_all(list); ++i) {
    const std::string entry = CLegacyUiBridge::list_get_entry(list, i);
    uint32_t found = 0;
    // Reads the leading digits as one number, so "12 North" is found for 12 but not for 1. An
    // entry that does not begin with a digit is passed over.
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), found);
    if (error == std::errc() && found == wanted) return i;
  }
  return -1;
}

std::vector<std::string> requestRows(s_vobj* dialog) {
  s_vobj* list = control(dialog, sc::kMeRequests);
  std::vector<std::string> rows;
  // The last row is the end line.
  for (int32_t i = 0; i + 1 < CLegacyUiBridge::list_count_all(list); ++i)
    rows.push_back(CLegacyUiBridge::list_get_entry(list, i));
  return rows;
}

// Meant for one play: the flags and the outcome are set along the way and not set back.
class Player {
 public:
  Player(const std::wstring& file, const std::vector<MacroEditorAction>& actions)
      : file_(file), actions_(actions), recorder_(kEditorRecorderId, ZMessaging::MessagePriority{0},
                                                  ZMessaging::MessagePriority::Warning) {}

  MacroEditorOutcome Play(CNetwork& network) {
    // Both callbacks must be in place before the editor is called, since it asks for its file and
    // runs its dialog inside that call.
    Graveyard::FileChooser previousChooser = Graveyard::SetFileChooser(
        [this](const Graveyard::FileRequest&, std::wstring& name) { return answer(name); });
    LEGACYUIBRIDGE::ModalDialogDriver previousDriver = LEGACYUIBRIDGE::SetModalDialogDriver(
        [this](s_vobj* dialog, int32_t resource) { drive(dialog, resource); });
    MakroEditorDialog(network);
    LEGACYUIBRIDGE::SetModalDialogDriver(std::move(previousDriver));
    Graveyard::SetFileChooser(std::move(previousChooser));
    // The driver never saw the editor. No action has cleared the recorder in that case, so what
    // the editor posted while failing to open is still there.
    if (!opened_) {
      outcome_.reason = said();
      if (outcome_.reason.empty()) outcome_.reason = "The macro editor did not open.";
      return outcome_;
    }
    if (outcome_.reason.empty()) {
      outcome_.done = true;
      // A save that failed to write says so.
      const std::vector<std::wstring> errors = recorder_->Texts(ZMessaging::MessagePriority::Error);
      if (!errors.empty()) {
        outcome_.done = false;
        outcome_.reason = ZUtils::WideToUtf8(errors.front());
      }
    }
    return outcome_;
  }

 private:
  // The first warning or error the editor posted while it was played.
  std::string said() const {
    for (const ZMessaging::RecordedMessage& message : recorder_->Messages())
      if (message.priority <= ZMessaging::MessagePriority::Warning) return ZUtils::WideToUtf8(message.text);
    return {};
  }

  // The file dialogs: the editor's file first, then the name of Save As.
  bool answer(std::wstring& name) {
    if (!fileAnswered_) {
      fileAnswered_ = true;
      name = file_;
      return true;
    }
    // Without a pending Save As name a further file dialog gets no answer. Taking the name also
    // empties it, so it serves one dialog only.
    if (saveAs_.empty()) return false;
    name = std::exchange(saveAs_, std::wstring());
    return true;
  }

  void drive(s_vobj* dialog, int32_t resource) {
    if (resource == sc::kPTTelegramResource) {
      // This dialog appears while insert presses its button. Without a telegram in the action the
      // boxes keep what they show, and the dialog is closed the same way.
      if (telegram_) {
        const sc::TOEVTelegramm& t = *telegram_;
        // The order has to match the boxes, whose ids follow one another: the first box takes the
        // line, the third, values[2], the course. Widening the range of boxes needs more values
        // here.
        const int32_t values[] = {t.line, t.route, t.course, t.priority, t.trainLength, t.rvh, t.scheduleDeviation};
        for (int32_t box = sc::kPTTelegramFirstBox; box <= sc::kPTTelegramLastBox; ++box)
          type(dialog, box, std::to_string(values[box - sc::kPTTelegramFirstBox]));
      }
      CLegacyUiBridge::PressControl(dialog, 1);
      return;
    }
    if (resource != sc::kMakroEditorResource) return;
    opened_ = true;
    // Stops at the first action that left a reason, so later ones do not build on a step that
    // failed.
    for (std::size_t i = 0; i < actions_.size() && outcome_.reason.empty(); ++i) take(dialog, actions_[i]);
    // A save that went through has already destroyed the editor and noted its rows. Otherwise they
    // are read now, before closing takes the list away.
    if (!CLegacyUiBridge::vobj_is_destroyed(dialog)) {
      outcome_.rows = requestRows(dialog);
      CLegacyUiBridge::PressControl(dialog, sc::kMeClose);
    }
  }

  // Adds the editor's own first warning or error to the reason, when it posted one during this
  // action.
  void refuse(const std::string& why) {
    const std::string said = this->said();
    outcome_.reason = said.empty() ? why : why + " " + said;
  }

  void take(s_vobj* dialog, const MacroEditorAction& action) {
    // Clears what earlier actions caused, so a refusal quotes only messages of this one.
    recorder_->Clear();
    switch (action.kind) {
      case MacroEditorAction::Kind::Comment: type(dialog, sc::kMeComment, action.text); return;
      case MacroEditorAction::Kind::Duration: type(dialog, sc::kMeDuration, action.text); return;
      case MacroEditorAction::Kind::Insert: insert(dialog, action); return;
      case MacroEditorAction::Kind::Delete: {
        const std::vector<std::string> rows = requestRows(dialog);
        // Rows count from 1 and the end line is not among them. With three requests 1 to 3 are
        // accepted, and row 3 selects list entry 2.
        if (action.row < 1 || action.row > rows.size()) {
          refuse("The macro has no request row " + std::to_string(action.row) + "; it has " +
                 std::to_string(rows.size()) + ".");
          return;
        }
        CLegacyUiBridge::SelectListEntry(dialog, sc::kMeRequests, static_cast<int32_t>(action.row - 1), false);
        CLegacyUiBridge::PressControl(dialog, sc::kMeDelete);
        return;
      }
      case MacroEditorAction::Kind::Save:
      case MacroEditorAction::Kind::SaveAs: {
        // The rows are read before the button is pressed, because a successful save destroys the
        // dialog and its list.
        outcome_.rows = requestRows(dialog);
        // Must be set before the press: the editor asks for the new name while the button is being
        // handled.
        if (action.kind == MacroEditorAction::Kind::SaveAs) saveAs_ = ZUtils::FileNameToWide(action.text);
        CLegacyUiBridge::PressControl(dialog, action.kind == MacroEditorAction::Kind::Save ? sc::kMeSave : sc::kMeSaveAs);
        // An invalid duration keeps the editor open.
        if (!CLegacyUiBridge::vobj_is_destroyed(dialog)) refuse("The macro was not saved.");
        return;
      }
    }
  }

  void insert(s_vobj* dialog, const MacroEditorAction& action) {
    const sc::MakroAnf& r = action.request;
    const int32_t controller = entryOf(dialog, sc::kMeControllers, r.controller);
    if (controller < 0) {
      refuse("The network has no signal controller " + std::to_string(r.controller) + ".");
      return;
    }
    // The controller is chosen before the radio buttons and the detector list are looked at,
    // because what they offer is judged for this controller.
    CLegacyUiBridge::SelectListEntry(dialog, sc::kMeControllers, controller, false);
    const bool pt = r.kind == simdata::kTplAnfPTTelegram;
    // Any kind other than the telegram, the single pulse and the standing request is played as a
    // running one.
    const int32_t radio = pt                                        ? sc::kMeTelegram
                          : r.kind == simdata::kTplAnfSinglePulse ? sc::kMeSingle
                          : r.kind == simdata::kTplAnfStanding    ? sc::kMeStanding
                                                                  : sc::kMeRunning;
    // A disabled button means there is nothing of that kind to choose, which gives a clearer
    // reason than a failed search in the list.
    if (!CLegacyUiBridge::vobj_is_enabled(control(dialog, radio))) {
      refuse(pt ? "The network has no PT calling point." : "Signal controller " + std::to_string(r.controller) +
                                                               " has no detector.");
      return;
    }
    CLegacyUiBridge::PressControl(dialog, radio);
    const int32_t list = pt ? sc::kMeCallingPoints : sc::kMeDetectors;
    const int32_t detector = entryOf(dialog, list, r.detector);
    if (detector < 0) {
      refuse((pt ? "The network has no PT calling point " : "Signal controller " + std::to_string(r.controller) +
                                                                " has no detector ") +
             std::to_string(r.detector) + ".");
      return;
    }
    CLegacyUiBridge::SelectListEntry(dialog, list, detector, false);
    type(dialog, sc::kMeFromCycle, std::to_string(r.fromCycle));
    type(dialog, sc::kMeFromSecond, number(r.fromSecond));
    type(dialog, sc::kMeToCycle, std::to_string(r.toCycle));
    type(dialog, sc::kMeToSecond, number(r.toSecond));
    // Must be ready before the insert button is pressed, as the telegram dialog reads it from
    // within that press; it is dropped right after.
    telegram_ = action.telegram ? std::optional<sc::TOEVTelegramm>(r.telegram) : std::nullopt;
    // The number of requests is also the index of the end line: with three requests they are
    // entries 0 to 2 and the end line is 3.
    const std::size_t before = requestRows(dialog).size();
    // The end line chosen: the request goes after the others.
    CLegacyUiBridge::SelectListEntry(dialog, sc::kMeRequests, static_cast<int32_t>(before), false);
    CLegacyUiBridge::PressControl(dialog, sc::kMeInsert);
    telegram_.reset();
    // The row count is the proof of the insert; if it has not changed, the editor turned the
    // request down.
    if (requestRows(dialog).size() == before) refuse("The request was not inserted.");
  }

  std::wstring file_;
  // Not copied: the caller's actions have to last until Play returns, as they do in
  // PlayMacroEditor.
  const std::vector<MacroEditorAction>& actions_;
  ZMessaging::ScopedRecordingWriter recorder_;
  MacroEditorOutcome outcome_;
  bool opened_ = false;
  bool fileAnswered_ = false;
  std::wstring saveAs_;
  std::optional<sc::TOEVTelegramm> telegram_;
};

}  // namespace

MacroEditorOutcome PlayMacroEditor(const std::wstring& file, const std::vector<MacroEditorAction>& actions) {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return {false, "No network is loaded.", {}};
  // The editor is locked while anything runs, as its menu entry is.
  if (network->GetSimulation().IsAnyRunActive())
    return {false, "The macro editor cannot be opened while a run is active.", {}};
  // With an error code the test does not throw, so a path that cannot be read is also reported as
  // not existing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(ZUtils::WideToFileName(file)), error))
    return {false, "The macro file " + ZUtils::WideToFileName(file) + " does not exist.", {}};
  return Player(file, actions).Play(*network);
}

}  // namespace zolvan::gui
