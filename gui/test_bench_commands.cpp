#include "gui/test_bench_commands.h"

#include "app/status_line.h"
#include "gui/command_ids.h"
#include "gui/command_states.h"
#include "gui/project.h"
#include "platform/netmodel/network.h"
#include "signalcontrol/macro_dialog.h"
#include "signalcontrol/switch_log_window.h"
#include "run/test_run.h"

namespace zolvan::gui {
namespace {

// The test bench asks the main window for the save question, the macro
// recording command's state and the status line; installed before the first
// test-bench command runs.
void installTestBenchHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  signalcontrol::TestBenchHooks hooks;
  hooks.askSaveChanges = [] { return frag_den_dau(false, false); };
  hooks.setToolEnabledVisible = [](int32_t command, bool enabled, bool visible) {
    set_tool_enabled_visible(command, enabled, visible);
  };
  hooks.statusText = [](int field, const std::wstring& text) { app::statusln_show_message(text, field); };
  signalcontrol::SetTestBenchHooks(std::move(hooks));
}

}  // namespace

bool is_test_run_active() { return signalcontrol::is_test_run_active(); }

bool is_macro_recording() { return signalcontrol::is_macro_recording(); }
void set_macro_recording(bool on) { signalcontrol::set_macro_recording(on); }

void RunTestRun(bool singleStep) {
  installTestBenchHooks();
  signalcontrol::GlobalTestRunData().RunTestRun(singleStep);
}

void ContinueTestRun(bool singleStep) {
  installTestBenchHooks();
  signalcontrol::GlobalTestRunData().ResumeTestRun(singleStep);
}

void StartMacroTestRun() {
  installTestBenchHooks();
  signalcontrol::run_macro();
  // A cancelled or refused macro leaves no run whose end would give the
  // macro commands back.
  update_run_commands(GetGlobalNetwork());
}

void stop_test_run() { signalcontrol::stop_test_run(); }

void MakroEditorDialog(CNetwork& network) { signalcontrol::MakroEditorDialog(network); }

void OpenSCSwitchLogWindow() { signalcontrol::OpenSCSwitchLogWindow(); }

}  // namespace zolvan::gui
