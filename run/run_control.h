#pragma once
// Simulation run control ("simulati"): the simulation controller
// CGlobalSimulationData and the entry points through which menus, the
// automation handlers and failing couplings reach the simulation.
//
// A start prepares the multi-run (file-name test, pre-run checks, message
// context, not-undoable scope, base seed), then the run loop prepares and
// initialises each run with its own seed (base + run index x increment),
// steps it with real-time pacing, pause, break time and user-interface
// pumping, ends it, and after the last run restores the base seed and
// releases the multi-run. Commands reach a running loop only by changing the
// execution mode inside the loop's user-interface pump.
//
// Everything here runs on the user-interface thread.

#include "run/execution.h"
#include "services/run_state.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CNetwork;
class CNotUndoableScope;

namespace ZMessaging {
class MessageContext;
}

namespace zolvan::run {

// RunIndex, IsSimulationRunning and StopSimulation: services/run_state.h,
// which run control keeps up to date.

// AutomationRunFlag (simdata/abort_flag.h) is set while the current run
// was started or continued from the automation client; message writers
// answer questions by default while it is set. Cleared at the end of every run.

// What run control needs of the application shell; the program installs
// them, every member may stay empty (headless and in tests).
struct RunControlHooks {
  // Processes pending user-interface events (commands run inside it).
  std::function<void()> processPendingEvents;
  // Refreshes the simulation status line / clears one of its fields (1..3).
  std::function<void()> statusLineUpdate;
  std::function<void(int)> statusLineClear;
  // Sets the status line's reset flag so the next update restarts its speed measurement.
  std::function<void()> statusLineReset;
  // Takes and clears the message-box writer's messages-were-suppressed flag.
  std::function<bool()> takeSuppressedFlag;
  // Whether the user may be asked questions; headless: no.
  std::function<bool()> userInteractionAllowed;
  // Shows the window with the messages of the run.
  std::function<void()> showMessages;
  // Waits `seconds` of wall time while the next paced step is not yet due;
  // empty: the thread sleeps. Tests install one that advances their clock.
  std::function<void(double seconds)> waitFor;
  // Makes sure the network is saved before a start (the main window asks to
  // save changes, or for a file name); false refuses the start. Empty: a
  // network without a file name refuses it.
  std::function<bool()> saveNetworkBeforeSimulation;
};
// The hooks installed now.
const RunControlHooks& GetRunControlHooks();
// Installs `hooks` and returns the previous ones.
RunControlHooks SetRunControlHooks(RunControlHooks hooks);
// The installed hooks (the other run controllers pump and refresh through them).
const RunControlHooks& GetRunControlHooks();

class CGlobalSimulationData : public IGlobalExecutionData {
 public:
  CGlobalSimulationData();
  ~CGlobalSimulationData() override;

  // Mode 8; if the mode was 1 (a paused run that no loop runs) the run and
  // all runs end at once; in mode 0 the running loop ends the run itself.
  void Stop() override;
  // Catch-up pacing when the simulation asks for it, else per-step pacing.
  bool ShouldDoNextTimeStep() override;
  // Wall seconds until ShouldDoNextTimeStep will allow the next step, by the
  // same pacing; 0 when it is due or the time cannot be told (the counter
  // cannot be read). Without a counter: the fallback timer's interval.
  double SecondsUntilNextStep();

  // Runs or single-steps: continues an active simulation or prepares and
  // starts a new one. False when the start could not be prepared (no file
  // name, pre-run checks refused it) or its first run not initialised.
  bool RunOrStep(bool singleStep);

  // Once per start. False refuses the start; nothing is left held.
  bool PrepareSimulationRuns();
  // At the top of every pass of the loop: the run's seed, its initialisation.
  bool PrepareNextRun(int32_t run);
  // The run loop over all runs. True when it paused or ended normally; false
  // when a run could not be initialised or a step threw.
  bool RunSimulationLoop();
  void EndSimulationRun();
  void FinishSimulationRuns();
  void ReleaseRunSet();

  // Whether a run ended because of the abort flag or an exception in a step
  // during the last call of the run loop.
  bool WasRunAborted() const { return runAborted_; }
  // The simulation second the last ended run reached (the clock goes back to
  // 0 at its end); 0 before any run ended.
  double LastRunSecond() const { return lastRunSecond_; }
  int32_t GetBaseRandomSeed() const { return baseRandomSeed_; }
  ZMessaging::MessageContext* GetMessageContext() const { return messageContext_.get(); }

  // Resets the pacing reference so the first step after a pause is never delayed.
  void ResetPacingReference() { lastStepCount_ = measurementStartCount_; }

  // Whether the start under way discards the network's earlier runs: its
  // runs then number from the network's records alone and replace the
  // results of earlier runs under the same numbers.
  bool DiscardsPreviousRuns() const { return discardsPreviousRuns_; }

 private:
  bool performStep();
  // Waits while the next paced step is not yet due, at most one pump
  // interval, so that real-time pacing leaves the processor idle.
  void waitForNextStep();
  bool setRandomSeed(int32_t seed);
  // From the second run of a multi-run on: raises the dynamic assignment's
  // total-volume scale by the volume increment per run, up to the whole
  // demand, as one undoable change.
  void raiseTotalVolumeScale();

  int32_t baseRandomSeed_ = 1;
  double lastRunSecond_ = 0.0;
  bool runPrepared_ = false;
  bool restoreSeed_ = false;
  std::unique_ptr<ZMessaging::MessageContext> messageContext_;
  std::unique_ptr<CNotUndoableScope> notUndoableScope_;
  bool runAborted_ = false;
  bool discardsPreviousRuns_ = false;
  // The runs the start discarded, until its first run has named them to the
  // evaluation database, whose rows of them it replaces.
  std::vector<uint32_t> discardedRuns_;
};

// The one simulation controller of the process.
CGlobalSimulationData& GlobalSimulationData();

// Initialises one run (state 0, the initialisation, state 1, then 2). False
// when the period is not positive or the initialisation failed; the run data
// are then cleaned up.
bool StartSimulationRun(ZMessaging::MessageContext& context);

// Entry points. True means the command was carried out or the loop ended normally.
bool StartSimulation(bool singleStep);
bool RunOrStepSimulation(bool singleStep);
bool ContinueSimulation();
bool ContinueSimulationSingleStep();
bool ContinueSimulationContinuous();
// Any run (simulation, test run, animation) is active; false without network.
bool GetSimulationRunState();

}  // namespace zolvan::run
