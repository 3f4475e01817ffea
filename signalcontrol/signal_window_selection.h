#pragma once
// The selection of the signal windows: in a modal dialog the user picks the
// signal controllers whose signal-times windows (or controller and detector
// protocol windows) are shown, and whether those windows name signal groups
// and detectors by number or by name. On OK the choice goes to the
// workspace's show marks and the windows are opened or closed to match.
//
// User-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

class CNetwork;

namespace LEGACYUIBRIDGE {
struct s_vobj;
struct s_event;
}  // namespace LEGACYUIBRIDGE

namespace zolvan::evaluation {

// The dialog resource and its controls.
inline constexpr int32_t kScjSelectionResource = 1211301;
inline constexpr int32_t kScjOk = 1;
inline constexpr int32_t kScjCancel = 2;
inline constexpr int32_t kScjControllers = 3;
inline constexpr int32_t kScjSelectAll = 5;
inline constexpr int32_t kScjSelectNone = 6;
inline constexpr int32_t kScjGroupNumbers = 8;
inline constexpr int32_t kScjGroupNames = 9;
inline constexpr int32_t kScjDetectorNumbers = 11;
inline constexpr int32_t kScjDetectorNames = 12;

// One entry of the controller list: its text and the controller's number.
struct ScjListEntry {
  std::string text;
  uint32_t number = 0;
};

// What the dialog works on.
struct ScjSelectionData {
  std::vector<ScjListEntry> controllers;  // offered, then chosen
  CNetwork* network = nullptr;
  bool protocolWindows = false;
  bool showSignalGroupNumbers = true;
  bool showDetectorNumbers = true;
  bool accepted = false;
};

// The dialog for the signal-times windows (false) or the protocol windows
// (true). True when the user confirmed; a network without controllers gets
// the note "Keine LSA definiert!" and no dialog.
bool scj_selection_dlg(CNetwork& network, bool protocolWindows);
long scj_selection_eh(LEGACYUIBRIDGE::s_vobj* window, LEGACYUIBRIDGE::s_event* event);
void fill_scj_sel_dlg(LEGACYUIBRIDGE::s_vobj* window);
bool scj_sel_okay(LEGACYUIBRIDGE::s_vobj* window);
// Every controller as "%-5d %s" (number, name), sorted by number.
std::vector<ScjListEntry> BuildSignalControllerList(const CNetwork& network);
void SelectAllListEntries(LEGACYUIBRIDGE::s_vobj* window, bool select);

}  // namespace zolvan::evaluation
