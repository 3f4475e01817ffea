/*
 * Chooses the pedestrian evaluations of a run and has the run's registry create a handler for each
 * one that is switched on. Each handler is decided on its own, so one can be present without the
 * others. SumPedestrianStep works later, during the run: it finds the grid's observer through the
 * network and lets it sum the step.
 */
#include "evaluation/pedestrian/pedestrian_evaluations.h"

#include "services/gui_settings.h"
#include "evaluation/pedestrian/area_ramp_observer.h"
#include "evaluation/pedestrian/diagnostics_listener.h"
#include "evaluation/pedestrian/grid_evaluation.h"
#include "evaluation/pedestrian/measurement_area_handler.h"
#include "evaluation/pedestrian/od_travel_time.h"
#include "evaluation/pedestrian/travel_time_observer.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/pedestrian_handler_set.h"

namespace zolvan::evaluation {
namespace {

// Keeps the diagnostics listener for the length of the run.
class CPedestrianDiagnosticsHolder : public ISimDataHandler {
 public:
  explicit CPedestrianDiagnosticsHolder(CNetwork& network) : listener_(network) {}
  bool InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) override { return true; }
  // Leaves the listener alone: as a member it goes only when the holder itself is destroyed.
  void ClearSimData() override {}

 private:
  CPedestrianDiagnosticsListener listener_;
};

}  // namespace

void CreatePedestrianEvaluationHandlers(simdata::CNetworkSimDataHandlerImpl& registry) {
  const CNetwork& network = registry.GetNetwork();
  if (GuiSettings::CDiagnostics::IsDiagnosticsMenuActive()) registry.CreateHandler<CPedestrianDiagnosticsHolder>();
  if (CPedestrianTravelTimeMeasurementSimDataHandlerImpl::IsNeeded(network))
    registry.CreateHandler<CPedestrianTravelTimeMeasurementSimDataHandlerImpl>();
  if (network.GetEvaluation().PedestrianTravelTimeODActive())
    registry.CreateHandler<CPedestrianODTravelTimeMeasurementSimDataHandlerImpl>();
  // The only handler here whose pointer is passed on: it is also stored in the pedestrian handler
  // set, and sectionRecords is left untouched when no measurement area needs it.
  if (CPedestrianMeasurementAreaSimDataHandlerImpl::IsNeeded(network))
    registry.GetPedestrianHandlers().sectionRecords =
        registry.CreateHandler<CPedestrianMeasurementAreaSimDataHandlerImpl>();
  if (CPedestrianAreaRampEvaluationSimDataHandlerImpl::IsNeeded(network))
    registry.CreateHandler<CPedestrianAreaRampEvaluationSimDataHandlerImpl>();
  if (CPedestrianAreaRampGridEvaluationSimDataHandlerImpl::IsNeeded(network))
    registry.CreateHandler<CPedestrianAreaRampGridEvaluationSimDataHandlerImpl>();
}

// Either look-up may give null, when there is no grid handler or when the handler has no observer;
// the step is then simply not summed.
void SumPedestrianStep(CNetwork& network) {
  if (const CPedestrianAreaRampGridEvaluationSimDataHandlerImpl* grids = GetGridHandler(network))
    if (CPedestrianGridObserver* observer = grids->GetObserver()) observer->SumStep();
}

}  // namespace zolvan::evaluation
