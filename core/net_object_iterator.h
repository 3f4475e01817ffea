#pragma once
// Walks over network objects.
//
// CVoidRangeIterator is the type-erased walk with which the simulation-data
// handlers hand the network a walk over their own run-time objects (vehicles
// on a link, paths of a start object); CVoidRangeIteratorImpl<I> wraps any
// walk I that offers Current, Advance, IsValid and Reset. A walk starts at its
// first object (its creator calls Reset) and ends invalid.
//
// CObjectIterator<T> walks the objects of a keyed collection in key order;
// CFilteredObjectIterator<T> only stops on objects its filter accepts.

#include "core/network_aux.h"
#include "platform/netfoundation/dict_base.h"
#include "platform/netfoundation/orvane_critical_exception.h"

#include <cstddef>
#include <memory>

class CVoidRangeIterator {
 public:
  virtual ~CVoidRangeIterator() = default;
  // The current object; only while IsValid.
  virtual void* Current() const = 0;
  virtual CVoidRangeIterator& Advance() = 0;
  virtual bool IsValid() const = 0;
  virtual void Reset() = 0;
  // Whether the current object is active in the network.
  virtual bool IsCurrentActive() const = 0;
  // A new walk at the same position; the objects are not copied.
  virtual std::unique_ptr<CVoidRangeIterator> Clone() const = 0;
};

template <class I>
class CVoidRangeIteratorImpl final : public CVoidRangeIterator {
 public:
  explicit CVoidRangeIteratorImpl(I iterator) : iterator_(std::move(iterator)) {}

  void* Current() const override { return const_cast<void*>(static_cast<const void*>(iterator_.Current())); }
  CVoidRangeIterator& Advance() override {
    iterator_.Advance();
    return *this;
  }
  bool IsValid() const override { return iterator_.IsValid(); }
  void Reset() override { iterator_.Reset(); }
  bool IsCurrentActive() const override {
    if constexpr (requires { iterator_.IsCurrentActive(); })
      return iterator_.IsCurrentActive();
    else
      return NetworkAux::IsActive(iterator_.Current());
  }
  std::unique_ptr<CVoidRangeIterator> Clone() const override {
    return std::make_unique<CVoidRangeIteratorImpl<I>>(iterator_);
  }
  const I& GetIterator() const { return iterator_; }

 private:
  I iterator_;
};

// Lines reported when an empty walk is asked for an object.
inline constexpr uint32_t kEmptyIteratorAdvanceLine = 13;
inline constexpr uint32_t kEmptyIteratorIsActiveLine = 14;
inline constexpr uint32_t kEmptyIteratorCurrentLine = 15;

// A walk over nothing, for a start object without objects of its own.
template <class T>
class CEmptyIterator {
 public:
  bool IsValid() const { return false; }
  void Reset() {}
  T* Current() const { throw COrvaneCriticalException("EmptyIterator", kEmptyIteratorCurrentLine); }
  CEmptyIterator& Advance() { throw COrvaneCriticalException("EmptyIterator", kEmptyIteratorAdvanceLine); }
  bool IsCurrentActive() const { throw COrvaneCriticalException("EmptyIterator", kEmptyIteratorIsActiveLine); }
};

// One entry of the hash table of paths kept for a start object: the path and
// the next entry of the same bucket.
template <class Path>
struct CPathTableNode {
  Path* path = nullptr;
  CPathTableNode* next = nullptr;
};

// The paths that start at one parking lot or dynamic routing decision, bucket
// by bucket; empty buckets are skipped.
template <class Path>
class CPathsOnStartObjectIterator {
 public:
  using Node = CPathTableNode<Path>;
  CPathsOnStartObjectIterator(Node* const* buckets, std::size_t bucketCount)
      : buckets_(buckets), bucketCount_(bucketCount) {}

  void Reset() {
    index_ = 0;
    current_ = bucketCount_ > 0 ? buckets_[0] : nullptr;
    skipEmptyBuckets();
  }
  CPathsOnStartObjectIterator& Advance() {
    if (current_) current_ = current_->next;
    skipEmptyBuckets();
    return *this;
  }
  bool IsValid() const { return current_ != nullptr; }
  Path* Current() const { return current_->path; }

 private:
  void skipEmptyBuckets() {
    while (!current_ && index_ + 1 < bucketCount_) current_ = buckets_[++index_];
    if (!current_) index_ = bucketCount_;
  }

  Node* const* buckets_;
  std::size_t bucketCount_;
  Node* current_ = nullptr;
  std::size_t index_ = 0;
};

// The objects of a keyed collection in key order.
template <class T>
class CObjectIterator {
 public:
  explicit CObjectIterator(const CDictBase<T>& dict) : range_(dict.MakeRange()) {}
  bool IsValid() const { return range_.IsValid(); }
  T* Current() const { return range_.Current(); }
  T& operator*() const { return *range_.Current(); }
  CObjectIterator& operator++() {
    range_.Advance();
    return *this;
  }

 private:
  CDictBaseRange<T> range_;
};

// Decides whether an object belongs to a filtered walk.
template <class T>
class CObjectFilter {
 public:
  virtual ~CObjectFilter() = default;
  virtual bool Accepts(const T& object) const = 0;
};

// The objects of a keyed collection that the filter accepts (the parking lots
// of one zone, for example). It owns its filter.
template <class T>
class CFilteredObjectIterator : public CObjectIterator<T> {
 public:
  CFilteredObjectIterator(const CDictBase<T>& dict, std::unique_ptr<CObjectFilter<T>> filter)
      : CObjectIterator<T>(dict), filter_(std::move(filter)) {
    skipRejected();
  }
  CFilteredObjectIterator& operator++() {
    CObjectIterator<T>::operator++();
    skipRejected();
    return *this;
  }

 private:
  void skipRejected() {
    while (this->IsValid() && filter_ && !filter_->Accepts(*this->Current())) CObjectIterator<T>::operator++();
  }
  std::unique_ptr<CObjectFilter<T>> filter_;
};

class CParkingLot;
using CParkingLotsIterator = CFilteredObjectIterator<CParkingLot>;
