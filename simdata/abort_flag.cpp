/*
 * Holds the writing side of the abort flag and the whole of the automation flag.
 */
#include "simdata/abort_flag.h"

#include <atomic>

namespace zolvan::run {
namespace {

std::atomic<bool> gAutomationRunFlag{false};

}  // namespace

int32_t SetAbortFlag(int32_t value) {
  // Relaxed order suffices for a lone flag; seeing it set says nothing about other writes.
  detail::gAbortFlag.store(value, std::memory_order_relaxed);
  return value;
}

bool IsAbortRequested() { return AbortFlag() == kAbortRun; }

bool AutomationRunFlag() { return gAutomationRunFlag.load(std::memory_order_relaxed); }
void SetAutomationRunFlag(bool set) { gAutomationRunFlag.store(set, std::memory_order_relaxed); }

}  // namespace zolvan::run
