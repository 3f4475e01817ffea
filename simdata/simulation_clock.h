#pragma once
// The simulation clock: the one notion of simulated time the whole kernel
// reads. `SimulationSecond` is the end of the step being computed, in seconds
// since the start of the run; `TimeStepLength` is 1 / resolution seconds.
//
// The clock keeps an integer count of the steps since the last time it was
// set, and derives the time from that count, so adding up steps never drifts.
// After every advance the time is snapped to the nearest whole second when it
// lies within kWholeSecondToleranceS of it, so every whole second is hit
// exactly even when the resolution does not divide a second (3 steps per s).
//
// All comparisons of "now" with a configured time go through the tolerant
// tests below. The clock is process-wide state owned by run control; it is
// read from the parallel phases of a step but written only between steps.
// It lies in the data layer so that the per-object data can read the time;
// starting it for a run (InitSimulationClock) also resets the kernel's
// vehicle-time accumulator and so is the kernel's (kernel/step/clock.h).

#include <cstdint>

namespace zolvan::run {

inline constexpr double kWholeSecondToleranceS = 0.001;  // s, snap and whole-second test
inline constexpr double kTimeReachedToleranceS = 0.01;   // s, the time tests

// The current simulation time, s.
double SimulationSecond();
// The length of one time step, s; 0 before the first run.
double TimeStepLength();
// Steps counted since the clock was last set (InitSimulationClock or SetSimulationSecond).
int64_t SimulationStepsSinceSet();

// Sets TimeStepLength to 1 / resolution (0 is taken as 1) and returns the
// resolution; the time stays where it is.
uint32_t UpdateTimeStepLength(uint32_t resolution);

// One step forward: the time becomes the set time plus the step count times
// the step length, snapped to the whole second when within 0.001 s of it.
void AdvanceSimulationClock();
// Sets the time (run start and end: 0; animation replay: a key frame's second).
void SetSimulationSecond(double seconds);

// SimulationSecond >= t - 0.01.
bool IsSimulationTimeReached(double t);
// |SimulationSecond - t| <= 0.01.
bool IsSimulationTimeEqual(double t);
// from < SimulationSecond - TimeStepLength / 2 < until, both strict: the
// middle of the step being computed lies inside the window.
bool IsSimulationTimeInInterval(double from, double until);
// SimulationSecond within 0.001 of a whole second.
bool IsWholeSecond();

}  // namespace zolvan::run
