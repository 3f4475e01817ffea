#include "c2x/application_startup.h"

#include "core/message_log.h"
#include "platform/zutils/text_conversion.h"

#include <boost/program_options.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zolvan::c2x {
namespace {

namespace po = boost::program_options;

constexpr std::chrono::milliseconds kReapPoll{10};

std::wstring wide(const std::string& text) { return ZUtils::Utf8ToWide(text); }

[[noreturn]] void cannotStart(const std::string& why) {
  LogNote(L"C2X: Cannot start C2X-application process.");
  if (!why.empty()) LogNote(L"C2X: %s", wide(why));
  throw std::runtime_error("ApplicationStartup::ApplicationStartup: CreateProcess() failed.");
}

// Waits up to `limit` for the process to end; true when it did (reaped).
bool reapWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(kReapPoll);
  }
}

}  // namespace

std::string ReadC2XCommandLine(const std::filesystem::path& folder) {
  std::ifstream file(folder / kC2XIniName);
  if (!file) {
    LogNote(L"Config file c2x.ini not found in inp directory.");
    return {};
  }
  po::options_description options;
  options.add_options()("cmdline", po::value<std::string>());
  try {
    po::variables_map values;
    po::store(po::parse_config_file(file, options), values);
    return values.count("cmdline") ? values["cmdline"].as<std::string>() : std::string();
  } catch (const std::exception& e) {
    LogNote(L"Error reading c2x.ini.");
    LogNote(L"C2X: %s", wide(e.what()));
    return {};
  }
}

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

ApplicationStartup::ApplicationStartup(const std::filesystem::path& folder) {
  std::vector<std::string> arguments = SplitCommandLine(ReadC2XCommandLine(folder));
  if (arguments.empty()) cannotStart({});
  const bool search = arguments[0].find('/') == std::string::npos;
  if (!search) {
    std::filesystem::path program(arguments[0]);
    if (program.is_relative() && !folder.empty()) program = folder / program;
    arguments[0] = program.lexically_normal().string();
  }
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The simulator's standard input and output belong to the automation session.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const int result = search ? ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ)
                            : ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    pid_ = -1;
    cannotStart(arguments[0] + ": " + std::strerror(result));
  }
  std::string line;
  for (const std::string& a : arguments) line += (line.empty() ? "" : " ") + a;
  LogNote(L"C2X: started the C2X application (process %d) in %s: %s", static_cast<int>(pid_),
          wide(folder.string()), wide(line));
}

bool ApplicationStartup::HasEnded() {
  if (pid_ < 0 || reaped_) return true;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_ || (done < 0 && errno != EINTR)) reaped_ = true;
  return reaped_;
}

ApplicationStartup::~ApplicationStartup() {
  if (pid_ < 0 || reaped_) return;
  if (reapWithin(pid_, kApplicationEndGrace)) return;
  ::kill(pid_, SIGTERM);
  if (reapWithin(pid_, kApplicationTermGrace)) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace zolvan::c2x
