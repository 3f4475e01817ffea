#include "app/com_presentation_handler.h"

#include "app/com_exception.h"
#include "core/message.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/records/vehicle_lifetime.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "run/execution.h"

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
  if (!file.FileExists()) throw fileMissing(file.GetFullFileName());
  animationFile_ = file;
}

bool CCOMPresentationHandlerImpl::runForward(const char* failure) {
  if (!isAnimationActive() && !animationFile_.FileExists()) throw fileMissing(animationFile_.GetFullFileName());
  // The replay of recorded animations is not part of this program yet.
  throw CCOMException(failure);
}

bool CCOMPresentationHandlerImpl::runBackward(const char* failure) {
  if (!isAnimationActive())
    throw CCOMException("Animation must be running. Use RunContinuousForward or RunSingleStepForward first.");
  throw CCOMException(failure);
}

bool CCOMPresentationHandlerImpl::RunContinuousForward() { return runForward("Could not run continuous forward."); }
bool CCOMPresentationHandlerImpl::RunSingleStepForward() { return runForward("Could not run single step."); }
bool CCOMPresentationHandlerImpl::RunContinuousBackward() { return runBackward("Could not run continuous backward."); }
bool CCOMPresentationHandlerImpl::RunSingleStepBackward() { return runBackward("Could not run single step backward."); }

void CCOMPresentationHandlerImpl::Stop() {
  const int32_t mode = run::GetExecutionMode();
  if (mode >= run::ModeAnimationContinuousForward && mode <= run::ModeAnimationSingleStepBackward)
    run::SetExecutionMode(run::ModeIdle);
}

int CCOMVehicleHandlerImpl::RemoveVehicle(int32_t vehicleNumber) {
  kernel::TFahrzeug* element = kernel::FindVehicleByNumber(vehicleNumber);
  if (!element || !element->simVehicle)
    throw CCOMException(
        ZMessaging::Message1<std::wstring>(true, L"The vehicle %s does not exist.", std::to_wstring(vehicleNumber))
            .Get());
  element->Unlink();
  kernel::VehicleLifetimeManager::Freigeben(element, false);
  return 1;
}

int CCOMPedestrianHandlerImpl::RemovePedestrian(int32_t) { return 0; }

}  // namespace zolvan::app
