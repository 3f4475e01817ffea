/*
 * Holds the dynamic data of the open networks in one process-wide map keyed by network address.
 * Network events drive it: creation builds a bundle and stores it, destruction erases it and so
 * closes its signal windows. Lookups by views and by signal control go through the same map and
 * give null for a network without an entry. The listener has to be registered before the first
 * network appears, since bundles are made only in answer to its events.
 */
#include "app/dynamic_data_bundle.h"

#include "assignment/assignment.h"
#include "assignment/dynamic_assignment_sim_data_handler.h"
#include "assignment/dynamic_data_handler.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/zutils/file_path.h"
#include "run/animation.h"
#include "run/run_control.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/protocol_window_text.h"
#include "signalcontrol/signal_times_window.h"

#include <map>
#include <memory>
#include <mutex>

namespace zolvan::app {
namespace {

// The bundle of each network; the network model has no slot of its own for it.
std::map<const CNetworkBase*, std::unique_ptr<CZolvanDynamicDataHandlerImpl>>& bundles() {
  static std::map<const CNetworkBase*, std::unique_ptr<CZolvanDynamicDataHandlerImpl>> map;
  return map;
}

}  // namespace

CZolvanDynamicDataHandlerImpl::CZolvanDynamicDataHandlerImpl(CNetworkBase& network) : network_(network) {
  // The cast gives null for a network that is not a CNetwork; the assignment and signalization
  // parts then stay null, while the graph part is made regardless.
  auto* full = dynamic_cast<CNetwork*>(&network);
  if (full != nullptr)
    assignment_ = std::make_unique<assignment::CDynamicAssignmentDynamicDataHandlerImpl>(
        *full, assignment::RunPathSets(), nullptr);
  graph_ = std::make_unique<simdata::CGGraphDynamicDataHandlerImpl>(network);
  if (full != nullptr) signalization_ = std::make_unique<signalcontrol::CSignalizationDynamicDataHandlerImpl>(*full);
  // Registered last, so a step event finds the parts already built.
  CSimulationEvents::RegisterHandler(this);
}

CZolvanDynamicDataHandlerImpl::~CZolvanDynamicDataHandlerImpl() {
  destroySignalWindows();
  // Explicit resets are needed for this order: left to the language, members would go in reverse,
  // signalization first.
  assignment_.reset();
  graph_.reset();
  signalization_.reset();
  DetachAll();
}

void CZolvanDynamicDataHandlerImpl::destroySignalWindows() {
  auto* full = dynamic_cast<CNetwork*>(&network_);
  if (signalization_ == nullptr || full == nullptr) return;
  for (const CSignalController& controller : full->GetManager<CSignalController>()) {
    signalcontrol::SignalControllerDisplayData* record = signalization_->GetControllerData(controller);
    if (record == nullptr) continue;
    signalcontrol::SZPSigCtrlFensterSchliessen(controller);
    signalcontrol::ProtFensterSchliessen(record->protocol.window);
  }
  // The switch log belongs to no single controller, so its window is closed once, after the loop.
  signalcontrol::ProtFensterSchliessen(signalization_->GetSwitchLog().text.window);
}

bool CZolvanDynamicDataHandlerImpl::RunSimulation() { return run::StartSimulation(false); }

void CZolvanDynamicDataHandlerImpl::StopSimulation() { run::StopSimulation(); }

bool CZolvanDynamicDataHandlerImpl::RunAnimationFile(const std::wstring& path) {
  // Continuous and forward, with this file: nobody is asked for another.
  run::CGlobalAnimationData& replay = run::GlobalAnimationData();
  replay.SetAnimationPath(ZUtils::WideToFileName(path));
  return replay.RunOrStep(false, true, false);
}

void CZolvanDynamicDataHandlerImpl::HandleEvent(const CSimulationEvent& event) {
  if (event.kind != CSimulationEvent::SimulationStepCompleted) return;
  // Until the finished bundle is stored in the map this lookup gives null, and a step event
  // refreshes nothing.
  CZolvanDynamicDataHandlerImpl* bundle = GetZolvanDynamicDataHandler(&network_);
  signalcontrol::CSignalizationDynamicDataHandlerImpl* display =
      bundle != nullptr ? bundle->GetSignalizationDynamicDataHandler() : nullptr;
  if (display != nullptr) signalcontrol::RefreshProtocolWindow(display->GetSwitchLog().text.window);
}

CZolvanDynamicDataHandlerImpl* GetZolvanDynamicDataHandler(const CNetworkBase* network) {
  // Uses find because operator[] would add an empty entry for an unknown network.
  const auto found = bundles().find(network);
  return found != bundles().end() ? found->second.get() : nullptr;
}

namespace {
// Signal control finds the display data of a network through the bundle.
signalcontrol::CSignalizationDynamicDataHandlerImpl* signalizationDisplayDataOf(const CNetwork& network) {
  CZolvanDynamicDataHandlerImpl* bundle = GetZolvanDynamicDataHandler(&network);
  return bundle != nullptr ? bundle->GetSignalizationDynamicDataHandler() : nullptr;
}
}  // namespace

ZolvanDynamicDataListener::ZolvanDynamicDataListener() {
  CNetworkEvents::RegisterHandler(this);
  // The lookup consults the map on each call, so it needs no update when bundles come and go.
  signalcontrol::SetDisplayDataLookup(signalizationDisplayDataOf);
}

ZolvanDynamicDataListener& RegisterDynamicDataListener() {
  static ZolvanDynamicDataListener listener;
  return listener;
}

void ZolvanDynamicDataListener::HandleEvent(const CNetworkEvent& event) {
  if (event.network == nullptr) {
    return;
  }
  if (event.kind == CNetworkEvent::kCreated) {
    bundles()[event.network] = std::make_unique<CZolvanDynamicDataHandlerImpl>(*event.network);
  } else if (event.kind == CNetworkEvent::kDestroyed) {
    // Erasing runs the bundle's destructor, which still walks the network's controllers, so the
    // network must be intact while this event is handled.
    bundles().erase(event.network);
  }
}

}  // namespace zolvan::app
