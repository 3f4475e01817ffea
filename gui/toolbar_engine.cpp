/*
 * Keeps the undo, redo, view, status-bar, recording and 3D commands in step with the state they
 * stand for. Events of networks, layouts and the application enter through the HandleEvent
 * overloads and the attached signals, which lead to the Update methods or to a reset. Undo and
 * redo also follow the network's transactions through a CNetworkListener, which exists only after
 * a network-created event. The order matters when networks change: the listener is taken off the
 * old command processor while network_ still points to that network.
 */
#include "gui/toolbar_engine.h"

#include "app/file_tasks.h"
#include "app/gui_view_settings.h"
#include "gui/command_ids.h"
#include "gui/command_states.h"
#include "gui/main_window.h"
#include "gui/recording_switches.h"
#include "gui/test_bench_commands.h"
#include "platform/netmodel/layout.h"
#include "platform/netmodel/network.h"
#include "platform/ui/main_window_ui.h"
#include "platform/ui/render_engine.h"
#include "platform/ui/view_manager.h"

namespace zolvan::gui {
namespace {

// The transaction states after which Undo and Redo may have changed.
constexpr int kUndoStates[] = {
    CTransactionStateEvent::kCommandDone, CTransactionStateEvent::kUndone,     CTransactionStateEvent::kRedone,
    CTransactionStateEvent::kCommitted,   CTransactionStateEvent::kRolledBack, CTransactionStateEvent::kCleared,
};

// Reads both modes back from the view manager, so the marks show what is in force there and not
// what a caller asked for.
void setViewChecks() {
  const CViewManager& views = CViewManager::GetViewManager();
  set_menu_check(kCmdQuickMode, views.IsQuickModeEnabled());
  set_menu_check(kCmdSimpleNetworkDisplay, views.IsSimpleNetworkDisplayEnabled());
}

}  // namespace

// The table is fetched once and kept for the life of this listener. Should the owner return null,
// an empty set takes its place, so no state matches and the owner is not asked again.
void CNetworkListener::HandleEvent(const CTransactionStateEvent& event) {
  if (!stateEvents_) {
    stateEvents_ = owner_.CreateStateEventTable();
    if (!stateEvents_) stateEvents_ = std::make_unique<std::set<int>>();
  }
  if (stateEvents_->contains(event.state)) owner_.OnUndoRedo();
}

// The handlers capture this, so the connections must not outlive the engine. Undo and redo signals
// refresh just those two commands, while a change of editor mode refreshes everything UpdateAll
// covers.
CGUIToolbarEngine::CGUIToolbarEngine(CNetworkBase* network) : network_(network) {
  CLayoutEvents::RegisterHandler(this);
  CNetworkEvents::RegisterHandler(this);
  ZUtils::StaticSignal<ApplicationUndoEvent>::attach([this](ZUtils::NullNotifyParam&) { OnUndoRedo(); },
                                                     undoConnection_);
  ZUtils::StaticSignal<ApplicationRedoEvent>::attach([this](ZUtils::NullNotifyParam&) { OnUndoRedo(); },
                                                     redoConnection_);
  ZUtils::StaticSignal<ApplicationEditorModeChangedEvent>::attach(
      [this](ZUtils::NullNotifyParam&) { UpdateAll(); }, editorModeConnection_);
}

CGUIToolbarEngine::~CGUIToolbarEngine() {
  // Has to run in the destructor body, while the network listener still exists; the members are
  // destroyed after it.
  registerTransactionStates(false);
  undoConnection_.disconnect();
  redoConnection_.disconnect();
  editorModeConnection_.disconnect();
  // The listener bases detach from their sources in their destructors.
}

void CGUIToolbarEngine::HandleEvent(const CNetworkEvent& event) {
  if (event.kind == CNetworkEvent::kDestroyed) {
    // The end of a network other than the followed one must not reset the commands. The null test
    // matters when network_ is null too, as the two would otherwise compare equal.
    if (event.network == nullptr || event.network != network_) return;
    // This order is needed: the reset and the unregistering both work on the network, and
    // registerTransactionStates does nothing once network_ is null.
    resetForClosedNetwork();
    registerTransactionStates(false);
    network_ = nullptr;
    return;
  }
  if (event.kind != CNetworkEvent::kCreated) return;
  // One network at a time: the old network's registrations must not
  // outlive the listener that is replaced.
  registerTransactionStates(false);
  network_ = event.network;
  // A new listener per network also starts with a new state table. Replacing the pointer destroys
  // the previous listener, which has been unregistered above.
  networkListener_ = std::make_unique<CNetworkListener>(*this);
  registerTransactionStates(true);
}

// From its creation to its destruction each layout is watched for attribute changes. The reset
// runs for every destroyed layout, without comparing it to the global one.
void CGUIToolbarEngine::HandleEvent(const CLayoutEvent& event) {
  if (event.kind == CLayoutEvent::kCreated) {
    if (event.layout) CRootClassEvents::For(event.layout).RegisterHandler(this);
    return;
  }
  if (event.kind != CLayoutEvent::kDestroyed) return;
  resetForClosedLayout();
  // Has is asked first, so For is called only for a layout that has an event source.
  if (event.layout && CRootClassEvents::Has(event.layout))
    CRootClassEvents::For(event.layout).UnregisterHandler(this);
}

void CGUIToolbarEngine::HandleEvent(const CRootClassEvent& event) {
  if (event.kind == CRootClassEvent::kAttributeChanged || event.kind == CRootClassEvent::kContentsReplaced)
    UpdateStatusBarChecks();
}

// Sets the enabled states alone and also covers the case without a network, which
// UpdateUndoRedoTexts leaves untouched.
void CGUIToolbarEngine::UpdateUndoRedoTools() {
  if (!network_) {
    set_tool_enabled_visible(kCmdUndo, false, true);
    set_tool_enabled_visible(kCmdRedo, false, true);
    return;
  }
  const CCommandProcessor& processor = network_->GetCommandProcessor();
  set_tool_enabled_visible(kCmdUndo, processor.CanUndo(), true);
  set_tool_enabled_visible(kCmdRedo, processor.CanRedo(), true);
}

// Without a main window the commands are still enabled or disabled and just the texts are skipped.
// Without a network the texts keep their last content.
void CGUIToolbarEngine::UpdateUndoRedoTexts() {
  if (!network_) return;
  const CCommandProcessor& processor = network_->GetCommandProcessor();
  CHauptfensterUI* window = CMainWindow::MainWindowUI();
  set_tool_enabled_visible(kCmdUndo, processor.CanUndo(), true);
  if (window) window->SetUndoText(processor.GetNextUndoCmdName());
  set_tool_enabled_visible(kCmdRedo, processor.CanRedo(), true);
  if (window) window->SetRedoText(processor.GetNextRedoCmdName());
}

// The window pointer is fetched once so that BeginUpdate and EndUpdate are called on the same
// window. UpdateUndoRedoTools is needed besides UpdateUndoRedoTexts because it disables both
// commands when there is no network.
void CGUIToolbarEngine::UpdateAll() {
  CHauptfensterUI* window = CMainWindow::MainWindowUI();
  if (window) window->BeginUpdate();
  UpdateUndoRedoTools();
  update_3d_tool_state(CGLRenderEngine::IsOpenGLAvailable());
  UpdateUndoRedoTexts();
  if (window) window->EndUpdate();
}

void CGUIToolbarEngine::UpdateAntiAliasingCheck() { set_menu_check(kCmdAntiAliasing, GuiSettings::IsAntiAliasingActive()); }

// The two marks are opposites, so exactly one is set; without a layout it is the simulation
// second.
void CGUIToolbarEngine::UpdateStatusBarChecks() {
  set_menu_check(kCmdStatusBarSimulationSecond, IsStatusBarSimulationSecond());
  set_menu_check(kCmdStatusBarTime, !IsStatusBarSimulationSecond());
}

void CGUIToolbarEngine::SetStatusBarSimulationSecond(bool simulationSecond) {
  if (CLayout* layout = app::GetGlobalLayoutPtr())
    layout->SetStatusBar(simulationSecond ? StatusBarSimulationSecond : StatusBarTimeOfDay);
}

bool CGUIToolbarEngine::IsStatusBarSimulationSecond() {
  const CLayout* layout = app::GetGlobalLayoutPtr();
  return !layout || layout->statusBar == StatusBarSimulationSecond;
}

std::unique_ptr<std::set<int>> CGUIToolbarEngine::CreateStateEventTable() const {
  return std::make_unique<std::set<int>>(std::begin(kUndoStates), std::end(kUndoStates));
}

// Expects network_ to be still set. The switches are turned off first and the marks then read back
// from them, so a mark cannot differ from its switch.
void CGUIToolbarEngine::resetForClosedNetwork() {
  CViewManager& views = CViewManager::GetViewManager();
  views.EnableQuickMode(false);
  views.EnableSimpleNetworkDisplay(false);
  setViewChecks();
  // The network is still set, so the refreshes below still read its undo steps.
  SetAVIRecording(false);
  SetANIRecording(false);
  set_menu_check(kCmdRecordAnimations, IsANIRecording());
  set_macro_recording(false);
  set_menu_check(kCmdMacroRecording, is_macro_recording());
}

// Sets the marks to fixed values and does not ask the layout, whose mode may be time of day. They
// match what IsStatusBarSimulationSecond returns when there is no layout.
void CGUIToolbarEngine::resetForClosedLayout() {
  CViewManager& views = CViewManager::GetViewManager();
  views.EnableQuickMode(false);
  views.EnableSimpleNetworkDisplay(false);
  setViewChecks();
  // The layout's own status-bar mode stays as it was.
  set_menu_check(kCmdStatusBarSimulationSecond, true);
  set_menu_check(kCmdStatusBarTime, false);
}

// Does nothing unless both the network and the listener exist, so it can be called at any stage.
// It acts on the current members, so callers unregister before they replace either one.
void CGUIToolbarEngine::registerTransactionStates(bool registering) {
  if (!network_ || !networkListener_) return;
  CEventSource<CTransactionStateEvent>& states = network_->GetCommandProcessor().GetTransactionStateEvents();
  if (registering)
    states.RegisterHandler(networkListener_.get());
  else
    states.UnregisterHandler(networkListener_.get());
}

// Enabled and visible are independent: without OpenGL the commands are greyed but still shown,
// unless 3D is switched off.
void update_3d_tool_state(bool openGLAvailable) {
  const bool visible = !GuiSettings::Is3DCurrentlyDisabled();
  set_tool_enabled_visible(kCmdRecordAvis, openGLAvailable, visible);
  set_tool_enabled_visible(kCmdAntiAliasing, openGLAvailable, visible);
  // Leaves before the recorder manager is asked; the check marks then keep their last state.
  if (!openGLAvailable) return;
  set_menu_check(kCmdRecordAvis, CGLRenderEngine::GetAVIRecorderManager().GetAVIRecording());
  set_menu_check(kCmdAntiAliasing, GuiSettings::IsAntiAliasingActive());
}

}  // namespace zolvan::gui
