#include "kernel/following/pt_stops.h"

#include "car_following_fixture.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "platform/opcore/link_sequence.h"
#include "simdata/lane_sim_data.h"
#include "tests/common/transit_fixture.h"

#include <gtest/gtest.h>

#include <vector>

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

// Stop 3 lies in a bay: link 2 beside the street, reached over connector 3
// from the street at 240 m and left over connector 4 back to it at 360 m.
// A bus on the street that skips the empty stop stays on the street: its
// route moves on to the street's element after connector 4. A route that
// does not come back to the street stays as it is.
TEST_F(PTStops, ASkippedStopInABayLeavesTheBayOutOfTheRoute) {
  constexpr double kBayFromM = 240.0;
  constexpr double kBayToM = 360.0;
  CLink* bay = zolvan::testing::AddStraightLink(net, 2, 10.0, 100.0);
  auto addConnector = [&](uint32_t no, CLink* from, double fromPos, CLink* to, double toPos) {
    auto c = net.GetLinkManager().New(no);
    c->isConn = true;
    c->polyline.points = {{fromPos, 0.0, 0.0}, {fromPos + 10.0, 5.0, 0.0}};
    c->AddLane(zolvan::testing::kTestLaneWidthM);
    c->fromLink.Set(from);
    c->fromPos = fromPos;
    c->toLink.Set(to);
    c->toPos = toPos;
    CLink* raw = c.get();
    net.GetLinkManager().Insert(std::move(c));
    return raw;
  };
  CLink* into = addConnector(3, link, kBayFromM, bay, 0.0);
  CLink* back = addConnector(4, bay, 100.0, link, kBayToM);
  CLink* elsewhere = addConnector(5, bay, 100.0, bay, 0.0);
  auto s3 = net.GetManager<CPTStop>().New(3);
  CPTStop* stop3 = s3.get();
  net.GetManager<CPTStop>().Insert(std::move(s3));
  stop3->link.Set(bay);
  stop3->pos = 50.0;
  stop3->length = kStopLengthM;
  auto lineStop = std::make_unique<IPTLineStop>();
  lineStop->ptStop.Set(stop3);
  lineStop->skippable = true;
  lineStop->SetOwner(line);
  IPTLineStop* lineStop3 = lineStop.get();
  line->lineStops.push_back(std::move(lineStop));

  simdata::CLaneSimData streetLane(link->GetLane(1), 1, CNetObjectRef());
  simdata::CLaneSimData bayLane(bay->GetLane(1), 1, CNetObjectRef());
  struct Row {
    const char* why;
    CLink* leaving;
    bool skipsTheBay;
  };
  const Row rows[] = {{"back to the street", back, true}, {"on to somewhere else", elsewhere, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // street - connector 3 - bay - stop 3 - bay - the connector out - street
    std::vector<TStreckenfolge> route(7);
    CLink* links[] = {link, into, bay, bay, bay, r.leaving, link};
    for (std::size_t i = 0; i < route.size(); ++i) {
      route[i].link = links[i];
      if (i + 1 < route.size()) route[i].next = &route[i + 1];
    }
    route[3].objectRef = CNetObjectRef(lineStop3);
    busRecord.route = &route[0];
    busRecord.routePosition = nullptr;
    busRecord.ptRun.edit().stopData = lineStop3;
    busRecord.occupancy = 0;
    busRecord.stopState = 0;
    busRecord.dwellTimeRemaining = 0.0;
    bus.lane = &streetLane;
    bus.position = kBayFromM - 10.0;
    placeStopElement(stop3);
    stop.element.lane = &bayLane;
    EXPECT_FALSE(oev_fz_haelt_an_hst(stop.element, 30.0, bus)) << "nobody alights or boards";
    EXPECT_NE(busRecord.ptRun.view().stopData, lineStop3) << "the stop is skipped";
    EXPECT_EQ(busRecord.route, r.skipsTheBay ? &route[6] : &route[0]);
    bus.lane = nullptr;
    busRecord.route = nullptr;
  }
}

}  // namespace
}  // namespace zolvan::kernel
