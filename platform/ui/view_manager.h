#pragma once
// CViewManager: the network views of the window toolkit and their display
// settings. Headless there are no views; the settings are kept, and every
// change of them is announced as GUI event kind 0 (CGUIEvents), so that
// menus showing them can follow.
//
// Quick mode draws only the network's outlines while a run goes on fast;
// the simple network display leaves out the details of every object.

#include "platform/netfoundation/event_listener.h"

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

class CViewManager {
 public:
  static CViewManager& GetViewManager();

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
};
