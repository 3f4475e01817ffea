/*
 * Paces a run loop against the wall clock and tells it when the break time has come.
 * InitTimeMeasurement sets the reference at loop entry; ShouldDoNextTimeStep then compares the
 * time since the last granted step with the wall seconds per step, which must have been set
 * beforehand. Time comes from a replaceable counter, and a fallback timer takes over if the
 * counter's frequency is not available. Pace, counter and timer exist once per process, so all
 * controllers share them.
 */
#include "run/execution.h"

#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/post_assert.h"

#include <chrono>
#include <ctime>

namespace zolvan::run {
namespace {

constexpr const char* kModule = "Execution";
constexpr int kLineCounterUnreadableAtMeasurement = 65;
constexpr double kMaxSpeedWallSecondsPerStep = 0.001;  // s
// Fallback timer intervals: short steps are polled much finer than they last.
constexpr double kShortStepLimitS = 0.03;
// A step of 0.018 s gives a timer of 0.018 / 18 = 0.001 s.
constexpr double kShortStepDivisor = 18.0;
constexpr double kMediumStepLimitS = 0.5;
// A step of 0.12 s gives a timer of 0.12 / 1.2 = 0.1 s; a step above 0.5 s is used undivided.
constexpr double kMediumStepDivisor = 1.2;
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr int64_t kMillisecondsPerSecond = 1000;

double gWallSecondsPerTimeStep = 0.0;
double gLoopStartSecond = 0.0;

bool steadyFrequency(int64_t& countsPerSecond) {
  countsPerSecond = kNanosecondsPerSecond;
  return true;
}
bool steadyRead(int64_t& counts) {
  counts = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count();
  return true;
}

PerformanceCounter& counter() {
  static PerformanceCounter c{&steadyFrequency, &steadyRead};
  return c;
}

struct FallbackTimer {
  std::chrono::steady_clock::time_point due{};
  bool running = false;
  double interval = 0.0;
} gFallbackTimer;

// The controller's own network comes first, then the global one. Without either, the loop is
// paced.
bool useMaxSpeed(const CNetwork* network) {
  const CNetwork* net = network ? network : GetGlobalNetwork();
  return net && net->GetSimulation().useMaxSimSpeed;
}

}  // namespace


double WallSecondsPerTimeStep() { return gWallSecondsPerTimeStep; }
void SetWallSecondsPerTimeStep(double seconds) { gWallSecondsPerTimeStep = seconds; }

// A speed factor of 10 with 5 steps per second gives 1 / (10 x 5) = 0.02 s. A step count of 0 or
// less is taken as 1 and a speed of 0 or less as maximum speed, which keeps zero out of the
// division.
double ComputeWallSecondsPerTimeStep(const CNetwork& network) {
  const CSimulation& sim = network.GetSimulation();
  if (sim.useMaxSimSpeed) return kMaxSpeedWallSecondsPerStep;
  const double stepsPerSecond = sim.simRes > 0 ? static_cast<double>(sim.simRes) : 1.0;
  if (sim.simSpeed <= 0.0) return kMaxSpeedWallSecondsPerStep;
  return 1.0 / (sim.simSpeed * stepsPerSecond);
}

double LoopStartSecond() { return gLoopStartSecond; }
void SetLoopStartSecond(double seconds) { gLoopStartSecond = seconds; }

PerformanceCounter SetPerformanceCounter(PerformanceCounter c) {
  PerformanceCounter old = counter();
  // A pair with one function missing is replaced as a whole, because frequency and reading must
  // belong to the same clock.
  if (!c.frequency || !c.read) c = {&steadyFrequency, &steadyRead};
  counter() = c;
  return old;
}
bool QueryCounterFrequency(int64_t& countsPerSecond) { return counter().frequency(countsPerSecond); }
bool ReadCounter(int64_t& counts) { return counter().read(counts); }

void StartFallbackTimer(double intervalSeconds) {
  gFallbackTimer.interval = intervalSeconds;
  gFallbackTimer.running = true;
  gFallbackTimer.due = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(intervalSeconds));
}
// A timer that was not started counts as expired, so it cannot hold up the first step.
bool FallbackTimerExpired() { return !gFallbackTimer.running || std::chrono::steady_clock::now() >= gFallbackTimer.due; }
double LastFallbackTimerInterval() { return gFallbackTimer.interval; }

int64_t ProcessorClockMs() {
  // Multiplied before dividing, since dividing first would cut the value to whole seconds.
  return static_cast<int64_t>(std::clock()) * kMillisecondsPerSecond / static_cast<int64_t>(CLOCKS_PER_SEC);
}

bool IGlobalExecutionData::ShouldDoNextTimeStep() {
  if (useMaxSpeed(network_)) return true;
  int64_t frequency = 0;
  if (!QueryCounterFrequency(frequency) || frequency <= 0) {
    if (!FallbackTimerExpired()) return false;
    const double wall = gWallSecondsPerTimeStep;
    double interval = wall;
    if (wall <= kShortStepLimitS)
      interval = wall / kShortStepDivisor;
    else if (wall <= kMediumStepLimitS)
      interval = wall / kMediumStepDivisor;
    StartFallbackTimer(interval);
    return true;
  }
  if (!ReadCounter(currentCount_)) {
    // An unreadable counter ends the run, and true is returned so that the loop does not go on
    // waiting for it.
    Stop();
    return true;
  }
  const double elapsed = static_cast<double>(currentCount_ - lastStepCount_) / static_cast<double>(frequency);
  if (elapsed < gWallSecondsPerTimeStep) return false;
  // The reference is read afresh and not advanced by one step length, so lost time is not caught
  // up: 0.25 s after the last step, at 0.1 s per step, one step is granted and not two.
  if (!ReadCounter(lastStepCount_)) Stop();
  return true;
}

void IGlobalExecutionData::InitTimeMeasurement() {
  lastPumpClockMs_ = ProcessorClockMs();
  frequency_ = 0;
  if (QueryCounterFrequency(frequency_)) {
    if (!ReadCounter(measurementStartCount_))
      ZUtils::PostAssert(kModule, kLineCounterUnreadableAtMeasurement, "IGlobalExecutionData::InitTimeMeasurement");
    // Per-step pacing counts from here too: a reference left by an earlier
    // loop (or a counter that has since been replaced) must not decide when
    // this loop's first step is due.
    lastStepCount_ = measurementStartCount_;
  } else if (!useMaxSpeed(network_)) {
    // Not needed at maximum speed, where ShouldDoNextTimeStep returns before it asks the timer.
    StartFallbackTimer(gWallSecondsPerTimeStep);
  }
}

bool IGlobalExecutionData::IsBreakTimeReached() const {
  const CNetwork* net = network_ ? network_ : GetGlobalNetwork();
  if (!net) return false;
  const int32_t breakAt = net->GetSimulation().simBreakAt;
  if (breakAt <= 0) return false;
  if (!IsSimulationTimeEqual(static_cast<double>(breakAt))) return false;
  const int32_t mode = GetExecutionMode();
  // The single-step modes are not listed, so stepping by hand passes the break time.
  return mode == ModeSimulationContinuous || mode == ModeTestRunContinuous || mode == ModeAnimationContinuousForward ||
         mode == ModeAnimationContinuousBackward;
}

}  // namespace zolvan::run
