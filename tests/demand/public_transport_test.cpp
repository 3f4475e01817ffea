/*
 * Checks how passengers leave and board a bus at a stop and how waiting passengers are generated.
 * EinUndAussteigen takes the occupancy, the alighting share and the waiting count, and writes
 * passenger numbers, dwell time and the remaining queue back into the same records. The queue's
 * arrivals come from CBoardingVolumeSimData, which draws random gaps from a seed made of run seed,
 * stop number and listed lines. Because the records are changed in place, tests that loop over
 * cases set their inputs again for each one.
 */
#include "demand/public_transport.h"

#include "demand/demand.h"
#include "kernel/step/clock.h"
#include "simdata/boarding_volume_sim_data.h"
#include "tests/common/transit_fixture.h"

#include <gtest/gtest.h>

namespace zolvan::demand {
namespace {

class Passengers : public ::testing::Test, public testing::TransitFixture {
 protected:
  // The clock is initialised before the time is set. Second 100 lies before the range that begins
  // at 200 in the test of the boarding volumes.
  Passengers() {
    run::InitSimulationClock(10);
    run::SetSimulationSecond(100.0);
  }
};

// Occupancy 40, alighting share 0.25, capacity 50, 25 waiting; clearance
// 5 s, 1 s per alighting and 2 s per boarding passenger.
TEST_F(Passengers, WorkedExamplesOfAlightingBoardingAndDwell) {
  struct Row {
    const char* why;
    bool boardAfterAlight;
    double alightTime;
    double dwell;
  };
  // 40 * 0.25 = 10 alight, which leaves 30 on board and room for 20 of the 25 waiting. Boarding
  // takes 20 * 2 = 40 s, alighting 10 * 1 = 10 s, or 10 * 4 = 40 s in the last row.
  const Row rows[] = {
      {"boarding after alighting: 5 + 10 + 40", true, 1.0, 55.0},
      {"at the same time: 5 + max(40, 10)", false, 1.0, 45.0},
      {"equal times at the same time: the alighting time, 5 + 40", false, 4.0, 45.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    busType->boardAfterAlight = r.boardAfterAlight;
    busType->alightTime = r.alightTime;
    lineStop1->alightShare = 0.25;
    // The previous row left the bus at 50 and the queue at 5, so both are put back before the
    // call.
    busRecord.occupancy = 40;
    volumeRecord(stop1).waiting = 25.0;
    volumeRecord(stop1).meanWaitingTime = 30.0;
    EXPECT_DOUBLE_EQ(EinUndAussteigen(bus, *stop1, *lineStop1), r.dwell);
    EXPECT_DOUBLE_EQ(busRecord.dwellTimeRemaining, r.dwell);
    EXPECT_EQ(busRecord.ptRun.view().alightingPassengers, 10u);
    EXPECT_DOUBLE_EQ(busRecord.ptRun.view().waitingPassengers, 25.0) << "wanted to board";
    EXPECT_EQ(busRecord.ptRun.view().boardingPassengers, 20u) << "as many as the capacity takes";
    EXPECT_EQ(busRecord.occupancy, 50u);
    EXPECT_DOUBLE_EQ(volumeRecord(stop1).waiting, 5.0) << "the rest keeps waiting";
    EXPECT_DOUBLE_EQ(busRecord.ptRun.view().boardingVolumeMean, 30.0);
  }
}

TEST_F(Passengers, OnlyVolumesOfTheVehiclesLineThatHaveBegunBoard) {
  CBoardingVolume& volume = *stop1->boardingVolumes.front();
  // Set once only: two rows board 3 passengers each, so the bus stays far below its capacity of 50
  // and a 0 can only come from the line or the time.
  busRecord.occupancy = 0;
  struct Row {
    const char* why;
    bool allLines;
    std::vector<uint32_t> lines;
    uint32_t timeFrom;
    uint32_t boarded;
  };
  const Row rows[] = {
      {"all lines", true, {}, 0, 3},
      {"the vehicle's line listed", false, {7, 1}, 0, 3},
      {"only another line", false, {7}, 0, 0},
      {"a range that has not begun", true, {}, 200, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    volume.allPTLines = r.allLines;
    volume.ptLines = r.lines;
    volume.timeFrom = r.timeFrom;
    volumeRecord(stop1).waiting = 3.0;
    EinUndAussteigen(bus, *stop1, *lineStop1);
    EXPECT_EQ(busRecord.ptRun.view().boardingPassengers, r.boarded);
  }
}

TEST(BoardingVolumeSeed, RunSeedPlusStopNumberPlusTheListedLines) {
  CPTStop stop;
  stop.no = 7;
  auto volume = std::make_unique<CBoardingVolume>();
  // The volume reaches the stop number through its owner, and the seed needs that number.
  volume->SetOwner(&stop);
  stop.boardingVolumes.push_back(std::move(volume));
  CBoardingVolume& v = *stop.boardingVolumes.front();
  // Filled while allPTLines is still true, to show that the list is then ignored: 42 + 7 = 49.
  // Without the flag 3 and 5 are added, which gives 57.
  v.ptLines = {3, 5};
  v.allPTLines = true;
  EXPECT_EQ(simdata::CBoardingVolumeSimData::SeedOf(v, 42), 49u) << "all lines: run seed + stop";
  v.allPTLines = false;
  EXPECT_EQ(simdata::CBoardingVolumeSimData::SeedOf(v, 42), 57u) << "plus each listed line";

  // The first gap is a draw of a generator with that seed, so a stop's
  // passengers do not depend on the order in which stops are made.
  v.volume = 120.0;
  simdata::CBoardingVolumeSimData a(v, 42);
  simdata::CBoardingVolumeSimData b(v, 42);
  simdata::CBoardingVolumeSimData c(v, 43);
  EXPECT_DOUBLE_EQ(a.timeToNext, b.timeToNext);
  EXPECT_NE(a.timeToNext, c.timeToNext);
  v.volume = 0.0;
  simdata::CBoardingVolumeSimData none(v, 42);
  EXPECT_GT(none.timeToNext, 1.0e300) << "a volume of 0 never brings a passenger";
}

// However large the volume, a second's passengers are drawn in bounded work:
// about volume / 3600 of them, at most kMostWaiting, with the time to the
// next one ahead again. Small volumes are drawn passenger by passenger.
TEST(BoardingVolumeArrivals, ASecondsPassengersAreDrawnInBoundedWork) {
  CPTStop stop;
  stop.no = 1;
  stop.boardingVolumes.push_back(std::make_unique<CBoardingVolume>());
  CBoardingVolume& v = *stop.boardingVolumes.front();
  v.SetOwner(&stop);
  struct Row {
    double volume;  // passengers per hour
    double least, most;
  };
  // The bounds surround volume / 3600: 20 and 5000 passengers, then 1e12 / 3600, about 2.78e8. For
  // 1e15 it would be about 2.8e11, beyond the cap, so both bounds are the cap itself.
  const Row rows[] = {
      {3600.0 * 20, 5, 45},
      {3600.0 * 5000, 4500, 5500},
      {1e12, 2.7e8, 2.86e8},
      {1e15, simdata::CBoardingVolumeSimData::kMostWaiting, simdata::CBoardingVolumeSimData::kMostWaiting},
      {1e25, simdata::CBoardingVolumeSimData::kMostWaiting, simdata::CBoardingVolumeSimData::kMostWaiting},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.volume);
    v.volume = r.volume;
    simdata::CBoardingVolumeSimData record(v, 42);
    // Lets one second pass. Passengers are due only if the time to the next one has fallen to 0 or
    // below, which is the condition for calling DrawArrivals.
    record.timeToNext -= 1.0;
    const double arrived = record.timeToNext <= 0.0 ? record.DrawArrivals() : 0.0;
    EXPECT_GE(arrived, r.least);
    EXPECT_LE(arrived, r.most);
    EXPECT_GT(record.timeToNext, 0.0);
  }
  // Below a thousand a second, the same passengers as one draw per gap.
  v.volume = 3600.0 * 300;
  simdata::CBoardingVolumeSimData drawn(v, 7);
  // The same seed gives both records the same series of gaps. One draw more or less in
  // DrawArrivals would show in the count or in the time left.
  simdata::CBoardingVolumeSimData byHand(v, 7);
  drawn.timeToNext -= 1.0;
  byHand.timeToNext -= 1.0;
  double counted = 0.0;
  // Counts the passenger who is due, then adds the gap to the following one, until the next
  // arrival lies ahead. Adding to the negative rest, instead of starting from 0, carries the
  // overshoot on.
  while (byHand.timeToNext <= 0.0) {
    counted += 1.0;
    byHand.timeToNext += byHand.SampleGap();
  }
  EXPECT_EQ(drawn.DrawArrivals(), counted);
  EXPECT_DOUBLE_EQ(drawn.timeToNext, byHand.timeToNext);
}

}  // namespace
}  // namespace zolvan::demand
