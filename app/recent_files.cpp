/*
 * Keeps a list of file paths in memory and mirrors it to numbered values in a settings file.
 * AddFront and RemoveAt change memory only; the stored list changes when Save runs. A successful
 * Load replaces the list in memory, so edits not yet saved are lost. Nothing here locks, so
 * callers on several threads must take turns.
 */
#include "app/recent_files.h"

#include "services/version_texts.h"
#include "core/message.h"
#include "core/message_log.h"
#include "platform/os/settings_file.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>

namespace zolvan::app {
namespace {

constexpr const char* kValuePrefix = "RecentFiles";
// A stored path (two bytes per character plus the terminating zero) may take
// at most this many bytes; a longer value ends the reading.
constexpr std::size_t kMaxValueBytes = 509;
constexpr std::size_t kBytesPerCharacter = 2;

std::string valueName(std::size_t index) { return kValuePrefix + std::to_string(index); }

}  // namespace

CRecentFilesList::CRecentFilesList(std::string settingsPath)
    : settingsPath_(settingsPath.empty() ? ZOs::SettingsFile::DefaultPath() : std::move(settingsPath)),
      keyPath_("Software\\NTQ AG\\ORVANE\\ZOLVAN\\" + std::to_string(GetVersionNumber())) {}

void CRecentFilesList::Load() {
  ZOs::SettingsFile file(settingsPath_);
  if (!file.Load() || !file.HasKey(keyPath_)) {
    LogSystem(L"Registry key HKEY_CURRENT_USER\\%s could not be opened.", keyPath_);
    return;
  }
  LogDebug(L"Registry key HKEY_CURRENT_USER\\%s opened successfully.", keyPath_);
  std::vector<std::wstring> loaded;
  loaded.reserve(kMaxRecentFiles);
  for (std::size_t i = 0; i < kMaxRecentFiles; ++i) {
    const auto value = file.Get(keyPath_, valueName(i));
    if (!value) {
      break;
    }
    std::wstring path = ZUtils::Utf8ToWide(*value);
    // The count includes the terminating zero: 253 characters take 508 bytes and fit, 254 take 510
    // and end the reading.
    if ((path.size() + 1) * kBytesPerCharacter > kMaxValueBytes) {
      break;
    }
    if (!path.empty()) {
      loaded.push_back(std::move(path));
    }
  }
  entries_ = std::move(loaded);
}

void CRecentFilesList::Save() {
  ZOs::SettingsFile file(settingsPath_);
  if (!file.Load()) {
    return;
  }
  // Old values go first: if the list shrank from 5 entries to 3, RecentFiles3 and RecentFiles4
  // would otherwise be loaded again.
  for (const std::string& name : file.GetNames(keyPath_)) {
    if (name.rfind(kValuePrefix, 0) == 0) {
      file.Remove(keyPath_, name);
    }
  }
  file.CreateKey(keyPath_);
  std::size_t written = 0;
  for (std::size_t i = 0; i < std::min(entries_.size(), kMaxRecentFiles); ++i) {
    if (entries_[i].empty()) {
      continue;
    }
    // The number advances only when a value is written, since Load stops at the first gap.
    file.Set(keyPath_, valueName(written++), ZUtils::WideToUtf8(entries_[i]));
  }
  file.Save();
}

bool CRecentFilesList::AddFront(const std::wstring& path) {
  if (path.empty()) {
    return false;
  }
  // The new list is built apart, so `path` may refer to an entry of the old one. With 8 other
  // entries present, the first 7 follow it and the last drops off.
  std::vector<std::wstring> list{path};
  for (const std::wstring& entry : entries_) {
    if (list.size() >= kMaxRecentFiles) {
      break;
    }
    if (entry != path) {
      list.push_back(entry);
    }
  }
  entries_ = std::move(list);
  return true;
}

bool CRecentFilesList::RemoveAt(std::size_t index) {
  if (index >= entries_.size()) {
    return false;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

std::wstring CRecentFilesList::GetAt(std::size_t index) const {
  return index < entries_.size() ? entries_[index] : std::wstring();
}

CRecentFilesList& GetRecentFilesList() {
  static CRecentFilesList list;
  return list;
}

}  // namespace zolvan::app
