// The areas before the doors of halting transit vehicles, the matching of
// their doors to platform edges and the boarding intervals of a stop.

#include "pedestrians/pt_boarding_data.h"
#include "pedestrians/pt_door_matching.h"
#include "pedestrians/pt_stop_areas.h"
#include "platform/netmodel/door.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/zutils/leda_geometry.h"
#include "tests/common/global_run.h"
#include "tests/common/message_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zolvan::pedestrians {
namespace {

// Compares areas, door matches and boarding intervals with positions and shares worked out by
// hand. The first fixture creates areas beside a straight link; the second builds on it and hands
// the same area store to a matcher, with a stop, a platform edge and the doors a test has added.
// Doors, edge and stop must be set before the match that is to see them. The last tests use no
// fixture and call the bridge and boarding functions directly on small polygons and volumes.
constexpr double kLaneWidthM = 3.5;

// Link 1 along the x axis (100 m, one 3.5 m lane): right of the driving
// direction is -y.
class StopAreasTest : public ::testing::Test {
 protected:
  // Member initialisers run before this body, so `areas` is built before the width is assigned.
  // Code that took the width at construction would not see this value.
  StopAreasTest() { link->lanes.front()->width = kLaneWidthM; }
  CNetwork net;
  CLink* link = testing::AddStraightLink(net, 1, 0.0, 100.0);
  uint32_t counter = 0;
  // Declared last because its initialiser dereferences `link` and its callback counts up
  // `counter`. The door matcher draws from the same counter, so the numbers handed out within one
  // test do not repeat.
  CPTStopAreas areas{*link, [this] { return ++counter; }};
};

// The distance of the nearest corner from the link's axis, on either side of it. It looks at
// corners alone: an area straddling the axis would not give 0, and an empty polygon gives 1e9.
double minAbsY(const CPTInternalArea& a) {
  double m = 1e9;
  for (const CWorldPoint& p : a.GetPolygon()) m = std::min(m, std::abs(p.y));
  return m;
}
double maxAbsY(const CPTInternalArea& a) {
  double m = 0;
  for (const CWorldPoint& p : a.GetPolygon()) m = std::max(m, std::abs(p.y));
  return m;
}

TEST_F(StopAreasTest, EntryAreaLiesBesideTheKerbCentredOnTheDoor) {
  for (bool right : {true, false}) {
    const CPTEntryArea& e = areas.GetOrCreateEntryArea(right, 20.0);
    // Half the 3.5 m lane is 1.75 m; the area starts 0.1 m beyond that, at 1.85 m, and with its
    // depth of 0.8 m ends at 2.65 m.
    EXPECT_NEAR(minAbsY(e), 1.85, 1e-9);
    EXPECT_NEAR(maxAbsY(e), 2.65, 1e-9);
    for (const CWorldPoint& p : e.GetPolygon()) {
      EXPECT_GE(p.x, 19.5 - 1e-9);
      EXPECT_LE(p.x, 20.5 + 1e-9);
      EXPECT_EQ(p.y < 0, right) << "right of the driving direction is -y";
    }
    // The outer edge's middle and the outward depth.
    EXPECT_NEAR(std::abs(PTAreaEdgeMidpoint(e).y), 2.65, 1e-9);
    EXPECT_NEAR(PTAreaEdgeVector(e).Length2D(), 0.8, 1e-9);
  }
}

TEST_F(StopAreasTest, QueueingSquareTouchesItsDoorEdgeOutsideTheDoor) {
  const CPTQueueingArea& front = areas.GetOrCreateQueueingArea(kQueueRightFront, 30.0);
  const CWorldPoint p = PTAreaEdgeMidpoint(front);
  EXPECT_NEAR(p.x, 30.0, 1e-9);
  // Halfway across the entry area's depth: (1.85 + 2.65) / 2 = 2.25, negative on the right-hand
  // side.
  EXPECT_NEAR(p.y, -2.25, 1e-9);
  EXPECT_NEAR(PTAreaEdgeVector(front).Length2D(), 0.5, 1e-9);
  EXPECT_GT(PTAreaCentre(front).x, 30.0) << "the front square lies ahead of the door";
  const CPTQueueingArea& rear = areas.GetOrCreateQueueingArea(kQueueLeftRear, 28.0);
  EXPECT_LT(PTAreaCentre(rear).x, 28.0) << "the rear square lies behind the door";
  EXPECT_GT(PTAreaCentre(rear).y, 0.0);
  EXPECT_NE(front.GetAreaNumber(), rear.GetAreaNumber());
}

TEST_F(StopAreasTest, AreasWithin30CentimetresAreReused) {
  const CPTEntryArea& first = areas.GetOrCreateEntryArea(true, 20.0);
  // 20.25 and 19.75 are each 0.25 m from the stored 20.0 and return the same object, which the
  // address comparison proves. 20.35 is 0.35 m away and gets an area of its own.
  EXPECT_EQ(&areas.GetOrCreateEntryArea(true, 20.25), &first);
  EXPECT_EQ(&areas.GetOrCreateEntryArea(true, 19.75), &first);
  EXPECT_NE(&areas.GetOrCreateEntryArea(true, 20.35), &first);
  EXPECT_NE(&areas.GetOrCreateEntryArea(false, 20.0), &first) << "each side has its own areas";
  // Keys are rounded to four decimals: these are the same place.
  const CPTQueueingArea& q = areas.GetOrCreateQueueingArea(kQueueLeftFront, 50.34561);
  EXPECT_EQ(&areas.GetOrCreateQueueingArea(kQueueLeftFront, 50.34559), &q);
  // Two on the right, at 20.0 and 20.35, and one on the left at 20.0; the reused requests added
  // none.
  EXPECT_EQ(areas.GetEntryAreas().size(), 3u);
  EXPECT_EQ(areas.GetQueueingAreas().size(), 1u);
  EXPECT_EQ(areas.FindArea(q.GetAreaNumber()), &q);
}

// A stop from 10 to 35 m; platform edge 1 a strip 1.25 m deep along the
// right kerb from 10 to 40 m; a 12 m bus 2.5 m wide with its front at 34 m.
class DoorMatchingTest : public StopAreasTest {
 protected:
  DoorMatchingTest() {
    stop.no = 1;
    stop.pos = 10.0;
    stop.length = 25.0;
    edgeArea.no = 7;
    setEdge(-1.75, -3.0);
  }
  // y1 is the border towards the vehicle, y2 the far one. The default -1.75 is the lane's border,
  // 0.5 m from the side of a 2.5 m wide bus. The matcher gets a pointer to this geometry, so a new
  // edge takes effect at the next match.
  void setEdge(double y1, double y2, double x1 = 10.0, double x2 = 40.0) {
    edgeGeometry = ZUtils::CLEDAGeometry(std::vector<ZUtils::GeometryPoint>{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
  }
  // A door's position is the distance of its front edge from the front of the element: at 1.5 m
  // and 1.2 m wide on a bus fronting at 34 m it spans 32.5 down to 31.3 m. The returned reference
  // stays valid when further doors are added, since the vector moves just the pointers, but not
  // after doors.clear().
  CDoor& addDoor(double pos, double width, DoorSide side = DoorSideRight) {
    doors.push_back(std::make_unique<CDoor>());
    doors.back()->pos = pos;
    doors.back()->width = width;
    doors.back()->side = side;
    return *doors.back();
  }
  // Takes the doors present at the time of the call as plain pointers, so build the vehicle after
  // adding doors and do not use it once they are cleared.
  PTStoppingVehicle vehicle(double front = 34.0, double length = 12.0) {
    PTStoppingVehicle v;
    v.number = 5;
    v.typeNumber = 300;
    v.typeName = "Bus";
    v.width = 2.5;
    v.frontPosition = front;
    PTVehicleElement e;
    e.number = 1;
    e.front = {front, 0.0, 0.0};
    e.rear = {front - length, 0.0, 0.0};
    e.length = length;
    for (const auto& d : doors) e.doors.push_back(d.get());
    v.elements.push_back(e);
    // The link starts at x = 0 and runs along the x axis, so x itself is the position on it.
    v.linkPosition = [](const CWorldPoint& p) { return p.x; };
    return v;
  }
  // Each call uses a new matcher and empties the door areas and the ground, while `areas`,
  // `defaultDoors` and `boardingSides` carry over from earlier calls in the same test. A vehicle
  // without elements stands for the default bus.
  bool match(PTDoorRules rules = {}, PTStoppingVehicle v = {}) {
    if (v.elements.empty()) v = vehicle();
    CPTDoorMatcher matcher(net, stop, areas, {{&edgeArea, &edgeGeometry}}, [this] { return ++counter; });
    // The comparison binds tighter than +=, so a side counts once whether it has one queueing area
    // or two.
    matcher.SetBoardingSideHook([this](const CPTEntryArea&, const CPTQueueingArea* f, const CPTQueueingArea* r,
                                       const CPedestrianArea&) { boardingSides += (f ? 1 : 0) + (r ? 1 : 0) > 0; });
    doorAreas.clear();
    geometry = ZUtils::CLEDAGeometry();
    return matcher.CreateDoorAreas(rules, v, doorAreas, geometry, defaultDoors);
  }
  CPTStop stop;
  CPedestrianArea edgeArea;
  ZUtils::CLEDAGeometry edgeGeometry;
  std::vector<std::unique_ptr<CDoor>> doors;
  // Door areas keep pointers to these doors. Members are destroyed in reverse order, so the doors
  // declared above `doorAreas` outlive it.
  std::vector<std::unique_ptr<CDoor>> defaultDoors;
  PTDoorAreas doorAreas;
  ZUtils::CLEDAGeometry geometry;
  int boardingSides = 0;
};

TEST_F(DoorMatchingTest, ADoorOverThePlatformEdgeServesBothWays) {
  addDoor(1.5, 1.2);
  testing::MessageCapture messages;
  ASSERT_TRUE(match()) << messages.All();
  ASSERT_EQ(doorAreas.size(), 1u);
  const simdata::PTDoorArea& area = *doorAreas.front();
  EXPECT_EQ(area.GetFirstDoor(), nullptr) << "a right-hand door has no left side";
  const simdata::PTDoorSimData* side = area.GetSecondDoor();
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->GetPlatformEdge(), &edgeArea);
  EXPECT_TRUE(side->IsReleased());
  EXPECT_TRUE(side->IsBoardingAllowed());
  ASSERT_NE(side->GetFrontQueueingArea(), nullptr);
  ASSERT_NE(side->GetRearQueueingArea(), nullptr);
  EXPECT_EQ(boardingSides, 1);
  // The entry area is centred on the door (31.3 to 32.5 m on the link).
  EXPECT_NEAR(PTAreaCentre(*side->GetEntryArea()).x, 31.9, 1e-9);
  EXPECT_DOUBLE_EQ(area.GetPosition(), 1.5);
  // The floor: 0.75 m before the door, 1 m behind it, half the bus wide.
  EXPECT_NEAR(area.GetInteriorArea(), (0.75 + 1.2 + 1.0) * 1.25, 1e-9);
  EXPECT_TRUE(geometry.IsPointInside(31.9, -1.0)) << "the bridge joins the door to the platform edge";
  EXPECT_TRUE(geometry.IsPointInside(15.0, -2.0)) << "the platform edge belongs to the vehicle's ground";
}

TEST_F(DoorMatchingTest, DoorsCloserThanTenCentimetresAreOneDoor) {
  struct Case {
    double gap;
    std::size_t areas;
  };
  // The limit itself is excluded: a gap of 0.05 m merges the doors, one of 0.1 m leaves two.
  for (const Case& c : {Case{0.05, 1}, Case{0.1, 2}}) {
    SCOPED_TRACE(c.gap);
    doors.clear();
    addDoor(1.5, 1.2);
    addDoor(1.5 + 1.2 + c.gap, 1.2);
    ASSERT_TRUE(match());
    ASSERT_EQ(doorAreas.size(), c.areas);
    // The merged width is the sum of both doors without the gap, 1.2 + 1.2 = 2.4, and the centre
    // lies half of that behind the first door's front edge, 1.5 + 1.2 = 2.7.
    EXPECT_NEAR(doorAreas.front()->GetWidth(), c.areas == 1 ? 2.4 : 1.2, 1e-9) << "door plus partner";
    if (c.areas == 1) {
      EXPECT_NEAR(doorAreas.front()->GetCentre(), 1.5 + 1.2, 1e-9);
    }
    EXPECT_EQ(doorAreas.front()->GetPartnerDoor() != nullptr, c.areas == 1);
  }
  // A door of another side is never merged.
  doors.clear();
  addDoor(1.5, 1.2);
  // The gap is again 0.05 m (2.75 - 2.7), so the differing side alone keeps the doors apart.
  addDoor(2.75, 1.2, DoorSideBoth);
  ASSERT_TRUE(match());
  EXPECT_EQ(doorAreas.size(), 2u);
}

TEST_F(DoorMatchingTest, DoorsOutsideTheirElementOrTheStopAreRefused) {
  struct Case {
    double pos;
    double width;
    double front;  // of the vehicle on the link
    const wchar_t* message;
  };
  // A door flush with either end of the element is refused too: the first starts at 0, and the
  // second ends at 10.8 + 1.2 = 12.0, the bus's full length.
  const Case cases[] = {
      {0.0, 1.2, 34.0, L"because the position of the door is before the front of the vehicle."},
      {10.8, 1.2, 34.0, L"because the position of the door is behind the end of the vehicle."},
      // Door front edge at 35.01 m, beyond the stop's end.
      {1.5, 1.2, 36.51, L"remains closed at PT stop 1 because it is located outside the PT stop range."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    doors.clear();
    addDoor(c.pos, c.width);
    testing::MessageCapture messages;
    EXPECT_FALSE(match({}, vehicle(c.front)));
    EXPECT_TRUE(messages.Has(c.message)) << messages.All();
  }
  // The front edge exactly at the stop's end is inside; the rear edge 0.01 m
  // before the stop's start is not.
  doors.clear();
  addDoor(1.5, 1.2);
  EXPECT_TRUE(match({}, vehicle(36.5)));
  // The vehicle's front is at 12.69 m, which puts the door from 11.19 down to 9.99 m.
  EXPECT_FALSE(match({}, vehicle(10.0 - 0.01 + 1.2 + 1.5)));
}

TEST_F(DoorMatchingTest, ANarrowPlatformEdgeServesAlightingOnly) {
  addDoor(1.5, 1.2);
  setEdge(-1.75, -2.7);  // holds the entry area (to 2.65 m) but no queueing square (to 2.78 m)
  testing::MessageCapture messages;
  ASSERT_TRUE(match());
  const simdata::PTDoorSimData* side = doorAreas.front()->GetSecondDoor();
  ASSERT_NE(side, nullptr);
  EXPECT_TRUE(side->IsReleased());
  EXPECT_FALSE(side->IsBoardingAllowed());
  EXPECT_EQ(boardingSides, 0);
  EXPECT_TRUE(messages.Has(L"is ignored for boarding because the platform edge nearby is too small")) << messages.All();

  setEdge(-1.75, -2.5);  // not even the entry area
  EXPECT_FALSE(match());
  // The bus's side is at 1.25 m, so the reach ends at 3.25 m, short of this edge at 4.0 m.
  setEdge(-4.0, -6.0);  // beyond the reach of 2 m past the vehicle's side
  testing::MessageCapture far;
  EXPECT_FALSE(match());
  EXPECT_TRUE(far.Has(L"is ignored because there is no platform edge nearby or not close enough.")) << far.All();
}

TEST_F(DoorMatchingTest, LineStopSidesAndDoorUsageDecideAlightingAndBoarding) {
  addDoor(1.5, 1.2).usage = DoorUsageAlighting;
  ASSERT_TRUE(match());
  EXPECT_FALSE(doorAreas.front()->GetSecondDoor()->IsBoardingAllowed());
  doors.front()->usage = DoorUsageBoth;
  // With just the third rule on, the right side boards without being released for alighting, so
  // the two permissions are independent. The values are positional and depend on the order in
  // PTDoorRules.
  ASSERT_TRUE(match({false, false, true, false}));
  EXPECT_FALSE(doorAreas.front()->GetSecondDoor()->IsReleased());
  EXPECT_TRUE(doorAreas.front()->GetSecondDoor()->IsBoardingAllowed());
  // A door of both sides is tried on a side only when that side is allowed.
  doors.front()->side = DoorSideBoth;
  testing::MessageCapture messages;
  ASSERT_TRUE(match());
  EXPECT_EQ(doorAreas.front()->GetFirstDoor(), nullptr);
  // No message about the left shows that this side was skipped, not tried and rejected.
  EXPECT_FALSE(messages.Has(L"left-hand")) << messages.All();
}

TEST_F(DoorMatchingTest, AVehicleWithoutDoorsGetsADefaultDoorInTheMiddle) {
  testing::MessageCapture messages;
  ASSERT_TRUE(match());
  EXPECT_TRUE(messages.Has(L"There aren't any doors defined for vehicle 5 of type 300:Bus. Default doors are used."));
  ASSERT_EQ(defaultDoors.size(), 1u);
  // The 1 m door is centred in the 12 m element: (12 - 1) / 2 = 5.5.
  EXPECT_DOUBLE_EQ(defaultDoors.front()->GetPosition(), 5.5);
  EXPECT_DOUBLE_EQ(defaultDoors.front()->GetWidth(), 1.0);
  EXPECT_EQ(defaultDoors.front()->side, DoorSideBoth);
  ASSERT_EQ(doorAreas.size(), 1u);
  EXPECT_EQ(doorAreas.front()->GetDoor(), defaultDoors.front().get());
}

TEST_F(DoorMatchingTest, AShortElementKeepsTheFloorWithinItself) {
  // A 1.5 m element with a door from 0.2 to 1.2 m: the floor reaches 0.1 m
  // before and 0.15 m behind the door.
  addDoor(0.2, 1.0);
  stop.pos = 30.0;
  stop.length = 5.0;
  ASSERT_TRUE(match({}, vehicle(34.0, 1.5)));
  double minX = 1e9, maxX = -1e9;
  for (const CWorldPoint& p : doorAreas.front()->GetPolygon()) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  // Each reach is half the free length beside the door: 0.2 / 2 = 0.1 in front and (1.5 - 1.2) / 2
  // = 0.15 behind. The rear bound adds the door's own 1.0 m, giving a floor from 33.9 down to
  // 32.65 m.
  EXPECT_NEAR(maxX, 34.0 - 0.2 + 0.1, 1e-9);
  EXPECT_NEAR(minX, 34.0 - 0.2 - 1.15, 1e-9);
}

TEST(AdjustBridgeArea, TheEdgeWhoseMiddleIsNearestTheVehicleWins) {
  const std::vector<CWorldPoint> door = {{0, 0}, {1, 0}, {1, -4}, {0, -4}};
  const ZUtils::CLEDAGeometry nearEdge(std::vector<ZUtils::GeometryPoint>{{-1, -1}, {2, -1}, {2, -2}, {-1, -2}});
  const ZUtils::CLEDAGeometry farEdge(std::vector<ZUtils::GeometryPoint>{{-1, -2.5}, {2, -2.5}, {2, -3.5}, {-1, -3.5}});
  CPedestrianArea a, b;
  std::vector<CWorldPoint> bridge;
  // The farther edge is listed first, so the nearer one wins by distance and not by order. The
  // middles lie at -1.5 and -3.0.
  EXPECT_EQ(AdjustBridgeArea(door, {{&b, &farEdge}, {&a, &nearEdge}}, bridge), &a);
  ASSERT_EQ(bridge.size(), 4u);
  // The two outer corners are pulled back from -4 to the middle of the chosen edge, (-1 - 2) / 2 =
  // -1.5.
  EXPECT_NEAR(bridge[2].y, -1.5, 1e-9);
  EXPECT_NEAR(bridge[3].y, -1.5, 1e-9);
  // Equal distances: the first edge met keeps the door.
  EXPECT_EQ(AdjustBridgeArea(door, {{&b, &nearEdge}, {&a, &nearEdge}}, bridge), &b);
  // An edge the door lines enter but do not leave is not taken.
  const ZUtils::CLEDAGeometry deep(std::vector<ZUtils::GeometryPoint>{{-1, -1}, {2, -1}, {2, -9}, {-1, -9}});
  // The door lines end at -4, inside a strip that reaches to -9.
  EXPECT_EQ(AdjustBridgeArea(door, {{&a, &deep}}, bridge), nullptr);
}

// The stop owns the volume. The reference stays valid as more are added, because the vector holds
// pointers; the tests compare these addresses with those in the shares.
CBoardingVolume& addVolume(CPTStop& stop, uint32_t from, uint32_t to, double volume) {
  auto v = std::make_unique<CBoardingVolume>();
  v->timeFrom = from;
  v->timeTo = to;
  v->volume = volume;
  stop.boardingVolumes.push_back(std::move(v));
  return *stop.boardingVolumes.back();
}

TEST(BoardingData, VolumesAreCutIntoIntervalsWithCumulativeShares) {
  CPTStop stop;
  addVolume(stop, 0, 3600, 30);
  addVolume(stop, 0, 3600, 10);
  auto intervals = FillBoardingData(stop);
  ASSERT_EQ(intervals.size(), 1u);
  ASSERT_EQ(intervals[0].shares.size(), 2u);
  // 30 of 40 gives 0.75, and the second volume brings the sum to 1.0. A draw equal to a bound
  // still belongs to that share, so 0.75 picks the first and 0.76 the second.
  EXPECT_DOUBLE_EQ(intervals[0].shares[0].cumulativeShare, 0.75);
  EXPECT_DOUBLE_EQ(intervals[0].shares[1].cumulativeShare, 1.0);
  EXPECT_EQ(ChooseBoardingShare(intervals[0], 0.75), &intervals[0].shares[0]);
  EXPECT_EQ(ChooseBoardingShare(intervals[0], 0.76), &intervals[0].shares[1]);

  CPTStop cut;
  const CBoardingVolume& a = addVolume(cut, 0, 1800, 5);
  const CBoardingVolume& b = addVolume(cut, 1800, 3600, 0);
  const CBoardingVolume& c = addVolume(cut, 0, 3600, 5);
  intervals = FillBoardingData(cut);
  ASSERT_EQ(intervals.size(), 2u);
  EXPECT_DOUBLE_EQ(intervals[0].end, 1800.0);
  ASSERT_EQ(intervals[0].shares.size(), 2u);
  EXPECT_EQ(intervals[0].shares[0].volume, &a);
  EXPECT_EQ(intervals[0].shares[1].volume, &c);
  ASSERT_EQ(intervals[1].shares.size(), 1u);
  EXPECT_EQ(intervals[1].shares[0].volume, &b);
  EXPECT_DOUBLE_EQ(intervals[1].shares[0].cumulativeShare, 0.0) << "weights of 0 leave the shares at 0";
  // The draw exceeds the last cumulative share, 0, so there is nothing to choose and the result is
  // null.
  EXPECT_EQ(ChooseBoardingShare(intervals[1], 0.5), nullptr);
  // The middle of a step exactly on a boundary lies in no interval.
  EXPECT_EQ(FindBoardingInterval(intervals, 1800.0), nullptr);
  EXPECT_EQ(FindBoardingInterval(intervals, 1799.95), &intervals[0]);

  CPTStop instant;
  addVolume(instant, 600, 600, 10);
  // A volume that starts and ends at 600 spans no time and yields no interval.
  EXPECT_TRUE(FillBoardingData(instant).empty());
}

}  // namespace
}  // namespace zolvan::pedestrians
