// The library's diagnostics grids (PedestrianModelGetPotentialGrid) on a
// corridor 20 m by 3 m whose pedestrian walks to its east end: the
// potential is the walking distance to that end, 0 inside it; the gradient
// points along the corridor towards it; grids the model does not give, cells
// beyond the grid and an instance not set up answer 0 with every out 0.

#include "model_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace pedestrian_model_test {
namespace {

constexpr int32_t kStart = 1;
constexpr int32_t kGoal = 2;
constexpr int32_t kPotential = 2;
constexpr int32_t kPotentialCellCost = 4;
constexpr int32_t kPotentialGradient = 5;
constexpr double kLengthM = 20.0;
constexpr double kWidthM = 3.0;

struct Cell {
  int32_t answer = -1;
  double x0 = -1, y0 = -1, cellSize = -1, value = -1;
  int32_t columns = -1, rows = -1, hasValue = -1, reserved1 = -1, reserved2 = -1, reserved3 = -1;
};

Cell ask(PedestrianModelGetPotentialGridFn grid, int32_t type, int32_t cell) {
  Cell c;
  c.answer = grid(type, cell, &c.x0, &c.y0, &c.cellSize, &c.value, &c.columns, &c.rows, &c.hasValue, &c.reserved1,
                  &c.reserved2, &c.reserved3);
  return c;
}

bool allZero(const Cell& c) {
  return c.x0 == 0 && c.y0 == 0 && c.cellSize == 0 && c.value == 0 && c.columns == 0 && c.rows == 0 &&
         c.hasValue == 0 && c.reserved1 == 0 && c.reserved2 == 0 && c.reserved3 == 0;
}

// The cell whose centre is nearest (x, y).
int32_t cellAt(const Cell& grid, double x, double y) {
  const auto i = static_cast<int32_t>((x - grid.x0) / grid.cellSize);
  const auto j = static_cast<int32_t>((y - grid.y0) / grid.cellSize);
  return j * grid.columns + i;
}

TEST(PotentialGrid, GivesTheWalkingDistanceToTheTargetAndItsDirection) {
  ModelInstance m;
  auto grid = reinterpret_cast<PedestrianModelGetPotentialGridFn>(m.library().Symbol("PedestrianModelGetPotentialGrid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(ask(grid, kPotential, 0).answer, 0) << "no instance set up yet";
  EXPECT_TRUE(allZero(ask(grid, kPotential, 0)));

  World w;
  w.walls = {rectangle(0, 0, kLengthM, kWidthM)};
  w.areas = {area(kStart, rectangle(0, 0, 1, kWidthM)), area(kGoal, rectangle(kLengthM - 1, 0, kLengthM, kWidthM))};
  ASSERT_TRUE(m.setUp(w));
  NewPedestrian p;
  p.number = 1;
  p.position = {2, 1.5};
  p.currentTarget = kStart;
  p.nextTarget = kGoal;
  ASSERT_TRUE(m.addPedestrian(p));
  ASSERT_TRUE(m.advanceTo(0.1));

  // The grid covers the corridor; a cell outside its walls has no value.
  const Cell first = ask(grid, kPotential, 0);
  ASSERT_EQ(first.answer, 1);
  ASSERT_GT(first.cellSize, 0.0);
  EXPECT_LE(first.x0, 0.0);
  EXPECT_LE(first.y0, 0.0);
  EXPECT_GE(first.x0 + first.columns * first.cellSize, kLengthM);
  EXPECT_GE(first.y0 + first.rows * first.cellSize, kWidthM);
  EXPECT_EQ(first.reserved1 + first.reserved2 + first.reserved3, 0);
  if (first.x0 < -first.cellSize) EXPECT_EQ(ask(grid, kPotential, cellAt(first, first.x0, 1.5)).hasValue, 0);

  struct Row {
    const char* why;
    double x, y;
    double distanceM;  // to the goal's edge at x = 19
  };
  const Row rows[] = {
      {"inside the goal", 19.5, 1.5, 0.0},
      {"5 m before it", 14.0, 1.5, 5.0},
      {"at the far end", 2.0, 1.5, 17.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const Cell c = ask(grid, kPotential, cellAt(first, row.x, row.y));
    ASSERT_EQ(c.answer, 1);
    ASSERT_EQ(c.hasValue, 1);
    EXPECT_NEAR(c.value, row.distanceM, 0.5);
    const Cell gradient = ask(grid, kPotentialGradient, cellAt(first, row.x, row.y));
    ASSERT_EQ(gradient.answer, 1);
    if (row.distanceM > 0) {
      ASSERT_EQ(gradient.hasValue, 1);
      EXPECT_NEAR(gradient.value, 0.0, 0.2) << "towards the goal, along +x";
    }
  }

  const int32_t cells = first.columns * first.rows;
  EXPECT_EQ(ask(grid, kPotential, cells - 1).answer, 1);
  for (const Cell& refused : {ask(grid, kPotential, cells), ask(grid, kPotential, -1),
                              ask(grid, kPotentialCellCost, 0), ask(grid, 0, 0), ask(grid, 99, 0)}) {
    EXPECT_EQ(refused.answer, 0);
    EXPECT_TRUE(allZero(refused));
  }
}

}  // namespace
}  // namespace pedestrian_model_test
