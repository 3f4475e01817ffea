#pragma once
// SideRecord<T>: a block of fields that many records never use, held behind
// one pointer and allocated on the first write. Reads of a record without the
// block see the start values of a fresh T, so moving fields into a side
// record changes no result, only where their bytes live. Copies are deep: a
// record never shares its block with another. Copying a record without the
// block sets an existing block back to start values and keeps it, so records
// that go round the reserves do not allocate again.
//
// SideArray<T, N>: a SideRecord of a std::array that reads and writes like
// the array itself (indexing, assignment, conversion to the array). Its
// blocks come from a record pool (simdata/records/record_pool.h): every
// vehicle has them, so they cost no heap header each.
//
// The block is created by the thread that owns the record. A block that
// other threads read while its owner may still create it must be created
// beforehand (the vehicle blocks are, when the vehicle is created).

#include "simdata/records/record_pool.h"

#include <array>
#include <cstddef>
#include <memory>

namespace zolvan::kernel {

template <class T>
class SideRecord {
 public:
  SideRecord() = default;
  SideRecord(const SideRecord& other) : block_(other.block_ ? std::make_unique<T>(*other.block_) : nullptr) {}
  SideRecord& operator=(const SideRecord& other) {
    if (this == &other) return *this;
    if (other.block_)
      edit() = *other.block_;
    else if (block_)
      *block_ = T{};
    return *this;
  }
  SideRecord(SideRecord&&) = delete;
  SideRecord& operator=(SideRecord&&) = delete;
  ~SideRecord() = default;

  // The fields for reading: the block, or start values when there is none.
  const T& view() const { return block_ ? *block_ : kStartValues; }
  // The fields for writing; creates the block with start values on first use.
  T& edit() {
    if (!block_) block_ = std::make_unique<T>();
    return *block_;
  }
  // The block when it exists, else null (for writes that a missing block
  // makes needless, such as clearing a value that is already clear).
  T* find() { return block_.get(); }
  bool exists() const { return block_ != nullptr; }

 private:
  static inline const T kStartValues{};
  std::unique_ptr<T> block_;
};

// The array of a SideArray's block, taken from its own pool.
template <class T, std::size_t N>
struct PooledArray : std::array<T, N> {
  static void* operator new(std::size_t bytes) { return takePooledRecord<PooledArray>(bytes); }
  static void operator delete(void* slot) noexcept { givePooledRecord<PooledArray>(slot); }
};

template <class T, std::size_t N>
class SideArray : public SideRecord<PooledArray<T, N>> {
 public:
  using Array = std::array<T, N>;

  SideArray() = default;
  SideArray(const SideArray&) = default;
  SideArray& operator=(const SideArray&) = default;
  SideArray& operator=(const Array& values) {
    static_cast<Array&>(this->edit()) = values;
    return *this;
  }

  // Implicit, so that code written for the array reads the block unchanged.
  operator const Array&() const { return this->view(); }
  const T& operator[](std::size_t i) const { return this->view()[i]; }
  T& operator[](std::size_t i) { return this->edit()[i]; }
  static constexpr std::size_t size() { return N; }
};

}  // namespace zolvan::kernel
