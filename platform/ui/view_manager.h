#pragma once
// CViewManager: what the program reads of the network views: the global
// selection of objects, which the user (or an automation client) makes in
// the network editor. Headless, the selection is set through the
// selection manager.

#include <cstdint>
#include <set>
#include <utility>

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
  static CViewManager* GetViewManager();
  CSelectionManager* GetSelectionManager() { return &selection_; }

 private:
  CSelectionManager selection_;
};
