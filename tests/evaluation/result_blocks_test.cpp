// The result slots an observer keeps during a step answer as the store
// would, reach the store only when flushed, and start afresh with a new
// interval.

#include "evaluation/pedestrian/result_blocks.h"
#include "evaluation/result_store.h"

#include <gtest/gtest.h>

#include <optional>

namespace zolvan::evaluation {
namespace {

constexpr int32_t kKind = 11330;
constexpr uint32_t kRun = 3;
constexpr uint32_t kClass = 0;
// The enumerators are positions in the name list given to blocks_, so their order must match it:
// kCount is 0 and "Count", kMean is 1 and "Mean", kUnknown is 2 and "Unknown".
enum Attribute : std::size_t { kCount, kMean, kUnknown };

class ResultBlocksTest : public ::testing::Test {
 protected:
  // The tests reach one store through Results(), so run 3 is erased before and after each of them.
  // Slots are prepared for intervals 1 and 2 only, and "Unknown" gets none, which gives the tests
  // an attribute without a slot.
  void SetUp() override {
    Results().EraseRun(kRun);
    for (uint32_t interval : {1u, 2u}) {
      Results().InitSlots(kKind, kRun, interval, kClass, "Count", true);
      Results().InitSlots(kKind, kRun, interval, kClass, "Mean", false);
    }
  }
  void TearDown() override { Results().EraseRun(kRun); }
  static std::optional<double> stored(uint32_t object, uint32_t interval, const char* attribute) {
    return Results().Find({kKind, object, kRun, interval, kClass, attribute});
  }
  CResultBlocks blocks_{kKind, {"Count", "Mean", "Unknown"}};
};

TEST_F(ResultBlocksTest, ReadsAsTheStoreDoes) {
  Results().Set({kKind, 7, kRun, 1, kClass, "Mean"}, 2.5);
  blocks_.SetRunAndInterval(kRun, 1);
  CResultBlocks::Block& seven = blocks_.Get(7, kClass);
  CResultBlocks::Block& eight = blocks_.Get(8, kClass);
  struct Row {
    const char* why;
    CResultBlocks::Block* block;
    Attribute attribute;
    std::optional<double> expected;
  };
  const Row rows[] = {
      {"a sum nobody added to reads 0", &eight, kCount, 0.0},
      {"a mean nobody set stays empty", &eight, kMean, std::nullopt},
      {"a value in the store is read", &seven, kMean, 2.5},
      {"a slot nobody initialised stays empty", &seven, kUnknown, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(r.block->Find(r.attribute), r.expected);
  }
}

TEST_F(ResultBlocksTest, TheStoreSeesValuesOnlyAfterTheFlushAndOnlyThoseSet) {
  blocks_.SetRunAndInterval(kRun, 1);
  CResultBlocks::Block& block = blocks_.Get(4, kClass);
  // Read before anything is set, so that the flush below meets a slot that was looked at but not
  // changed.
  ASSERT_EQ(block.Find(kMean), std::nullopt);
  block.Set(kCount, 3.0);
  EXPECT_EQ(block.Find(kCount), 3.0);
  EXPECT_EQ(stored(4, 1, "Count"), 0.0) << "not yet flushed";
  blocks_.Flush();
  EXPECT_EQ(stored(4, 1, "Count"), 3.0);
  EXPECT_EQ(stored(4, 1, "Mean"), std::nullopt) << "read but never set: nothing written";
  // Kept after the flush: a second flush writes only what changed since.
  block.Set(kMean, 1.5);
  // Changes Count directly in the store, past the block that still holds 3.0. If the second flush
  // wrote every value it holds, 99.0 would turn back into 3.0.
  Results().Set({kKind, 4, kRun, 1, kClass, "Count"}, 99.0);
  blocks_.Flush();
  EXPECT_EQ(stored(4, 1, "Mean"), 1.5);
  EXPECT_EQ(stored(4, 1, "Count"), 99.0);
}

TEST_F(ResultBlocksTest, FlushesOfAnIntervalKeepReachingTheStoreEvenAfterItForgets) {
  blocks_.SetRunAndInterval(kRun, 1);
  CResultBlocks::Block& block = blocks_.Get(6, kClass);
  struct Row {
    const char* why;
    double value;
    bool forgetFirst;  // the store forgets the run (and its slots come back) before the flush
  };
  const Row rows[] = {
      {"the first flush looks the slot up", 1.0, false},
      {"the next writes where the value lives", 2.0, false},
      {"the store forgot: the place it had is gone, the value is set anew", 3.0, true},
      {"and kept again from there", 4.0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    if (r.forgetFirst) {
      // The block is not fetched again after the erase, so the reference taken before the loop has
      // to cope with a store slot that is gone.
      Results().EraseRun(kRun);
      Results().InitSlots(kKind, kRun, 1, kClass, "Count", true);
    }
    block.Set(kCount, r.value);
    blocks_.Flush();
    EXPECT_EQ(stored(6, 1, "Count"), r.value);
  }
}

TEST_F(ResultBlocksTest, ANewIntervalFlushesTheOldOneAndStartsAfresh) {
  blocks_.SetRunAndInterval(kRun, 1);
  blocks_.Get(5, kClass).Set(kMean, 4.0);
  // No Flush is called here: the switch itself has to write 4.0, and under interval 1 rather than
  // 2.
  blocks_.SetRunAndInterval(kRun, 2);
  EXPECT_EQ(stored(5, 1, "Mean"), 4.0);
  EXPECT_EQ(blocks_.Get(5, kClass).Find(kMean), std::nullopt);
}

TEST_F(ResultBlocksTest, ABlockStaysUsableWhileMoreAreAdded) {
  blocks_.SetRunAndInterval(kRun, 1);
  CResultBlocks::Block& first = blocks_.Get(1, kClass);
  // Adds 498 blocks, objects 2 to 499, while first is still held. Storage that moved its blocks as
  // it grew would leave that reference dangling, and the 1.0 set below would not reach the store.
  for (uint32_t object = 2; object < 500; ++object) blocks_.Get(object, kClass).Set(kCount, object);
  first.Set(kCount, 1.0);
  blocks_.Flush();
  EXPECT_EQ(stored(1, 1, "Count"), 1.0);
  EXPECT_EQ(stored(499, 1, "Count"), 499.0);
}

}  // namespace
}  // namespace zolvan::evaluation
