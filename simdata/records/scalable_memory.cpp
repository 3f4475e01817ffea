#include "simdata/records/scalable_memory.h"

#include "simdata/records/record_pool_build.h"

#include <oneapi/tbb/tbb_allocator.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace zolvan::kernel {

// Builds with the address sanitizer take this memory from the heap, where
// the sanitizer sees it: a write past the end of a node or a use after its
// release is reported there, and not in the threading library's own pages.
void* scalableMalloc(std::size_t bytes) {
  if constexpr (kRecordSlotsFromTheHeap) return std::malloc(bytes > 0 ? bytes : 1);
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
  if constexpr (kRecordSlotsFromTheHeap) {
    std::free(memory);
    return;
  }
  if (memory) tbb::tbb_allocator<char>().deallocate(static_cast<char*>(memory), 0);
}

}  // namespace zolvan::kernel
