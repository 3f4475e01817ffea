#pragma once
// ZUtils::Manager: a container that owns objects under a key. Entries are
// kept in key order; entries with equal keys keep the order in which they
// were inserted. The manager deletes what it still holds when it is
// destroyed; Detach hands an object back to the caller without deleting it.
// It takes no lock: one thread at a time.

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace ZUtils {

// Clearing policy: deletes every element that is not null, then removes all
// entries.
struct ClearEraseAndDelete {
  template <typename Container>
  static void Clear(Container& entries) {
    for (auto& entry : entries) {
      delete entry.second;
    }
    entries.clear();
  }
};

template <typename Key, typename Element, typename Compare = std::less<Key>,
          typename ClearPolicy = ClearEraseAndDelete>
class Manager {
 public:
  using Container = std::multimap<Key, Element*, Compare>;
  using value_type = typename Container::value_type;
  using const_iterator = typename Container::const_iterator;

  Manager() = default;
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;
  virtual ~Manager() { ClearPolicy::Clear(entries_); }

  // Adds the entry after any entries with the same key; the manager owns the
  // element from now on. Returns true.
  bool Insert(const value_type& entry) {
    entries_.insert(entry);
    return true;
  }

  // Removes the first entry with `key` and hands its element to the caller,
  // who owns it from then on. Returns false, leaving `element` alone, when
  // there is no such entry.
  bool Detach(const Key& key, Element*& element) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
      return false;
    }
    element = found->second;
    entries_.erase(found);
    return true;
  }

  // Read access in key order.
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // All element pointers in key order.
  std::vector<Element*> GetElements() const {
    std::vector<Element*> elements;
    elements.reserve(entries_.size());
    for (const value_type& entry : entries_) {
      elements.push_back(entry.second);
    }
    return elements;
  }

 private:
  Container entries_;
};

}  // namespace ZUtils
