#include "platform/ui/view_manager.h"

#include <algorithm>

CViewManager& CViewManager::GetViewManager() {
  static CViewManager manager;
  return manager;
}

void CViewManager::EnableQuickMode(bool enable) {
  if (quickMode_ == enable) return;
  quickMode_ = enable;
  CGUIEvents::Broadcast(CGUIEvent{CGUIEvent::kDisplaySettingsChanged});
}

void CViewManager::EnableSimpleNetworkDisplay(bool enable) {
  if (simpleDisplay_ == enable) return;
  simpleDisplay_ = enable;
  CGUIEvents::Broadcast(CGUIEvent{CGUIEvent::kDisplaySettingsChanged});
}

void CViewManager::AddView(CNetworkView* view) {
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CViewManager::RemoveView(CNetworkView* view) { std::erase(views_, view); }
