#include "kernel/step/time_step.h"

#include "simdata/movement_services.h"
#include "platform/netmodel/network_listener.h"
#include "platform/opcore/link_sequence.h"
#include "tests/kernel/step_run_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zolvan::kernel {
namespace {

using steptest::StepRun;
using Sub = TimeStepSubStep;

class CompletedListener : public CEventListener<CSimulationEvent> {
 public:
  void HandleEvent(const CSimulationEvent& e) override {
    if (e.kind == CSimulationEvent::SimulationStepCompleted) ++completed;
  }
  int completed = 0;
};

// Where a watched vehicle was when a sub-step was about to run.
struct VehicleSeen {
  Sub before;
  double position;
  const simdata::CLaneSimData* lane;
  double interactionDistance;
  double gapToTargetAtStepStart;
};

// Records the sub-steps, makes one undoable change inside the step's
// transaction, and raises the abort flag (or throws) at a chosen sub-step.
// With a watched vehicle it also notes that vehicle's state before every
// sub-step, so that a test sees which sub-step really moved or transferred it.
struct StepProbe {
  explicit StepProbe(StepRun& fixture) : run(fixture) {
    CSimulationEvents::RegisterHandler(&listener);
    SetTimeStepTraceHook([this](Sub s) {
      order.push_back(s);
      if (watched)
        seen.push_back({s, watched->position, watched->lane, watched->simVehicle->interactionDistance,
                        watched->simVehicle->gapToTargetAtStepStart});
      if (s != Sub::StepBegins) inStepSeen = inStepSeen && run.registry->IsInTimeStep();
      if (s == Sub::VehicleInputsAndUnparking) run.network->SetAttValue(*run.link1, "name", "changed");
      if (s == abortAt) run::SetAbortFlag(run::kAbortRun);
      if (s == throwAt) throw std::runtime_error("sub-step failed");
    });
  }
  ~StepProbe() {
    SetTimeStepTraceHook({});
    listener.Detach(&CSimulationEvents::Source());
  }
  StepRun& run;
  CompletedListener listener;
  std::vector<Sub> order;
  Sub abortAt{};
  Sub throwAt{};
  bool inStepSeen = true;
  TFahrzeug* watched = nullptr;
  std::vector<VehicleSeen> seen;

  // The watched vehicle's state just before `s` ran.
  const VehicleSeen& before(Sub s) const {
    for (const VehicleSeen& v : seen)
      if (v.before == s) return v;
    throw std::logic_error("sub-step not seen");
  }
};

// An interaction distance the interaction pass never leaves behind: it resets
// the value of every vehicle it handles to -1.
constexpr double kUntouchedDistance = 99.0;

TEST(SimulationTimeStep, RunsAllSubStepsInOrderAndCommitsOnce) {
  StepRun run;
  ASSERT_TRUE(run.built);
  // A car 0.5 m before the connector at 15 m/s, routed over it: the movement
  // carries it past the connector start, the transfer puts it onto the
  // connector's lane. Each is seen between its own label and the next one.
  TFahrzeug* car = run.addCar(run.link1, 89.5, 15.0);
  TStreckenfolge* route = CreateLinkSequence({run.link1, run.connector, run.link2});
  BerechneStreckenfolge(route, true);
  car->simVehicle->route = route;
  car->simVehicle->routeEnd = steptest::kFixtureLinkLengthM;
  car->simVehicle->interactionDistance = kUntouchedDistance;
  // Its decision, kept by the pass (the fixture gives it no behaviour): a
  // target 12 m ahead, which the movement copies for the next step's pass.
  constexpr double kGapToTargetM = 12.0;
  car->simVehicle->targetNumber = 99;
  car->simVehicle->gapToTarget = kGapToTargetM;
  StepProbe probe(run);
  probe.watched = car;
  SimulationTimeStep();

  ASSERT_EQ(probe.order.size(), static_cast<std::size_t>(kTimeStepSubStepCount));
  for (int32_t i = 0; i < kTimeStepSubStepCount; ++i) EXPECT_EQ(static_cast<int32_t>(probe.order[i]), i + 1);
  EXPECT_TRUE(probe.inStepSeen);
  EXPECT_FALSE(run.registry->IsInTimeStep());
  EXPECT_EQ(probe.listener.completed, 1);
  EXPECT_EQ(run.link1->name, "changed");
  EXPECT_EQ(run.registry->GetDelayedTransaction().Size(), 1u);
  EXPECT_DOUBLE_EQ(run::SimulationSecond(), 0.1);

  simdata::CLaneSimData* link1 = StepRun::laneOf(run.link1);
  simdata::CLaneSimData* connector = StepRun::laneOf(run.connector);
  EXPECT_EQ(probe.before(Sub::InteractionPass).interactionDistance, kUntouchedDistance);
  EXPECT_NE(probe.before(Sub::PedestrianSimulation).interactionDistance, kUntouchedDistance)
      << "the interaction pass handled the car";
  EXPECT_DOUBLE_EQ(probe.before(Sub::Movement).position, 89.5);
  EXPECT_GT(probe.before(Sub::PedestrianModel).position, 90.0) << "the movement moved the car past the connector";
  EXPECT_LT(probe.before(Sub::Movement).gapToTargetAtStepStart, 0.0);
  EXPECT_DOUBLE_EQ(probe.before(Sub::PedestrianModel).gapToTargetAtStepStart, kGapToTargetM)
      << "the movement kept the gap for the next pass";
  EXPECT_EQ(probe.before(Sub::Transfer).lane, link1) << "moving does not transfer";
  EXPECT_EQ(probe.before(Sub::RearEndCoordinates).lane, connector) << "the transfer put it on the connector";
  EXPECT_EQ(car->lane, connector);
  FreigebenStreckenfolge(route);
}

TEST(SimulationTimeStep, AbortLeavesAtTheNextCheckWithoutCommit) {
  struct Row {
    const char* why;
    Sub raisedIn;
    Sub lastRun;
  };
  const Row rows[] = {
      {"no check after the inputs: pedestrian inputs still run", Sub::VehicleInputsAndUnparking,
       Sub::PedestrianInputs},
      {"checked right after the interaction pass", Sub::InteractionPass, Sub::InteractionPass},
      {"no check after movement: seen after the pedestrian model", Sub::Movement, Sub::PedestrianModel},
      {"no check after the driving simulator", Sub::DrivingSimulator, Sub::DynamicAssignment},
      {"inactive emissions have no check: seen after the measurements", Sub::Emissions,
       Sub::MeasurementsAndDetectors},
      {"exit registration stops the step before the evaluations", Sub::ExitRegistration, Sub::ExitRegistration},
      {"status line and signal: seen after the structure update", Sub::StatusLine, Sub::StructureUpdate},
      {"queue counters are the last check", Sub::QueueCounters, Sub::QueueCounters},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    StepRun run;
    StepProbe probe(run);
    probe.abortAt = r.raisedIn;
    SimulationTimeStep();
    ASSERT_FALSE(probe.order.empty());
    EXPECT_EQ(probe.order.back(), r.lastRun);
    EXPECT_FALSE(run.registry->IsInTimeStep());
    EXPECT_EQ(probe.listener.completed, 0);
    EXPECT_EQ(run.link1->name, "");  // the step's change was taken back
    EXPECT_EQ(run.registry->GetDelayedTransaction().Size(), 0u);
  }
}

TEST(SimulationTimeStep, ExceptionInSubStepEndsTheStepWithoutCommit) {
  StepRun run;
  StepProbe probe(run);
  probe.throwAt = Sub::Transfer;
  EXPECT_THROW(SimulationTimeStep(), std::runtime_error);
  EXPECT_FALSE(run.registry->IsInTimeStep());
  EXPECT_EQ(probe.listener.completed, 0);
  EXPECT_EQ(run.link1->name, "");
}

TEST(SimulationTimeStep, AbortAfterExitRegistrationKeepsRegisteredVehiclesListed) {
  StepRun run;
  TFahrzeug* beyond = run.addCar(run.link1, 120.0);
  StepProbe probe(run);
  probe.abortAt = Sub::Evaluations;
  SimulationTimeStep();
  EXPECT_EQ(beyond->simVehicle->exitPosition, steptest::kFixtureLinkLengthM);
  EXPECT_EQ(StepRun::vehiclesOf(StepRun::laneOf(run.link1)), std::vector<TFahrzeug*>{beyond});
  EXPECT_EQ(VehicleNumberMapSize(), 1u);
}

TEST(SimulationTimeStep, StepAfterTimingRestartCountsOnlyItsOwnVehicles) {
  StepRun run;
  setVehicleSeconds(500.0);  // left from an earlier run
  SetTimingRestart();
  constexpr double kVehicleSecondsOfStep = 0.3;  // 3 vehicles x 0.1 s
  SetTimeStepTraceHook([&](Sub s) {
    if (s == Sub::Movement) addVehicleSeconds(kVehicleSecondsOfStep);
  });
  SimulationTimeStep();
  SetTimeStepTraceHook({});
  EXPECT_EQ(VehiclesMovedLastStep(), 3);
}

TEST(SimulationTimeStep, VehicleBeyondItsLinkIsReleasedInTheSameStep) {
  StepRun run;
  run.addCar(run.link1, 40.0);
  run.addCar(run.link1, 130.0);
  SimulationTimeStep();
  EXPECT_EQ(StepRun::vehiclesOf(StepRun::laneOf(run.link1)).size(), 1u);
  EXPECT_EQ(VehicleNumberMapSize(), 1u);
  EXPECT_EQ(LiveVehicleCount(), 1);
}

}  // namespace
}  // namespace zolvan::kernel
