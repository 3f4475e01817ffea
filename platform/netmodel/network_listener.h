#pragma once
// Network events and listeners.
// CNetworkListenerBase: told of every change to the objects of a network it
// is added to (CNetworkBase::AddNetworkListener), after the change, and also
// when an undo or redo makes one.
// CNetworkEvents: process-wide source of network lifetime events (a global
// network created or destroyed). CSimulationEvents: process-wide source of
// run events, broadcast by run control and the time step.

#include "platform/netfoundation/event_listener.h"
#include "platform/netmodel/net_object_ref.h"

#include <string>

class CNetworkBase;

class CNetworkListenerBase {
 public:
  virtual ~CNetworkListenerBase() = default;
  virtual void NetObjectInserted(const CNetObjectRef& object) = 0;
  virtual void NetObjectRemoved(const CNetObjectRef& object) = 0;
  // An attribute changed; object is a network object or a settings object
  // (simulation, network parameters, evaluation) passed as null ref with the
  // attribute's owner type name in attributeOwner.
  virtual void NetObjectAttributeChanged(const CNetObjectRef& object, const std::string& attributeOwner,
                                         const std::string& attribute) = 0;
  // The network was read from a file: every object may have changed.
  virtual void NetworkRead() = 0;
  // The network is about to be destroyed or emptied.
  virtual void NetworkCleared() = 0;
};

struct CNetworkEvent {
  enum Kind : int { kCreated = 1, kDestroyed = 2 };
  CNetworkBase* network = nullptr;
  int kind = 0;
};

struct CSimulationEvent {
  // Kinds as run control broadcasts them.
  enum Kind : int {
    kSimulationEnded = 1,
    kSimulationSettingUp = 2,
    kStateChanged3 = 3,
    kStateChanged4 = 4,
    kStateChanged5 = 5,
    SimulationStepInitialized = 6,
    SimulationStepCompleted = 7,
    kSimulationStopping = 8,
    kSimulationEndedFinally = 9,
    kMaxSpeedPhaseBegins = 10,
    kMaxSpeedPhaseEnds = 11,
  };
  CNetworkBase* network = nullptr;
  int kind = 0;
};

class CNetworkEvents {
 public:
  static void RegisterHandler(CEventListenerBase<CNetworkEvent>* listener) { Source().RegisterHandler(listener); }
  static void Broadcast(const CNetworkEvent& e) { Source().Broadcast(e); }
  static CEventSource<CNetworkEvent>& Source() {
    static CEventSource<CNetworkEvent> s;
    return s;
  }
};

class CSimulationEvents {
 public:
  static void RegisterHandler(CEventListenerBase<CSimulationEvent>* listener) { Source().RegisterHandler(listener); }
  static void Broadcast(const CSimulationEvent& e) { Source().Broadcast(e); }
  static CEventSource<CSimulationEvent>& Source() {
    static CEventSource<CSimulationEvent> s;
    return s;
  }
};
