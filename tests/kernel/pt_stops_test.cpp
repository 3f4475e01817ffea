#include "kernel/following/pt_stops.h"

#include "car_following_fixture.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/step/clock.h"
#include "platform/opcore/streckenfolge.h"
#include "tests/common/transit_fixture.h"

#include <gtest/gtest.h>

namespace zolvan::kernel {
namespace {

constexpr int32_t kRed = 1;
constexpr int32_t kGreen = 3;

using testing::TestVehicle;

class PTStops : public ::testing::Test, public zolvan::testing::TransitFixture {
 protected:
  PTStops() {
    run::InitSimulationClock(10);
    run::SetSimulationSecond(100.0);
  }
  // The stop element of `stop`, as the stop handler puts it at the stop's end.
  void placeStopElement(const CPTStop* s, int32_t state = kRed) {
    stop.element.code = 'H';
    stop.element.position = s->GetInternalStopsignPosition();
    stop.element.object = CNetObjectRef(const_cast<CPTStop*>(s));
    stop.record.signalState = state;
  }
  TestVehicle stop{kKindStopObject, 0.0, 0.0, 0.0};
};

TEST_F(PTStops, HaltsUnlessASkippableStopHasNobodyToAlightOrBoard) {
  struct Row {
    const char* why;
    bool skippable;
    uint32_t occupancy;
    double alightShare;
    double waiting;
    bool halts;
  };
  const Row rows[] = {
      {"a stop that may not be skipped, even empty", false, 0, 0.0, 0.0, true},
      {"7 persons x 0.2 alight trunc(1.4) = 1", true, 7, 0.2, 0.0, true},
      {"4 persons x 0.2: trunc(0.8) = 0 alight, nobody waits", true, 4, 0.2, 0.0, false},
      {"one passenger waits", true, 0, 0.0, 1.0, true},
      {"nobody alights or waits", true, 0, 0.0, 0.0, false},
  };
  placeStopElement(stop1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    lineStop1->skippable = r.skippable;
    lineStop1->alightShare = r.alightShare;
    busRecord.occupancy = r.occupancy;
    volumeRecord(stop1).waiting = r.waiting;
    busRecord.ptRun.edit().stopData = lineStop1;
    bus.position = stop.element.position - 100.0;  // too far to skip yet
    EXPECT_EQ(StopObjectApplies(stop.element, 0.0, bus), r.halts);
    EXPECT_EQ(busRecord.ptRun.view().stopData, lineStop1) << "far from the stop nothing is skipped";
  }
}

TEST_F(PTStops, SkippableEmptyStopIsSkippedWithin50MetresLessItsLength) {
  lineStop1->skippable = true;
  placeStopElement(stop1);
  const TStreckenfolge* before = busRecord.route;
  bus.position = stop.element.position - kStopLengthM - 50.5;
  EXPECT_FALSE(oev_fz_haelt_an_hst(stop.element, stop.element.position - bus.position, bus));
  EXPECT_EQ(busRecord.ptRun.view().stopData, lineStop1) << "50.5 m before: not yet";

  bus.position = stop.element.position - kStopLengthM - 49.5;
  EXPECT_FALSE(oev_fz_haelt_an_hst(stop.element, stop.element.position - bus.position, bus));
  EXPECT_EQ(busRecord.ptRun.view().stopData, lineStop2) << "the next stop of the route is current";
  EXPECT_DOUBLE_EQ(busRecord.ptRun.view().scheduledDeparture, busRecord.ptRun.view().ptRunStart + lineStop2->depOffset);
  EXPECT_DOUBLE_EQ(busRecord.ptRun.view().stopSignPosition, stop2->GetInternalStopsignPosition());
  EXPECT_DOUBLE_EQ(busRecord.ptRun.view().scheduledRunTime, lineStop2->depOffset - lineStop1->depOffset);
  EXPECT_EQ(busRecord.ptRun.view().lastLineStop, lineStop1);
  EXPECT_DOUBLE_EQ(busRecord.ptRun.view().lastDepartureTime, 100.0);
  ASSERT_NE(busRecord.route, before);
  EXPECT_EQ(busRecord.route->objectRef.GetTypeNumber(), 0) << "the route continues past the stop element";
  EXPECT_EQ(busRecord.route->next->objectRef.Get<IPTLineStop>(), lineStop2);
  EXPECT_FALSE(oev_fz_haelt_an_hst(stop.element, 10.0, bus)) << "the skipped stop no longer applies";
}

TEST_F(PTStops, OnlyRedOrAmberStopObjectsApplyAndOnlyTheCurrentStop) {
  placeStopElement(stop1, kGreen);
  bus.position = 0.0;
  EXPECT_FALSE(StopObjectApplies(stop.element, 0.0, bus)) << "a public-transport stop showing green";
  stop.element.code = ' ';
  EXPECT_FALSE(StopObjectApplies(stop.element, 0.0, bus)) << "a stop sign showing green";
  stop.record.signalState = kRed;
  EXPECT_TRUE(StopObjectApplies(stop.element, 0.0, bus)) << "a stop sign showing red";
  busRecord.passThroughOdometer = busRecord.odometer + 0.5;
  EXPECT_FALSE(StopObjectApplies(stop.element, 0.0, bus)) << "short of the pass-through odometer";

  busRecord.passThroughOdometer = -1.0;
  placeStopElement(stop2);
  EXPECT_FALSE(StopObjectApplies(stop.element, 0.0, bus)) << "not the stop of the current line stop";
}

}  // namespace
}  // namespace zolvan::kernel
