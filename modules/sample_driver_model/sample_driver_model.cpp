// Sample driver model: an intelligent-driver-style car following with a
// lane-keeping driver who changes lanes only where his route asks for it.
//
// Following: with own speed v, desired speed v0, net gap s to the first
// vehicle ahead on the own lane and closing speed dv (own minus leader, m/s):
//
//   s* = s0 + v * T + v * dv / (2 * sqrt(a * b))
//   acc = a * (1 - (v / v0)^4 - (s* / s)^2)
//
// (a the vehicle's maximum acceleration as sent, else kDefaultAcceleration;
// b the comfortable deceleration; s0 the standstill gap, T the time gap).
// Without a leader the gap term drops out. The result is limited to
// [-kMaxDeceleration, a].
//
// Lane change: the driver keeps his lane (angle 0) and keeps right: when
// his route needs another lane ("use preferred lane" with a preferred
// relative lane other than 0) he asks for one lane in that direction;
// otherwise, from any lane but the rightmost and with no lane change under
// way, he moves one lane to the right when the gaps there are at least his
// desired gap (s0 + v * T) to the first vehicle ahead and the follower's
// (s0 + its speed * T) behind.
//
// The parameter file holds "key value" lines; '#' starts a comment line:
//   time_gap 1.5              T, s
//   standstill_gap 2.0        s0, m
//   comfortable_deceleration 2.0   b, m/s^2
//   wants_suggestion 0        answer to DRIVER_DATA_WANTS_SUGGESTION
//   simple_lane_change 1      answer to DRIVER_DATA_SIMPLE_LANECHANGE
//   status 0                  answer to DRIVER_DATA_STATUS
//   details some text         answer to DRIVER_DATA_STATUS_DETAILS (rest of line)
// A file that cannot be read or an unknown key gives status 4 with a text
// saying why. Setting the parameter file resets every value to its default
// first.
//
// Call log: when the environment variable ZOLVAN_SAMPLE_DRIVER_LOG names a
// file at load time, every call is appended to it as one line, written whole
// under a lock:
//   Set;<vehicle>;<code>;<index1>;<index2>;<integer>;<double %.6g>;<text>
//   Get;<vehicle>;<code>;<index1>;<index2>;<integer>;<double %.6g>;<text>
//   Cmd;<vehicle>;<number>
// <vehicle> is the vehicle in hand on the calling thread (0 before the
// first DRIVER_DATA_VEH_ID); a "Get" line shows what was answered, and is
// written only for answered values.
//
// The values of one vehicle (set, move, get) arrive on one thread; several
// threads may drive different vehicles at once, so the state of the vehicle
// in hand is per thread and the shared settings are under a lock.

#include "interfaces/driver_model_interface.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

constexpr double kDefaultAcceleration = 2.0;     // m/s^2, when the vehicle gives none
constexpr double kMaxDeceleration = 8.0;         // m/s^2
constexpr double kDefaultTimeGap = 1.5;          // s
constexpr double kDefaultStandstillGap = 2.0;    // m
constexpr double kDefaultComfortableDeceleration = 2.0;  // m/s^2
constexpr double kMinGap = 0.1;                  // m, keeps the gap term finite
constexpr double kMinDesiredSpeed = 0.1;         // m/s, keeps the free term finite
constexpr int kFreeExponent = 4;
constexpr int32_t kStatusFatal = 4;
constexpr int32_t kOwnLane = 0;
constexpr int32_t kFirstAhead = 1;
constexpr int32_t kFirstBehind = -1;
constexpr int32_t kRightLane = -1;
constexpr int32_t kNoVehicle = -1;
constexpr int32_t kOk = 1;
constexpr int32_t kRefused = 0;
constexpr char kLogVariable[] = "ZOLVAN_SAMPLE_DRIVER_LOG";

struct Settings {
  double timeStep = 0.1;  // s
  double time = 0.0;      // s
  double timeGap = kDefaultTimeGap;
  double standstillGap = kDefaultStandstillGap;
  double comfortableDeceleration = kDefaultComfortableDeceleration;
  int32_t wantsSuggestion = 0;
  int32_t simpleLaneChange = 1;
  int32_t status = 0;
  std::string details;
  std::string path;
  std::string parameterFile;
};

std::mutex gMutex;
Settings gSettings;

// One neighbour cell as the simulator fills it.
struct Neighbour {
  bool present = false;
  double distance = 0.0;       // m, its front minus own front
  double length = 0.0;         // m
  double relativeSpeed = 0.0;  // m/s, own minus its
};

// The vehicle in hand on this thread (plain data: no per-thread destructor).
struct Vehicle {
  int32_t id = 0;
  double speed = 0.0;            // m/s
  double desiredSpeed = 0.0;     // m/s
  double maxAcceleration = 0.0;  // m/s^2, 0 = not given
  bool hasLeader = false;
  double leaderDistance = 0.0;   // m, front to front
  double leaderLength = 0.0;     // m
  double relativeSpeed = 0.0;    // m/s, own minus leader
  int32_t preferredRelativeLane = 0;
  int32_t usePreferredLane = 0;
  double acceleration = 0.0;     // m/s^2, the decision
  int32_t laneChange = 0;        // the decision: -1 right, 0 keep, +1 left
  int32_t colour = 0;            // answered as it came
  double length = 0.0;           // m
  int32_t lane = 0;              // 1 = rightmost
  int32_t laneChangeUnderWay = 0;
  Neighbour rightAhead;          // first vehicle ahead on the lane to the right
  Neighbour rightBehind;         // first vehicle behind on the lane to the right
};
thread_local Vehicle tVehicle;

// The call log; null when not asked for. Opened once, at load time.
std::FILE* openLog() {
  const char* name = std::getenv(kLogVariable);
  if (name == nullptr || *name == '\0') return nullptr;
  return std::fopen(name, "a");
}
std::FILE* gLog = openLog();
std::mutex gLogMutex;

void logValue(const char* kind, int32_t code, int32_t index1, int32_t index2, int32_t longValue,
              double doubleValue, const char* text) {
  if (gLog == nullptr) return;
  std::lock_guard<std::mutex> lock(gLogMutex);
  std::fprintf(gLog, "%s;%d;%d;%d;%d;%d;%.6g;%s\n", kind, tVehicle.id, code, index1, index2, longValue, doubleValue,
               text != nullptr ? text : "");
  std::fflush(gLog);
}

void logCommand(int32_t number) {
  if (gLog == nullptr) return;
  std::lock_guard<std::mutex> lock(gLogMutex);
  std::fprintf(gLog, "Cmd;%d;%d\n", tVehicle.id, number);
  std::fflush(gLog);
}

void readParameterFile(Settings& s, const std::string& fileName) {
  const double timeStep = s.timeStep;
  const double time = s.time;
  s = Settings{};
  s.timeStep = timeStep;
  s.time = time;
  s.parameterFile = fileName;
  if (fileName.empty()) return;
  // Only a regular file: opening a named pipe would wait for a writer forever.
  std::error_code notRegular;
  std::ifstream in;
  if (std::filesystem::is_regular_file(fileName, notRegular)) in.open(fileName);
  if (!in.is_open()) {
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
    else if (key == "comfortable_deceleration") ok = static_cast<bool>(words >> s.comfortableDeceleration);
    else if (key == "wants_suggestion") ok = static_cast<bool>(words >> s.wantsSuggestion);
    else if (key == "simple_lane_change") ok = static_cast<bool>(words >> s.simpleLaneChange);
    else if (key == "status") ok = static_cast<bool>(words >> s.status);
    else if (key == "details") {
      std::getline(words >> std::ws, s.details);
    } else {
      ok = false;
    }
    if (!ok || (key == "comfortable_deceleration" && s.comfortableDeceleration <= 0.0)) {
      s.status = kStatusFatal;
      s.details = "bad line in parameter file: " + line;
      return;
    }
  }
}

void move() {
  double timeGap, standstillGap, comfortable;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    timeGap = gSettings.timeGap;
    standstillGap = gSettings.standstillGap;
    comfortable = gSettings.comfortableDeceleration;
  }
  Vehicle& v = tVehicle;
  const double a = v.maxAcceleration > 0.0 ? v.maxAcceleration : kDefaultAcceleration;
  const double speed = std::max(v.speed, 0.0);
  double acc = a * (1.0 - std::pow(speed / std::max(v.desiredSpeed, kMinDesiredSpeed), kFreeExponent));
  if (v.hasLeader) {
    const double gap = std::max(v.leaderDistance - v.leaderLength, kMinGap);
    const double desiredGap =
        standstillGap + std::max(0.0, speed * timeGap + speed * v.relativeSpeed / (2.0 * std::sqrt(a * comfortable)));
    acc -= a * (desiredGap / gap) * (desiredGap / gap);
  }
  v.acceleration = std::clamp(acc, -kMaxDeceleration, a);
  if (v.usePreferredLane != 0 && v.preferredRelativeLane != 0) {
    v.laneChange = v.preferredRelativeLane > 0 ? 1 : -1;
  } else if (v.lane > 1 && v.laneChangeUnderWay == 0) {
    const Neighbour& ahead = v.rightAhead;
    const Neighbour& behind = v.rightBehind;
    const bool roomAhead = !ahead.present || ahead.distance - ahead.length >= standstillGap + speed * timeGap;
    const double followerSpeed = std::max(speed - behind.relativeSpeed, 0.0);
    const bool roomBehind = !behind.present || -behind.distance - v.length >= standstillGap + followerSpeed * timeGap;
    v.laneChange = roomAhead && roomBehind ? -1 : 0;
  } else {
    v.laneChange = 0;
  }
}

// The neighbour cell (relative lane, relative position) this driver looks at.
Neighbour* cellOf(int32_t lane, int32_t position) {
  if (lane == kOwnLane && position == kFirstAhead) return nullptr;  // the leader has fields of its own
  if (lane == kRightLane && position == kFirstAhead) return &tVehicle.rightAhead;
  if (lane == kRightLane && position == kFirstBehind) return &tVehicle.rightBehind;
  return nullptr;
}

int32_t setValue(int32_t type, int32_t index1, int32_t index2, int32_t longValue, double doubleValue,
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
    case DRIVER_DATA_VEH_COLOR:
      tVehicle.colour = longValue;
      return kOk;
    case DRIVER_DATA_VEH_LENGTH:
      tVehicle.length = doubleValue;
      return kOk;
    case DRIVER_DATA_VEH_LANE:
      tVehicle.lane = longValue;
      return kOk;
    case DRIVER_DATA_VEH_ACTIVE_LANE_CHANGE:
      tVehicle.laneChangeUnderWay = longValue;
      return kOk;
    case DRIVER_DATA_VEH_PREFERRED_REL_LANE:
      tVehicle.preferredRelativeLane = longValue;
      return kOk;
    case DRIVER_DATA_VEH_USE_PREFERRED_LANE:
      tVehicle.usePreferredLane = longValue;
      return kOk;
    case DRIVER_DATA_NVEH_ID:
      if (firstAhead) tVehicle.hasLeader = longValue != kNoVehicle;
      if (Neighbour* cell = cellOf(index1, index2)) cell->present = longValue != kNoVehicle;
      return kOk;
    case DRIVER_DATA_NVEH_DISTANCE:
      if (firstAhead) tVehicle.leaderDistance = doubleValue;
      if (Neighbour* cell = cellOf(index1, index2)) cell->distance = doubleValue;
      return kOk;
    case DRIVER_DATA_NVEH_REL_VELOCITY:
      if (firstAhead) tVehicle.relativeSpeed = doubleValue;
      if (Neighbour* cell = cellOf(index1, index2)) cell->relativeSpeed = doubleValue;
      return kOk;
    case DRIVER_DATA_NVEH_LENGTH:
      if (firstAhead) tVehicle.leaderLength = doubleValue;
      if (Neighbour* cell = cellOf(index1, index2)) cell->length = doubleValue;
      return kOk;
    default:
      // Everything else is accepted and not needed by this driver.
      return kOk;
  }
}

int32_t getValue(int32_t type, int32_t* longValue, double* doubleValue, const char** stringValue) {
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
      *longValue = tVehicle.laneChange;
      return kOk;
    case DRIVER_DATA_VEH_TURNING_INDICATOR:
      *longValue = tVehicle.laneChange;
      return kOk;
    case DRIVER_DATA_DESIRED_LANE_ANGLE:
      *doubleValue = 0.0;
      return kOk;
    case DRIVER_DATA_VEH_DESIRED_VELOCITY:
      *doubleValue = tVehicle.desiredSpeed;
      return kOk;
    case DRIVER_DATA_VEH_COLOR:
      *longValue = tVehicle.colour;
      return kOk;
    default:
      return kRefused;
  }
}

}  // namespace

extern "C" {

int32_t DriverModelSetValue(int32_t type, int32_t index1, int32_t index2, int32_t longValue, double doubleValue,
                            const char* stringValue) {
  const int32_t result = setValue(type, index1, index2, longValue, doubleValue, stringValue);
  logValue("Set", type, index1, index2, longValue, doubleValue, stringValue);
  return result;
}

int32_t DriverModelGetValue(int32_t type, int32_t index1, int32_t index2, int32_t* longValue, double* doubleValue,
                            const char** stringValue) {
  int32_t l = 0;
  double d = 0.0;
  const char* s = nullptr;
  const int32_t result = getValue(type, &l, &d, &s);
  if (result == kOk) {
    if (longValue != nullptr) *longValue = l;
    if (doubleValue != nullptr) *doubleValue = d;
    if (stringValue != nullptr) *stringValue = s;
    logValue("Get", type, index1, index2, l, d, s);
  }
  return result;
}

int32_t DriverModelExecuteCommand(int32_t number) {
  logCommand(number);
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
