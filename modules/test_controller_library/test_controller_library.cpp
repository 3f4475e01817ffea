// A controller library for the tests of the record exchange between the
// simulator and its controllers. It switches no signal group (every group
// keeps its state); each controller it serves follows the script of its
// supply file 1, one statement per line, "#" starting a comment:
//
//   output PORT                       every step reports the whole simulation
//                                     second on output PORT (record 1021);
//                                     asked for another output it fails
//   record SECOND TYPE NUMBER VALUE   answers the further record (TYPE,
//                                     NUMBER, VALUE) in its step at SECOND
//
// Lines it does not know are skipped. When the controller names a supply
// file 3, every coupling value it is sent (record 1021) is appended to that
// file as a line "SECOND PORT VALUE". It switches once per second.

#include "interfaces/signal_controller_interface.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFrequency = 1;
constexpr int32_t kSupplyFile1 = 1;
constexpr int32_t kSupplyFile3 = 3;
constexpr int32_t kProgramNo = 1;

struct FurtherRecord {
  int32_t second = 0;
  int32_t type = 0;
  int32_t number = 0;
  int32_t value = 0;
};

struct Controller {
  std::string script;
  std::string log;
  std::vector<int32_t> outputs;
  std::vector<FurtherRecord> records;
  double second = 0.0;                 // as the simulator last sent it
  std::vector<FurtherRecord> answer;   // the further records of the current step
};

std::map<int32_t, Controller> gControllers;

Controller* find(int32_t scNo) {
  auto it = gControllers.find(scNo);
  return it == gControllers.end() ? nullptr : &it->second;
}

int32_t wholeSecond(const Controller& c) { return static_cast<int32_t>(std::lround(c.second)); }

bool readScript(Controller& c) {
  std::ifstream in(c.script);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    if (keyword == "output") {
      int32_t port = 0;
      if (words >> port) c.outputs.push_back(port);
    } else if (keyword == "record") {
      FurtherRecord r;
      if (words >> r.second >> r.type >> r.number >> r.value) c.records.push_back(r);
    }
  }
  return true;
}

void logInput(const Controller& c, int32_t port, int32_t value) {
  if (c.log.empty()) return;
  std::ofstream(c.log, std::ios::app) << wholeSecond(c) << ' ' << port << ' ' << value << '\n';
}

bool put(int32_t* slot, int32_t value) {
  if (slot != nullptr) *slot = value;
  return true;
}

}  // namespace

extern "C" {

ZOLVAN_SC_EXPORT int32_t ControllerSetValue(int32_t type, int32_t scNo, int32_t index1, int32_t, int32_t longValue,
                                            double doubleValue, const char* stringValue) {
  Controller* c = find(scNo);
  if (c == nullptr) return 1;
  switch (type) {
    case ZOLVAN_SC_SUPPLY_FILE:
      if (index1 == kSupplyFile1) c->script = stringValue != nullptr ? stringValue : "";
      if (index1 == kSupplyFile3) c->log = stringValue != nullptr ? stringValue : "";
      return 1;
    case ZOLVAN_SC_SIM_SECOND:
      c->second = doubleValue;
      return 1;
    case ZOLVAN_SC_COUPLING:
      logInput(*c, index1, longValue);
      return 1;
    default:
      return 1;
  }
}

ZOLVAN_SC_EXPORT int32_t ControllerGetValue(int32_t type, int32_t scNo, int32_t index1, int32_t, int32_t* longValue,
                                            double*, char* stringValue) {
  if (type == ZOLVAN_SC_CHECKS_ENABLED) return put(longValue, 1);
  const Controller* c = find(scNo);
  if (c == nullptr) return 0;
  const auto answer = [&](int32_t i) -> const FurtherRecord* {
    return i >= 1 && i <= static_cast<int32_t>(c->answer.size()) ? &c->answer[static_cast<std::size_t>(i - 1)]
                                                                  : nullptr;
  };
  switch (type) {
    case ZOLVAN_SC_FREQUENCY: return put(longValue, kFrequency);
    case ZOLVAN_SC_CYCLE_TICKS: return put(longValue, 0);
    case ZOLVAN_SC_PROGRAM_NO: return put(longValue, kProgramNo);
    case ZOLVAN_SC_SG_TRANSITION: return put(longValue, 1);
    case ZOLVAN_SC_SG_DESIRED: return put(longValue, ZOLVAN_SC_CODE_KEEP);
    case ZOLVAN_SC_DET_IMPULSE_MEMORY: return put(longValue, 0);
    case ZOLVAN_SC_COUPLING:
      for (int32_t port : c->outputs)
        if (port == index1) return put(longValue, wholeSecond(*c));
      return 0;
    case ZOLVAN_SC_RECORD_COUNT: return put(longValue, static_cast<int32_t>(c->answer.size()));
    case ZOLVAN_SC_RECORD_TYPE: return answer(index1) != nullptr && put(longValue, answer(index1)->type);
    case ZOLVAN_SC_RECORD_NUMBER: return answer(index1) != nullptr && put(longValue, answer(index1)->number);
    case ZOLVAN_SC_RECORD_VALUE: return answer(index1) != nullptr && put(longValue, answer(index1)->value);
    case ZOLVAN_SC_ERROR_STATUS:
      if (stringValue != nullptr) stringValue[0] = '\0';
      return put(longValue, 0);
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
      return c != nullptr && readScript(*c) ? 1 : 0;
    }
    case ZOLVAN_SC_CMD_START:
      return find(scNo) != nullptr ? 1 : 0;
    case ZOLVAN_SC_CMD_STEP: {
      Controller* c = find(scNo);
      if (c == nullptr) return 0;
      c->answer.clear();
      for (const FurtherRecord& r : c->records)
        if (r.second == wholeSecond(*c)) c->answer.push_back(r);
      return 1;
    }
    case ZOLVAN_SC_CMD_END:
      gControllers.erase(scNo);
      return 1;
    default:
      return 0;
  }
}

}  // extern "C"
