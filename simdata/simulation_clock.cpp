#include "simdata/simulation_clock.h"

#include <cmath>

namespace zolvan::run {
namespace {

constexpr uint32_t kFallbackResolution = 1;  // steps per s when none is configured

struct ClockState {
  double setSecond = 0.0;   // s, time at the last set
  int64_t steps = 0;        // steps since the last set
  double stepLength = 0.0;  // s
  double now = 0.0;         // s, derived and snapped
};

ClockState gClock;

bool nearWholeSecond(double t) { return std::fabs(t - std::round(t)) <= kWholeSecondToleranceS; }

}  // namespace

double SimulationSecond() { return gClock.now; }
double TimeStepLength() { return gClock.stepLength; }
int64_t SimulationStepsSinceSet() { return gClock.steps; }

uint32_t UpdateTimeStepLength(uint32_t resolution) {
  if (resolution == 0) resolution = kFallbackResolution;
  // A new step length starts a new count from the current time, so the
  // steps already counted keep the length they had.
  gClock.setSecond = gClock.now;
  gClock.steps = 0;
  gClock.stepLength = 1.0 / resolution;
  return resolution;
}

void AdvanceSimulationClock() {
  ++gClock.steps;
  const double t = gClock.setSecond + static_cast<double>(gClock.steps) * gClock.stepLength;
  gClock.now = nearWholeSecond(t) ? std::round(t) : t;
}

void SetSimulationSecond(double seconds) {
  gClock.setSecond = seconds;
  gClock.steps = 0;
  gClock.now = seconds;
}

bool IsSimulationTimeReached(double t) { return gClock.now >= t - kTimeReachedToleranceS; }

bool IsSimulationTimeEqual(double t) { return std::fabs(gClock.now - t) <= kTimeReachedToleranceS; }

bool IsSimulationTimeInInterval(double from, double until) {
  const double middle = gClock.now - gClock.stepLength * 0.5;
  return from < middle && middle < until;
}

bool IsWholeSecond() { return nearWholeSecond(gClock.now); }

}  // namespace zolvan::run
