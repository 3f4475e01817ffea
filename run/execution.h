#pragma once
// The execution-controller base.
//
// Everything that runs time forward (a simulation, a signal-control test run,
// an animation replay) is driven by one process-wide integer, the execution
// mode (services/execution_mode.h), and by one controller per kind of run.
// Commands never run steps themselves: they set the mode, and the run loop of
// the active controller reads it after every step.
//
// IGlobalExecutionData holds what the controllers share: the wall-clock
// measurement of a loop entry, per-step real-time pacing and the break-time
// test. Wall time is read from a performance counter (a steady clock by
// default); when no counter is available the pacing falls back to a one-shot
// interval timer.

#include "services/execution_mode.h"

#include <cstdint>

class CNetwork;

namespace zolvan::run {

// The execution mode and its values: services/execution_mode.h.

// Wall-clock seconds one time step should take (written at run start).
double WallSecondsPerTimeStep();
void SetWallSecondsPerTimeStep(double seconds);
// The wall seconds per step the simulation settings ask for: 0.001 at
// maximum speed, else 1 / (speed factor x steps per simulation second).
double ComputeWallSecondsPerTimeStep(const CNetwork& network);

// The clock (s) when the simulation loop was last entered.
double LoopStartSecond();
void SetLoopStartSecond(double seconds);

// The performance counter: frequency (counts per s) and reading. Either may
// fail (false). Tests install their own to see the pacing and the failures.
struct PerformanceCounter {
  bool (*frequency)(int64_t& countsPerSecond) = nullptr;
  bool (*read)(int64_t& counts) = nullptr;
};
// Installs `counter` (a default-constructed one restores the steady clock)
// and returns the previous one.
PerformanceCounter SetPerformanceCounter(PerformanceCounter counter);
bool QueryCounterFrequency(int64_t& countsPerSecond);
bool ReadCounter(int64_t& counts);

// The fallback timer of the pacing when no counter is available: a one-shot
// interval timer, s.
void StartFallbackTimer(double intervalSeconds);
bool FallbackTimerExpired();
// The interval the fallback timer was last started with, s (tests).
double LastFallbackTimerInterval();

// Processor-clock milliseconds, the reference of the user-interface pump.
int64_t ProcessorClockMs();

class IGlobalExecutionData {
 public:
  IGlobalExecutionData() = default;
  IGlobalExecutionData(const IGlobalExecutionData&) = delete;
  IGlobalExecutionData& operator=(const IGlobalExecutionData&) = delete;
  virtual ~IGlobalExecutionData() = default;

  // Ends or interrupts the controller's run.
  virtual void Stop() = 0;
  // Per-step pacing: whether the loop may perform the next step now.
  virtual bool ShouldDoNextTimeStep();

  // Starts the wall-clock measurement of a loop entry.
  void InitTimeMeasurement();
  // Break time > 0, the clock at it within 0.01 s and a continuous mode
  // (0, 2, 4 or 5).
  bool IsBreakTimeReached() const;

  CNetwork* GetNetwork() const { return network_; }
  void SetNetwork(CNetwork* network) { network_ = network; }

 protected:
  int64_t currentCount_ = 0;        // counter reading refreshed by the pacing test
  int64_t lastStepCount_ = 0;       // counter at the last performed step
  int64_t measurementStartCount_ = 0;  // counter at the start of the time measurement
  int64_t frequency_ = 0;           // counts per s, 0 until measured
  int64_t runStartCount_ = 0;       // counter at the start of the run
  int64_t lastPumpClockMs_ = 0;     // processor clock at the last user-interface pump, ms
  CNetwork* network_ = nullptr;     // not owned
};

}  // namespace zolvan::run
