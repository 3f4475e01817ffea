#pragma once
// The run events that run control raises on the network: initialising,
// initialised, initialisation cancelled, started, paused, resumed, stopping
// and stopped. Listeners (views, status displays, tests) register with
// SimulationRunEvents::Source().

#include "platform/netfoundation/event_listener.h"

class CNetwork;

namespace zolvan::run {

enum class SimulationRunEventKind {
  Initializing,
  Initialized,
  InitializationCanceled,
  Started,
  Paused,
  Resumed,
  Stopping,
  Stopped,
};

struct SimulationRunEvent {
  CNetwork* network = nullptr;
  SimulationRunEventKind kind = SimulationRunEventKind::Initializing;
};

class SimulationRunEvents {
 public:
  static CEventSource<SimulationRunEvent>& Source() {
    static CEventSource<SimulationRunEvent> source;
    return source;
  }
  static void Raise(CNetwork* network, SimulationRunEventKind kind) { Source().Broadcast({network, kind}); }
};

}  // namespace zolvan::run
