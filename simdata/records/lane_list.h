#pragma once
// Lane lists and the active-lanes list.
//
// Every lane keeps its elements (TFahrzeug) in a doubly linked list ordered by
// position between a head sentinel (-99999999.999 m) and a tail sentinel
// (+99999999.999 m), owned by the lane's CLaneSimData. The list is sorted at
// every structure update; between two updates the movement phase changes
// positions in place. Searches for vehicles step over elements of kind > 7 and
// stop at kind 7 (a sentinel).
//
// The active-lanes list names every lane whose list holds at least one vehicle
// (kind 1 to 6), so that per-step passes skip empty lanes. Invariant: a lane
// with a vehicle count of 0 has no node in it; a lane with a count above 0 has
// exactly one.
//
// Locking. TFahrzeug::InsertAfter, InsertBefore and Unlink each hold their own
// lock byte for their whole body. Because those three locks do not serialise
// different operations against each other, every change of a lane's vehicle
// count and of the active-lanes list additionally happens under one shared
// lock (taken innermost, so no lock order can deadlock). Parking, which unlinks
// and inserts from the parallel interaction pass, goes through the same
// operations and so through the same lock.

#include <oneapi/tbb/spin_mutex.h>

#include <cstddef>
#include <cstdint>

namespace zolvan::simdata {
class CLaneSimData;
}

namespace zolvan::kernel {

struct TFahrzeug;

// Node of the active-lanes list; spare nodes are kept in reserve_active_lanes.
struct ActiveLaneNode {
  simdata::CLaneSimData* lane = nullptr;
  ActiveLaneNode* previous = nullptr;
  ActiveLaneNode* next = nullptr;
  // Scratch of the time step: what the movement found for the transfer.
  uint8_t transferMarks = 0;
};

// First node of the active-lanes list; null when no lane holds a vehicle.
// New nodes are put at the front. Walk it only in phases in which no list changes.
ActiveLaneNode* activeLanesHead();

// Adds `lane` at the front of the active-lanes list with a node from
// reserve_active_lanes or the heap (out of memory: reported, nothing else).
// The caller holds the active-lanes lock.
void add_to_active_lanes(simdata::CLaneSimData* lane);
// Lanes put into the active-lanes list so far (each at the front): while it
// stays the same, the list holds no lane it did not hold before.
uint64_t activeLaneAdditions();
// Takes the lane's node out of the active-lanes list and puts it at the front
// of reserve_active_lanes. The caller holds the active-lanes lock.
void remove_from_active_lanes(simdata::CLaneSimData* lane);

// The one lock around every change of the active-lanes list and of the lanes'
// vehicle counts.
tbb::spin_mutex& activeLanesLock();

// Lock byte of the exit registration (AussetzAnmeldung).
tbb::spin_mutex& exitRegistrationLock();

// Spare nodes of the active-lanes list.
std::size_t activeLaneReserveCount();
void freeActiveLaneReserve();

}  // namespace zolvan::kernel
