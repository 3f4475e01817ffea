#pragma once
// The fixed-time signal program file, read by the fixed-time controller
// library and by the signal GUI-data library. The format is described at the
// top of fixed_time_controller.cpp. Header-only: each library compiles its
// own copy.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace zolvan::modules {

inline constexpr double kShortestCycleS = 1.0;
inline constexpr double kLongestCycleS = 86400.0;
inline constexpr double kHighestPort = 9999.0;

struct SignalGroupProgram {
  double greenStartS = 0.0;  // cycle second at which the group turns green
  double greenEndS = 0.0;    // cycle second at which green ends and amber begins
  double amberS = 0.0;
  double redAmberS = 0.0;    // shown right before green starts
  double minGreenS = 0.0;
  double minRedS = 0.0;
  // A detector port (1 to 9999) whose call the group's green waits for; 0:
  // the group is green in every cycle.
  int32_t callPort = 0;
};

struct SignalProgram {
  double cycleS = 0.0;
  double offsetS = 0.0;
  std::map<int32_t, SignalGroupProgram> groups;  // by group number
};

// Reads `path` into `program`. False with `error` naming the file, the line
// and what is wrong when the file cannot be read or does not follow the
// format. A UTF-8 byte-order mark and CR LF line ends are read.
// With `detectorExists`, a group that calls a detector the controller (number
// `controllerNo`) does not have is refused: its green could never come.
inline bool ReadSignalProgramFile(const std::string& path, SignalProgram& program, std::string& error,
                                  const std::function<bool(int32_t port)>& detectorExists = {},
                                  int32_t controllerNo = 0) {
  // Only a regular file: opening a named pipe would wait for a writer forever.
  std::error_code notRegular;
  if (!std::filesystem::is_regular_file(path, notRegular)) {
    error = "cannot open " + path + (std::filesystem::exists(path, notRegular) ? ": it is no regular file" : "");
    return false;
  }
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  program = SignalProgram{};
  bool haveCycle = false;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    // Editors on other systems start a UTF-8 file with a byte-order mark.
    if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    const std::string where = path + ", line " + std::to_string(lineNo) + ": ";
    if (keyword == "cycle") {
      // One controller step is a second: a shorter cycle would leave every
      // group red, and one beyond a day is no signal program.
      if (!(words >> program.cycleS) || !(program.cycleS >= kShortestCycleS && program.cycleS <= kLongestCycleS)) {
        error = where + "cycle needs a time from 1 to 86400 s";
        return false;
      }
      haveCycle = true;
    } else if (keyword == "offset") {
      if (!(words >> program.offsetS) || !(program.offsetS >= 0 && program.offsetS <= kLongestCycleS)) {
        error = where + "offset needs a time from 0 to 86400 s";
        return false;
      }
    } else if (keyword == "group") {
      int32_t number = 0;
      std::string green;
      SignalGroupProgram g;
      if (!(words >> number) || number < 1 || !(words >> green) || green != "green" ||
          !(words >> g.greenStartS >> g.greenEndS)) {
        error = where + "expected: group <number> green <start> <end> ...";
        return false;
      }
      std::string name;
      while (words >> name) {
        double value = 0.0;
        if (!(words >> value) || !(value >= 0 && value <= kLongestCycleS)) {
          error = where + name + (name == "call" ? " needs a detector number from 1 to 9999" : " needs a time from 0 to 86400 s");
          return false;
        }
        if (name == "call") {
          if (!(value >= 1 && value <= kHighestPort && value == std::floor(value))) {
            error = where + "call needs a detector number from 1 to 9999";
            return false;
          }
          g.callPort = static_cast<int32_t>(value);
          if (detectorExists && !detectorExists(g.callPort)) {
            error = where + "call " + std::to_string(g.callPort) + ": signal controller " +
                    std::to_string(controllerNo) + " has no detector " + std::to_string(g.callPort);
            return false;
          }
        } else if (name == "amber") g.amberS = value;
        else if (name == "redamber") g.redAmberS = value;
        else if (name == "mingreen") g.minGreenS = value;
        else if (name == "minred") g.minRedS = value;
        else {
          error = where + "unknown group value " + name;
          return false;
        }
      }
      if (!program.groups.emplace(number, g).second) {
        error = where + "group " + std::to_string(number) + " given twice";
        return false;
      }
    } else {
      error = where + "unknown keyword " + keyword;
      return false;
    }
  }
  if (!haveCycle) {
    error = path + ": no cycle line";
    return false;
  }
  for (const auto& [number, g] : program.groups) {
    const std::string group = path + ": group " + std::to_string(number);
    if (!(g.greenStartS >= 0 && g.greenStartS <= program.cycleS && g.greenEndS >= 0 &&
          g.greenEndS <= program.cycleS)) {
      error = group + " has green times outside the cycle";
      return false;
    }
    // A transition or minimum time longer than the cycle cannot be shown
    // within it.
    const std::pair<const char*, double> times[] = {
        {"amber", g.amberS}, {"redamber", g.redAmberS}, {"mingreen", g.minGreenS}, {"minred", g.minRedS}};
    for (const auto& [name, seconds] : times) {
      if (seconds > program.cycleS) {
        std::ostringstream text;
        text << group << ": " << name << " " << seconds << " s is longer than the cycle of " << program.cycleS
             << " s";
        error = text.str();
        return false;
      }
    }
    // A green shorter than the group's own minimum would be cut by the
    // controller every cycle: the program contradicts itself. A group whose
    // green starts where it ends has no green span to measure.
    if (g.minGreenS > 0.0 && g.greenStartS != g.greenEndS) {
      const double green = std::fmod(g.greenEndS - g.greenStartS + program.cycleS, program.cycleS);
      constexpr double kToleranceS = 1e-9;
      if (green + kToleranceS < g.minGreenS) {
        std::ostringstream text;
        text << group << ": green of " << green << " s is shorter than its mingreen of " << g.minGreenS << " s";
        error = text.str();
        return false;
      }
    }
  }
  return true;
}

// Copies `text` into a caller's buffer of `capacity` bytes, cut to fit and
// always terminated.
inline void CopyText(const std::string& text, char* buffer, std::size_t capacity) {
  if (capacity == 0) return;
  const std::size_t n = std::min(text.size(), capacity - 1);
  text.copy(buffer, n);
  buffer[n] = '\0';
}

// True when the group wants green at cycle second `c`: from red-amber time
// before its green start up to its green end, wrapping over the cycle's end.
inline bool WantsGreen(const SignalGroupProgram& g, double cycleS, double c) {
  constexpr double kEpsS = 1e-6;
  auto wrap = [cycleS](double x) { return x - cycleS * std::floor(x / cycleS); };
  const double from = wrap(g.greenStartS - g.redAmberS);
  const double to = wrap(g.greenEndS);
  const double x = wrap(c + kEpsS);
  if (std::fabs(from - to) < kEpsS) return false;
  return from < to ? (x >= from && x < to) : (x >= from || x < to);
}

}  // namespace zolvan::modules
