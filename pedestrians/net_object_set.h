#pragma once
// NetObjectSet: the network objects a pedestrian stands on, sorted by
// CNetObjectRef's order, each once: a sorted array that holds up to three
// in place (a pedestrian stands on one to three objects nearly always),
// so that the step neither allocates nor follows tree nodes to compare or
// copy it, with 8 bytes of bookkeeping beside them.

#include "pedestrians/small_list.h"
#include "platform/netmodel/net_object_ref.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>

namespace zolvan::pedestrians {

inline constexpr std::size_t kNetObjectsHeldInPlace = 3;

class NetObjectSet {
 public:
  using value_type = CNetObjectRef;
  using key_type = CNetObjectRef;
  using size_type = std::size_t;
  using iterator = const CNetObjectRef*;
  using const_iterator = const CNetObjectRef*;

  NetObjectSet() = default;
  // Sorted, each once.
  NetObjectSet(std::initializer_list<CNetObjectRef> objects) {
    for (const CNetObjectRef& object : objects) insert(object);
  }

  iterator begin() const noexcept { return items_.begin(); }
  iterator end() const noexcept { return items_.end(); }
  iterator cbegin() const noexcept { return begin(); }
  iterator cend() const noexcept { return end(); }
  bool empty() const noexcept { return items_.empty(); }
  size_type size() const noexcept { return items_.size(); }
  void clear() noexcept { items_.clear(); }

  // Adds `object` unless an equivalent one is there; answers its place and
  // whether it was added.
  std::pair<iterator, bool> insert(const CNetObjectRef& object) {
    const iterator at = lowerBound(object);
    if (at != end() && !(object < *at)) return {at, false};
    return {items_.insert(at, object), true};
  }
  // The same with a hint of the place, which the set does not need (so
  // that std::inserter fills it).
  iterator insert(const_iterator /*hint*/, const CNetObjectRef& object) { return insert(object).first; }
  iterator find(const CNetObjectRef& object) const {
    const iterator at = lowerBound(object);
    return at != end() && !(object < *at) ? at : end();
  }
  size_type count(const CNetObjectRef& object) const { return find(object) != end() ? 1 : 0; }
  bool contains(const CNetObjectRef& object) const { return find(object) != end(); }
  // Answers how many were removed (0 or 1).
  size_type erase(const CNetObjectRef& object) {
    const iterator at = find(object);
    if (at == end()) return 0;
    items_.erase(at);
    return 1;
  }
  iterator erase(const_iterator at) { return items_.erase(at); }

  friend bool operator==(const NetObjectSet& a, const NetObjectSet& b) { return a.items_ == b.items_; }

 private:
  iterator lowerBound(const CNetObjectRef& object) const { return std::lower_bound(begin(), end(), object); }

  SmallList<CNetObjectRef, kNetObjectsHeldInPlace> items_;
};

}  // namespace zolvan::pedestrians
