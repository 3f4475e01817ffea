// The signal GUI-data library of the fixed-time controller. At run start the
// simulator hands it a controller's supply files and signal groups; it reads
// the signal program file (format: fixed_time_controller.cpp) and answers the
// controller's cycle time and each group's amber, red-amber, minimum green
// and minimum red times. Relative supply-file names are taken from the
// working folder the simulator passes.

#include "modules/fixed_time_controller/signal_program_file.h"
#include "interfaces/signal_controller_interface.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

using zolvan::modules::SignalGroupProgram;
using zolvan::modules::SignalProgram;

constexpr int32_t kSupplyFile1 = 1;

struct Controller {
  std::string folder;
  std::string supplyFile;
  SignalProgram program;
  bool programRead = false;
  std::string error;         // why the program file was refused
  std::set<int32_t> groups;  // as the simulator named them
};

std::map<int32_t, Controller>& controllers() {
  static std::map<int32_t, Controller> all;
  return all;
}

Controller* find(int32_t scNo) {
  auto it = controllers().find(scNo);
  return it == controllers().end() ? nullptr : &it->second;
}

const SignalGroupProgram* group(const Controller& c, int32_t number) {
  auto it = c.program.groups.find(number);
  return it == c.program.groups.end() ? nullptr : &it->second;
}

}  // namespace

extern "C" {

ZOLVAN_SC_EXPORT int32_t SignalGUISetValue(int32_t type, int32_t scNo, int32_t index1, int32_t, int32_t longValue,
                                           double, const char* stringValue) {
  Controller* c = find(scNo);
  if (c == nullptr) return 0;
  const std::string text = stringValue != nullptr ? stringValue : "";
  switch (type) {
    case ZOLVAN_SG_INP_PATH:
      c->folder = text;
      return 1;
    case ZOLVAN_SG_DATA_FILE:
      if (index1 == kSupplyFile1) c->supplyFile = text;
      return 1;
    case ZOLVAN_SG_SG_NUMBER:
      c->groups.insert(longValue);
      return 1;
    default:
      return 1;
  }
}

ZOLVAN_SC_EXPORT int32_t SignalGUIGetValue(int32_t type, int32_t scNo, int32_t index1, int32_t, int32_t*,
                                           double* doubleValue, char* stringValue) {
  const Controller* c = find(scNo);
  if (type == ZOLVAN_SG_ERROR_TEXT) {
    if (c == nullptr || stringValue == nullptr) return 0;
    zolvan::modules::CopyText(c->error, stringValue, ZOLVAN_SC_TEXT_CAPACITY);
    return 1;
  }
  if (c == nullptr || !c->programRead || doubleValue == nullptr) return 0;
  if (type == ZOLVAN_SG_CYCLE_TIME) {
    *doubleValue = c->program.cycleS;
    return 1;
  }
  // A group the file does not name keeps its state: it has no transition or
  // minimum times of its own.
  static constexpr SignalGroupProgram kUnlisted{};
  const SignalGroupProgram* g = group(*c, index1);
  if (g == nullptr) g = &kUnlisted;
  switch (type) {
    case ZOLVAN_SG_SG_AMBER: *doubleValue = g->amberS; return 1;
    case ZOLVAN_SG_SG_RED_AMBER: *doubleValue = g->redAmberS; return 1;
    case ZOLVAN_SG_SG_MIN_GREEN: *doubleValue = g->minGreenS; return 1;
    case ZOLVAN_SG_SG_MIN_RED: *doubleValue = g->minRedS; return 1;
    default: return 0;
  }
}

ZOLVAN_SC_EXPORT int32_t SignalGUIExecuteCommand(int32_t command, int32_t scNo) {
  switch (command) {
    case ZOLVAN_SG_CMD_INIT:
      controllers()[scNo] = Controller{};
      return 1;
    case ZOLVAN_SG_CMD_READ_SUPPLY: {
      Controller* c = find(scNo);
      if (c == nullptr) return 0;
      std::filesystem::path file(c->supplyFile);
      if (file.is_relative() && !c->folder.empty()) file = std::filesystem::path(c->folder) / file;
      c->error.clear();
      c->programRead = zolvan::modules::ReadSignalProgramFile(file.string(), c->program, c->error);
      return c->programRead ? 1 : 0;
    }
    case ZOLVAN_SG_CMD_CHECK_GROUPS: {
      const Controller* c = find(scNo);
      if (c == nullptr || !c->programRead) return 0;
      for (const auto& [number, g] : c->program.groups)
        if (c->groups.count(number) == 0) return 0;
      return 1;
    }
    default:
      return 0;
  }
}

}  // extern "C"
