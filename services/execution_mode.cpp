/*
 * Keeps the mode in a plain integer private to this file, so other code reaches it through these
 * functions, which take no lock.
 */
#include "services/execution_mode.h"

namespace zolvan::run {
namespace {

int32_t gExecutionMode = ModeIdle;

}  // namespace

int32_t GetExecutionMode() { return gExecutionMode; }
int32_t SetExecutionMode(int32_t mode) { return gExecutionMode = mode; }
bool IsAnimationSingleStepMode() {
  return gExecutionMode == ModeAnimationSingleStepForward || gExecutionMode == ModeAnimationSingleStepBackward;
}

}  // namespace zolvan::run
