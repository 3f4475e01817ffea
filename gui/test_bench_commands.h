#pragma once
// What the menus call of the signal-control test bench: test runs of the
// signal controllers without traffic, driven by hand or by a detector macro
// file, and the macro recording switch.

class CNetwork;

namespace zolvan::gui {

// Whether the global network's simulation has a test run active.
bool is_test_run_active();
// The test bench's macro-recording switch (off at start).
bool is_macro_recording();
void set_macro_recording(bool on);

// Starts or steps a test run.
void RunTestRun(bool singleStep);
// Goes on with a paused test run (mode 2 when not single step).
void ContinueTestRun(bool singleStep);
// Starts a test run driven by the macro file.
void StartMacroTestRun();
// Stops a running test run.
void stop_test_run();
// The editor of the detector macros.
void MakroEditorDialog(CNetwork& network);
// Opens, or brings up, the signal-changes window.
void OpenSCSwitchLogWindow();

}  // namespace zolvan::gui
