#pragma once
// The threads one model instance works on: the calling thread and threads
// of the instance's own, started at the first loop that shares out work and
// joined when the instance is destroyed.
//
// The simulator unloads a copy of this library right after its last call
// returns. A loop therefore returns only once every thread that took part
// has left it, and the threads themselves end before the instance does (the
// instance is destroyed when the library is unloaded): no thread runs the
// library's code once it is gone. A pool shared with the simulator (its
// threading library's, for one) could not promise that: its threads would
// still be finishing the last loop's tasks, which are the library's code,
// when the simulator already saw the loop end.
//
// One loop runs at a time (an instance is called from one thread at a
// time). Between loops the threads look for the next one for a few
// microseconds, then sleep until it comes; the calling thread, once its
// ranges are done, waits for the others in the same way. On a busy machine
// a thread that spins takes the core from one that works (of this loop or
// of another program), so the look is short and the sleep cheap to end.
//
// They sleep on the kernel's futex, directly on the words they watch: not on
// an atomic's wait, since the standard library keeps the table of an
// atomic's waiters in a static of an inline function, which the linker makes
// one object for the whole process; a library that defines such an object is
// never unloaded, so the first copy loaded in a process would keep its
// instance and its threads until the process ends. (A condition variable
// would do too, at the cost of a mutex taken by every wake-up.)

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zolvan::pedestrian_model {

class Workers {
 public:
  // `threads` in all, the calling thread included (at least 1).
  explicit Workers(int threads);
  // Stops and joins the threads.
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int threads() const { return threads_; }

  // While an advance runs its loops follow each other closely, but the
  // threads leave a loop at different times (the last ranges end when they
  // end): a look of a few microseconds would put most of them to sleep at
  // every loop and make every loop pay for waking them. So within an
  // advance they look longer; between advances (while the simulator does
  // its own work) briefly. Any thread may call it at any time.
  void lookLonger(bool longer);
  // Wakes the threads asleep so that they look for the next loop (as long
  // as lookLonger says): a thread woken only when a loop opens joins it
  // tens of microseconds late, so a caller that knows a loop is coming
  // after some work of its own rings ahead of it.
  void wakeAhead() { ring(); }
  // How many threads have run a range of a loop so far (read between
  // loops).
  int threadsThatWorked() const;

  // Calls body(begin, end, slot) for consecutive ranges of at most `grain`
  // indices that together cover [0, n) once, on the calling thread (slot 0)
  // and the others (slots 1 to threads() - 1), each range on one thread.
  // Each slot has a block of [0, n) of its own (the same in every loop of
  // the same n, so that a thread finds the data of its last loop in its
  // cache) and then takes ranges of the blocks of those that lag behind.
  // Returns when every range is done and every other thread has left the
  // loop. The first exception a body throws is thrown here once the loop
  // has ended. A loop started from inside a body runs on its thread alone.
  template <typename Body>
  void forRanges(std::size_t n, std::size_t grain, const Body& body) {
    run(n, grain,
        [](const void* b, std::size_t begin, std::size_t end, int slot) {
          (*static_cast<const Body*>(b))(begin, end, slot);
        },
        &body);
  }

 private:
  using Call = void (*)(const void* body, std::size_t begin, std::size_t end, int slot);

  void run(std::size_t n, std::size_t grain, Call call, const void* body);
  std::chrono::nanoseconds look() const;
  void start();
  // lastLoop: the loop before the first one the thread may join.
  void work(int slot, uint32_t lastLoop);
  void takeRanges(int slot);
  // Rings the bell and wakes the sleepers.
  void ring();
  // Leaves the loop a thread joined; the last to leave a closed loop wakes
  // the calling thread.
  void leave();

  // The loop's state in one word: which loop (upper 32 bits), whether it
  // takes no more threads (kClosed), and how many other threads are in it.
  static constexpr uint64_t kClosed = uint64_t{1} << 31;
  static constexpr uint64_t kCountMask = kClosed - 1;

  const int threads_;
  std::vector<std::thread> pool_;
  std::atomic<bool> running_{false};  // a loop runs (one started inside it runs alone)
  std::atomic<int64_t> lookNs_{5000};  // how long a thread looks before it sleeps

  // The current loop, written before it opens.
  std::size_t grain_ = 1;
  Call call_ = nullptr;
  const void* body_ = nullptr;

  // A slot's block of the loop: the first index not yet taken, the end.
  struct alignas(64) Block {
    std::atomic<std::size_t> next{0};
    std::size_t end = 0;
    bool worked = false;  // its thread has run a range (written by it alone)
  };
  std::unique_ptr<Block[]> blocks_;

  alignas(64) std::atomic<uint64_t> state_{0};
  // Rung when a loop opens or the threads are to stop; sleepers wait for
  // it to change.
  alignas(64) std::atomic<uint32_t> bell_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<bool> stop_{false};
  // Counts the loops whose last other thread has left after the loop
  // closed; the calling thread sleeps on it (ownerSleeps_) when the others
  // take long.
  alignas(64) std::atomic<uint32_t> finished_{0};
  std::atomic<bool> ownerSleeps_{false};

  std::mutex errorMutex_;
  std::exception_ptr error_;
};

}  // namespace zolvan::pedestrian_model
