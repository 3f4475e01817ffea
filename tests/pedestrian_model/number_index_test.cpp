// The table from pedestrian numbers to positions: after any mix of stores and
// removals it answers as a plain map does, also for numbers whose probes
// collide and when removals have to move later entries back.

#include "modules/pedestrian_model/number_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

using zolvan::pedestrian_model::NumberIndex;

void expectSame(const NumberIndex& index, const std::map<int32_t, std::size_t>& reference, int32_t lo, int32_t hi) {
  ASSERT_EQ(index.size(), reference.size());
  for (int64_t wide = lo; wide <= hi; ++wide) {
    const auto number = static_cast<int32_t>(wide);
    const auto it = reference.find(number);
    ASSERT_EQ(index.find(number), it == reference.end() ? NumberIndex::kNone : it->second) << number;
  }
}

TEST(NumberIndex, AnswersAsAMapThroughStoresAndRemovals) {
  // Numbers from a small range fill the table to its limit, so that probes
  // run into each other and removals shift entries back; a range around 0
  // and the extremes of int32 check that no number is special.
  struct Case {
    int32_t lo;
    int32_t hi;
  };
  for (const Case c : {Case{1, 300}, Case{-150, 150}, Case{INT32_MAX - 200, INT32_MAX}, Case{INT32_MIN, INT32_MIN + 200}}) {
    SCOPED_TRACE(c.lo);
    NumberIndex index;
    std::map<int32_t, std::size_t> reference;
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> number(c.lo, c.hi);
    for (int op = 0; op < 20000; ++op) {
      const int32_t n = number(random);
      if (random() % 3 == 0) {
        EXPECT_EQ(index.erase(n), reference.erase(n) == 1);
      } else {
        const std::size_t position = random() % 100000;
        index.set(n, position);
        reference[n] = position;
      }
      if (op % 1000 == 0) expectSame(index, reference, c.lo, c.hi);
    }
    expectSame(index, reference, c.lo, c.hi);
    for (int64_t n = c.lo; n <= c.hi; ++n) index.erase(static_cast<int32_t>(n));
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.find(c.lo), NumberIndex::kNone);
  }
}

TEST(NumberIndex, EmptyTableFindsNothing) {
  NumberIndex index;
  EXPECT_EQ(index.find(0), NumberIndex::kNone);
  EXPECT_FALSE(index.erase(0));
}

}  // namespace
