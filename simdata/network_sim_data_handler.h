#pragma once
// CNetworkSimDataHandlerImpl: the registry of one simulation run. It creates
// the per-type handlers in a fixed order (each registers itself on
// construction), initialises and finishes them in that order, clears and
// deletes them in the reverse order, and holds the few run-wide objects every
// handler needs: the run's random generator, its message context (for which
// the message-box writer is switched off), the delayed transaction that
// collects the run's data changes step by step, and the in-time-step flag.
// Handlers of later subsystems join the build order as they are written.
//
// The registry includes no subsystem: what the subsystems add to a run (their
// handlers, their result files) reaches it through RunDataSubsystemCalls,
// which run/ fills in before it builds a registry.

#include "platform/netfoundation/delayed_transaction.h"
#include "platform/msgbus/message_context.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/pedestrian_handler_set.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace zolvan::kernel {
struct TFahrzeug;
class TaskSpecificData;
}

namespace zolvan::simdata {

class CDrivingBehaviorSimDataHandlerImpl;
class CDynamicAssignmentSimDataHandlerImpl;
class CLaneSimDataHandlerImpl;
class CManagedLanesFacilitySimDataHandlerImpl;
class CParkingLotSimDataHandlerImpl;
class CPTStopSimDataHandlerImpl;
class CVehicleSimDataHandlerImpl;
class CSignalGroupSimDataHandlerImpl;
class CSignalHeadSimDataHandlerImpl;

class CNetworkSimDataHandlerImpl;

// What the subsystems contribute to a run's registry, called at fixed places
// of the build and the end of a run, so that handlers are created, initialised
// and finished, and result files opened and closed, in one fixed order. The
// registry owns this seam and knows no subsystem; run/ fills it in before it
// builds a registry (run::RegisterSubsystems). A null call is skipped: a
// registry that a test builds without it has only the run-time data's own
// handlers.
struct RunDataSubsystemCalls {
  // The lowest run number under which no result file or database row of an
  // earlier run lies (1 when the start discards the earlier runs); null:
  // the network's own run records decide alone.
  uint32_t (*firstFreeRunNumber)(const CNetwork& network) = nullptr;
  // The build of a simulation run, in its order.
  bool (*acquireResultSet)(CNetwork& network) = nullptr;  // false: another program writes these results
  void (*createPedestrianObserver)(CNetworkSimDataHandlerImpl& registry) = nullptr;  // before any handler
  void (*createPedestrianGroundHandlers)(CNetworkSimDataHandlerImpl& registry) = nullptr;  // after the lanes
  // The signal controllers and their detectors, after the signal heads.
  void (*createSignalizationHandler)(CNetworkSimDataHandlerImpl& registry) = nullptr;
  // After the public-transport lines: the pedestrians and their evaluations.
  void (*createPedestrianHandlers)(CNetworkSimDataHandlerImpl& registry) = nullptr;
  // After the parking lots.
  CDynamicAssignmentSimDataHandlerImpl* (*createDynamicAssignmentHandler)(CNetworkSimDataHandlerImpl& registry) =
      nullptr;
  void (*createMeasurementHandler)(CNetworkSimDataHandlerImpl& registry) = nullptr;  // last
  // Once every handler has its records; false when a file cannot be opened.
  bool (*openResultFiles)(CNetwork& network, uint32_t runNumber) = nullptr;
  // The end of a run (and the registry's deletion).
  void (*writeMemoryReport)(CNetwork& network) = nullptr;  // while the vehicles are on their lanes
  void (*closeResultFiles)(CNetwork& network) = nullptr;   // before the handlers finish
  void (*closeRunOutputs)() = nullptr;  // after every handler has written its last rows
  // At the end of each time step.
  void (*endTimeStep)() = nullptr;
  // An animation replay: before the vehicles.
  void (*createReplayHandlers)(CNetworkSimDataHandlerImpl& registry) = nullptr;
};

// Set by run/ before a registry is built; the same calls every time.
void SetRunDataSubsystemCalls(const RunDataSubsystemCalls& calls);

// The number the next run of `network` takes: past its run records and its
// test runs (NextSimulationRunNumber) and past what earlier runs left in its
// result set (RunDataSubsystemCalls::firstFreeRunNumber), so that it writes
// over no earlier run's results.
uint32_t NumberOfNextRun(const CNetwork& network);

// Switching the signal heads to their groups' states is the kernel's; it sets
// this call as the program starts (kernel/step/signal_heads). The registry
// makes it once every handler has its records, so that the first step sees
// the heads as their groups show. Unset: the heads are not switched then.
using SignalHeadsCall = void (*)(kernel::TaskSpecificData& task);
void SetSignalHeadsCall(SignalHeadsCall call);
// All null until set.
const RunDataSubsystemCalls& GetRunDataSubsystemCalls();

// Name of the run's delayed transaction (not translated).
inline constexpr const char* kSimulationDataTransactionName = "Simulation related data";
// The message bus's user-interface (message-box) writer.
inline constexpr uint16_t kUserInterfaceWriterId = 0x300;

class CNetworkSimDataHandlerImpl : public INetworkSimDataHandler {
 public:
  explicit CNetworkSimDataHandlerImpl(CNetwork& network);
  // Removes the vehicles left in the lanes, then clears and deletes every
  // handler from the last registered to the first.
  ~CNetworkSimDataHandlerImpl() override;

  // Creates the handlers of a simulation run in their fixed order and
  // initialises them (InitAllSimData with the next run number). False when a
  // handler fails or the progress is cancelled; the destructor cleans up.
  bool BuildSimData(CProgress& progress, ZMessaging::MessageContext& context);
  // The handlers of an animation replay; always true.
  bool BuildAnimationSimData(CProgress& progress, ZMessaging::MessageContext& context);
  // InitSimData of every handler in registration order, with the progress
  // running from 0 to n of n + 1; false at the first failure or cancellation.
  bool InitAllSimData(CProgress& progress, ZMessaging::MessageContext& context, unsigned run);
  // FinishSimulation of every handler in registration order.
  void FinishAll(bool periodCompleted);

  void AddSimDataHandler(ISimDataHandler* handler) override;
  CDelayedTransaction& GetDelayedTransaction() override { return *delayedTransaction_; }
  void BeginTimeStep() override { inTimeStep_ = true; }
  // Also writes the lane-change lines the step collected.
  void EndTimeStep() override;
  bool IsInTimeStep() const override { return inTimeStep_; }
  double GetSimulationSecond() const override;
  uint32_t UpdateTimeStepLength(uint32_t resolution) override;
  bool IsWholeSecond() const override;
  ZMessaging::MessageContext& GetMessageContext() override { return messageContext_; }
  CSimulationRun* GetSimulationRun() const override { return simulationRun_; }

  // The number of the run this registry builds: one above the highest
  // simulation run of the network, fixed when the build starts.
  uint32_t GetRunNumber() const { return runNumber_; }
  // Creates the run's record (number GetRunNumber(), the simulation's
  // settings, the network file and the time stamp) and inserts it into the
  // network under "Create new simulation run". In a test run nothing is
  // created. False when the insertion fails.
  bool CreateSimulationRun();
  // Forgets the current run at the end of the run.
  void EndOfRun() { simulationRun_ = nullptr; }

  // Null before BuildSimData.
  ZUtils::CSimpleRandomNumberGenerator* GetRunRandomGenerator() const { return runRandom_.get(); }
  CLaneSimDataHandlerImpl* GetLaneSimDataHandler() const { return laneHandler_; }
  CDrivingBehaviorSimDataHandlerImpl* GetDrivingBehaviorSimDataHandler() const { return drivingBehaviorHandler_; }
  // The vehicles' run-time face; there in simulation and test runs and in
  // animation replays, null before a build.
  CVehicleSimDataHandlerImpl* GetVehicleSimDataHandler() const { return vehicleHandler_; }
  CSignalGroupSimDataHandlerImpl* GetSignalGroupSimDataHandler() const { return signalGroupHandler_; }
  CSignalHeadSimDataHandlerImpl* GetSignalHeadSimDataHandler() const { return signalHeadHandler_; }
  // Null when the network has no managed-lanes facility.
  CManagedLanesFacilitySimDataHandlerImpl* GetManagedLanesFacilitySimDataHandler() const {
    return managedLanesHandler_;
  }
  CParkingLotSimDataHandlerImpl* GetParkingLotSimDataHandler() const { return parkingLotHandler_; }
  CPTStopSimDataHandlerImpl* GetPTStopSimDataHandler() const { return ptStopHandler_; }
  CDynamicAssignmentSimDataHandlerImpl* GetDynamicAssignmentSimDataHandler() const {
    return dynamicAssignmentHandler_;
  }
  const std::list<ISimDataHandler*>& GetHandlers() const { return handlers_; }
  // The pedestrian handlers of the run (all null in an animation replay).
  pedestrians::PedestrianHandlers& GetPedestrianHandlers() { return *pedestrianHandlers_; }
  // Routing-, desired-speed- and parking-decision elements on the lanes.
  std::vector<kernel::TFahrzeug*>& DecisionMarkerList() { return decisionMarkers_; }
  // Orders the decision markers as the routing-decision pass walks them:
  // upstream first (by position), equal positions by their lane (link
  // number, then lane number); markers without a lane last. A vehicle that
  // passes two of them in one step so takes the upstream decision first.
  void SortDecisionMarkers();

  // Creates a handler of type H for this registry's network; it registers
  // itself through its constructor. Used by the build and by tests.
  template <class H, class... Args>
  H* CreateHandler(Args&&... args) {
    auto handler = std::make_unique<H>(GetNetwork(), std::forward<Args>(args)...);
    H* raw = handler.get();
    owned_.push_back(std::move(handler));
    AddSimDataHandler(raw);
    return raw;
  }

 private:
  std::unique_ptr<ZUtils::CSimpleRandomNumberGenerator> runRandom_;
  CLaneSimDataHandlerImpl* laneHandler_ = nullptr;
  CDrivingBehaviorSimDataHandlerImpl* drivingBehaviorHandler_ = nullptr;
  CVehicleSimDataHandlerImpl* vehicleHandler_ = nullptr;
  CSignalGroupSimDataHandlerImpl* signalGroupHandler_ = nullptr;
  CSignalHeadSimDataHandlerImpl* signalHeadHandler_ = nullptr;
  CManagedLanesFacilitySimDataHandlerImpl* managedLanesHandler_ = nullptr;
  CParkingLotSimDataHandlerImpl* parkingLotHandler_ = nullptr;
  CPTStopSimDataHandlerImpl* ptStopHandler_ = nullptr;
  CDynamicAssignmentSimDataHandlerImpl* dynamicAssignmentHandler_ = nullptr;
  std::unique_ptr<pedestrians::PedestrianHandlers> pedestrianHandlers_;
  std::unique_ptr<CDelayedTransaction> delayedTransaction_;
  ZMessaging::MessageContext messageContext_;
  std::list<ISimDataHandler*> handlers_;
  std::vector<std::unique_ptr<ISimDataHandler>> owned_;
  std::vector<kernel::TFahrzeug*> decisionMarkers_;
  CSimulationRun* simulationRun_ = nullptr;
  uint32_t runNumber_ = 0;
  bool inTimeStep_ = false;
};

}  // namespace zolvan::simdata
