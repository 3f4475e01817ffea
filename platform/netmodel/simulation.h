#pragma once
// CSimulation: the simulation settings of a network and the state of the run
// in progress. Period and start time are simulation seconds; the resolution
// is the number of time steps per simulation second.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"

#include <cstdint>
#include <string>

// Attribute names the program binds by name.
inline constexpr const char* kSimulationRandomSeedAttr = "randSeed";
inline constexpr const char* kSimulationStartTimeAttr = "startTm";
inline constexpr const char* kSimulationSimulationSpeedAttr = "simSpeed";
inline constexpr const char* kSimulationUseMaxSimulationSpeedAttr = "useMaxSimSpeed";

// Run states that run control sets. Simulation and test run share 0..2 and 9
// (the test-run flag tells them apart); the animation replay uses 6..8.
enum class SimulationState : int32_t {
  Initializing = 0,
  Initialized = 1,
  Started = 2,
  AnimationInitializing = 6,
  AnimationInitialized = 7,
  AnimationRunning = 8,
  Stopped = 9,
};

class CSimulation : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CSimulation)

 public:
  CSimulation();

  int32_t randSeed = 0;            // random seed of the first run
  uint32_t simRes = 0;             // time steps per simulation second
  int32_t simPeriod = 0;           // s, the run ends when the clock reaches it
  uint32_t numRuns = 0;            // runs of a multi-run
  int32_t randSeedIncr = 0;        // added to the seed from run to run
  double dynAssignVolIncr = 0.0;   // fraction of the total volume added per run of the dynamic assignment
  bool useAllCores = false;        // use every core for the time step
  uint32_t numCores = 0;           // cores when useAllCores is off
  double startTm = 0.0;            // s since midnight at simulation second 0
  std::string startDate;           // "YYYY-MM-DD", empty when none
  std::string comment;             // identifies the run in result files
  bool useMaxSimSpeed = false;     // run as fast as possible
  double simSpeed = 0.0;           // factor of real time when not at maximum speed
  bool catchUp = false;            // make up lost wall-clock time after a slow step
  int32_t simBreakAt = 0;          // s, pause the run there; 0 or less: no pause
  // Emissions: the layer file read at run start when no layers are loaded
  // (found in the emission folder), and the library of the external
  // emission model (beside the network file or in the program's modules
  // folder). Empty: none.
  std::string emissionLayerFile;
  std::string emissionModelDll;

  SimulationState GetState() const { return state_; }
  void SetState(SimulationState s) { state_ = s; }
  // Whether the run in progress is a test run (signal-control test without
  // vehicles) rather than a simulation.
  bool IsTestRun() const { return testRun_; }
  void SetTestRun(bool testRun) { testRun_ = testRun; }

  bool IsSimulationActive() const { return !testRun_ && isRunState(); }
  bool IsSimulationStarted() const { return !testRun_ && state_ == SimulationState::Started; }
  bool IsTestRunActive() const { return testRun_ && isRunState(); }
  bool IsTestRunStarted() const { return testRun_ && state_ == SimulationState::Started; }
  bool IsAnimationActive() const {
    return state_ == SimulationState::AnimationInitializing || state_ == SimulationState::AnimationInitialized ||
           state_ == SimulationState::AnimationRunning;
  }
  bool IsAnimationStarted() const { return state_ == SimulationState::AnimationRunning; }
  // Simulation, test run or animation in progress.
  virtual bool IsAnyRunActive() const { return isRunState() || IsAnimationActive(); }

  // Length of one time step in s.
  double GetTimeStepLength() const { return simRes ? 1.0 / simRes : 1.0; }

 private:
  bool isRunState() const {
    return state_ == SimulationState::Initializing || state_ == SimulationState::Initialized ||
           state_ == SimulationState::Started;
  }
  SimulationState state_ = SimulationState::Stopped;
  bool testRun_ = false;
};
