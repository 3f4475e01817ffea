/*
 * Wraps TBB's allocator in malloc-style calls that report exhausted memory as null instead of an
 * exception.
 */
#include "kernel/records/scalable_memory.h"

#include <oneapi/tbb/tbb_allocator.h>

#include <cstring>
#include <new>

namespace zolvan::kernel {

void* scalableMalloc(std::size_t bytes) {
  try {
    return tbb::tbb_allocator<char>().allocate(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* scalableCalloc(std::size_t bytes) {
  void* memory = scalableMalloc(bytes);
  if (memory) std::memset(memory, 0, bytes);
  return memory;
}

void scalableFree(void* memory) {
  // TBB's allocator ignores the element count, so 0 serves for blocks of every size.
  if (memory) tbb::tbb_allocator<char>().deallocate(static_cast<char*>(memory), 0);
}

}  // namespace zolvan::kernel
