#pragma once
// The execution mode: the one process-wide integer that everything running
// time forward (a simulation, a signal-control test run, an animation replay)
// is driven by. Commands never run steps themselves: they set the mode, and
// the run loop of the active controller (run/execution.h) reads it after
// every step. The subsystems read it to tell a paused run from a running one.

#include <cstdint>

namespace zolvan::run {

// The values of the execution mode.
inline constexpr int32_t ModeSimulationContinuous = 0;
inline constexpr int32_t ModeSimulationSingleStep = 1;
inline constexpr int32_t ModeTestRunContinuous = 2;
inline constexpr int32_t ModeTestRunSingleStep = 3;
inline constexpr int32_t ModeAnimationContinuousForward = 4;
inline constexpr int32_t ModeAnimationContinuousBackward = 5;
inline constexpr int32_t ModeAnimationSingleStepForward = 6;
inline constexpr int32_t ModeAnimationSingleStepBackward = 7;
inline constexpr int32_t ModeIdle = 8;  // nothing runs; every loop ends when it sees it

// The current execution mode (ModeIdle at program start).
int32_t GetExecutionMode();
// Stores `mode` and returns it; no validation.
int32_t SetExecutionMode(int32_t mode);
// Mode 6 or 7.
bool IsAnimationSingleStepMode();

}  // namespace zolvan::run
