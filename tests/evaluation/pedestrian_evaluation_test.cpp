// The pieces of the pedestrian evaluations on small hand-made cases: the
// density of sections and measurement areas, the grid raster and its
// kernels, the running means of area speeds and travel times, the blocks of
// the OD travel-time file and the warning of a repeated start.

#include "evaluation/intervals.h"
#include "evaluation/pedestrian/diagnostics_listener.h"
#include "evaluation/pedestrian/area_ramp_observer.h"
#include "evaluation/pedestrian/grid.h"
#include "evaluation/pedestrian/grid_evaluation.h"
#include "evaluation/pedestrian/od_travel_time.h"
#include "evaluation/pedestrian/section_observer.h"
#include "evaluation/pedestrian/section_occupancy.h"
#include "evaluation/pedestrian/travel_time_observer.h"
#include "evaluation/result_store.h"
#include "kernel/step/clock.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/msgbus/message_priority.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_simulation_geometry.h"
#include "platform/netmodel/pedestrian_travel_time_measurement.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/section.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/leda_geometry.h"
#include "platform/zutils/text_conversion.h"
#include "services/result_file.h"
#include "simdata/network_sim_data_handler.h"
#include "tests/common/message_capture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

namespace fs = std::filesystem;
using pedestrians::BasicPedData;
using pedestrians::CPedestrianSimData;
using pedestrians::NetObjectSet;

// The corners run counterclockwise at height 0 when x0 < x1 and y0 < y1, and the first corner is
// not repeated at the end.
std::vector<CWorldPoint> rectangle(double x0, double y0, double x1, double y1) {
  return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

// Drops the heights, because the plan geometries the grid is built from take x and y alone.
std::vector<ZUtils::GeometryPoint> plan(const std::vector<CWorldPoint>& polygon) {
  std::vector<ZUtils::GeometryPoint> points;
  for (const CWorldPoint& p : polygon) points.push_back({p.x, p.y});
  return points;
}

// ---- Sections and measurement areas.

class SectionDensity : public ::testing::Test {
 protected:
  // All three sections get the same unit square. Their polygons play no part in the densities
  // expected below, which follow from the areas handed out by the callback of occupancy_.
  void SetUp() override {
    for (uint32_t no : {1u, 2u, 3u}) {
      auto s = net_.GetManager<CSection>().New(no);
      s->points = rectangle(0, 0, 1, 1);
      net_.GetManager<CSection>().Insert(std::move(s));
    }
  }
  const CSection& section(uint32_t no) { return *net_.GetManager<CSection>().GetNoThrow(no); }
  // The number is fixed at 1 and each test has a fixture of its own, so call this once per test.
  // The manager takes ownership on Insert, which is why the object is looked up again for the
  // reference returned.
  CPedestrianAreaMeasurement& measurement(std::vector<uint32_t> sections) {
    auto m = net_.GetManager<CPedestrianAreaMeasurement>().New(1);
    m->sections = std::move(sections);
    net_.GetManager<CPedestrianAreaMeasurement>().Insert(std::move(m));
    return *net_.GetManager<CPedestrianAreaMeasurement>().GetNoThrow(1);
  }

  CNetwork net_;
  // Walkable areas: 10 m², 20 m², and section 3 outside every partition.
  std::map<uint32_t, double> areas_{{1, 10.0}, {2, 20.0}, {3, 0.0}};
  // Counts the calls of the callback below, so that a test can tell a remembered area from one
  // asked for again.
  int areaCalls_ = 0;
  // Declared after areas_ and areaCalls_, which the callback reaches through this: they exist
  // before the occupancy and outlive it. A section number missing from the map would be inserted
  // with 0.0 and so read as having no walkable area.
  CSectionOccupancy occupancy_{[this](const CSection& s) {
    ++areaCalls_;
    return areas_[s.GetNo()];
  }};
};

// Two pedestrians on 10 m² give 0.2 and two on 20 m² give 0.1, so the plain mean is 0.15.
// Weighting by area would give 4 / 30 = 0.133, and counting section 3 as a density of 0 would give
// 0.1, so the expected value tells the three rules apart.
TEST_F(SectionDensity, AMeasurementAreaAveragesTheDensitiesOfItsWalkableSections) {
  CPedestrianAreaMeasurement& m = measurement({1, 2, 3});
  for (int i = 0; i < 2; ++i) {
    occupancy_.AddPedestrian(section(1));
    occupancy_.AddPedestrian(section(2));
  }
  occupancy_.AddPedestrian(section(3));  // no walkable area: left out, not counted as 0
  EXPECT_DOUBLE_EQ(occupancy_.GetDensity(section(1)), 0.2);
  EXPECT_DOUBLE_EQ(occupancy_.GetDensity(section(2)), 0.1);
  EXPECT_DOUBLE_EQ(occupancy_.GetDensity(section(3)), 0.0);
  EXPECT_DOUBLE_EQ(occupancy_.GetAverageDensity(m), 0.15);
  // Ten more averages over three sections would add up to 30 calls if the areas were not kept; the
  // count below has to stay at one call per section.
  for (int i = 0; i < 10; ++i) occupancy_.GetAverageDensity(m);
  EXPECT_EQ(areaCalls_, 3) << "each section's walkable area is computed once";
}

TEST_F(SectionDensity, CountsNeverGoBelowZeroAndAnAreaWithoutWalkableSectionsHasNoDensity) {
  // Nobody has entered yet. The count is compared as an unsigned number, where one step below 0
  // would show up as a huge crowd.
  occupancy_.RemovePedestrian(section(1));
  EXPECT_EQ(occupancy_.GetPedestrianCount(section(1)), 0u);
  occupancy_.AddPedestrian(section(1));
  occupancy_.RemovePedestrian(section(1));
  occupancy_.RemovePedestrian(section(1));
  EXPECT_EQ(occupancy_.GetPedestrianCount(section(1)), 0u);
  // With every section left out there is nothing to divide by. The result has to be 0.0, since a
  // NaN from 0 / 0 would fail this comparison.
  EXPECT_DOUBLE_EQ(occupancy_.GetAverageDensity(measurement({3})), 0.0);
}

// ---- A section stay keeps a desired speed or height that does not change
// as one value; its sum and extremes must be those of combining every
// sample, bit for bit.

TEST(SectionStay, SteadyAndChangingValuesGiveTheSumsAndExtremesOfEverySample) {
  // One stay of a pedestrian in a section. Both lists need the same length, because the loop below
  // runs over desired and uses the same index for heights.
  struct Case {
    const char* why;
    std::vector<double> desired, heights;  // one per sample
  };
  // Neither 0.1 nor 1/3 has an exact binary form, so adding them up rounds at each step, and the
  // number of samples times the value need not give the same last bits as the additions.
  const double tenth = 0.1, third = 1.0 / 3.0, nan = std::nan("");
  const std::vector<Case> cases = {
      {"no sample", {}, {}},
      {"one sample", {5.04}, {2.5}},
      {"steady: the sum of many additions rounds", std::vector<double>(37, tenth), std::vector<double>(37, third)},
      {"the desired speed changes late", {tenth, tenth, tenth, tenth, 7.2, tenth, 4.4}, {third, third, third, third, third, third, third}},
      {"the height changes first, then returns", {third, third, third, third}, {0.0, tenth, 0.0, 0.0}},
      {"zeros of either sign", {0.0, -0.0, 0.0}, {-0.0, -0.0, 0.0}},
      {"not a number stays as it came", {nan, nan, 1.0}, {1.0, nan, 1.0}},
  };
  // Comparing the bits is stricter than == where it matters here: 0.0 and -0.0 count as different,
  // and a NaN with the same bits counts as equal, though == would never hold for it.
  auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  for (const Case& c : cases) {
    CSectionDynamicData stay;
    CSectionDynamicData::MinMaxSum desired, height;  // every sample combined
    for (std::size_t i = 0; i < c.desired.size(); ++i) {
      // The count goes up before the sample is combined, so the stay is already at 1 when its
      // first sample arrives. The reference values are told the same thing by i == 0.
      ++stay.samples;
      stay.CombineDesiredSpeedAndHeight(c.desired[i], c.heights[i]);
      desired.Combine(c.desired[i], i == 0);
      height.Combine(c.heights[i], i == 0);
    }
    // In the case without samples the loop above does nothing, so the stay has to report the same
    // sum and extremes as a MinMaxSum that was never combined.
    const CSectionDynamicData::MinMaxSum keptDesired = stay.DesiredSpeed(), keptHeight = stay.PositionZ();
    for (auto [kept, expected] : {std::pair{keptDesired, desired}, std::pair{keptHeight, height}}) {
      EXPECT_EQ(bits(kept.sum), bits(expected.sum)) << c.why;
      EXPECT_EQ(bits(kept.min), bits(expected.min)) << c.why;
      EXPECT_EQ(bits(kept.max), bits(expected.max)) << c.why;
    }
  }
}

// ---- The grid raster.

struct GridCase {
  const char* why;
  std::vector<std::vector<CWorldPoint>> polygons;
  double cellSize;
  // The half-width the kernel should have, in cells. The margin around the box is one cell more
  // than this.
  uint32_t halfWidth;
  CWorldPoint origin;
  uint32_t columns, rows, supersampling;
};

// Traces of the rows: x from 0.3 to 10.2 snaps to 0 to 11, and a cell of margin on both sides
// makes 13 columns. Half-width 2 gives 4 + 2 * 3 = 10. At 2 m cells, 1002 * 1002 cells with 10 *
// 10 pixels each would be just over 1e8, so 9 * 9 are taken, about 8.1e7.
TEST(GridRaster, OriginExtentAndSupersampling) {
  const GridCase cases[] = {
      {"box snapped outward to whole cells, one empty cell of margin", {rectangle(0.3, 0.7, 10.2, 5.5)}, 1.0, 0,
       {-1, -1, 0}, 13, 8, 10},
      {"a kernel of half-width 2 widens the margin to 3 cells", {rectangle(0, 0, 4, 4)}, 1.0, 2, {-3, -3, 0}, 10, 10,
       10},
      {"0.1 m cells take one pixel per cell", {rectangle(0, 0, 2, 1)}, 0.1, 0, {-0.1, -0.1, 0}, 22, 12, 1},
      {"2 m cells over 2 km take fewer pixels to stay near 1e8", {rectangle(0, 0, 2000, 2000)}, 2.0, 0, {-2, -2, 0},
       1002, 1002, 9},
      {"the box of two geometries together", {rectangle(0, 0, 1, 1), rectangle(5, 6, 7, 8)}, 1.0, 0, {-1, -1, 0},
       9, 10, 10},
  };
  const std::vector<double> kernel{1.0};
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Keeps the geometries alive while the grid is built from the bare pointers in the second
    // list.
    std::vector<std::unique_ptr<ZUtils::CLEDAGeometry>> owned;
    std::vector<const ZUtils::CLEDAGeometry*> geometries;
    for (const auto& p : c.polygons) {
      owned.push_back(std::make_unique<ZUtils::CLEDAGeometry>(plan(p)));
      geometries.push_back(owned.back().get());
    }
    uint32_t halfWidth = 0;
    // GridKernel takes a range of influence r and writes the half-width r - 1 to its second
    // argument, hence the + 1 to get the half-width the row asks for.
    const std::vector<double> weights = GridKernel(c.halfWidth + 1, halfWidth);
    const CGrid grid(geometries, c.cellSize, weights, halfWidth);
    EXPECT_NEAR(grid.GetOrigin().x, c.origin.x, 1e-9);
    EXPECT_NEAR(grid.GetOrigin().y, c.origin.y, 1e-9);
    EXPECT_EQ(grid.GetColumnCount(), c.columns);
    EXPECT_EQ(grid.GetRowCount(), c.rows);
    EXPECT_EQ(grid.GetSupersampling(), c.supersampling);
  }
}

// Cells without a record are skipped and so count as 0 m², which is right for ground nobody can
// walk on.
double walkableSum(const CGrid& grid) {
  double sum = 0.0;
  for (uint32_t i = 0; i < grid.GetColumnCount(); ++i)
    for (uint32_t j = 0; j < grid.GetRowCount(); ++j)
      if (const CGridCell* cell = grid.GetCell(i, j)) sum += cell->walkableArea;
  return sum;
}

TEST(GridRaster, TheCellsOfAPolygonHoldItsAreaAndHolesAreNotWalkable) {
  // An L-shaped hall of 40 x 30 m less a 20 x 15 m corner, with a 2.5 x 2.5 m
  // pillar standing on whole cells.
  const std::vector<CWorldPoint> hall{{0, 0, 0}, {40, 0, 0}, {40, 15, 0}, {20, 15, 0}, {20, 30, 0}, {0, 30, 0}};
  ZUtils::CLEDAGeometry ground(plan(hall));
  // The pillar has to be cut out before the grid is built, so that the raster sees one polygon
  // with a hole.
  ground.Diff(ZUtils::CLEDAGeometry(plan(rectangle(5, 5, 7.5, 7.5))));
  const double area = ground.GetArea();
  ASSERT_NEAR(area, 900.0 - 6.25, 1e-9);
  const CGrid grid({&ground}, 1.0, {1.0}, 0);
  const double sum = walkableSum(grid);
  std::printf("walkable area of the grid's cells: %.2f m² of %.2f m²\n", sum, area);
  // The raster measures the area in pixels, so the sum may miss the exact one by a little; 1 % is
  // about 8.9 m² here.
  EXPECT_NEAR(sum, area, 0.01 * area);
  uint32_t column = 0, row = 0;
  // The cell from 6 to 7 m both ways lies within the pillar, which reaches from 5 to 7.5 m. The
  // index is still valid, so a caller has to check the cell for null separately.
  ASSERT_TRUE(grid.CellIndexOf({6.0, 6.0, 0.0}, column, row));
  EXPECT_EQ(grid.GetCell(column, row), nullptr) << "a cell wholly inside the pillar has no record";
  // A point in the lower arm of the L, away from its edges and from the pillar, so no pixel of its
  // cell falls outside the ground.
  ASSERT_TRUE(grid.CellIndexOf({30.5, 5.5, 0.0}, column, row));
  ASSERT_NE(grid.GetCell(column, row), nullptr);
  EXPECT_DOUBLE_EQ(grid.GetCell(column, row)->walkableArea, 1.0) << "an inner cell is wholly walkable";
  EXPECT_DOUBLE_EQ(grid.GetCell(column, row)->inverseWeightedArea, 1.0) << "with c = 0: 1 / its own area";
}

// 5000 m at 1 mm would be 5 million cells each way, 2.5e13 in all. The grid warns and keeps no
// cells, and looking up a value afterwards must fail cleanly.
TEST(GridRaster, ACellSizeFarTooSmallForTheGroundLeavesTheGridEmpty) {
  const ZUtils::CLEDAGeometry ground(plan(rectangle(0, 0, 5000, 5000)));
  // Has to exist before the grid, because the warning comes from the grid's constructor.
  testing::MessageCapture messages(ZMessaging::MessagePriority::Warning);
  const CGrid grid({&ground}, 0.001, {1.0}, 0);
  EXPECT_EQ(grid.GetColumnCount(), 0u);
  EXPECT_EQ(grid.GetRowCount(), 0u);
  EXPECT_TRUE(messages.Has(L"too fine")) << messages.All();
  double value = 1.0;
  EXPECT_FALSE(grid.GetCellValue(kPedestrianGridCellDataDensityAttr, 0, 0, value));
}

// The squares share the strip from x = 5 to x = 10. Adding up the two areas there would give 2 m²
// for a cell of 1 m², and densities would come out at half their value.
TEST(GridRaster, OverlappingGeometriesNeverMakeACellMoreThanFull) {
  const ZUtils::CLEDAGeometry a(plan(rectangle(0, 0, 10, 10)));
  const ZUtils::CLEDAGeometry b(plan(rectangle(5, 0, 15, 10)));
  const CGrid grid({&a, &b}, 1.0, {1.0}, 0);
  for (uint32_t i = 0; i < grid.GetColumnCount(); ++i)
    for (uint32_t j = 0; j < grid.GetRowCount(); ++j)
      if (const CGridCell* cell = grid.GetCell(i, j)) {
        EXPECT_LE(cell->walkableArea, 1.0);
      }
  uint32_t column = 0, row = 0;
  ASSERT_TRUE(grid.CellIndexOf({7.5, 5.5, 0}, column, row));
  EXPECT_DOUBLE_EQ(grid.GetCell(column, row)->walkableArea, 1.0);
}

TEST(GridRaster, PointsOnTheCornerAndOutsideAndUnknownAttributes) {
  const ZUtils::CLEDAGeometry ground(plan(rectangle(0, 0, 3, 3)));
  const CGrid grid({&ground}, 1.0, {1.0}, 0);
  // Preset to 9 so that the zeros checked below prove the indices were written.
  uint32_t column = 9, row = 9;
  EXPECT_TRUE(grid.CellIndexOf(grid.GetOrigin(), column, row));
  EXPECT_EQ(column, 0u);
  EXPECT_EQ(row, 0u);
  // The corner itself belongs to cell (0, 0), while a point a billionth of a metre to its left is
  // already outside.
  EXPECT_FALSE(grid.CellIndexOf({grid.GetOrigin().x - 1e-9, 1.0, 0}, column, row));
  EXPECT_FALSE(grid.CellIndexOf({1.0, 1e6, 0}, column, row));
  // Preset to 7 to show that a failed lookup of an unknown attribute sets the value to 0 and does
  // not leave the old one standing.
  double value = 7.0;
  EXPECT_FALSE(grid.GetCellValue("Volume", 2, 2, value));
  EXPECT_EQ(value, 0.0);
  EXPECT_FALSE(grid.GetCellValue(kPedestrianGridCellDataDensityAttr, 99, 2, value));
}

// The discs are counted in whole cells: r = 2 fills its 3 x 3 square (9), r = 3 is a 5 x 5 square
// without its four corners (21), and r = 5 keeps 61 of 81 cells.
TEST(GridKernels, DiscsOfRadiusRMinusOneCells) {
  struct Row {
    uint32_t r, halfWidth, ones;
  };
  for (const Row& k : {Row{1, 0, 1}, Row{2, 1, 9}, Row{3, 2, 21}, Row{4, 3, 37}, Row{5, 4, 61}}) {
    SCOPED_TRACE(k.r);
    uint32_t c = 99;
    const std::vector<double> w = GridKernel(k.r, c);
    ASSERT_EQ(c, k.halfWidth);
    const uint32_t side = 2 * c + 1;
    ASSERT_EQ(w.size(), side * side);
    double ones = 0;
    for (uint32_t l = 0; l < side; ++l)
      for (uint32_t i = 0; i < side; ++i) {
        // Weights lie row by row: column i of row l is at i + side * l.
        ones += w[i + side * l];
        // Mirroring about the diagonal and from left to right together imply the mirror from top
        // to bottom, so these two checks cover the symmetry of the whole square.
        EXPECT_EQ(w[i + side * l], w[l + side * i]) << "symmetric about the diagonal";
        EXPECT_EQ(w[i + side * l], w[(side - 1 - i) + side * l]) << "symmetric left to right";
      }
    EXPECT_EQ(ones, k.ones);
    EXPECT_EQ(w[c + side * c], 1.0) << "the cell itself counts";
  }
}

// The order of a run: for each step reset, fill in the cell's count and speed sum, accumulate;
// then end the period with its number of steps. The first period has 4 pedestrians over 4 steps on
// 1 m², so density 1.0. The speed is 4 / 4 = 1 m/s, and the empty step does not pull it down to
// 0.75.
TEST(GridPeriods, DensityIsTheMeanCountOverTheWalkableAreaAndSpeedsKeepTheirWorst) {
  // One 1 m² cell alone: range of influence 1.
  const ZUtils::CLEDAGeometry ground(plan(rectangle(0, 0, 4, 4)));
  CGrid grid({&ground}, 1.0, {1.0}, 0);
  CGridCell* cell = grid.GetCellAt({1.5, 1.5, 0});
  ASSERT_NE(cell, nullptr);
  ASSERT_DOUBLE_EQ(cell->walkableArea, 1.0);
  // Four steps: 2, 1, 1, 0 pedestrians at 1 m/s.
  for (uint32_t count : {2u, 1u, 1u, 0u}) {
    grid.ResetStepValues();
    cell->stepCount = count;
    cell->stepSpeedSum = count * 1.0;
    grid.AccumulateStep();
  }
  grid.EndPeriod(4);
  EXPECT_DOUBLE_EQ(cell->density, 1.0);
  EXPECT_DOUBLE_EQ(cell->speed, 1.0);
  // A period without anyone: density 0, no speed, the worst speed stays.
  grid.ResetStepValues();
  grid.AccumulateStep();
  // One step with nobody. A density of 0 also shows that the last period's sums were dropped, as 4
  // carried over would give 4 / 1.
  grid.EndPeriod(1);
  double value = 0;
  uint32_t i = 0, j = 0;
  ASSERT_TRUE(grid.CellIndexOf({1.5, 1.5, 0}, i, j));
  EXPECT_DOUBLE_EQ(cell->density, 0.0);
  // A cell nobody used has no speed to report, which differs from a speed of 0; the lookup says so
  // by returning false.
  EXPECT_FALSE(grid.GetCellValue(kPedestrianGridCellDataSpeedAttr, i, j, value));
  ASSERT_TRUE(grid.GetCellValue(kPedestrianGridCellDataSpeedWorstIntvAttr, i, j, value));
  EXPECT_DOUBLE_EQ(value, 1.0);
  ASSERT_TRUE(grid.GetCellValue(kPedestrianGridCellDataDensityWorstIntvAttr, i, j, value));
  EXPECT_DOUBLE_EQ(value, 1.0);
}

// ---- Observers on a network without a run: the registry gives them the
// message context, the clock is set by hand.

class PedestrianObservers : public ::testing::Test {
 protected:
  // The result store and the simulation clock are shared beyond the fixture, so they are set to a
  // known state here and put back in TearDown.
  void SetUp() override {
    Results().Clear();
    run::InitSimulationClock(10);
    net_.SetNetworkSimDataHandler(&registry_);
    for (uint32_t no : {1u, 2u}) {
      auto a = net_.GetManager<CPedestrianArea>().New(no);
      a->points = rectangle(0, 0, 1, 1);
      net_.GetManager<CPedestrianArea>().Insert(std::move(a));
    }
    net_.GetManager<CPedestrianType>().Insert(net_.GetManager<CPedestrianType>().New(100));
    type_ = net_.GetManager<CPedestrianType>().GetNoThrow(100);
    for (uint32_t set : {107u, 108u}) {
      auto s = net_.GetTimeIntervalSetManager().New(set);
      s->AddInterval(0.0);
      net_.GetTimeIntervalSetManager().Insert(std::move(s));
    }
    net_.GetSimulation().simPeriod = 3600;
  }
  // registry_ is declared after net_ and so destroyed before it. Taking the pointer back first
  // keeps the network from holding a registry that is gone.
  void TearDown() override {
    net_.SetNetworkSimDataHandler(nullptr);
    run::SetSimulationSecond(0.0);
    Results().Clear();
  }
  // Speeds are in m/s, and the desired speed is 1.4 whatever the speed. It needs type_, so it
  // works only after SetUp. The caller owns the pedestrian and keeps it alive while an observer is
  // using it.
  std::unique_ptr<CPedestrianSimData> pedestrian(uint32_t number, double speed) {
    BasicPedData data;
    data.type = type_;
    data.speed = speed;
    data.desiredSpeed = 1.4;
    return std::make_unique<CPedestrianSimData>(net_, number, data);
  }
  CPedestrianArea* area(uint32_t no) { return net_.GetManager<CPedestrianArea>().GetNoThrow(no); }
  NetObjectSet on(uint32_t no) { return {CNetObjectRef(area(no))}; }
  void at(double second) { run::SetSimulationSecond(second); }
  // Only kind, object and attribute vary; the rest of the key is fixed at 1, 1 and the class of
  // all types.
  double result(int32_t kind, uint32_t object, const char* attribute) {
    return Results().Get({kind, object, 1, 1, kAllVehicleTypesClass, attribute});
  }

  CNetwork net_;
  simdata::CNetworkSimDataHandlerImpl registry_{net_};
  const CPedestrianType* type_ = nullptr;
};

// Both enter before the first sample, so each sample is divided by two present: first 3.6 / 2 =
// 1.8, then (1.8 * 1 + 7.2) / 2 = 4.5. That is not the plain mean of 5.4 km/h, so the order and
// the occupancy at each sample matter.
TEST_F(PedestrianObservers, AreaSpeedIsARunningUpdateOverThePedestriansOnTheArea) {
  net_.GetEvaluation().pedAreaResActive = true;
  CPedestrianAreaObserver observer(net_);
  ASSERT_TRUE(observer.InitRun(1));
  auto a = pedestrian(1, 1.0);  // 3.6 km/h
  auto b = pedestrian(2, 2.0);  // 7.2 km/h
  at(1.0);
  observer.PedestrianChangesNetObjects(*a, on(1), {});
  observer.PedestrianChangesNetObjects(*b, on(1), {});
  observer.PedestrianIsOnNetObjects(on(1), *a);
  // The first sample with two present is half the first pedestrian's mean.
  EXPECT_DOUBLE_EQ(result(kKindPedestrianAreas, 1, "Speed"), 1.8);
  observer.PedestrianIsOnNetObjects(on(1), *b);
  EXPECT_DOUBLE_EQ(result(kKindPedestrianAreas, 1, "Speed"), (1.8 * 1 + 7.2) / 2);
  EXPECT_EQ(observer.GetOccupancy(*area(1)), 2u);
  observer.PedestrianChangesNetObjects(*a, {}, on(1));
  observer.PedestrianChangesNetObjects(*b, {}, on(1));
  observer.PedestrianChangesNetObjects(*b, {}, on(1));
  EXPECT_EQ(observer.GetOccupancy(*area(1)), 0u) << "leaving an empty area leaves it at 0";
  // Far past the 3600 s of the simulation period.
  at(99999.5);
  observer.PedestrianChangesNetObjects(*a, on(1), {});
  EXPECT_EQ(observer.GetOccupancy(*area(1)), 0u) << "after the to time nobody is counted";
}

// Pedestrian 1 takes 50 - 10 = 40 s and pedestrian 2 takes 80 - 20 = 60 s, a mean of 50 s. Had the
// second start at 20 s replaced the first, the mean would be 45 s.
TEST_F(PedestrianObservers, TravelTimesAreARunningMeanAndASecondStartOnlyWarns) {
  auto m = net_.GetManager<CPedestrianTravelTimeMeasurement>().New(7);
  m->startArea.Set(area(1));
  m->endArea.Set(area(2));
  net_.GetManager<CPedestrianTravelTimeMeasurement>().Insert(std::move(m));
  net_.GetEvaluation().pedTravelTimeActive = true;
  CPedestrianTravelTimeForAggrDataObserver observer(net_);
  ASSERT_TRUE(observer.InitRun(1));
  testing::MessageCapture messages(ZMessaging::MessagePriority::Warning);
  auto a = pedestrian(1, 1.0);
  auto b = pedestrian(2, 1.0);
  auto stray = pedestrian(3, 1.0);
  at(10.0);
  observer.PedestrianChangesNetObjects(*a, on(1), {});
  at(20.0);
  observer.PedestrianChangesNetObjects(*a, on(1), {});
  EXPECT_EQ(messages.Count(L"again. The first entry counts."), 1) << messages.All();
  observer.PedestrianChangesNetObjects(*b, on(1), {});
  // Reaches the end area without having started. It must add no travel time, so the count stays at
  // 2, and must leave no open measurement.
  observer.PedestrianChangesNetObjects(*stray, on(2), {});
  at(50.0);
  observer.PedestrianChangesNetObjects(*a, on(2), {});  // 40 s: the first start counts
  at(80.0);
  observer.PedestrianChangesNetObjects(*b, on(2), {});  // 60 s
  EXPECT_DOUBLE_EQ(result(kKindPedestrianTravelTimes, 7, kPedTtPedestrians), 2.0);
  EXPECT_DOUBLE_EQ(result(kKindPedestrianTravelTimes, 7, kPedTtTravelTime), 50.0);
  EXPECT_EQ(observer.GetRunningCount(), 0u) << "the end without a start left nothing running";
}

// ---- The OD travel-time file.

TEST_F(PedestrianObservers, TheOdFileHoldsTheTotalAndOneBlockPerInterval) {
  CEvaluation& e = net_.GetEvaluation();
  // 3600 s in steps of 900 s make four intervals; with the block for the whole span the file holds
  // five.
  e.pedTravelTimeODFromTime = 0;
  e.pedTravelTimeODToTime = 3600;
  e.pedTravelTimeODInterval = 900;
  const fs::path file = fs::temp_directory_path() / "zolvan_od_blocks_test.rsmp";
  std::FILE* stream = nullptr;
  ASSERT_TRUE(OpenEvaluationFile(stream, file.wstring(), false));
  // A fixed date text keeps the file independent of the wall clock. The setter returns the source
  // in place before, which is restored once the observer is gone.
  const auto previous = SetDateTimeTextSource([] { return std::wstring(L"2026-01-01 00:00:00"); });
  {
    CPedODTravelTimeObserver observer(net_, stream, file.wstring());
    auto a = pedestrian(1, 1.0);
    auto b = pedestrian(2, 1.0);
    at(100.0);
    observer.StartSingleMeasurement(*a, *area(1), *area(2));
    // Runs the opposite way to the first pedestrian, so its values land in row 2, column 1 and a
    // swap of origin and destination would show.
    observer.StartSingleMeasurement(*b, *area(2), *area(1));
    at(900.0);  // on the boundary: the interval that ends there
    observer.StopSingleMeasurement(*a);
    at(2000.0);
    observer.StopSingleMeasurement(*b);
    // The clock stands at the to time when the observer goes out of scope. The test never closes
    // the stream itself and reads the file only after that, so the observer's end has to complete
    // the file.
    at(3600.0);
  }
  SetDateTimeTextSource(previous);
  std::ifstream in(file);
  std::vector<std::string> blocks;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Travel time:", 0) == 0) blocks.push_back(line);
  const std::vector<std::string> expected{
      "Travel time:0s-3600s;1;2;Delay;1;2;Relative delay;1;2;Volume;1;2",
      "Travel time:0s-900s;1;2;Delay;1;2;Relative delay;1;2;Volume;1;2",
      "Travel time:900s-1800s;1;2;Delay;1;2;Relative delay;1;2;Volume;1;2",
      "Travel time:1800s-2700s;1;2;Delay;1;2;Relative delay;1;2;Volume;1;2",
      "Travel time:2700s-3600s;1;2;Delay;1;2;Relative delay;1;2;Volume;1;2",
  };
  EXPECT_EQ(blocks, expected);
  // Reading to the end left the stream in a failed state, in which seekg would do nothing; clear
  // has to come first.
  in.clear();
  in.seekg(0);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each line joins four tables, each opening with the origin's number: travel time, delay,
  // relative delay and volume. Pedestrian 1 needs 900 - 100 = 800 s from area 1 to area 2, hence
  // 800.0 and a volume of 1 in the first line.
  EXPECT_NE(text.find("Travel time:0s-900s;1;2;Delay;1;2;Relative delay;1;2;Volume;1;2\n"
                      "1;0.0;800.0;1;0.0;0.0;1;0.00;0.00;1;0;1\n"
                      "2;0.0;0.0;2;0.0;0.0;2;0.00;0.00;2;0;0\n"),
            std::string::npos)
      << text;
  // Pedestrian 2 is on its way from 100 s to 2000 s and is counted only where it ends, in 1800 s
  // to 2700 s, with the full 1900 s.
  EXPECT_NE(text.find("Travel time:1800s-2700s;1;2;Delay;1;2;Relative delay;1;2;Volume;1;2\n"
                      "1;0.0;0.0;1;0.0;0.0;1;0.00;0.00;1;0;0\n"
                      "2;1900.0;0.0;2;0.0;0.0;2;0.00;0.00;2;1;0\n"),
            std::string::npos)
      << text;
  fs::remove(file);
}

// Intervals are open at their start and closed at their end: 900 still belongs to the one from 0,
// 900.1 to the one from 900. They are counted from the from time, so 1600 with from 600 is 1000 s
// in and falls into the second, 600 + 900 = 1500. An end before the from time goes to the first.
TEST(PedODIntervals, AnEndBelongsToTheIntervalThatEndsAtOrAfterIt) {
  struct Row {
    const char* why;
    double end, from, interval, start;
  };
  for (const Row& r : {Row{"inside the first", 100, 0, 900, 0}, Row{"on a boundary", 900, 0, 900, 0},
                       Row{"just after it", 900.1, 0, 900, 900}, Row{"before the from time", 50, 600, 900, 600},
                       Row{"with an offset from time", 1600, 600, 900, 1500}}) {
    SCOPED_TRACE(r.why);
    EXPECT_DOUBLE_EQ(CPedODTravelTimeObserver::IntervalStartOf(r.end, r.from, r.interval), r.start);
  }
}

// An interval of 600 s over a period of 600 s would only repeat the total, so one block is
// expected. Nobody walks here; the total is written all the same.
TEST(PedODIntervals, AnIntervalNotShorterThanTheSpanWritesOnlyTheTotal) {
  CNetwork net;
  net.GetSimulation().simPeriod = 600;
  net.GetEvaluation().pedTravelTimeODInterval = 600;
  const fs::path file = fs::temp_directory_path() / "zolvan_od_total_test.rsmp";
  std::FILE* stream = nullptr;
  ASSERT_TRUE(OpenEvaluationFile(stream, file.wstring(), false));
  // Set before the observer exists, so that it is created and destroyed at the end of the period.
  run::SetSimulationSecond(600.0);
  { CPedODTravelTimeObserver observer(net, stream, file.wstring()); }
  // The clock outlives this test, which has no fixture to put it back.
  run::SetSimulationSecond(0.0);
  std::ifstream in(file);
  int blocks = 0;
  // Adds 1 for each line that begins with the block heading.
  for (std::string line; std::getline(in, line);) blocks += line.rfind("Travel time:", 0) == 0;
  EXPECT_EQ(blocks, 1);
  fs::remove(file);
}

// The diagnostics name the object under a pedestrian as the network file
// does, not by the program's class.
TEST(PedestrianDiagnostics, TheGroundOfADetectorReadsAsTheDetector) {
  CLane lane;
  CDetector detector;
  CDetectorPedestrianSimulationGeometry button{detector, lane, {}};
  pedestrians::NetObjectSet objects{CNetObjectRef(&button)};
  const std::wstring text = NetObjectListText(objects);
  // Asked of the detector itself, so the test follows the name used in the network file and does
  // not spell it out.
  const std::wstring element = ZUtils::Utf8ToWide(detector.GetAttrIFBase().GetElementName());
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // text begins with the bracket, the element name and a space.
  EXPECT_EQ(text.rfind(L"(" + element + L" ", 0), 0u) << text;
  EXPECT_EQ(text.find(L"CDetector"), std::wstring::npos) << text;
}

}  // namespace
}  // namespace zolvan::evaluation
