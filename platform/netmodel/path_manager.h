#pragma once
// CPathManagerBase: the network model's list of path objects (CPath), one
// per path that the dynamic assignment knows, so that the user interface and
// automation can list them. A path object is only its key here; keys count
// from 1 and a new object takes the first key not in use.
//
// Reading a path file inserts one object per path, so finding the first free
// key must not walk every key: the manager keeps it and moves it on past the
// keys that follow, which makes inserting n paths O(n log n) in all.

#include <cstddef>
#include <cstdint>
#include <set>

class CPathManagerBase {
 public:
  // The first key from 1 that no path object holds ("GetNextKey").
  uint32_t GetNextKey() const { return firstFree_; }
  // Inserts a path object under the first free key and returns the key.
  uint32_t Insert();
  // Removes the path object of `key`; nothing for an unknown key.
  void Remove(uint32_t key);
  bool Contains(uint32_t key) const { return keys_.count(key) != 0; }
  std::size_t Size() const { return keys_.size(); }
  void Clear() {
    keys_.clear();
    firstFree_ = 1;
  }

 private:
  std::set<uint32_t> keys_;
  uint32_t firstFree_ = 1;  // no key below it is free
};
