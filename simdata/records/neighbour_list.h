#pragma once
// Vordermaenner ("vehicles ahead"): the neighbour list of a vehicle, its
// leaders or its followers, filled by the searches of the interaction pass.
// A singly linked list of nodes {next, element, distance offset}; the offset
// (m) is subtracted from the element's position to bring it onto the
// vehicle's link. Nodes come from the free-node pool of the running thread
// and go back to it in one constant-time splice, so filling and emptying
// lists costs no allocation after warm-up. A list must go back to the pool
// it took its nodes from; it takes no lock.

#include "simdata/records/neighbour_node.h"
#include "simdata/records/task_specific_data.h"
#include "platform/zutils/intrusive_list_alloc.h"

#include <cstdint>

namespace zolvan::kernel {

struct TFahrzeug;

using NeighbourNodePool = ZUtils::IntrusiveListAlloc<Vordermann, kNeighbourNodesPerBlock>;

class Vordermaenner {
 public:
  explicit Vordermaenner(NeighbourNodePool& pool) : pool_(&pool) {}
  Vordermaenner(const Vordermaenner&) = delete;
  Vordermaenner& operator=(const Vordermaenner&) = delete;
  ~Vordermaenner() { ReleaseNodes(); }

  // Each insertion takes a node from the pool (which grows by a block of 100
  // nodes when empty; std::bad_alloc leaves the list as it was) and returns it.
  Vordermann* Append(TFahrzeug* element, double offset);
  Vordermann* Prepend(TFahrzeug* element, double offset);
  // In front of `position`; null appends.
  Vordermann* InsertBefore(Vordermann* position, TFahrzeug* element, double offset);
  // Unlinks `node`, gives it back to the pool and returns the node after it;
  // on an empty list the head (null).
  Vordermann* Erase(Vordermann* node);

  // Hands every node to the pool in one splice and returns the pool; the list
  // is empty afterwards.
  NeighbourNodePool& ReleaseNodes();

  // Nodes whose element is not a lane-conflict point.
  int32_t CountVehicles() const;
  bool Contains(const TFahrzeug* element) const;

  Vordermann* First() const { return head_; }
  Vordermann* Last() const { return tail_; }
  uint32_t Count() const { return count_; }
  bool Empty() const { return head_ == nullptr; }

 private:
  Vordermann* take(TFahrzeug* element, double offset);

  NeighbourNodePool* pool_;
  Vordermann* head_ = nullptr;
  Vordermann* tail_ = nullptr;
  uint32_t count_ = 0;
};

}  // namespace zolvan::kernel
