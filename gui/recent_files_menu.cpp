/*
 * Keeps the menu's recent-file entries in step with the stored list and opens the file behind a
 * chosen entry. Command ids map to list positions by their distance from the first id, so the menu
 * must be rebuilt whenever the list changes; adding and removing both do so.
 */
#include "gui/recent_files_menu.h"

#include "app/recent_files.h"
#include "services/version_texts.h"
#include "core/message_factory.h"
#include "core/message_log.h"
#include "gui/command_ids.h"
#include "gui/main_window.h"
#include "gui/project.h"
#include "platform/ui/main_window_ui.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/shorten_filename.h"
#include "platform/zutils/text_conversion.h"

#include <cstddef>

namespace zolvan::gui {
namespace {
constexpr std::size_t kLabelPathLength = 30;
}

void update_recent_files_menu() {
  LogDebug(L"UpdateRecentFilesMenu");
  CHauptfensterUI* window = CMainWindow::MainWindowUI();
  if (!window) return;
  window->BeginUpdate();
  // Old entries go first, so that a shorter list leaves no label whose id no longer has a path.
  window->LetzteDateienLoeschen();
  const app::CRecentFilesList& list = app::GetRecentFilesList();
  for (std::size_t k = 0; k < list.GetCount(); ++k) {
    const std::wstring path = ZUtils::ShortenFilename(list.GetAt(k), kLabelPathLength);
    const auto label = ZMessaging::MakeUntranslatedMessage(L"%d %s", static_cast<unsigned int>(k + 1), path.c_str());
    window->LetzteDateienEinfuegen(label.Get(), kFirstRecentFileId + static_cast<int32_t>(k));
  }
  window->EndUpdate();
}

void add_recent_file(const std::wstring& path) {
  app::CRecentFilesList& list = app::GetRecentFilesList();
  list.Load();
  list.AddFront(path);
  update_recent_files_menu();
  list.Save();
}

void open_recent_file(int32_t id) {
  if (!frag_den_dau(true, false)) return;
  app::CRecentFilesList& list = app::GetRecentFilesList();
  // 119901, the anchor, lies before the first entry: as an unsigned index
  // it is past the end like any id without an entry.
  const auto index = static_cast<std::size_t>(static_cast<uint32_t>(id - kFirstRecentFileId));
  const std::wstring path = list.GetAt(index);
  if (path.empty()) return;
  const ZUtils::FilePath file(path);
  const std::wstring folder = file.GetFullPath(true);
  // Folder and prefix are kept here because load_network_file runs after both have been changed,
  // and its own restore would only bring back the new values.
  const std::wstring previousFolder = ZUtils::GetWorkingDirectory();
  const std::string previousPrefix = app::GetInputPrefix();
  if (ZUtils::SetWorkingDirectory(folder)) {
    app::SetInputPrefix(ZUtils::WideToFileName(file.GetFileName()));
    // After a success the list must not be touched by `index` any more: load_network_file may have
    // moved the path to the front through add_recent_file.
    if (load_network_file(L"", file.GetFileNameWithExtension())) return;
    // The current network keeps its name and folder: a later save must not
    // go to the file that failed.
    ZUtils::SetWorkingDirectory(previousFolder);
    app::SetInputPrefix(previousPrefix);
  } else {
    LogError(L"Directory \"%s\"\nnot found.", folder);
  }
  list.RemoveAt(index);
  list.Save();
  update_recent_files_menu();
}

}  // namespace zolvan::gui
