/*
 * Tests a lane's linked list of elements together with the bookkeeping that depends on it: the
 * lane's vehicle count, the shared list of active lanes and the reserves that elements and list
 * nodes are taken from. An element gets its position and code first, goes into a lane by sorted
 * insertion or next to a known neighbour, and leaves by Unlink or with the destruction of the
 * lane. The active list and the reserves outlive a single lane, so exact counts need them emptied
 * beforehand.
 */
#include "simdata/records/lane_list.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_list.h"
#include "simdata/lane_sim_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace zolvan::kernel {
namespace {

using simdata::CLaneSimData;

// Position and code are filled in before the element is handed to a lane, because InsertSorted
// chooses the place from them; changing them afterwards does not move it.
TFahrzeug* makeElement(int32_t kind, double position, char code = kCodeNone) {
  TFahrzeug* e = TakeLaneElement({});
  initLaneElement(*e, kind, assignElementNumber(kind, 0));
  e->position = position;
  e->code = code;
  return e;
}

// Follows the next links alone, so a wrong previous link goes unnoticed here and needs its own
// next->previous check.
std::vector<TFahrzeug*> elementsOf(const CLaneSimData& lane) {
  std::vector<TFahrzeug*> out;
  for (TFahrzeug* e = lane.head()->next; e != lane.tail(); e = e->next) out.push_back(e);
  return out;
}

// Reads the shared list without taking activeLanesLock(), so call it only while no other thread
// inserts or unlinks vehicles.
bool isActive(const CLaneSimData* lane) {
  for (ActiveLaneNode* n = activeLanesHead(); n; n = n->next)
    if (n->lane == lane) return true;
  return false;
}

class LaneListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Emptied before the test as well as after it: activeLaneReserveCount() and
    // ReserveStatistics() are compared with absolute numbers, which elements or nodes left by
    // other tests would shift.
    FreeReservePools();
    resetElementCounters();
  }
  void TearDown() override { FreeReservePools(); }
};

TEST_F(LaneListTest, EmptyLaneHasLinkedSentinelsAndIsInactive) {
  CLaneSimData lane(nullptr, 2, {});
  EXPECT_EQ(lane.head()->next, lane.tail());
  EXPECT_EQ(lane.tail()->previous, lane.head());
  EXPECT_EQ(lane.head()->previous, nullptr);
  EXPECT_EQ(lane.tail()->next, nullptr);
  EXPECT_EQ(lane.head()->position, kHeadSentinelPosition);
  EXPECT_EQ(lane.tail()->position, kTailSentinelPosition);
  EXPECT_NE(lane.head()->number, lane.tail()->number);
  EXPECT_LT(lane.head()->number, 0);
  EXPECT_EQ(lane.head()->laneNumber, 2);
  EXPECT_EQ(lane.tail()->lane, &lane);
  EXPECT_EQ(lane.vehicleCount(), 0);
  EXPECT_FALSE(isActive(&lane));
}

TEST_F(LaneListTest, SortedInsertPlacesElementsByPositionAndConnectorEntries) {
  CLaneSimData lane(nullptr, 1, {});
  TFahrzeug* entry = makeElement(kKindMarker, 10.0, kCodeConnectorEntry);
  TFahrzeug* object = makeElement(kKindStopObject, 10.0);
  TFahrzeug* far = makeElement(kKindSignal, 50.0);
  lane.InsertSorted(object);
  lane.InsertSorted(entry);  // equal position, object not coded 'V': entry goes before it
  lane.InsertSorted(far);
  // At 10 m the lane now holds entry, then object. The vehicle has to land between them: behind
  // the connector entry, in front of the uncoded object.
  TFahrzeug* vehicle = makeElement(kKindCar, 10.0);
  lane.InsertSorted(vehicle);
  TFahrzeug* beyond = makeElement(kKindCar, 1e6);
  lane.InsertSorted(beyond);
  TFahrzeug* first = makeElement(kKindBike, -3.0);
  lane.InsertSorted(first);

  const std::vector<TFahrzeug*> expected{first, entry, vehicle, object, far, beyond};
  EXPECT_EQ(elementsOf(lane), expected);
  EXPECT_EQ(beyond->next, lane.tail());
  for (TFahrzeug* e : expected) {
    EXPECT_EQ(e->lane, &lane);
    EXPECT_EQ(e->laneNumber, 1);
    EXPECT_EQ(e->next->previous, e);
  }
  EXPECT_EQ(lane.vehicleCount(), 3);
}

TEST_F(LaneListTest, VehiclesDriveTheActiveStateAndObjectsDoNot) {
  CLaneSimData lane(nullptr, 1, {});
  TFahrzeug* object = makeElement(kKindReducedSpeedArea, 5.0);
  lane.head()->InsertAfter(object);
  EXPECT_EQ(lane.vehicleCount(), 0);
  EXPECT_FALSE(isActive(&lane));

  TFahrzeug* car = makeElement(kKindCar, 20.0);
  lane.tail()->InsertBefore(car);
  EXPECT_EQ(lane.vehicleCount(), 1);
  ASSERT_TRUE(isActive(&lane));
  EXPECT_EQ(lane.activeLaneNode()->lane, &lane);

  // The last vehicle leaves while the object stays, so the lane must turn inactive although its
  // element list is not empty.
  car->Unlink();
  EXPECT_EQ(lane.vehicleCount(), 0);
  EXPECT_FALSE(isActive(&lane));
  EXPECT_EQ(lane.activeLaneNode(), nullptr);
  EXPECT_EQ(car->lane, nullptr);
  EXPECT_EQ(car->next, nullptr);
  EXPECT_EQ(car->laneNumber, 1);  // kept when unlinked

  car->Unlink();  // a second unlink leaves everything as it is
  EXPECT_EQ(elementsOf(lane), std::vector<TFahrzeug*>{object});
  EXPECT_EQ(lane.vehicleCount(), 0);
  object->Unlink();
  ReleaseElementToReserves(object);
  ReleaseElementToReserves(car);
}

TEST_F(LaneListTest, FreedActiveNodeIsReusedFirstAndNewLanesGoInFront) {
  CLaneSimData a(nullptr, 1, {}), b(nullptr, 2, {});
  TFahrzeug* carA = makeElement(kKindCar, 1.0);
  a.InsertSorted(carA);
  ActiveLaneNode* nodeA = a.activeLaneNode();
  carA->Unlink();
  EXPECT_EQ(activeLaneReserveCount(), 1u);
  TFahrzeug* carB = makeElement(kKindHgv, 1.0);
  b.InsertSorted(carB);
  EXPECT_EQ(b.activeLaneNode(), nodeA);
  EXPECT_EQ(activeLaneReserveCount(), 0u);
  // b now holds the node a used before, so a needs another one and enters the list in front of b.
  a.InsertSorted(carA);
  EXPECT_EQ(activeLanesHead()->lane, &a);
  EXPECT_EQ(activeLanesHead()->next->lane, &b);
  EXPECT_EQ(activeLanesHead()->next->previous, activeLanesHead());
}

int gAssertLine = 0;

TEST_F(LaneListTest, NodeWithoutPredecessorIsReportedAndNotLeftReachable) {
  CLaneSimData a(nullptr, 1, {}), b(nullptr, 2, {});
  a.InsertSorted(makeElement(kKindCar, 1.0));
  b.InsertSorted(makeElement(kKindCar, 1.0));  // b in front, a second
  ActiveLaneNode* nodeA = a.activeLaneNode();
  nodeA->previous = nullptr;  // corrupt the list
  gAssertLine = 0;
  KernelReportHandler previous =
      setKernelReportHandler({nullptr, [](const char*, int line, const char*, const char*) { gAssertLine = line; }});
  {
    // remove_from_active_lanes is called directly here, so the test takes the lock itself and
    // holds it just for the call.
    tbb::spin_mutex::scoped_lock lock(activeLanesLock());
    remove_from_active_lanes(&a);
  }
  setKernelReportHandler(previous);
  EXPECT_EQ(gAssertLine, 884);
  // Despite the report, a's node must be out of the list and back in the reserve, while b stays
  // linked.
  EXPECT_FALSE(isActive(&a));
  EXPECT_TRUE(isActive(&b));
  EXPECT_EQ(activeLaneReserveCount(), 1u);
  // a's vehicle count is still 1; put the bookkeeping back in order for the teardown.
  {
    tbb::spin_mutex::scoped_lock lock(activeLanesLock());
    add_to_active_lanes(&a);
  }
}

TEST_F(LaneListTest, DestroyingALaneReleasesItsElementsAndExitList) {
  PrefillSpareNodeQueue(1);
  {
    CLaneSimData lane(nullptr, 1, {});
    TFahrzeug* car = makeElement(kKindCar, 4.0);
    car->simVehicle = TakeSimFahrzeug(1);
    lane.InsertSorted(car);
    lane.InsertSorted(makeElement(kKindExitPoint, 8.0));
    VehicleListReserveGuard guard;
    // The car is now in the lane and on its exit list at once. The two pooled elements expected
    // below are the car and the exit point, so the car is returned a single time.
    VehicleList_Push(lane.exitList(), car, guard.chain());
  }
  EXPECT_EQ(activeLanesHead(), nullptr);
  const std::string stats = ReserveStatistics();
  EXPECT_NE(stats.find("ReserveFahrzeuge:            2"), std::string::npos) << stats;
  EXPECT_NE(stats.find("ReserveListeSimFz:           1"), std::string::npos) << stats;
  // All 1000 spare nodes are back: the exit list's node and the reserve's nodes
  // came from the chain and the pooled elements hold two of them.
  EXPECT_NE(stats.find("ReserveListeFahrzeuge:     998"), std::string::npos) << stats;
}

TEST(VehicleList, PushRemoveAndCopyReversed) {
  TListeFahrzeuge* spare = nullptr;
  TListeFahrzeuge* list = nullptr;
  TFahrzeug a, b, c;
  VehicleList_Push(list, &a, spare);
  VehicleList_Push(list, &b, spare);
  VehicleList_Push(list, &c, spare);
  // Push puts each new node in front, so the list reads c, b, a and its reversed copy a, b, c.
  EXPECT_EQ(VehicleList_Count(list), 3u);
  TListeFahrzeuge* reversed = VehicleList_CopyReversed(list);
  ASSERT_EQ(VehicleList_Count(reversed), 3u);
  EXPECT_EQ(reversed->element, &a);
  EXPECT_EQ(reversed->next->next->element, &c);

  // A vehicle missing from a list with entries changes nothing; the empty list further down is a
  // different case and raises an assertion report.
  TFahrzeug stranger;
  FreigebenFahrzeugListeFahrzeuge(list, &stranger);
  EXPECT_EQ(VehicleList_Count(list), 3u);
  FreigebenFahrzeugListeFahrzeuge(list, &b);
  EXPECT_EQ(list->element, &c);
  EXPECT_EQ(list->next->element, &a);
  FreigebenFahrzeugListeFahrzeuge(list, &c);
  FreigebenFahrzeugListeFahrzeuge(list, &a);
  EXPECT_EQ(list, nullptr);

  int asserts = 0;
  static int* counter;
  counter = &asserts;
  KernelReportHandler previous =
      setKernelReportHandler({nullptr, [](const char*, int, const char*, const char*) { ++*counter; }});
  FreigebenFahrzeugListeFahrzeuge(list, &a);
  setKernelReportHandler(previous);
  EXPECT_EQ(asserts, 1);
  VehicleList_Release(reversed);
  EXPECT_EQ(reversed, nullptr);
  DrainSpareNodeQueue();
}

// Several threads insert and unlink vehicles on shared lanes through all three
// operations at once. Each thread works between two fixed anchors, so the
// element links never race; the lanes' vehicle counts and the shared
// active-lanes list do, and must come out exact.
TEST_F(LaneListTest, ConcurrentInsertAndUnlinkKeepCountsAndActiveLanes) {
  constexpr int kLanes = 2;
  constexpr int kThreadsPerLane = 3;
  constexpr int kRounds = 2000;
  constexpr int kVehiclesPerRound = 3;
  std::vector<std::unique_ptr<CLaneSimData>> lanes;
  std::vector<std::vector<TFahrzeug*>> anchors(kLanes);
  for (int l = 0; l < kLanes; ++l) {
    lanes.push_back(std::make_unique<CLaneSimData>(nullptr, l + 1, CNetObjectRef{}));
    // One anchor more than threads: three threads need four anchors, at 0, 100, 200 and 300 m, to
    // get a gap each.
    for (int a = 0; a <= kThreadsPerLane; ++a) {
      anchors[l].push_back(makeElement(kKindMarker, 100.0 * a));
      lanes[l]->InsertSorted(anchors[l].back());
    }
  }
  std::vector<std::vector<TFahrzeug*>> vehicles(kLanes * kThreadsPerLane);
  for (auto& own : vehicles)
    for (int v = 0; v < kVehiclesPerRound; ++v) own.push_back(makeElement(kKindCar, 0.0));

  std::vector<std::thread> threads;
  for (int t = 0; t < kLanes * kThreadsPerLane; ++t) {
    threads.emplace_back([&, t] {
      // Thread t uses lane t / 3 and gap t % 3, so thread 4 works on the second lane between
      // anchors 1 and 2. Neighbouring threads share an anchor but change different links of it:
      // next for the gap above, previous for the gap below.
      TFahrzeug* lower = anchors[t / kThreadsPerLane][t % kThreadsPerLane];
      TFahrzeug* upper = anchors[t / kThreadsPerLane][t % kThreadsPerLane + 1];
      for (int r = 0; r < kRounds; ++r) {
        lower->InsertAfter(vehicles[t][0]);
        upper->InsertBefore(vehicles[t][1]);
        vehicles[t][0]->InsertAfter(vehicles[t][2]);
        // The gap reads lower, vehicle 0, vehicle 2, vehicle 1, upper at this point. Unlinking all
        // three can bring the lane's count to zero, so lanes may leave and rejoin the active list
        // during the run.
        for (TFahrzeug* v : vehicles[t]) v->Unlink();
      }
      lower->InsertAfter(vehicles[t][0]);  // leave one vehicle per thread in its lane
    });
  }
  for (auto& th : threads) th.join();

  int activeNodes = 0;
  for (ActiveLaneNode* n = activeLanesHead(); n; n = n->next) ++activeNodes;
  EXPECT_EQ(activeNodes, kLanes);
  for (int l = 0; l < kLanes; ++l) {
    EXPECT_EQ(lanes[l]->vehicleCount(), kThreadsPerLane);
    const std::vector<TFahrzeug*> elements = elementsOf(*lanes[l]);
    // Four anchors plus one vehicle from each of the three threads make 7.
    EXPECT_EQ(elements.size(), static_cast<size_t>(2 * kThreadsPerLane + 1));
    for (TFahrzeug* e : elements) EXPECT_EQ(e->next->previous, e);
  }
  // Starts at 1 because vehicle 0 of each thread is still linked; it goes back with its lane in
  // lanes.clear().
  for (auto& own : vehicles)
    for (size_t v = 1; v < own.size(); ++v) ReleaseElementToReserves(own[v]);
  lanes.clear();
  EXPECT_EQ(activeLanesHead(), nullptr);
}

}  // namespace
}  // namespace zolvan::kernel
