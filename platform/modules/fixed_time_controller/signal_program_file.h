#pragma once
// The fixed-time signal program file, read by the fixed-time controller
// library and by the signal GUI-data library. The format is described at the
// top of fixed_time_controller.cpp. Header-only: each library compiles its
// own copy.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace zolvan::modules {

struct SignalGroupProgram {
  double greenStartS = 0.0;  // cycle second at which the group turns green
  double greenEndS = 0.0;    // cycle second at which green ends and amber begins
  double amberS = 0.0;
  double redAmberS = 0.0;    // shown right before green starts
  double minGreenS = 0.0;
  double minRedS = 0.0;
};

struct SignalProgram {
  double cycleS = 0.0;
  double offsetS = 0.0;
  std::map<int32_t, SignalGroupProgram> groups;  // by group number
};

// Reads `path` into `program`. False with `error` naming the line when the
// file cannot be read or a line does not follow the format.
inline bool ReadSignalProgramFile(const std::string& path, SignalProgram& program, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  program = SignalProgram{};
  bool haveCycle = false;
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    const std::string where = path + ", line " + std::to_string(lineNo) + ": ";
    if (keyword == "cycle") {
      if (!(words >> program.cycleS) || !(program.cycleS > 0)) {
        error = where + "cycle needs a time above 0 s";
        return false;
      }
      haveCycle = true;
    } else if (keyword == "offset") {
      if (!(words >> program.offsetS) || program.offsetS < 0) {
        error = where + "offset needs a time of 0 s or more";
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
        if (!(words >> value) || value < 0) {
          error = where + name + " needs a time of 0 s or more";
          return false;
        }
        if (name == "amber") g.amberS = value;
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
    if (g.greenStartS < 0 || g.greenStartS > program.cycleS || g.greenEndS < 0 || g.greenEndS > program.cycleS) {
      error = path + ": group " + std::to_string(number) + " has green times outside the cycle";
      return false;
    }
  }
  return true;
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
