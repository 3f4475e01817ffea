/*
 * Checks the vehicle record and its helpers: element numbers, category names, and how a record is
 * reset, copied and given its optional parts. Numbers come from counters shared by the whole
 * program, so that test resets them first and its rows build on each other. The record tests write
 * distinctive values, then reset or copy, and check which of them survive. Plain state travels
 * with a copy, while owned records and side blocks must never end up shared between two vehicles.
 */
#include "simdata/records/vehicle_record.h"

#include "simdata/records/reserve.h"

#include <gtest/gtest.h>

namespace zolvan::kernel {
namespace {

TEST(ElementNumbering, VehiclesCountUpAndObjectsCountDownByKind) {
  resetElementCounters();
  struct Row {
    const char* why;
    int32_t kind, given, expected;
  };
  // The order of the rows matters, since the counters run on from row to row. Vehicles count up
  // from 1, lane-conflict points take -2, -4 and so on, and signal heads, stop objects and
  // sentinels share one odd sequence -1, -3, -5. The bus with its given 500 uses up no number, so
  // the next vehicle gets 2.
  const Row rows[] = {
      {"first vehicle of a run", kKindCar, 0, 1},
      {"lane-conflict point first", kKindLaneConflict, 0, -2},
      {"signal head first odd", kKindSignal, 0, -1},
      {"stop object next odd", kKindStopObject, 0, -3},
      {"given number kept", kKindBus, 500, 500},
      {"given number does not advance the counter", kKindHgv, 0, 2},
      {"next lane-conflict point", kKindLaneConflict, 0, -4},
      {"sentinels are odd too", kKindSentinel, 0, -5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(assignElementNumber(r.kind, r.given), r.expected);
  }
  // The counter holds the last number given out, so 41 makes the next vehicle 42.
  setVehicleCounter(41);
  EXPECT_EQ(assignElementNumber(kKindCar, 0), 42);
  resetElementCounters();
  EXPECT_EQ(vehicleCounter(), 0);
  EXPECT_EQ(evenNumberCounter(), 0);
  EXPECT_EQ(oddNumberCounter(), 0);
}

TEST(CategoryShortName, NamesUnknownValuesAndCuts) {
  struct Row {
    const char* why;
    int32_t category;
    int cut;
    const char* expected;
  };
  // A cut of 0 means the whole name. Cutting at 3 must count characters: "Fuß" takes four bytes in
  // UTF-8, so a cut by bytes would split the last letter.
  const Row rows[] = {
      {"car", 1, 0, "Pkw"},           {"tram", 4, 0, "Bahn"},
      {"pedestrian umlauts kept", 5, 0, "Fußgänger"},
      {"cut inside an umlaut word counts characters", 5, 3, "Fuß"},
      {"cut longer than the name is ignored", 6, 18, "Zweirad"},
      {"0 is unknown", 0, 0, "?"},    {"7 is unknown", 7, 0, "?"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(categoryShortName(r.category, r.cut), r.expected);
  }
}

TEST(TSimFahrzeug, FreshRecordHasStartValues) {
  TSimFahrzeug record(7);
  // These fields are first moved away from their start values, so the checks fail if the reset
  // leaves one out.
  record.speed = 12.0;
  record.exitPosition = 40.0;
  record.segmentsOutOfDate = false;
  record.resetToStartValues(3.5);
  EXPECT_EQ(record.lateralPosition, 0.5);
  EXPECT_EQ(record.desiredSpeedQuantile, -1.0);
  EXPECT_EQ(record.desiredLane, kNoDesiredLane);
  EXPECT_EQ(record.exitPosition, -1.0);
  EXPECT_EQ(record.interactionState, 0);
  EXPECT_TRUE(record.segmentsOutOfDate);
  EXPECT_EQ(record.speed, 0.0);
  EXPECT_EQ(record.creationTime, 3.5);
  EXPECT_EQ(record.signalState, 3);
  EXPECT_EQ(record.expectedTrajectory.pieces()[0].duration, -1.0);
  EXPECT_TRUE(record.checkRoute);
  EXPECT_EQ(record.ptRun.view().stopSignPosition, kNoStopPosition);
}

TEST(TSimFahrzeug, ResetKeepsTheGeneratorStream) {
  TSimFahrzeug record(11);
  ZUtils::CSimpleRandomNumberGenerator reference(11);
  // Both generators start from seed 11 and draw once. If the reset seeded the record's generator
  // again, it would repeat the first number while the reference goes on to the second.
  reference.GetRandomDouble();
  record.randomGenerator.GetRandomDouble();
  record.resetToStartValues(0.0);
  EXPECT_EQ(record.randomGenerator.GetRandomDouble(), reference.GetRandomDouble());
}

TEST(TSimFahrzeug, CopyNeverSharesOwnedRecords) {
  TSimFahrzeug original(1), copy(2);
  original.travelTimeRecords = TakeTravelTimeRecord();
  original.routeContinuation = TakeRouteContinuation();
  original.createPlaybackRecord();
  original.setPlaybackValue(1, 9);
  original.speed = 13.9;
  original.name.edit() = "bus 7";
  copy.copyStateFrom(original);
  EXPECT_EQ(copy.speed, 13.9);
  EXPECT_EQ(copy.name.view(), "bus 7");
  // The seeds differ, so equal draws show that the copy took over the generator's state.
  EXPECT_EQ(copy.randomGenerator.GetRandomDouble(), original.randomGenerator.GetRandomDouble());
  // The owned chains stay with the original alone, so releasing them below returns each record to
  // its pool exactly once.
  EXPECT_EQ(copy.travelTimeRecords, nullptr);
  EXPECT_EQ(copy.routeContinuation, nullptr);
  EXPECT_FALSE(copy.hasPlaybackRecord());
  ReleaseTravelTimeRecords(original.travelTimeRecords);
  ReleaseRouteContinuations(original.routeContinuation);
  FreeReservePools();
}

TEST(TSimFahrzeug, SideBlocksReadAsStartValuesAndAreNeverShared) {
  TSimFahrzeug original(1), copy(2);
  // Reading through a const reference keeps these accesses from creating a block, which the two
  // exists() checks then confirm.
  const TSimFahrzeug& unwritten = original;
  EXPECT_DOUBLE_EQ(unwritten.passedLanes[4].releaseOdometer, -1.0);
  EXPECT_EQ(unwritten.ptRun.view().stopSignPosition, kNoStopPosition);
  EXPECT_FALSE(original.passedLanes.exists()) << "reading creates no block";
  EXPECT_FALSE(original.ptRun.exists());

  original.ptRun.edit().stopSignPosition = 55.0;
  original.expectedTrajectory = TExpectedTrajectory{{{1.5, 10.0, 2.0}}};
  original.passedLanes[9].startOffset = 4.0;
  original.accelerationMemos[5].value = -3.0;
  copy.copyStateFrom(original);
  // The copy is changed after copying, so a block held in common would show up as a changed value
  // in the original.
  copy.ptRun.edit().stopSignPosition = 70.0;
  copy.expectedTrajectory = TExpectedTrajectory{{{1.5, 10.0, 3.0}}};
  copy.passedLanes[9].startOffset = 6.0;
  EXPECT_EQ(copy.accelerationMemos[5].value, -3.0);
  EXPECT_EQ(original.ptRun.view().stopSignPosition, 55.0) << "the copy has blocks of its own";
  EXPECT_EQ(original.expectedTrajectory.pieces()[0].duration, 2.0);
  EXPECT_DOUBLE_EQ(original.passedLanes[9].startOffset, 4.0);

  // Back to start values, blocks kept for the next vehicle of the reserve.
  copy.resetToStartValues(0.0);
  EXPECT_EQ(copy.ptRun.view().stopSignPosition, kNoStopPosition);
  EXPECT_EQ(copy.expectedTrajectory.pieces()[0].duration, -1.0);
  EXPECT_TRUE(copy.expectedTrajectory.exists());
  EXPECT_DOUBLE_EQ(copy.passedLanes[9].startOffset, 0.0);
  EXPECT_EQ(copy.accelerationMemos[5].value, 0.0);
  EXPECT_TRUE(copy.ptRun.exists());
  EXPECT_TRUE(copy.passedLanes.exists());

  // A copy of a record without blocks reads start values too.
  original.copyStateFrom(TSimFahrzeug(3));
  EXPECT_EQ(original.ptRun.view().stopSignPosition, kNoStopPosition);
  EXPECT_EQ(original.expectedTrajectory.pieces()[0].duration, -1.0);
}

TEST(TSimFahrzeug, PlaybackRecordCreatedOnceAndFreed) {
  TSimFahrzeug record(1);
  EXPECT_EQ(record.playbackValue(0), 0);
  record.createPlaybackRecord();
  record.setPlaybackValue(2, 5);
  // A second call must keep the existing record: the 5 written before it is still there, and an
  // untouched value reads 0.
  record.createPlaybackRecord();
  EXPECT_EQ(record.playbackValue(2), 5);
  EXPECT_EQ(record.playbackValue(3), 0);
  record.freePlaybackRecord();
  EXPECT_FALSE(record.hasPlaybackRecord());
}

}  // namespace
}  // namespace zolvan::kernel
