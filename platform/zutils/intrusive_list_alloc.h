#pragma once
// A pool of list nodes for singly linked intrusive lists. Nodes are made in
// blocks of N from TBB's scalable allocator and never go back to it while
// the pool lives, so filling and emptying lists costs no allocation after
// warm-up. A pool belongs to one thread; it takes no lock.
//
// T is the node type: it has a member `T* next`, is default-constructible
// (a fresh node is value-initialised, so its defaults apply) and trivially
// destructible (blocks are freed without running destructors).

#include <oneapi/tbb/tbb_allocator.h>

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

namespace ZUtils {

template <typename T, std::size_t N>
class IntrusiveListAlloc {
  static_assert(N > 0, "a block holds at least one node");
  static_assert(std::is_trivially_destructible_v<T>, "blocks are freed without destroying their nodes");

 public:
  IntrusiveListAlloc() = default;
  IntrusiveListAlloc(const IntrusiveListAlloc&) = delete;
  IntrusiveListAlloc& operator=(const IntrusiveListAlloc&) = delete;

  ~IntrusiveListAlloc() {
    for (T* block : blocks_) {
      tbb::tbb_allocator<T>().deallocate(block, N);
    }
  }

  // A node from the head of the free chain, refilling the chain with a new
  // block when it is empty. The node's `next` is null; its other members are
  // whatever its last user left. Throws std::bad_alloc when no block can be
  // made; the pool is unchanged then.
  T* Take() {
    if (head_ == nullptr) {
      AddBlock(AllocateBlock());
    }
    T* node = head_;
    head_ = node->next;
    if (head_ == nullptr) {
      tail_ = nullptr;
    }
    --count_;
    node->next = nullptr;
    return node;
  }

  // Puts one node back at the head of the free chain.
  void Give(T* node) {
    node->next = head_;
    head_ = node;
    if (tail_ == nullptr) {
      tail_ = node;
    }
    ++count_;
  }

  // Splices a whole chain of `count` nodes, first to last, in front of the
  // free chain in constant time. An empty chain (null first) changes nothing.
  void GiveChain(T* first, T* last, std::size_t count) {
    if (first == nullptr) {
      return;
    }
    last->next = head_;
    head_ = first;
    if (tail_ == nullptr) {
      tail_ = last;
    }
    count_ += count;
  }

  // Allocates one block of N value-initialised nodes and records it for
  // release with the pool. Throws std::bad_alloc on failure.
  T* AllocateBlock() {
    blocks_.reserve(blocks_.size() + 1);  // so recording the block below cannot throw
    T* block = tbb::tbb_allocator<T>().allocate(N);
    for (std::size_t i = 0; i < N; ++i) {
      ::new (static_cast<void*>(block + i)) T{};
    }
    blocks_.push_back(block);
    return block;
  }

  // Pushes the N nodes of `block` one by one onto the front of the free
  // chain, so the block's last node ends at the head.
  void AddBlock(T* block) {
    for (std::size_t i = 0; i < N; ++i) {
      block[i].next = nullptr;
      Give(block + i);
    }
  }

  T* Head() const { return head_; }
  T* Tail() const { return tail_; }
  std::size_t Count() const { return count_; }
  std::size_t BlockCount() const { return blocks_.size(); }

 private:
  T* head_ = nullptr;
  T* tail_ = nullptr;
  std::size_t count_ = 0;
  std::vector<T*> blocks_;
};

}  // namespace ZUtils
