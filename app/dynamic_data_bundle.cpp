#include "app/dynamic_data_bundle.h"

#include "assignment/assignment.h"
#include "assignment/dynamic_data_handler.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/file_path.h"
#include "run/animation.h"
#include "run/run_control.h"
#include "signalcontrol/display_data.h"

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
  CSimulationEvents::RegisterHandler(this);
  if (auto* full = dynamic_cast<CNetwork*>(&network)) {
    signalization_ = std::make_unique<signalcontrol::CSignalizationDynamicDataHandlerImpl>(*full);
    assignment_ = std::make_unique<assignment::CDynamicAssignmentDynamicDataHandlerImpl>(
        *full, assignment::RunPathSets(), nullptr);
  }
}

CZolvanDynamicDataHandlerImpl::~CZolvanDynamicDataHandlerImpl() { DetachAll(); }

bool CZolvanDynamicDataHandlerImpl::RunSimulation() { return run::StartSimulation(false); }

void CZolvanDynamicDataHandlerImpl::StopSimulation() { run::StopSimulation(); }

bool CZolvanDynamicDataHandlerImpl::RunAnimationFile(const std::wstring& path) {
  // Continuous and forward, with this file: nobody is asked for another.
  run::CGlobalAnimationData& replay = run::GlobalAnimationData();
  replay.SetAnimationPath(ZUtils::WideToFileName(path));
  return replay.RunOrStep(false, true, false);
}

// Step completed (kind 7) refreshes the signal-control protocol window; there
// are no such windows here.
void CZolvanDynamicDataHandlerImpl::HandleEvent(const CSimulationEvent&) {}

CZolvanDynamicDataHandlerImpl* GetZolvanDynamicDataHandler(const CNetworkBase* network) {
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
    bundles().erase(event.network);
  }
}

}  // namespace zolvan::app
