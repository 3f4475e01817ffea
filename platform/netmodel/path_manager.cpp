#include "platform/netmodel/path_manager.h"

uint32_t CPathManagerBase::Insert() {
  const uint32_t key = firstFree_;
  auto it = keys_.insert(key).first;
  // Past the run of used keys that follows the new one.
  uint32_t next = key + 1;
  for (++it; it != keys_.end() && *it == next; ++it) ++next;
  firstFree_ = next;
  return key;
}

void CPathManagerBase::Remove(uint32_t key) {
  if (keys_.erase(key) != 0 && key < firstFree_) firstFree_ = key;
}
