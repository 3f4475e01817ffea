#include "app/com_presentation_handler.h"

#include "app/com_exception.h"
#include "app/com_simulation_handler.h"
#include "core/message.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/simulation.h"
#include "platform/opcore/ani_records.h"
#include "platform/ui/render_engine.h"
#include "platform/zutils/text_conversion.h"
#include "run/animation.h"
#include "run/animation_index.h"
#include "run/execution.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/vehicle_sim_data_handler.h"

namespace zolvan::app {
namespace {

bool isAnimationActive() {
  const CNetwork* network = GetGlobalNetwork();
  return network && network->GetSimulation().IsAnimationActive();
}

CCOMException fileMissing(const std::wstring& file) {
  return CCOMException(ZMessaging::Message1<std::wstring>(true, L"The file %s does not exist.", file).Get());
}

}  // namespace

void CCOMPresentationHandlerImpl::LoadAnimation(const std::wstring& path) {
  if (path.empty()) throw CCOMException("The animation filename is empty.");
  const ZUtils::FilePath file(path);
  // A refused file leaves no recording loaded, and the replay commands then
  // say which file was refused instead of naming none.
  animationFile_ = ZUtils::FilePath();
  requestedFile_ = file.GetFullFileName();
  if (!file.FileExists()) throw fileMissing(file.GetFullFileName());
  // Read the index now, so that a file that is no recording (or a damaged
  // one) is refused here and not at the first replay command.
  run::CAnimationFileIndex index;
  if (!index.ReadFile(ZUtils::WideToFileName(file.GetFullFileName()), [](int32_t) { return true; }))
    throw CCOMException(index.Error());  // names the file and what is wrong with it
  animationFile_ = file;
}

bool CCOMPresentationHandlerImpl::runForward(bool singleStep, const char* failure) {
  if (!isAnimationActive()) {
    if (animationFile_.GetFullFileName().empty())
      throw CCOMException(requestedFile_.empty()
                              ? std::wstring(L"No animation file is loaded: use LoadAnimation first.")
                              : L"No animation file is loaded: " + requestedFile_ + L" was refused.");
    if (!animationFile_.FileExists()) throw fileMissing(animationFile_.GetFullFileName());
    // The clock is the replay's from now on, also after its end.
    ClockIsTheReplays();
    run::GlobalAnimationData().SetAnimationPath(ZUtils::WideToFileName(animationFile_.GetFullFileName()));
  }
  return replay(singleStep, true, failure);
}

bool CCOMPresentationHandlerImpl::runBackward(bool singleStep, const char* failure) {
  if (!isAnimationActive())
    throw CCOMException("Animation must be running. Use RunContinuousForward or RunSingleStepForward first.");
  return replay(singleStep, false, failure);
}

bool CCOMPresentationHandlerImpl::replay(bool singleStep, bool forward, const char* failure) {
  run::CGlobalAnimationData& controller = run::GlobalAnimationData();
  if (controller.RunOrStep(singleStep, forward, false)) return true;
  // The reason the file cannot be replayed says more than the failure alone.
  const std::wstring& why = controller.LastError();
  throw CCOMException(why.empty() ? ZUtils::Utf8ToWide(failure) : ZUtils::Utf8ToWide(failure) + L" " + why);
}

bool CCOMPresentationHandlerImpl::RunContinuousForward() { return runForward(false, "Could not run continuous forward."); }
bool CCOMPresentationHandlerImpl::RunSingleStepForward() { return runForward(true, "Could not run single step."); }
bool CCOMPresentationHandlerImpl::RunContinuousBackward() {
  return runBackward(false, "Could not run continuous backward.");
}
bool CCOMPresentationHandlerImpl::RunSingleStepBackward() {
  return runBackward(true, "Could not run single step backward.");
}

// Only a replay is stopped: a paused simulation keeps its mode, or no stop
// would end it afterwards.
void CCOMPresentationHandlerImpl::Stop() {
  if (isAnimationActive()) run::GlobalAnimationData().FinishAnimation();
}

bool CCOMPresentationHandlerImpl::GetAVIRecording() const {
  return CGLRenderEngine::GetAVIRecorderManager().GetAVIRecording();
}
void CCOMPresentationHandlerImpl::SetAVIRecording(bool on) { CGLRenderEngine::GetAVIRecorderManager().SetAVIRecording(on); }

bool CCOMPresentationHandlerImpl::GetANIRecording() const { return CANIRecorderManager::GetANIRecording(); }
void CCOMPresentationHandlerImpl::SetANIRecording(bool on) { CANIRecorderManager::SetANIRecording(on); }

int CCOMVehicleHandlerImpl::RemoveVehicle(int32_t vehicleNumber) {
  kernel::TFahrzeug* element = kernel::FindVehicleByNumber(vehicleNumber);
  if (!element || !element->simVehicle)
    throw CCOMException(
        ZMessaging::Message1<std::wstring>(true, L"The vehicle %s does not exist.", std::to_wstring(vehicleNumber))
            .Get());
  // Its passengers walk in and out through the pedestrian model: taking the
  // vehicle away would leave them inside nothing.
  CNetwork* network = GetGlobalNetwork();
  const auto* registry =
      network ? dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network->GetNetworkSimDataHandler()) : nullptr;
  const simdata::CVehicleSimDataHandlerImpl* vehicles = registry ? registry->GetVehicleSimDataHandler() : nullptr;
  if (const CPTStop* stop = vehicles ? vehicles->GetPTStop(*element) : nullptr; stop && stop->ServesPedestrians())
    throw CCOMException(ZMessaging::Message3<std::wstring, std::wstring, std::wstring>(
                            true,
                            L"The vehicle %s cannot be removed because it is currently waiting at %s %s which is "
                            L"defined for simulated pedestrians.",
                            std::to_wstring(vehicleNumber), ZUtils::Utf8ToWide(CPTStop::GetAttrIF().GetElementName()),
                            std::to_wstring(stop->GetNo()))
                            .Get());
  element->Unlink();
  kernel::VehicleLifetimeManager::Freigeben(element, false);
  return 1;
}

int CCOMPedestrianHandlerImpl::RemovePedestrian(int32_t pedestrianNumber) {
  CNetwork* network = GetGlobalNetwork();
  if (!network || pedestrianNumber <= 0 ||
      !pedestrians::RemovePedestrian(*network, static_cast<uint32_t>(pedestrianNumber)))
    throw CCOMException(ZMessaging::Message1<std::wstring>(true, L"The pedestrian %s does not exist.",
                                                           std::to_wstring(pedestrianNumber))
                            .Get());
  return 1;
}

}  // namespace zolvan::app
