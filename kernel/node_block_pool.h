#pragma once
// NodeBlockPool: a single-thread free list of fixed-size nodes, carved from
// blocks of `BlockSize` nodes taken from the scalable allocator. Given-back
// nodes are reused first; blocks are freed only by freeBlocks() (or the
// destructor), never while the pool is in use.

#include "kernel/scalable_memory.h"

#include <cstddef>
#include <new>

namespace zolvan::kernel {

template <typename Node, std::size_t BlockSize>
class NodeBlockPool {
 public:
  NodeBlockPool() = default;
  NodeBlockPool(const NodeBlockPool&) = delete;
  NodeBlockPool& operator=(const NodeBlockPool&) = delete;
  ~NodeBlockPool() { freeBlocks(); }

  // A value-initialised node, or null when no block can be allocated.
  Node* allocate() {
    if (!free_ && !addBlock()) return nullptr;
    FreeSlot* slot = free_;
    free_ = slot->next;
    return ::new (static_cast<void*>(slot)) Node{};
  }

  // Gives a node of this pool back; null is ignored.
  void deallocate(Node* node) {
    if (!node) return;
    node->~Node();
    auto* slot = ::new (static_cast<void*>(node)) FreeSlot{free_};
    free_ = slot;
  }

  // Frees every block; every node handed out becomes invalid.
  void freeBlocks() {
    while (blocks_) {
      Block* next = blocks_->next;
      scalableFree(blocks_);
      blocks_ = next;
    }
    free_ = nullptr;
    blockCount_ = 0;
  }

  std::size_t blockCount() const { return blockCount_; }

 private:
  struct FreeSlot {
    FreeSlot* next;
  };
  union Slot {
    alignas(Node) unsigned char node[sizeof(Node)];
    FreeSlot free;
  };
  struct Block {
    Block* next;
    Slot slots[BlockSize];
  };

  bool addBlock() {
    auto* block = static_cast<Block*>(scalableMalloc(sizeof(Block)));
    if (!block) return false;
    block->next = blocks_;
    blocks_ = block;
    ++blockCount_;
    for (std::size_t i = BlockSize; i-- > 0;) {
      auto* slot = ::new (static_cast<void*>(&block->slots[i])) FreeSlot{free_};
      free_ = slot;
    }
    return true;
  }

  Block* blocks_ = nullptr;
  FreeSlot* free_ = nullptr;
  std::size_t blockCount_ = 0;
};

}  // namespace zolvan::kernel
