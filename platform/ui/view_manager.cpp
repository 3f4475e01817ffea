#include "platform/ui/view_manager.h"

CViewManager* CViewManager::GetViewManager() {
  static CViewManager manager;
  return &manager;
}
