/*
 * Creates and frees the entries of link chains, and lets a path release its chain and its path
 * manager entry when it is destroyed.
 */
#include "platform/opcore/link_chain.h"

#include "platform/netmodel/path_manager.h"

#include <new>

TListeLinks* ListeLinksCreate(TLink* pathLink) {
  TListeLinks* entry = new (std::nothrow) TListeLinks;
  if (entry) entry->pathLink = pathLink;
  return entry;
}

TListeLinks* ListeLinksCreate(int32_t number) {
  TListeLinks* entry = new (std::nothrow) TListeLinks;
  if (entry) entry->number = number;
  return entry;
}

void ListeLinksFree(TListeLinks*& list) {
  while (list) {
    // The successor is read first, because the entry is gone after the delete.
    TListeLinks* next = list->next;
    delete list;
    list = next;
  }
}

TWeg::~TWeg() {
  if (pathManager && networkPath != 0) pathManager->Remove(networkPath);
  ListeLinksFree(edges);
}
