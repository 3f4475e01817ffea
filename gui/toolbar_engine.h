#pragma once
// CGUIToolbarEngine: keeps a small group of the main window's commands in
// step with the network, the layout and the application: whether Undo and
// Redo can be used and what their texts say, the check marks of quick mode,
// simple network display and the status-bar choice, and the availability and
// check marks of the 3D and recording commands. It does not run commands; it
// listens: to the network being created and destroyed, to layouts being
// created and destroyed and changed, to the transactions of the network it
// follows, and to the application's undo, redo and editor-mode signals.
//
// One engine exists while the main window does (GetToolbarEngine in
// main_window.h). Everything runs on the user-interface thread.

#include "core/signal_events.h"
#include "core/static_signal.h"
#include "platform/netfoundation/command_processor.h"
#include "platform/netfoundation/event_listener.h"
#include "platform/netmodel/layout_events.h"
#include "platform/netmodel/network_listener.h"

#include <memory>
#include <set>

class CNetworkBase;

namespace zolvan::gui {

class CGUIToolbarEngine;

// The engine's listener of one network's transaction states: asks its owner
// on the first event which states it maps, and calls the owner for those.
class CNetworkListener : public CEventListener<CTransactionStateEvent> {
 public:
  explicit CNetworkListener(CGUIToolbarEngine& owner) : owner_(owner) {}
  ~CNetworkListener() override { DetachAll(); }
  void HandleEvent(const CTransactionStateEvent& event) override;

 private:
  CGUIToolbarEngine& owner_;
  std::unique_ptr<std::set<int>> stateEvents_;  // made on the first event
};

class CGUIToolbarEngine : public CEventListener<CNetworkEvent>,
                          public CEventListener<CLayoutEvent>,
                          public CEventListener<CRootClassEvent> {
 public:
  // `network` may be null; its transactions are followed only from the next
  // network-created event on.
  explicit CGUIToolbarEngine(CNetworkBase* network);
  ~CGUIToolbarEngine() override;
  CGUIToolbarEngine(const CGUIToolbarEngine&) = delete;
  CGUIToolbarEngine& operator=(const CGUIToolbarEngine&) = delete;

  void HandleEvent(const CNetworkEvent& event) override;
  void HandleEvent(const CLayoutEvent& event) override;
  void HandleEvent(const CRootClassEvent& event) override;

  // Undo and Redo enabled as the network's command processor can; both
  // disabled without a network. Both stay visible.
  void UpdateUndoRedoTools();
  // The tools and the undo and redo texts; nothing without a network.
  void UpdateUndoRedoTexts();
  void UpdateAll();
  void OnUndoRedo() { UpdateUndoRedoTexts(); }
  void UpdateAntiAliasingCheck();
  void UpdateStatusBarChecks();

  // The status bar of the global layout shows the simulation second (true)
  // or the time of day; nothing without a layout.
  static void SetStatusBarSimulationSecond(bool simulationSecond);
  // True without a layout.
  static bool IsStatusBarSimulationSecond();

  // The transaction states that call OnUndoRedo.
  std::unique_ptr<std::set<int>> CreateStateEventTable() const;

  CNetworkBase* GetNetwork() const { return network_; }

 private:
  void resetForClosedNetwork();
  void resetForClosedLayout();
  void registerTransactionStates(bool registering);

  std::unique_ptr<CNetworkListener> networkListener_;
  CNetworkBase* network_ = nullptr;
  ZUtils::StaticSignal<ApplicationUndoEvent>::ConnectionHandle undoConnection_;
  ZUtils::StaticSignal<ApplicationRedoEvent>::ConnectionHandle redoConnection_;
  ZUtils::StaticSignal<ApplicationEditorModeChangedEvent>::ConnectionHandle editorModeConnection_;
};

// The 3D commands (video recording, anti-aliasing): enabled when OpenGL is
// available, hidden when 3D is switched off; their check marks follow the
// recorder and the setting only when OpenGL is available.
void update_3d_tool_state(bool openGLAvailable);

}  // namespace zolvan::gui
