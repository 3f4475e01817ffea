// The conflict-area handler: records and markers at run start, and the gap
// lists that the structure update rebuilds at the end of every step. Two
// 300 m links A (1) and B (2) share a zone from 200 m to 204 m; the lists
// are read from the marker on A, which lists B's vehicles. The clock stands
// at 0 and every vehicle drives at constant speed, so the times are
// distances over speeds.

#include "simdata/conflict_area_sim_data_handler.h"

#include "kernel/conflicts/lane_conflict_gaps.h"
#include "kernel/following/leader_search.h"
#include "platform/netmodel/driving_behavior.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/structure_update.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/lane_sim_data.h"
#include "tests/common/global_run.h"
#include "tests/common/road_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace zolvan::simdata {
namespace {

using kernel::TFahrzeug;

constexpr double kLinkLengthM = 300.0;
constexpr double kZoneStartM = 200.0;
constexpr double kZoneEndM = 204.0;
constexpr double kZoneM = kZoneEndM - kZoneStartM - kMarkerSetBackM;
constexpr double kOtherMarkerM = kZoneEndM - kMarkerSetBackM;
constexpr double kCarLengthM = 4.0;
// The connectors made here ask nobody to change lanes for them.
constexpr double kNoLaneChangeDistance = 0.0;
constexpr double kSpeed = 10.0;  // m/s
constexpr double kTimeTolerance = 1e-9;
constexpr double kConnectorToPosM = 10.0;  // where the connector of AddTwoLinksWithConnector enters link 2
// How far the vehicles of a scene have driven: well past any commitment mark
// (0), so that none counts as committed through a zone.
constexpr double kOdometerM = 500.0;

struct SceneOptions {
  ConflictAreaStatus status = ConflictAreaStatusTwoYieldsOne;
  LaneConflictType type = LaneConflictTypeMerging;
  bool includeLaneChangers = false;
  bool twoLanesOnB = false;
  // B a two-lane connector across a junction, from two-lane link 5 (ending
  // at B's start) to two-lane link 6.
  bool bCrossesJunction = false;
};

// A network whose simulation counts as started (so that its connectors get
// their exit and entry points) holding link 1, connector 3 and link 2.
struct StartedTwoLinks {
  std::unique_ptr<CNetwork> net;
  zolvan::testing::TwoLinks links;
};
StartedTwoLinks startedTwoLinks() {
  StartedTwoLinks started{std::make_unique<CNetwork>(), {}};
  started.net->GetSimulation().SetState(SimulationState::Started);
  started.links = zolvan::testing::AddTwoLinksWithConnector(*started.net);
  return started;
}

// A vehicle of `length` m with its front at `position`, on no lane yet,
// going on at `speed` (standing at 0), that moved `moved` m this step.
TFahrzeug* vehicleAt(double position, double length = kCarLengthM, double speed = kSpeed, double moved = 0.0) {
  TFahrzeug* v = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
  v->position = position;
  v->simVehicle->speed = speed;
  v->simVehicle->length = length;
  v->simVehicle->previousPosition = position - moved;
  v->simVehicle->creationTime = -1.0;
  v->simVehicle->expectedTrajectory = kernel::TExpectedTrajectory{{{0.0, speed, kernel::kForever}}};
  return v;
}

// The entries of a zone marker's gap list, in its order.
std::vector<kernel::LaneConflictGap> gapsAt(const TFahrzeug& marker) {
  std::vector<kernel::LaneConflictGap> gaps;
  for (const auto& e : kernel::LaneConflictGapsOf(marker).entries) gaps.push_back(e);
  return gaps;
}

// The structure update's gap list at the second marker of `conflict`'s
// zone (none, and a failure, without its run-time record).
std::vector<kernel::LaneConflictGap> secondGapsAfterUpdate(CNetwork& network, const CLaneConflict& conflict) {
  kernel::AktualisiereStruktur(network);
  const auto* record = conflict.GetSimDataAs<CLaneConflictSimData>();
  EXPECT_NE(record, nullptr);
  return record ? gapsAt(*record->secondMarker()) : std::vector<kernel::LaneConflictGap>{};
}

// A two-yields-one area whose only lane conflict lies on `a` from `fromM` to
// `toM` and on `b` from `bFromM` to `bToM` (the standard zone unless given).
CLaneConflict* AddOneLaneConflict(CNetwork& net, CLink* a, CLink* b, LaneConflictType type, double fromM, double toM,
                                  double bFromM = kZoneStartM, double bToM = kZoneEndM) {
  auto area = net.GetManager<CConflictArea>().New(1);
  area->link1.Set(a);
  area->link2.Set(b);
  area->status = ConflictAreaStatusTwoYieldsOne;
  area->AddLaneConflict(1, 1, type, fromM, toM, bFromM, bToM);
  CLaneConflict* conflict = area->laneConflicts[0].get();
  net.InsertObject(std::move(area), "");
  return conflict;
}

class Scene {
 public:
  explicit Scene(const SceneOptions& options = {}) {
    auto net = std::make_unique<CNetwork>();
    a_ = zolvan::testing::AddStraightLink(*net, 1, 0.0, kLinkLengthM);
    if (options.bCrossesJunction) {
      b_ = addJunctionConnector(*net);
    } else {
      b_ = zolvan::testing::AddStraightLink(*net, 2, 50.0, kLinkLengthM);
      if (options.twoLanesOnB) b_->AddLane(zolvan::testing::kTestLaneWidthM);
    }
    auto area = net->GetManager<CConflictArea>().New(1);
    area->link1.Set(a_);
    area->link2.Set(b_);
    area->status = options.status;
    area->inclLnChg = options.includeLaneChangers;
    area->AddLaneConflict(1, 1, options.type, kZoneStartM, kZoneEndM, kZoneStartM, kZoneEndM);
    conflict_ = area->laneConflicts[0].get();
    net->InsertObject(std::move(area), "");
    run_ = std::make_unique<zolvan::testing::GlobalKernelRun>(std::move(net));
    run_->Start();
  }

  CLaneConflictSimData* record() const { return conflict_->GetSimDataAs<CLaneConflictSimData>(); }
  CNetwork& network() const { return *run_->network; }

  // A car on lane `lane` of B that moved `moved` m in this step.
  TFahrzeug* carOnB(double position, double moved = 0.0, std::size_t lane = 1) {
    TFahrzeug* v = vehicleAt(position, kCarLengthM, kSpeed, moved);
    b_->GetLane(lane)->GetSimDataAs<CLaneSimData>()->InsertSorted(v);
    return v;
  }

  std::vector<kernel::LaneConflictGap> gapsOnA() const { return gapsAt(*record()->firstMarker()); }

 private:
  CLink* a_ = nullptr;
  // Link 5 (kApproachM, two lanes) -> connector 2 (kLinkLengthM, two lanes,
  // lane for lane) -> link 6 (two lanes).
  CLink* addJunctionConnector(CNetwork& net) {
    constexpr double kApproachM = 100.0;
    constexpr double kY = 50.0;
    approach_ = zolvan::testing::AddStraightLink(net, 5, kY, kApproachM);
    approach_->AddLane(zolvan::testing::kTestLaneWidthM);
    auto after = net.GetLinkManager().New(6);
    after->polyline.points = {{kApproachM + kLinkLengthM, kY, 0.0}, {2.0 * kApproachM + kLinkLengthM, kY, 0.0}};
    after->AddLane(zolvan::testing::kTestLaneWidthM);
    after->AddLane(zolvan::testing::kTestLaneWidthM);
    CLink* exit = after.get();
    net.GetLinkManager().Insert(std::move(after));
    auto connector = net.GetLinkManager().New(2);
    connector->isConn = true;
    connector->polyline.points = {{kApproachM, kY, 0.0}, {kApproachM + kLinkLengthM, kY, 0.0}};
    connector->AddLane(zolvan::testing::kTestLaneWidthM);
    connector->AddLane(zolvan::testing::kTestLaneWidthM);
    connector->fromLink.Set(approach_);
    connector->fromLane = 1;
    connector->fromPos = kApproachM;
    connector->toLink.Set(exit);
    connector->toLane = 1;
    connector->toPos = 0.0;
    CLink* raw = connector.get();
    net.GetLinkManager().Insert(std::move(connector));
    return raw;
  }

  CLink* b_ = nullptr;
  CLink* approach_ = nullptr;
  CLaneConflict* conflict_ = nullptr;
  std::unique_ptr<zolvan::testing::GlobalKernelRun> run_;
};

// Gives `v` the passed-lanes ring of a vehicle that came off `connector`
// onto the lane it is on, `joinM` m along it, as the lane transfer leaves
// it: its body reaches back onto the connector until its rear has passed
// the joining point.
void cameOffConnector(TFahrzeug& v, const CLink& connector, double joinM) {
  kernel::TSimFahrzeug& r = *v.simVehicle;
  r.passedLanes[0] = {connector.GetLane(1)->GetSimDataAs<CLaneSimData>(), joinM - connector.GetLength(),
                      r.odometer + r.length - (v.position - joinM), 0};
  r.ringStart = 0;
  r.ringCount = 1;
}

int32_t markersOn(const CLink& link) {
  int32_t count = 0;
  for (const auto& lane : link.GetLanes())
    for (TFahrzeug* e = lane->GetSimDataAs<CLaneSimData>()->head()->next; !e->isSentinel(); e = e->next)
      if (e->kind == kernel::kKindLaneConflict) ++count;
  return count;
}

TEST(ConflictAreaSimDataHandler, ActiveAreasGetMarkersAndPassiveOnesNone) {
  {
    Scene active;
    ASSERT_NE(active.record(), nullptr);
    EXPECT_EQ(active.record()->GetNumber(), 1);
    EXPECT_EQ(markersOn(*active.network().GetLinkManager().GetNoThrow(1)), 1);
    EXPECT_EQ(markersOn(*active.network().GetLinkManager().GetNoThrow(2)), 1);
    ASSERT_NE(ConflictAreaHandlerOf(active.network()), nullptr);
    EXPECT_EQ(ConflictAreaHandlerOf(active.network())->LaneConflicts().size(), 1u);
  }
  Scene passive({.status = ConflictAreaStatusPassive});
  EXPECT_EQ(passive.record(), nullptr);
  EXPECT_EQ(markersOn(*passive.network().GetLinkManager().GetNoThrow(1)), 0);
  EXPECT_EQ(markersOn(*passive.network().GetLinkManager().GetNoThrow(2)), 0);
}

TEST(ConflictAreaSimDataHandler, StructureUpdateListsTheVehicleInTheZoneAndTheThreeNearestApproaching) {
  Scene scene;
  TFahrzeug* inZone = scene.carOnB(206.0);  // front 2 m past the zone's end, rear inside
  TFahrzeug* first = scene.carOnB(190.0, 1.0);  // moved 1 m in this step
  TFahrzeug* second = scene.carOnB(150.0);
  TFahrzeug* third = scene.carOnB(120.0);
  scene.carOnB(110.0);  // a fourth approaching vehicle, within the look-back
  kernel::AktualisiereStruktur(scene.network());

  const std::vector<kernel::LaneConflictGap> gaps = scene.gapsOnA();
  ASSERT_EQ(gaps.size(), 4u);
  struct Expected {
    const char* why;
    TFahrzeug* vehicle;
    double gap, frontIn, rearIn, out;
  };
  const double g1 = kOtherMarkerM - 190.0;
  const double g2 = kOtherMarkerM - 150.0;
  const double g3 = kOtherMarkerM - 120.0;
  const double g0 = kOtherMarkerM - 206.0;
  const Expected expected[] = {
      {"in the zone: entered now, its rear leaves after the rest of its length", inZone, g0, 0.0,
       (g0 - kZoneM + kCarLengthM) / kSpeed, (g0 + kCarLengthM) / kSpeed},
      {"nearest approaching, its distances lengthened by the metre it moved", first, g1,
       (g1 - kZoneM + 1.0) / kSpeed, (g1 - kZoneM + kCarLengthM + 1.0) / kSpeed,
       (g1 + kCarLengthM + 1.0) / kSpeed},
      {"second approaching", second, g2, (g2 - kZoneM) / kSpeed, (g2 - kZoneM + kCarLengthM) / kSpeed,
       (g2 + kCarLengthM) / kSpeed},
      {"third approaching; a fourth is not listed", third, g3, (g3 - kZoneM) / kSpeed,
       (g3 - kZoneM + kCarLengthM) / kSpeed, (g3 + kCarLengthM) / kSpeed},
  };
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    SCOPED_TRACE(expected[i].why);
    EXPECT_EQ(gaps[i].vehicle, expected[i].vehicle);
    EXPECT_NEAR(gaps[i].gap, expected[i].gap, kTimeTolerance);
    EXPECT_NEAR(gaps[i].frontIn, expected[i].frontIn, kTimeTolerance);
    EXPECT_NEAR(gaps[i].rearIn, expected[i].rearIn, kTimeTolerance);
    EXPECT_NEAR(gaps[i].out, expected[i].out, kTimeTolerance);
    EXPECT_DOUBLE_EQ(gaps[i].linkOffset, 0.0);
  }
  EXPECT_TRUE(kernel::LaneConflictGapsOf(*scene.record()->secondMarker()).entries.empty())
      << "nobody drives on A";

  // The next update starts afresh: the vehicle in the zone has gone.
  inZone->Unlink();
  kernel::VehicleLifetimeManager::Freigeben(inZone, true);
  kernel::AktualisiereStruktur(scene.network());
  ASSERT_FALSE(scene.gapsOnA().empty());
  EXPECT_EQ(scene.gapsOnA().front().vehicle, first);
}

// Once no lane the searches reach holds a vehicle, the list is known to be
// empty without them; a list that held vehicles before must then be emptied.
TEST(ConflictAreaSimDataHandler, AListIsEmptiedWhenItsVehiclesHaveGone) {
  Scene scene;
  TFahrzeug* car = scene.carOnB(190.0);
  kernel::AktualisiereStruktur(scene.network());
  ASSERT_EQ(scene.gapsOnA().size(), 1u);
  car->Unlink();
  kernel::VehicleLifetimeManager::Freigeben(car, true);
  kernel::AktualisiereStruktur(scene.network());
  EXPECT_TRUE(scene.gapsOnA().empty());
  scene.carOnB(150.0);
  kernel::AktualisiereStruktur(scene.network());
  EXPECT_EQ(scene.gapsOnA().size(), 1u) << "a vehicle on the lane again";
}

TEST(ConflictAreaSimDataHandler, CrossingConflictsHaveNoRearInTime) {
  Scene scene({.type = LaneConflictTypeCrossing});
  scene.carOnB(190.0);
  kernel::AktualisiereStruktur(scene.network());
  ASSERT_EQ(scene.gapsOnA().size(), 1u);
  EXPECT_EQ(scene.gapsOnA()[0].rearIn, -1.0);
}

TEST(ConflictAreaSimDataHandler, OnlyMergingConflictsKeepTheListedTrajectory) {
  struct Row {
    const char* why;
    LaneConflictType type;
    std::size_t pieces;
  };
  const Row rows[] = {
      {"merging", LaneConflictTypeMerging, 1},
      {"crossing", LaneConflictTypeCrossing, 0},
      {"branching", LaneConflictTypeBranching, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene scene({.type = r.type});
    scene.carOnB(190.0);
    kernel::AktualisiereStruktur(scene.network());
    const std::vector<kernel::LaneConflictGap> gaps = scene.gapsOnA();
    ASSERT_EQ(gaps.size(), 1u);
    ASSERT_EQ(gaps[0].trajectory.size(), r.pieces);
    if (r.pieces > 0) {
      EXPECT_EQ(gaps[0].trajectory[0].endSpeed, kSpeed);
    }
  }
}

// Where a lane merges into a link's lane, one changing into that lane from
// beside it is half in it already: a vehicle merging from the other lane
// that did not see it would merge into its side, so merges list it whatever
// the area says. So do crossings of a lane that runs across a junction
// beside another lane of its connector: a left turner that did not see a car
// moving over into the lane it crosses would turn across its front, or
// merge into its side where both lanes run into one.
TEST(ConflictAreaSimDataHandler, LaneChangersCountWhenTheAreaSaysSoAtMergesAndAcrossJunctions) {
  constexpr double kInJunctionM = 180.0;  // on B
  struct Row {
    const char* why;
    LaneConflictType type;
    bool flag;
    int32_t laneChange;
    std::size_t listed;
    bool acrossJunction = false;
  };
  const Row rows[] = {
      {"crossing, changing towards the conflict's lane, flag set: listed", LaneConflictTypeCrossing, true, -1, 1},
      {"crossing, changing towards the conflict's lane, flag clear: not listed", LaneConflictTypeCrossing, false, -1, 0},
      {"merge, changing towards the conflict's lane, flag set: listed", LaneConflictTypeMerging, true, -1, 1},
      {"merge, changing towards the conflict's lane, flag clear: listed all the same", LaneConflictTypeMerging, false,
       -1, 1},
      {"merge, keeping its lane, flag set: not listed", LaneConflictTypeMerging, true, 0, 0},
      {"merge, keeping its lane, flag clear: not listed", LaneConflictTypeMerging, false, 0, 0},
      {"merge, changing away (there is no lane 3), flag set: not listed", LaneConflictTypeMerging, true, +1, 0},
      {"crossing a junction, changing towards the conflict's lane in it, flag clear: listed all the same",
       LaneConflictTypeCrossing, false, -1, 1, true},
      {"crossing a junction, keeping its lane, flag clear: not listed", LaneConflictTypeCrossing, false, 0, 0, true},
      {"merge at the end of a junction's connector, changing towards the conflict's lane in it, flag clear: listed",
       LaneConflictTypeMerging, false, -1, 1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene scene({.type = r.type, .includeLaneChangers = r.flag, .twoLanesOnB = true, .bCrossesJunction = r.acrossJunction});
    TFahrzeug* changer = scene.carOnB(kInJunctionM, 0.0, 2);
    changer->simVehicle->laneChange = r.laneChange;
    kernel::AktualisiereStruktur(scene.network());
    const std::vector<kernel::LaneConflictGap> gaps = scene.gapsOnA();
    ASSERT_EQ(gaps.size(), r.listed);
    if (r.listed) {
      EXPECT_NEAR(gaps[0].gap, kOtherMarkerM - kInJunctionM, kTimeTolerance) << "lanes of one link share positions";
    }
  }
}

// Link 1 -> connector 3 (120 m, from 90 m on link 1 to 10 m on link 2) ->
// link 2, and link 4 whose lane meets the connector's in a merging zone. The
// entries of the marker on link 4 carry a link offset that brings a position
// on the vehicle's own link onto the connector: position + offset = the
// other marker's position - gap.
TEST(ConflictAreaSimDataHandler, LinkOffsetsBringPositionsAcrossConnectorsOntoTheOtherLane) {
  struct Row {
    const char* why;
    double zoneFrom, zoneTo;  // m on the connector
    bool onLink2;             // else on link 1
    double position;          // m on its link
    double gap;               // m, expected
  };
  const Row rows[] = {
      {"front 2 m onto link 2 past the zone at the connector's end", 110.0, 120.0, true, 12.0,
       (120.0 - kMarkerSetBackM) - 122.0},
      {"approaching on link 1, 10 m before the connector", 60.0, 70.0, false, 80.0,
       (70.0 - kMarkerSetBackM) - (80.0 - 90.0)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto [net, links] = startedTwoLinks();
    CLink* crossing = zolvan::testing::AddStraightLink(*net, 4, 400.0, kLinkLengthM);
    CLaneConflict* conflict =
        AddOneLaneConflict(*net, links.connector, crossing, LaneConflictTypeMerging, r.zoneFrom, r.zoneTo);
    zolvan::testing::GlobalKernelRun run(std::move(net));
    run.Start();

    TFahrzeug* v = vehicleAt(r.position);
    if (r.onLink2) cameOffConnector(*v, *links.connector, kConnectorToPosM);
    (r.onLink2 ? links.link2 : links.link1)->GetLane(1)->GetSimDataAs<CLaneSimData>()->InsertSorted(v);
    kernel::AktualisiereStruktur(*run.network);

    const auto* record = conflict->GetSimDataAs<CLaneConflictSimData>();
    ASSERT_NE(record, nullptr);
    const TFahrzeug& onConnector = *record->firstMarker();
    const std::vector<kernel::LaneConflictGap> gaps = gapsAt(*record->secondMarker());
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].vehicle, v);
    EXPECT_NEAR(gaps[0].gap, r.gap, kTimeTolerance);
    EXPECT_NEAR(v->position + gaps[0].linkOffset, onConnector.position - gaps[0].gap, kTimeTolerance);
  }
}

// Link 1 -> connector 3 (leaving link 1 at 90 m) yields to link 4 in a zone
// from 5 to 9 m on the connector that the stop offset lengthens by 20 m to
// beyond the connector's start. The search for approaching vehicles goes on
// from a connector's start onto the lane feeding it however near the start
// lies, so a car on link 1 is listed for link 4.
TEST(ConflictAreaSimDataHandler, ApproachingVehiclesAreSoughtBeforeAConnectorThatStartsInTheZone) {
  auto [net, links] = startedTwoLinks();
  CLink* priority = zolvan::testing::AddStraightLink(*net, 4, 400.0, kLinkLengthM);
  auto area = net->GetManager<CConflictArea>().New(1);
  area->link1.Set(priority);
  area->link2.Set(links.connector);
  area->status = ConflictAreaStatusTwoYieldsOne;
  area->addStopDist = 20.0;
  area->AddLaneConflict(1, 1, LaneConflictTypeCrossing, kZoneStartM, kZoneEndM, 5.0, 9.0);
  CLaneConflict* conflict = area->laneConflicts[0].get();
  net->InsertObject(std::move(area), "");
  zolvan::testing::GlobalKernelRun run(std::move(net));
  run.Start();

  TFahrzeug* v = kernel::CreateSimulationVehicle(nullptr, kernel::kKindCar, 0);
  v->position = 80.0;
  v->simVehicle->speed = kSpeed;
  v->simVehicle->length = kCarLengthM;
  v->simVehicle->previousPosition = v->position;
  v->simVehicle->creationTime = -1.0;
  links.link1->GetLane(1)->GetSimDataAs<CLaneSimData>()->InsertSorted(v);
  kernel::AktualisiereStruktur(*run.network);

  const auto* record = conflict->GetSimDataAs<CLaneConflictSimData>();
  ASSERT_NE(record, nullptr);
  ASSERT_GT(record->secondMarker()->simVehicle->length, 9.0) << "the zone reaches back beyond the connector's start";
  std::vector<kernel::LaneConflictGap> gaps;
  for (const auto& e : kernel::LaneConflictGapsOf(*record->firstMarker()).entries) gaps.push_back(e);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].vehicle, v);
  EXPECT_NEAR(gaps[0].gap, (9.0 - kMarkerSetBackM) - (80.0 - 90.0), kTimeTolerance);
}

// Link 1 -> connector 3 (leaving link 1 at 90 m); link 4 crosses link 1 in a
// zone from 80 to 88 m. A car 3 m onto the connector, 6 m long, reaches back
// over the marker on link 1. The list on link 4 holds it as the vehicle in
// the zone only where the connector leaves at link 1's end (the lane goes on
// across it); 10 m short of the end the car has left link 1's lane.
TEST(ConflictAreaSimDataHandler, TheVehicleInTheZoneIsSoughtAcrossTheLanesEndOnly) {
  struct Row {
    const char* why;
    double link1EndM;
    bool listed;
  };
  const Row rows[] = {
      {"connector leaving 10 m short of link 1's end", 100.0, false},
      {"connector leaving at link 1's end", 90.0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto [net, links] = startedTwoLinks();
    links.link1->polyline.points.Edit().back().x = r.link1EndM;
    CLink* crossing = zolvan::testing::AddStraightLink(*net, 4, 400.0, kLinkLengthM);
    CLaneConflict* conflict = AddOneLaneConflict(*net, links.link1, crossing, LaneConflictTypeCrossing, 80.0, 88.0);
    zolvan::testing::GlobalKernelRun run(std::move(net));
    run.Start();

    TFahrzeug* v = vehicleAt(3.0, 6.0);
    links.connector->GetLane(1)->GetSimDataAs<CLaneSimData>()->InsertSorted(v);
    const std::vector<kernel::LaneConflictGap> gaps = secondGapsAfterUpdate(*run.network, *conflict);
    ASSERT_EQ(gaps.size(), r.listed ? 1u : 0u);
    if (r.listed) {
      EXPECT_NEAR(gaps[0].gap, (88.0 - kMarkerSetBackM) - (90.0 + 3.0), kTimeTolerance);
    }
  }
}

// Link 1 -> connector 3 (120 m, entering link 2 part-way along it, at 10 m);
// link 4 crosses the connector in a zone from 110 to 119 m. A car on link 2
// at 13 m, 6 m long, has its rear 3 m short of the joining point: level
// with the zone's end on the connector. It is the vehicle in the zone only
// when it came off the connector and its body still reaches back onto it;
// one that came along link 2 drives beside the connector's end, and a
// list that counted it in the zone would keep link 4's vehicles waiting
// for it, round a roundabout whose entries join part-way along the circle.
TEST(ConflictAreaSimDataHandler, AVehicleBesideAConnectorsEndIsNotInItsZone) {
  struct Row {
    const char* why;
    bool cameOffTheConnector;
  };
  const Row rows[] = {
      {"came along link 2", false},
      {"came off the connector, rear still on it", true},
  };
  constexpr double kFrontOnLink2M = 13.0;
  constexpr double kLengthM = 6.0;
  constexpr double kConnectorM = 120.0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto [net, links] = startedTwoLinks();
    CLink* crossing = zolvan::testing::AddStraightLink(*net, 4, 400.0, kLinkLengthM);
    CLaneConflict* conflict = AddOneLaneConflict(*net, links.connector, crossing, LaneConflictTypeCrossing, 110.0, 119.0);
    zolvan::testing::GlobalKernelRun run(std::move(net));
    run.Start();

    TFahrzeug* v = vehicleAt(kFrontOnLink2M, kLengthM, 0.0);
    v->simVehicle->odometer = kOdometerM;
    if (r.cameOffTheConnector) cameOffConnector(*v, *links.connector, kConnectorToPosM);
    links.link2->GetLane(1)->GetSimDataAs<CLaneSimData>()->InsertSorted(v);
    const std::vector<kernel::LaneConflictGap> gaps = secondGapsAfterUpdate(*run.network, *conflict);
    ASSERT_EQ(gaps.size(), r.cameOffTheConnector ? 1u : 0u);
    if (r.cameOffTheConnector) {
      EXPECT_EQ(gaps[0].vehicle, v);
      EXPECT_NEAR(gaps[0].gap, (119.0 - kMarkerSetBackM) - (kConnectorM + kFrontOnLink2M - kConnectorToPosM), kTimeTolerance);
    }
  }
}


// Link 1 -> connector 3 (120 m, entering link 2 part-way along it, at 10 m)
// -> link 2 -> connector 7, leaving link 2 part-way along it, at 15 m; link
// 4 crosses connector 3 in a zone from 110 to 119 m. A lorry 12 m long that
// came off connector 3 and has turned off again onto connector 7 still has
// its rear in the zone while its front is a few metres onto connector 7:
// it is the vehicle in the zone. (The lists followed link 2's lane past the
// branch and missed it: round a two-lane roundabout a lorry that entered by
// the inner lane and took the next exit stood waiting to leave, its rear
// across the outer lane where it had entered, and the circulating cars
// drove into it.) One whose rear has left the zone is not, nor one that came
// along link 2, beside the connector's end.
TEST(ConflictAreaSimDataHandler, ALongVehicleThatTurnedOffIsInTheZoneItsRearIsIn) {
  struct Row {
    const char* why;
    double frontOnBranchM;
    bool cameOffTheConnector;
    bool listed;
    bool carFurtherOn = false;  // a car further along link 2: the branch is not the lane's last element
  };
  const Row rows[] = {
      {"came off the connector, front 1 m onto the branch, rear in the zone", 1.0, true, true},
      {"the same, a car further along link 2", 1.0, true, true, true},
      {"the same, front 8 m onto the branch, rear past the zone", 8.0, true, false},
      {"came along link 2, beside the connector's end", 1.0, false, false},
      {"came along link 2, a car further along it", 1.0, false, false, true},
  };
  constexpr double kConnectorM = 120.0;
  constexpr double kBranchAtM = 15.0;  // on link 2
  constexpr double kLorryM = 12.0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto [net, links] = startedTwoLinks();
    CLink* beyond = zolvan::testing::AddStraightLink(*net, 8, 600.0, kLinkLengthM);
    CLink* onBranch =
        kernel::testing::addConnectorAlong(*net, 7, links.link2, 1, kBranchAtM, beyond, 1, 0.0, 1,
                                           {{kBranchAtM, 200.0}, {kBranchAtM, 600.0}}, kNoLaneChangeDistance);
    CLink* crossing = zolvan::testing::AddStraightLink(*net, 4, 400.0, kLinkLengthM);
    CLaneConflict* conflict = AddOneLaneConflict(*net, links.connector, crossing, LaneConflictTypeCrossing, 110.0, 119.0);
    zolvan::testing::GlobalKernelRun run(std::move(net));
    run.Start();

    TFahrzeug* v = vehicleAt(r.frontOnBranchM, kLorryM, 0.0);
    v->simVehicle->odometer = kOdometerM;
    // The lanes its body passed, oldest first: the connector's (when it came
    // off it) and link 2's, each with where the rear passes its exit.
    kernel::TSimFahrzeug& rec = *v->simVehicle;
    const double frontOnLink2 = kBranchAtM + r.frontOnBranchM;
    const double rearOnLink2 = frontOnLink2 - kLorryM;
    int32_t count = 0;
    if (r.cameOffTheConnector)
      rec.passedLanes[static_cast<std::size_t>(count++)] = {
          links.connector->GetLane(1)->GetSimDataAs<CLaneSimData>(),
          r.frontOnBranchM - (kConnectorM + frontOnLink2 - kConnectorToPosM),
          kOdometerM + (kConnectorToPosM - rearOnLink2), 0};
    rec.passedLanes[static_cast<std::size_t>(count++)] = {links.link2->GetLane(1)->GetSimDataAs<CLaneSimData>(),
                                                          r.frontOnBranchM - frontOnLink2,
                                                          kOdometerM + (kBranchAtM - rearOnLink2), 0};
    rec.ringStart = 0;
    rec.ringCount = count;
    onBranch->GetLane(1)->GetSimDataAs<CLaneSimData>()->InsertSorted(v);
    if (r.carFurtherOn) {
      constexpr double kFurtherOnM = 60.0;
      TFahrzeug* car = vehicleAt(kFurtherOnM);
      links.link2->GetLane(1)->GetSimDataAs<CLaneSimData>()->InsertSorted(car);
    }
    const std::vector<kernel::LaneConflictGap> gaps = secondGapsAfterUpdate(*run.network, *conflict);
    ASSERT_EQ(gaps.size(), r.listed ? 1u : 0u);
    if (r.listed) {
      EXPECT_EQ(gaps[0].vehicle, v);
      EXPECT_NEAR(gaps[0].gap, (119.0 - kMarkerSetBackM) - (kConnectorM + frontOnLink2 - kConnectorToPosM),
                  kTimeTolerance);
      EXPECT_GT(gaps[0].out, run.network->GetSimulation().simPeriod) << "it stands: out of the zone never";
    }
  }
}

// Connectors 3 (from link 1) and 5 (from link 4) both enter link 2 at 10 m;
// link 6 crosses link 2 in a zone from 40 to 50 m. The list on link 6 takes
// link 2's vehicles back to its start (three counted) and, across either
// connector entry, the connector's vehicles besides, which that count leaves
// alone.
TEST(ConflictAreaSimDataHandler, ApproachingVehiclesComeFromEveryConnectorEnteringUpstream) {
  auto [net, links] = startedTwoLinks();
  CLink* link4 = zolvan::testing::AddStraightLink(*net, 4, 400.0);
  CLink* connector5 = kernel::testing::addConnectorAlong(*net, 5, link4, 1, 90.0, links.link2, 1, 10.0, 1,
                                                         {{90.0, 400.0}, {210.0, 200.0}}, kNoLaneChangeDistance);
  CLink* crossing = zolvan::testing::AddStraightLink(*net, 6, 600.0, kLinkLengthM);
  CLaneConflict* conflict = AddOneLaneConflict(*net, links.link2, crossing, LaneConflictTypeCrossing, 40.0, 50.0);
  zolvan::testing::GlobalKernelRun run(std::move(net));
  run.Start();

  auto car = [](CLink* link, double position) {
    TFahrzeug* v = vehicleAt(position);
    link->GetLane(1)->GetSimDataAs<CLaneSimData>()->InsertSorted(v);
    return v;
  };
  const double marker = 50.0 - kMarkerSetBackM;
  struct Row {
    const char* why;
    TFahrzeug* vehicle;
    double gap;  // m, expected; negative: not listed
  };
  const Row rows[] = {
      {"first on link 2", car(links.link2, 30.0), marker - 30.0},
      {"second on link 2, beyond both connector entries", car(links.link2, 5.0), marker - 5.0},
      {"third on link 2", car(links.link2, 2.0), marker - 2.0},
      {"fourth on link 2: not listed", car(links.link2, 1.0), -1.0},
      {"on connector 3", car(links.connector, 100.0), marker - 10.0 + (links.connector->GetLength() - 100.0)},
      {"on connector 5", car(connector5, 200.0), marker - 10.0 + (connector5->GetLength() - 200.0)},
  };
  const std::vector<kernel::LaneConflictGap> gaps = secondGapsAfterUpdate(*run.network, *conflict);
  ASSERT_EQ(gaps.size(), 5u);
  for (std::size_t i = 1; i < gaps.size(); ++i) EXPECT_LE(gaps[i - 1].gap, gaps[i].gap) << "nearest to the zone's end first";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const auto listed = std::find_if(gaps.begin(), gaps.end(), [&](const auto& e) { return e.vehicle == r.vehicle; });
    ASSERT_EQ(listed != gaps.end(), r.gap >= 0.0);
    if (listed != gaps.end()) {
      EXPECT_NEAR(listed->gap, r.gap, kTimeTolerance);
    }
  }
}

// A lane that leaves its link part-way by a connector and crosses the lane
// beside it (a roundabout's exit from the inner lane across the outer one)
// runs beside that lane in one direction: whoever is in the zone ahead of
// the leaver is a vehicle for it to follow, as at a merge. A leaver that
// went on committed drove into an outer-lane car ahead of it in the zone.
// The lane beside does not follow the leaver (two level in the zone would
// each wait for the other), and other crossings keep their other lane's
// vehicles out of the leader search.
TEST(ConflictAreaSimDataHandler, ALeaverCrossingTheLaneBesideFollowsWhoIsAheadInTheZone) {
  struct Row {
    const char* why;
    char first;   // '1', '2' or 'C' (connector 3, from link 1 at 90 m to link 2 at 10 m)
    char second;
    bool firstFollows;
    bool secondFollows;
  };
  const Row rows[] = {
      {"the connector across the link it leaves", 'C', '1', true, false},
      {"the connector across the link it joins", 'C', '2', false, false},
      {"two links", '1', '2', false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    auto net = std::make_unique<CNetwork>();
    const zolvan::testing::TwoLinks links = zolvan::testing::AddTwoLinksWithConnector(*net);
    auto pick = [&](char name) { return name == '1' ? links.link1 : name == '2' ? links.link2 : links.connector; };
    constexpr double kFromM = 20.0;
    constexpr double kToM = 24.0;
    auto area = net->GetManager<CConflictArea>().New(1);
    area->link1.Set(pick(row.first));
    area->link2.Set(pick(row.second));
    area->status = ConflictAreaStatusTwoYieldsOne;
    area->AddLaneConflict(1, 1, LaneConflictTypeCrossing, kFromM, kToM, kFromM, kToM);
    CLaneConflict* conflict = area->laneConflicts[0].get();
    net->InsertObject(std::move(area), "");
    zolvan::testing::GlobalKernelRun run(std::move(net));
    run.Start();
    const auto* record = conflict->GetSimDataAs<CLaneConflictSimData>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(kernel::LaneConflictGapsOf(*record->firstMarker()).leadersFromOtherLane, row.firstFollows);
    EXPECT_EQ(kernel::LaneConflictGapsOf(*record->secondMarker()).leadersFromOtherLane, row.secondFollows);
  }
}

// A leaver in the zone follows whoever is ahead of it there, but not a car
// of the lane beside that stopped for it with its front crept a few
// centimetres past its side's start: level with the leaver, that car waits
// for it. At a roundabout's exit the two stood for good, the leaver 0.51 m
// into its side (8.30 m long) and the outer-lane car 0.44 m into its side
// (8.12 m), each taking the other as in its way.
TEST(ConflictAreaSimDataHandler, ALeaverInTheZoneDoesNotFollowACarThatStoppedForItAtItsStart) {
  struct Row {
    const char* why;
    double leaverInto;  // m, the leaver's front past its side's start
    double carInto;     // m, the car's front past its side's start on link 1
    double carSpeed;    // m/s
    bool follows;
  };
  const Row rows[] = {
      {"both just in, the car standing: the leaver goes on", 0.55, 0.45, 0.0, false},
      {"the car standing 2 m in: it is ahead", 0.55, 2.0, 0.0, true},
      {"the car crept in and driving on: it is ahead", 0.55, 0.45, 3.0, true},
      {"the leaver still before its side: the car is ahead", -0.3, 0.45, 0.0, true},
  };
  // The leaver's side is 0.5 m longer than the car's, so that a car crept
  // less far in is nearer the zone's end.
  constexpr double kLeaverZoneFromM = 110.0;
  constexpr double kLeaverZoneToM = 114.5;
  constexpr double kCarZoneFromM = 60.0;
  constexpr double kCarZoneToM = 64.0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto [net, links] = startedTwoLinks();
    AddOneLaneConflict(*net, links.connector, links.link1, LaneConflictTypeCrossing, kLeaverZoneFromM, kLeaverZoneToM,
                       kCarZoneFromM, kCarZoneToM);
    zolvan::testing::GlobalKernelRun run(std::move(net));
    run.Start();
    TFahrzeug* leaver = vehicleAt(kLeaverZoneFromM + r.leaverInto, kCarLengthM, 0.0);
    links.connector->GetLane(1)->GetSimDataAs<CLaneSimData>()->InsertSorted(leaver);
    TFahrzeug* car = vehicleAt(kCarZoneFromM + r.carInto, kCarLengthM, r.carSpeed);
    car->simVehicle->odometer = kOdometerM;
    links.link1->GetLane(1)->GetSimDataAs<CLaneSimData>()->InsertSorted(car);
    kernel::AktualisiereStruktur(*run.network);

    CDrivingBehavior behavior;
    behavior.CarFollowingModelType = CarFollowingModelTypeW74;
    behavior.LookAheadDistMax = 250.0;
    kernel::TaskSpecificData task;
    double offset = 0.0;
    const TFahrzeug* found = kernel::IntacVordermannRumpf(*leaver, leaver, offset, nullptr, kLinkLengthM, nullptr,
                                                          nullptr, false, behavior, task, false);
    EXPECT_EQ(found == car, r.follows);
  }
}

TEST(ConflictAreaSimDataHandler, GapListEntriesKeepTheTrajectoryUpToThePieceThatEndsIt) {
  using kernel::TrajectoryPiece;
  using Trajectory = kernel::TExpectedTrajectory;
  Trajectory oneForever{};
  oneForever[0] = {0.0, kSpeed, kernel::kForever};
  oneForever[1] = {3.0, 20.0, 4.0};  // beyond the end: never read
  Trajectory threePieces{};
  threePieces[0] = {1.0, 12.0, 2.0};
  threePieces[1] = {-1.0, 10.0, 2.0};
  threePieces[2] = {0.0, 10.0, kernel::kForever};
  threePieces[3] = {5.0, 5.0, 5.0};
  Trajectory twoPieces{};
  twoPieces[0] = {-2.0, 6.0, 2.0};
  twoPieces[1] = {0.0, 6.0, kernel::kForever};
  Trajectory endless{};
  for (TrajectoryPiece& piece : endless) piece = {0.5, kSpeed, 1.0};

  Scene scene;
  TFahrzeug* cars[] = {scene.carOnB(190.0), scene.carOnB(150.0), scene.carOnB(120.0)};
  struct Row {
    const char* why;
    const Trajectory* trajectories[3];
    std::size_t pieces[3];
  };
  // The second rebuild gives every vehicle a trajectory of another length,
  // so the list's nodes of the first are of the wrong size for them.
  const Row rows[] = {
      {"first rebuild", {&oneForever, &threePieces, &endless}, {1, 3, 8}},
      {"second rebuild, lengths swapped", {&endless, &twoPieces, &oneForever}, {8, 2, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    for (int i = 0; i < 3; ++i) cars[i]->simVehicle->expectedTrajectory = *r.trajectories[i];
    kernel::AktualisiereStruktur(scene.network());
    const std::vector<kernel::LaneConflictGap> gaps = scene.gapsOnA();
    ASSERT_EQ(gaps.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const auto listed = std::find_if(gaps.begin(), gaps.end(), [&](const auto& e) { return e.vehicle == cars[i]; });
      ASSERT_NE(listed, gaps.end());
      ASSERT_EQ(listed->trajectory.size(), r.pieces[i]);
      for (std::size_t k = 0; k < r.pieces[i]; ++k) {
        EXPECT_EQ(listed->trajectory[k].acceleration, (*r.trajectories[i])[k].acceleration);
        EXPECT_EQ(listed->trajectory[k].endSpeed, (*r.trajectories[i])[k].endSpeed);
        EXPECT_EQ(listed->trajectory[k].duration, (*r.trajectories[i])[k].duration);
      }
    }
  }
}

}  // namespace
}  // namespace zolvan::simdata
