#pragma once
// The simulation part of the status line: vehicles moved in the last step,
// the step counter and the real-time display.

#include <cstdint>

namespace zolvan::app {

// Refreshes the simulation part of the status line, at most once per 0.1 s
// of wall-clock time. `stepCounter`, `referenceTicks` (processor-clock ticks)
// and `referenceTime` (simulation s) are the timing reference of the
// real-time display, which the refresh may move on.
void UpdateStatusLineFunc(int32_t vehiclesMoved, int32_t& stepCounter, bool wholeSecond, uint32_t& referenceTicks,
                          double& referenceTime);

}  // namespace zolvan::app
