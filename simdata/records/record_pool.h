#pragma once
// RecordPool: equal slots carved from large slabs, for the kernel records
// that every vehicle holds for its whole life (vehicle record, lane element,
// vehicle blocks). Taken one by one from the heap, each of them carries an
// allocator header and is rounded up to the heap's size steps: 8 to 16
// bytes per record and up to 72 bytes per vehicle. A slot costs its size.
//
// The reserves keep released records for the next vehicle, so slots are
// taken only while the number of records grows. A slot given back goes on
// the pool's free list; the slabs go back to the heap once every slot is
// back (ReleaseUnusedSlabs, called when the reserves are freed).
//
// Builds with the address sanitizer take every slot from the heap, so that
// a use after release and a leaked record are still reported.
//
// Safe to use from several threads; records are taken and given back in the
// sequential parts of a run, so the lock is never contended there.

#include <cstddef>
#include <new>

namespace zolvan::kernel {

class RecordPool {
 public:
  RecordPool(std::size_t slotBytes, std::size_t slotAlignment, std::size_t slotsPerSlab);
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;
  ~RecordPool();

  // `bytes` (at most the slot size) of uninitialised memory; null when no
  // memory is left.
  void* take(std::size_t bytes) noexcept;
  // Gives back memory of take(); null is ignored.
  void give(void* slot) noexcept;
  // Slots taken and not given back.
  std::size_t liveSlots() const noexcept;
  // Frees every slab when no slot is live; otherwise keeps them all.
  void releaseUnusedSlabs() noexcept;

 private:
  struct State;
  State* state_;
};

// The pool of the records of type T, one per type, made on first use and
// kept for the process.
template <class T>
RecordPool& recordPoolOf() {
  static constexpr std::size_t kSlabBytes = 64 * 1024;
  static constexpr std::size_t kSlotsPerSlab = sizeof(T) < kSlabBytes ? kSlabBytes / sizeof(T) : 1;
  static RecordPool* pool = new RecordPool(sizeof(T), alignof(T), kSlotsPerSlab);
  return *pool;
}

// Class allocation functions that take the records of T from its pool; a
// record type declares them with these bodies.
template <class T>
void* takePooledRecord(std::size_t bytes) {
  if (void* slot = recordPoolOf<T>().take(bytes)) return slot;
  throw std::bad_alloc();
}
template <class T>
void* takePooledRecordNoThrow(std::size_t bytes) noexcept {
  return recordPoolOf<T>().take(bytes);
}
template <class T>
void givePooledRecord(void* slot) noexcept {
  recordPoolOf<T>().give(slot);
}

// Frees the slabs of every pool whose slots are all back.
void ReleaseUnusedRecordSlabs();

}  // namespace zolvan::kernel
