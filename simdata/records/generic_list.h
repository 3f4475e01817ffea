#pragma once
// TListe ("list"): the generic list of the C-style modules. A circular doubly
// linked list of untyped element pointers around a sentinel node, with a cursor
// for iteration, the element size used by the copy operations, and optional
// callbacks that free an element and compare a key with an element.
//
// Positions are 1-based, counted from the first element. Every operation that
// is given a null list reports an internal assertion (module "liste") and
// returns its failure value. Allocation failures are reported as out of memory
// and leave the list consistent.

#include <cstdint>

namespace zolvan::kernel {

// Frees one element; given the address of the element pointer, it may clear it.
using ListeFreeFn = void (*)(void** element);
// 0 when `element` matches `key`; greater than 0 when the key sorts after the element.
using ListeCompareFn = int32_t (*)(const void* key, const void* element);

struct TListeKnoten {  // node of a TListe ("list node")
  TListeKnoten* next;
  TListeKnoten* previous;
  void* data;  // null for the sentinel
};

struct TListe {
  TListeKnoten* sentinel;  // next = first node, previous = last node; itself both ways when empty
  TListeKnoten* cursor;    // null after creation or emptying; the sentinel at the end of an iteration
  int32_t count;
  int32_t elementSize;  // bytes per element, used by ListeKopie
  ListeFreeFn freeElement;
  ListeCompareFn compare;
};

// A new empty list, or null (after an out-of-memory report).
TListe* ListeCreate(int32_t elementSize, ListeFreeFn freeElement, ListeCompareFn compare);

// True when the cursor stands on the sentinel.
bool ListeEnde(TListe* list);
// Cursor to the first node; its data, or null for an empty list.
void* ListeAnfang(TListe* list);
// Null for an empty list (cursor unchanged); else cursor to the first node and its data.
void* ListeErstes(TListe* list);
// Null for an empty list (cursor unchanged); else cursor to the last node and its data.
void* ListeLetztes(TListe* list);
// Cursor to the next node; its data, or null once the cursor reaches the sentinel.
void* ListeNaechstes(TListe* list);
// Data at the cursor; null when the cursor stands on the sentinel or is unset.
void* ListeAktuelles(TListe* list);
// Data at `position` (1 or less gives the first); null when empty or beyond the end. Cursor unchanged.
void* ListeElementIn(TListe* list, int32_t position);
// First element matching `key` by the compare callback, else null. Cursor unchanged.
void* ListeElementSuchen(TListe* list, const void* key);

// With a compare callback: inserts before the first element that does not sort
// before `element`, or at the end; without one: inserts first. Returns the
// 1-based position, -1 when the node cannot be allocated. Cursor to the sentinel.
int32_t ListeElementEinfuegen(TListe* list, void* element);
// Appends; returns the new count, -1 on allocation failure. Cursor to the sentinel.
int32_t ListeElementHinzufuegen(TListe* list, void* element);
// Inserts before the element at `position` (1 or less: first; beyond the end:
// appended). Returns the position used, -1 on allocation failure. Cursor to the sentinel.
int32_t ListeElementEinfuegenIn(TListe* list, void* element, int32_t position);
// Unlinks the first node holding `element` (not freed); returns it, or null when
// absent. Cursor to the sentinel.
void* ListeElementLoeschen(TListe* list, void* element);
// Unlinks the node at `position`; returns its data (not freed), null when empty
// or beyond the end. Cursor to the sentinel.
void* ListeElementLoeschenIn(TListe* list, int32_t position);
// Unlinks the first element matching `key`; returns it, null when none matches.
void* ListeElementSuchenLoeschen(TListe* list, const void* key);

// Frees every node but no element; the list becomes empty, cursor null.
void ListeLoeschen(TListe* list);
// Frees every element in list order (free callback, else std::free and the
// pointer cleared) and every node; the list becomes empty, cursor null.
void ListeLeeren(TListe* list);
// When *list is not null: ListeLeeren, free the list itself, *list = null.
void ListeFreigeben(TListe** list);
// Empties `destination`, then appends a byte copy of each source element
// (the source's element size). Stops after an out-of-memory report.
void ListeKopie(TListe* source, TListe* destination);
// Null for a null source; else a new list with the source's size and callbacks, filled by ListeKopie.
TListe* ListeDuplizieren(TListe* source);

}  // namespace zolvan::kernel
