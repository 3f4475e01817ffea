/*
 * Checks when vehicle inputs release vehicles: the arrival times in exact and stochastic mode, the
 * seeding of an input's random generators, and the step from one time interval to the next.
 * SetArrivalProcess prepares an interval and already loads the first arrival; AdvanceArrival then
 * moves on by one. The generators start from a fixed seed, so the drawn times repeat from run to
 * run.
 */
#include "simdata/vehicle_input_sim_data.h"

#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "simdata/vehicle_input_sim_data_handler.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zolvan::simdata {
namespace {

constexpr uint32_t kSeed = 7;

// The count is volume times duration, rounded down: 10 veh/h over 900 s gives 10 * 900 / 3600 =
// 2.5, so 2 vehicles, and 360 veh/h over 600 s gives 60. That last product must not drop to 59
// through rounding.
TEST(InputArrivals, ExactCountsAndOrder) {
  struct Row {
    const char* why;
    double start, end, volume;
    std::size_t count;
  } rows[] = {
      {"1 veh/h over an hour", 0.0, 3600.0, 1.0, 1},
      {"1 veh/h over half an hour rounds down", 0.0, 1800.0, 1.0, 0},
      {"10 veh/h over 900 s: 2.5 -> 2", 600.0, 1500.0, 10.0, 2},
      {"a count that is whole up to rounding", 0.0, 600.0, 360.0, 60},
      {"no volume", 0.0, 3600.0, 0.0, 0},
      {"a negative volume gives nothing, not a wrapped count", 0.0, 3600.0, -3600.0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // A new seed source per row keeps a row's draws independent of the rows before it.
    ZUtils::CSimpleRandomNumberGenerator seeds(kSeed);
    InputArrivalGenerator arrivals(seeds);
    arrivals.SetArrivalProcess(row.start, row.end, InputVolumeTypeExact, row.volume);
    ASSERT_EQ(arrivals.exactTimes.size(), row.count);
    if (row.count == 0) {
      EXPECT_EQ(arrivals.nextArrival, kNoArrival);
      continue;
    }
    EXPECT_TRUE(std::is_sorted(arrivals.exactTimes.begin(), arrivals.exactTimes.end()));
    EXPECT_EQ(arrivals.nextArrival, arrivals.exactTimes.front());
    // The first time is already handed out as nextArrival, so the index stands on the second one.
    EXPECT_EQ(arrivals.exactIndex, 1u);
    for (double time : arrivals.exactTimes) {
      EXPECT_GE(time, row.start);
      // The start belongs to the interval, the end does not.
      EXPECT_LT(time, row.end);
    }
    // Counting begins at 1 because SetArrivalProcess has loaded the first arrival; starting at 0
    // would miss it.
    std::size_t seen = 1;
    while (true) {
      arrivals.AdvanceArrival(true);
      if (arrivals.nextArrival == kNoArrival) break;
      ++seen;
    }
    EXPECT_EQ(seen, row.count) << "every exact time is consumed once, then none";
  }
}

TEST(InputArrivals, NegativeExponentialGapsWithinTheirCutOff) {
  ZUtils::CSimpleRandomNumberGenerator seeds(kSeed);
  InputArrivalGenerator arrivals(seeds);
  arrivals.SetArrivalProcess(600.0, 1500.0, InputVolumeTypeStochastic, 1800.0);
  // Mean 2 s, gaps cut off at 6 x 2 + 15 = 27 s.
  double previous = 600.0;
  double sum = 0.0;
  // 2000 gaps of about 2 s cover some 4000 s, far past the end at 1500 s, so advancing in this
  // mode does not stop at the interval's end. The mean of that many draws scatters by about 2 /
  // sqrt(2000) = 0.045 s, well inside the tolerance of 0.15 s.
  constexpr int kDraws = 2000;
  for (int i = 0; i < kDraws; ++i) {
    const double gap = arrivals.nextArrival - previous;
    EXPECT_GE(gap, 0.0);
    EXPECT_LE(gap, 27.0);
    sum += gap;
    previous = arrivals.nextArrival;
    arrivals.AdvanceArrival(false);
  }
  EXPECT_NEAR(sum / kDraws, 2.0, 0.15);

  InputArrivalGenerator none(seeds);
  none.SetArrivalProcess(0.0, 3600.0, InputVolumeTypeStochastic, 0.0);
  EXPECT_GT(none.nextArrival, 1.0e300) << "no volume: the first arrival lies beyond any run";
}

TEST(InputArrivals, RecordDrawsItsTenSeedsInOrder) {
  ZUtils::CSimpleRandomNumberGenerator seeds(kSeed);
  VehicleInputSimData record(seeds);
  ZUtils::CSimpleRandomNumberGenerator expected(kSeed);
  // arrival, composition, driver, colour, model, weight, power, occupancy, reserve, lateral
  ZUtils::CSimpleRandomNumberGenerator* order[] = {
      &record.arrivals.arrivalGenerator, &record.arrivals.compositionGenerator, &record.driverGenerator,
      &record.colourGenerator, &record.modelGenerator, &record.weightGenerator, &record.powerGenerator,
      &record.occupancyGenerator, &record.reserveGenerator, &record.lateralGenerator};
  for (ZUtils::CSimpleRandomNumberGenerator* generator : order) {
    // Each generator must behave like one seeded with the next draw from an equal seed source.
    // Adding, dropping or swapping a draw in the record would shift the seeds and change the
    // random sequences of existing inputs.
    ZUtils::CSimpleRandomNumberGenerator twin(expected.GetRandomUnsignedLong());
    EXPECT_EQ(generator->GetRandomUnsignedLong(), twin.GetRandomUnsignedLong());
  }
  EXPECT_EQ(record.arrivals.nextArrival, kNoArrival);
  EXPECT_EQ(record.pendingVehicle, nullptr);
}

class IntervalCursor : public ::testing::Test {
 protected:
  void SetUp() override {
    network.GetSimulation().simPeriod = 1800;
    auto set = network.GetTimeIntervalSetManager().New(1);
    set->AddInterval(0.0);
    set->AddInterval(900.0);
    network.GetTimeIntervalSetManager().Insert(std::move(set));
  }
  CNetwork network;
};

TEST_F(IntervalCursor, BeginsAndMovesHalfAStepAfterTheBounds) {
  // The cursor is carried from row to row, so the order of the rows matters.
  const CTimeInterval* cursor = nullptr;
  struct Row {
    const char* why;
    double t;
    bool changed;
    uint32_t number;  // 0: still unset
  } rows[] = {
      {"0 + 0.5 < 0.5 is false", 0.5, false, 0},
      {"the first interval begins", 1.0, true, 1},
      {"the second begins after 900 + 0.5", 901.0, true, 2},
      {"no further move", 902.0, false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // An interval begins once its start plus half a step is less than t: with a 1 s step, 900 +
    // 0.5 < 901 moves the cursor to interval 2.
    EXPECT_EQ(AdvanceTimeIntervalCursor(network, 1, row.t, 1.0, cursor), row.changed);
    EXPECT_EQ(cursor ? cursor->GetNumber() : 0u, row.number);
  }
}

}  // namespace
}  // namespace zolvan::simdata
