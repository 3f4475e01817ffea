// A driver-model library that misbehaves as the environment variable
// ZOLVAN_TEST_DRIVER_MODEL says, when it is first asked to move a driver:
//
//   hang[=<s>]              never returns from the move (from simulation second s on)
//   exit[=<s>]              ends the process with exit(0) in the move (from second s on)
//   acceleration=<m/s2>     answers that desired acceleration (e.g. 1e300)
//
// Anything else: answers zero to every question, like a library that lets
// the program decide. The tests check that the program ends such a run with
// a message naming the library, its results written, and a failing exit.

#include "interfaces/driver_model_interface.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr int32_t kOk = 1;
constexpr char kBehaviourVariable[] = "ZOLVAN_TEST_DRIVER_MODEL";
constexpr char kAccelerationPrefix[] = "acceleration=";
constexpr std::chrono::seconds kNap{1};

const char* behaviour() {
  const char* value = std::getenv(kBehaviourVariable);
  return value != nullptr ? value : "";
}

// The simulation second the program last sent, s.
double gSecond = 0.0;

// True when the variable is `name`, or `name`=<s> with s reached.
bool behaves(const char* name) {
  const char* value = behaviour();
  const std::size_t length = std::strlen(name);
  if (std::strncmp(value, name, length) != 0) return false;
  if (value[length] == '\0') return true;
  return value[length] == '=' && gSecond >= std::strtod(value + length + 1, nullptr);
}

// The acceleration to answer, 0 unless the variable names one.
double answeredAcceleration() {
  const char* value = behaviour();
  const std::size_t prefix = std::strlen(kAccelerationPrefix);
  if (std::strncmp(value, kAccelerationPrefix, prefix) != 0) return 0.0;
  return std::strtod(value + prefix, nullptr);
}

}  // namespace

extern "C" {

int32_t DriverModelSetValue(int32_t type, int32_t, int32_t, int32_t, double doubleValue, const char*) {
  if (type == DRIVER_DATA_TIME) gSecond = doubleValue;
  return kOk;
}

int32_t DriverModelGetValue(int32_t type, int32_t, int32_t, int32_t* longValue, double* doubleValue,
                            const char** stringValue) {
  if (longValue != nullptr) *longValue = 0;
  if (doubleValue != nullptr) *doubleValue = type == DRIVER_DATA_DESIRED_ACCELERATION ? answeredAcceleration() : 0.0;
  if (stringValue != nullptr) *stringValue = "";
  return kOk;
}

int32_t DriverModelExecuteCommand(int32_t number) {
  if (number != DRIVER_COMMAND_MOVE_DRIVER) return kOk;
  if (behaves("hang"))
    for (;;) std::this_thread::sleep_for(kNap);
  if (behaves("exit")) std::exit(0);
  return kOk;
}

}  // extern "C"
