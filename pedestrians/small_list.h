#pragma once
// SmallList: a short list of plain values (numbers, pointers, references to
// objects: copied as bytes, never destroyed) held in place up to N of them
// and on the heap beyond. Its size and capacity take 32 bits each and the
// heap pointer shares the place of the values held in place, so the list
// costs 8 bytes beside them where a general small vector costs 24: every
// pedestrian record keeps a few such lists.
// Iterators are plain pointers; inserting or erasing moves the values
// behind the place, as in a vector, and may move all of them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>

namespace zolvan::pedestrians {

template <class T, std::size_t N>
class SmallList {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> &&
                    std::is_default_constructible_v<T>,
                "SmallList copies its values as plain bytes and never destroys them");
  static_assert(N > 0 && N <= UINT32_MAX);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  SmallList() noexcept {}
  SmallList(const SmallList& other) { assign(other.begin(), other.end()); }
  SmallList(SmallList&& other) noexcept { take(other); }
  SmallList& operator=(const SmallList& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  SmallList& operator=(SmallList&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~SmallList() { release(); }

  T* data() noexcept { return onHeap() ? heap_ : held_; }
  const T* data() const noexcept { return onHeap() ? heap_ : held_; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size_; }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }

  bool empty() const noexcept { return size_ == 0; }
  size_type size() const noexcept { return size_; }
  size_type capacity() const noexcept { return capacity_; }

  T& operator[](size_type i) noexcept { return data()[i]; }
  const T& operator[](size_type i) const noexcept { return data()[i]; }
  T& front() noexcept { return data()[0]; }
  const T& front() const noexcept { return data()[0]; }
  T& back() noexcept { return data()[size_ - 1]; }
  const T& back() const noexcept { return data()[size_ - 1]; }

  // Keeps the storage, as a vector does.
  void clear() noexcept { size_ = 0; }

  void push_back(const T& value) {
    const T copy = value;  // value may lie in the list itself
    reserve(size_ + 1);
    data()[size_++] = copy;
  }

  template <class InputIt>
  void assign(InputIt first, InputIt last) {
    const auto count = static_cast<size_type>(std::distance(first, last));
    clear();
    reserve(count);
    std::copy(first, last, data());
    size_ = static_cast<uint32_t>(count);
  }

  // `value` before `pos`; answers its place.
  iterator insert(const_iterator pos, const T& value) {
    const T copy = value;  // value may lie in the list itself
    const size_type at = index(pos);
    reserve(size_ + 1);
    T* d = data();
    std::copy_backward(d + at, d + size_, d + size_ + 1);
    d[at] = copy;
    ++size_;
    return d + at;
  }

  // [first, last) before `pos` (a range of another container); answers the
  // place of the first.
  template <class InputIt>
  iterator insert(const_iterator pos, InputIt first, InputIt last) {
    const size_type at = index(pos);
    const auto count = static_cast<size_type>(std::distance(first, last));
    reserve(size_ + count);
    T* d = data();
    std::copy_backward(d + at, d + size_, d + size_ + count);
    std::copy(first, last, d + at);
    size_ += static_cast<uint32_t>(count);
    return d + at;
  }

  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const size_type from = index(first);
    const size_type to = index(last);
    T* d = data();
    std::copy(d + to, d + size_, d + from);
    size_ -= static_cast<uint32_t>(to - from);
    return d + from;
  }

  void reserve(size_type wanted) {
    if (wanted <= capacity_) return;
    const size_type grown = std::max<size_type>(wanted, 2 * static_cast<size_type>(capacity_));
    auto fresh = std::make_unique<T[]>(grown);
    std::copy(begin(), end(), fresh.get());
    release();
    heap_ = fresh.release();
    capacity_ = static_cast<uint32_t>(grown);
  }

  friend bool operator==(const SmallList& a, const SmallList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool onHeap() const noexcept { return capacity_ > N; }
  size_type index(const_iterator pos) const noexcept { return static_cast<size_type>(pos - begin()); }
  void release() noexcept {
    if (onHeap()) delete[] heap_;
    capacity_ = static_cast<uint32_t>(N);
  }
  // Takes over other's values (its heap block, if any); other is left empty.
  void take(SmallList& other) noexcept {
    if (other.onHeap()) {
      heap_ = other.heap_;
      capacity_ = other.capacity_;
    } else {
      std::copy(other.held_, other.held_ + other.size_, held_);
    }
    size_ = other.size_;
    other.capacity_ = static_cast<uint32_t>(N);
    other.size_ = 0;
  }

  union {
    T held_[N];
    T* heap_;
  };
  uint32_t size_ = 0;
  uint32_t capacity_ = static_cast<uint32_t>(N);
};

}  // namespace zolvan::pedestrians
