#pragma once
// signalcontrol/signalcontrol.h: the only signal-control header other
// folders include. The per-step entry points of the detectors and signal
// controllers.

namespace zolvan::signalcontrol {

// Measures every detector on the vehicles of the step.
void SDMDetektorMessen();
// Runs every signal controller whose switching instant is due, then updates
// the signal-head elements. Sets the abort flag when a controller fails.
void StepSignalControllers();

}  // namespace zolvan::signalcontrol
