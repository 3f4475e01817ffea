#pragma once
// CViewManager: the network views of the window toolkit, their display
// settings and the global selection of objects. Headless there are no
// views; the settings are kept, and every change of them is announced as
// GUI event kind 0 (CGUIEvents), so that menus showing them can follow.
//
// Quick mode draws only the network's outlines while a run goes on fast;
// the simple network display leaves out the details of every object.

#include "platform/netfoundation/event_listener.h"

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

struct CGUIEvent {
  enum Kind : int { kDisplaySettingsChanged = 0 };
  int kind = kDisplaySettingsChanged;
};

class CGUIEvents {
 public:
  static void RegisterHandler(CEventListenerBase<CGUIEvent>* listener) { Source().RegisterHandler(listener); }
  static void Broadcast(const CGUIEvent& event) { Source().Broadcast(event); }
  static CEventSource<CGUIEvent>& Source() {
    static CEventSource<CGUIEvent> source;
    return source;
  }
};

// One network view (editor) of the toolkit.
class CNetworkView {
 public:
  virtual ~CNetworkView() = default;
  // 2: a network editor, which has a user interaction to end.
  virtual int GetViewKind() const = 0;
  // Ends the interaction in progress (a half-drawn link, a drag).
  virtual void EndInteraction() = 0;
};

// The global selection of objects, which the user (or an automation client)
// makes in the network editor; headless it is set here directly.
class CSelectionManager {
 public:
  // (network-object type number, object number).
  using Selection = std::set<std::pair<int32_t, uint32_t>>;
  const Selection& GetGlobalSelection() const { return selection_; }
  void Select(int32_t typeNumber, uint32_t number) { selection_.insert({typeNumber, number}); }
  void Clear() { selection_.clear(); }
  bool IsSelected(int32_t typeNumber, uint32_t number) const { return selection_.count({typeNumber, number}) > 0; }

 private:
  Selection selection_;
};

class CViewManager {
 public:
  static CViewManager& GetViewManager();

  CSelectionManager& GetSelectionManager() { return selection_; }
  const CSelectionManager& GetSelectionManager() const { return selection_; }

  bool IsQuickModeEnabled() const { return quickMode_; }
  void EnableQuickMode(bool enable);
  bool IsSimpleNetworkDisplayEnabled() const { return simpleDisplay_; }
  void EnableSimpleNetworkDisplay(bool enable);

  // The open views; none headless unless a front end adds its own.
  const std::vector<CNetworkView*>& GetViews() const { return views_; }
  void AddView(CNetworkView* view);
  void RemoveView(CNetworkView* view);
  // Asks every view to redraw (counted, for tests).
  void RefreshViews() { ++refreshCount_; }
  int GetRefreshCount() const { return refreshCount_; }

 private:
  bool quickMode_ = false;
  bool simpleDisplay_ = false;
  std::vector<CNetworkView*> views_;
  int refreshCount_ = 0;
  CSelectionManager selection_;
};

class CNetwork;
class CNetworkBase;
class CLayout;

// The network editor showing `network`: the first open view that is a
// network editor (kind 2); null when none is open, which headless, without
// a front end that adds its views, is always the case.
CNetworkView* GetNetEditor(const CNetworkBase& network);

// The network views' own keyboard shortcuts (zoom, pan, select all, ...),
// tried with every key the main window does not use itself. Headless there
// is no view, so no shortcut applies: false. A front end that draws views
// installs its own evaluator.
using GlobalShortcutEvaluator =
    std::function<bool(CNetwork* network, CLayout* layout, int32_t keyCode, bool shift, bool control, bool alt)>;
GlobalShortcutEvaluator SetGlobalShortcutEvaluator(GlobalShortcutEvaluator evaluator);
bool EvaluateGlobalShortcut(CNetwork* network, CLayout* layout, int32_t keyCode, bool shift, bool control, bool alt);
