#pragma once
// Per-task and per-thread resources of the parallel time step.
//
// Spare list nodes (`ReserveListeFahrzeuge`): a thread-safe queue of chains of
// vehicle-list nodes. A chain is owned by exactly one reserve guard or
// TaskSpecificData at a time, so nodes are taken and given back without a
// lock; chains move between tasks as whole units, one queue operation each.
//
// TBBTLS: the per-thread record of a scheduler thread, holding the thread's
// pool of neighbour-list nodes. TBBTaskObserver creates it when a thread
// first enters the scheduler and frees it when the observer goes. With fewer than
// two threads one static record serves every caller.

#include "simdata/records/neighbour_node.h"
#include "simdata/records/vehicle_list.h"
#include "platform/zutils/intrusive_list_alloc.h"

#include <oneapi/tbb/spin_mutex.h>
#include <oneapi/tbb/task_scheduler_observer.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace zolvan::kernel {

inline constexpr uint32_t kSpareNodesPerProcessor = 1000;

// Fills the spare-node queue for a run: drains it first, then pushes one chain
// of kSpareNodesPerProcessor nodes per processor (`processors` 0: the
// processors the system reports).
void PrefillSpareNodeQueue(unsigned processors = 0);
// Pops every chain and frees its nodes.
void DrainSpareNodeQueue();
// One line per chain in the queue: "ReserveListeFahrzeuge:  %6lu  %10lu  %6.1f\n"
// with the chain's node count, the bytes of its nodes and the bytes per node.
std::string ReserveListeFahrzeuge_Report();
// Number of chains in the queue (not exact while tasks push and pop).
std::size_t SpareNodeQueueSize();

// Lends one chain of the spare-node queue; gives it back on Release (or
// destruction) when it is not null. Nodes taken from and returned to the chain
// in between change the chain that goes back.
class VehicleListReserveGuard {
 public:
  VehicleListReserveGuard() { Acquire(); }
  ~VehicleListReserveGuard() { Release(); }
  VehicleListReserveGuard(const VehicleListReserveGuard&) = delete;
  VehicleListReserveGuard& operator=(const VehicleListReserveGuard&) = delete;

  // Gives back any chain held, then pops one chain if the queue has one.
  void Acquire();
  // Pushes the chain back onto the queue when it is not null.
  void Release();

  TListeFahrzeuge*& chain() { return chain_; }

 private:
  TListeFahrzeuge* chain_ = nullptr;
};

// Cursor of one lane in the interaction pass of a link (index 0 unused).
struct LaneCursor {
  TFahrzeug* current = nullptr;       // current element of the lane list
  TFahrzeug* nextUpstream = nullptr;  // next vehicle upstream of it
  bool active = false;
};

// Scratch data of one parallel body call (or one sequential pass), owned by
// the caller's stack.
class TaskSpecificData {
 public:
  TaskSpecificData();  // takes one spare chain from the queue, if there is one
  ~TaskSpecificData();  // gives the spare chain back, if not null
  TaskSpecificData(const TaskSpecificData&) = delete;
  TaskSpecificData& operator=(const TaskSpecificData&) = delete;

  // Resizes the lane vector to `count` entries and clears every entry.
  void ResizeLaneVector(std::size_t count);
  void ClearSet() { set_.clear(); }

  TListeFahrzeuge*& spareChain() { return spareChain_; }
  std::vector<LaneCursor>& laneVector() { return laneVector_; }
  std::unordered_set<TFahrzeug*>& set() { return set_; }

 private:
  TListeFahrzeuge* spareChain_ = nullptr;
  std::vector<LaneCursor> laneVector_;
  std::unordered_set<TFahrzeug*> set_;
};

inline constexpr std::size_t kNeighbourNodesPerBlock = 100;

// The per-thread record of a scheduler thread.
struct TBBTLS {
  ZUtils::IntrusiveListAlloc<Vordermann, kNeighbourNodesPerBlock> neighbourNodes;

  // This thread's record: the static record with fewer than two threads,
  // else the record the observer made when the thread entered the scheduler.
  // A thread without one (it never entered the scheduler) is reported as an
  // internal assertion and given a record of its own.
  static TBBTLS& getTBBTLS();
};

// Configures the per-thread records for `threadCount` scheduler threads.
// Returns true (success); with fewer than two threads nothing else happens.
bool allocateThreadLocalSlot(int threadCount);
// Ends the per-thread records; returns true. Records still alive belong to the observer.
bool releaseThreadLocalSlot();
int configuredThreadCount();

// Creates each scheduler thread's TBBTLS on its first entry and keeps it while
// the thread leaves and comes back (workers leave an idle arena between the
// parallel regions of every step; a new record each time made the thread's
// node pool anew). Only with two or more configured threads. One observer is
// active at a time.
class TBBTaskObserver : public tbb::task_scheduler_observer {
 public:
  // Observes the global scheduler, or `arena` when given; starts observing.
  TBBTaskObserver();
  explicit TBBTaskObserver(tbb::task_arena& arena);
  // Stops observing and frees every record still alive.
  ~TBBTaskObserver() override;

  void on_scheduler_entry(bool isWorker) override;
  void on_scheduler_exit(bool isWorker) override;

  // Records alive (threads that entered the scheduler and got one).
  std::size_t recordCount();

 private:
  void activate();

  uint64_t generation_ = 0;  // tells this observer's records from stale ones of earlier observers
  tbb::spin_mutex setLock_;
  std::unordered_set<TBBTLS*> records_;
};

}  // namespace zolvan::kernel
