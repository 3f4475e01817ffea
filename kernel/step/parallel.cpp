#include "kernel/step/parallel.h"

#include "core/exceptions.h"
#include "core/message_log.h"
#include "core/signal_events.h"
#include "core/static_signal.h"
#include "kernel/conflicts/priority_rules.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/step/clock.h"
#include "kernel/step/pending_sub_steps.h"
#include "kernel/step/rear_end.h"
#include "kernel/step/sub_steps.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_conflict_sim_data.h"
#include "simdata/lane_sim_data.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cwchar>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zolvan::kernel {
namespace {

constexpr int kLineEmptyWorkList = 75;
constexpr uint32_t kHilbertSide = 1u << 16;
constexpr std::size_t kGrainOne = 1;
constexpr std::size_t kLanesPerTask = 16;
constexpr int kWalkingCycle = 20;
constexpr int kWalkingPhaseOffset = 5;
constexpr double kBlinkNumberModulo = 10.0;
constexpr std::size_t kCacheLineBytes = 64;

// Parallel loops started so far: threads kept looking for the next one
// stop looking when it starts.
std::atomic<uint64_t> gLoopsStarted{0};

// States of RunBeside calls still held, by the caller or by the task it
// queued. A task whose work the caller took itself still waits in the
// arena's queue; the scheduler lets it end before it goes, or the task and
// the state it holds would never be freed (the task lives in memory the
// leak checker does not scan, so the state is reported lost at exit).
std::atomic<int> gBesideTasksQueued{0};

// A task that looks for the loop after `loop` (spinning, without touching
// memory) until it starts or `until` has passed: the thread that takes it
// stays awake for that loop instead of going to sleep, and a thread woken
// from sleep takes tens of microseconds to join a loop.
auto lookingForTheNextLoop(uint64_t loop, std::chrono::steady_clock::time_point until) {
  return [loop, until] {
    constexpr int kPausesPerLook = 16;
    while (gLoopsStarted.load(std::memory_order_relaxed) == loop && std::chrono::steady_clock::now() < until)
      for (int p = 0; p < kPausesPerLook; ++p) __builtin_ia32_pause();
  };
}

// The task scheduler of a run with more than one thread: an arena of the
// thread count, the observer that gives each of its threads its pools, and
// the global limit on parallelism.
class TBBTaskSchedulerInitWrapper {
 public:
  explicit TBBTaskSchedulerInitWrapper(int threads) : threads_(threads) {
    if (threads_ <= 1) return;
    if (!allocateThreadLocalSlot(threads_)) {
      ZUtils::PostAssertWithMessage(std::string("TlsAlloc failed"), "MultithreadingInitExit", 35,
                                    "TBBTaskSchedulerInitWrapper::TBBTaskSchedulerInitWrapper()");
      threads_ = 1;
      return;
    }
    control_ = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                     static_cast<std::size_t>(threads_));
    arena_ = std::make_unique<tbb::task_arena>(threads_);
    arena_->initialize();
    observer_ = std::make_unique<TBBTaskObserver>(*arena_);
    LogDebug(L"[Multithreading] Initializing TBB task scheduler using %d threads...", threads_);
  }
  ~TBBTaskSchedulerInitWrapper() {
    if (threads_ <= 1) return;
    if (waker_.joinable()) {
      {
        const std::lock_guard<std::mutex> lock(wakeMutex_);
        stopWaking_ = true;
      }
      wakeRequest_.notify_one();
      waker_.join();
    }
    // A queued task takes microseconds once a thread is free; the bound only
    // keeps a scheduler whose threads hang from holding up the exit.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (gBesideTasksQueued.load(std::memory_order_acquire) > 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    observer_.reset();
    arena_.reset();
    control_.reset();
    releaseThreadLocalSlot();
    LogDebug(L"[Multithreading] Terminating TBB task scheduler...%s", L"");
  }
  TBBTaskSchedulerInitWrapper(const TBBTaskSchedulerInitWrapper&) = delete;
  TBBTaskSchedulerInitWrapper& operator=(const TBBTaskSchedulerInitWrapper&) = delete;

  int threads() const { return threads_; }
  tbb::task_arena& arena() { return *arena_; }

  // Has a thread of its own hand the arena's other threads tasks that keep
  // them looking for the next loop for up to `upTo`: waking them costs that
  // thread, not the caller, tens of microseconds.
  void wakeAhead(std::chrono::microseconds upTo) {
    {
      const std::lock_guard<std::mutex> lock(wakeMutex_);
      wakeLoop_ = gLoopsStarted.load(std::memory_order_relaxed);
      wakeUntil_ = std::chrono::steady_clock::now() + upTo;
      wakeWanted_ = true;
      if (!waker_.joinable()) waker_ = std::thread([this] { wake(); });
    }
    wakeRequest_.notify_one();
  }

 private:
  void wake() {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    for (;;) {
      wakeRequest_.wait(lock, [this] { return wakeWanted_ || stopWaking_; });
      if (stopWaking_) return;
      wakeWanted_ = false;
      const uint64_t loop = wakeLoop_;
      const auto until = wakeUntil_;
      lock.unlock();
      for (int k = 1; k < threads_; ++k) arena_->enqueue(lookingForTheNextLoop(loop, until));
      lock.lock();
    }
  }

  int threads_;
  std::unique_ptr<tbb::global_control> control_;
  std::unique_ptr<tbb::task_arena> arena_;
  std::unique_ptr<TBBTaskObserver> observer_;
  std::thread waker_;  // started at the first wakeAhead
  std::mutex wakeMutex_;
  std::condition_variable wakeRequest_;
  bool wakeWanted_ = false;
  bool stopWaking_ = false;
  uint64_t wakeLoop_ = 0;
  std::chrono::steady_clock::time_point wakeUntil_;
};

// The scratch data of the threads of one parallel region: slot i belongs to
// the arena thread with index i and is made when that thread runs its first
// body. One per thread instead of one per task, because every task popping
// and pushing a spare chain on the shared queue made the threads queue up
// there; a body leaves nothing behind that the next one reads (the
// sequential path runs all bodies on one TaskSpecificData, too). The slots
// go at the region's end, which gives the chains back.
class PerThreadTaskData {
 public:
  explicit PerThreadTaskData(int threads) : slots_(static_cast<std::size_t>(std::max(threads, 1))) {}
  // Calls `body` with the calling thread's scratch data; a thread outside the
  // arena's slots (none should be) gets scratch data of its own.
  template <class Body>
  void with(Body&& body) {
    const int index = tbb::this_task_arena::current_thread_index();
    if (index < 0 || static_cast<std::size_t>(index) >= slots_.size()) {
      TaskSpecificData own;
      body(own);
      return;
    }
    std::optional<TaskSpecificData>& data = slots_[static_cast<std::size_t>(index)].data;
    if (!data) data.emplace();
    body(*data);
  }

 private:
  // Own cache line each, so the threads do not write to each other's lines.
  struct alignas(kCacheLineBytes) Slot {
    std::optional<TaskSpecificData> data;
  };
  std::vector<Slot> slots_;
};

struct WorkLists {
  std::vector<ParallelLink> links;
  std::vector<evaluation::TMessung*> measurements;
  std::vector<CPriorityRule*> priorityRules;
  std::vector<simdata::CLaneConflictSimData*> laneConflicts;
  // Which thread took which part of the link list in the interaction pass,
  // so the movement of the same step (split the same way, from the same
  // counts) gives each thread the links whose vehicles are in its cache.
  tbb::affinity_partitioner linkAffinity;
  // The cumulative counts were computed for the pass before the interaction
  // pass; only that pass changes the counts.
  bool countsCurrent = false;
};

std::unique_ptr<WorkLists> gWorkLists;
std::unique_ptr<TBBTaskSchedulerInitWrapper> gScheduler;
ZUtils::StaticSignal<Exit>::ConnectionHandle gExitConnection;

WorkLists& workLists() {
  if (!gWorkLists) {
    gWorkLists = std::make_unique<WorkLists>();
    if (!gExitConnection.isConnected())
      ZUtils::StaticSignal<Exit>::attach([](ZUtils::NullNotifyParam&) { ReleaseParallelResources(); },
                                         gExitConnection);
  }
  return *gWorkLists;
}

// Until when (steady clock ticks) WakeThreadsAhead asked the threads to
// look for the loop it awaits; 0 once that loop came.
std::atomic<int64_t> gLookUntil{0};

// Inside the arena, right after a loop: each of the other threads takes a
// task that looks for the next loop for up to `upTo` instead of going to
// sleep (the threads are awake, so handing the tasks out is cheap here).
void keepThreadsLooking(std::chrono::microseconds upTo) {
  if (upTo.count() <= 0) return;
  const uint64_t loop = gLoopsStarted.load(std::memory_order_relaxed);
  const auto until = std::chrono::steady_clock::now() + upTo;
  for (int k = 1; k < gScheduler->threads(); ++k) gScheduler->arena().enqueue(lookingForTheNextLoop(loop, until));
}

// Another loop that comes while the threads look for the awaited one ends
// their look: after it they look on.
void lookOnForTheAwaitedLoop() {
  const int64_t until = gLookUntil.load(std::memory_order_relaxed);
  if (until == 0) return;
  const auto left = std::chrono::steady_clock::duration(until) - std::chrono::steady_clock::now().time_since_epoch();
  if (left.count() > 0) keepThreadsLooking(std::chrono::duration_cast<std::chrono::microseconds>(left));
}

// Runs `parallel` in the scheduler's arena and rethrows a utility exception
// with the dispatcher's name and the thread count behind its full message
// (code, file and line included), keeping its code, file and line.
// Threads looking for an awaited loop look on after it.
[[noreturn]] void rethrowNamingTheDispatcher(const ZUtils::CZExceptions& error, const char* dispatcher) {
  wchar_t suffix[160];
  std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L"\nInternal error running %ls() with %d threads.",
                ZUtils::ZString(std::string(dispatcher)).ToWString().c_str(), gScheduler->threads());
  throw ZUtils::CZExceptions(error.GetFullMessage() + suffix, error.GetCode(), error.GetFile().ToNarrow(),
                             error.GetLine());
}

template <class Parallel>
void runParallel(const char* dispatcher, Parallel&& parallel) {
  gLoopsStarted.fetch_add(1, std::memory_order_relaxed);
  try {
    gScheduler->arena().execute([&] {
      parallel();
      lookOnForTheAwaitedLoop();
    });
  } catch (const ZUtils::CZExceptions& error) {
    rethrowNamingTheDispatcher(error, dispatcher);
  }
}

bool parallelRun() { return gScheduler && gScheduler->threads() > 1; }

EqualNumberOfVehiclesRange wholeLinkRange() { return EqualNumberOfVehiclesRange(ParallelLinkList()); }

// Whether the link work list holds a link besides its sentinel. A network
// of pedestrians alone has none: a region over no links would cost the
// caller a fork and a join and end the threads' look for the next loop,
// which then finds them asleep.
bool holdsLinks(const std::vector<ParallelLink>& links) { return links.size() > 1; }

using IndexedLaneWalk = std::function<void(std::size_t, simdata::CLaneSimData&)>;

// The walks an ActiveLaneWalksInOneRegion keeps; null while none lives.
std::vector<IndexedLaneWalk>* gKeptLaneWalks = nullptr;

// Runs `work` over `all`: on one thread with one scratch record, else split
// over the scheduler's threads, each with its own record for the region.
template <class Range, class Work, class Partitioner = const tbb::auto_partitioner>
void runWithTaskData(const char* dispatcher, const Range& all, Work work, Partitioner&& partitioner = {}) {
  if (!parallelRun()) {
    TaskSpecificData task;
    work(all, task);
    return;
  }
  PerThreadTaskData tasks(gScheduler->threads());
  auto body = [&](const Range& range) {
    tasks.with([&](TaskSpecificData& task) { work(range, task); });
  };
  runParallel(dispatcher, [&] { tbb::parallel_for(all, body, partitioner); });
}

}  // namespace

EqualNumberOfVehiclesRange::EqualNumberOfVehiclesRange(std::vector<ParallelLink>& links) : links_(&links) {
  if (links.empty()) {
    ZUtils::PostAssert("MultithreadingAction", kLineEmptyWorkList,
                       "EqualNumberOfVehiclesRange::EqualNumberOfVehiclesRange(std::vector<ParallelLink>&)");
    return;
  }
  end_ = links.size() - 1;
}

EqualNumberOfVehiclesRange::EqualNumberOfVehiclesRange(EqualNumberOfVehiclesRange& other, tbb::split)
    : links_(other.links_), end_(other.end_) {
  const double first = cumulativeAt(other.begin_);
  const double middle = first + (cumulativeAt(other.end_) - first) * 0.5;
  const auto from = links_->begin() + static_cast<std::ptrdiff_t>(other.begin_);
  const auto to = links_->begin() + static_cast<std::ptrdiff_t>(other.end_);
  const auto at = std::lower_bound(from, to, middle,
                                   [](const ParallelLink& entry, double m) { return entry.cumulative < m; });
  std::size_t split = static_cast<std::size_t>(at - links_->begin());
  if (split == other.end_) split = other.end_ - 1;
  begin_ = split;
  other.end_ = split;
}

bool EqualNumberOfVehiclesRange::is_divisible() const {
  return end_ >= begin_ + 2 && cumulativeAt(end_) - cumulativeAt(begin_) > kMaxVehiclesPerUnsplitRange;
}

void RecomputeCumulativeCounts(std::vector<ParallelLink>& links) {
  // A running sum: every step on one thread, over thousands of links.
  uint32_t sum = 0;
  for (ParallelLink& entry : links) {
    entry.cumulative = sum;
    sum += entry.count;
  }
}

uint64_t HilbertIndex(uint32_t x, uint32_t y) {
  // The classic walk down the quadrants: at each level the quadrant's place
  // on the curve, then the point turned into the quadrant's own frame.
  uint64_t index = 0;
  for (uint32_t half = kHilbertSide / 2; half > 0; half /= 2) {
    const uint32_t right = (x & half) ? 1 : 0;
    const uint32_t up = (y & half) ? 1 : 0;
    index += static_cast<uint64_t>(half) * half * ((3 * right) ^ up);
    if (up == 0) {
      if (right == 1) {
        x = kHilbertSide - 1 - x;
        y = kHilbertSide - 1 - y;
      }
      std::swap(x, y);
    }
  }
  return index;
}

void OrderLinksAlongHilbertCurve(std::vector<ParallelLink>& links) {
  // A link's place is its middle: a link and the connectors at its ends
  // lie close together, and so do the links of one junction.
  std::vector<CWorldPoint> middles;
  middles.reserve(links.size());
  for (const ParallelLink& entry : links) {
    const CPolyLineSegmentList& line = entry.link->GetPolyLineSegmentList();
    middles.push_back(line.GoForward2D(line.GetLength2D() * 0.5));
  }
  if (middles.empty()) return;
  double minX = middles.front().x, maxX = minX, minY = middles.front().y, maxY = minY;
  for (const CWorldPoint& p : middles) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // One scale for both axes keeps the cells square.
  const double extent = std::max({maxX - minX, maxY - minY, 1.0});
  const double scale = (kHilbertSide - 1) / extent;
  auto cell = [scale](double value, double low) -> uint32_t {
    const double c = std::floor((value - low) * scale);
    if (!(c > 0.0)) return 0;  // also what coordinates that are not finite give
    return c < kHilbertSide - 1 ? static_cast<uint32_t>(c) : kHilbertSide - 1;
  };
  std::vector<std::pair<uint64_t, std::size_t>> keys;
  keys.reserve(links.size());
  for (std::size_t i = 0; i < links.size(); ++i)
    keys.emplace_back(HilbertIndex(cell(middles[i].x, minX), cell(middles[i].y, minY)), i);
  // Ties keep the manager's order, so the list is the same in every run.
  std::sort(keys.begin(), keys.end());
  std::vector<ParallelLink> ordered;
  ordered.reserve(links.size());
  for (const auto& key : keys) ordered.push_back(links[key.second]);
  links.swap(ordered);
}

std::vector<ParallelLink>& ParallelLinkList() { return workLists().links; }
std::vector<evaluation::TMessung*>& ParallelMeasurementList() { return workLists().measurements; }
std::vector<CPriorityRule*>& ParallelPriorityRuleList() { return workLists().priorityRules; }
std::vector<simdata::CLaneConflictSimData*>& ParallelLaneConflictList() { return workLists().laneConflicts; }

void PrepareParallelWorkLists(CNetwork& network) {
  WorkLists& lists = workLists();
  lists.countsCurrent = false;
  lists.links.clear();
  for (CLink& link : network.GetLinkManager()) lists.links.push_back({&link, 1, 0});
  LogDebug(L"[Multithreading] Operating on %u links...", static_cast<uint32_t>(lists.links.size()));
  OrderLinksAlongHilbertCurve(lists.links);
  lists.links.push_back({nullptr, 1, 0});
  lists.measurements.clear();
  // In number order, so every thread count sees the same list.
  if (GetSubStepCalls().collectMeasurements) GetSubStepCalls().collectMeasurements(lists.measurements);
  LogDebug(L"[Multithreading] Operating on %u measurements...", static_cast<uint32_t>(lists.measurements.size()));
  lists.priorityRules.clear();
  for (CPriorityRule& rule : network.GetManager<CPriorityRule>()) lists.priorityRules.push_back(&rule);
  LogDebug(L"[Multithreading] Operating on %u priority trees...", static_cast<uint32_t>(lists.priorityRules.size()));
  lists.laneConflicts.clear();
  for (CConflictArea& area : network.GetManager<CConflictArea>()) {
    if (area.GetStatus() == ConflictAreaStatusPassive) continue;
    for (const auto& conflict : area.laneConflicts)
      if (auto* record = conflict->GetSimDataAs<simdata::CLaneConflictSimData>()) lists.laneConflicts.push_back(record);
  }
  LogDebug(L"[Multithreading] Operating on %u lane conflicts...", static_cast<uint32_t>(lists.laneConflicts.size()));
}

int GetNumberOfThreads(const CNetwork& network) {
  const CSimulation& simulation = network.GetSimulation();
  const int threads = simulation.useAllCores ? tbb::info::default_concurrency() : static_cast<int>(simulation.numCores);
  return std::max(threads, 1);
}

int BesideTasksQueued() { return gBesideTasksQueued.load(std::memory_order_acquire); }

uint64_t ParallelLoopsStarted() { return gLoopsStarted.load(std::memory_order_relaxed); }

int CurrentThreadCount() { return gScheduler ? gScheduler->threads() : 1; }

void EnsureTaskScheduler() {
  if (gScheduler) return;
  const CNetwork* network = GetGlobalNetwork();
  gScheduler = std::make_unique<TBBTaskSchedulerInitWrapper>(network ? GetNumberOfThreads(*network) : 1);
}

void ReleaseParallelResources() {
  gScheduler.reset();
  gWorkLists.reset();
}

void ForEachLinkBeforeInteractionParallel(const char* dispatcher, void (*body)(CLink& link)) {
  std::vector<ParallelLink>& links = ParallelLinkList();
  if (links.empty() || !body) return;
  RecomputeCumulativeCounts(links);
  workLists().countsCurrent = true;
  auto linksOf = [body](const EqualNumberOfVehiclesRange& range) {
    for (std::size_t i = range.begin(); i < range.end(); ++i) body(*range.links()[i].link);
  };
  if (!parallelRun()) return linksOf(wholeLinkRange());
  if (!holdsLinks(links)) return;
  runParallel(dispatcher, [&] { tbb::parallel_for(wholeLinkRange(), linksOf, workLists().linkAffinity); });
}

void BerechneAlleStreckenParallel(CNetwork&) {
  std::vector<ParallelLink>& links = ParallelLinkList();
  if (links.empty()) return;
  if (!workLists().countsCurrent) RecomputeCumulativeCounts(links);
  workLists().countsCurrent = false;
  if (!holdsLinks(links)) return;
  auto linksOf = [](const EqualNumberOfVehiclesRange& range, TaskSpecificData& task) {
    for (std::size_t i = range.begin(); i < range.end(); ++i) {
      ParallelLink& entry = range.links()[i];
      uint32_t count = 0;
      BerechneStrecke(*entry.link, task, count);
      entry.count = count;
    }
  };
  runWithTaskData("BerechneAlleStreckenParallel", wholeLinkRange(), linksOf, workLists().linkAffinity);
}

void HandleAllMoveVehiclesOnLinksParallel(LinkBodyWithTask moveVehiclesOnLink) {
  if (!holdsLinks(ParallelLinkList()) || !moveVehiclesOnLink) return;
  auto linksOf = [moveVehiclesOnLink](const EqualNumberOfVehiclesRange& range, TaskSpecificData& task) {
    for (std::size_t i = range.begin(); i < range.end(); ++i) moveVehiclesOnLink(*range.links()[i].link, task);
  };
  runWithTaskData("HandleAllMoveVehiclesOnLinksParallel", wholeLinkRange(), linksOf, workLists().linkAffinity);
}

void HandleAllRearEndCoordinatesOnLinksParallel(CNetwork&) {
  // Only lanes that hold vehicles have rear ends to lay out, and each lane
  // writes only its own vehicles' records, so the lanes go in any order.
  ForEachActiveLaneParallel("HandleAllRearEndCoordinatesOnLinksParallel", RearEndCoordinatesOnLane);
}

void HandleAllMeasurementsParallel() {
  std::vector<evaluation::TMessung*>& list = ParallelMeasurementList();
  const auto measure = GetSubStepCalls().measure;
  if (list.empty() || !measure) return;
  auto body = [&list, measure](const tbb::blocked_range<unsigned>& range) {
    for (unsigned i = range.begin(); i < range.end(); ++i) measure(*list[i]);
  };
  const tbb::blocked_range<unsigned> all(0, static_cast<unsigned>(list.size()), kGrainOne);
  if (!parallelRun()) return body(all);
  runParallel("HandleAllMeasurementsParallel", [&] { tbb::parallel_for(all, body, tbb::auto_partitioner()); });
}

void HandleAllPrioTreesParallel() {
  std::vector<CPriorityRule*>& list = ParallelPriorityRuleList();
  if (list.empty()) return;
  auto rulesOf = [&list](const tbb::blocked_range<unsigned>& range, TaskSpecificData& task) {
    for (unsigned i = range.begin(); i < range.end(); ++i) EvaluatePriorityRule(*list[i], task);
  };
  const tbb::blocked_range<unsigned> all(0, static_cast<unsigned>(list.size()), kGrainOne);
  runWithTaskData("HandleAllPrioTreesParallel", all, rulesOf);
}

void HandleAllLaneConflictsParallel(const LaneConflictBody& laneConflictBody) {
  std::vector<simdata::CLaneConflictSimData*>& list = ParallelLaneConflictList();
  if (list.empty() || !laneConflictBody) return;
  auto conflictsOf = [&](const tbb::blocked_range<unsigned>& range, TaskSpecificData& task) {
    for (unsigned i = range.begin(); i < range.end(); ++i) laneConflictBody(*list[i], task);
  };
  const tbb::blocked_range<unsigned> all(0, static_cast<unsigned>(list.size()), kGrainOne);
  if (!parallelRun() || !gKeptLaneWalks || gKeptLaneWalks->empty()) {
    runWithTaskData("HandleAllLaneConflictsParallel", all, conflictsOf);
    return;
  }
  // The walks kept for one region go along with the conflicts: one fork and
  // one join for both instead of a region each.
  const std::vector<IndexedLaneWalk> walks = std::move(*gKeptLaneWalks);
  gKeptLaneWalks->clear();
  const std::vector<simdata::CLaneSimData*> lanes = ActiveLanesInOrder();
  PerThreadTaskData tasks(gScheduler->threads());
  auto conflicts = [&](const tbb::blocked_range<unsigned>& range) {
    tasks.with([&](TaskSpecificData& task) { conflictsOf(range, task); });
  };
  auto lanesOf = [&](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t i = range.begin(); i < range.end(); ++i)
      for (const IndexedLaneWalk& walk : walks) walk(i, *lanes[i]);
  };
  runParallel("HandleAllLaneConflictsParallel", [&] {
    tbb::parallel_invoke(
        [&] { tbb::parallel_for(all, conflicts, tbb::auto_partitioner()); },
        [&] {
          tbb::parallel_for(tbb::blocked_range<std::size_t>(0, lanes.size(), kLanesPerTask), lanesOf,
                            tbb::auto_partitioner());
        });
  });
}

void ForEachIndexParallel(const char* dispatcher, std::size_t count, std::size_t grain,
                          const std::function<void(std::size_t)>& body) {
  if (count == 0 || !body) return;
  auto range = [&body](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i) body(i);
  };
  const tbb::blocked_range<std::size_t> all(0, count, std::max<std::size_t>(grain, 1));
  if (!parallelRun()) return range(all);
  runParallel(dispatcher, [&] { tbb::parallel_for(all, range, tbb::auto_partitioner()); });
}

void WakeThreadsAhead(std::chrono::microseconds upTo) {
  if (!parallelRun() || upTo.count() <= 0) return;
  gLookUntil.store((std::chrono::steady_clock::now() + upTo).time_since_epoch().count(), std::memory_order_relaxed);
  gScheduler->wakeAhead(upTo);
}

void ForEachIndexParallel(const char* dispatcher, std::size_t count, std::size_t grain,
                          const std::function<void(std::size_t)>& body, std::chrono::microseconds keepLooking) {
  if (count == 0 || !body) return;
  auto range = [&body](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i) body(i);
  };
  const tbb::blocked_range<std::size_t> all(0, count, std::max<std::size_t>(grain, 1));
  if (!parallelRun()) return range(all);
  // The loop a look was awaiting, if any, has come.
  gLookUntil.store(0, std::memory_order_relaxed);
  runParallel(dispatcher, [&] {
    tbb::parallel_for(all, range, tbb::auto_partitioner());
    keepThreadsLooking(keepLooking);
  });
}

void RunBeside(const char* dispatcher, const std::function<void()>& beside, const std::function<void()>& own) {
  if (!parallelRun() || !beside) {
    if (own) own();
    if (beside) beside();
    return;
  }
  // Whoever claims `beside` first runs it: a thread of the arena, or the
  // caller once its own work is done. The task may run long after this
  // returns (claimed by the caller), so what it reads is shared and owned.
  enum : int { kFree, kTaken, kDone };
  struct Beside {
    Beside() { gBesideTasksQueued.fetch_add(1, std::memory_order_relaxed); }
    ~Beside() { gBesideTasksQueued.fetch_sub(1, std::memory_order_release); }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;
    std::atomic<int> state{kFree};
    const std::function<void()>* work = nullptr;
    std::exception_ptr error;
  };
  auto shared = std::make_shared<Beside>();
  shared->work = &beside;
  // Threads looking for the next loop end their look and take the task;
  // whoever runs it has them look on for an awaited loop.
  gLoopsStarted.fetch_add(1, std::memory_order_relaxed);
  gScheduler->arena().enqueue([shared] {
    int expected = kFree;
    if (shared->state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
      try {
        (*shared->work)();
      } catch (...) {
        shared->error = std::current_exception();
      }
      // Before it is done, while the caller still waits and the scheduler lives.
      lookOnForTheAwaitedLoop();
      shared->state.store(kDone, std::memory_order_release);
    }
  });
  std::exception_ptr ownError;
  try {
    if (own) own();
  } catch (...) {
    ownError = std::current_exception();
  }
  int expected = kFree;
  if (shared->state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) {
    shared->work = nullptr;
    lookOnForTheAwaitedLoop();
    if (ownError) std::rethrow_exception(ownError);
    try {
      beside();
    } catch (const ZUtils::CZExceptions& error) {
      rethrowNamingTheDispatcher(error, dispatcher);
    }
    return;
  }
  // Another thread runs it: mostly a matter of microseconds, so spin, then
  // let others have the core.
  constexpr int kSpinsBeforeYielding = 1 << 12;
  int spins = 0;
  while (shared->state.load(std::memory_order_acquire) != kDone) {
    if (spins < kSpinsBeforeYielding) {
      ++spins;
      __builtin_ia32_pause();
    } else {
      std::this_thread::yield();
    }
  }
  if (ownError) std::rethrow_exception(ownError);
  if (shared->error) {
    try {
      std::rethrow_exception(shared->error);
    } catch (const ZUtils::CZExceptions& error) {
      rethrowNamingTheDispatcher(error, dispatcher);
    }
  }
}

std::vector<simdata::CLaneSimData*> ActiveLanesInOrder() {
  // Several passes of a step take the list; sized like the last one, the
  // vector is allocated once instead of growing in steps.
  static std::size_t lastCount = 0;
  std::vector<simdata::CLaneSimData*> lanes;
  lanes.reserve(lastCount);
  for (ActiveLaneNode* node = activeLanesHead(); node; node = node->next)
    if (node->lane) lanes.push_back(node->lane);
  lastCount = lanes.size();
  return lanes;
}

double MaxOverActiveLanesParallel(const char* dispatcher, double floor,
                                  const std::function<double(const simdata::CLaneSimData&)>& value) {
  if (!value) return floor;
  double highest = floor;
  if (!parallelRun()) {
    for (ActiveLaneNode* node = activeLanesHead(); node; node = node->next)
      if (node->lane) highest = std::max(highest, value(*node->lane));
    return highest;
  }
  const std::vector<simdata::CLaneSimData*> lanes = ActiveLanesInOrder();
  auto range = [&](const tbb::blocked_range<std::size_t>& r, double running) {
    for (std::size_t i = r.begin(); i < r.end(); ++i) running = std::max(running, value(*lanes[i]));
    return running;
  };
  runParallel(dispatcher, [&] {
    highest = tbb::parallel_reduce(tbb::blocked_range<std::size_t>(0, lanes.size(), kLanesPerTask), floor, range,
                                   [](double a, double b) { return std::max(a, b); }, tbb::auto_partitioner());
  });
  return highest;
}

namespace {


// Runs `walk` over the active lanes now, or keeps it for the region.
void walkActiveLanes(const char* dispatcher, IndexedLaneWalk walk) {
  if (!parallelRun()) {
    std::size_t index = 0;
    for (ActiveLaneNode* node = activeLanesHead(); node; node = node->next)
      if (node->lane) walk(index++, *node->lane);
    return;
  }
  if (gKeptLaneWalks) {
    gKeptLaneWalks->push_back(std::move(walk));
    return;
  }
  const std::vector<simdata::CLaneSimData*> lanes = ActiveLanesInOrder();
  ForEachIndexParallel(dispatcher, lanes.size(), kLanesPerTask, [&](std::size_t i) { walk(i, *lanes[i]); });
}

}  // namespace

ActiveLaneWalksInOneRegion::ActiveLaneWalksInOneRegion() {
  if (gKeptLaneWalks) {
    ZUtils::PostAssert("MultithreadingAction", __LINE__, "ActiveLaneWalksInOneRegion::ActiveLaneWalksInOneRegion()");
    return;
  }
  gKeptLaneWalks = new std::vector<IndexedLaneWalk>();
}

ActiveLaneWalksInOneRegion::~ActiveLaneWalksInOneRegion() {
  delete gKeptLaneWalks;
  gKeptLaneWalks = nullptr;
}

void ActiveLaneWalksInOneRegion::Run() {
  if (!gKeptLaneWalks) return;
  std::vector<IndexedLaneWalk> walks = std::move(*gKeptLaneWalks);
  gKeptLaneWalks->clear();
  if (walks.empty()) return;
  const std::vector<simdata::CLaneSimData*> lanes = ActiveLanesInOrder();
  ForEachIndexParallel("ActiveLaneWalksInOneRegion", lanes.size(), kLanesPerTask, [&](std::size_t i) {
    for (const IndexedLaneWalk& walk : walks) walk(i, *lanes[i]);
  });
}

void ForEachActiveLaneIndexedParallel(const char* dispatcher,
                                      const std::function<void(std::size_t, simdata::CLaneSimData&)>& body) {
  if (body) walkActiveLanes(dispatcher, body);
}

void ForEachActiveLaneParallel(const char* dispatcher, const std::function<void(simdata::CLaneSimData&)>& body) {
  if (body) walkActiveLanes(dispatcher, [body](std::size_t, simdata::CLaneSimData& lane) { body(lane); });
}

std::vector<uint8_t> LanesMarkedParallel(const char* dispatcher, const std::vector<simdata::CLaneSimData*>& lanes,
                                         const std::function<bool(const simdata::CLaneSimData&)>& due) {
  if (!due) return std::vector<uint8_t>(lanes.size(), 1);
  return LaneMarksParallel(
      dispatcher, lanes, [&due](const simdata::CLaneSimData& lane) -> uint8_t { return due(lane) ? 1 : 0; }, 1);
}

std::vector<uint8_t> LaneMarksParallel(const char* dispatcher, const std::vector<simdata::CLaneSimData*>& lanes,
                                       const std::function<uint8_t(const simdata::CLaneSimData&)>& marks,
                                       uint8_t onOneThread) {
  if (!parallelRun() || !marks) return std::vector<uint8_t>(lanes.size(), onOneThread);
  std::vector<uint8_t> result(lanes.size(), 0);
  ForEachIndexParallel(dispatcher, lanes.size(), kLanesPerTask, [&](std::size_t i) { result[i] = marks(*lanes[i]); });
  return result;
}

bool ParallelDispatchActive() { return parallelRun(); }

uint8_t PedestrianModelState(double speed, int stateCount, double distanceSinceStandstill, int32_t number,
                             double time, uint32_t resolution, uint8_t current) {
  if (!(speed > 0.0)) return 0;
  if (stateCount <= 0) return current;
  if (stateCount == kWalkingModelStates) {
    const double distance = std::max(distanceSinceStandstill, 0.0);
    const auto step = static_cast<int64_t>(std::trunc(kWalkingCycle * distance));
    return static_cast<uint8_t>((step + kWalkingPhaseOffset) % kWalkingCycle + 1);
  }
  // Blinking: the share (number mod 10) / 10 is a floating-point value, so
  // the pedestrians blink out of phase.
  const double share = std::fmod(static_cast<double>(number), kBlinkNumberModulo) / kBlinkNumberModulo;
  const double t = (share + time) * 2.0 + resolution / 3.0;
  const auto whole = static_cast<int64_t>(std::trunc(t));
  return whole % 2 != 0 ? 2 : 1;
}

int Model3DStateCount(const CModel2D3DSegment* segment) {
  return segment && segment->Has3DModel() ? kBlinkingModelStates : 0;
}

void Handle3DModelStatesParallel(CNetwork& network) {
  // Each vehicle writes only its own record, so the lanes go in parallel.
  // The time is read here: the walk may run later in the step's region.
  const double time = run::SimulationSecond();
  const uint32_t resolution = network.GetSimulation().simRes;
  ForEachActiveLaneParallel("Handle3DModelStatesParallel", [time, resolution](simdata::CLaneSimData& lane) {
    for (TFahrzeug* e = lane.head()->next; e && !e->isSentinel(); e = e->next) {
      if (e->kind != kKindPedestrian || !e->simVehicle) continue;
      TSimFahrzeug& record = *e->simVehicle;
      const CModel2D3DSegment* first =
          record.model && !record.model->GetSegments().empty() ? &record.model->GetSegments().front() : nullptr;
      record.state3D = PedestrianModelState(record.speed, Model3DStateCount(first), record.distanceSinceStandstill,
                                            e->number, time, resolution, record.state3D);
    }
  });
  if (const auto pedestrianStates = GetSubStepCalls().pedestrianModelStates) pedestrianStates(network);
}

}  // namespace zolvan::kernel
