#include "gui/test_bench_commands.h"

#include "core/message_log.h"
#include "gui/command_ids.h"
#include "gui/command_states.h"
#include "gui/project.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"

namespace zolvan::gui {
namespace {

bool gMacroRecording = false;

void reportTestBenchMissing() { LogError(L"The signal-control test bench is not available in this program."); }

}  // namespace

bool is_test_run_active() {
  const CNetwork* network = GetGlobalNetwork();
  return network && network->GetSimulation().IsTestRunActive();
}

bool is_macro_recording() { return gMacroRecording; }
void set_macro_recording(bool on) { gMacroRecording = on; }

void RunTestRun(bool singleStep) {
  (void)singleStep;
  if (!frag_den_dau(false, false)) return;
  set_tool_enabled_visible(kCmdMacroRecording, false, true);
  // Pending: the signal-control test run (test bench)
  reportTestBenchMissing();
  set_tool_enabled_visible(kCmdMacroRecording, true, true);
}

void ContinueTestRun(bool singleStep) {
  (void)singleStep;
  // Pending: the signal-control test run (test bench)
  reportTestBenchMissing();
}

void StartMacroTestRun() {
  // Pending: the macro-driven test run (test bench)
  reportTestBenchMissing();
  // Without a run no end of one gives the macro commands back.
  update_run_commands(GetGlobalNetwork());
}

void stop_test_run() {
  // Pending: the signal-control test run (test bench); without one nothing runs to stop
}

void MakroEditorDialog(CNetwork& network) {
  (void)network;
  // Pending: the macro editor (test bench)
  reportTestBenchMissing();
}

void OpenSCSwitchLogWindow() {
  // Pending: the signal-changes window (test bench)
  reportTestBenchMissing();
}

}  // namespace zolvan::gui
