#include "simdata/records/task_specific_data.h"

#include "simdata/records/report.h"
#include "simdata/records/scalable_memory.h"

#include <oneapi/tbb/concurrent_queue.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <thread>

namespace zolvan::kernel {
namespace {

// The queue frees what it still holds when the program ends: a thread's
// record gives its chain back when the record ends, which can be after the
// run drained the queue.
struct SpareQueue {
  tbb::concurrent_queue<TListeFahrzeuge*> chains;
  ~SpareQueue() {
    TListeFahrzeuge* chain = nullptr;
    while (chains.try_pop(chain)) scalableFreeChain(chain);
  }
};

tbb::concurrent_queue<TListeFahrzeuge*>& spareQueue() {
  static SpareQueue queue;
  return queue.chains;
}


std::atomic<int> gThreadCount{1};
std::atomic<uint64_t> gActiveGeneration{0};
std::atomic<uint64_t> gLastGeneration{0};

// The record the observer made for this thread, and the observer generation it belongs to.
thread_local TBBTLS* tRecord = nullptr;
thread_local uint64_t tGeneration = 0;

constexpr int kLineTlsEmpty = 27;

}  // namespace

void PrefillSpareNodeQueue(unsigned processors) {
  DrainSpareNodeQueue();
  if (processors == 0) processors = std::thread::hardware_concurrency();
  if (processors == 0) processors = 1;
  for (unsigned p = 0; p < processors; ++p) {
    TListeFahrzeuge* chain = nullptr;
    for (uint32_t i = 0; i < kSpareNodesPerProcessor; ++i) {
      auto* node = static_cast<TListeFahrzeuge*>(scalableCalloc(sizeof(TListeFahrzeuge)));
      if (!node) {
        reportOutOfMemory();
        break;
      }
      node->next = chain;
      chain = node;
    }
    if (chain) spareQueue().push(chain);
  }
}

void DrainSpareNodeQueue() {
  TListeFahrzeuge* chain = nullptr;
  while (spareQueue().try_pop(chain)) scalableFreeChain(chain);
}

std::string ReserveListeFahrzeuge_Report() {
  std::string text;
  auto& queue = spareQueue();
  for (auto it = queue.unsafe_begin(); it != queue.unsafe_end(); ++it) {
    const uint32_t count = VehicleList_Count(*it);
    const uint32_t bytes = count * static_cast<uint32_t>(sizeof(TListeFahrzeuge));
    const double perNode = count ? static_cast<double>(bytes) / count : 0.0;
    char line[96];
    std::snprintf(line, sizeof line, "ReserveListeFahrzeuge:  %6" PRIu32 "  %10" PRIu32 "  %6.1f\n", count, bytes,
                  perNode);
    text += line;
  }
  return text;
}

std::size_t SpareNodeQueueSize() {
  const auto size = spareQueue().unsafe_size();
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

void VehicleListReserveGuard::Acquire() {
  Release();
  TListeFahrzeuge* chain = nullptr;
  if (spareQueue().try_pop(chain)) chain_ = chain;
}

void VehicleListReserveGuard::Release() {
  if (chain_) spareQueue().push(chain_);
  chain_ = nullptr;
}

TaskSpecificData::TaskSpecificData() {
  TListeFahrzeuge* chain = nullptr;
  if (spareQueue().try_pop(chain)) spareChain_ = chain;
}

TaskSpecificData::~TaskSpecificData() {
  if (spareChain_) spareQueue().push(spareChain_);
}

void TaskSpecificData::ResizeLaneVector(std::size_t count) {
  laneVector_.resize(count);
  for (LaneCursor& cursor : laneVector_) cursor = LaneCursor{};
}

TBBTLS& TBBTLS::getTBBTLS() {
  static TBBTLS singleThreadRecord;
  if (gThreadCount.load(std::memory_order_relaxed) < 2) return singleThreadRecord;
  const uint64_t active = gActiveGeneration.load(std::memory_order_acquire);
  if (tRecord && active != 0 && tGeneration == active) return *tRecord;
  // No record from the observer (the thread never entered the observed
  // scheduler, or its record is gone): report, then give the thread a record
  // of its own that lives as long as the thread.
  kernelAssert("MultithreadingTLS", kLineTlsEmpty, "TBBTLS& TBBTLS::getTBBTLS()");
  thread_local TBBTLS ownRecord;
  return ownRecord;
}

bool allocateThreadLocalSlot(int threadCount) {
  gThreadCount.store(threadCount < 1 ? 1 : threadCount, std::memory_order_relaxed);
  return true;
}

bool releaseThreadLocalSlot() {
  gThreadCount.store(1, std::memory_order_relaxed);
  return true;
}

int configuredThreadCount() { return gThreadCount.load(std::memory_order_relaxed); }

TBBTaskObserver::TBBTaskObserver() : tbb::task_scheduler_observer() { activate(); }

TBBTaskObserver::TBBTaskObserver(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { activate(); }

void TBBTaskObserver::activate() {
  generation_ = ++gLastGeneration;
  gActiveGeneration.store(generation_, std::memory_order_release);
  observe(true);
}

TBBTaskObserver::~TBBTaskObserver() {
  observe(false);
  uint64_t expected = generation_;
  gActiveGeneration.compare_exchange_strong(expected, 0);
  tbb::spin_mutex::scoped_lock lock(setLock_);
  for (TBBTLS* record : records_) delete record;
  records_.clear();
}

void TBBTaskObserver::on_scheduler_entry(bool) {
  if (gThreadCount.load(std::memory_order_relaxed) < 2) return;
  if (tRecord && tGeneration == generation_) return;
  auto* record = new TBBTLS;
  {
    tbb::spin_mutex::scoped_lock lock(setLock_);
    records_.insert(record);
  }
  tRecord = record;
  tGeneration = generation_;
}

void TBBTaskObserver::on_scheduler_exit(bool) {
  // The record stays with the thread for its next entry; the observer frees it.
}

std::size_t TBBTaskObserver::recordCount() {
  tbb::spin_mutex::scoped_lock lock(setLock_);
  return records_.size();
}

}  // namespace zolvan::kernel
