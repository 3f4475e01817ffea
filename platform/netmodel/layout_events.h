#pragma once
// Events of the layout library. CLayoutEvents announces that a layout was
// created (made the global one) or is about to be destroyed. CRootClassEvents
// are the events of one layout object to the listeners registered with that
// object: its attributes changed, or its whole contents were replaced (a
// layout file was read into it).

#include "platform/netfoundation/event_listener.h"

#include <map>
#include <memory>

class CLayout;

struct CLayoutEvent {
  enum Kind : int { kCreated = 1, kDestroyed = 2 };
  CLayout* layout = nullptr;
  int kind = 0;
};

class CLayoutEvents {
 public:
  static void RegisterHandler(CEventListenerBase<CLayoutEvent>* listener) { Source().RegisterHandler(listener); }
  static void Broadcast(const CLayoutEvent& event) { Source().Broadcast(event); }
  static CEventSource<CLayoutEvent>& Source() {
    static CEventSource<CLayoutEvent> source;
    return source;
  }
};

struct CRootClassEvent {
  enum Kind : int { kAttributeChanged = 5, kContentsReplaced = 6 };
  const void* object = nullptr;
  int kind = 0;
};

class CRootClassEvents {
 public:
  // The event source of one object, made on first use.
  static CEventSource<CRootClassEvent>& For(const void* object) {
    std::unique_ptr<CEventSource<CRootClassEvent>>& source = sources()[object];
    if (!source) source = std::make_unique<CEventSource<CRootClassEvent>>();
    return *source;
  }
  static bool Has(const void* object) { return sources().contains(object); }
  static void Raise(const void* object, int kind) {
    if (Has(object)) For(object).Broadcast(CRootClassEvent{object, kind});
  }
  // The object is gone: its listeners are detached and its source dropped.
  static void Forget(const void* object) { sources().erase(object); }

 private:
  static std::map<const void*, std::unique_ptr<CEventSource<CRootClassEvent>>>& sources() {
    static std::map<const void*, std::unique_ptr<CEventSource<CRootClassEvent>>> map;
    return map;
  }
};
