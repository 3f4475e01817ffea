// The neighbour search that starts from last step's nearest finds exactly
// what the ring search finds (the same pedestrians in the same order, equal
// distances by ascending number), whatever it starts from; or it declines.

#include "modules/pedestrian_model/neighbours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace {

using zolvan::pedestrian_model::Motion;
using zolvan::pedestrian_model::NeighbourGrid;
using zolvan::pedestrian_model::Vec2;

TEST(NeighbourSearch, StartingFromAnyOthersGivesTheExactNearest) {
  // Positions on a 0.25 m lattice, some on the same point, so that many
  // distances are equal and the order by number decides; or anywhere, so
  // that none are, and seeds that nobody came nearer than are only put in
  // order.
  struct Case {
    int count;
    double sideM;
    int k;
    bool onLattice;
  };
  for (const Case c : {Case{400, 10.0, 8, true}, Case{300, 4.0, 16, true}, Case{60, 30.0, 8, true},
                       Case{400, 10.0, 8, false}, Case{300, 4.0, 16, false}}) {
    SCOPED_TRACE(testing::Message() << c.count << (c.onLattice ? " on the lattice" : " anywhere"));
    std::mt19937 random(3);
    std::uniform_int_distribution<int> lattice(0, static_cast<int>(c.sideM / 0.25));
    std::uniform_real_distribution<double> anywhere(0.0, c.sideM);
    std::vector<Motion> m(c.count);
    for (Motion& p : m) {
      p = c.onLattice ? Motion{0.25 * lattice(random), 0.25 * lattice(random), 0.0, 0.0}
                      : Motion{anywhere(random), anywhere(random), 0.0, 0.0};
    }
    std::vector<int32_t> numbers(c.count);
    std::iota(numbers.begin(), numbers.end(), 1);
    std::shuffle(numbers.begin(), numbers.end(), random);
    NeighbourGrid grid;
    grid.build(m.data(), numbers.data(), m.size(), 1.0);

    int answered = 0;
    int full = 0;  // pedestrians with k others within the search radius
    for (std::size_t i = 0; i < m.size(); ++i) {
      const Vec2 p{m[i].x, m[i].y};
      int32_t expected[NeighbourGrid::kMaxNeighbours];
      double expectedD2[NeighbourGrid::kMaxNeighbours];
      const int found = grid.nearest(i, p, c.k, NeighbourGrid::kMaxRadiusM, expected, expectedD2);
      if (found == c.k) ++full;
      // One more than asked for, where there is room for it.
      int32_t more[NeighbourGrid::kMaxNeighbours];
      double moreD2[NeighbourGrid::kMaxNeighbours];
      const int foundMore = c.k < NeighbourGrid::kMaxNeighbours
                                ? grid.nearest(i, p, c.k + 1, NeighbourGrid::kMaxRadiusM, more, moreD2)
                                : 0;
      // Seeds: the exact answer reversed, k others picked at random, the
      // exact answer in order, and the k after the nearest in order (the
      // nearest came nearer than the farthest of them).
      int32_t seeds[4][NeighbourGrid::kMaxNeighbours];
      std::reverse_copy(expected, expected + found, seeds[0]);
      std::copy(expected, expected + found, seeds[2]);
      std::copy(more + 1, more + std::max(foundMore, 1), seeds[3]);
      std::vector<int32_t> others;
      for (std::size_t j = 0; j < m.size(); ++j) {
        if (j != i) others.push_back(static_cast<int32_t>(j));
      }
      std::shuffle(others.begin(), others.end(), random);
      std::copy(others.begin(), others.begin() + c.k, seeds[1]);
      for (int s = 0; s < 4; ++s) {
        if ((s == 0 || s == 2) && found < c.k) continue;
        if (s == 3 && foundMore < c.k + 1) continue;
        int32_t nb[NeighbourGrid::kMaxNeighbours];
        double d2[NeighbourGrid::kMaxNeighbours];
        std::copy(seeds[s], seeds[s] + c.k, nb);
        const int got = grid.nearestFrom(i, p, c.k, m.data(), nb, d2);
        if (got < c.k) continue;  // declined: the ring search answers
        ++answered;
        ASSERT_EQ(got, found);
        for (int k = 0; k < got; ++k) {
          ASSERT_EQ(nb[k], expected[k]) << "pedestrian " << i << " seeds " << s << " place " << k;
          ASSERT_EQ(d2[k], expectedD2[k]) << "pedestrian " << i << " seeds " << s << " place " << k;
        }
      }
    }
    // The exact answer as seeds is never declined.
    EXPECT_GE(answered, full);
    EXPECT_GT(full, 0);
  }
}

// A grid keeps its arrays from one build to the next: rebuilt for crowds
// larger and smaller than the last, on fewer and more parts, it answers as
// a grid built afresh.
TEST(NeighbourSearch, ARebuiltGridAnswersAsAFreshOne) {
  struct Case {
    int count;
    double sideM;
    std::size_t parts;
  };
  const NeighbourGrid::ForEachPart inTurn = [](std::size_t count, const std::function<void(std::size_t)>& body) {
    for (std::size_t k = 0; k < count; ++k) body(k);
  };
  std::mt19937 random(5);
  NeighbourGrid reused;
  for (const Case c : {Case{3000, 40.0, 8}, Case{200, 5.0, 3}, Case{50, 60.0, 1}, Case{4000, 10.0, 16},
                       Case{900, 25.0, 4}}) {
    SCOPED_TRACE(c.count);
    std::uniform_real_distribution<double> place(0.0, c.sideM);
    std::vector<Motion> m(c.count);
    for (Motion& p : m) p = Motion{place(random), place(random), 0.0, 0.0};
    std::vector<int32_t> numbers(c.count);
    std::iota(numbers.begin(), numbers.end(), 1);
    reused.build(m.data(), numbers.data(), m.size(), 1.0, c.parts, inTurn);
    NeighbourGrid fresh;
    fresh.build(m.data(), numbers.data(), m.size(), 1.0, c.parts, inTurn);
    for (std::size_t i = 0; i < m.size(); ++i) {
      const Vec2 p{m[i].x, m[i].y};
      ASSERT_EQ(reused.builtPosition(i).x, p.x);
      ASSERT_EQ(reused.builtPosition(i).y, p.y);
      int32_t got[NeighbourGrid::kMaxNeighbours];
      int32_t expected[NeighbourGrid::kMaxNeighbours];
      double gotD2[NeighbourGrid::kMaxNeighbours];
      double expectedD2[NeighbourGrid::kMaxNeighbours];
      const int found = fresh.nearest(i, p, 8, NeighbourGrid::kMaxRadiusM, expected, expectedD2);
      ASSERT_EQ(reused.nearest(i, p, 8, NeighbourGrid::kMaxRadiusM, got, gotD2), found) << "pedestrian " << i;
      for (int k = 0; k < found; ++k) ASSERT_EQ(got[k], expected[k]) << "pedestrian " << i << " place " << k;
      std::vector<std::size_t> near;
      std::vector<std::size_t> freshNear;
      reused.forEachNear(p, 1.5, [&](std::size_t j) { near.push_back(j); });
      fresh.forEachNear(p, 1.5, [&](std::size_t j) { freshNear.push_back(j); });
      ASSERT_EQ(near, freshNear) << "pedestrian " << i;
    }
  }
}

TEST(NeighbourSearch, DeclinesSeedsItCannotUse) {
  std::vector<Motion> m{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {20, 0, 0, 0}};
  std::vector<int32_t> numbers{1, 2, 3, 4};
  NeighbourGrid grid;
  grid.build(m.data(), numbers.data(), m.size(), 1.0);
  struct Case {
    int32_t a;
    int32_t b;
  };
  // Itself, outside the positions, negative, farther than the search radius.
  for (const Case c : {Case{0, 1}, Case{1, 4}, Case{-1, 2}, Case{1, 3}}) {
    int32_t nb[NeighbourGrid::kMaxNeighbours] = {c.a, c.b};
    double d2[NeighbourGrid::kMaxNeighbours];
    EXPECT_EQ(grid.nearestFrom(0, Vec2{0, 0}, 2, m.data(), nb, d2), 0) << c.a << " " << c.b;
  }
}

}  // namespace
