/*
 * Advances the signal controllers by one simulation step. On a step of the common switching grid,
 * a first loop packs the input of each due controller and exchanges those without a library; a
 * second loop exchanges the library controllers and appends the protocol rows. Signal heads, PT
 * telegrams and controller couplings follow, once all new states are in place. The abort flag is
 * polled after the packing and exchange calls, and when it is set the step ends at once with the
 * rest undone.
 */
#include "signalcontrol/signalcontrol.h"

#include "simdata/records/task_specific_data.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/signal_heads.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/sc_communication.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/controller_instances.h"
#include "signalcontrol/controller_records.h"
#include "signalcontrol/controller_start.h"
#include "signalcontrol/cycle_time.h"
#include "signalcontrol/detector_exchange.h"
#include "signalcontrol/detector_measurement.h"
#include "signalcontrol/display_data.h"
#include "signalcontrol/pt_telegrams.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signal_state_checks.h"
#include "simdata/sc_communication_sim_data.h"
#include "simdata/signal_group_sim_data.h"

#include <cmath>

namespace zolvan::signalcontrol {
namespace {

// An absolute tolerance, applied both to seconds and to their product with the frequency.
constexpr double kGridEps = 0.000001;

bool aborted() { return run::AbortFlag() == run::kAbortRun; }

// Whether a controller switching `frequency` times per second has a step at
// simulation second `t`: the fraction of the second times the frequency is
// whole.
bool onGrid(uint32_t frequency, double t) {
  const double g = t - std::trunc(t + kGridEps);
  // At frequency 10 and t = 3.3, g is just under 0.3 and x just under 3; the tolerance lets trunc
  // give 3 instead of 2, so the step is on the grid. At t = 3.35, x is 3.5 and it is not.
  // Frequency 0 gives x = 0, which counts as on the grid.
  const double x = static_cast<double>(frequency) * g;
  return std::fabs(x - std::trunc(x + kGridEps)) < kGridEps;
}

// A controller that was never started (a run set up without the controller
// start) is left alone.
bool isDue(const CSignalController& controller, double t) {
  const CSignalControllerSimData* record = SimDataOf(controller);
  // Uses the controller's own frequency: one switching once per second is not due at 3.3, even if
  // the common grid has a step there.
  return controller.IsActive() && record != nullptr && record->started && onGrid(controller.switchingFrequency, t);
}

void exchange(CSignalController& controller) {
  if (controller.GetType() == SignalControllerTypeTRENDS) ExchangeSignalStatesDirect(controller);
  else ExchangeAndCheckSignalStates(controller);
}

}  // namespace

// Without a global network this does nothing.
void SDMDetektorMessen() {
  if (CNetwork* network = GetGlobalNetwork()) SDMDetektorMessen(*network);
}

void StepSignalControllers() {
  if (CNetwork* network = GetGlobalNetwork()) StepSignalControllers(*network);
}

void StepSignalControllers(CNetwork& network) {
  kernel::TaskSpecificData task;
  // A named local lives until the function returns, by whichever return; an unnamed temporary
  // would be gone after this statement.
  const DetectorStatesOfControllerPass detectorStates(network);
  const double t = run::SimulationSecond();
  const bool commonGrid = onGrid(GetCommonSwitchingFrequency(), t);
  CSignalizationDynamicDataHandlerImpl* display = GetSignalizationDisplayData();
  auto& controllers = network.GetManager<CSignalController>();
  if (commonGrid) {
    // Library controllers are only packed here. Their exchange waits for the second loop, when
    // every due controller has been packed and the others have been exchanged.
    for (CSignalController& sc : controllers) {
      if (!isDue(sc, t)) continue;
      CSignalControllerSimData& record = *SimDataOf(sc);
      if (SignalControllerDisplayData* shown = display != nullptr ? display->GetControllerData(sc) : nullptr)
        RecordSignalTimesStep(shown->signalTimes);
      // Emptied before packing, so that entries of the previous pass are not carried into this
      // one.
      record.records.clear();
      LSAPufferEinpacken(sc, false);
      if (aborted()) return;
      if (!record.IsLibraryController()) {
        exchange(sc);
        if (aborted()) return;
      }
    }
  }
  for (CSignalController& sc : controllers) {
    if (!isDue(sc, t)) continue;
    CSignalControllerSimData& record = *SimDataOf(sc);
    // Off the common grid this time stamp is all that is updated for a due controller.
    record.lastSwitchingInstant = t;
    if (!commonGrid) continue;
    if (record.IsLibraryController()) {
      exchange(sc);
      if (aborted()) return;
    }
    AppendSCDetProtocolRow(sc);
  }
  if (!commonGrid) return;
  // Placed after both loops, so that the heads are switched from the group states of this step.
  kernel::SchalteAlleSignalgeber(task);
  if (simdata::DetectorStateMap* states = DetectorStatesOf(network)) {
    DeleteOldPTTelegrams(*states, t);
    reset_pt_calling_points(*states);
  }
  // What the controllers of this pass reported for their outputs reaches
  // the receiving controllers at their next step.
  for (CSCCommunication& coupling : network.GetManager<CSCCommunication>())
    if (auto* value = coupling.GetSimDataAs<simdata::CSCCommunicationSimData>())
      value->SetCurrentValue(value->GetReceivedValue());
  for (CSignalController& sc : controllers) {
    // Pending: the transition timings of the signal groups' display data
    if (CSignalControllerSimData* record = SimDataOf(sc)) record->ClearExtraInputs();
  }
}

void ExchangeAndCheckSignalStates(CSignalController& controller) {
  CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return;
  ExchangeStepData(controller);
  if (aborted()) return;
  LSAPufferAuspacken(controller);
  if (aborted()) return;
  const double c = GetSCCycleSecond(controller, run::SimulationSecond());
  // The checks see the record as unpacked, before the transitions change it.
  CheckSignalStates(*record);
  ApplySignalStateTransitions(*record, c);
}

void ExchangeSignalStatesDirect(CSignalController& controller) {
  CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return;
  ExchangeStepData(controller);
  if (aborted()) return;
  LSAPufferAuspacken(controller);
  if (aborted()) return;
  const double t = run::SimulationSecond();
  const double c = GetSCCycleSecond(controller, t);
  // The time one step adds to a state: 0.1 s at frequency 10. A frequency of 0 is taken as 1 to
  // avoid dividing by zero.
  const double step = 1.0 / static_cast<double>(record->switchingFrequency == 0 ? 1 : record->switchingFrequency);
  for (SignalGroupControl& g : record->groups) {
    const bool external = simdata::IsSignalGroupStateSetExternally(*g.group);
    // Unchanged control states are not enough: if the group itself shows something else, the code
    // below writes the state again. For an externally set group that comparison is dropped, since
    // its state is not written here.
    if (g.actualState == g.desiredState && (simdata::GetSignalGroupState(*g.group) == g.actualState || external)) {
      g.timeInState += step;
      continue;
    }
    g.actualState = g.desiredState;
    if (!external) {
      // Read before the new state is set, because the protocol entry needs the old one as well.
      const int32_t shown = simdata::GetSignalGroupState(*g.group);
      if (auto* groupRecord = g.group->GetSimDataAs<simdata::CSignalGroupSimData>())
        simdata::SetSignalGroupState(*groupRecord, g.desiredState);
      if (aborted()) return;
      ProtocolSignalChange(*record, g, t, c, shown, g.desiredState, g.timeInState);
    }
    // Saved before the restart, and after the protocol has used it. At frequency 10, a change
    // followed by four unchanged steps gives 0.5 s; the next change stores 0.5 and starts again at
    // 0.1.
    g.previousDuration = g.timeInState;
    g.timeInState = step;
  }
}

}  // namespace zolvan::signalcontrol
