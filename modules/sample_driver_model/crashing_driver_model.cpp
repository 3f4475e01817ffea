// A driver-model library that dereferences a null pointer when it is first
// asked to move a driver: the tests check that such a crash leaves a report
// naming the library and the simulation second, and a failing exit.

#include "interfaces/driver_model_interface.h"

#include <cstdint>

namespace {
constexpr int32_t kOk = 1;
int32_t* volatile gNothing = nullptr;
}  // namespace

extern "C" {

int32_t DriverModelSetValue(int32_t, int32_t, int32_t, int32_t, double, const char*) { return kOk; }

// Every question answered with zero: status fine, no wishes.
int32_t DriverModelGetValue(int32_t, int32_t, int32_t, int32_t* longValue, double* doubleValue,
                            const char** stringValue) {
  if (longValue != nullptr) *longValue = 0;
  if (doubleValue != nullptr) *doubleValue = 0.0;
  if (stringValue != nullptr) *stringValue = "";
  return kOk;
}

int32_t DriverModelExecuteCommand(int32_t number) {
  if (number == DRIVER_COMMAND_MOVE_DRIVER) return *gNothing;
  return kOk;
}

}  // extern "C"
