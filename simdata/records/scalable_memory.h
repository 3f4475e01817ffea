#pragma once
// Memory for the small records that parallel tasks take and give back (list
// nodes, travel-time records, node blocks). It comes from the threading
// library's allocator, which uses its scalable allocator when that is
// available and serves concurrent tasks without a global heap lock.

#include <cstddef>

namespace zolvan::kernel {

// `bytes` of uninitialised memory, or null when none is left (nothing reported).
void* scalableMalloc(std::size_t bytes);
// `bytes` of zeroed memory, or null when none is left (nothing reported).
void* scalableCalloc(std::size_t bytes);
// Gives back memory of scalableMalloc or scalableCalloc; null is ignored.
void scalableFree(void* memory);

// Gives back a chain of scalable nodes linked through `next` up to the first
// null; a null chain is ignored.
template <typename Node>
void scalableFreeChain(Node* node) {
  while (node) {
    Node* next = node->next;
    scalableFree(node);
    node = next;
  }
}

}  // namespace zolvan::kernel
