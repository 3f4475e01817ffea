/*
 * Keeps the process-wide list of open views and the display switches, and holds the hook for
 * global shortcuts. A switch broadcasts a settings event only when its value really changes.
 * GetNetEditor searches the registered views, so it finds an editor only between AddView and
 * RemoveView.
 */
#include "platform/ui/view_manager.h"

#include <algorithm>
#include <utility>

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
  // Null and views already listed are ignored, so one RemoveView is enough. Listed views are
  // dereferenced by GetNetEditor and must be removed before they are deleted.
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CViewManager::RemoveView(CNetworkView* view) { std::erase(views_, view); }

CNetworkView* GetNetEditor(const CNetworkBase&) {
  constexpr int kNetworkEditorViewKind = 2;
  // The toolkit shows one network at a time: every view is of it.
  for (CNetworkView* view : CViewManager::GetViewManager().GetViews())
    if (view->GetViewKind() == kNetworkEditorViewKind) return view;
  return nullptr;
}

namespace {
GlobalShortcutEvaluator& shortcutEvaluator() {
  static GlobalShortcutEvaluator evaluator;
  return evaluator;
}
}  // namespace

GlobalShortcutEvaluator SetGlobalShortcutEvaluator(GlobalShortcutEvaluator evaluator) {
  // The swap hands back the previous evaluator, so a caller can restore it later.
  std::swap(shortcutEvaluator(), evaluator);
  return evaluator;
}

bool EvaluateGlobalShortcut(CNetwork* network, CLayout* layout, int32_t keyCode, bool shift, bool control, bool alt) {
  const GlobalShortcutEvaluator& evaluator = shortcutEvaluator();
  // With no evaluator set, the shortcut counts as not handled.
  return evaluator && evaluator(network, layout, keyCode, shift, control, alt);
}
