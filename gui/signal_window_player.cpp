/*
 * Operates the signal window dialog from a program call: it installs a dialog driver, issues the
 * menu command and lets the driver make the selection and press OK. An empty result means success,
 * otherwise it is the error text.
 */
#include "gui/signal_window_player.h"

#include "gui/command_ids.h"
#include "gui/menu_commands.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/ui/legacy_ui_bridge.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/signal_window_selection.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace zolvan::gui {
namespace {

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::s_vobj;
namespace ev = zolvan::evaluation;

constexpr int32_t kSignalTimesWindowsCommand = 190101;
constexpr int32_t kProtocolWindowsCommand = 190102;

// The controller number an entry of the dialog's list starts with.
uint32_t entryNumber(const std::string& entry) {
  // "  12 Main" gives 12; an entry without leading digits leaves the number at 0.
  const std::size_t first = entry.find_first_not_of(' ');
  uint32_t number = 0;
  if (first != std::string::npos) std::from_chars(entry.data() + first, entry.data() + entry.size(), number);
  return number;
}

}  // namespace

std::string PlaySignalWindowSelection(const SignalWindowChoice& choice) {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return "No network is loaded.";
  const auto& controllers = network->GetManager<CSignalController>();
  if (controllers.IsEmpty()) return ZUtils::WideToUtf8(Translator::GetTranslated(std::wstring(L"Keine LSA definiert!")));
  // Checked before the dialog opens, so an unknown number is reported instead of being silently
  // left out of the selection.
  if (choice.controllers)
    for (const uint32_t number : *choice.controllers)
      if (!controllers.GetNoThrow(number)) return "The network has no signal controller " + std::to_string(number) + ".";
  bool confirmed = false;
  LEGACYUIBRIDGE::ModalDialogDriver previous =
      LEGACYUIBRIDGE::SetModalDialogDriver([&](s_vobj* dialog, int32_t resource) {
        // Other dialogs that appear meanwhile are left alone.
        if (resource != ev::kScjSelectionResource) return;
        if (choice.controllers) {
          s_vobj* list = CLegacyUiBridge::win_get_ctl(dialog, ev::kScjControllers);
          for (int32_t i = 0; i < CLegacyUiBridge::list_count_all(list); ++i) {
            const uint32_t number = entryNumber(CLegacyUiBridge::list_get_entry(list, i));
            // Each entry is set either way, which also clears a selection the dialog came with; an
            // empty choice deselects everything.
            CLegacyUiBridge::list_set_sel(list, i,
                                          std::find(choice.controllers->begin(), choice.controllers->end(), number) !=
                                              choice.controllers->end());
          }
        }
        if (choice.groupNumbers)
          CLegacyUiBridge::PressControl(dialog, *choice.groupNumbers ? ev::kScjGroupNumbers : ev::kScjGroupNames);
        if (choice.detectorNumbers)
          CLegacyUiBridge::PressControl(dialog, *choice.detectorNumbers ? ev::kScjDetectorNumbers : ev::kScjDetectorNames);
        CLegacyUiBridge::PressControl(dialog, ev::kScjOk);
        // Pressing OK counts only if it closed the dialog; one that stays open leaves the result
        // unconfirmed.
        confirmed = CLegacyUiBridge::vobj_is_destroyed(dialog);
      });
  Hauptmenue(choice.protocolWindows ? kProtocolWindowsCommand : kSignalTimesWindowsCommand);
  // The driver refers to `choice` and `confirmed` by reference, so it must be replaced before this
  // function returns.
  LEGACYUIBRIDGE::SetModalDialogDriver(std::move(previous));
  return confirmed ? std::string() : std::string("The dialog of the signal windows was not confirmed.");
}

}  // namespace zolvan::gui
