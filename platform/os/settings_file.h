#pragma once
// SettingsFile: the per-user settings store that stands in for the system
// registry. Settings are grouped in keys (a key path such as
// "Software\NTQ AG\ORVANE\ZOLVAN\600"), each holding named text values.
//
// The file lives in the user's configuration folder ($XDG_CONFIG_HOME/zolvan,
// else ~/.config/zolvan) and is plain UTF-8 text:
//
//   [Software\NTQ AG\ORVANE\ZOLVAN\600]
//   RecentFiles0=/home/me/net.inpx
//
// Values keep line feeds and backslashes escaped ("\n", "\\"), so any text
// reads back unchanged. Saving writes a temporary file beside the target and
// renames it over the target, so a failed save never loses the old settings.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ZOs {

// $XDG_CONFIG_HOME/zolvan, else $HOME/.config/zolvan; empty when neither
// variable is set.
std::string GetUserConfigDirectory();

class SettingsFile {
 public:
  // The settings file of the user: GetUserConfigDirectory() + "/settings.ini"
  // (empty when there is no configuration folder).
  static std::string DefaultPath();

  explicit SettingsFile(std::string path = DefaultPath());

  const std::string& GetPath() const { return path_; }

  // Replaces the contents by those of the file. A missing file gives empty
  // settings and true; false when the file exists but cannot be read or is
  // not a regular file (a folder, a named pipe, a device). Lines that are
  // neither a key, a value nor empty are skipped.
  bool Load();
  // Writes all keys, creating the folder when needed; false when the file
  // cannot be written (the old file is then left as it was).
  bool Save() const;

  bool HasKey(const std::string& key) const;
  // Creates an empty key (as opening a registry key for writing does).
  void CreateKey(const std::string& key);
  std::optional<std::string> Get(const std::string& key, const std::string& name) const;
  // Creates the key when needed.
  void Set(const std::string& key, const std::string& name, const std::string& value);
  // False when the value did not exist.
  bool Remove(const std::string& key, const std::string& name);
  // The value names of a key, in name order; empty for a missing key.
  std::vector<std::string> GetNames(const std::string& key) const;

 private:
  std::string path_;
  std::map<std::string, std::map<std::string, std::string>> keys_;
};

}  // namespace ZOs
