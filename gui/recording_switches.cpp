/*
 * Switches video and animation recording through their recorder managers and brings menu and tools
 * into line. The check mark is set from the value read back, so it shows what the recorder holds,
 * not what was requested.
 */
#include "gui/recording_switches.h"

#include "gui/command_ids.h"
#include "gui/command_states.h"
#include "gui/main_window.h"
#include "gui/toolbar_engine.h"
#include "platform/opcore/ani_records.h"
#include "platform/ui/main_window_ui.h"
#include "platform/ui/render_engine.h"

namespace zolvan::gui {

void SetAVIRecording(bool on) {
  CAVIRecorderManager& recorder = CGLRenderEngine::GetAVIRecorderManager();
  recorder.SetAVIRecording(on);
  set_menu_check(kCmdRecordAvis, recorder.GetAVIRecording());
  CGUIToolbarEngine* engine = GetToolbarEngine();
  CHauptfensterUI* window = CMainWindow::MainWindowUI();
  // The check mark is already right at this point; without an engine only the tool refresh is
  // dropped. Returning before BeginUpdate keeps the update calls paired.
  if (!engine) return;
  if (window) window->BeginUpdate();
  engine->UpdateUndoRedoTools();
  update_3d_tool_state(CGLRenderEngine::IsOpenGLAvailable());
  engine->UpdateUndoRedoTexts();
  if (window) window->EndUpdate();
}

bool IsAVIRecording() { return CGLRenderEngine::GetAVIRecorderManager().GetAVIRecording(); }

void SetANIRecording(bool on) {
  CANIRecorderManager::SetANIRecording(on);
  set_menu_check(kCmdRecordAnimations, CANIRecorderManager::GetANIRecording());
  if (CGUIToolbarEngine* engine = GetToolbarEngine()) engine->UpdateAll();
}

bool IsANIRecording() { return CANIRecorderManager::GetANIRecording(); }

}  // namespace zolvan::gui
