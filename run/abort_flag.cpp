/*
 * Holds the abort value shared by the whole process in an atomic, so threads can set and poll it
 * without a lock.
 */
#include "run/abort_flag.h"

#include <atomic>

namespace zolvan::run {
namespace {

std::atomic<int32_t> gAbortFlag{kAbortNone};

}  // namespace

int32_t AbortFlag() { return gAbortFlag.load(std::memory_order_relaxed); }

int32_t SetAbortFlag(int32_t value) {
  gAbortFlag.store(value, std::memory_order_relaxed);
  return value;
}

bool IsAbortRequested() { return AbortFlag() == kAbortRun; }

}  // namespace zolvan::run
