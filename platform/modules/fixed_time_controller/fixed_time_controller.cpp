// A fixed-time signal controller library. Each controller it serves reads its
// signal program from supply file 1 and asks, every controller step, for
// green or red per signal group; the simulator inserts red-amber, amber and
// the timing of the transitions itself (transition flag 1).
//
// Supply file: a text file, one statement per line, "#" starts a comment,
// times in seconds:
//
//   cycle 60                  # cycle time, above 0; required
//   offset 0                  # shifts the program within the cycle; default 0
//   group 1 green 0 25 amber 3 redamber 1 mingreen 5 minred 0
//   group 2 green 30 55 amber 3 redamber 1
//   group 3 green 40 50 call 5  # green only after a call of detector 5
//
// A group line gives the group's number, the cycle seconds at which its green
// starts and ends (an end below the start wraps over the end of the cycle),
// and any of amber, red-amber, minimum green and minimum red times (default
// 0). Red-amber is shown for its time right before the green start; amber
// right after the green end. A group with "call <detector>" (a push button)
// shows its green only in cycles in which that detector was pressed or
// occupied before the green began (someone waiting on it keeps calling); the
// call is then served and forgotten, and a call during the served green is
// not kept; a detector the controller does not have is
// refused with the file and line. The rest of the program stays as it is.
// Groups of the controller not in the file keep their state. The signal GUI-data library reads the same file and hands the
// cycle time and the group times to the simulator at run start.

#include "platform/modules/fixed_time_controller/signal_program_file.h"
#include "platform/modules/signal_controller_interface.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace {

using zolvan::modules::SignalProgram;

constexpr int32_t kFrequency = 1;  // controller steps per simulation second
constexpr int32_t kSupplyFile1 = 1;
constexpr int32_t kChecksOn = 1;
constexpr int32_t kStatusFine = 0;

struct Controller {
  std::string supplyFile;
  SignalProgram program;
  bool programRead = false;
  std::string error;            // why the program file was refused
  double simCycleSecond = 0.0;  // as the simulator sent it
  int32_t programNo = 1;
  // Push buttons: the ports with a call waiting, the ports whose impulse
  // memory was set in this step (taken over, so the simulator clears it),
  // and per called group whether its program shows green and whether the
  // current green serves a call.
  std::map<int32_t, bool> called;
  std::map<int32_t, bool> pressed;
  std::map<int32_t, bool> programGreen;
  std::map<int32_t, bool> serving;
  // The controller's detector ports, as the simulator announces them with
  // their records before the supply file is read.
  std::set<int32_t> detectors;
};

std::map<int32_t, Controller> gControllers;

// The simulator calls for one controller record after record, so the
// controller of the last call is kept to spare a search through all of them
// per record. A map's elements stay where they are until erased.
int32_t gLastNo = 0;
Controller* gLast = nullptr;

Controller* find(int32_t scNo) {
  if (gLast != nullptr && gLastNo == scNo) return gLast;
  auto it = gControllers.find(scNo);
  if (it == gControllers.end()) return nullptr;
  gLastNo = scNo;
  gLast = &it->second;
  return gLast;
}

// The cycle second within the file's program: the simulator's cycle second
// (which runs through (0, C]) shifted back by the file's offset.
double programSecond(const Controller& c) {
  const double cycle = c.program.cycleS;
  const double x = c.simCycleSecond - c.program.offsetS;
  return x - cycle * std::floor(x / cycle);
}

// A call of the detector at `port`: kept for the next green of its groups,
// unless a green that serves a call shows now.
void call(Controller& c, int32_t port) {
  for (const auto& [number, g] : c.program.groups)
    if (g.callPort == port && c.serving[number] && c.programGreen[number]) return;
  c.called[port] = true;
}

}  // namespace

extern "C" {

ZOLVAN_SC_EXPORT int32_t ControllerSetValue(int32_t type, int32_t scNo, int32_t index1, int32_t, int32_t longValue,
                                            double doubleValue, const char* stringValue) {
  if (type == ZOLVAN_SC_SEPARATE_ERRORS || type == ZOLVAN_SC_RUN_INDEX || type == ZOLVAN_SC_PREMATURE_END) return 1;
  Controller* c = find(scNo);
  if (c == nullptr) return type == ZOLVAN_SC_SIM_TICKS || type == ZOLVAN_SC_SIM_SECOND ? 1 : 0;
  switch (type) {
    case ZOLVAN_SC_SUPPLY_FILE:
      if (index1 == kSupplyFile1) c->supplyFile = stringValue != nullptr ? stringValue : "";
      return 1;
    case ZOLVAN_SC_CYCLE_SECOND:
      c->simCycleSecond = doubleValue;
      return 1;
    case ZOLVAN_SC_PROGRAM_NO:
      c->programNo = longValue;
      return 1;
    case ZOLVAN_SC_DET_OCCUPIED:
      c->detectors.insert(index1);
      // Someone still standing at the push button when the green has gone
      // presses it again: an occupied detector calls as a press does.
      if (longValue > 0) call(*c, index1);
      return 1;
    case ZOLVAN_SC_DET_IMPULSE_MEMORY:
      c->pressed[index1] = longValue > 0;
      if (longValue > 0) call(*c, index1);
      return 1;
    default:
      // Every other record of the simulator is accepted and not needed.
      return 1;
  }
}

ZOLVAN_SC_EXPORT int32_t ControllerGetValue(int32_t type, int32_t scNo, int32_t index1, int32_t, int32_t* longValue,
                                            double* doubleValue, char* stringValue) {
  if (type == ZOLVAN_SC_CHECKS_ENABLED) {
    if (longValue != nullptr) *longValue = kChecksOn;
    return 1;
  }
  Controller* c = find(scNo);
  if (type == ZOLVAN_SC_ERROR_TEXT) {
    if (c == nullptr || stringValue == nullptr) return 0;
    zolvan::modules::CopyText(c->error, stringValue, ZOLVAN_SC_TEXT_CAPACITY);
    return 1;
  }
  if (c == nullptr || !c->programRead) return 0;
  switch (type) {
    case ZOLVAN_SC_FREQUENCY:
      if (longValue != nullptr) *longValue = kFrequency;
      return 1;
    case ZOLVAN_SC_CYCLE_TIME:
      if (doubleValue != nullptr) *doubleValue = c->program.cycleS;
      return 1;
    case ZOLVAN_SC_CYCLE_TICKS:
      if (longValue != nullptr) *longValue = static_cast<int32_t>(std::lround(c->simCycleSecond * kFrequency));
      return 1;
    case ZOLVAN_SC_PROGRAM_NO:
      if (longValue != nullptr) *longValue = c->programNo;
      return 1;
    case ZOLVAN_SC_SG_TRANSITION:
      if (longValue != nullptr) *longValue = 1;
      return 1;
    case ZOLVAN_SC_SG_DESIRED: {
      auto it = c->program.groups.find(index1);
      if (longValue == nullptr) return 0;
      if (it == c->program.groups.end()) {
        *longValue = ZOLVAN_SC_CODE_KEEP;
      } else {
        bool green = zolvan::modules::WantsGreen(it->second, c->program.cycleS, programSecond(*c));
        if (const int32_t port = it->second.callPort; port > 0) {
          // The green begins: it is served when a call waits, which it takes.
          if (green && !c->programGreen[index1]) {
            c->serving[index1] = c->called[port];
            c->called[port] = false;
          }
          c->programGreen[index1] = green;
          green = green && c->serving[index1];
        }
        *longValue = green ? ZOLVAN_SC_CODE_GREEN : ZOLVAN_SC_CODE_RED;
      }
      return 1;
    }
    case ZOLVAN_SC_RECORD_COUNT:
      if (longValue != nullptr) *longValue = 0;
      return 1;
    case ZOLVAN_SC_DET_IMPULSE_MEMORY:
      // A push button's impulse memory is taken over (and so cleared) in
      // the step it was set; other detectors are not read.
      if (longValue != nullptr) *longValue = c->pressed[index1] ? 1 : 0;
      return 1;
    case ZOLVAN_SC_ERROR_STATUS:
      if (longValue != nullptr) *longValue = kStatusFine;
      if (stringValue != nullptr) stringValue[0] = '\0';
      return 1;
    default:
      return 0;
  }
}

ZOLVAN_SC_EXPORT int32_t ControllerExecuteCommand(int32_t command, int32_t scNo) {
  switch (command) {
    case ZOLVAN_SC_CMD_INIT:
      gControllers[scNo] = Controller{};
      return 1;
    case ZOLVAN_SC_CMD_READ_SUPPLY: {
      Controller* c = find(scNo);
      if (c == nullptr) return 0;
      c->error.clear();
      c->programRead = zolvan::modules::ReadSignalProgramFile(
          c->supplyFile, c->program, c->error, [c](int32_t port) { return c->detectors.count(port) > 0; }, scNo);
      return c->programRead ? 1 : 0;
    }
    case ZOLVAN_SC_CMD_START:
    case ZOLVAN_SC_CMD_STEP: {
      const Controller* c = find(scNo);
      return c != nullptr && c->programRead ? 1 : 0;
    }
    case ZOLVAN_SC_CMD_END:
      if (gLast != nullptr && gLastNo == scNo) gLast = nullptr;
      gControllers.erase(scNo);
      return 1;
    default:
      // Starting from a stored simulation state is not supported.
      return 0;
  }
}

}  // extern "C"
