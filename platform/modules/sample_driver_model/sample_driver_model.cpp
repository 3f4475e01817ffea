// Sample driver model: every vehicle keeps a constant time gap to its leader.
//
// The desired bumper-to-bumper gap is s = s0 + v * T (standstill gap s0 in m,
// time gap T in s, own speed v in m/s). The desired acceleration closes the
// gap error and the speed difference to the leader:
//
//   a = kGap * (gap - s) + kSpeed * (vLeader - v)
//
// and without a leader it approaches the desired speed: a = kSpeed * (vDes - v).
// The result is limited to [-kMaxDeceleration, the vehicle's maximum
// acceleration or kMaxAcceleration].
//
// The parameter file holds "key value" lines; '#' starts a comment line:
//   time_gap 1.2            T, s
//   standstill_gap 2.0      s0, m
//   wants_suggestion 0      answer to DRIVER_DATA_WANTS_SUGGESTION
//   simple_lane_change 1    answer to DRIVER_DATA_SIMPLE_LANECHANGE
//   status 0                answer to DRIVER_DATA_STATUS
//   details some text       answer to DRIVER_DATA_STATUS_DETAILS (rest of line)
// A file that cannot be read or an unknown key gives status 4 with a text
// saying why. Setting the parameter file resets every value to its default
// first.
//
// The values of one vehicle (set, move, get) arrive on one thread; several
// threads may drive different vehicles at once, so the state of the vehicle
// in hand is per thread and the shared settings are under a lock.

#include "platform/modules/driver_model_interface.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

constexpr double kGapGain = 0.2;            // 1/s^2
constexpr double kSpeedGain = 0.6;          // 1/s
constexpr double kMaxAcceleration = 3.0;    // m/s^2, when the vehicle gives none
constexpr double kMaxDeceleration = 8.0;    // m/s^2
constexpr double kDefaultTimeGap = 1.2;     // s
constexpr double kDefaultStandstillGap = 2.0;  // m
constexpr int32_t kStatusFatal = 4;
constexpr int32_t kOwnLane = 0;
constexpr int32_t kFirstAhead = 1;
constexpr int32_t kOk = 1;
constexpr int32_t kRefused = 0;

struct Settings {
  double timeStep = 0.1;  // s
  double time = 0.0;      // s
  double timeGap = kDefaultTimeGap;
  double standstillGap = kDefaultStandstillGap;
  int32_t wantsSuggestion = 0;
  int32_t simpleLaneChange = 1;
  int32_t status = 0;
  std::string details;
  std::string path;
  std::string parameterFile;
};

std::mutex gMutex;
Settings gSettings;

// The vehicle in hand on this thread (plain data: no per-thread destructor).
struct Vehicle {
  int32_t id = 0;
  double speed = 0.0;           // m/s
  double desiredSpeed = 0.0;    // m/s
  double maxAcceleration = 0.0; // m/s^2, 0 = not given
  bool hasLeader = false;
  double leaderDistance = 0.0;  // m, front to front
  double leaderLength = 0.0;    // m
  double relativeSpeed = 0.0;   // m/s, own minus leader
  double acceleration = 0.0;    // m/s^2, the decision
};
thread_local Vehicle tVehicle;

void readParameterFile(Settings& s, const std::string& fileName) {
  const double timeStep = s.timeStep;
  const double time = s.time;
  s = Settings{};
  s.timeStep = timeStep;
  s.time = time;
  s.parameterFile = fileName;
  if (fileName.empty()) return;
  std::ifstream in(fileName);
  if (!in) {
    s.status = kStatusFatal;
    s.details = "cannot read parameter file " + fileName;
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    if (!(words >> key) || key[0] == '#') continue;
    bool ok = true;
    if (key == "time_gap") ok = static_cast<bool>(words >> s.timeGap);
    else if (key == "standstill_gap") ok = static_cast<bool>(words >> s.standstillGap);
    else if (key == "wants_suggestion") ok = static_cast<bool>(words >> s.wantsSuggestion);
    else if (key == "simple_lane_change") ok = static_cast<bool>(words >> s.simpleLaneChange);
    else if (key == "status") ok = static_cast<bool>(words >> s.status);
    else if (key == "details") {
      std::getline(words >> std::ws, s.details);
    } else {
      ok = false;
    }
    if (!ok) {
      s.status = kStatusFatal;
      s.details = "bad line in parameter file: " + line;
      return;
    }
  }
}

void move() {
  double timeGap, standstillGap;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    timeGap = gSettings.timeGap;
    standstillGap = gSettings.standstillGap;
  }
  Vehicle& v = tVehicle;
  double a = kSpeedGain * (v.desiredSpeed - v.speed);
  if (v.hasLeader) {
    const double gap = v.leaderDistance - v.leaderLength;
    const double desiredGap = standstillGap + v.speed * timeGap;
    const double leaderSpeed = v.speed - v.relativeSpeed;
    a = std::min(a, kGapGain * (gap - desiredGap) + kSpeedGain * (leaderSpeed - v.speed));
  }
  const double maxAcceleration = v.maxAcceleration > 0.0 ? v.maxAcceleration : kMaxAcceleration;
  v.acceleration = std::clamp(a, -kMaxDeceleration, maxAcceleration);
}

}  // namespace

extern "C" {

int32_t DriverModelSetValue(int32_t type, int32_t index1, int32_t index2, int32_t longValue, double doubleValue,
                            const char* stringValue) {
  const bool firstAhead = index1 == kOwnLane && index2 == kFirstAhead;
  switch (type) {
    case DRIVER_DATA_PATH: {
      std::lock_guard<std::mutex> lock(gMutex);
      gSettings.path = stringValue != nullptr ? stringValue : "";
      return kOk;
    }
    case DRIVER_DATA_PARAMETERFILE: {
      std::lock_guard<std::mutex> lock(gMutex);
      readParameterFile(gSettings, stringValue != nullptr ? stringValue : "");
      return kOk;
    }
    case DRIVER_DATA_TIMESTEP: {
      std::lock_guard<std::mutex> lock(gMutex);
      gSettings.timeStep = doubleValue;
      return kOk;
    }
    case DRIVER_DATA_TIME: {
      std::lock_guard<std::mutex> lock(gMutex);
      gSettings.time = doubleValue;
      return kOk;
    }
    case DRIVER_DATA_VEH_ID:
      // A new vehicle in hand: forget the leader of the one before.
      tVehicle = Vehicle{};
      tVehicle.id = longValue;
      return kOk;
    case DRIVER_DATA_VEH_VELOCITY:
      tVehicle.speed = doubleValue;
      return kOk;
    case DRIVER_DATA_VEH_DESIRED_VELOCITY:
      tVehicle.desiredSpeed = doubleValue;
      return kOk;
    case DRIVER_DATA_VEH_MAX_ACCELERATION:
      tVehicle.maxAcceleration = doubleValue;
      return kOk;
    case DRIVER_DATA_NVEH_ID:
      if (firstAhead) tVehicle.hasLeader = longValue > 0;
      return kOk;
    case DRIVER_DATA_NVEH_DISTANCE:
      if (firstAhead) tVehicle.leaderDistance = doubleValue;
      return kOk;
    case DRIVER_DATA_NVEH_REL_VELOCITY:
      if (firstAhead) tVehicle.relativeSpeed = doubleValue;
      return kOk;
    case DRIVER_DATA_NVEH_LENGTH:
      if (firstAhead) tVehicle.leaderLength = doubleValue;
      return kOk;
    default:
      // Everything else is accepted and not needed for following.
      return kOk;
  }
}

int32_t DriverModelGetValue(int32_t type, int32_t, int32_t, int32_t* longValue, double* doubleValue,
                            const char** stringValue) {
  std::lock_guard<std::mutex> lock(gMutex);
  switch (type) {
    case DRIVER_DATA_STATUS:
      *longValue = gSettings.status;
      return kOk;
    case DRIVER_DATA_STATUS_DETAILS:
      // Stays valid until the parameter file is set again.
      *stringValue = gSettings.details.c_str();
      return kOk;
    case DRIVER_DATA_WANTS_SUGGESTION:
      *longValue = gSettings.wantsSuggestion;
      return kOk;
    case DRIVER_DATA_SIMPLE_LANECHANGE:
      *longValue = gSettings.simpleLaneChange;
      return kOk;
    case DRIVER_DATA_DESIRED_ACCELERATION:
      *doubleValue = tVehicle.acceleration;
      return kOk;
    case DRIVER_DATA_ACTIVE_LANE_CHANGE:
    case DRIVER_DATA_REL_TARGET_LANE:
    case DRIVER_DATA_VEH_TURNING_INDICATOR:
      *longValue = 0;  // keeps its lane
      return kOk;
    case DRIVER_DATA_DESIRED_LANE_ANGLE:
      *doubleValue = 0.0;
      return kOk;
    default:
      return kRefused;
  }
}

int32_t DriverModelExecuteCommand(int32_t number) {
  switch (number) {
    case DRIVER_COMMAND_INIT:
    case DRIVER_COMMAND_CREATE_DRIVER:
    case DRIVER_COMMAND_KILL_DRIVER:
      return kOk;
    case DRIVER_COMMAND_MOVE_DRIVER:
      move();
      return kOk;
    default:
      return kRefused;
  }
}

}  // extern "C"
