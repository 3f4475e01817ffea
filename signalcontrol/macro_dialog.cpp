/*
 * Lets the user edit the requests of a macro file in a dialog. MakroEditorDialog picks and reads
 * the file into one static editor state and runs the dialog; makro_editor_dlg_eh hands its events
 * to fuelle_dialog and do_control. Inserting and deleting change the macro in memory and then
 * rebuild the request list, so a row number is also an index into the requests, with one end row
 * behind them. The file is written by the save buttons alone. The radio buttons, the selected
 * controller and the list contents decide which boxes are enabled, so these are set before the
 * update functions run.
 */
#include "signalcontrol/macro_dialog.h"

#include "core/message_log.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/ui/graveyard.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <set>
#include <tuple>

namespace zolvan::signalcontrol {
namespace {

constexpr const char* kModule = "makrodlg";

// A point in a macro's time: cycle first, then second.
using Instant = std::tuple<uint32_t, double>;
// Tuples compare element by element, so cycle 2, second 5 lies after cycle 1, second 80.
Instant fromOf(const MakroAnf& r) { return {r.fromCycle, r.fromSecond}; }
Instant toOf(const MakroAnf& r) { return {r.toCycle, r.toSecond}; }

// The format must match the type of `value`; text beyond 63 characters is cut off.
std::string cell(const char* fmt, auto value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, fmt, value);
  return buffer;
}

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::ControlKind;
using LEGACYUIBRIDGE::s_event;
using LEGACYUIBRIDGE::s_vobj;

// What the open editor works on.
struct EditorState {
  // Not owned; set by MakroEditorDialog before the dialog exists and null again after it. The list
  // functions rely on it.
  CNetwork* network = nullptr;
  std::wstring fileName;
  // The working copy: edits go here and reach the file through save.
  Makro macro;
  // Set once the file has been read without fault; until then MakroEditorContents gives null.
  bool open = false;
};
// There is one state for the whole process, so two editors at a time would overwrite each other's
// macro.
EditorState& editor() {
  static EditorState state;
  return state;
}

// The values last entered for a PT request, kept for the next one.
TOEVTelegramm& telegramTemplate() {
  // Outlives the editor, so the values are offered again when another macro is opened. A cancelled
  // telegram dialog leaves them as they were.
  static TOEVTelegramm t{};
  return t;
}

s_vobj* ctl(s_vobj* dialog, int32_t id) { return CLegacyUiBridge::win_get_ctl(dialog, id); }
void enable(s_vobj* dialog, int32_t id, bool on) { CLegacyUiBridge::vobj_set_enabled(ctl(dialog, id), on); }
bool pressed(s_vobj* dialog, int32_t id) { return CLegacyUiBridge::ctl_get_check(ctl(dialog, id)); }
int32_t entries(s_vobj* dialog, int32_t id) { return CLegacyUiBridge::list_count_all(ctl(dialog, id)); }
void setText(s_vobj* dialog, int32_t id, const std::wstring& text) {
  CLegacyUiBridge::vobj_set_title(ctl(dialog, id), text.c_str());
}

// The number at the start of the selected entry of a list; 0 when none.
uint32_t GetListBoxSelectedNumber(s_vobj* dialog, int32_t id) {
  s_vobj* list = ctl(dialog, id);
  const std::string entry = CLegacyUiBridge::list_get_entry(list, CLegacyUiBridge::list_get_sel_index(list));
  uint32_t number = 0;
  // Parsing stops at the first character that is not a digit, and an empty entry leaves the 0 in
  // place. That 0 is what callers test for "nothing selected".
  std::from_chars(entry.data(), entry.data() + entry.size(), number);
  return number;
}

// Clears a list, fills it with `numbers` in numeric order and selects its
// first entry.
void fillNumbers(s_vobj* dialog, int32_t id, const std::set<uint32_t>& numbers) {
  s_vobj* list = ctl(dialog, id);
  CLegacyUiBridge::list_suspend(list);
  CLegacyUiBridge::list_clear(list);
  for (uint32_t n : numbers) CLegacyUiBridge::list_add(list, -1, std::to_string(n).c_str());
  CLegacyUiBridge::list_resume(list);
  CLegacyUiBridge::list_set_sel(list, 0, true);
}

// The controller selected in the dialog. An empty list, a missing selection or a number the
// network does not know posts an assertion and gives null, so callers have to check.
const CSignalController* aktuelle_lsa(s_vobj* dialog) {
  if (entries(dialog, kMeControllers) == 0 || editor().network == nullptr) {
    ZUtils::PostAssert(kModule, __LINE__, "aktuelle_lsa");
    return nullptr;
  }
  const uint32_t number = GetListBoxSelectedNumber(dialog, kMeControllers);
  if (number == 0) {
    ZUtils::PostAssert(kModule, __LINE__, "aktuelle_lsa");
    return nullptr;
  }
  const CSignalController* sc = editor().network->GetManager<CSignalController>().GetNoThrow(number);
  if (sc == nullptr) ZUtils::PostAssert(kModule, __LINE__, "aktuelle_lsa");
  return sc;
}

// True when the selected controller has a variable cycle; the cycle boxes are then unused and
// seconds alone place a request. Without a controller it is false, after the assertion of
// aktuelle_lsa.
bool cycleFromProgram(s_vobj* dialog) {
  const CSignalController* sc = aktuelle_lsa(dialog);
  return sc != nullptr && sc->variableCycle;
}

// The detector ports of a controller, or with 0 the PT calling points.
void fuelle_det_listbox(s_vobj* dialog, int32_t id, uint32_t controller) {
  // Several detectors may share a port number; the set lists it once.
  std::set<uint32_t> numbers;
  for (const CDetector& d : editor().network->GetManager<CDetector>()) {
    // Calling points are left out of a controller's ports even when they carry its key, because
    // they take telegrams and have a list of their own.
    if (controller == 0 ? d.type == simdata::DetectorTypePTCallingPoint
                        : d.GetSignalControllerKey() == controller && d.type != simdata::DetectorTypePTCallingPoint)
      numbers.insert(d.GetPortNo());
  }
  fillNumbers(dialog, id, numbers);
}

// Rebuilds the rows from the macro in vector order. This drops the selection, so callers select a
// row afterwards and then refresh the buttons.
void fuelle_makro_listbox(s_vobj* dialog) {
  s_vobj* list = ctl(dialog, kMeRequests);
  const bool fromProgram = cycleFromProgram(dialog);
  CLegacyUiBridge::list_suspend(list);
  CLegacyUiBridge::list_clear(list);
  for (const MakroAnf& r : editor().macro.requests)
    CLegacyUiBridge::list_add(list, -1, anf_to_text(r, fromProgram).c_str());
  // The end row has the index requests.size(); selecting it makes an insert append behind the last
  // request.
  CLegacyUiBridge::list_add(list, -1, ZUtils::WideToUtf8(Translator::GetTranslated(std::wstring(L"Ende"))).c_str());
  CLegacyUiBridge::list_resume(list);
}

// The selected request row; the request count for the end row or none.
std::size_t selektierte_anforderung(s_vobj* dialog) {
  const int32_t row = CLegacyUiBridge::list_get_sel_index(ctl(dialog, kMeRequests));
  const std::size_t n = editor().macro.requests.size();
  // With three requests, row 3 (the end row) and row -1 (no selection) both give 3, which callers
  // recognise by comparing with the size.
  return row < 0 ? n : std::min(static_cast<std::size_t>(row), n);
}

void aktualisiere_buttons(s_vobj* dialog) {
  const std::size_t row = selektierte_anforderung(dialog);
  const bool onRequest = row < editor().macro.requests.size();
  // `onRequest` comes first so that the end row is not used as an index.
  enable(dialog, kMeEditTelegram,
         onRequest && editor().macro.requests[row].kind == simdata::kTplAnfPTTelegram);
  enable(dialog, kMeDelete, onRequest);
  enable(dialog, kMeInsert, entries(dialog, kMeDetectors) > 0 || entries(dialog, kMeCallingPoints) > 0);
}

// Decides from the filled lists which request kinds can be chosen, so the detector list of a new
// controller has to be filled before. Without detectors the three detector kinds are disabled.
void aktualisiere_listen(s_vobj* dialog) {
  const bool detectors = entries(dialog, kMeDetectors) > 0;
  const bool callingPoints = entries(dialog, kMeCallingPoints) > 0;
  for (int32_t id : {kMeSingle, kMeStanding, kMeRunning}) enable(dialog, id, detectors);
  enable(dialog, kMeTelegram, callingPoints);
  if (!detectors || pressed(dialog, kMeTelegram)) {
    enable(dialog, kMeDetectorLabel, false);
    enable(dialog, kMeDetectors, false);
    if (callingPoints) {
      enable(dialog, kMeCallingPointLabel, true);
      enable(dialog, kMeCallingPoints, true);
      // The pressed kind needs a detector the controller does not have, so the choice moves to the
      // telegram, which needs a calling point instead.
      if (pressed(dialog, kMeSingle) || pressed(dialog, kMeStanding) || pressed(dialog, kMeRunning))
        Graveyard::DrueckeRadioknopf(dialog, kMeTelegram, kMeSingle, kMeTelegram);
    }
  } else {
    enable(dialog, kMeDetectorLabel, true);
    enable(dialog, kMeDetectors, true);
  }
}

// Enables the whole block of time boxes first and then takes back what does not apply; in the
// opposite order the boxes disabled below would come on again.
void aktualisiere_zeitfelder(s_vobj* dialog) {
  const bool any = entries(dialog, kMeDetectors) > 0 || entries(dialog, kMeCallingPoints) > 0;
  // Relies on the ids from the cycle label to the last second box being consecutive.
  for (int32_t id = kMeCycleLabel; id <= kMeToSecond; ++id) enable(dialog, id, any);
  // The boxes are emptied as well, so no cycle number stays visible that readTimes would ignore.
  if (cycleFromProgram(dialog)) {
    setText(dialog, kMeFromCycle, L"");
    setText(dialog, kMeToCycle, L"");
    enable(dialog, kMeFromCycle, false);
    enable(dialog, kMeToCycle, false);
    enable(dialog, kMeCycleLabel, false);
  }
  // A single pulse or a telegram happens at one instant, which is held in the "to" boxes; the
  // "from" boxes are cleared and the label changes to match.
  if (pressed(dialog, kMeSingle) || pressed(dialog, kMeTelegram)) {
    setText(dialog, kMeFromCycle, L"");
    setText(dialog, kMeFromSecond, L"");
    enable(dialog, kMeFromCycle, false);
    enable(dialog, kMeFromSecond, false);
    enable(dialog, kMeFromLabel, false);
    setText(dialog, kMeToLabel, Translator::GetTranslated(std::wstring(L"in:  ")));
  } else {
    setText(dialog, kMeToLabel, Translator::GetTranslated(std::wstring(L"bis:  ")));
  }
}

void fuelle_dialog(s_vobj* dialog) {
  EditorState& e = editor();
  CLegacyUiBridge::vobj_set_win_title(dialog, Translator::GetTranslated(std::wstring(L"Makro-Editor - ")) + e.fileName);
  setText(dialog, kMeComment, e.macro.comment);
  CLegacyUiBridge::vobj_set_title(ctl(dialog, kMeDuration), Graveyard::dtoa(e.macro.duration, 0).c_str());
  // The title of the list holds its column headings, separated by bars; their order has to match
  // the cells built by anf_to_text.
  setText(dialog, kMeRequests,
          Translator::GetTranslated(
              std::wstring(L"LSA|Detektor|Anforderung|von Umlauf|von Sekunde|bis Umlauf|bis Sekunde")));
  s_vobj* controllers = ctl(dialog, kMeControllers);
  CLegacyUiBridge::list_clear(controllers);
  for (const CSignalController& sc : e.network->GetManager<CSignalController>())
    CLegacyUiBridge::list_add(controllers, -1, std::to_string(sc.GetNo()).c_str());
  // Selected before the detector and request lists are filled, since both depend on the current
  // controller.
  CLegacyUiBridge::list_set_sel(controllers, 0, true);
  fuelle_det_listbox(dialog, kMeDetectors, GetListBoxSelectedNumber(dialog, kMeControllers));
  fuelle_det_listbox(dialog, kMeCallingPoints, 0);
  fuelle_makro_listbox(dialog);
  CLegacyUiBridge::list_set_sel(ctl(dialog, kMeRequests), 0, true);
  // Pressed before the update functions below, which read the radio buttons.
  Graveyard::DrueckeRadioknopf(dialog, kMeSingle, kMeSingle, kMeTelegram);
  enable(dialog, kMeCallingPointLabel, false);
  enable(dialog, kMeCallingPoints, false);
  aktualisiere_listen(dialog);
  aktualisiere_zeitfelder(dialog);
  aktualisiere_buttons(dialog);
}

// Checks the duration first, so a refused one (below 1 or not a number) changes neither value.
// save then returns and the dialog stays open.
bool lies_kommentar_und_dauer(s_vobj* dialog) {
  double duration = editor().macro.duration;
  if (!Graveyard::REAL_okay(ctl(dialog, kMeDuration), 1.0, DBL_MAX, duration)) return false;
  editor().macro.duration = duration;
  editor().macro.comment = ZUtils::Utf8ToWide(CLegacyUiBridge::vobj_get_title(ctl(dialog, kMeComment)));
  return true;
}

// Reads the times of a new request from the boxes; false (nothing to
// insert) when a box holds no valid number.
bool readTimes(s_vobj* dialog, const CSignalController& sc, TplAnfTyp kind, MakroAnf& r) {
  constexpr uint32_t kNoMaximum = std::numeric_limits<uint32_t>::max();
  // A controller without a fixed cycle bounds no second by it.
  const uint32_t c = sc.cycleTime >= 1.0 ? static_cast<uint32_t>(sc.cycleTime) : kNoMaximum;
  const bool fromProgram = sc.variableCycle;
  // A single pulse or telegram skips the "from" boxes and keeps cycle 1, second 1, so these also
  // serve as the lowest limits for its "to" values.
  uint32_t fromCycle = 1;
  uint32_t fromSecond = 1;
  if (kind == simdata::kTplAnfStanding || kind == simdata::kTplAnfRunning) {
    if (fromProgram) {
      if (!Graveyard::CARDINAL_okay(ctl(dialog, kMeFromSecond), 1, kNoMaximum, fromSecond)) return false;
    } else {
      if (!Graveyard::CARDINAL_okay(ctl(dialog, kMeFromCycle), 1, kNoMaximum, fromCycle)) return false;
      if (!Graveyard::CARDINAL_okay(ctl(dialog, kMeFromSecond), 1, c, fromSecond)) return false;
    }
  }
  uint32_t toCycle = 1;
  uint32_t toSecond = 1;
  if (fromProgram) {
    // Both cycles stay 1 here, so the seconds alone must be in order; the cycle time is no upper
    // limit.
    if (!Graveyard::CARDINAL_okay(ctl(dialog, kMeToSecond), fromSecond, kNoMaximum, toSecond)) return false;
  } else {
    if (!Graveyard::CARDINAL_okay(ctl(dialog, kMeToCycle), fromCycle, kNoMaximum, toCycle)) return false;
    // With a cycle time of 90 and a start in cycle 2, second 40, an end in cycle 2 may lie at 40
    // to 90, an end in cycle 3 at 1 to 90.
    if (!Graveyard::CARDINAL_okay(ctl(dialog, kMeToSecond), toCycle > fromCycle ? 1 : fromSecond, c, toSecond))
      return false;
  }
  // Stored after the last check, so a refused box leaves `r` untouched.
  r.fromCycle = fromCycle;
  r.fromSecond = fromSecond;
  r.toCycle = toCycle;
  r.toSecond = toSecond;
  return true;
}

void selectRow(s_vobj* dialog, std::size_t row) {
  CLegacyUiBridge::list_set_sel(ctl(dialog, kMeRequests), static_cast<int32_t>(row), true);
}

// Builds a request from the pressed kind, the selected list entry and the time boxes. The macro
// changes after the last of the checks: a refused time, a cancelled telegram or an overlap ends
// the insert without a trace in it.
void insertRequest(s_vobj* dialog) {
  TplAnfTyp kind = simdata::kTplAnfNone;
  if (pressed(dialog, kMeSingle))
    kind = simdata::kTplAnfSinglePulse;
  else if (pressed(dialog, kMeRunning))
    kind = simdata::kTplAnfRunning;
  else if (pressed(dialog, kMeStanding))
    kind = simdata::kTplAnfStanding;
  else if (pressed(dialog, kMeTelegram))
    kind = simdata::kTplAnfPTTelegram;
  if (kind == simdata::kTplAnfNone) {
    ZUtils::PostAssert(kModule, __LINE__, "anforderung_einfuegen");
    return;
  }
  const int32_t list = kind == simdata::kTplAnfPTTelegram ? kMeCallingPoints : kMeDetectors;
  const uint32_t number = entries(dialog, list) > 0 ? GetListBoxSelectedNumber(dialog, list) : 0;
  const CSignalController* sc = aktuelle_lsa(dialog);
  if (number == 0 || sc == nullptr) {
    ZUtils::PostAssert(kModule, __LINE__, "anforderung_einfuegen");
    return;
  }
  MakroAnf r;
  // Set for a telegram too: its calling point comes from a list shared by the controllers, but the
  // request still names the selected one.
  r.controller = sc->GetNo();
  r.detector = number;
  r.kind = kind;
  // Before the telegram dialog, so that a wrong time is found before the user fills in a telegram.
  if (!readTimes(dialog, *sc, kind, r)) return;
  std::vector<MakroAnf>& requests = editor().macro.requests;
  if (kind == simdata::kTplAnfPTTelegram) {
    if (!PTTelegramEditDlg(telegramTemplate())) return;
    // A copy: later changes to the template do not reach requests already inserted.
    r.telegram = telegramTemplate();
  }
  // Read before the list is rebuilt, which would lose the selection.
  const std::size_t before = selektierte_anforderung(dialog);
  if (!anforderung_einfuegen(requests, before, r)) return;
  fuelle_makro_listbox(dialog);
  // Keeps the old row selected: inserting at row 2 moves it to row 3, so the next insert lands
  // behind this one and requests line up in the order of entry.
  selectRow(dialog, before + 1);
  aktualisiere_buttons(dialog);
}

void anforderung_loeschen(s_vobj* dialog) {
  std::vector<MakroAnf>& requests = editor().macro.requests;
  const std::size_t row = selektierte_anforderung(dialog);
  if (row >= requests.size()) return;
  requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(row));
  fuelle_makro_listbox(dialog);
  // The same index now holds the following request, or the end row when the last request was
  // deleted, so repeated deleting works downwards.
  selectRow(dialog, row);
  aktualisiere_buttons(dialog);
}

void editSelectedTelegram(s_vobj* dialog) {
  std::vector<MakroAnf>& requests = editor().macro.requests;
  const std::size_t row = selektierte_anforderung(dialog);
  if (row >= requests.size() || requests[row].kind != simdata::kTplAnfPTTelegram) {
    ZUtils::PostAssert(kModule, __LINE__, "do_control");
    return;
  }
  // Changes the stored request in place. The list is not rebuilt because its rows show nothing of
  // the telegram's contents.
  PTTelegramEditDlg(requests[row].telegram);
}

void save(s_vobj* dialog, bool askName) {
  if (!lies_kommentar_und_dauer(dialog)) return;
  EditorState& e = editor();
  // An empty name stands for "not chosen yet"; when it is still empty after a failed write, the
  // choice was cancelled and no error is logged.
  if (askName) e.fileName.clear();
  // The editor closes either way; a file that could not be written is said,
  // so the edits are not taken for kept. A name dialog cancelled writes nothing.
  if (!SchreibeMakroDatei(e.fileName, e.macro.requests, e.macro.comment, e.macro.duration) && !e.fileName.empty())
    LogError(L"Die Datei \"%s\" konnte nicht geschrieben werden.", e.fileName);
  CLegacyUiBridge::vobj_destroy(dialog);
}

// Runs the action belonging to the control. Lists and radio buttons refresh whatever depends on
// them; an id without a case here posts an assertion.
void do_control(s_vobj* dialog, const LEGACYUIBRIDGE::s_ctlinfo& info) {
  switch (info.id) {
    case kMeSave: save(dialog, false); break;
    case kMeClose: CLegacyUiBridge::vobj_destroy(dialog); break;
    case kMeSaveAs: save(dialog, true); break;
    case kMeEditTelegram: editSelectedTelegram(dialog); break;
    case kMeDelete: anforderung_loeschen(dialog); break;
    case kMeInsert: insertRequest(dialog); break;
    case kMeRequests: {
      aktualisiere_buttons(dialog);
      const std::size_t row = selektierte_anforderung(dialog);
      // Activating a telegram row opens its dialog directly, like the edit button; for the end row
      // and the other kinds it does nothing more than select.
      if (info.activated && row < editor().macro.requests.size() &&
          editor().macro.requests[row].kind == simdata::kTplAnfPTTelegram)
        PTTelegramEditDlg(editor().macro.requests[row].telegram);
      break;
    }
    case kMeControllers: {
      const uint32_t number = GetListBoxSelectedNumber(dialog, kMeControllers);
      // Going on with 0 would fill the detector list with the PT calling points, since 0 selects
      // them in fuelle_det_listbox.
      if (number == 0) break;
      // The list is filled first because the three updates below count its entries.
      fuelle_det_listbox(dialog, kMeDetectors, number);
      aktualisiere_listen(dialog);
      aktualisiere_zeitfelder(dialog);
      aktualisiere_buttons(dialog);
      break;
    }
    case kMeSingle:
    case kMeStanding:
    case kMeRunning:
      Graveyard::DrueckeRadioknopf(dialog, info.id, kMeSingle, kMeTelegram);
      // Reads the pressed radio button, so it has to follow the press.
      aktualisiere_zeitfelder(dialog);
      enable(dialog, kMeDetectorLabel, true);
      enable(dialog, kMeDetectors, true);
      enable(dialog, kMeCallingPointLabel, false);
      enable(dialog, kMeCallingPoints, false);
      break;
    case kMeTelegram:
      // The button is disabled without calling points, so arriving here with an empty list is
      // reported and the choice stays as it is.
      if (entries(dialog, kMeCallingPoints) == 0) {
        ZUtils::PostAssert(kModule, __LINE__, "do_control");
        break;
      }
      Graveyard::DrueckeRadioknopf(dialog, kMeTelegram, kMeSingle, kMeTelegram);
      aktualisiere_zeitfelder(dialog);
      enable(dialog, kMeDetectorLabel, false);
      enable(dialog, kMeDetectors, false);
      enable(dialog, kMeCallingPointLabel, true);
      enable(dialog, kMeCallingPoints, true);
      break;
    // Nothing to do on these events: the contents are read when a request is inserted or the macro
    // is saved.
    case kMeComment:
    case kMeDuration:
    case kMeDetectors:
    case kMeCallingPoints:
    case kMeFromCycle:
    case kMeFromSecond:
    case kMeToCycle:
    case kMeToSecond: break;
    default: ZUtils::PostAssert(kModule, __LINE__, "do_control"); break;
  }
}

class CMakroEditorUI : public CLegacyUiBridge {
 public:
  CMakroEditorUI() : CLegacyUiBridge(&makro_editor_dlg_eh) {}
};

void registerEditorResource() {
  using T = LEGACYUIBRIDGE::ControlTemplate;
  // Names the dialog's controls with their kinds. A control that the functions above address by
  // its id has to be listed here.
  std::vector<T> controls;
  for (int32_t id : {kMeSave, kMeClose, kMeSaveAs, kMeEditTelegram, kMeDelete, kMeInsert})
    controls.push_back(T{static_cast<int16_t>(id), ControlKind::Button});
  for (int32_t id : {kMeComment, kMeDuration, kMeFromCycle, kMeFromSecond, kMeToCycle, kMeToSecond})
    controls.push_back(T{static_cast<int16_t>(id), ControlKind::Text});
  for (int32_t id : {kMeRequests, kMeControllers, kMeDetectors, kMeCallingPoints})
    controls.push_back(T{static_cast<int16_t>(id), ControlKind::List});
  for (int32_t id : {kMeDetectorLabel, kMeCallingPointLabel, kMeCycleLabel, 20, kMeFromLabel, kMeToLabel})
    controls.push_back(T{static_cast<int16_t>(id), ControlKind::Label});
  for (int32_t id : {kMeSingle, kMeStanding, kMeRunning, kMeTelegram})
    controls.push_back(T{static_cast<int16_t>(id), ControlKind::Check});
  LEGACYUIBRIDGE::RegisterDialogResource(kMakroEditorResource, std::move(controls));
}

// The telegram dialog's answer.
struct TelegramDialogData {
  // Points to the caller's telegram, which has to live until the dialog has closed; it is written
  // on confirmation only.
  TOEVTelegramm* telegram = nullptr;
  bool confirmed = false;
};

// Maps a text box to its telegram field. The handler uses the result without a null check, so the
// first and last box ids must stay within 10 to 16 and a new box needs a case here.
int32_t* telegramField(TOEVTelegramm& t, int32_t box) {
  switch (box) {
    case 10: return &t.line;
    case 11: return &t.route;
    case 12: return &t.course;
    case 13: return &t.priority;
    case 14: return &t.trainLength;
    case 15: return &t.rvh;
    case 16: return &t.scheduleDeviation;
    default: return nullptr;
  }
}

// Fills the boxes when the dialog is created, and on button 1 checks them and takes the values
// over. Button 2 closes without a change.
long telegramDialogHandler(s_vobj* dialog, s_event* event) {
  auto* data = static_cast<TelegramDialogData*>(CLegacyUiBridge::vobj_get_data(dialog));
  if (event == nullptr || data == nullptr) return 0;
  if (event->type == LEGACYUIBRIDGE::kEventCreated) {
    for (int32_t box = kPTTelegramFirstBox; box <= kPTTelegramLastBox; ++box)
      CLegacyUiBridge::vobj_set_title(ctl(dialog, box), std::to_string(*telegramField(*data->telegram, box)).c_str());
  } else if (event->type == LEGACYUIBRIDGE::kEventControl) {
    if (event->control.id == 1) {
      // Edits a copy, so a wrong value in a later box does not leave the telegram half changed.
      TOEVTelegramm edited = *data->telegram;
      for (int32_t box = kPTTelegramFirstBox; box <= kPTTelegramLastBox; ++box) {
        double value = 0.0;
        // The field must hold a whole number: 12.5 is cast to 12, differs and is refused. The
        // limits come first, because casting a value beyond int32_t would be undefined. A refusal
        // leaves the dialog open.
        if (!Graveyard::REAL_okay(ctl(dialog, box), std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max(), value) ||
            value != static_cast<double>(static_cast<int32_t>(value)))
          return 0;
        *telegramField(edited, box) = static_cast<int32_t>(value);
      }
      *data->telegram = edited;
      data->confirmed = true;
      CLegacyUiBridge::vobj_destroy(dialog);
    } else if (event->control.id == 2) {
      CLegacyUiBridge::vobj_destroy(dialog);
    }
  }
  return 0;
}

}  // namespace

bool PTTelegramEditDlg(TOEVTelegramm& telegram) {
  using T = LEGACYUIBRIDGE::ControlTemplate;
  std::vector<T> controls{T{1, ControlKind::Button}, T{2, ControlKind::Button}};
  for (int32_t box = kPTTelegramFirstBox; box <= kPTTelegramLastBox; ++box)
    controls.push_back(T{static_cast<int16_t>(box), ControlKind::Text});
  LEGACYUIBRIDGE::RegisterDialogResource(kPTTelegramResource, std::move(controls));
  // Lives on the stack and is read after the dialog call, which works because that call returns
  // when the dialog has closed.
  TelegramDialogData data{&telegram, false};
  CLegacyUiBridge dialog(&telegramDialogHandler);
  dialog.dlg_create_res(LEGACYUIBRIDGE::kWindowTypeDialog, kPTTelegramResource, nullptr, &data);
  return data.confirmed;
}

// Entry point for the events of the editor dialog. Standard exceptions end here as a posted
// assertion instead of passing through the user-interface code that called it.
long makro_editor_dlg_eh(s_vobj* dialog, s_event* event) {
  try {
    if (event == nullptr) return 0;
    if (event->type == LEGACYUIBRIDGE::kEventCreated)
      fuelle_dialog(dialog);
    else if (event->type == LEGACYUIBRIDGE::kEventControl)
      do_control(dialog, event->control);
  } catch (const std::exception& e) {
    ZUtils::PostAssertWithMessage(std::string(e.what()), kModule, __LINE__,
                                  "long __cdecl dlg_eh(void *,struct LEGACYUIBRIDGE::s_event *)");
  }
  return 0;
}

// Points into the live editor state, so the contents change with each edit and are reset when the
// editor closes; callers should not keep the pointer.
const Makro* MakroEditorContents() { return editor().open ? &editor().macro : nullptr; }

// Returns when the editor has closed. A cancelled file choice or a path that is no regular file
// ends it silently, a network without detectors or a faulty macro file with a warning.
void MakroEditorDialog(CNetwork& network) {
  if (network.GetManager<CDetector>().IsEmpty()) {
    LogWarning(Translator::GetTranslated(std::wstring(L"Kein Detektor vorhanden!")));
    return;
  }
  std::wstring file;
  if (!Graveyard::FilenameDlg(Translator::GetTranslated(std::wstring(kMakroTitle)),
                              Translator::GetTranslated(std::wstring(kMakroFilter)), 12, file))
    return;
  std::error_code ec;
  // With the error code a path that cannot be examined counts as no file instead of throwing.
  if (!std::filesystem::is_regular_file(std::filesystem::path(file), ec)) return;
  EditorState& e = editor();
  e = EditorState{};
  e.network = &network;
  e.fileName = file;
  if (!LiesMakroDatei(file, e.macro, network)) {
    LogWarning(Translator::GetTranslated(std::wstring(L"Makro lesen wegen fehlerhafter Makrodatei abgebrochen!")));
    // Discards what was read before the fault, together with the network pointer.
    e = EditorState{};
    return;
  }
  e.open = true;
  registerEditorResource();
  // Catching here makes sure that the reset below is reached when the dialog throws a standard
  // exception; otherwise the state would stay marked open.
  try {
    CMakroEditorUI dialog;
    dialog.dlg_create_res(LEGACYUIBRIDGE::kWindowTypeDialog, kMakroEditorResource, nullptr, nullptr);
  } catch (const std::exception& ex) {
    ZUtils::PostAssertWithMessage(std::string(ex.what()), kModule, __LINE__,
                                  "void __cdecl MakroEditorDialog(class CNetwork &)");
  }
  // Ends MakroEditorContents and drops edits that were not saved.
  e = EditorState{};
}

// The translated name of a request kind for the list. A kind without a name posts an assertion and
// gives an empty text, so its row still appears.
std::wstring str_id(TplAnfTyp kind) {
  switch (kind) {
    case simdata::kTplAnfSinglePulse: return Translator::GetTranslated(L"Einzeln");
    case simdata::kTplAnfStanding: return Translator::GetTranslated(L"Stehend");
    case simdata::kTplAnfRunning: return Translator::GetTranslated(L"Laufend");
    case simdata::kTplAnfPTTelegram: return Translator::GetTranslated(L"ÖV-Telegr.");
    default:
      ZUtils::PostAssert(kModule, __LINE__, "str_id(TplAnfTyp)");
      return {};
  }
}

// One list row of seven cells. A standing request for controller 3, detector 12, from cycle 1,
// second 10 to cycle 2, second 20 gives, untranslated, "3 |12 |Stehend |1|10.000000|2|20.000000".
// Cells that do not apply stay empty but keep their bar, so the columns do not shift.
std::string anf_to_text(const MakroAnf& r, bool cycleFromProgram) {
  const bool hasFrom = r.kind == simdata::kTplAnfStanding || r.kind == simdata::kTplAnfRunning;
  std::string row = cell("%lu ", static_cast<unsigned long>(r.controller)) + "|" +
                    cell("%lu ", static_cast<unsigned long>(r.detector)) + "|" +
                    cell("%s ", ZUtils::WideToUtf8(str_id(r.kind)).c_str()) + "|";
  row += (hasFrom && !cycleFromProgram ? cell("%u", r.fromCycle) : std::string()) + "|";
  row += (hasFrom ? cell("%f", r.fromSecond) : std::string()) + "|";
  row += (!cycleFromProgram ? cell("%u", r.toCycle) : std::string()) + "|";
  std::string to = cell("%f", r.toSecond);
  if (cycleFromProgram && hasFrom && to.size() < 8) to.insert(0, 8 - to.size(), ' ');
  return row + to;
}

// Tells whether `n` collides in time with a request for the same controller and detector. Both
// ends of a range belong to it. A pulse is judged by its "to" instant alone, since its "from" is
// just the default.
bool anforderung_ueberlappt(const std::vector<MakroAnf>& requests, const MakroAnf& n) {
  if (n.kind == simdata::kTplAnfPTTelegram) return false;
  for (const MakroAnf& e : requests) {
    if (e.controller != n.controller || e.detector != n.detector) continue;
    const bool existingSingle = e.kind == simdata::kTplAnfSinglePulse;
    if (n.kind == simdata::kTplAnfSinglePulse) {
      const Instant at = toOf(n);
      // Two pulses collide at the same instant only. Against a range from second 10 to 20 of cycle
      // 1, a pulse at second 20 collides and one at 21 does not.
      if (existingSingle ? toOf(e) == at : fromOf(e) <= at && toOf(e) >= at) return true;
      continue;
    }
    const Instant b = fromOf(n);
    const Instant c = toOf(n);
    if (existingSingle) {
      if (toOf(e) >= b && toOf(e) <= c) return true;
      continue;
    }
    const Instant f = fromOf(e);
    // The existing range reaches into the new one, starts with it or starts inside it. With an
    // existing range of seconds 10 to 20, a new one from 20 to 30 is refused and one from 21 to 30
    // is accepted.
    if ((f < b && toOf(e) >= b) || f == b || (f > b && f <= c)) return true;
  }
  return false;
}

// The check comes before the change, so `requests` stays as it was after a refusal, and the caller
// can leave its list alone.
bool anforderung_einfuegen(std::vector<MakroAnf>& requests, std::size_t before, const MakroAnf& request) {
  if (anforderung_ueberlappt(requests, request)) {
    LogWarning(L"Einfügen wegen Überlappung mit existierender Anforderung nicht möglich!");
    return false;
  }
  MakroAnfEinfuegen(requests, before, request);
  return true;
}

}  // namespace zolvan::signalcontrol
