// A controller library that exports only two of its three entry points.

#include "interfaces/signal_controller_interface.h"

extern "C" {

ZOLVAN_SC_EXPORT int32_t ControllerSetValue(int32_t, int32_t, int32_t, int32_t, int32_t, double, const char*) {
  return 1;
}

ZOLVAN_SC_EXPORT int32_t ControllerExecuteCommand(int32_t, int32_t) { return 1; }

}  // extern "C"
