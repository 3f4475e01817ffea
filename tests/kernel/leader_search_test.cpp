/*
 * Checks which object ahead a car reacts to, both in the single search, which returns one element
 * and an offset, and in the multiple search, which fills a list of such pairs. A scene places
 * cars, signals and markers on a small network, and the result is translated back into an index
 * into that scene. Subtracting the offset from an element's position gives the position in the
 * frame of link A, where the searching car stands, so objects on different links can be compared.
 * Several tests run both searches on the same scene, since they have to agree on the first object.
 * The simulation time and the report handler are shared by the process, so the tests that change
 * them put them back.
 */
#include "kernel/following/leader_search.h"

#include "simdata/records/neighbour_list.h"
#include "simdata/records/report.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/records/vehicle_list.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"
#include "tests/kernel/movement_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace zolvan::kernel {
namespace {

using testing::MovementNetwork;
using testing::placeElement;

constexpr double kLookAheadM = 250.0;
// Reaches handed directly to the searches are positions in link A's frame, not distances: looking
// 250 m ahead from here ends at 300 m.
constexpr double kOwnPositionM = 50.0;  // the searching car, on lane 1 of link A
constexpr int32_t kRed = 1;
constexpr int32_t kGreen = 3;

// One object of a scene: where it lies and what it is.
struct Placed {
  // The position below is measured along this link, so 5 m on 'C' lies 85 m along A.
  char link;  // 'A', 'B' or 'C' (the connector)
  double position;
  int32_t kind = kKindCar;
  // The meaning depends on the kind: 'B' on a signal is a block signal, on a stop object a zone
  // connector.
  char code = kCodeNone;
  // The body reaches from position back to position - length. Signals and stop objects in the
  // scenes are given 0, so nothing of them reaches back.
  double length = 4.0;
  int32_t signalState = kGreen;
};

// The movement network (link A, connector C from A at 80 m onto B at 10 m)
// with a car on lane 1 of A at 50 m whose route runs A, C, B (or stays on A),
// and a W74 behaviour looking 250 m ahead. One scene per case.
struct Scene {
  explicit Scene(const std::vector<Placed>& objects, bool routeOnA = false) {
    behavior.CarFollowingModelType = CarFollowingModelTypeW74;
    behavior.LookAheadDistMax = kLookAheadM;
    // With no minimum reach the multiple search may end as soon as it has the observed number of
    // vehicles; the tests that need otherwise overwrite both values after construction.
    behavior.LookAheadDistMin = 0.0;
    behavior.ObservedVehicles = 2;
    own = net.addVehicle(net.a, 1, kOwnPositionM, 1);
    own->simVehicle->route = routeOnA ? net.route({net.a}) : net.route({net.a, net.c, net.b});
    own->simVehicle->routeEnd = 100.0;
    for (const Placed& p : objects) {
      // Vehicles get numbers from 2 on, because the searching car already has number 1; other
      // objects get 0.
      TFahrzeug* e = placeElement(MovementNetwork::lane(link(p.link), 1), p.position, p.kind,
                                  isVehicleKind(p.kind) ? ++nextNumber : 0);
      e->code = p.code;
      // Signals and markers carry a simVehicle record too, so length and signal state are written
      // for any kind.
      e->simVehicle->length = p.length;
      e->simVehicle->signalState = p.signalState;
      // Kept in the order of the scene, which makes the index here the one the rows expect.
      elements.push_back(e);
    }
  }

  CLink* link(char name) const { return name == 'A' ? net.a : name == 'B' ? net.b : net.c; }

  // Which placed object `found` is (kNone for null, -2 for anything else).
  int indexOf(const TFahrzeug* found) const {
    if (!found) return -1;
    for (size_t i = 0; i < elements.size(); ++i)
      if (elements[i] == found) return static_cast<int>(i);
    // An element of the network itself, such as a branch point, matches no row's expectation and
    // so fails the comparison instead of passing for "nothing found".
    return -2;
  }

  MovementNetwork net;
  TaskSpecificData task;
  CDrivingBehavior behavior;
  TFahrzeug* own = nullptr;
  std::vector<TFahrzeug*> elements;
  int32_t nextNumber = 1;
};

constexpr int kNone = -1;

TEST(LeaderSearch, SingleSearchFindsTheFirstObjectThatMatters) {
  struct Row {
    const char* why;
    std::vector<Placed> scene;
    int expected;     // index into the scene, or kNone
    // A car at 30 m on B: the branch point at 80 m plus 15 m of connector reach B's 10 m mark at
    // 95 m, and 20 m more make 115 m. The value is not looked at where kNone is expected.
    double seenAtM;   // position - offset of the result, in A's frame
    // The route then holds link A alone, so the connector is not followed; a car on it matters
    // through its rear at most. At 2 m in and 5 m long the rear is at 77 m, before the branch
    // point at 80 m; at 6 m in it is at 81 m and clear.
    bool routeOnA = false;
    bool noInteraction = false;
  };
  const Row rows[] = {
      {"nothing within the reach: the lane end lies beyond it", {}, kNone, 0.0},
      {"a car ahead on the own lane", {{'A', 70.0}}, 0, 70.0},
      {"a car on the connector: the offset carries the crossing at 80 m", {{'C', 5.0}}, 0, 85.0},
      {"a car on link B: both crossings add up (80 m, then 15 m onto B at 10 m)", {{'B', 30.0}}, 0, 115.0},
      {"a car 2 m past a red signal, 5 m long: its rear hides the signal", {{'A', 70.0, kKindSignal, 'S', 0.0, kRed},
                                                                            {'A', 72.0, kKindCar, kCodeNone, 5.0}},
       1, 72.0},
      {"the car 6 m past the red signal: the signal", {{'A', 70.0, kKindSignal, 'S', 0.0, kRed},
                                                      {'A', 76.0, kKindCar, kCodeNone, 5.0}},
       0, 70.0},
      {"a green signal is passed", {{'A', 70.0, kKindSignal, 'S', 0.0, kGreen}, {'A', 76.0}}, 1, 76.0},
      {"a car 2 m into the connector, 5 m long, behind a red signal 2 m before the branch point: its rear hides "
       "the signal",
       {{'A', 78.0, kKindSignal, 'S', 0.0, kRed}, {'C', 2.0, kKindCar, kCodeNone, 5.0}},
       1, 82.0},
      {"the car 4 m into the connector: the signal", {{'A', 78.0, kKindSignal, 'S', 0.0, kRed},
                                                      {'C', 4.0, kKindCar, kCodeNone, 5.0}},
       0, 78.0},
      {"route stays on A: a car on the connector whose rear reaches back over the branch point", {{'C', 2.0,
                                                                                                    kKindCar,
                                                                                                    kCodeNone, 5.0}},
       0, 82.0, true},
      {"route stays on A: a car on the connector clear of the branch point is not seen", {{'C', 6.0, kKindCar,
                                                                                            kCodeNone, 5.0}},
       kNone, 0.0, true},
      {"no interaction: cars are no leaders, a red signal still is", {{'A', 60.0}, {'A', 70.0, kKindSignal, 'S',
                                                                                      0.0, kRed}},
       1, 70.0, false, true},
      {"no interaction: nothing but cars ahead", {{'A', 60.0}, {'C', 5.0}}, kNone, 0.0, false, true},
      {"a lane-conflict marker of another kind than merging or branching is passed", {{'A', 60.0,
                                                                                        kKindLaneConflict},
                                                                                       {'A', 70.0}},
       1, 70.0},
      {"no interaction: that marker is the result", {{'A', 60.0, kKindLaneConflict}, {'A', 70.0}}, 0, 60.0, false,
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene scene(r.scene, r.routeOnA);
    // Replaces the model the scene's constructor has set, so it has to come before the search.
    scene.behavior.CarFollowingModelType =
        r.noInteraction ? CarFollowingModelTypeNoInteraction : CarFollowingModelTypeW74;
    double offset = 0.0;
    TFahrzeug* found = IntacLeader(*scene.own, offset, scene.behavior, scene.task);
    EXPECT_EQ(scene.indexOf(found), r.expected);
    if (found && r.expected != kNone) {
      EXPECT_DOUBLE_EQ(found->position - offset, r.seenAtM);
    }
  }
}

TEST(LeaderSearch, BranchPointMetAgainEndsTheSearch) {
  // A route that loops back onto a connector meets its branch point a second
  // time; an enclosing search hands the branch points it passed as the
  // exclusion list, which has the same effect.
  Scene scene({{'C', 5.0}});
  // The branch point has no index in the scene, so it is picked from the lane's own list, walking
  // from the car to the sentinel at the end.
  TFahrzeug* exitA = nullptr;
  for (TFahrzeug* e = scene.own->next; !e->isSentinel(); e = e->next)
    if (e->kind == kKindExitPoint) exitA = e;
  ASSERT_NE(exitA, nullptr);
  double offset = 0.0;
  // Without an exclusion list the car on the connector is found. This shows that the null result
  // below comes from the excluded branch point and not from the reach or the route.
  ASSERT_EQ(scene.indexOf(IntacVordermannRumpf(*scene.own, scene.own, offset, nullptr, 300.0,
                                               scene.own->simVehicle->route, nullptr, false, scene.behavior,
                                               scene.task, false)),
            0);
  // An empty list is a null head; the push puts the branch point into it, using the spare chain of
  // the scene's task data.
  TListeFahrzeuge* exclusion = nullptr;
  ASSERT_NE(VehicleList_Push(exclusion, exitA, scene.task.spareChain()), nullptr);
  // The first search has changed the offset, so it is reset to give the second the same start.
  offset = 0.0;
  EXPECT_EQ(IntacVordermannRumpf(*scene.own, scene.own, offset, exclusion, 300.0, scene.own->simVehicle->route,
                                 nullptr, false, scene.behavior, scene.task, false),
            nullptr);
  // Released after the last search that reads it and while the scene, whose task data supplied the
  // chain, still exists.
  VehicleList_Release(exclusion);
}

TEST(LeaderSearch, ZoneConnectorEndsTheSearchOnceTheTripHasBegun) {
  // The trip data is only tested for presence here.
  alignas(8) static unsigned char tripChainStandIn = 0;
  struct Row {
    const char* why;
    bool tripChain;
    // Compared with the current time of 5 s: a car that entered at 0 s has its trip under way and
    // ends at the zone connector, one that entered at 5 s has just come in and looks past it to
    // the car at 70 m.
    double enteredAtS;
    int expected;
  };
  const Row rows[] = {
      {"without a trip chain the zone connector is passed", false, 0.0, 1},
      {"entered before now: its destination, no leader", true, 0.0, kNone},
      {"entered just now: passed", true, 5.0, 1},
  };
  // Set before the scenes are built, and back to 0 at the end because later tests in the process
  // share the clock.
  run::SetSimulationSecond(5.0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene scene({{'A', 60.0, kKindStopObject, 'B', 0.0}, {'A', 70.0}});
    // The address merely makes the pointer non-null. No trip chain lies behind it, so it is
    // cleared again before the scene is torn down.
    scene.own->tripData = r.tripChain ? reinterpret_cast<demand::TFahrtkette*>(&tripChainStandIn) : nullptr;
    scene.own->simVehicle->creationTime = r.enteredAtS;
    double offset = 0.0;
    EXPECT_EQ(scene.indexOf(IntacLeader(*scene.own, offset, scene.behavior, scene.task)), r.expected);
    Vordermaenner list(TBBTLS::getTBBTLS().neighbourNodes);
    IntacLeaders(list, *scene.own, false, scene.behavior, scene.task);
    // A list is not empty even without a leader: it then holds one entry with a null element,
    // which indexOf turns into kNone.
    ASSERT_NE(list.First(), nullptr);
    EXPECT_EQ(scene.indexOf(list.First()->element), r.expected) << "the multiple search agrees";
    scene.own->tripData = nullptr;
  }
  run::SetSimulationSecond(0.0);
}

TEST(LeaderSearch, AStopSignRestrictedToSomeTypesStopsOnlyThose) {
  constexpr uint32_t kClassType = 100;
  constexpr uint32_t kOtherType = 200;
  constexpr char kCodeStopSign = ' ';
  CVehicleType inClass;
  inClass.no = kClassType;
  CVehicleType other;
  other.no = kOtherType;
  CVehicleClass vehicleClass;
  // The class lists type numbers, not pointers, so membership follows from the number given to the
  // type above.
  vehicleClass.vehTypes = {kClassType};
  CTimeDistribution distribution;
  // Declared after the class and the distribution, so that it and the dwell entry it owns are
  // destroyed before the two objects the entry refers to.
  CStopSign sign;
  auto dwell = std::make_unique<CVehClassDwellTime>();
  dwell->SetOwner(&sign);
  dwell->vehClass.Set(&vehicleClass);
  dwell->timeDistr.Set(&distribution);
  // The sign owns the entry from here on; the local pointer is null after the move.
  sign.vehClassDwellTimes.push_back(std::move(dwell));
  struct Row {
    const char* why;
    bool restricted;
    CVehicleType* type;
    int expected;  // 0: the sign at 60 m, 1: the car at 70 m
  };
  const Row rows[] = {
      {"restricted, the type has a dwell: the sign", true, &inClass, 0},
      {"restricted, the type has none: stepped over to the car", true, &other, 1},
      {"not restricted: every type stops", false, &other, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The same sign with the same dwell entry serves for each row; this flag decides whether the
    // entry limits who stops. The last two rows use the same type and differ in nothing else.
    sign.vehTypesRestricted = r.restricted;
    Scene scene({{'A', 60.0, kKindStopObject, kCodeStopSign, 0.0}, {'A', 70.0}});
    // The element leads to the sign, and so to its dwell entries, through this reference.
    scene.elements[0]->object = CNetObjectRef(&sign);
    scene.elements[0]->simVehicle->signalState = 1;  // red, as the stop-sign handler shows it
    scene.own->simVehicle->vehicleType = r.type;
    double offset = 0.0;
    EXPECT_EQ(scene.indexOf(IntacLeader(*scene.own, offset, scene.behavior, scene.task)), r.expected);
    Vordermaenner list(TBBTLS::getTBBTLS().neighbourNodes);
    IntacLeaders(list, *scene.own, false, scene.behavior, scene.task);
    ASSERT_NE(list.First(), nullptr);
    EXPECT_EQ(scene.indexOf(list.First()->element), r.expected) << "the multiple search agrees";
    // The type and the sign are detached before the scene is torn down, as they belong to the test
    // and not to the network.
    scene.own->simVehicle->vehicleType = nullptr;
    scene.elements[0]->object = CNetObjectRef();
  }
}

TEST(LeaderSearch, MultipleSearchCollectsUpToTheObservedCountAndTheMinimumReach) {
  struct Row {
    const char* why;
    std::vector<Placed> scene;
    // The collection ends with a vehicle that both fills this count and lies beyond the minimum
    // reach, which is a distance from the searching car.
    uint32_t observed;
    double minLookAheadM;
    std::vector<int> expected;  // indices into the scene; kNone for the entry (none, 0)
  };
  // In A's frame these stand at 60, 65, 70, 85 and 115 m, so 10, 15, 20, 35 and 65 m ahead. With
  // two observed, a minimum of 12 m is passed by the second car at 15 m, but one of 17 m needs the
  // third at 20 m.
  const std::vector<Placed> cars = {{'A', 60.0}, {'A', 65.0}, {'A', 70.0}, {'C', 5.0}, {'B', 30.0}};
  const Row rows[] = {
      {"nothing ahead: one entry (none, 0)", {}, 2, 0.0, {kNone}},
      {"two observed, no minimum: ends with the second", cars, 2, 0.0, {0, 1}},
      {"minimum 12 m: the second (15 m ahead) already lies beyond it", cars, 2, 12.0, {0, 1}},
      {"minimum 17 m: goes on to the third (20 m ahead)", cars, 2, 17.0, {0, 1, 2}},
      {"minimum 200 m: nothing lies beyond it, all within the reach are collected", cars, 2, 200.0,
       {0, 1, 2, 3, 4}},
      {"lane-conflict markers are listed but not counted",
       {{'A', 60.0}, {'A', 62.0, kKindLaneConflict}, {'A', 65.0}, {'A', 70.0}, {'A', 75.0}}, 3, 0.0, {0, 1, 2, 3}},
      {"a red block signal is appended and the collection goes on",
       {{'A', 60.0}, {'A', 62.0, kKindSignal, 'B', 0.0, kRed}, {'A', 70.0}, {'A', 75.0}}, 4, 0.0, {0, 1, 2, 3}},
      {"a red signal head ends the collection",
       {{'A', 60.0}, {'A', 62.0, kKindSignal, 'S', 0.0, kRed}, {'A', 70.0}, {'A', 75.0}}, 4, 0.0, {0, 1}},
      {"a car 1 m past a red signal head is appended before it", {{'A', 62.0, kKindSignal, 'S', 0.0, kRed},
                                                                  {'A', 63.0}},
       4, 0.0, {1, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Scene scene(r.scene);
    scene.behavior.ObservedVehicles = r.observed;
    scene.behavior.LookAheadDistMin = r.minLookAheadM;
    Vordermaenner list(TBBTLS::getTBBTLS().neighbourNodes);
    IntacLeaders(list, *scene.own, false, scene.behavior, scene.task);
    std::vector<int> found;
    // The list is read in its own order, so the comparison also covers a car listed before the
    // signal its rear hides: front at 63 m, 4 m long, rear at 59 m, signal at 62 m.
    for (const Vordermann* n = list.First(); n; n = n->next) found.push_back(scene.indexOf(n->element));
    EXPECT_EQ(found, r.expected);
    // The one row with five entries is the one that goes on to the connector and link B.
    if (r.expected.size() == 5) {
      // The offsets bring the connector's and link B's cars into A's frame.
      const Vordermann* n = list.First();
      // Three steps from the first entry lead to the fourth, the car on the connector; the next
      // one is on link B.
      for (int i = 0; i < 3; ++i) n = n->next;
      EXPECT_DOUBLE_EQ(n->element->position - n->distanceOffset, 85.0);
      EXPECT_DOUBLE_EQ(n->next->element->position - n->next->distanceOffset, 115.0);
    }
  }
}

// A search whose reach ends at an element (a lane end at the branch point,
// a red signal) still sees the vehicle whose rear reaches back over it, even
// with its front beyond the reach: that body stands within the reach. Both
// forms agree.
TEST(LeaderSearch, AVehicleReachingBackOverTheEndOfTheReachIsSeen) {
  constexpr double kBranchPointM = 80.0;
  struct Row {
    const char* why;
    std::vector<Placed> scene;
    // A position in A's frame. With 71 m the signal at 70 m is within the reach and the car's
    // front at 72 m is not, yet its rear at 67 m lies before the signal.
    double reachM;
    int expected;    // index into the scene, or kNone
    double seenAtM;  // position - offset of the result, in A's frame
  };
  const Row rows[] = {
      {"route stays on A, reach ending at the branch point: a car 2 m into the connector, 5 m long",
       {{'C', 2.0, kKindCar, kCodeNone, 5.0}}, kBranchPointM, 0, 82.0},
      {"the same car 6 m into the connector: its rear is clear of the branch point", {{'C', 6.0, kKindCar, kCodeNone,
                                                                                       5.0}},
       kBranchPointM, kNone, 0.0},
      {"reach ending 1 m past a red signal: a car 2 m past it, 5 m long, hides the signal",
       {{'A', 70.0, kKindSignal, 'S', 0.0, kRed}, {'A', 72.0, kKindCar, kCodeNone, 5.0}}, 71.0, 1, 72.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The route stays on A in all rows, so the car on the connector can be noticed only by its
    // body reaching back over the branch point.
    Scene scene(r.scene, true);
    TSimFahrzeug& own = *scene.own->simVehicle;
    double offset = 0.0;
    TFahrzeug* found = IntacVordermannRumpf(*scene.own, scene.own, offset, nullptr, r.reachM, own.route, nullptr,
                                            false, scene.behavior, scene.task, false);
    EXPECT_EQ(scene.indexOf(found), r.expected);
    if (found && r.expected != kNone) {
      EXPECT_DOUBLE_EQ(found->position - offset, r.seenAtM);
    }
    Vordermaenner list(TBBTLS::getTBBTLS().neighbourNodes);
    // The start position is passed as well, since this form is called here directly and not
    // through IntacLeaders, which takes the car alone.
    IntacVordermaennerRumpf(list, *scene.own, scene.own, nullptr, r.reachM, kOwnPositionM, own.route, nullptr, false,
                            scene.behavior, scene.behavior.ObservedVehicles, scene.task, false);
    const Vordermann* first = list.First();
    // An empty list and an entry with a null element both count as no leader here.
    EXPECT_EQ(scene.indexOf(first ? first->element : nullptr), r.expected) << "the multiple search agrees";
    if (first && r.expected != kNone) {
      EXPECT_DOUBLE_EQ(first->element->position - first->distanceOffset, r.seenAtM);
    }
  }
}

TEST(LeaderSearch, InvalidElementEndsBothSearchesWithAReport) {
  // A car before the broken element and one beyond it: the single search
  // (started at the first car) may not go on to the second, the multiple
  // search drops what it had collected.
  static int reports;
  reports = 0;
  KernelReportHandler handler;
  handler.assertion = [](const char*, int, const char*, const char*) { ++reports; };
  // The former handler is kept and put back once both searches are done, so that other tests
  // report as before.
  const KernelReportHandler old = setKernelReportHandler(handler);
  Scene scene({{'A', 55.0}, {'A', 60.0}, {'A', 70.0}});
  // Kind 0 makes the car at 60 m invalid after it was placed as an ordinary one; its kind is
  // restored at the end, before the scene is torn down.
  scene.elements[1]->kind = 0;
  double offset = 0.0;
  // Starting at the car at 55 m, the search meets the invalid element next. Null shows that it
  // neither returned that element nor went on to the car at 70 m.
  EXPECT_EQ(IntacLeaderFrom(*scene.own, scene.elements[0], offset, scene.behavior, scene.task), nullptr);
  Vordermaenner list(TBBTLS::getTBBTLS().neighbourNodes);
  // This search starts at the searching car and passes the valid car at 55 m first; with two to
  // observe it goes on and reaches the invalid element.
  IntacLeaders(list, *scene.own, false, scene.behavior, scene.task);
  ASSERT_NE(list.First(), nullptr);
  EXPECT_EQ(list.First()->element, nullptr) << "emptied, then the entry (none, 0)";
  EXPECT_EQ(list.Count(), 1u);
  setKernelReportHandler(old);
  // One report from each of the two searches.
  EXPECT_EQ(reports, 2);
  scene.elements[1]->kind = kKindCar;
}

}  // namespace
}  // namespace zolvan::kernel
