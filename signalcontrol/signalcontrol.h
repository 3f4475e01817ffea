#pragma once
// signalcontrol/signalcontrol.h: the only signal-control header other
// folders include. The run-start and run-end entries and the per-step entry
// points of the detectors and signal controllers.

class CNetwork;
class CSignalController;

namespace zolvan::signalcontrol {

// Starts every active controller's library at run start, after the run-time
// records exist; a failure posts its message and sets the abort flag.
void StartSignalControllers();
// Ends and unloads the controllers' libraries at run end.
void StopSignalControllers();

// Measures every detector on the vehicles of the step.
void SDMDetektorMessen();
// Runs every signal controller whose switching instant is due, then updates
// the signal-head elements. Sets the abort flag when a controller fails.
void StepSignalControllers();
void StepSignalControllers(CNetwork& network);

// One controller's exchange, unpacking, checks and state changes (every
// type but 10), and the same without checks and transitions (type 10).
void ExchangeAndCheckSignalStates(CSignalController& controller);
void ExchangeSignalStatesDirect(CSignalController& controller);

}  // namespace zolvan::signalcontrol
