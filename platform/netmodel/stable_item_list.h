#pragma once
// CStableItemList<T>: the items an object owns by value as far as its
// readers see (list[i].x, for (const T& item : list)), each kept at an
// address that does not change while the list grows. An undoable edit keeps
// the address of the item it changed; a plain vector would move its items
// on growth, and undoing would then write into freed memory. Items taken
// out of the list (clear, assignment) live on with the list for the same
// reason: an edit of one may still be on the undo stack.

#include <boost/iterator/indirect_iterator.hpp>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class CStableItemList {
  using Holder = std::vector<std::unique_ptr<T>>;

 public:
  using value_type = T;
  using size_type = std::size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = boost::indirect_iterator<typename Holder::iterator, T>;
  using const_iterator = boost::indirect_iterator<typename Holder::const_iterator, const T>;

  CStableItemList() = default;
  CStableItemList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
  CStableItemList(const CStableItemList& o) { assign(o.begin(), o.end()); }
  CStableItemList& operator=(const CStableItemList& o) {
    if (this != &o) {
      // Copied first: `o` may hold copies of our own items only by value.
      Holder copies = copyOf(o.begin(), o.end());
      retireAll();
      items_ = std::move(copies);
    }
    return *this;
  }
  CStableItemList& operator=(std::initializer_list<T> items) {
    Holder copies = copyOf(items.begin(), items.end());
    retireAll();
    items_ = std::move(copies);
    return *this;
  }

  size_type size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T& operator[](size_type i) { return *items_[i]; }
  const T& operator[](size_type i) const { return *items_[i]; }
  T& at(size_type i) { return *items_.at(i); }
  const T& at(size_type i) const { return *items_.at(i); }
  T& front() { return *items_.front(); }
  const T& front() const { return *items_.front(); }
  T& back() { return *items_.back(); }
  const T& back() const { return *items_.back(); }
  iterator begin() { return iterator(items_.begin()); }
  iterator end() { return iterator(items_.end()); }
  const_iterator begin() const { return const_iterator(items_.cbegin()); }
  const_iterator end() const { return const_iterator(items_.cend()); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  void push_back(const T& item) { items_.push_back(std::make_unique<T>(item)); }
  void push_back(T&& item) { items_.push_back(std::make_unique<T>(std::move(item))); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    items_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return *items_.back();
  }
  void reserve(size_type n) { items_.reserve(n); }
  void clear() { retireAll(); }

  // For undoable insertion: Append takes an item made elsewhere (at its
  // address), Release hands that item back out of the list, null when it is
  // not in it.
  T& Append(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return *items_.back();
  }
  std::unique_ptr<T> Release(const T* item) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->get() == item) {
        std::unique_ptr<T> out = std::move(*it);
        items_.erase(it);
        return out;
      }
    return nullptr;
  }

 private:
  template <class It>
  static Holder copyOf(It first, It last) {
    Holder out;
    for (; first != last; ++first) out.push_back(std::make_unique<T>(*first));
    return out;
  }
  template <class It>
  void assign(It first, It last) {
    items_ = copyOf(first, last);
  }
  void retireAll() {
    for (auto& item : items_) retired_.push_back(std::move(item));
    items_.clear();
  }

  Holder items_;
  // Items no longer in the list, kept for the undo stack (see above).
  Holder retired_;
};
