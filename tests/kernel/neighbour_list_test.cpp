/*
 * Exercises neighbour lists whose nodes come from a shared pool. Appending takes free nodes from
 * the pool, which grows by whole blocks, and releasing a list hands its chain back for other lists
 * to use. The pool must therefore outlive its lists, and its block and free-node counts show where
 * nodes went.
 */
#include "simdata/records/neighbour_list.h"

#include "car_following_fixture.h"
#include "simdata/records/vehicle_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace zolvan::kernel {
namespace {

using testing::TestVehicle;

// Follows `next` from the first node to null, so a comparison checks the order of the links as
// well as the elements.
std::vector<TFahrzeug*> elements(const Vordermaenner& list) {
  std::vector<TFahrzeug*> out;
  for (const Vordermann* n = list.First(); n; n = n->next) out.push_back(n->element);
  return out;
}

TEST(NeighbourList, NodesComeFromThePoolInBlocksOf100) {
  NeighbourNodePool pool;
  Vordermaenner list(pool);
  TestVehicle v;
  list.Append(&v.element, 1.0);
  EXPECT_EQ(pool.BlockCount(), 1u) << "the first node allocates one block";
  // Starts at 1 because one node is already taken: 1 + 99 uses up the first block exactly.
  for (int i = 1; i < 100; ++i) list.Append(&v.element, 0.0);
  EXPECT_EQ(pool.BlockCount(), 1u);
  list.Append(&v.element, 0.0);
  EXPECT_EQ(pool.BlockCount(), 2u) << "the 101st node allocates the second";
  EXPECT_EQ(list.Count(), 101u);
  list.ReleaseNodes();
  // The pool counts free nodes: 101 returned plus 99 never used make 2 x 100.
  EXPECT_EQ(pool.Count(), 200u);
  EXPECT_TRUE(list.Empty());
}

TEST(NeighbourList, ReleaseSplicesTheWholeChain) {
  NeighbourNodePool pool;
  {
    Vordermaenner empty(pool);
    EXPECT_EQ(&empty.ReleaseNodes(), &pool);
    EXPECT_EQ(pool.Count(), 0u) << "releasing an empty list changes nothing";
  }
  // Another list holds the rest of the block, so the pool is empty.
  TestVehicle v;
  Vordermaenner list(pool);
  Vordermaenner rest(pool);
  for (int i = 0; i < 3; ++i) list.Append(&v.element, 0.0);
  while (pool.Count() > 0) rest.Append(&v.element, 0.0);
  ASSERT_EQ(pool.BlockCount(), 1u);
  // Read before the release, which leaves the list empty.
  Vordermann* last = list.Last();
  list.ReleaseNodes();
  EXPECT_EQ(pool.Count(), 3u);
  EXPECT_EQ(pool.Tail(), last) << "the list's tail becomes the pool's tail";
  EXPECT_EQ(list.Count(), 0u);
}

TEST(NeighbourList, InsertEraseCountAndContains) {
  NeighbourNodePool pool;
  Vordermaenner list(pool);
  TestVehicle a, b, c;
  TestVehicle conflict(kKindLaneConflict);
  Vordermann* nb = list.Append(&b.element, 0.0);
  list.Prepend(&a.element, 0.0);
  // A null position means the end of the list.
  list.InsertBefore(nullptr, &c.element, 0.0);
  list.InsertBefore(nb, &conflict.element, 0.0);
  EXPECT_EQ(elements(list), (std::vector<TFahrzeug*>{&a.element, &conflict.element, &b.element, &c.element}));
  EXPECT_EQ(list.CountVehicles(), 3) << "lane-conflict points are not counted";
  EXPECT_TRUE(list.Contains(&conflict.element));
  Vordermann* after = list.Erase(list.Last());
  EXPECT_EQ(after, nullptr);
  EXPECT_EQ(list.Last()->element, &b.element);
  after = list.Erase(list.First());
  EXPECT_EQ(after->element, &conflict.element);
  EXPECT_FALSE(list.Contains(&a.element));
  EXPECT_EQ(list.Count(), 2u);
}

}  // namespace
}  // namespace zolvan::kernel
