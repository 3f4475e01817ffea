#include "app/com_simulation_handler.h"

#include "app/com_exception.h"
#include "app/status_line.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/step/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "run/simulati.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>

namespace zolvan::app {
namespace {

constexpr const char* kNotInitialized = "The simulation could not be initialized.";
constexpr const char* kUnspecificError = "An unspecific error has occurred in ZOLVAN.";
constexpr int kStatusFieldRunSpeed = 2;
constexpr int kStatusFieldActivity = 3;

}  // namespace

bool CCOMSimulationHandlerImpl::RunContinuous() {
  run::SetAutomationRunFlag(true);
  bool result = false;
  if (run::IsSimulationRunning()) {
    result = run::ContinueSimulationContinuous();
  } else {
    result = run::StartSimulation(false);
    if (!result) {
      // A failed start must not leave questions answered by default for
      // whatever the user does next.
      run::SetAutomationRunFlag(false);
      throw CCOMException(kNotInitialized);
    }
  }
  run::SetAutomationRunFlag(false);
  return result;
}

bool CCOMSimulationHandlerImpl::RunSingleStep() {
  if (run::IsSimulationRunning()) {
    const bool result = run::ContinueSimulationSingleStep();
    if (run::AbortFlag() == run::kAbortRun || run::GlobalSimulationData().WasRunAborted())
      throw CCOMException(kUnspecificError);
    return result;
  }
  run::SetAutomationRunFlag(true);
  if (!run::StartSimulation(true)) throw CCOMException(kNotInitialized);
  return true;
}

void CCOMSimulationHandlerImpl::Stop() {
  if (run::IsSimulationRunning()) {
    run::StopSimulation();
    statusln_clear(kStatusFieldRunSpeed);
    statusln_clear(kStatusFieldActivity);
  }
  run::SetAutomationRunFlag(false);
}

double CCOMSimulationHandlerImpl::SimulationSecond() const { return run::SimulationSecond(); }

kernel::TFahrzeug* CCOMSimulationHandlerImpl::AddVehicleInZone(CNetwork&, uint32_t, uint32_t) { return nullptr; }

kernel::TFahrzeug* CCOMSimulationHandlerImpl::AddVehicleInParkingLot(CNetwork&, uint32_t, uint32_t) { return nullptr; }

kernel::TFahrzeug* CCOMSimulationHandlerImpl::AddVehicleAtLinkCoordinate(CNetwork&, uint32_t, double, CLink&, uint32_t,
                                                                         double, bool) {
  return nullptr;
}

kernel::TFahrzeug* CCOMSimulationHandlerImpl::AddVehicleToPTLine(CNetwork&, uint32_t, uint32_t) { return nullptr; }

void CCOMSimulationHandlerImpl::MoveToLinkCoordinate(kernel::TFahrzeug& vehicle, CLink& link, uint32_t lane, double x) {
  if (!vehicle.simVehicle || !vehicle.lane || !run::IsSimulationRunning()) return;
  // A lane number the link does not have would place the vehicle in no list.
  CLane* target = link.GetLane(lane);
  auto* targetData = target ? target->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
  if (!targetData) return;
  vehicle.Unlink();
  vehicle.position = std::clamp(x, 0.0, link.GetLength());
  targetData->InsertSorted(&vehicle);
}

}  // namespace zolvan::app
