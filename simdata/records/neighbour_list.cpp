/*
 * Edits a singly linked chain whose nodes are borrowed from a pool. Insertions take a node and
 * link it at the tail, at the head or before a given node; erasing or releasing returns nodes to
 * the same pool. Head, tail and count must agree after each change, because appending and the
 * final splice rely on them.
 */
#include "simdata/records/neighbour_list.h"

#include "simdata/records/vehicle_record.h"

namespace zolvan::kernel {

Vordermann* Vordermaenner::take(TFahrzeug* element, double offset) {
  Vordermann* node = pool_->Take();
  node->next = nullptr;
  node->element = element;
  node->distanceOffset = offset;
  return node;
}

Vordermann* Vordermaenner::Append(TFahrzeug* element, double offset) {
  Vordermann* node = take(element, offset);
  if (tail_) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  ++count_;
  return node;
}

Vordermann* Vordermaenner::Prepend(TFahrzeug* element, double offset) {
  Vordermann* node = take(element, offset);
  node->next = head_;
  head_ = node;
  // In an empty list the new node is also the last one.
  if (!tail_) tail_ = node;
  ++count_;
  return node;
}

Vordermann* Vordermaenner::InsertBefore(Vordermann* position, TFahrzeug* element, double offset) {
  if (position == nullptr) return Append(element, offset);
  if (position == head_) return Prepend(element, offset);
  // Nodes have no back link, so the predecessor is found by a walk from the head.
  Vordermann* before = head_;
  while (before && before->next != position) before = before->next;
  if (before == nullptr) return Append(element, offset);  // not in this list: keep the node, at the end
  Vordermann* node = take(element, offset);
  node->next = position;
  before->next = node;
  ++count_;
  return node;
}

Vordermann* Vordermaenner::Erase(Vordermann* node) {
  if (head_ == nullptr || node == nullptr) return head_;
  Vordermann* before = nullptr;
  Vordermann* current = head_;
  while (current && current != node) {
    before = current;
    current = current->next;
  }
  if (current == nullptr) return nullptr;  // not in this list
  // Read before the node goes back, as the pool may reuse its link.
  Vordermann* after = node->next;
  if (before) {
    before->next = after;
  } else {
    head_ = after;
  }
  // When the only node goes, before is null and the tail is cleared together with the head.
  if (tail_ == node) tail_ = before;
  --count_;
  pool_->Give(node);
  return after;
}

NeighbourNodePool& Vordermaenner::ReleaseNodes() {
  if (head_) {
    pool_->GiveChain(head_, tail_, count_);
    head_ = nullptr;
    tail_ = nullptr;
    count_ = 0;
  }
  return *pool_;
}

int32_t Vordermaenner::CountVehicles() const {
  int32_t n = 0;
  for (const Vordermann* node = head_; node; node = node->next) {
    // A node without an element counts as well.
    if (!node->element || node->element->kind != kKindLaneConflict) ++n;
  }
  return n;
}

bool Vordermaenner::Contains(const TFahrzeug* element) const {
  for (const Vordermann* node = head_; node; node = node->next) {
    if (node->element == element) return true;
  }
  return false;
}

}  // namespace zolvan::kernel
