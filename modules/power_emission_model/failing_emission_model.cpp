// An emission-model library that refuses every run start (its parameter
// data are missing, as it would answer): it takes values and answers none.
// The simulator must go on without it and say so.

#include "interfaces/emission_model_interface.h"

extern "C" {

ZOLVAN_EMISSION_MODEL_EXPORT int32_t EmissionModelSetValue(int32_t, int32_t, int32_t, int32_t, double, const char*) {
  return 1;
}

ZOLVAN_EMISSION_MODEL_EXPORT int32_t EmissionModelGetValue(int32_t, int32_t, int32_t, int32_t*, double*,
                                                           const char**) {
  return 0;
}

ZOLVAN_EMISSION_MODEL_EXPORT int32_t EmissionModelExecuteCommand(int32_t number) {
  constexpr int32_t kStartOfRun = 0;
  return number == kStartOfRun ? 0 : 1;
}

}  // extern "C"
