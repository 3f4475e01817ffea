/*
 * Holds the one sub-step table, replaced whole and read by reference.
 */
#include "kernel/step/sub_steps.h"

namespace zolvan::kernel {
namespace {

SubStepCalls gCalls;

}  // namespace

void SetSubStepCalls(const SubStepCalls& calls) { gCalls = calls; }

// A reference already held sees a later replacement.
const SubStepCalls& GetSubStepCalls() { return gCalls; }

}  // namespace zolvan::kernel
