/*
 * Links elements into and out of a lane's doubly linked list and keeps the active-lanes list in
 * step. Inserting or unlinking a vehicle changes the lane's vehicle count; the step from 0 to 1
 * puts the lane on the active list, the step from 1 to 0 takes it off. Nodes taken off wait in a
 * reserve chain and are reused before the heap is asked. The active-lanes lock is taken inside the
 * lock of the insertion or unlinking.
 */
#include "simdata/records/lane_list.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "simdata/lane_sim_data.h"

#include <new>

namespace zolvan::kernel {

// The lane record's bookkeeping fields, written only here.
struct LaneListAccess {
  static int32_t& count(simdata::CLaneSimData* lane) { return lane->vehicleCount_; }
  static ActiveLaneNode*& node(simdata::CLaneSimData* lane) { return lane->activeLaneNode_; }
};

namespace {

constexpr int kLineNodeWithoutPredecessor = 884;

tbb::spin_mutex gInsertionLock;       // InsertAfter
tbb::spin_mutex gFrontInsertionLock;  // InsertBefore
tbb::spin_mutex gUnlinkLock;          // Unlink
tbb::spin_mutex gActiveLanesLock;     // active-lanes list and vehicle counts
tbb::spin_mutex gExitRegistrationLock;

ActiveLaneNode* gActiveLanes = nullptr;
ActiveLaneNode* gReserveActiveLanes = nullptr;  // reserve_active_lanes, chained through next
uint64_t gActiveLaneAdditions = 0;

// A vehicle entered `lane`: the first one makes the lane active.
void countVehicleIn(simdata::CLaneSimData* lane) {
  // add_to_active_lanes does not lock by itself. Testing and raising the count under one lock
  // keeps two threads from both seeing 0 and adding the lane twice.
  tbb::spin_mutex::scoped_lock lock(gActiveLanesLock);
  int32_t& count = LaneListAccess::count(lane);
  if (count == 0) add_to_active_lanes(lane);
  ++count;
}

// A vehicle left `lane`: the last one makes the lane inactive.
void countVehicleOut(simdata::CLaneSimData* lane) {
  tbb::spin_mutex::scoped_lock lock(gActiveLanesLock);
  int32_t& count = LaneListAccess::count(lane);
  if (--count == 0) remove_from_active_lanes(lane);
}

}  // namespace

void TFahrzeug::InsertAfter(TFahrzeug* element) {
  tbb::spin_mutex::scoped_lock lock(gInsertionLock);
  // The element's own links are set first, while next still names the old successor.
  element->next = next;
  element->previous = this;
  element->laneNumber = laneNumber;
  element->lane = lane;
  if (next) next->previous = element;
  next = element;
  // Elements that are not vehicles do not count, so a lane holding only those stays inactive.
  if (element->isVehicle() && lane) countVehicleIn(lane);
}

void TFahrzeug::InsertBefore(TFahrzeug* element) {
  tbb::spin_mutex::scoped_lock lock(gFrontInsertionLock);
  element->previous = previous;
  element->next = this;
  element->laneNumber = laneNumber;
  element->lane = lane;
  if (previous) previous->next = element;
  previous = element;
  if (element->isVehicle() && lane) countVehicleIn(lane);
}

void TFahrzeug::Unlink() {
  tbb::spin_mutex::scoped_lock lock(gUnlinkLock);
  // An element without a lane or without a neighbour on either side is left as it is; the fields
  // cleared below make a second call do nothing.
  if (!lane || !previous || !next) return;
  if (isVehicle()) countVehicleOut(lane);
  previous->next = next;
  next->previous = previous;
  next = previous = nullptr;
  lane = nullptr;
}

ActiveLaneNode* activeLanesHead() { return gActiveLanes; }
uint64_t activeLaneAdditions() { return gActiveLaneAdditions; }

void add_to_active_lanes(simdata::CLaneSimData* lane) {
  ActiveLaneNode* node = gReserveActiveLanes;
  if (node) {
    gReserveActiveLanes = node->next;
  } else {
    node = new (std::nothrow) ActiveLaneNode;
    if (!node) {
      reportOutOfMemory();
      return;
    }
  }
  // Counted only once a node is at hand, so a failed allocation leaves the counter as it was.
  ++gActiveLaneAdditions;
  *node = ActiveLaneNode{lane, nullptr, gActiveLanes};
  if (gActiveLanes) gActiveLanes->previous = node;
  gActiveLanes = node;
  LaneListAccess::node(lane) = node;
}

void remove_from_active_lanes(simdata::CLaneSimData* lane) {
  ActiveLaneNode*& laneNode = LaneListAccess::node(lane);
  ActiveLaneNode* node = laneNode;
  // A lane has no node when the allocation for it failed.
  if (!node) return;
  if (node == gActiveLanes) {
    gActiveLanes = node->next;
    if (gActiveLanes) gActiveLanes->previous = nullptr;
  } else if (node->previous) {
    node->previous->next = node->next;
    if (node->next) node->next->previous = node->previous;
  } else {
    kernelAssert("struktur", kLineNodeWithoutPredecessor, "void remove_from_active_lanes(CLaneSimData*)");
    // The list is inconsistent. Make sure nothing in it still leads to the
    // node before the node goes to the reserve.
    for (ActiveLaneNode* n = gActiveLanes; n; n = n->next) {
      if (n->next == node) {
        n->next = node->next;
        break;
      }
    }
    if (node->next && node->next->previous == node) node->next->previous = nullptr;
  }
  // laneNode refers to the lane record's own field, so this clears the lane's link to the node
  // before the node is reused.
  laneNode = nullptr;
  node->lane = nullptr;
  node->previous = nullptr;
  node->next = gReserveActiveLanes;
  gReserveActiveLanes = node;
}

tbb::spin_mutex& activeLanesLock() { return gActiveLanesLock; }
tbb::spin_mutex& exitRegistrationLock() { return gExitRegistrationLock; }

std::size_t activeLaneReserveCount() {
  std::size_t count = 0;
  for (ActiveLaneNode* n = gReserveActiveLanes; n; n = n->next) ++count;
  return count;
}

// Frees spare nodes only; nodes still in the active-lanes list stay.
void freeActiveLaneReserve() {
  while (gReserveActiveLanes) {
    ActiveLaneNode* next = gReserveActiveLanes->next;
    delete gReserveActiveLanes;
    gReserveActiveLanes = next;
  }
}

}  // namespace zolvan::kernel
