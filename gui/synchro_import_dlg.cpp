/*
 * Runs the dialog that collects a Synchro 7 export file and a target folder, and decides whether
 * an import may go ahead. RunSynchroImportDialog puts the caller's values into one shared state
 * object and creates the window. The window's events reach synchroImportEh, which changes that
 * state and destroys the window on an accepted OK or on Cancel. Once the pending events have been
 * processed, the state is copied back to the caller. As there is a single state object, two
 * dialogs must not run at the same time.
 */
#include "gui/synchro_import_dlg.h"

#include "core/exceptions.h"
#include "core/message.h"
#include "core/message_log.h"
#include "gui/caught_exception.h"
#include "platform/msgbus/question.h"
#include "platform/msgbus/translator.h"
#include "platform/ui/headless_requests.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace zolvan::gui {
namespace {

using LEGACYUIBRIDGE::CLegacyUiBridge;
using LEGACYUIBRIDGE::ControlKind;

constexpr const char* kModule = "SynchroImportDlg";
constexpr int kFileDialogFlags = 9;

// The event handler receives just a window and an event, so the paths and the outcome are kept
// here, between handler calls and until the caller reads them.
struct SynchroDialogState {
  std::wstring file;
  std::wstring folder;
  bool adaptive = false;
  bool accepted = false;
};

// The static object outlives each dialog, so values of an earlier run remain until
// RunSynchroImportDialog overwrites them.
SynchroDialogState& state() {
  static SynchroDialogState s;
  return s;
}

void reportError(const wchar_t* text) { LogWithPriority<ZMessaging::MessagePriority::Error>(text); }

std::filesystem::path fsPath(const std::wstring& path) { return std::filesystem::path(ZUtils::WideToFileName(path)); }

// The error-code overload turns a failed file query into false instead of an exception. A
// directory gives false too.
bool fileExists(const std::wstring& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(fsPath(path), error);
}

bool folderExists(const std::wstring& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(fsPath(path), error);
}

void showPaths(LEGACYUIBRIDGE::s_vobj* window) {
  CLegacyUiBridge::vobj_set_title(CLegacyUiBridge::win_get_ctl(window, kSynchroFileText), state().file.c_str());
  CLegacyUiBridge::vobj_set_title(CLegacyUiBridge::win_get_ctl(window, kSynchroFolderText), state().folder.c_str());
}

// A path that does not exist is removed from the state and not just from the display, so the
// caller gets an empty string back for it, even after Cancel.
void created(LEGACYUIBRIDGE::s_vobj* window) {
  const ZMessaging::Message0 caption(true, state().adaptive ? L"Synchro 7 Import Adaptiv" : L"Synchro 7 Import");
  CLegacyUiBridge::vobj_set_win_title(window, caption.Get());
  if (!fileExists(state().file)) state().file.clear();
  if (!folderExists(state().folder)) state().folder.clear();
  showPaths(window);
}

void browseFile(LEGACYUIBRIDGE::s_vobj* window) {
  const std::optional<std::wstring> file =
      ZUI::ChooseFile(Translator::GetTranslated(std::wstring(L"Select Synchro 7 File")), state().file,
                      L"Synchro 7 file|*.csv", kFileDialogFlags);
  // A dismissed chooser gives no value; the earlier path and its display then stay as they are.
  if (!file) return;
  state().file = *file;
  showPaths(window);
}

void browseFolder(LEGACYUIBRIDGE::s_vobj* window) {
  std::wstring start = state().folder.empty() ? ZUtils::GetWorkingDirectory() : state().folder;
  // The start folder is a local copy: if it is missing, the chooser is called with an empty start,
  // while the stored folder changes only after a choice.
  if (!folderExists(start)) {
    LogWithPriority<ZMessaging::MessagePriority::Error>(L"Path %s not found!", start);
    start.clear();
  }
  const std::optional<std::wstring> folder =
      ZUI::ChooseFolder(Translator::GetTranslated(std::wstring(L"Select Directory for ZOLVAN Files")), start);
  if (!folder) return;
  state().folder = *folder;
  showPaths(window);
}

// Whether the import would write over files of the folder: the network file
// it makes, or signal-control files (".rbc", as written, lower case).
bool targetFilesExist(const std::wstring& synchroFile, const std::wstring& folder) {
  // For "C:\in\Node1.csv" and the folder "D:\net" this gives "D:\net\Node1.inp". Only the last
  // extension is replaced, so "a.b.csv" becomes "a.b.inp".
  std::filesystem::path target = fsPath(folder) / fsPath(synchroFile).filename();
  target.replace_extension(".inp");
  std::error_code error;
  if (std::filesystem::exists(target, error)) return true;
  // Looks at the direct entries of the folder only. The error code is tested in the loop condition
  // because a failed step reports through it and does not throw.
  for (std::filesystem::directory_iterator it(fsPath(folder), error), end; !error && it != end; it.increment(error))
    if (it->path().extension() == ".rbc") return true;
  return false;
}

}  // namespace

// Emptiness is tested before existence because fileExists and folderExists also return false for
// an empty path, and the user would then read that a file is missing when none was named.
bool CheckSynchroImportPaths(const std::wstring& synchroFile, const std::wstring& folder) {
  if (synchroFile.empty()) {
    reportError(L"Keine Synchro 7 Datei angegeben.");
    return false;
  }
  if (folder.empty()) {
    reportError(L"Kein ZOLVAN-Datenverzeichnis angegeben!");
    return false;
  }
  if (!fileExists(synchroFile)) {
    reportError(L"Synchro 7 Datei existiert nicht.");
    return false;
  }
  if (!folderExists(folder)) {
    reportError(L"ZOLVAN-Datenverzeichnis existiert nicht.");
    return false;
  }
  // Comes last because it builds on both paths being present, and so that the user is not asked
  // about overwriting while an error is still open.
  if (targetFilesExist(synchroFile, folder)) {
    const ZMessaging::Message0 question(
        true,
        L"Some target files (e.g. input file, RBC files) already exist in the given ZOLVAN files path. These files "
        L"will be overwritten.\nContinue anyway?");
    if (!ZMessaging::PostAsk2(ZMessaging::Buttons::ContinueCancel, question)) return false;
  }
  return true;
}

// Returns 0 for every event, handled or not. Exceptions are caught and reported here so that none
// passes into the user-interface layer that calls the handler.
long synchroImportEh(LEGACYUIBRIDGE::s_vobj* window, LEGACYUIBRIDGE::s_event* event) {
  constexpr const char* kSignature = "long synchroImportEh(void *, LEGACYUIBRIDGE::s_event *)";
  try {
    if (!event) return 0;
    if (event->type == LEGACYUIBRIDGE::kEventCreated) {
      created(window);
    } else if (event->type == LEGACYUIBRIDGE::kEventControl) {
      switch (event->control.id) {
        case kSynchroOk:
          // When a check fails or the user does not continue, the window stays open and the paths
          // can be corrected.
          if (CheckSynchroImportPaths(state().file, state().folder)) {
            state().accepted = true;
            CLegacyUiBridge::vobj_destroy(window);
          }
          break;
        case kSynchroCancel:
          state().accepted = false;
          CLegacyUiBridge::vobj_destroy(window);
          break;
        case kSynchroBrowseFile: browseFile(window); break;
        case kSynchroBrowseFolder: browseFolder(window); break;
        default: break;
      }
    }
  } catch (...) {
    ReportCaughtException(kModule, __LINE__, kSignature);
  }
  return 0;
}

bool RunSynchroImportDialog(bool adaptive, std::wstring& synchroFile, std::wstring& folder) {
  // Remembered before the window opens and set again at the end, so a change of the working folder
  // in between does not reach the caller.
  const std::wstring workingDirectory = ZUtils::GetWorkingDirectory();
  state().adaptive = adaptive;
  // Must be reset on each run, since the static state may still hold true from the last one; a
  // window that goes away without OK then counts as not confirmed.
  state().accepted = false;
  state().file = synchroFile;
  state().folder = folder;
  LEGACYUIBRIDGE::RegisterDialogResource(
      kSynchroResource, {{kSynchroOk, ControlKind::Button}, {kSynchroCancel, ControlKind::Button},
                         {kSynchroBrowseFile, ControlKind::Button}, {kSynchroFileText, ControlKind::Text},
                         {kSynchroBrowseFolder, ControlKind::Button}, {kSynchroFolderText, ControlKind::Text}});
  CSynchroImportDlgUI dialog(&synchroImportEh);
  dialog.dlg_create_res(LEGACYUIBRIDGE::kWindowTypeDialog, kSynchroResource, nullptr, nullptr);
  CLegacyUiBridge::app_process_pending_events();
  // Read after the events have been processed, and regardless of the outcome, so callers must use
  // the return value to tell OK from Cancel.
  synchroFile = state().file;
  folder = state().folder;
  ZUtils::SetWorkingDirectory(workingDirectory);
  return state().accepted;
}

}  // namespace zolvan::gui
