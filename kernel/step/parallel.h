#pragma once
// Parallel dispatch of the per-link phases of the time step and of a few
// per-object passes, on the threading library's task scheduler.
//
// The link work list holds every link once, in a fixed order, with
// the number of vehicles each carried in the last interaction pass. Ranges
// over it (EqualNumberOfVehiclesRange) are split by vehicle count, not by
// link count, until a range holds at most 40 vehicles or a single link; the
// links lie in the order of a curve through the network, so a range holds
// links that lie together. With one thread
// no scheduler is set up and every dispatcher runs its bodies in a plain loop.
//
// A utility exception (ZUtils::CZExceptions) leaving a parallel loop is
// rethrown with "\nInternal error running <dispatcher>() with <n> threads."
// appended; other exceptions pass unchanged, and so does anything thrown on
// the sequential path.

#include <oneapi/tbb/blocked_range.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CLink;
class CModel2D3DSegment;
class CNetwork;
class CPriorityRule;

namespace zolvan::evaluation {
struct TMessung;
}

namespace zolvan::simdata {
class CLaneConflictSimData;
class CLaneSimData;
}

namespace zolvan::kernel {

class TaskSpecificData;

// One entry of the link work list.
struct ParallelLink {
  CLink* link = nullptr;    // null for the closing sentinel entry
  uint32_t count = 1;       // vehicles the link carried in the last interaction pass
  uint32_t cumulative = 0;  // sum of the counts of all entries before this one
};

// A range is split while it holds more than this many vehicles and two links.
inline constexpr uint32_t kMaxVehiclesPerUnsplitRange = 40;

// [begin, end) over the link work list, split at the middle vehicle.
class EqualNumberOfVehiclesRange {
 public:
  // The whole list without its sentinel: [0, size - 1). An empty list is
  // reported as an internal assertion and gives an empty range.
  explicit EqualNumberOfVehiclesRange(std::vector<ParallelLink>& links);
  EqualNumberOfVehiclesRange(std::vector<ParallelLink>& links, std::size_t begin, std::size_t end)
      : links_(&links), begin_(begin), end_(end) {}
  // Splits `other`: it keeps [b, m), this range takes [m, e), m being the
  // first index whose cumulative count reaches the middle vehicle (moved back
  // to e - 1 when that is e).
  EqualNumberOfVehiclesRange(EqualNumberOfVehiclesRange& other, tbb::split);

  bool empty() const { return begin_ >= end_; }
  // More than 40 vehicles and at least two links.
  bool is_divisible() const;
  std::size_t begin() const { return begin_; }
  std::size_t end() const { return end_; }
  std::vector<ParallelLink>& links() const { return *links_; }

 private:
  uint32_t cumulativeAt(std::size_t index) const { return (*links_)[index].cumulative; }

  std::vector<ParallelLink>* links_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Cumulative counts: entry 0 gets 0, every later entry (the sentinel too)
// the previous entry's cumulative plus its count.
void RecomputeCumulativeCounts(std::vector<ParallelLink>& links);

// The place of (x, y), both below 2^16, along the Hilbert curve that fills
// the square of side 2^16 from (0, 0) to (2^16 - 1, 0): neighbouring places
// lie next to each other in the square.
uint64_t HilbertIndex(uint32_t x, uint32_t y);

// Puts the links (none the sentinel) in the order of their middles along a
// Hilbert curve over the network's extent, ties in their order before, so
// that a range of the list holds links that lie together: a vehicle's
// leader on the next link and follower on the link before are then mostly
// computed by the same thread as the vehicle itself.
void OrderLinksAlongHilbertCurve(std::vector<ParallelLink>& links);

// The work lists, created on first use and destroyed by the Exit signal.
std::vector<ParallelLink>& ParallelLinkList();
std::vector<evaluation::TMessung*>& ParallelMeasurementList();
std::vector<CPriorityRule*>& ParallelPriorityRuleList();
// The run-time records of the lane conflicts of every conflict area that is
// not passive, in area order and, within an area, in lane-conflict order.
std::vector<simdata::CLaneConflictSimData*>& ParallelLaneConflictList();

// Run start: the link list ({link, 1, 0} per link, in the order of
// OrderLinksAlongHilbertCurve, then the sentinel) and the other work lists, with their sizes
// logged at debug level.
void PrepareParallelWorkLists(CNetwork& network);

// Threads for the time step: the default thread count when the simulation
// uses all cores, else its number of cores (at least 1).
int GetNumberOfThreads(const CNetwork& network);
// The thread count the dispatchers use now: that of the task scheduler when
// one is set up, else 1.
int CurrentThreadCount();
// Run start: sets up the task scheduler for GetNumberOfThreads of the global
// network, once; with one thread nothing is set up.
void EnsureTaskScheduler();
// What the Exit signal does: the work lists and the task scheduler go.
void ReleaseParallelResources();

using LinkBodyWithTask = void (*)(CLink& link, TaskSpecificData& task);

// The three passes over the link work list below start no parallel region
// when it holds no link (a network of pedestrians alone).

// The interaction pass over all links: recomputes the cumulative counts, runs
// BerechneStrecke per link and keeps each link's vehicle count for the next
// step's balancing. One TaskSpecificData per thread of the scheduler.
void BerechneAlleStreckenParallel(CNetwork& network);
// A pass over all links right before the interaction pass of the same step:
// the links are split as that pass will split them and, as far as the
// scheduler can, given to the threads that will have them there, so each
// thread finds the vehicles it touched in its cache. On one thread in
// work-list order. The bodies must not depend on one another.
void ForEachLinkBeforeInteractionParallel(const char* dispatcher, void (*body)(CLink& link));
// The movement phase over all links with its per-link body, each thread with
// its own TaskSpecificData (one for all links on one thread). The links are
// split as in the interaction pass of the same step and, as far as the
// scheduler can, given to the threads that had them there.
void HandleAllMoveVehiclesOnLinksParallel(LinkBodyWithTask moveVehiclesOnLink);
// Rear-end coordinates of every lane of the active-lanes list (the lanes that
// hold vehicles); on one thread in list order.
void HandleAllRearEndCoordinatesOnLinksParallel(CNetwork& network);
// Every measurement cross-section; returns at once when there is none.
void HandleAllMeasurementsParallel();
// Every priority rule, one TaskSpecificData per thread; returns at once when there is none.
void HandleAllPrioTreesParallel();
// Every lane conflict of the work list, one task per conflict (grain 1),
// each thread with its own TaskSpecificData; on one thread in list order with
// one TaskSpecificData. The lane-conflict handler runs its update through it.
// Returns at once when there is none. While an ActiveLaneWalksInOneRegion
// lives, the walks it keeps run in the same region, alongside.
using LaneConflictBody = std::function<void(simdata::CLaneConflictSimData&, TaskSpecificData&)>;
void HandleAllLaneConflictsParallel(const LaneConflictBody& body);
// Calls `body(i)` for every i in [0, count), `grain` indices per task, on the
// task scheduler's threads; on one thread in index order. The bodies must not
// depend on one another. `dispatcher` names the caller in error messages.
void ForEachIndexParallel(const char* dispatcher, std::size_t count, std::size_t grain,
                          const std::function<void(std::size_t)>& body);
// The same, for a loop that another follows closely: afterwards the other
// threads keep looking for the next loop for up to `keepLooking` (spinning)
// instead of going to sleep, so that it finds them awake.
void ForEachIndexParallel(const char* dispatcher, std::size_t count, std::size_t grain,
                          const std::function<void(std::size_t)>& body, std::chrono::microseconds keepLooking);
// Wakes the run's threads, on a thread of its own, to look for up to `upTo`
// for the next loop that ForEachIndexParallel with `keepLooking` runs: for
// a loop that follows serial work of the caller longer than a wake-up,
// which then finds them awake instead of waiting tens of microseconds for
// each. Other loops meanwhile run as before; after each the threads look
// on. Nothing with one thread.
void WakeThreadsAhead(std::chrono::microseconds upTo);
// Runs `beside` on another thread of the scheduler while the caller runs
// `own`, and returns when both are done: for two pieces of serial work that
// neither read nor write what the other writes. When no other thread has
// taken `beside` by the time `own` is done, the caller runs it itself; on
// one thread `own` runs, then `beside`. An exception of `own` is rethrown
// once `beside` is no longer running (which is then not run when it had
// not started); one of `beside` is rethrown after `own` is done, a utility
// exception naming `dispatcher` as ForEachIndexParallel's do.
void RunBeside(const char* dispatcher, const std::function<void()>& beside, const std::function<void()>& own);
// Tasks RunBeside handed the scheduler that have not ended yet (one whose
// work the caller took still waits in the queue); the scheduler waits for
// them before it is released.
int BesideTasksQueued();
// Parallel regions started so far in this process (loops shared out over
// the scheduler's threads and work run beside; nothing on one thread).
uint64_t ParallelLoopsStarted();
// The lanes of the active-lanes list, in list order (a snapshot; the list
// may change afterwards).
std::vector<simdata::CLaneSimData*> ActiveLanesInOrder();
// Calls `body` for every lane of the active-lanes list, a few lanes per
// task; on one thread in list order. For bodies that write only to the
// records of the lane's own vehicles. `dispatcher` names the caller in error
// messages.
void ForEachActiveLaneParallel(const char* dispatcher, const std::function<void(simdata::CLaneSimData&)>& body);
// Walks over the active lanes given while one of these lives are kept
// instead of run (with more than one thread; on one thread every walk runs at
// once, as without it): Run() then takes the active-lanes list once and calls,
// per lane, every kept walk in the order given, all in one parallel region
// instead of one region each. Only for walks back to back whose effects do
// not depend on one another's (each writes only fields of the lane's own
// vehicles that the others neither read nor write). Walks not run when it
// goes (a way out before Run) are dropped. One at a time.
class ActiveLaneWalksInOneRegion {
 public:
  ActiveLaneWalksInOneRegion();
  ~ActiveLaneWalksInOneRegion();
  ActiveLaneWalksInOneRegion(const ActiveLaneWalksInOneRegion&) = delete;
  ActiveLaneWalksInOneRegion& operator=(const ActiveLaneWalksInOneRegion&) = delete;
  void Run();
};
// Calls `body(index, lane)` for every lane of the active-lanes list with its
// index in the list, as ForEachActiveLaneParallel (and kept like it while an
// ActiveLaneWalksInOneRegion lives); `index` is below the count of lanes
// ActiveLanesInOrder gives right before.
void ForEachActiveLaneIndexedParallel(const char* dispatcher,
                                      const std::function<void(std::size_t, simdata::CLaneSimData&)>& body);
// Per lane of `lanes`, `due(lane)` evaluated in parallel (every lane marked
// 1 without calling `due` on one thread, where looking first would only add
// a walk). `due` must only read. The caller then handles the marked lanes
// one after the other in list order, so the result does not depend on the
// thread count.
std::vector<uint8_t> LanesMarkedParallel(const char* dispatcher, const std::vector<simdata::CLaneSimData*>& lanes,
                                         const std::function<bool(const simdata::CLaneSimData&)>& due);
// The largest of `value(lane)` over the lanes of the active-lanes list, at
// least `floor`: per lane in parallel, on one thread in list order. `value`
// must only read; the result does not depend on the order.
double MaxOverActiveLanesParallel(const char* dispatcher, double floor,
                                  const std::function<double(const simdata::CLaneSimData&)>& value);
// The same with a mark of several bits per lane: `marks(lane)` evaluated in
// parallel, or `onOneThread` for every lane without calling `marks` on one
// thread. `marks` must only read.
std::vector<uint8_t> LaneMarksParallel(const char* dispatcher, const std::vector<simdata::CLaneSimData*>& lanes,
                                       const std::function<uint8_t(const simdata::CLaneSimData&)>& marks,
                                       uint8_t onOneThread);
// True while the dispatchers run their bodies on the task scheduler's
// threads (more than one thread), so a body may take its thread's TBBTLS.
bool ParallelDispatchActive();
// The 3D-model state of every pedestrian-category vehicle, then that of
// every pedestrian (through the subsystems' call).
void Handle3DModelStatesParallel(CNetwork& network);

// The number of states of the 3D model of `segment`: 0 without one (no
// segment, or no 3D model file). How many states a 3D model file holds is
// not read (no reader of its format here), so every 3D model counts as one
// of two states, which blink; kWalkingModelStates is the walking model's.
int Model3DStateCount(const CModel2D3DSegment* segment);
inline constexpr int kBlinkingModelStates = 2;
inline constexpr int kWalkingModelStates = 21;

// The 3D-model state of a pedestrian-category vehicle. `stateCount` is the
// number of states of its model (0 without a model), `distanceSinceStandstill`
// in m, `time` the simulation time in s, `resolution` steps per s. Speed not
// above 0: 0. No model: `current`. A 21-state model walks its states with the
// distance; any other model blinks between 1 and 2.
uint8_t PedestrianModelState(double speed, int stateCount, double distanceSinceStandstill, int32_t number,
                             double time, uint32_t resolution, uint8_t current);

}  // namespace zolvan::kernel
