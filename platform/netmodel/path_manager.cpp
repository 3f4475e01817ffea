#include "platform/netmodel/path_manager.h"

uint32_t CPathManagerBase::GetNextKey() const {
  uint32_t key = 1;
  // Keys are ordered, so the first gap is found in one walk.
  for (uint32_t used : keys_) {
    if (used != key) break;
    ++key;
  }
  return key;
}

uint32_t CPathManagerBase::Insert() {
  const uint32_t key = GetNextKey();
  keys_.insert(key);
  return key;
}

void CPathManagerBase::Remove(uint32_t key) { keys_.erase(key); }
