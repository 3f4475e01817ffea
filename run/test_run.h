#pragma once
// The signal-control test run: the signal controllers stepped without
// traffic. No vehicle moves; in every step the detectors report the requests
// set on them (by hand, or replayed from a detector macro), the controllers
// switch as in a simulation, and the signal windows and protocols show it.
// A test run can record the requests of every step into a macro file.
//
// CGlobalTestRunData is the third run controller beside the simulation and
// the animation: execution mode 2 runs it continuously, mode 3 pauses it
// after each step, mode 8 ends it. One instance serves the process. What it
// replays and records, the detector macro, is signal control's
// (signalcontrol/macro_replay.h).
//
// User-interface thread only.

#include "run/execution.h"
#include "signalcontrol/detector_macro_file.h"
#include "signalcontrol/macro_replay.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNetwork;
class CNotUndoableScope;

namespace ZMessaging {
class MessageContext;
}

namespace zolvan::signalcontrol {

// What the test bench needs of the main window; each member may stay empty
// (headless: no question is asked, nothing is shown).
struct TestBenchHooks {
  // The save-changes question before a run starts; false cancels.
  std::function<bool()> askSaveChanges;
  // A menu command's enabled and visible state.
  std::function<void(int32_t command, bool enabled, bool visible)> setToolEnabledVisible;
  // A text in status-line field 1 to 3.
  std::function<void(int field, const std::wstring& text)> statusText;
};
TestBenchHooks SetTestBenchHooks(TestBenchHooks hooks);

// The menu command of the macro recording switch.
inline constexpr int32_t kCmdMacroRecording = 210004;

class CGlobalTestRunData : public run::IGlobalExecutionData {
 public:
  CGlobalTestRunData();
  ~CGlobalTestRunData() override;

  // Mode 3 (paused): the test run ends at once; always mode 8 afterwards.
  void Stop() override;

  // Starts or continues (singleStep false), or steps (true). Always true.
  bool RunTestRun(bool singleStep);
  // A new test run without a macro.
  bool StartTestRun(bool singleStep);
  // Goes on with a paused test run; keepMode false: continuously.
  bool ResumeTestRun(bool keepMode);
  // The run-macro command: asks for the file and the end time, reads the
  // macro and runs it. False when cancelled or the file is faulty.
  bool RunMacro(bool singleStep);
  // The same with the file and the end time given (automation, tests).
  bool RunMacroFile(const std::wstring& fileName, double endTime, bool singleStep);

  bool RunLoop();
  bool InitTestRun();
  void DoTestRunStep();
  bool ShouldStopTestRun();
  void EndTestRun();
  void FinishTestRunUi();

  bool IsInitialised() const { return initialised_; }
  // Whether the last start or step could not initialise the test run, or
  // was refused because another run is active.
  bool LastStartFailed() const { return startFailed_; }

 private:
  bool failInit();
  // Another run (simulation, animation) holds the network.
  bool otherRunActive() const;
  bool initialised_ = false;
  bool startFailed_ = false;
  std::unique_ptr<ZMessaging::MessageContext> messageContext_;
  std::unique_ptr<CNotUndoableScope> undoGuard_;
};

CGlobalTestRunData& GlobalTestRunData();

void stop_test_run();
// The run-macro command: RunMacro(false).
bool run_macro();

// The run-macro dialog: the end time between 1 and `maximum`. False when cancelled.
bool MakroAusfuehrenDialog(double& endTime, double maximum);
// Its resource and its box of the end time (s); buttons 1 OK and 2 Cancel.
inline constexpr int32_t kMakroAusfuehrenResource = 2100051;
inline constexpr int32_t kMakroAusfuehrenEndTime = 4;

}  // namespace zolvan::signalcontrol
