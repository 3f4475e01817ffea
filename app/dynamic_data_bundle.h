#pragma once
// The network's dynamic-data bundle: the one object per network through which
// views, lists and automation reach the program's dynamic data and its three
// run commands (start a simulation, stop it, replay an animation file).
// ZolvanDynamicDataListener creates a bundle whenever a network is created
// and deletes it when the network is destroyed; the program registers it with
// the network-event source first thing, before any network exists.

#include "platform/netmodel/network_listener.h"

#include <memory>
#include <string>

class CNetworkBase;

namespace zolvan::assignment {
class CDynamicAssignmentDynamicDataHandlerImpl;
}

namespace zolvan::signalcontrol {
class CSignalizationDynamicDataHandlerImpl;
}

namespace zolvan::simdata {
class CGGraphDynamicDataHandlerImpl;
}

namespace zolvan::app {

class CZolvanDynamicDataHandlerImpl : public CEventListener<CSimulationEvent> {
 public:
  explicit CZolvanDynamicDataHandlerImpl(CNetworkBase& network);
  ~CZolvanDynamicDataHandlerImpl() override;

  CNetworkBase& GetNetwork() const { return network_; }

  // Starts a continuous simulation; false when it could not start.
  bool RunSimulation();
  void StopSimulation();
  // Replays the animation file at `path`, continuous and forward; false when
  // the replay could not start (the replay controller's LastError says why).
  bool RunAnimationFile(const std::wstring& path);

  // A step completed (kind 7) shows what the step wrote into the switch
  // log in its open window; other kinds change nothing.
  void HandleEvent(const CSimulationEvent& event) override;

  // The display data of the signal controllers; null for a network that is
  // not a full network.
  signalcontrol::CSignalizationDynamicDataHandlerImpl* GetSignalizationDynamicDataHandler() const {
    return signalization_.get();
  }

  // The assignment's path data for lists, graphics and automation; null for
  // a network that is not a full network.
  assignment::CDynamicAssignmentDynamicDataHandlerImpl* GetDynamicAssignmentDynamicDataHandler() const {
    return assignment_.get();
  }

  // Distances along the network's node graph; every network has it.
  simdata::CGGraphDynamicDataHandlerImpl* GetGGraphDynamicDataHandler() const { return graph_.get(); }

 private:
  // The windows drawn from the display data go before the data: a signal-
  // times window outlives its record otherwise and names a freed controller.
  void destroySignalWindows();

  CNetworkBase& network_;
  // Made in this order, deleted in it too (the destructor says so).
  std::unique_ptr<assignment::CDynamicAssignmentDynamicDataHandlerImpl> assignment_;
  std::unique_ptr<simdata::CGGraphDynamicDataHandlerImpl> graph_;
  std::unique_ptr<signalcontrol::CSignalizationDynamicDataHandlerImpl> signalization_;
};

// The bundle attached to `network`, or null.
CZolvanDynamicDataHandlerImpl* GetZolvanDynamicDataHandler(const CNetworkBase* network);

class ZolvanDynamicDataListener : public CEventListener<CNetworkEvent> {
 public:
  ZolvanDynamicDataListener();
  void HandleEvent(const CNetworkEvent& event) override;
};

// The one listener of the process, registered on first call.
ZolvanDynamicDataListener& RegisterDynamicDataListener();

}  // namespace zolvan::app
