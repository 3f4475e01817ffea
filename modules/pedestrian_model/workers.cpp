#include "modules/pedestrian_model/workers.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <system_error>

namespace zolvan::pedestrian_model {

namespace {

// How long a thread looks for the next loop (or the calling thread for the
// others to finish) before it sleeps, between advances and within one (see
// Workers::lookLonger).
constexpr std::chrono::nanoseconds kLookBetween = std::chrono::microseconds(5);
constexpr std::chrono::nanoseconds kLookWithin = std::chrono::microseconds(100);

// Sleeps while *word holds `expected` (or until a wake-up or a signal).
void sleepWhile(const std::atomic<uint32_t>& word, uint32_t expected) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

// Wakes up to `count` of the threads asleep on word.
void wake(std::atomic<uint32_t>& word, int count) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// How many sleepers a ring wakes, and each of them on waking: the wake-ups
// spread like a tree over the threads instead of all costing the ringing
// thread (a wake-up of a thread on an idle core is an interrupt to that
// core, several microseconds each, and the ringing thread is the one that
// the loop waits for).
constexpr int kWakeFanOut = 2;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

inline uint32_t loopOf(uint64_t state) { return static_cast<uint32_t>(state >> 32); }

}  // namespace

Workers::Workers(int threads) : threads_(std::max(threads, 1)), blocks_(new Block[std::max(threads, 1)]) {}

Workers::~Workers() {
  stop_.store(true, std::memory_order_seq_cst);
  ring();
  for (std::thread& t : pool_) t.join();
}

void Workers::start() {
  // A thread that starts late still joins the loop about to open (unless
  // it is closed by then): what it waits for is the loop after this one.
  const uint32_t before = loopOf(state_.load(std::memory_order_relaxed));
  pool_.reserve(static_cast<std::size_t>(threads_ - 1));
  for (int slot = 1; slot < threads_; ++slot) {
    try {
      pool_.emplace_back([this, slot, before] { work(slot, before); });
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: the loops make do with fewer
    }
  }
}

void Workers::run(std::size_t n, std::size_t grain, Call call, const void* body) {
  if (n == 0) return;
  if (threads_ <= 1 || running_.exchange(true, std::memory_order_acquire)) {
    call(body, 0, n, 0);
    return;
  }
  struct Done {
    std::atomic<bool>& running;
    ~Done() { running.store(false, std::memory_order_release); }
  } done{running_};
  if (pool_.empty()) start();
  grain_ = std::max<std::size_t>(grain, 1);
  call_ = call;
  body_ = body;
  error_ = nullptr;
  const auto slots = static_cast<std::size_t>(threads_);
  for (std::size_t s = 0; s < slots; ++s) {
    blocks_[s].next.store(n * s / slots, std::memory_order_relaxed);
    blocks_[s].end = n * (s + 1) / slots;
  }
  // Open the loop: the threads may join it from now on.
  const uint64_t loop = (static_cast<uint64_t>(loopOf(state_.load(std::memory_order_relaxed)) + 1)) << 32;
  const uint32_t finished = finished_.load(std::memory_order_seq_cst);
  state_.store(loop, std::memory_order_seq_cst);
  ring();
  takeRanges(0);
  // Every range is taken: no thread joins any more; wait for those in it
  // (the last of them counts finished_ once the loop is closed).
  uint64_t state = state_.fetch_or(kClosed, std::memory_order_seq_cst);
  const auto since = std::chrono::steady_clock::now();
  for (int spins = 0; (state & kCountMask) != 0; ++spins) {
    if (spins % 64 != 63 || std::chrono::steady_clock::now() - since < look()) {
      relax();
    } else {
      // A thread that leaves after this store sees it and wakes this one;
      // one that left before changed finished_, so the sleep ends at once.
      ownerSleeps_.store(true, std::memory_order_seq_cst);
      if ((state_.load(std::memory_order_seq_cst) & kCountMask) != 0) sleepWhile(finished_, finished);
      ownerSleeps_.store(false, std::memory_order_relaxed);
    }
    state = state_.load(std::memory_order_acquire);
  }
  if (error_) std::rethrow_exception(error_);
}

void Workers::lookLonger(bool longer) {
  lookNs_.store((longer ? kLookWithin : kLookBetween).count(), std::memory_order_relaxed);
}

std::chrono::nanoseconds Workers::look() const {
  return std::chrono::nanoseconds(lookNs_.load(std::memory_order_relaxed));
}

void Workers::ring() {
  bell_.fetch_add(1, std::memory_order_seq_cst);
  // A thread that counted itself a sleeper after this load sees the new
  // bell before it sleeps (both are sequentially consistent).
  if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
  wake(bell_, kWakeFanOut);
}

void Workers::leave() {
  const uint64_t before = state_.fetch_sub(1, std::memory_order_seq_cst);
  if ((before & kClosed) == 0 || (before & kCountMask) != 1) return;
  finished_.fetch_add(1, std::memory_order_seq_cst);
  if (ownerSleeps_.load(std::memory_order_seq_cst)) wake(finished_, 1);
}

int Workers::threadsThatWorked() const {
  int count = 0;
  for (int s = 0; s < threads_; ++s) count += blocks_[s].worked ? 1 : 0;
  return count;
}

void Workers::takeRanges(int slot) {
  const std::size_t grain = grain_;
  bool worked = false;
  // Its own block first, then the others' from the next slot on.
  for (int k = 0; k < threads_; ++k) {
    Block& block = blocks_[(slot + k) % threads_];
    // A block already taken is only read: an exchange on its line would
    // take the line from the threads still taking from it.
    if (block.next.load(std::memory_order_relaxed) >= block.end) continue;
    for (;;) {
      const std::size_t begin = block.next.fetch_add(grain, std::memory_order_relaxed);
      if (begin >= block.end) break;
      const std::size_t end = std::min(block.end, begin + grain);
      worked = true;
      try {
        call_(body_, begin, end, slot);
      } catch (...) {
        const std::lock_guard lock(errorMutex_);
        if (!error_) error_ = std::current_exception();
      }
    }
  }
  // Once, not per range: the line is the one the others take ranges from.
  if (worked && !blocks_[slot].worked) blocks_[slot].worked = true;
}

void Workers::work(int slot, uint32_t lastLoop) {
  auto lookedSince = std::chrono::steady_clock::now();
  for (int spins = 0;; ++spins) {
    const uint32_t heard = bell_.load(std::memory_order_seq_cst);
    if (stop_.load(std::memory_order_seq_cst)) return;
    uint64_t state = state_.load(std::memory_order_seq_cst);
    if (loopOf(state) != lastLoop) {
      lastLoop = loopOf(state);
      // Join the loop unless it is closed; a loop opened meanwhile is
      // joined instead.
      while ((state & kClosed) == 0 && loopOf(state) == lastLoop) {
        if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
          takeRanges(slot);
          leave();
          break;
        }
      }
      spins = 0;
      lookedSince = std::chrono::steady_clock::now();
      continue;
    }
    if (spins % 64 != 63 || std::chrono::steady_clock::now() - lookedSince < look()) {
      relax();
      continue;
    }
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    if (bell_.load(std::memory_order_seq_cst) == heard) sleepWhile(bell_, heard);
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
    // Woken by a ring: wake the next ones. Every thread asleep when the
    // bell rang is woken so: a wake-up that finds nobody asleep means that
    // none is left (one that lies down after the ring sees the new bell and
    // does not sleep), and each one that wakes somebody wakes more.
    if (bell_.load(std::memory_order_seq_cst) != heard && sleepers_.load(std::memory_order_seq_cst) != 0) {
      wake(bell_, kWakeFanOut);
    }
    spins = 0;
    lookedSince = std::chrono::steady_clock::now();
  }
}

}  // namespace zolvan::pedestrian_model
