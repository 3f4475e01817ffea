/*
 * Lets the user choose signal controllers in a dialog and carries the choice over to the
 * workspace's marks and windows. One ScjSelectionData, a local of scj_selection_dlg, links caller
 * and dialog: the creation event fills the controls from it, OK writes the controls back into it,
 * and scj_selection_dlg reads it once dlg_create_res has returned. Options and marks are changed
 * only when accepted is set, so a cancelled dialog leaves both as they were. The marks are updated
 * before the windows, because the window functions read them.
 */
#include "signalcontrol/signal_window_selection.h"

#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/ui/graveyard.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/zutils/post_assert.h"
#include "signalcontrol/controller_protocol.h"
#include "signalcontrol/signal_windows.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace zolvan::evaluation {
namespace {

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::ControlKind;
using LEGACYUIBRIDGE::s_event;
using LEGACYUIBRIDGE::s_vobj;

// The source name and places the assertions of this dialog report.
constexpr const char* kSource = "EvaluationsDialogs";
// Fixed numbers that identify the failed check in a report; they do not follow the position of the
// code in this file.
constexpr int kLineOkayEmpty = 79;
constexpr int kLineOkayCount = 98;
constexpr int kLineFillMissing = 139;
constexpr int kLineHandler = 196;
constexpr int kLineDialog = 247;
constexpr std::size_t kTitleLength = 256;

// Must run before dlg_create_res, which asks for the dialog by the resource number registered
// here. The handler, the fill step and the OK step address the controls by the same ids.
void registerResource() {
  using T = LEGACYUIBRIDGE::ControlTemplate;
  LEGACYUIBRIDGE::RegisterDialogResource(
      kScjSelectionResource,
      {T{kScjOk, ControlKind::Button}, T{kScjCancel, ControlKind::Button}, T{kScjControllers, ControlKind::MultiList},
       T{kScjSelectAll, ControlKind::Button}, T{kScjSelectNone, ControlKind::Button},
       T{kScjGroupNumbers, ControlKind::Check}, T{kScjGroupNames, ControlKind::Check},
       T{kScjDetectorNumbers, ControlKind::Check}, T{kScjDetectorNames, ControlKind::Check}});
}

// The cast is unchecked: a window using this handler must carry the ScjSelectionData given to
// dlg_create_res, or null, which the callers test for.
ScjSelectionData* dataOf(s_vobj* window) { return static_cast<ScjSelectionData*>(CLegacyUiBridge::vobj_get_data(window)); }

// The run-wide options of one window kind.
bool& groupNumbersOption(bool protocolWindows) {
  // Returns a reference into the shared options, so one function serves to read the initial value,
  // to compare and to write back. Each window kind has its own field and keeps its own setting.
  signalcontrol::SignalWindowDisplayOptions& o = signalcontrol::GetSignalWindowDisplayOptions();
  return protocolWindows ? o.SCDetRecordDisplaySgrNr : o.SigTimeTblDisplaySgrNr;
}
bool& detectorNumbersOption(bool protocolWindows) {
  signalcontrol::SignalWindowDisplayOptions& o = signalcontrol::GetSignalWindowDisplayOptions();
  return protocolWindows ? o.SCDetRecordDisplayDetNr : o.SigTimeTblDisplayDetNr;
}

// Binds scj_selection_eh as the event handler. It holds no state of its own, since the dialog's
// data travels with the window.
class CSignalzeitenplanUI : public CLegacyUiBridge {
 public:
  CSignalzeitenplanUI() : CLegacyUiBridge(&scj_selection_eh) {}
};

}  // namespace

std::vector<ScjListEntry> BuildSignalControllerList(const CNetwork& network) {
  std::vector<ScjListEntry> list;
  for (const CSignalController& controller : network.GetManager<CSignalController>()) {
    char text[64];
    // Left-justified to five places plus a blank: number 12 is followed by four blanks, so names
    // line up for numbers of up to five digits.
    std::snprintf(text, sizeof text, "%-5d ", static_cast<int>(controller.GetNo()));
    ScjListEntry entry{std::string(text) + controller.name, controller.GetNo()};
    // Finds the first entry with a greater number, which keeps the list sorted after each
    // insertion: with 2 and 7 present, 5 goes before 7. Equal numbers stay in network order.
    const auto at = std::upper_bound(list.begin(), list.end(), entry.number,
                                     [](uint32_t n, const ScjListEntry& e) { return n < e.number; });
    list.insert(at, std::move(entry));
  }
  return list;
}

// Changes the list control only; ScjSelectionData takes the selection over in scj_sel_okay.
void SelectAllListEntries(s_vobj* window, bool select) {
  s_vobj* list = CLegacyUiBridge::win_get_ctl(window, kScjControllers);
  for (int32_t i = 0; i < CLegacyUiBridge::list_count_all(list); ++i) CLegacyUiBridge::list_set_sel(list, i, select);
}

void fill_scj_sel_dlg(s_vobj* window) {
  ScjSelectionData* data = dataOf(window);
  if (data == nullptr) return;
  const std::wstring title = Translator::GetTranslated(
      std::wstring(data->protocolWindows ? L"LSA/Det.-Protokoll - Fenster" : L"Signalzeitenplan - Fenster"));
  // substr only shortens: a title of up to 256 characters passes unchanged, and an empty one is
  // accepted too.
  CLegacyUiBridge::vobj_set_win_title(window, title.substr(0, kTitleLength));
  // The two check controls of a pair act as radio buttons: the call names the one to press and
  // both ids of the pair.
  Graveyard::DrueckeRadioknopf(window, data->showDetectorNumbers ? kScjDetectorNumbers : kScjDetectorNames,
                               kScjDetectorNumbers, kScjDetectorNames);
  Graveyard::DrueckeRadioknopf(window, data->showSignalGroupNumbers ? kScjGroupNumbers : kScjGroupNames,
                               kScjGroupNumbers, kScjGroupNames);
  s_vobj* list = CLegacyUiBridge::win_get_ctl(window, kScjControllers);
  // Entries are added in the order of the vector, so index i means the same controller in the
  // control and in data->controllers. The loop below and scj_sel_okay rely on this.
  for (const ScjListEntry& entry : data->controllers) CLegacyUiBridge::list_add(list, -1, entry.text.c_str());
  for (std::size_t i = 0; i < data->controllers.size(); ++i) {
    // Every entry whose number is found in the network starts selected, whatever the current marks
    // say. One that is not found is reported and left unselected, but stays in the list so that
    // the indexes still match.
    if (data->network != nullptr &&
        data->network->GetManager<CSignalController>().GetNoThrow(data->controllers[i].number) != nullptr)
      CLegacyUiBridge::list_set_sel(list, static_cast<int32_t>(i), true);
    else
      ZUtils::PostAssert(kSource, kLineFillMissing, "void __cdecl fill_scj_sel_dlg(struct LEGACYUIBRIDGE::s_vobj *)");
  }
}

bool scj_sel_okay(s_vobj* window) {
  ScjSelectionData* data = dataOf(window);
  if (data == nullptr) return false;
  s_vobj* list = CLegacyUiBridge::win_get_ctl(window, kScjControllers);
  const int32_t selected = CLegacyUiBridge::list_count_sel(list);
  const auto n = static_cast<int32_t>(data->controllers.size());
  if (n == 0) ZUtils::PostAssert(kSource, kLineOkayEmpty, "bool __cdecl scj_sel_okay(struct LEGACYUIBRIDGE::s_vobj *)");
  data->showDetectorNumbers = CLegacyUiBridge::ctl_get_check(CLegacyUiBridge::win_get_ctl(window, kScjDetectorNumbers));
  data->showSignalGroupNumbers = CLegacyUiBridge::ctl_get_check(CLegacyUiBridge::win_get_ctl(window, kScjGroupNumbers));
  // With everything selected, the offered list already is the result. Otherwise it is rebuilt:
  // with 3, 5 and 9 offered and the second deselected, selected is 2, n is 3, and 3 and 9 remain.
  // The texts stay empty, as only the numbers are read afterwards. Selecting nothing is a valid
  // choice and leaves an empty list.
  if (selected != n) {
    std::vector<ScjListEntry> chosen;
    for (int32_t i = 0; i < n && i < CLegacyUiBridge::list_count_all(list); ++i)
      if (CLegacyUiBridge::list_is_sel(list, i))
        chosen.push_back(ScjListEntry{{}, data->controllers[static_cast<std::size_t>(i)].number});
    // Cross-checks the toolkit's count against the entries found one by one; it is the latter that
    // are used.
    if (static_cast<int32_t>(chosen.size()) != selected)
      ZUtils::PostAssert(kSource, kLineOkayCount, "bool __cdecl scj_sel_okay(struct LEGACYUIBRIDGE::s_vobj *)");
    data->controllers = std::move(chosen);
  }
  data->accepted = true;
  return true;
}

long scj_selection_eh(s_vobj* window, s_event* event) {
  // Exceptions end in this function and are reported, so that none passes into the toolkit that
  // calls the handler.
  try {
    if (event == nullptr) return 0;
    if (event->type == LEGACYUIBRIDGE::kEventCreated) {
      fill_scj_sel_dlg(window);
    } else if (event->type == LEGACYUIBRIDGE::kEventControl) {
      switch (event->control.id) {
        case kScjOk:
          // Without window data scj_sel_okay returns false and the dialog stays open.
          if (scj_sel_okay(window)) CLegacyUiBridge::vobj_destroy(window);
          break;
        case kScjCancel: CLegacyUiBridge::vobj_destroy(window); break;
        case kScjSelectAll: SelectAllListEntries(window, true); break;
        case kScjSelectNone: SelectAllListEntries(window, false); break;
        case kScjGroupNumbers:
        case kScjGroupNames:
          Graveyard::DrueckeRadioknopf(window, event->control.id, kScjGroupNumbers, kScjGroupNames);
          break;
        case kScjDetectorNumbers:
        case kScjDetectorNames:
          Graveyard::DrueckeRadioknopf(window, event->control.id, kScjDetectorNumbers, kScjDetectorNames);
          break;
        default: break;
      }
    }
  } catch (...) {
    ZUtils::PostAssert(kSource, kLineHandler, "long __cdecl scj_selection_eh(void *,struct LEGACYUIBRIDGE::s_event *)");
  }
  return 0;
}

bool scj_selection_dlg(CNetwork& network, bool protocolWindows) {
  if (network.GetManager<CSignalController>().IsEmpty()) {
    LogNote(Translator::GetTranslated(std::wstring(L"Keine LSA definiert!")));
    return false;
  }
  // The window holds the address of this local, so dlg_create_res must not return before the
  // dialog is closed.
  ScjSelectionData data;
  data.controllers = BuildSignalControllerList(network);
  data.network = &network;
  data.protocolWindows = protocolWindows;
  data.showSignalGroupNumbers = groupNumbersOption(protocolWindows);
  data.showDetectorNumbers = detectorNumbersOption(protocolWindows);
  registerResource();
  try {
    CSignalzeitenplanUI dialog;
    dialog.dlg_create_res(LEGACYUIBRIDGE::kWindowTypeDialog, kScjSelectionResource, nullptr, &data);
  } catch (const std::exception& e) {
    ZUtils::PostAssertWithMessage(std::string(e.what()), kSource, kLineDialog,
                                  "bool __cdecl scj_selection_dlg(class CNetwork &,class CLayout &,bool)");
    // An exception can arrive after OK has already set accepted; resetting it makes the failure
    // count as a cancel.
    data.accepted = false;
  }
  if (!data.accepted) return false;
  // Compared before the assignments below overwrite the old values, after which the difference
  // would be lost.
  const bool optionsChanged = data.showSignalGroupNumbers != groupNumbersOption(protocolWindows) ||
                              data.showDetectorNumbers != detectorNumbersOption(protocolWindows);
  groupNumbersOption(protocolWindows) = data.showSignalGroupNumbers;
  detectorNumbersOption(protocolWindows) = data.showDetectorNumbers;
  signalcontrol::WorkspaceSignalWindows& marks = signalcontrol::GetWorkspaceSignalWindows();
  // Runs over all controllers of the network, not just the chosen ones, so that deselected ones
  // lose their mark: of 3, 5 and 9 with 3 and 9 chosen, 5 gets shown = false.
  for (const CSignalController& controller : network.GetManager<CSignalController>()) {
    const bool shown = std::any_of(data.controllers.begin(), data.controllers.end(),
                                   [&](const ScjListEntry& e) { return e.number == controller.GetNo(); });
    if (protocolWindows)
      marks.UpdateShowSignalControllerDetectorLogWindows(controller.GetNo(), shown);
    else
      marks.UpdateShowSignalTimeTables(controller.GetNo(), shown);
  }
  // Changed options weigh differently here: protocol windows are reinitialised and lose their
  // lines, while signal-times windows are only laid out and drawn again.
  if (protocolWindows)
    signalcontrol::UpdateProtocolWindows(network, optionsChanged);
  else
    signalcontrol::ShowSignalTimesWindows(network, optionsChanged);
  return true;
}

}  // namespace zolvan::evaluation
