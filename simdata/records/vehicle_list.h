#pragma once
// TListeFahrzeuge ("vehicle list"): a singly linked list of lane elements
// collected for a purpose (a lane's exit list, neighbour candidates, release
// queues). A list is a pointer to its first node; null is the empty list.
// Nodes are never freed during a run: they come from and go back to spare
// chains (see task_specific_data.h). The list operations take no lock: each
// list has one owner at a time.

namespace zolvan::kernel {

struct TFahrzeug;

struct TListeFahrzeuge {
  TListeFahrzeuge* next = nullptr;
  TFahrzeug* element = nullptr;
};

// A cleared node from `spareChain` or, when the chain is empty, a zeroed node
// of the scalable allocator; null after an out-of-memory report.
TListeFahrzeuge* VehicleList_TakeNode(TListeFahrzeuge*& spareChain);

// Pushes `element` in front of `list` with a node from `spareChain` or, when
// the chain is empty, a zeroed node of the scalable allocator. Returns the
// node; null (after an out-of-memory report) with the list unchanged.
TListeFahrzeuge* VehicleList_Push(TListeFahrzeuge*& list, TFahrzeug* element, TListeFahrzeuge*& spareChain);

// Removes the first node holding `element` and gives it back to the spare
// nodes. An empty list is reported as an internal assertion; an element not in
// the list leaves the list unchanged.
void FreigebenFahrzeugListeFahrzeuge(TListeFahrzeuge*& list, TFahrzeug* element);

// A new list with the elements of `list` in reverse order. A node that cannot
// be allocated is reported and its element skipped.
TListeFahrzeuge* VehicleList_CopyReversed(const TListeFahrzeuge* list);

// Gives a whole list back to the spare nodes as one chain; `list` becomes empty.
void VehicleList_Release(TListeFahrzeuge*& list);

// Number of nodes of a list or chain.
unsigned VehicleList_Count(const TListeFahrzeuge* list);

}  // namespace zolvan::kernel
