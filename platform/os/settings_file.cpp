/*
 * Keeps grouped text settings in memory and moves them to and from a text file. Load and Save do
 * the file work; the other methods read or change the map keys_, so a change reaches the disk only
 * with the next Save. Escaping on the way out and unescaping on the way in keep each value on one
 * line. Both map levels are sorted, so equal settings give equal text.
 */
#include "platform/os/settings_file.h"

#include "platform/os/atomic_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ZOs {
namespace {

constexpr const char* kProgramFolder = "zolvan";
constexpr const char* kSettingsFileName = "settings.ini";

// Doubling the backslash keeps C:\new, written as C:\\new, from coming back with a line feed in
// it. Carriage returns are escaped because Load strips one from the end of a line.
std::string escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Undoes escape in one pass from the left. An unknown escape loses its backslash (\t gives t),
// while a single backslash at the very end is kept.
std::string unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

}  // namespace

std::string GetUserConfigDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A variable that is set but empty counts as unset, so the search goes on to HOME.
  if (xdg != nullptr && *xdg != '\0') {
    return std::string(xdg) + "/" + kProgramFolder;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    return std::string(home) + "/.config/" + kProgramFolder;
  }
  return {};
}

std::string SettingsFile::DefaultPath() {
  const std::string folder = GetUserConfigDirectory();
  return folder.empty() ? std::string() : folder + "/" + kSettingsFileName;
}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

bool SettingsFile::Load() {
  // Cleared before the checks, so a failed load leaves no earlier settings behind.
  keys_.clear();
  if (path_.empty()) {
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec)) {
    return true;
  }
  // Only a file: a named pipe would block the start for ever, a device
  // such as /dev/zero would be read without end.
  if (!std::filesystem::is_regular_file(path_, ec)) {
    return false;
  }
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    return false;
  }
  std::string line;
  std::map<std::string, std::string>* current = nullptr;
  while (std::getline(in, line)) {
    // Lets files with CRLF line ends load as well.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // The key is made even when no value follows, so empty keys survive a save and a load. A
      // repeated heading adds to the same key, where a later value of the same name wins.
      current = &keys_[line.substr(1, line.size() - 2)];
      continue;
    }
    // The first equals sign splits the line: a=b=c gives the name a and the value b=c.
    const std::size_t equals = line.find('=');
    if (current == nullptr || equals == std::string::npos || equals == 0) {
      continue;
    }
    (*current)[line.substr(0, equals)] = unescape(line.substr(equals + 1));
  }
  return true;
}

bool SettingsFile::Save() const {
  if (path_.empty()) {
    return false;
  }
  const std::filesystem::path target(path_);
  std::error_code ec;
  if (target.has_parent_path()) {
    // A folder that could not be made shows up as a failed write below.
    std::filesystem::create_directories(target.parent_path(), ec);
  }
  std::ostringstream text;
  for (const auto& [key, values] : keys_) {
    text << '[' << key << "]\n";
    for (const auto& [name, value] : values) {
      text << name << '=' << escape(value) << '\n';
    }
  }
  return WriteFileAtomically(path_, text.str()).empty();
}

bool SettingsFile::HasKey(const std::string& key) const { return keys_.count(key) != 0; }

void SettingsFile::CreateKey(const std::string& key) { keys_[key]; }

std::optional<std::string> SettingsFile::Get(const std::string& key, const std::string& name) const {
  const auto k = keys_.find(key);
  if (k == keys_.end()) {
    return std::nullopt;
  }
  const auto v = k->second.find(name);
  if (v == k->second.end()) {
    return std::nullopt;
  }
  return v->second;
}

void SettingsFile::Set(const std::string& key, const std::string& name, const std::string& value) {
  keys_[key][name] = value;
}

bool SettingsFile::Remove(const std::string& key, const std::string& name) {
  const auto k = keys_.find(key);
  return k != keys_.end() && k->second.erase(name) != 0;
}

std::vector<std::string> SettingsFile::GetNames(const std::string& key) const {
  std::vector<std::string> names;
  const auto k = keys_.find(key);
  if (k != keys_.end()) {
    for (const auto& [name, value] : k->second) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace ZOs
