#pragma once
// Small helpers shared by the application tests: a fresh temporary folder,
// reading a whole file, running the program binary, and the text of the
// error a client call raises.

#include "entry/automation.h"
#include "app/com_exception.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace zolvan::app::testing {

// The answer lines of an automation session that reads `script`; the
// session's exit code goes to `exitCode` when given.
inline std::vector<std::string> AutomationAnswers(const std::string& script, int* exitCode = nullptr) {
  std::istringstream in(script);
  std::ostringstream out;
  const int code = RunAutomation(in, out);
  if (exitCode) *exitCode = code;
  std::vector<std::string> answers;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) answers.push_back(line);
  return answers;
}

// A temporary folder removed at the end of the scope.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zolvan_app_test_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes `folder` the working folder for the scope.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedWorkingFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

// The text of the client error `call` raises; empty when it raises none.
inline std::string ComErrorText(const std::function<void()>& call) {
  try {
    call();
  } catch (const CCOMException& e) {
    return e.Text();
  }
  return {};
}

}  // namespace zolvan::app::testing
