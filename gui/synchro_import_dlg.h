#pragma once
// The dialog before an import from a Synchro 7 export: the user names the
// export file (".csv") and the folder that receives the generated network
// and signal-control files. OK checks both and asks before files in the
// folder would be overwritten; Cancel leaves. Paths chosen with the browse
// buttons reach the caller also after Cancel.

#include "platform/ui/legacy_ui_bridge.h"

#include <string>

namespace zolvan::gui {

inline constexpr int32_t kSynchroResource = 0;
inline constexpr int32_t kSynchroOk = 2;
inline constexpr int32_t kSynchroCancel = 3;
inline constexpr int32_t kSynchroBrowseFile = 4;
inline constexpr int32_t kSynchroFileText = 5;
inline constexpr int32_t kSynchroBrowseFolder = 6;
inline constexpr int32_t kSynchroFolderText = 7;

class CSynchroImportDlgUI : public LEGACYUIBRIDGE::CLegacyUiBridge {
 public:
  using CLegacyUiBridge::CLegacyUiBridge;
};

// Runs the dialog modally with the caller's file and folder, which hold the
// dialog's values afterwards; true when the user confirmed and the checks
// passed. The working folder is as it was before.
bool RunSynchroImportDialog(bool adaptive, std::wstring& synchroFile, std::wstring& folder);
long synchroImportEh(LEGACYUIBRIDGE::s_vobj* window, LEGACYUIBRIDGE::s_event* event);
// The checks of OK, in order; the first that fails is reported as an error:
// no file, no folder, the file missing, the folder missing; then a question
// when the folder already holds the target network file (the file's name
// with ".inp") or any ".rbc" file. False when a check fails or the user
// does not continue.
bool CheckSynchroImportPaths(const std::wstring& synchroFile, const std::wstring& folder);

}  // namespace zolvan::gui
