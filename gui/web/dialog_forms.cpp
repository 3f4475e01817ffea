/*
 * Turns an open legacy dialog into JSON for the browser page and plays the page's actions back
 * into the dialog's own controls. A fixed table gives, for each supported resource, the controls
 * the page gets and their order; FindDialogForm picks the entry, and DialogFormJson and
 * ApplyDialogAction take it as their layout. Captions and groups come from that layout, while
 * texts, entries, selection and state are read through the bridge at each call, so nothing about
 * an open dialog is kept here between calls.
 */
#include "gui/web/dialog_forms.h"

#include "gui/web/json_text.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/zutils/text_conversion.h"
#include "run/test_run.h"
#include "signalcontrol/macro_dialog.h"
#include "signalcontrol/signal_window_selection.h"

#include <algorithm>

namespace zolvan::gui::web {
namespace {

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::ControlKind;
using LEGACYUIBRIDGE::s_vobj;

// A text box takes at most this many bytes from the page.
constexpr std::size_t kMaxTextBytes = 1024;

namespace sc = zolvan::signalcontrol;
namespace ev = zolvan::evaluation;

// Built on the first call and kept until the program ends, so the pointers FindDialogForm hands
// out stay valid. The order of the rows is the order of the controls in the JSON, and a control
// that has no row here can be neither shown nor operated by the page.
const std::vector<DialogFormLayout>& layouts() {
  static const std::vector<DialogFormLayout> kLayouts = {
      {sc::kMakroEditorResource,
       "Macro editor",
       sc::kMeClose,
       {
           {sc::kMeComment, "Comment"},
           {sc::kMeDuration, "Duration [s]"},
           {sc::kMeControllers, "Signal controller"},
           {sc::kMeDetectorLabel, "Detectors"},
           {sc::kMeDetectors, ""},
           {sc::kMeCallingPointLabel, "PT calling points"},
           {sc::kMeCallingPoints, ""},
           {sc::kMeSingle, "Single", "kind"},
           {sc::kMeStanding, "Standing", "kind"},
           {sc::kMeRunning, "Running", "kind"},
           {sc::kMeTelegram, "PT telegram", "kind"},
           {sc::kMeCycleLabel, "Cycle"},
           {sc::kMeFromLabel, "from:"},
           {sc::kMeFromCycle, "From cycle"},
           {sc::kMeFromSecond, "From second"},
           {sc::kMeToLabel, "to:"},
           {sc::kMeToCycle, "To cycle"},
           {sc::kMeToSecond, "To second"},
           {sc::kMeInsert, "Insert"},
           {sc::kMeDelete, "Delete"},
           {sc::kMeEditTelegram, "PT telegram\u2026"},
           {sc::kMeRequests, "Requests"},
           {sc::kMeSave, "Save"},
           {sc::kMeSaveAs, "Save as\u2026", "", ".m_i"},
           {sc::kMeClose, "Close"},
       }},
      {sc::kPTTelegramResource,
       "PT telegram",
       2,
       {
           {10, "Line"},
           {11, "Route"},
           {12, "Course"},
           {13, "Priority"},
           {14, "Train length"},
           {15, "Manual direction"},
           {16, "Schedule deviation [s]"},
           {1, "OK"},
           {2, "Cancel"},
       }},
      {sc::kMakroAusfuehrenResource,
       "Run macro",
       2,
       {
           {sc::kMakroAusfuehrenEndTime, "End of the test run [s]"},
           {1, "OK"},
           {2, "Cancel"},
       }},
      {ev::kScjSelectionResource,
       "Signal windows",
       ev::kScjCancel,
       {
           {ev::kScjControllers, "Signal controllers"},
           {ev::kScjSelectAll, "Select all"},
           {ev::kScjSelectNone, "Select none"},
           {ev::kScjGroupNumbers, "Signal groups by number", "groups"},
           {ev::kScjGroupNames, "Signal groups by name", "groups"},
           {ev::kScjDetectorNumbers, "Detectors by number", "detectors"},
           {ev::kScjDetectorNames, "Detectors by name", "detectors"},
           {ev::kScjOk, "OK"},
           {ev::kScjCancel, "Cancel"},
       }},
  };
  return kLayouts;
}

const char* typeName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button: return "button";
    case ControlKind::Text: return "text";
    case ControlKind::List: return "list";
    case ControlKind::Label: return "label";
    case ControlKind::Check: return "check";
    case ControlKind::MultiList: return "multilist";
  }
  return "text";
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// Null for an id the layout does not list; ApplyDialogAction uses this to refuse a control even if
// the dialog itself has one with that id.
const DialogControlLayout* findControl(const DialogFormLayout& layout, int16_t id) {
  for (const DialogControlLayout& control : layout.controls)
    if (control.id == id) return &control;
  return nullptr;
}

}  // namespace

const DialogFormLayout* FindDialogForm(int32_t resource) {
  for (const DialogFormLayout& layout : layouts())
    if (layout.resource == resource) return &layout;
  return nullptr;
}

std::string DialogFormJson(s_vobj* dialog, const DialogFormLayout& layout, int depth) {
  const std::wstring caption = CLegacyUiBridge::vobj_get_win_title(dialog);
  std::string json = "{\"kind\":\"dialog\",\"resource\":" + std::to_string(layout.resource) +
                     ",\"depth\":" + std::to_string(depth) + ",\"title\":" +
                     JsonString(caption.empty() ? std::string(layout.title) : ZUtils::WideToUtf8(caption)) +
                     ",\"cancel\":" + std::to_string(layout.cancel) + ",\"controls\":[";
  bool first = true;
  for (const DialogControlLayout& control : layout.controls) {
    // A control the layout lists but the dialog does not have is left out. `first` is cleared only
    // once a control has been written, so one skipped at the start leaves no stray comma.
    s_vobj* object = CLegacyUiBridge::win_get_ctl(dialog, control.id);
    if (!object) continue;
    const ControlKind kind = CLegacyUiBridge::vobj_get_kind(object);
    json += std::string(first ? "" : ",") + "{\"id\":" + std::to_string(control.id) + ",\"type\":\"" +
            typeName(kind) + "\",\"caption\":" + JsonString(control.caption) + ",\"group\":" + JsonString(control.group) +
            ",\"saveFile\":" + JsonString(control.saveFile) + ",\"text\":" +
            JsonString(CLegacyUiBridge::vobj_get_title(object)) + ",\"enabled\":" +
            boolText(CLegacyUiBridge::vobj_is_enabled(object)) + ",\"visible\":" +
            boolText(CLegacyUiBridge::vobj_is_visible(object)) + ",\"checked\":" +
            boolText(CLegacyUiBridge::ctl_get_check(object)) + ",\"entries\":[";
    first = false;
    // Entries and selected indices are gathered in the same pass but written one after the other.
    // With three entries of which 0 and 2 are selected, `selected` grows from "0" to "0,2" and is
    // written as [0,2].
    const int32_t count = CLegacyUiBridge::list_count_all(object);
    std::string selected;
    for (int32_t i = 0; i < count; ++i) {
      json += (i ? "," : "") + JsonString(CLegacyUiBridge::list_get_entry(object, i));
      if (CLegacyUiBridge::list_is_sel(object, i)) selected += (selected.empty() ? "" : ",") + std::to_string(i);
    }
    json += "],\"selected\":[" + selected + "]}";
  }
  return json + "]}";
}

std::string ApplyDialogAction(s_vobj* dialog, const DialogFormLayout& layout, const DialogAction& action) {
  s_vobj* object = findControl(layout, action.control) ? CLegacyUiBridge::win_get_ctl(dialog, action.control) : nullptr;
  if (!object) return "The dialog has no control " + std::to_string(action.control) + ".";
  // The dialog may have disabled or hidden the control since the page drew it, so its state is
  // looked up again at the moment of the action.
  if (!CLegacyUiBridge::vobj_is_enabled(object) || !CLegacyUiBridge::vobj_is_visible(object))
    return "That control of the dialog is disabled now.";
  const ControlKind kind = CLegacyUiBridge::vobj_get_kind(object);
  const int32_t count = CLegacyUiBridge::list_count_all(object);
  if (action.what == "press" && (kind == ControlKind::Button || kind == ControlKind::Check)) {
    CLegacyUiBridge::PressControl(dialog, action.control);
    return {};
  }
  if (action.what == "text" && kind == ControlKind::Text) {
    // The limit counts bytes, not characters: 1024 bytes pass, 1025 are refused and the box keeps
    // its text.
    if (action.text.size() > kMaxTextBytes)
      return "A box of the dialog takes at most " + std::to_string(kMaxTextBytes) + " bytes.";
    CLegacyUiBridge::vobj_set_title(object, action.text.c_str());
    return {};
  }
  if ((action.what == "select" || action.what == "activate") && kind == ControlKind::List) {
    // With three entries the indices 0 to 2 pass; the default index -1 of an action that names no
    // entry is refused here.
    if (action.index < 0 || action.index >= count) return "The list has no entry " + std::to_string(action.index) + ".";
    CLegacyUiBridge::SelectListEntry(dialog, action.control, action.index, action.what == "activate");
    return {};
  }
  if (action.what == "marks" && kind == ControlKind::MultiList) {
    // All indices are checked before the first mark is changed, so one bad index leaves the
    // selection as it was.
    for (const int32_t index : action.marks)
      if (index < 0 || index >= count) return "The list has no entry " + std::to_string(index) + ".";
    // Each entry is set either way, so entries the page did not list are cleared: marks {1} on
    // three entries leaves 0 and 2 unselected, and an empty list clears them all.
    for (int32_t i = 0; i < count; ++i)
      CLegacyUiBridge::list_set_sel(object, i,
                                    std::find(action.marks.begin(), action.marks.end(), i) != action.marks.end());
    // Choosing in a list tells the dialog, as a click does.
    LEGACYUIBRIDGE::s_event event;
    // One event is sent after all marks are set, so the dialog's handler finds the finished
    // selection and not a partial one.
    event.type = LEGACYUIBRIDGE::kEventControl;
    event.control.id = action.control;
    CLegacyUiBridge::win_dispatch_event(dialog, &event);
    return {};
  }
  // Reached when the action's name and the control's kind do not fit together, such as "text" on a
  // button; nothing has been changed by then.
  return "The control takes no \"" + action.what + "\".";
}

}  // namespace zolvan::gui::web
