#pragma once
// CNodeGraphEvents: what the assignment tells the user interface about its
// paths, so that path lists are refreshed. One listener at a time; without
// one an event is dropped.
// Listeners of CNodeGraphEvent (RegisterHandler) hear the events that concern
// the edges of a network's node graph.

#include "platform/netfoundation/event_listener.h"

#include <cstdint>
#include <functional>

class CNetworkBase;

struct CNodeGraphEvent {
  enum Kind : int32_t {
    kEdgeEvaluationsChanged = 0,  // the edge evaluations are to be read again
    // The loaded paths are dropped, or the edges go (the reset command):
    // whatever points into the graph must let go of it now.
    kPathsReset = 1,
  };
  const CNetworkBase* network = nullptr;
  int32_t kind = 0;
};

class CNodeGraphEvents {
 public:
  enum class Event { PathsCreated, PathsDeleted };
  using Listener = std::function<void(Event)>;

  static void PathsCreated();
  static void PathsDeleted();
  // Installs `listener` and returns the one it replaces (empty: none).
  static Listener SetListener(Listener listener);

  static void RegisterHandler(CEventListenerBase<CNodeGraphEvent>* listener) { Source().RegisterHandler(listener); }
  static void Broadcast(const CNodeGraphEvent& event) { Source().Broadcast(event); }
  static CEventSource<CNodeGraphEvent>& Source() {
    static CEventSource<CNodeGraphEvent> source;
    return source;
  }
};
