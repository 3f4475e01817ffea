// A driver-model library with only two of the three entry points.

#include "interfaces/driver_model_interface.h"

extern "C" {

int32_t DriverModelSetValue(int32_t, int32_t, int32_t, int32_t, double, const char*) { return 1; }

int32_t DriverModelGetValue(int32_t, int32_t, int32_t, int32_t*, double*, const char**) { return 1; }

}  // extern "C"
