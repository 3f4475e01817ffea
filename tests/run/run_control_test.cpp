/*
 * Drives whole runs of a tiny network through the run control functions and checks step counts,
 * execution mode, seeds, events and the abort flag afterwards. A continuous start returns when the
 * run has ended, paused or failed, so the results can be checked on the next line, and commands in
 * mid-run have to come from inside a step through the StepCounter action. RunFixture comes first
 * in a test because it resets the process-wide run state and installs the global network. Counters
 * and event logs declared after it are destroyed before it, so they no longer listen when it stops
 * a run still paused.
 */
#include "run/run_control.h"

#include "kernel/drivermodel/driver_model.h"
#include "platform/msgbus/message_priority.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/vehicle_type.h"
#include "run/simulation_events.h"
#include "platform/netmodel/speed_objects.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/records/vehicle_record.h"
#include "tests/run/run_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zolvan::run {
namespace {

using testing::RunFixture;
using testing::StepCounter;

// With 10 steps per simulation second this is 0.1 s.
constexpr double kStepS = 1.0 / testing::kRunResolution;
// 2 s at 10 steps per second make 20 steps. The unsigned resolution is cast so that the product
// stays an int, like the step counter it is compared with.
constexpr int kStepsPerRun = testing::kRunPeriodS * static_cast<int>(testing::kRunResolution);

// Records the run events and the seed in force when each run started.
class EventLog : public CEventListener<SimulationRunEvent> {
 public:
  // The event source is given a raw pointer to this object, so the destructor has to detach it;
  // otherwise later runs would call a handler that is gone.
  EventLog() { SimulationRunEvents::Source().RegisterHandler(this); }
  ~EventLog() override { Detach(&SimulationRunEvents::Source()); }
  void HandleEvent(const SimulationRunEvent& e) override {
    kinds.push_back(e.kind);
    // The seed is copied at the moment of the event, because run control changes randSeed between
    // the runs of a multi-run and puts the base seed back at the end.
    if (e.kind == SimulationRunEventKind::Started) seeds.push_back(e.network->GetSimulation().randSeed);
  }
  int Count(SimulationRunEventKind kind) const {
    int n = 0;
    for (SimulationRunEventKind k : kinds) n += k == kind ? 1 : 0;
    return n;
  }
  std::vector<SimulationRunEventKind> kinds;
  std::vector<int32_t> seeds;
};

TEST(SimulationRunControl, SingleStepPerformsExactlyOneStepAndPauses) {
  RunFixture fixture;
  EventLog events;
  StepCounter counter;

  ASSERT_TRUE(StartSimulation(true));
  EXPECT_EQ(counter.steps, 1);
  // Starting in single-step mode already performs the first step, so the clock stands at 0.1 s and
  // not at 0.
  EXPECT_NEAR(SimulationSecond(), kStepS, 1e-9);
  EXPECT_TRUE(IsSimulationRunning());
  EXPECT_EQ(GetExecutionMode(), ModeSimulationSingleStep);
  EXPECT_EQ(events.Count(SimulationRunEventKind::Paused), 1);

  ASSERT_TRUE(ContinueSimulationSingleStep());
  EXPECT_EQ(counter.steps, 2);
  EXPECT_NEAR(SimulationSecond(), 2 * kStepS, 1e-9);

  // With a run paused, this call goes one step further in that run instead of starting a new one:
  // the clock and the counter carry on from step 2.
  ASSERT_TRUE(RunOrStepSimulation(true));
  EXPECT_EQ(counter.steps, 3);

  // Stop while paused ends the run and all runs at once.
  StopSimulation();
  EXPECT_FALSE(IsSimulationRunning());
  EXPECT_EQ(GetExecutionMode(), ModeIdle);
  EXPECT_EQ(SimulationSecond(), 0.0);
  EXPECT_EQ(fixture.Simulation().GetState(), SimulationState::Stopped);
  EXPECT_EQ(events.Count(SimulationRunEventKind::Stopped), 1);
}

TEST(SimulationRunControl, RunsToTheEndOfThePeriodAndContinuesAfterSteps) {
  RunFixture fixture;
  StepCounter counter;
  ASSERT_TRUE(StartSimulation(false));
  EXPECT_EQ(counter.steps, kStepsPerRun);
  EXPECT_FALSE(IsSimulationRunning());
  EXPECT_EQ(GetExecutionMode(), ModeIdle);

  // Two single steps, then continuously to the end of the same run.
  counter.steps = 0;
  ASSERT_TRUE(StartSimulation(true));
  ASSERT_TRUE(ContinueSimulationSingleStep());
  ASSERT_TRUE(ContinueSimulationContinuous());
  // One step from the start, one single step and the remaining 18 make 20. A continuation that
  // began the run afresh would count more.
  EXPECT_EQ(counter.steps, kStepsPerRun);
  EXPECT_FALSE(IsSimulationRunning());
}

TEST(SimulationRunControl, MultiRunSeedsEachRunAndRestoresTheBaseSeed) {
  RunFixture fixture;
  fixture.Simulation().numRuns = 3;
  EventLog events;
  StepCounter counter;

  ASSERT_TRUE(StartSimulation(false));
  EXPECT_EQ(counter.steps, 3 * kStepsPerRun);
  // The increment of 7 is added from run to run: 42, 42 + 7 = 49, 49 + 7 = 56. Afterwards the
  // network has its 42 back, so a later start gives the same seeds again.
  EXPECT_EQ(events.seeds, (std::vector<int32_t>{42, 49, 56}));
  EXPECT_EQ(fixture.Simulation().randSeed, testing::kRunSeed);
  EXPECT_EQ(RunIndex(), 0);
  EXPECT_EQ(GetExecutionMode(), ModeIdle);
}

// The decisions a run starts with, in the order the routing-decision pass
// walks their markers.
class MarkerOrder : public CEventListener<SimulationRunEvent> {
 public:
  MarkerOrder() { SimulationRunEvents::Source().RegisterHandler(this); }
  ~MarkerOrder() override { Detach(&SimulationRunEvents::Source()); }
  // Notes the decision numbers in list order when a run starts. A marker that belongs to some
  // other object is noted as 0, and a missing registry leaves the list empty, so either makes the
  // comparison in the test fail instead of passing unnoticed.
  void HandleEvent(const SimulationRunEvent& e) override {
    if (e.kind != SimulationRunEventKind::Started) return;
    auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(e.network->GetNetworkSimDataHandler());
    if (!registry) return;
    for (const kernel::TFahrzeug* marker : registry->DecisionMarkerList()) {
      const auto* decision = marker->object.Get<CDesSpeedDecision>();
      decisions.push_back(decision ? decision->GetNo() : 0);
    }
  }
  std::vector<uint32_t> decisions;
};

// Markers are made in the order of their objects; the run walks them
// upstream first, equal positions by their link.
TEST(SimulationRunControl, TheRunWalksItsDecisionMarkersUpstreamFirst) {
  RunFixture fixture;
  struct Placed {
    uint32_t number;
    uint32_t link;
    double position;  // m
  };
  for (const Placed& p : {Placed{1, 2, 20.0}, Placed{2, 1, 80.0}, Placed{3, 1, 20.0}}) {
    auto decision = fixture.network->GetManager<CDesSpeedDecision>().New(p.number);
    decision->link.Set(&fixture.network->GetManager<CLink>().Get(p.link));
    decision->lane = 1;
    decision->pos = p.position;
    fixture.network->GetManager<CDesSpeedDecision>().Insert(std::move(decision));
  }
  MarkerOrder order;
  // One step is enough, as the order is noted at the start event. The fixture stops the paused run
  // when it is destroyed.
  ASSERT_TRUE(StartSimulation(true));
  // Decisions 3 and 1 both lie at 20 m, and link 1 goes before link 2; decision 2 at 80 m comes
  // last although it is on link 1. The position thus decides before the link, and the order of
  // creation 1, 2, 3 does not show.
  EXPECT_EQ(order.decisions, (std::vector<uint32_t>{3, 1, 2}));
}

TEST(SimulationRunControl, SingleRunNeverChangesTheSeed) {
  RunFixture fixture;
  // A large increment makes a wrong use of it plain: the seed would be 1042 instead of 42.
  fixture.Simulation().randSeedIncr = 1000;
  EventLog events;
  ASSERT_TRUE(StartSimulation(false));
  EXPECT_EQ(events.seeds, (std::vector<int32_t>{testing::kRunSeed}));
  EXPECT_EQ(fixture.Simulation().randSeed, testing::kRunSeed);
}

TEST(SimulationRunControl, CommandsArrivingDuringAContinuousRun) {
  struct Row {
    const char* why;
    std::function<void()> command;
    bool stillRunning;
    int32_t modeAfter;
  };
  const Row rows[] = {
      {"stop: the loop ends the run after the current step", [] { StopSimulation(); }, false, ModeIdle},
      {"single step: the loop completes the step and pauses", [] { RunOrStepSimulation(true); }, true,
       ModeSimulationSingleStep},
  };
  constexpr int kCommandAtStep = 5;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The single-step row leaves its run paused. A fixture per row stops that run and resets the
    // state before another row starts.
    RunFixture fixture;
    // The counter acts at the beginning of a step, so the command arrives while step 5 is under
    // way. That step is still completed and no sixth follows, hence the count of 5.
    StepCounter counter([&](int step) {
      if (step == kCommandAtStep) r.command();
    });
    ASSERT_TRUE(StartSimulation(false));
    EXPECT_EQ(counter.steps, kCommandAtStep);
    EXPECT_EQ(IsSimulationRunning(), r.stillRunning);
    EXPECT_EQ(GetExecutionMode(), r.modeAfter);
  }
}

TEST(SimulationRunControl, BreakTimePausesOnceInContinuousMode) {
  RunFixture fixture;
  fixture.Simulation().simBreakAt = 1;
  StepCounter counter;
  ASSERT_TRUE(StartSimulation(false));
  // The break at 1 s falls after 10 steps. Continuing performs the other 10 without pausing at the
  // same time again, which brings the count to 20.
  EXPECT_EQ(counter.steps, static_cast<int>(testing::kRunResolution));
  EXPECT_EQ(GetExecutionMode(), ModeSimulationSingleStep);
  EXPECT_TRUE(IsSimulationRunning());
  ASSERT_TRUE(ContinueSimulationContinuous());
  EXPECT_EQ(counter.steps, kStepsPerRun);
  EXPECT_FALSE(IsSimulationRunning());
}

TEST(SimulationRunControl, RefusedStartsAnswerFalseAndLeaveNothingBehind) {
  struct Row {
    const char* why;
    std::function<void(RunFixture&)> spoil;
  };
  const Row rows[] = {
      {"period 0: the run is not initialised", [](RunFixture& f) { f.Simulation().simPeriod = 0; }},
      {"a network without file name",
       [](RunFixture&) {
         // This network is never written to a file, so it has no name. It takes the place of the
         // fixture's network, which is why the checks in the loop below ask run control and not
         // the fixture.
         auto unnamed = testing::MakeTinyNetwork();
         SetGlobalNetwork(std::move(unnamed));
       }},
      {"a blocking check that also raised the abort flag",
       [](RunFixture&) {
         SetPreSimChecks({{"refuses", true, [](CNetwork&, ZMessaging::MessageContext&) {
                             SetAbortFlag(kAbortRun);
                             return false;
                           }}});
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    for (bool singleStep : {false, true}) {
      // The fixture is made anew for both modes and spoiled afterwards, since its constructor
      // empties the list of pre-run checks and would undo the third row.
      RunFixture fixture;
      r.spoil(fixture);
      StepCounter counter;
      EXPECT_FALSE(RunOrStepSimulation(singleStep));
      EXPECT_EQ(counter.steps, 0);
      EXPECT_FALSE(IsSimulationRunning());
      EXPECT_EQ(GetExecutionMode(), ModeIdle);
      // The third row raises the flag itself, so this shows that a refused start also clears it.
      EXPECT_EQ(AbortFlag(), kAbortNone);
    }
  }
}

TEST(SimulationRunControl, AFailedStartDoesNotMakeTheNextStartFail) {
  RunFixture fixture;
  SetPreSimChecks({{"refuses once", true, [](CNetwork&, ZMessaging::MessageContext&) {
                      SetAbortFlag(kAbortRun);
                      return false;
                    }}});
  EXPECT_FALSE(StartSimulation(false));
  // Only the check is taken away; the fixture stays the same. An abort flag left over from the
  // refused start would therefore cut this run short of its 20 steps.
  SetPreSimChecks({});
  StepCounter counter;
  EXPECT_TRUE(StartSimulation(false));
  EXPECT_EQ(counter.steps, kStepsPerRun);
}

TEST(SimulationRunControl, AnUnusableDriverModelLibraryRefusesTheStartAndIsForgotten) {
  RunFixture fixture;
  auto type = fixture.network->GetVehicleTypeManager().New(100);
  type->extDriverModel = true;
  // The fixture's folder is new and nothing writes this file, so loading the library is bound to
  // fail.
  type->driverModelDll = fixture.folder.File("no_such_model.so");
  fixture.network->InsertObject(std::move(type), "");
  ZMessaging::ScopedRecordingWriter log;
  StepCounter counter;
  EXPECT_FALSE(StartSimulation(false));
  EXPECT_EQ(counter.steps, 0);
  EXPECT_FALSE(log->Texts(ZMessaging::MessagePriority::Critical).empty());
  EXPECT_TRUE(CDriverModelCollection::GetInstance().IsEmpty()) << "clean-up forgets the run's entries";
  EXPECT_EQ(AbortFlag(), kAbortNone);
}

TEST(SimulationRunControl, AbortDuringARunEndsItAndIsResetAtCleanUp) {
  RunFixture fixture;
  fixture.Simulation().numRuns = 2;
  constexpr int kAbortAtStep = 3;
  StepCounter counter([](int step) {
    if (step == kAbortAtStep) SetAbortFlag(kAbortRun);
  });
  EXPECT_TRUE(StartSimulation(false));
  // The first run ends after the aborted step, the multi-run goes on.
  EXPECT_EQ(counter.steps, kAbortAtStep + kStepsPerRun);
  EXPECT_TRUE(GlobalSimulationData().WasRunAborted());
  EXPECT_EQ(AbortFlag(), kAbortNone);
  EXPECT_FALSE(IsSimulationRunning());
}

TEST(SimulationRunControl, AnExceptionInAStepEndsTheRunAndIsReported) {
  RunFixture fixture;
  fixture.Simulation().numRuns = 3;
  ZMessaging::ScopedRecordingWriter recorder;
  constexpr int kThrowAtStep = 4;
  StepCounter counter([](int step) {
    if (step == kThrowAtStep) throw std::runtime_error("sub-step failed");
  });
  EXPECT_FALSE(StartSimulation(false));
  // Unlike an abort, an exception ends the whole multi-run: the count stays at 4 although three
  // runs were asked for, and the start answers false.
  EXPECT_EQ(counter.steps, kThrowAtStep);
  EXPECT_FALSE(IsSimulationRunning());
  EXPECT_EQ(GetExecutionMode(), ModeIdle);
  EXPECT_EQ(AbortFlag(), kAbortNone);
  EXPECT_TRUE(GlobalSimulationData().WasRunAborted());
  // The base seed has to come back on this way out too, not just after a multi-run that went to
  // its end.
  EXPECT_EQ(fixture.Simulation().randSeed, testing::kRunSeed);
  bool reported = false;
  for (const auto& m : recorder->Messages())
    reported = reported || (m.priority == ZMessaging::MessagePriority::Exception &&
                            m.text.find(L"sub-step failed") != std::wstring::npos);
  EXPECT_TRUE(reported);
}

TEST(SimulationRunControl, StopWithoutRunChangesNothing) {
  RunFixture fixture;
  // Stopping while idle counts as success, so callers need not ask first whether a run is going
  // on.
  EXPECT_TRUE(StopSimulation());
  EXPECT_EQ(GetExecutionMode(), ModeIdle);
  EXPECT_FALSE(IsSimulationRunning());
}

}  // namespace
}  // namespace zolvan::run
