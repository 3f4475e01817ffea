/*
 * Holds one process-wide table of emission calls, which the setter replaces by copy.
 */
#include "simdata/records/emission_calls.h"

namespace zolvan::kernel {
namespace {

EmissionCalls gCalls;

}  // namespace

void SetEmissionCalls(const EmissionCalls& calls) { gCalls = calls; }

const EmissionCalls& GetEmissionCalls() { return gCalls; }

}  // namespace zolvan::kernel
