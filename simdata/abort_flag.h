#pragma once
// The global abort flag: 1 means the run cannot go on. Any coupling or
// message of run-stopping priority may set it; the run loop tests it after
// every step and ends the run. Run clean-up resets it to 0 in every case, so a
// failed start does not make every later start fail.
//
// Process-wide state in one place. Written from the user-interface thread and,
// for setting only, from the parallel phases of a step, hence atomic.

#include <atomic>
#include <cstdint>

namespace zolvan::run {

inline constexpr int32_t kAbortNone = 0;
inline constexpr int32_t kAbortRun = 1;

namespace detail {
inline std::atomic<int32_t> gAbortFlag{kAbortNone};
}  // namespace detail

// The current value of the abort flag (0 or 1). Inline: the leader and
// follower searches read it for every element they walk.
inline int32_t AbortFlag() { return detail::gAbortFlag.load(std::memory_order_relaxed); }
// Stores `value` (0 or 1) and returns it.
int32_t SetAbortFlag(int32_t value);
// True when the flag is kAbortRun.
bool IsAbortRequested();

// True while an automation client started the run (continuous or by single
// steps); the lateral rear correction is always on for such runs.
bool AutomationRunFlag();
void SetAutomationRunFlag(bool set);

}  // namespace zolvan::run
