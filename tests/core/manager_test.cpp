/*
 * Checks a registry that maps keys to owned pointers, accepts several elements under one key and
 * deletes what it still holds when it is destroyed. Detach takes one element out and hands its
 * ownership to the caller. The test elements count their deletions in a variable of the test,
 * which shows when ownership ends.
 */
#include "core/manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Counts its own deletions.
struct Measurement {
  explicit Measurement(int* deletions) : deletions_(deletions) {}
  ~Measurement() { ++*deletions_; }
  int* deletions_;
};

using Registry = ZUtils::Manager<std::uint32_t, Measurement>;

TEST(Manager, DetachHandsOutTheFirstOfEqualKeysWithoutDeleting) {
  // Must be declared before the registry, whose destructor deletes the remaining elements and
  // still writes to this counter.
  int deletions = 0;
  Registry registry;
  auto* first = new Measurement(&deletions);
  auto* second = new Measurement(&deletions);
  auto* other = new Measurement(&deletions);
  EXPECT_TRUE(registry.Insert({5, first}));
  EXPECT_TRUE(registry.Insert({2, other}));
  EXPECT_TRUE(registry.Insert({5, second}));
  EXPECT_EQ(registry.GetElements(), (std::vector<Measurement*>{other, first, second})) << "key order, then insertion";
  EXPECT_EQ(std::prev(registry.end())->first, 5u) << "the last entry holds the largest key";

  Measurement* out = nullptr;
  ASSERT_TRUE(registry.Detach(5, out));
  EXPECT_EQ(out, first);
  EXPECT_EQ(deletions, 0);
  std::unique_ptr<Measurement> owned(out);  // the caller owns it now

  // Starts with a real pointer, because a null start value could not show whether Detach had
  // overwritten it with null.
  Measurement* untouched = other;
  EXPECT_FALSE(registry.Detach(7, untouched));
  EXPECT_EQ(untouched, other) << "a missing key leaves the out value alone";
  EXPECT_EQ(registry.size(), 2u);
  EXPECT_EQ(registry.GetElements(), (std::vector<Measurement*>{other, second}));
}

TEST(Manager, DestroyingDeletesEveryElementStillHeld) {
  int deletions = 0;
  {
    auto registry = std::make_unique<Registry>();
    registry->Insert({1, new Measurement(&deletions)});
    registry->Insert({1, new Measurement(&deletions)});
    registry->Insert({3, new Measurement(&deletions)});
    registry->Insert({4, nullptr});  // null entries are skipped by the clearing
    Measurement* detached = nullptr;
    registry->Detach(3, detached);
    delete detached;
    EXPECT_EQ(deletions, 1);
  }
  // One deletion by hand after Detach and two by the registry make 3.
  EXPECT_EQ(deletions, 3) << "both elements under the duplicate key are deleted";
}

}  // namespace
