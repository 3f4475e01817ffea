#include "simdata/records/trajectory_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zolvan::kernel {
namespace {

// A trajectory of `driving` pieces of 1 s each, then the piece that ends it
// (none when `driving` is eight), the rest filled with a marker value that a
// kept trajectory must not show.
TExpectedTrajectory drivingFor(int driving) {
  TExpectedTrajectory t{};
  for (int i = 0; i < kTrajectoryPieces; ++i) t[i] = {9.0, 99.0, 7.0};
  for (int i = 0; i < driving && i < kTrajectoryPieces; ++i) t[i] = {0.5 * i, 10.0 + i, 1.0};
  if (driving < kTrajectoryPieces) t[driving] = {0.0, 10.0 + driving, kForever};
  return t;
}

void expectKept(const TrajectoryStore& store, const TExpectedTrajectory& t, std::size_t kept) {
  const std::span<const TrajectoryPiece> pieces = store.pieces();
  ASSERT_EQ(pieces.size(), kept);
  for (std::size_t i = 0; i < kept; ++i) {
    EXPECT_EQ(pieces[i].acceleration, t[i].acceleration) << i;
    EXPECT_EQ(pieces[i].endSpeed, t[i].endSpeed) << i;
    EXPECT_EQ(pieces[i].duration, t[i].duration) << i;
  }
  const TExpectedTrajectory whole = store.copy();
  for (std::size_t i = kept; i < whole.size(); ++i) EXPECT_EQ(whole[i].duration, kForever) << "start value " << i;
}

TEST(TrajectoryStore, KeepsThePiecesUpToTheEndInABlockOfTheirLength) {
  struct Row {
    const char* name;
    int driving;
    std::size_t kept;
    std::size_t blockBytes;
  };
  const Row rows[] = {
      {"ends at once", 0, 1, 4 * sizeof(TrajectoryPiece)},
      {"ends in the second piece", 1, 2, 4 * sizeof(TrajectoryPiece)},
      {"ends in the fourth piece", 3, 4, 4 * sizeof(TrajectoryPiece)},
      {"ends in the fifth piece", 4, 5, 8 * sizeof(TrajectoryPiece)},
      {"ends in the last piece", 7, 8, 8 * sizeof(TrajectoryPiece)},
      {"no end among its pieces", 8, 8, 8 * sizeof(TrajectoryPiece)},
  };
  // One store goes through every length, so it swaps between the blocks.
  TrajectoryStore store;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      const TExpectedTrajectory t = drivingFor(r.driving);
      store = t;
      expectKept(store, t, r.kept);
      EXPECT_EQ(store.blockBytes(), r.blockBytes);
      const TrajectoryStore copied(store);
      expectKept(copied, t, r.kept);
    }
  }
}

TEST(TrajectoryStore, ANotANumberDurationDoesNotEndTheTrajectory) {
  TExpectedTrajectory t = drivingFor(2);
  t[1].duration = std::numeric_limits<double>::quiet_NaN();
  TrajectoryStore store;
  store = t;
  ASSERT_EQ(store.pieces().size(), 3u);
  EXPECT_TRUE(std::isnan(store.pieces()[1].duration));
}

TEST(TrajectoryStore, WithoutABlockReadsTheStartTrajectory) {
  TrajectoryStore store;
  EXPECT_FALSE(store.exists());
  ASSERT_EQ(store.pieces().size(), 1u);
  EXPECT_EQ(store.pieces()[0].duration, kForever);
  EXPECT_EQ(store.pieces()[0].endSpeed, 0.0);

  // Copying a store without a block sets a long block back and keeps one.
  store = drivingFor(6);
  const TrajectoryStore empty;
  store = empty;
  EXPECT_TRUE(store.exists());
  expectKept(store, TExpectedTrajectory{}, 1);
  EXPECT_EQ(store.blockBytes(), 4 * sizeof(TrajectoryPiece));

  // Its own pieces assigned back are kept unchanged, also across a swap.
  store = drivingFor(5);
  store = store.pieces().first(3);
  expectKept(store, drivingFor(5), 3);
}

}  // namespace
}  // namespace zolvan::kernel
