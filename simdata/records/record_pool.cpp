/*
 * Hands out equal-sized slots from large slabs and takes them back, or uses the heap for each slot
 * when the build asks for it. A request is served from the free list first, then from the unused
 * rest of the newest slab, and a new slab is allocated only when both are empty. Each pool has its
 * own lock and enters itself in a process-wide registry, through which the slabs of idle pools are
 * freed. Slabs are freed only while the live count is zero.
 */
#include "simdata/records/record_pool.h"

#include "simdata/records/record_pool_build.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr bool kSlotsFromTheHeap = kRecordSlotsFromTheHeap;

// Lock and list are allocated once and never deleted, so a pool destroyed during program exit
// still finds both.
std::mutex& registryLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::vector<RecordPool*>& registry() {
  static auto* pools = new std::vector<RecordPool*>;
  return *pools;
}

}  // namespace

struct RecordPool::State {
  struct FreeSlot {
    FreeSlot* next;
  };

  std::size_t slotBytes = 0;
  std::size_t slotAlignment = 0;
  std::size_t slotsPerSlab = 0;
  mutable std::mutex lock;
  std::vector<void*> slabs;
  FreeSlot* freeSlots = nullptr;
  std::size_t unusedInLastSlab = 0;  // slots of the newest slab never handed out
  std::size_t live = 0;

  std::size_t slabBytes() const { return slotBytes * slotsPerSlab; }

  void* carve() {
    if (FreeSlot* slot = freeSlots) {
      freeSlots = slot->next;
      return slot;
    }
    if (unusedInLastSlab == 0) {
      void* slab = ::operator new(slabBytes(), std::align_val_t(slotAlignment), std::nothrow);
      if (!slab) return nullptr;
      // The slab list may fail to grow. take() is noexcept, so the exception has to end here, and
      // the slab is freed because no list would hold it.
      try {
        slabs.push_back(slab);
      } catch (const std::bad_alloc&) {
        ::operator delete(slab, std::align_val_t(slotAlignment));
        return nullptr;
      }
      unusedInLastSlab = slotsPerSlab;
    }
    auto* base = static_cast<unsigned char*>(slabs.back());
    // With 4 slots per slab and 3 unused, this returns the slot at index 1 and leaves 2 unused.
    return base + (slotsPerSlab - unusedInLastSlab--) * slotBytes;
  }

  void freeSlabs() {
    for (void* slab : slabs) ::operator delete(slab, std::align_val_t(slotAlignment));
    slabs.clear();
    slabs.shrink_to_fit();
    freeSlots = nullptr;
    unusedInLastSlab = 0;
  }
};

RecordPool::RecordPool(std::size_t slotBytes, std::size_t slotAlignment, std::size_t slotsPerSlab)
    : state_(new State) {
  // A free slot holds the link to the next one.
  const std::size_t alignment = std::max(slotAlignment, alignof(State::FreeSlot));
  const std::size_t bytes = std::max(slotBytes, sizeof(State::FreeSlot));
  state_->slotAlignment = alignment;
  // Rounded up to a multiple of the alignment so that every slot in a slab is aligned: 20 bytes at
  // alignment 8 give 27 / 8 * 8 = 24.
  state_->slotBytes = (bytes + alignment - 1) / alignment * alignment;
  state_->slotsPerSlab = slotsPerSlab > 0 ? slotsPerSlab : 1;
  std::lock_guard<std::mutex> guard(registryLock());
  registry().push_back(this);
}

RecordPool::~RecordPool() {
  {
    std::lock_guard<std::mutex> guard(registryLock());
    std::erase(registry(), this);
  }
  // With slots still out the slabs stay allocated, because freeing them would leave the holders
  // with dangling pointers.
  if (state_->live == 0) state_->freeSlabs();
  delete state_;
}

void* RecordPool::take(std::size_t bytes) noexcept {
  if (bytes > state_->slotBytes) return nullptr;
  std::lock_guard<std::mutex> guard(state_->lock);
  void* slot = kSlotsFromTheHeap
                   ? ::operator new(state_->slotBytes, std::align_val_t(state_->slotAlignment), std::nothrow)
                   : state_->carve();
  if (slot) ++state_->live;
  return slot;
}

void RecordPool::give(void* slot) noexcept {
  if (!slot) return;
  std::lock_guard<std::mutex> guard(state_->lock);
  --state_->live;
  if (kSlotsFromTheHeap) {
    ::operator delete(slot, std::align_val_t(state_->slotAlignment));
    return;
  }
  // The link overwrites the first bytes of the returned slot.
  auto* free = static_cast<State::FreeSlot*>(slot);
  free->next = state_->freeSlots;
  state_->freeSlots = free;
}

std::size_t RecordPool::liveSlots() const noexcept {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->live;
}

void RecordPool::releaseUnusedSlabs() noexcept {
  std::lock_guard<std::mutex> guard(state_->lock);
  if (state_->live == 0) state_->freeSlabs();
}

void ReleaseUnusedRecordSlabs() {
  std::lock_guard<std::mutex> guard(registryLock());
  for (RecordPool* pool : registry()) pool->releaseUnusedSlabs();
}

}  // namespace zolvan::kernel
