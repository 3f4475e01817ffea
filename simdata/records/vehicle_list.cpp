/*
 * Keeps singly linked lists of lane elements whose nodes are recycled instead of freed. Pushing
 * takes a node from the caller's spare chain, or from the allocator when that chain is empty.
 * Removal and release link nodes back into the chain reached through VehicleListReserveGuard.
 */
#include "simdata/records/vehicle_list.h"

#include "simdata/records/report.h"
#include "simdata/records/scalable_memory.h"
#include "simdata/records/task_specific_data.h"

namespace zolvan::kernel {
namespace {

constexpr int kLineEmptyListRelease = 1036;

}  // namespace

TListeFahrzeuge* VehicleList_TakeNode(TListeFahrzeuge*& spareChain) {
  if (TListeFahrzeuge* node = spareChain) {
    spareChain = node->next;
    node->next = nullptr;
    // VehicleList_Release gives nodes back with their element pointers still set, so the pointer
    // is cleared here.
    node->element = nullptr;
    return node;
  }
  auto* node = static_cast<TListeFahrzeuge*>(scalableCalloc(sizeof(TListeFahrzeuge)));
  if (!node) reportOutOfMemory();
  return node;
}

TListeFahrzeuge* VehicleList_Push(TListeFahrzeuge*& list, TFahrzeug* element, TListeFahrzeuge*& spareChain) {
  TListeFahrzeuge* node = VehicleList_TakeNode(spareChain);
  if (!node) return nullptr;
  node->element = element;
  node->next = list;
  list = node;
  return node;
}

void FreigebenFahrzeugListeFahrzeuge(TListeFahrzeuge*& list, TFahrzeug* element) {
  if (!list) {
    kernelAssert("struktur", kLineEmptyListRelease,
                 "void FreigebenFahrzeugListeFahrzeuge(TListeFahrzeuge*&, TFahrzeug*)");
    return;
  }
  // `link` is the address of the pointer leading to the current node, so removing the first node
  // updates `list` itself without a special case.
  for (TListeFahrzeuge** link = &list; *link; link = &(*link)->next) {
    if ((*link)->element != element) continue;
    TListeFahrzeuge* node = *link;
    *link = node->next;
    VehicleListReserveGuard guard;
    node->element = nullptr;
    node->next = guard.chain();
    guard.chain() = node;
    return;
  }
}

TListeFahrzeuge* VehicleList_CopyReversed(const TListeFahrzeuge* list) {
  VehicleListReserveGuard guard;
  TListeFahrzeuge* copy = nullptr;
  for (const TListeFahrzeuge* n = list; n; n = n->next) VehicleList_Push(copy, n->element, guard.chain());
  return copy;
}

void VehicleList_Release(TListeFahrzeuge*& list) {
  if (!list) return;
  VehicleListReserveGuard guard;
  TListeFahrzeuge* last = list;
  while (last->next) last = last->next;
  // The old spares are joined behind the tail before the chain's head moves; the other order would
  // close the list into a ring and lose them.
  last->next = guard.chain();
  guard.chain() = list;
  list = nullptr;
}

unsigned VehicleList_Count(const TListeFahrzeuge* list) {
  unsigned count = 0;
  for (; list; list = list->next) ++count;
  return count;
}

}  // namespace zolvan::kernel
