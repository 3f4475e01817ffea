/*
 * Implements a circular doubly linked list around a sentinel node, so that linking and unlinking
 * need no special case for an empty list or its ends. Public functions that take a list test its
 * pointer first, then work through a few helpers that link, unlink, find by position or free
 * nodes. Element pointers are stored as given; only the copy operations allocate elements. A
 * successful insertion or a removal moves the list's one cursor to the sentinel, so a running
 * iteration must be restarted afterwards.
 */
#include "simdata/records/generic_list.h"

#include "simdata/records/report.h"

#include <cstdlib>
#include <cstring>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "liste";

bool checkList(const TListe* list, int line, const char* signature) {
  if (list) return true;
  kernelAssert(kModule, line, signature);
  return false;
}

TListeKnoten* newNode(void* data) {
  auto* node = static_cast<TListeKnoten*>(std::malloc(sizeof(TListeKnoten)));
  if (!node) {
    reportOutOfMemory();
    return nullptr;
  }
  node->data = data;
  node->next = node->previous = nullptr;
  return node;
}

// Passing the sentinel as successor appends. In an empty list the sentinel is its own predecessor,
// so no branch is needed. The old predecessor must be read through successor->previous before that
// pointer is overwritten.
void linkBefore(TListe* list, TListeKnoten* successor, TListeKnoten* node) {
  node->next = successor;
  node->previous = successor->previous;
  successor->previous->next = node;
  successor->previous = node;
  ++list->count;
}

// The node must not be the sentinel. Its data pointer is saved before the node is freed, and the
// cursor is reset because it may stand on this very node.
void* unlinkNode(TListe* list, TListeKnoten* node) {
  node->previous->next = node->next;
  node->next->previous = node->previous;
  void* data = node->data;
  std::free(node);
  --list->count;
  list->cursor = list->sentinel;
  return data;
}

// The node at a 1-based position (1 or less: the first), or the sentinel when beyond the end.
TListeKnoten* nodeAt(const TListe* list, int32_t position) {
  TListeKnoten* node = list->sentinel->next;
  // Position 3 in a list of two steps to the second node, then to the sentinel, and stops there;
  // without the sentinel test the walk would wrap round to the front.
  for (int32_t i = 1; i < position && node != list->sentinel; ++i) node = node->next;
  return node;
}

void freeAllNodes(TListe* list, bool freeElements) {
  TListeKnoten* node = list->sentinel->next;
  while (node != list->sentinel) {
    TListeKnoten* next = node->next;
    if (freeElements) {
      if (list->freeElement) {
        list->freeElement(&node->data);
      } else {
        std::free(node->data);
        node->data = nullptr;
      }
    }
    std::free(node);
    node = next;
  }
  list->sentinel->next = list->sentinel->previous = list->sentinel;
  list->count = 0;
  // A null cursor is not the sentinel, so ListeEnde gives false until an iteration function sets
  // the cursor.
  list->cursor = nullptr;
}

}  // namespace

TListe* ListeCreate(int32_t elementSize, ListeFreeFn freeElement, ListeCompareFn compare) {
  auto* list = static_cast<TListe*>(std::malloc(sizeof(TListe)));
  TListeKnoten* sentinel = list ? newNode(nullptr) : nullptr;
  if (!sentinel) {
    std::free(list);
    // newNode has already reported its own failure, so only a failed list allocation is reported
    // here.
    if (!list) reportOutOfMemory();
    return nullptr;
  }
  sentinel->next = sentinel->previous = sentinel;
  *list = TListe{sentinel, nullptr, 0, elementSize, freeElement, compare};
  return list;
}

bool ListeEnde(TListe* list) {
  // A null list counts as ended, so a loop that tests for the end stops.
  if (!checkList(list, __LINE__, "bool ListeEnde(TListe*)")) return true;
  return list->cursor == list->sentinel;
}

void* ListeAnfang(TListe* list) {
  if (!checkList(list, __LINE__, "void* ListeAnfang(TListe*)")) return nullptr;
  list->cursor = list->sentinel->next;
  return list->cursor->data;
}

void* ListeErstes(TListe* list) {
  if (!checkList(list, __LINE__, "void* ListeErstes(TListe*)")) return nullptr;
  if (list->count == 0) return nullptr;
  list->cursor = list->sentinel->next;
  return list->cursor->data;
}

void* ListeLetztes(TListe* list) {
  if (!checkList(list, __LINE__, "void* ListeLetztes(TListe*)")) return nullptr;
  if (list->count == 0) return nullptr;
  list->cursor = list->sentinel->previous;
  return list->cursor->data;
}

void* ListeNaechstes(TListe* list) {
  if (!checkList(list, __LINE__, "void* ListeNaechstes(TListe*)")) return nullptr;
  // An unset cursor, or one already at the end, stays on the sentinel.
  if (!list->cursor || list->cursor == list->sentinel) {
    list->cursor = list->sentinel;
    return nullptr;
  }
  // From the last node this lands on the sentinel, whose null data is the end value. An element
  // pointer that is itself null looks the same; ListeEnde tells the two apart.
  list->cursor = list->cursor->next;
  return list->cursor->data;
}

void* ListeAktuelles(TListe* list) {
  if (!checkList(list, __LINE__, "void* ListeAktuelles(TListe*)")) return nullptr;
  return list->cursor ? list->cursor->data : nullptr;
}

void* ListeElementIn(TListe* list, int32_t position) {
  if (!checkList(list, __LINE__, "void* ListeElementIn(TListe*, int)")) return nullptr;
  return nodeAt(list, position)->data;
}

void* ListeElementSuchen(TListe* list, const void* key) {
  if (!checkList(list, __LINE__, "void* ListeElementSuchen(TListe*, const void*)")) return nullptr;
  if (!list->compare) return nullptr;
  for (TListeKnoten* n = list->sentinel->next; n != list->sentinel; n = n->next)
    if (list->compare(key, n->data) == 0) return n->data;
  return nullptr;
}

int32_t ListeElementEinfuegen(TListe* list, void* element) {
  if (!checkList(list, __LINE__, "int ListeElementEinfuegen(TListe*, void*)")) return -1;
  TListeKnoten* node = newNode(element);
  if (!node) return -1;
  TListeKnoten* successor = list->sentinel->next;
  int32_t position = 1;
  if (list->compare) {
    // With elements 10, 20, 30 and an ascending numeric compare, a new 20 passes 10, stops at the
    // old 20 and gets position 2: a new element goes ahead of its equals.
    while (successor != list->sentinel && list->compare(element, successor->data) > 0) {
      successor = successor->next;
      ++position;
    }
  }
  linkBefore(list, successor, node);
  list->cursor = list->sentinel;
  return position;
}

int32_t ListeElementHinzufuegen(TListe* list, void* element) {
  if (!checkList(list, __LINE__, "int ListeElementHinzufuegen(TListe*, void*)")) return -1;
  TListeKnoten* node = newNode(element);
  if (!node) return -1;
  // The compare callback is not consulted, so appending to a sorted list can break its order.
  linkBefore(list, list->sentinel, node);
  list->cursor = list->sentinel;
  return list->count;
}

int32_t ListeElementEinfuegenIn(TListe* list, void* element, int32_t position) {
  if (!checkList(list, __LINE__, "int ListeElementEinfuegenIn(TListe*, void*, int)")) return -1;
  TListeKnoten* node = newNode(element);
  if (!node) return -1;
  TListeKnoten* successor = nodeAt(list, position);
  // Computed before linkBefore raises the count. In a list of three, position 9 yields 4 and
  // position -2 yields 1.
  const int32_t used = successor == list->sentinel ? list->count + 1 : (position < 1 ? 1 : position);
  linkBefore(list, successor, node);
  list->cursor = list->sentinel;
  return used;
}

void* ListeElementLoeschen(TListe* list, void* element) {
  if (!checkList(list, __LINE__, "void* ListeElementLoeschen(TListe*, void*)")) return nullptr;
  list->cursor = list->sentinel;
  if (!element) return nullptr;
  // Matches by pointer identity, not by the compare callback.
  for (TListeKnoten* n = list->sentinel->next; n != list->sentinel; n = n->next)
    if (n->data == element) return unlinkNode(list, n);
  return nullptr;
}

void* ListeElementLoeschenIn(TListe* list, int32_t position) {
  if (!checkList(list, __LINE__, "void* ListeElementLoeschenIn(TListe*, int)")) return nullptr;
  list->cursor = list->sentinel;
  TListeKnoten* node = nodeAt(list, position);
  // The sentinel means the position is beyond the end; it must stay in place, as the whole list
  // hangs on it.
  return node == list->sentinel ? nullptr : unlinkNode(list, node);
}

void* ListeElementSuchenLoeschen(TListe* list, const void* key) {
  if (!checkList(list, __LINE__, "void* ListeElementSuchenLoeschen(TListe*, const void*)")) return nullptr;
  list->cursor = list->sentinel;
  if (!list->compare) return nullptr;
  for (TListeKnoten* n = list->sentinel->next; n != list->sentinel; n = n->next)
    if (list->compare(key, n->data) == 0) return unlinkNode(list, n);
  return nullptr;
}

void ListeLoeschen(TListe* list) {
  if (!checkList(list, __LINE__, "void ListeLoeschen(TListe*)")) return;
  freeAllNodes(list, false);
}

void ListeLeeren(TListe* list) {
  if (!checkList(list, __LINE__, "void ListeLeeren(TListe*)")) return;
  freeAllNodes(list, true);
}

void ListeFreigeben(TListe** list) {
  if (!list) {
    kernelAssert(kModule, __LINE__, "void ListeFreigeben(TListe**)");
    return;
  }
  // A null *list is accepted without a report, so freeing twice through the same pointer does
  // nothing the second time.
  if (!*list) return;
  ListeLeeren(*list);
  std::free((*list)->sentinel);
  std::free(*list);
  *list = nullptr;
}

void ListeKopie(TListe* source, TListe* destination) {
  if (!checkList(source, __LINE__, "void ListeKopie(TListe*, TListe*)") ||
      !checkList(destination, __LINE__, "void ListeKopie(TListe*, TListe*)"))
    return;
  ListeLeeren(destination);
  const size_t size = source->elementSize > 0 ? static_cast<size_t>(source->elementSize) : 0;
  for (TListeKnoten* n = source->sentinel->next; n != source->sentinel; n = n->next) {
    // One byte at least, so that a zero element size still yields a distinct block.
    void* copy = std::malloc(size ? size : 1);
    if (!copy) {
      reportOutOfMemory();
      return;
    }
    // This is a byte copy: pointers inside an element are then shared by both lists.
    if (size) std::memcpy(copy, n->data, size);
    // Appending keeps the source's order. When no node can be had, the copy belongs to no list and
    // is freed here.
    if (ListeElementHinzufuegen(destination, copy) < 0) {
      std::free(copy);
      return;
    }
  }
}

TListe* ListeDuplizieren(TListe* source) {
  if (!source) return nullptr;
  TListe* copy = ListeCreate(source->elementSize, source->freeElement, source->compare);
  if (copy) ListeKopie(source, copy);
  return copy;
}

}  // namespace zolvan::kernel
