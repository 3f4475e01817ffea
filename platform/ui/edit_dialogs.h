#pragma once
// The edit dialogs of network objects, headless. A dialog edits one object
// while its caller holds a transaction open: the changes the user makes are
// undoable commands on the network, which the caller keeps or takes back as a
// whole.
//
// Nothing is drawn. Each dialog is recorded as a request (ZUI::HeadlessUi)
// and played by the installed player, which stands for the user: it changes
// the object through the network's commands and answers. Without a player
// the request's answer decides: confirmed is OK, anything else Cancel.

#include <cstdint>
#include <functional>
#include <string>

class CNetwork;
class CNetObjectBase;

namespace ZUI {

// How the user closed an edit dialog. OK and "OK, then show the list"
// accept; every other value rejects.
using EditDialogResult = int;
inline constexpr EditDialogResult kEditDialogOk = 0;
inline constexpr EditDialogResult kEditDialogCancel = 1;
inline constexpr EditDialogResult kEditDialogOkShowList = 2;

inline bool IsEditDialogAccepted(EditDialogResult result) {
  return result == kEditDialogOk || result == kEditDialogOkShowList;
}

using EditDialogPlayer = std::function<EditDialogResult(CNetwork& network, CNetObjectBase& object)>;
// Installs `player` (empty: none) and returns the one before.
EditDialogPlayer SetEditDialogPlayer(EditDialogPlayer player);

// Shows the edit dialog of `object`, of the type the user knows as
// `typeName`, and returns when it is closed. Recorded as the dialog
// "Edit <typeName>" with the object's key as argument.
EditDialogResult ShowEditDialog(CNetwork& network, CNetObjectBase& object, const std::wstring& typeName);

// Opens the list window of the type `typeNumber` with the new object
// `object` selected; recorded as a list window with the detail "after
// creation". Always true.
bool ShowListForObjectAfterCreation(CNetwork& network, int32_t typeNumber, void* object);

}  // namespace ZUI
