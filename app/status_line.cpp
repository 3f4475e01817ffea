#include "app/status_line.h"

#include "app/run_info.h"
#include "simdata/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "kernel/step/time_step.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "run/execution.h"
#include "run/run_control.h"
#include "signalcontrol/cycle_time.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <ostream>

namespace zolvan::app {
namespace {

constexpr double kMsPerSecond = 1000.0;
constexpr double kMinRefreshIntervalS = 0.1;   // s between refreshes at maximum speed
constexpr double kMeasurementPeriodS = 1.0;    // s, speed values are measured over longer periods

constexpr uint32_t kHeadlessIntervalMs = 1000;  // ms between two headless lines

struct StatusLineState {
  std::mutex mutex;
  StatusLineDisplay display;
  uint32_t lastDisplayMs = 0;
  HeadlessStatusLine* headless = nullptr;
};

StatusLineState& state() {
  static StatusLineState s;
  return s;
}

bool isSingleStepMode(int32_t mode) {
  return mode == run::ModeSimulationSingleStep || mode == run::ModeTestRunSingleStep ||
         mode == run::ModeAnimationSingleStepForward || mode == run::ModeAnimationSingleStepBackward;
}

// The cycle second of the network's first signal controller (whole
// seconds, as shown); -1 when the network has none.
int32_t firstControllerCycleSecond(const CNetwork& network, double second) {
  const auto& controllers = network.GetManager<CSignalController>();
  if (controllers.begin() == controllers.end()) return -1;
  return static_cast<int32_t>(signalcontrol::GetSCCycleSecond(*controllers.begin(), second));
}

}  // namespace

uint32_t StatusLineClockMs() {
  // The time step measures its periods on this same clock and passes them
  // in; differences stay right across the 32-bit wrap.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

StatusLineDisplay GetStatusLineDisplay() {
  const std::array<std::wstring, kStatusLineFieldCount> fields = StatusLineFields();
  std::lock_guard<std::mutex> lock(state().mutex);
  StatusLineDisplay display = state().display;
  for (int i = 0; i < kStatusLineFieldCount; ++i) display.fields[i] = fields[i];
  return display;
}

void UpdateStatusLineFunc(int32_t stepsSinceLastCall, int32_t& stepCounter, bool, uint32_t& referenceTicks,
                          double& referenceTime) {
  stepCounter += stepsSinceLastCall;
  const CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) {
    return;
  }
  const CSimulation& simulation = network->GetSimulation();
  const double second = run::SimulationSecond();
  const bool runEnds = simulation.simPeriod <= second;
  const bool forced = !simulation.useMaxSimSpeed || runEnds || isSingleStepMode(run::GetExecutionMode());
  StatusLineState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const uint32_t now = StatusLineClockMs();
  // A run's first step: no speed measured yet, whatever was shown before.
  if (second <= run::TimeStepLength()) {
    s.display.speedFactor = -1.0;
    s.display.stepRate = -1;
    s.lastDisplayMs = 0;
  }
  if (!forced && (now - s.lastDisplayMs) / kMsPerSecond < kMinRefreshIntervalS) {
    return;
  }
  StatusLineDisplay& d = s.display;
  const RunInfo run = GetRunInfo();
  d.runNumber = static_cast<int32_t>(run.runCounter) + 1;
  d.numberOfRuns = static_cast<int32_t>(simulation.numRuns);
  d.simulationSecond = second;
  d.cycleSecond = firstControllerCycleSecond(*network, second);
  d.pedestrians = static_cast<int32_t>(pedestrians::GetPedestrianCount(*network));
  const double elapsedS = (now - referenceTicks) / kMsPerSecond;
  // A run shorter than one measurement period shows its speed at its end.
  if (elapsedS > kMeasurementPeriodS || (runEnds && elapsedS > 0.0)) {
    d.speedFactor = (second - referenceTime) / elapsedS;
    const double stepsPerSecond = simulation.simRes > 0 ? simulation.simRes : 1.0;
    d.stepRate = simulation.useMaxSimSpeed ? static_cast<int32_t>(stepCounter / elapsedS / stepsPerSecond) : -1;
    referenceTicks = now;
    stepCounter = 0;
    referenceTime = second;
  }
  ++d.refreshCount;
  s.lastDisplayMs = now;
  // Only a running simulation: the refresh after its end shows the reset clock.
  if (s.headless && run::IsSimulationRunning()) s.headless->Show(d, kernel::LiveVehicleCount());
}

HeadlessStatusLine::HeadlessStatusLine(std::ostream& out, bool terminal, std::function<uint32_t()> clockMs)
    : out_(out), terminal_(terminal), clockMs_(std::move(clockMs)) {}

void HeadlessStatusLine::Show(const StatusLineDisplay& display, int32_t vehicles) {
  const uint32_t now = clockMs_();
  latest_ = HeadlessStatusText(display, vehicles);
  if (shown_ && now - lastShownMs_ < kHeadlessIntervalMs) {
    latestShown_ = false;
    return;
  }
  shown_ = true;
  lastShownMs_ = now;
  write(latest_);
}

void HeadlessStatusLine::write(const std::string& text) {
  latestShown_ = true;
  if (terminal_) {
    // Blanks cover the rest of a longer previous line.
    out_ << '\r' << text << std::string(lastLength_ > text.size() ? lastLength_ - text.size() : 0, ' ');
    lastLength_ = text.size();
    lineOpen_ = true;
  } else {
    out_ << text << '\n';
  }
  out_.flush();
}

void HeadlessStatusLine::Finish() {
  // A run shorter than the interval still ends showing where it ended.
  if (!latestShown_) write(latest_);
  if (!lineOpen_) return;
  out_ << '\n';
  out_.flush();
  lineOpen_ = false;
  lastLength_ = 0;
}

std::string HeadlessStatusText(const StatusLineDisplay& display, int32_t vehicles) {
  char text[160];
  if (display.speedFactor < 0.0)
    std::snprintf(text, sizeof text, "Simulation second %.1f, speed -, %d vehicles", display.simulationSecond,
                  static_cast<int>(vehicles));
  else
    std::snprintf(text, sizeof text, "Simulation second %.1f, speed %.2fx, %d vehicles", display.simulationSecond,
                  display.speedFactor, static_cast<int>(vehicles));
  std::string line = text;
  if (display.pedestrians > 0) line += ", " + std::to_string(display.pedestrians) + " pedestrians";
  return line;
}

void SetHeadlessStatusLine(HeadlessStatusLine* line) {
  // The steps refresh the line while a writer shows it.
  kernel::SetStatusLineRefresh(line ? &UpdateStatusLineFunc : nullptr);
  std::lock_guard<std::mutex> lock(state().mutex);
  state().headless = line;
}

void FinishHeadlessStatusLine() {
  std::lock_guard<std::mutex> lock(state().mutex);
  if (state().headless) state().headless->Finish();
}

void statusln_update() {
  int32_t stepCounter = 0;
  uint32_t referenceTicks = StatusLineClockMs();  // a refresh measures no speed
  double referenceTime = run::SimulationSecond() - run::TimeStepLength();
  UpdateStatusLineFunc(kernel::VehiclesMovedLastStep(), stepCounter, false, referenceTicks, referenceTime);
}

}  // namespace zolvan::app
