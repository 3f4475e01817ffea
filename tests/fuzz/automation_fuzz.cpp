// Fuzz target of the automation command loop: any text given as command
// lines must be answered line by line, never crash the program and never
// hang it. Each input runs on a fresh copy of examples/corridor, loaded as a
// session would load it, in a temporary folder that also takes the message
// file and the settings file.
//
// Commands that would reach beyond that folder (loading or saving a file
// the input names, loading a library, writing results to another folder) or
// that run for minutes (a whole continuous run, a whole test run of the
// signal control test bench at real-time speed) are left out of the input
// here: they are the file tasks' and the run's to test, and the point is the
// command loop.

#include "entry/automation.h"
#include "simdata/records/reserve.h"
#include "run/run_init.h"
#include "run/run_control.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// Commands that read or write a path of the input, or run without end.
const std::set<std::string, std::less<>> kRefusedCommands = {
    "LoadNet",       "SaveNet",      "SaveNetAs",     "LoadLayout",           "SaveLayout",
    "LoadAnimation", "ImportANM",    "ImportSynchro", "RunContinuous",        "RunContinuousForward",
    "RunContinuousBackward",
    // The corridor's 600 s test run, at real-time speed: about a minute.
    "RunTestRun",
};

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Attributes that name folders, files or libraries.
bool namesAPath(std::string_view attribute) {
  return endsWith(attribute, "Dir") || endsWith(attribute, "Dll") || endsWith(attribute, "File") ||
         endsWith(attribute, "Path");
}

// Menu commands that run on (a whole continuous run, replay or test run) or
// write the corridor's files (Save, Save Layout As Default), by id.
const std::set<long long> kRefusedMenuCommands = {180002, 200007, 200008, 210001, 110003, 110013};

bool isRefusedMenuCommand(const std::string& word) {
  long long id = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), id);
  return error == std::errc() && end == word.data() + word.size() && kRefusedMenuCommands.count(id);
}

bool isRefused(const std::string& line) {
  const auto words = zolvan::app::SplitCommandWords(line);
  if (!words || words->empty()) return false;
  if (kRefusedCommands.count((*words)[0])) return true;
  if ((*words)[0] == "MenuCommand" && words->size() > 1 && isRefusedMenuCommand((*words)[1])) return true;
  return (*words)[0] == "AttValue" && words->size() > 4 && namesAPath((*words)[3]);
}

constexpr const char* kCorridor = "examples/corridor/corridor.inpx";

// The corridor of the source tree that holds this program's build folder.
fs::path findCorridor() {
  std::error_code ec;
  for (fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path(); !ec && !dir.empty();
       dir = dir.parent_path()) {
    if (fs::exists(dir / kCorridor)) return dir / kCorridor;
    if (dir == dir.root_path()) break;
  }
  std::fprintf(stderr, "automation_fuzz: %s not found above the program's folder\n", kCorridor);
  std::abort();
}

// The folder every input runs in, made once per process.
const fs::path& workFolder() {
  static const fs::path folder = [] {
    const fs::path corridor = findCorridor();
    std::string pattern = (fs::temp_directory_path() / "zolvan-automation-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const fs::path made(pattern);
    fs::copy_file(corridor, made / "corridor.inpx");
    setenv("TMPDIR", made.c_str(), 1);
    setenv("XDG_CONFIG_HOME", made.c_str(), 1);
    // As the program does at its end: the run data and the reserves go with
    // the network, so that the leak check at exit sees only real leaks.
    std::atexit([] { zolvan::run::FreeNetworkData(); });
    return made;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& folder = workFolder();
  fs::current_path(folder);
  std::string script = "LoadNet \"" + (folder / "corridor.inpx").string() + "\"\n";
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string line; std::getline(input, line);)
    if (!isRefused(line)) script += line + '\n';
  std::istringstream in(script);
  std::ostringstream out;
  zolvan::app::RunAutomation(in, out);
  // The session ends its run; nothing may be left running for the next input.
  if (zolvan::run::IsSimulationRunning()) std::abort();
  // The reserves keep released elements for the next run in nodes of the
  // scalable allocator, which the per-input leak check cannot see into; they
  // go here as they go at the program's end, so it sees only real leaks.
  zolvan::kernel::FreeReservePools();
  return 0;
}
