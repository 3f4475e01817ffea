#pragma once
// CRecentFilesList: the recently used network files that the File menu
// offers, most recent first. Stored per user in the settings file under the
// key "Software\NTQ AG\ORVANE\ZOLVAN\<version number>" as the values
// RecentFiles0 (most recent) to RecentFiles7.
//
// Paths are compared with their case: on this platform two names that differ
// only in case are two files.

#include <cstddef>
#include <string>
#include <vector>

namespace zolvan::app {

inline constexpr std::size_t kMaxRecentFiles = 8;

class CRecentFilesList {
 public:
  // `settingsPath`: the settings file (the user's by default).
  explicit CRecentFilesList(std::string settingsPath = {});

  // Replaces the entries by the stored ones. Reading stops at the first
  // missing or over-long value; an empty value is skipped. When the key does
  // not exist the entries stay as they are.
  void Load();
  // Deletes every stored "RecentFiles" value, then stores the current entries
  // (at most 8, empty ones skipped, numbered without gaps from 0).
  void Save();
  // Puts `path` first and removes its other occurrences; at most 8 entries
  // remain. False for an empty path.
  bool AddFront(const std::wstring& path);
  // False for an index past the end.
  bool RemoveAt(std::size_t index);
  // The entry, or an empty path past the end.
  std::wstring GetAt(std::size_t index) const;
  std::size_t GetCount() const { return entries_.size(); }

  // The settings key: "Software\NTQ AG\ORVANE\ZOLVAN\600".
  const std::string& GetKeyPath() const { return keyPath_; }

 private:
  std::string settingsPath_;
  std::string keyPath_;
  std::vector<std::wstring> entries_;
};

// The process-wide list.
CRecentFilesList& GetRecentFilesList();

}  // namespace zolvan::app
