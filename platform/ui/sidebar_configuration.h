#pragma once
// CSidebarConfiguration: which attributes the sidebar of a network editor
// lists for the objects of each type. Headless there is no sidebar: no
// network editor is open (GetNetEditor), so there is nothing to configure.

#include "platform/netmodel/layout_callbacks.h"

class CSidebarConfiguration {
 public:
  // The sidebar of `layout`'s network editor lists each type's default
  // attributes. Headless: nothing, there being no sidebar.
  static void EnableDefaultAttributes(CNetworkEditorLayout& layout);
};
