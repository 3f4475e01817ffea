/*
 * Reads the C2X application's command line and port from c2x.ini, starts that program as a child
 * process and ends it again on destruction. Reading does not throw on a bad file: the reason
 * travels in the settings' problem text, and the ApplicationStartup constructor throws it when
 * there is no command line to run. The constructor splits the line into words, looks for the
 * program and spawns it with the port in its environment. HasEnded and the destructor share pid_
 * and reaped_, so that a process already waited for is neither waited for nor signalled again.
 */
#include "c2x/application_startup.h"

#include "core/message_log.h"
#include "platform/os/module_search.h"
#include "platform/zutils/text_conversion.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace zolvan::c2x {
namespace {

constexpr std::chrono::milliseconds kReapPoll{10};
constexpr unsigned long kLargestPort = 65535;

std::wstring wide(const std::string& text) { return ZUtils::Utf8ToWide(text); }

[[noreturn]] void cannotStart(const std::string& why) {
  LogNote(L"C2X: Cannot start C2X-application process.");
  LogNote(L"C2X: %s", wide(why));
  throw std::runtime_error(why);
}

// Waits up to `limit` for the process to end; its status when it did (it
// is reaped then).
std::optional<int> reapWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    // An error other than an interruption, such as no child of that number, counts as ended with
    // status 0, so the caller does not go on to signal the number.
    if (done < 0 && errno != EINTR) return 0;
    // Checked after waitpid, so even a limit of zero looks at the process once.
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kReapPoll);
  }
}

std::string trimmed(const std::string& text) {
  // The carriage return is among the blanks so that files with Windows line ends read the same.
  constexpr const char* kBlanks = " \t\r";
  const std::size_t first = text.find_first_not_of(kBlanks);
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The port of c2x.ini's "port" value; false when it is no port.
bool portOf(const std::string& text, std::uint16_t& port) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  // strtoul by itself would skip leading blanks and accept a sign, hence the test of the first
  // character. "80x" fails because the end pointer stops at the x, and "65536" fails on the range.
  if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || value < 1 ||
      value > kLargestPort)
    return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

// The simulator's environment with the application's port in it.
std::vector<std::string> environmentWithPort(std::uint16_t port) {
  // With the equals sign in the prefix, a variable whose name merely begins like this one is kept.
  // An inherited entry for the port is dropped, so the child sees one value.
  const std::string prefix = std::string(kC2XPortVariable) + "=";
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e)
    if (std::string_view(*e).rfind(prefix, 0) != 0) entries.emplace_back(*e);
  entries.push_back(prefix + std::to_string(port));
  return entries;
}

bool isFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

C2XSettings ReadC2XSettings(const std::filesystem::path& folder) {
  C2XSettings settings;
  std::ifstream file(folder / kC2XIniName);
  if (!file) {
    LogNote(L"Config file c2x.ini not found in inp directory.");
    settings.problem = "there is no " + std::string(kC2XIniName) + " in " + folder.string();
    return settings;
  }
  return ParseC2XSettings(file, (folder / kC2XIniName).string());
}

C2XSettings ParseC2XSettings(std::istream& text, const std::string& name) {
  C2XSettings settings;
  try {
    bool haveCommandLine = false;
    bool havePort = false;
    std::string section;
    std::string line;
    for (int number = 1; std::getline(text, line); ++number) {
      const std::string where = "line " + std::to_string(number) + ": ";
      // A # starts a comment anywhere in the line, even between quotes, so no value can contain
      // one.
      const std::string content = trimmed(line.substr(0, line.find('#')));
      if (content.empty()) continue;
      if (content.front() == '[') {
        if (content.back() != ']') throw std::runtime_error(where + "a section without its closing bracket");
        // The section becomes a prefix of the key: port under [net] turns into net.port, which is
        // refused below. Both accepted keys must therefore stand before the first section.
        section = trimmed(content.substr(1, content.size() - 2)) + ".";
        continue;
      }
      const std::size_t equals = content.find('=');
      const std::string key = section + trimmed(content.substr(0, equals));
      // This test has to precede the value: without an equals sign, equals + 1 would wrap to 0 and
      // the whole line would be taken as the value.
      if (equals == std::string::npos || key == section)
        throw std::runtime_error(where + "no \"key = value\"");
      const std::string value = trimmed(content.substr(equals + 1));
      bool& seen = key == "cmdline" ? haveCommandLine : havePort;
      if (key != "cmdline" && key != "port") throw std::runtime_error(where + "the key \"" + key + "\" is none of c2x.ini's");
      if (seen) throw std::runtime_error(where + "the key \"" + key + "\" a second time");
      seen = true;
      if (key == "cmdline") settings.commandLine = value;
      else if (!portOf(value, settings.port))
        throw std::runtime_error(where + "the port \"" + value + "\" is no number from 1 to " +
                                 std::to_string(kLargestPort));
    }
  } catch (const std::exception& e) {
    LogNote(L"Error reading c2x.ini.");
    LogNote(L"C2X: %s", wide(e.what()));
    // A fresh object drops whatever was read before the bad line, so the caller never gets half a
    // file.
    C2XSettings none;
    none.problem = name + ": " + e.what();
    return none;
  }
  return settings;
}

// Quotes group characters and are removed, and there is no escape character: "a b"c d gives the
// words a bc and d. A pair of quotes with nothing between them gives an empty word, and an
// unclosed quote runs to the end of the line.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// An empty result tells the caller to search PATH. A word with a slash is never searched there: if
// no file is found, it is returned unchanged.
std::filesystem::path FindC2XProgram(const std::string& word, const std::filesystem::path& folder) {
  if (word.empty()) return {};
  std::error_code error;
  // The child changes to the network's folder before it executes the program, so a path relative
  // to the simulator's folder would no longer lead there.
  const std::filesystem::path absoluteFolder = folder.empty() ? folder : std::filesystem::absolute(folder, error);
  const std::filesystem::path found = ZOs::FindModuleFile(std::filesystem::path(word), absoluteFolder);
  if (word.find('/') != std::string::npos) return found.empty() ? std::filesystem::path(word) : found;
  // A bare name that is no file of the network's or the modules' names a
  // program of the system, found through PATH.
  return isFile(found) ? found : std::filesystem::path();
}

ApplicationStartup::ApplicationStartup(const std::filesystem::path& folder, const C2XSettings& settings) {
  std::vector<std::string> arguments = SplitCommandLine(settings.commandLine);
  if (arguments.empty())
    cannotStart(!settings.problem.empty() ? settings.problem
                                          : (folder / kC2XIniName).string() +
                                                " names no C2X application (cmdline = PROGRAM ARGUMENTS...)");
  // Copied because arguments[0] may be replaced by the found path, while the error text names the
  // word from the file.
  const std::string named = arguments[0];
  const std::filesystem::path program = FindC2XProgram(named, folder);
  const bool search = program.empty();
  if (!search) arguments[0] = program.lexically_normal().string();
  std::vector<char*> argv;
  // These pointers lead into the strings of arguments, which must not change until the spawn call
  // has returned; the same holds for environment below.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = environmentWithPort(settings.port);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The simulator's standard input and output belong to the automation session.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // What the application prints goes to the simulator's error output.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // Both calls return the error number instead of setting errno, so the message is made from
  // result.
  const int result = search ? ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data())
                            : ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    pid_ = -1;
    const std::string where = search ? "found in no folder of the network, the modules or PATH"
                                     : std::string("as ") + arguments[0];
    cannotStart("Cannot start the C2X application \"" + named + "\" (" + where + "): " + std::strerror(result));
  }
  std::string line;
  for (const std::string& a : arguments) line += (line.empty() ? "" : " ") + a;
  LogNote(L"C2X: started the C2X application (process %d) in %s on port %d: %s", static_cast<int>(pid_),
          wide(folder.string()), static_cast<int>(settings.port), wide(line));
}

void ApplicationStartup::reaped(int status) {
  reaped_ = true;
  if (WIFEXITED(status))
    endText_ = "exit code " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    endText_ = "signal " + std::to_string(WTERMSIG(status));
  else
    endText_ = "ended";
}

bool ApplicationStartup::HasEnded() {
  if (pid_ < 0 || reaped_) return true;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) reaped(status);
  else if (done < 0 && errno != EINTR) reaped(0);
  return reaped_;
}

// Gives the process time to end by itself, then asks with SIGTERM, then kills it; this can block
// for both grace periods. reapWithin's result is tested for presence, so an exit status of 0 also
// counts as ended.
ApplicationStartup::~ApplicationStartup() {
  if (pid_ < 0 || reaped_) return;
  if (reapWithin(pid_, kApplicationEndGrace)) return;
  ::kill(pid_, SIGTERM);
  if (reapWithin(pid_, kApplicationTermGrace)) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // Waits without a limit, since SIGKILL cannot be caught, and repeats after an interruption so
  // that no zombie process remains.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace zolvan::c2x
