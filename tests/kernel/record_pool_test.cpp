#include "simdata/records/record_pool.h"

#include "simdata/records/record_pool_build.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace zolvan::kernel {
namespace {

struct Slot40 {
  double values[5];
};

TEST(RecordPool, SlotsAreDistinctAlignedAndTakenAgainAfterRelease) {
  RecordPool pool(sizeof(Slot40), alignof(Slot40), 4);
  std::vector<void*> taken;
  // Three slabs' worth, so that carving crosses slab ends.
  for (int i = 0; i < 10; ++i) {
    void* slot = pool.take(sizeof(Slot40));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % alignof(Slot40), 0u);
    // Each slot holds a whole record without touching its neighbours.
    std::memset(slot, i, sizeof(Slot40));
    taken.push_back(slot);
  }
  EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), taken.size());
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(static_cast<unsigned char*>(taken[static_cast<std::size_t>(i)])[sizeof(Slot40) - 1], i);
  EXPECT_EQ(pool.liveSlots(), 10u);

  EXPECT_EQ(pool.take(sizeof(Slot40) + 1), nullptr) << "a record larger than the slot is refused";

  pool.give(taken[3]);
  pool.give(nullptr);
  EXPECT_EQ(pool.liveSlots(), 9u);
  void* again = pool.take(sizeof(Slot40));
  EXPECT_EQ(pool.liveSlots(), 10u);
  if (!kRecordSlotsFromTheHeap) {
    EXPECT_EQ(again, taken[3]) << "a slot given back is taken before a new one is carved";
  }
  taken[3] = again;

  // Slabs stay while any slot is live; all back, they can go and the pool
  // starts afresh.
  pool.releaseUnusedSlabs();
  EXPECT_EQ(static_cast<unsigned char*>(taken[9])[0], 9);
  for (void* slot : taken) pool.give(slot);
  EXPECT_EQ(pool.liveSlots(), 0u);
  pool.releaseUnusedSlabs();
  void* fresh = pool.take(sizeof(Slot40));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(pool.liveSlots(), 1u);
  pool.give(fresh);
}

}  // namespace
}  // namespace zolvan::kernel
