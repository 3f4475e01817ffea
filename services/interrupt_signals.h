#pragma once
// Interrupt signals (SIGINT, SIGTERM, SIGHUP) while the program runs
// headless: instead of killing the process mid-step, which leaves result
// files cut and the database without the end of the run, a signal is only
// noted here. Run control ends the run at the end of its step as an aborted
// run, its result files and database written and closed; the automation
// session then says so and ends with exit code 128 + the signal's number.
//
// A second signal while the first is still pending ends the process at once
// (the default action), so that a run that hangs can still be stopped.
// The handlers are installed without SA_RESTART: a session waiting for its
// next command line sees the read fail and ends like at the end of input.

namespace zolvan::run {

// Installs the handlers for the lifetime of the object and restores the
// previous ones at its end; a signal still pending is forgotten then.
class InterruptSignalScope {
 public:
  InterruptSignalScope();
  ~InterruptSignalScope();
  InterruptSignalScope(const InterruptSignalScope&) = delete;
  InterruptSignalScope& operator=(const InterruptSignalScope&) = delete;
};

// The number of the interrupt signal received and not yet handled; 0 when none.
int PendingInterruptSignal();
// Notes `signalNumber` as a handler does (tests; async-signal-safe).
void NoteInterruptSignal(int signalNumber);
// Forgets a pending signal.
void ClearInterruptSignal();
// "SIGINT", "SIGTERM", "SIGHUP", else "signal N".
const char* InterruptSignalName(int signalNumber);

// The exit code of a program ended by `signalNumber`, as a shell reports it.
inline constexpr int kExitCodeSignalBase = 128;
inline int InterruptExitCode(int signalNumber) { return kExitCodeSignalBase + signalNumber; }

}  // namespace zolvan::run
