#pragma once
// signalcontrol/signalcontrol.h: the only signal-control header other
// folders include. The run-start and run-end entries and the per-step entry
// points of the detectors and signal controllers.
//
// Signal control lies above the evaluation: it writes its protocols through
// the evaluation's result files and database, one way (evaluation includes
// nothing of signalcontrol/); the windows that show signal control, and the
// dialog that selects them, are signal control's.

#include <cstdint>

class CNetwork;
class CSignalController;

namespace zolvan::signalcontrol {

// Starts every active controller's library at run start, after the run-time
// records exist; a failure posts its message and sets the abort flag.
void StartSignalControllers();
// Ends and unloads the controllers' libraries at run end.
void StopSignalControllers();

// At run start: opens the signal-changes protocol when the evaluation asks
// for it and empties the green-time histograms. False only when the
// protocol's file was to be written and could not be opened.
bool OpenSignalChangesProtocol(const CNetwork& network, uint32_t run);
// At run end: closes the protocol and writes the green-time distribution;
// nothing a second time.
void CloseSignalControlOutputs(const CNetwork& network);
// At run start: opens and heads the controller and detector protocol file of
// every controller that names one, when the evaluation asks for them. False
// when the user chose not to go on without a file that cannot be opened.
bool InitLSAProtokollDatei(const CNetwork& network, uint32_t run);
// At run end: closes them and puts them in place.
void CloseSCDetProtocolFiles();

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
