#pragma once
// kernel/: the time step and the vehicle's life: step/, following/,
// lanechange/, conflicts/, routes/, drivermodel/. The kernel acts on the run's
// data, which lies below it in simdata/ (the per-object run-time data, the
// vehicle records in simdata/records/, the simulation clock) and which it
// may include; the data layer never includes the kernel.
//
// SimulationTimeStep: one time step of the whole simulation. It calls every
// subsystem's sub-step in one fixed order, tests the abort flag after the
// sub-steps that can fail, and wraps the work in the network model's
// caching scope and the run's delayed transaction, so that all changes of
// one step are committed as one unit, or not at all when the step aborts.
// That order lives here only.
//
// Runs on the user-interface thread; parallel work happens only inside the
// sub-steps.

#include <cstdint>
#include <functional>

namespace zolvan::kernel {

// The sub-steps in their order. The numbers are the positions in the step.
enum class TimeStepSubStep : int32_t {
  StepBegins = 1,              // registry: in-step flag set
  ProfilerFrameBegins,
  RealTimeBookkeeping,
  AdvanceClock,
  SetRunEnd,
  EvaluationIntervals,
  ManagedLanesPricing,
  StepInitializedBroadcast,
  OpenScopes,                  // caching scope, then the delayed scoped transaction
  VehicleInputsAndUnparking,
  PedestrianInputs,            // check
  InteractionPass,             // check
  PedestrianSimulation,        // check
  Movement,
  PedestrianModel,             // check
  Transfer,                    // check
  RearEndCoordinates,          // check
  DrivingSimulator,
  DynamicAssignment,           // check
  Emissions,                   // check when the emission calculation is active
  MeasurementsAndDetectors,    // check
  ExitRegistration,            // check
  Evaluations,                 // check
  RoutingDecisions,            // check
  SignalControllers,           // check
  StatusLine,
  BeforeStructureUpdate,
  StructureUpdate,             // check
  QueueCounters,               // check
  ModelStates3D,
  Commit,                      // commit, end transaction, step-completed broadcast
  StepEnds,                    // caching scope ended, registry: in-step flag cleared
};
inline constexpr int32_t kTimeStepSubStepCount = 32;

// Advances the whole simulation by one step. Precondition: a run is
// initialised (registry of the global network, work lists, clock). Without
// a global network or registry nothing happens. An exception leaving a
// sub-step is not caught: on its way out the transaction is ended without
// commit, the caching scope ended and the registry told the step ended.
void SimulationTimeStep();

// Set by run control when a run starts or continues: the next step restarts
// the real-time bookkeeping.
void SetTimingRestart();

// Vehicles moved in the last step (for the status line).
int32_t VehiclesMovedLastStep();

// The status line's refresh in each step: the vehicles moved in the step,
// the steps counted since the speed was last measured, whether the step
// ends a whole second, and the start of the measurement period (ms on the
// monotonic clock, simulation s), which the refresh may move on. The
// application installs its status line; without one no step refreshes.
using StatusLineRefresh = void (*)(int32_t vehiclesMoved, int32_t& stepCounter, bool wholeSecond,
                                   uint32_t& referenceTicks, double& referenceTime);
void SetStatusLineRefresh(StatusLineRefresh refresh);

// Test hook: called with each sub-step just before it runs (the abort exit
// is not a sub-step). One test of an empty function per sub-step when unset.
// Tests use it to observe the order and to raise the abort flag in a sub-step.
using TimeStepTraceHook = std::function<void(TimeStepSubStep)>;
TimeStepTraceHook SetTimeStepTraceHook(TimeStepTraceHook hook);

}  // namespace zolvan::kernel
