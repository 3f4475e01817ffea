#include "run/run_init.h"

#include "assignment/assignment.h"
#include "assignment/zones.h"
#include "core/message_log.h"
#include "core/signal_events.h"
#include "core/static_signal.h"
#include "demand/matrix.h"
#include "demand/trip_chain.h"
#include "emission/emission.h"
#include "evaluation/interval_sets.h"
#include "kernel/drivermodel/driver_model.h"
#include "kernel/drivermodel/driving_simulator.h"
#include "kernel/step/kernel_helpers.h"
#include "simdata/records/reserve.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/parallel.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_listener.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/simulation_run.h"
#include "platform/opcore/node_graph.h"
#include "platform/zutils/text_conversion.h"
#include "run/execution.h"
#include "run/simulation_events.h"
#include "run/subsystem_registration.h"
#include "services/runtime_warnings.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/sim_data_handler.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::run {
namespace {

constexpr uint32_t kInitProgressSteps = 6;

// The registry of the run; the network holds only a pointer to it.
std::unique_ptr<simdata::CNetworkSimDataHandlerImpl>& runRegistry() {
  static std::unique_ptr<simdata::CNetworkSimDataHandlerImpl> registry;
  return registry;
}

// The "check" between the steps: an abort or a cancellation ends the
// initialisation.
bool mayGoOn(const CProgress& progress) { return AbortFlag() != kAbortRun && !progress.IsCancelled(); }

}  // namespace

simdata::CNetworkSimDataHandlerImpl* CurrentRunRegistry() { return runRegistry().get(); }

std::vector<uint32_t> DiscardPreviousSimulationRuns(CNetwork& network) {
  std::vector<uint32_t> numbers;
  if (!network.GetEvaluation().discardPrevRuns) return numbers;
  for (const CSimulationRun& run : network.GetManager<CSimulationRun>()) numbers.push_back(run.GetNo());
  if (!DeleteSimulationRuns(network)) {
    // Those still listed keep their results.
    std::vector<uint32_t> kept;
    for (const CSimulationRun& run : network.GetManager<CSimulationRun>()) kept.push_back(run.GetNo());
    std::erase_if(numbers, [&kept](uint32_t n) { return std::find(kept.begin(), kept.end(), n) != kept.end(); });
  }
  return numbers;
}

void NotifyInitSignal() { ZUtils::StaticSignal<Init>::notify(); }
void NotifyExitSignal() { ZUtils::StaticSignal<Exit>::notify(); }
void NotifyFreeMemorySignal() { ZUtils::StaticSignal<FreeMemory>::notify(); }

bool InitializeSimulation(CProgress& progress, ZMessaging::MessageContext& context) {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return false;
  std::vector<std::string> nodeProblems;
  if (!NodeGraph::InitializeEvalNodeEdges(*network, &progress, false, &nodeProblems)) {
    LogError(L"Node / edge structure for evaluation nodes is invalid in this network.");
    for (const std::string& problem : nodeProblems) LogWarning(L"%s", ZUtils::Utf8ToWide(problem));
    return false;
  }
  if (!mayGoOn(progress)) return false;

  // A registry left from an earlier run that was not cleaned up would hold
  // stale records; it is torn down before the new one takes its place.
  if (runRegistry()) CleanUpSimulationData();
  RegisterSubsystems();
  runRegistry() = std::make_unique<simdata::CNetworkSimDataHandlerImpl>(*network);
  assignment::SetRunRegistry(runRegistry().get());
  network->SetNetworkSimDataHandler(runRegistry().get());

  // An evaluation switched on without intervals would collect nothing.
  if (!network->GetSimulation().IsTestRun()) evaluation::EnsureEvaluationIntervalSets(*network);
  InitSimulationClock();
  SetWallSecondsPerTimeStep(ComputeWallSecondsPerTimeStep(*network));
  if (!mayGoOn(progress)) return false;

  if (!runRegistry()->BuildSimData(progress, context)) return false;

  progress.SetText(L"Initializing simulation...");
  progress.SetProgress(1, kInitProgressSteps);
  if (!mayGoOn(progress)) return false;

  kernel::InitKernelCaches(*network);
  if (!network->GetSimulation().IsTestRunActive() && !mayGoOn(progress)) return false;

  progress.SetProgress(2, kInitProgressSteps);
  kernel::PrefillSpareNodeQueue();
  if (!mayGoOn(progress)) return false;

  progress.SetProgress(3, kInitProgressSteps);
  demand::FmaMatrixList_Init();
  if (!mayGoOn(progress)) return false;
  // After the run-time records exist and before signal controllers start.
  if (!assignment::DynAssign_Initialize(*network, progress, context)) return false;
  if (!mayGoOn(progress)) return false;
  progress.SetProgress(4, kInitProgressSteps);
  if (!mayGoOn(progress)) return false;
  progress.SetProgress(5, kInitProgressSteps);
  // Its result is not looked at: what stops the run is reported with the
  // abort flag, which the check sees.
  emission::InitEmissionCalculation();
  if (!mayGoOn(progress)) return false;

  kernel::PrepareParallelWorkLists(*network);
  if (!mayGoOn(progress)) return false;

  if (progress.IsCancelled()) return false;
  NotifyInitSignal();
  return true;
}

void CleanUpSimulationData() {
  CNetwork* network = GetGlobalNetwork();
  std::unique_ptr<CScopedTransaction> transaction;
  if (network) transaction = std::make_unique<CScopedTransaction>(network->GetCommandProcessor(), "Clean up simulation data");

  NotifyExitSignal();

  std::unique_ptr<simdata::CNetworkSimDataHandlerImpl> registry = std::move(runRegistry());
  assignment::SetRunRegistry(nullptr);
  if (registry) {
    const CNetwork& owner = registry->GetNetwork();
    const bool periodCompleted = IsSimulationTimeReached(static_cast<double>(owner.GetSimulation().simPeriod));
    // Before the run's data are cleared: the evaluations close their last interval.
    CSimulationEvents::Broadcast({&registry->GetNetwork(), CSimulationEvent::kSimulationStopping});
    registry->FinishAll(periodCompleted);
    CNetwork& registryNetwork = registry->GetNetwork();
    registry.reset();
    registryNetwork.ClearNetworkSimDataHandler();
  }
  demand::FmaMatrixList_Free();
  // Every driver-model library is unloaded and its entry forgotten: the
  // next run makes its entries afresh from the vehicle types.
  CDriverModelCollection::GetInstance().Clear();
  kernel::DrivingSimulatorInterface::GetInstance().Close();
  emission::FreeEmissionData();
  // The run's warnings are in the file once its run has ended: a script
  // reading it between runs sees them, and a later crash cannot lose them.
  app::CloseRuntimeWarningsFile();
  // Reset whether or not a registry existed: an abort raised before the
  // registry was made must not refuse every later start.
  SetAbortFlag(kAbortNone);

  if (network) {
    network->GetSimulation().SetState(SimulationState::Stopped);
    transaction->Commit();
    transaction.reset();
    SimulationRunEvents::Raise(network, SimulationRunEventKind::Stopped);
  }
}

void FreeNetworkData() {
  LogDebug(L"Der durch die Netzdaten dynamisch belegte Speicher wird freigegeben.");
  assignment::FreeZoneDemandTable();
  kernel::FreeReservePools();
  demand::TripChain_FreePools();
  emission::FreeEmissionLayers();
  NotifyFreeMemorySignal();
  LogDebug(L"Der durch die Netzdaten dynamisch belegte Speicher wurde freigegeben.");
  if (GetGlobalNetwork()) ResetGlobalNetwork();
}

}  // namespace zolvan::run
