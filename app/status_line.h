#pragma once
// The status line: three text fields and the simulation part that shows run,
// simulation second, cycle second, speed and pedestrian count while a run
// proceeds. Headless there is no window; the status line keeps what it would
// show, so run control and tests can read it.
//
// The simulation part is refreshed at most every 0.1 s of wall-clock time at
// maximum speed; at real-time pacing, at the end of the period and in the
// single-step modes every call refreshes it. Speed factor (simulated seconds
// per real second) and step rate (steps per real second over steps per
// simulated second) are measured over periods of more than one second and
// are -1 at the start of each run.

#include "services/status_text.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace zolvan::app {

struct StatusLineDisplay {
  int32_t runNumber = 0;      // 1 for the first run
  int32_t numberOfRuns = 0;
  double simulationSecond = 0.0;
  int32_t cycleSecond = -1;   // -1 without a signal controller
  double speedFactor = -1.0;  // -1: not measured
  int32_t stepRate = -1;      // -1: not measured or not at maximum speed
  int32_t pedestrians = 0;
  uint64_t refreshCount = 0;  // refreshes of the simulation part so far
  std::wstring fields[kStatusLineFieldCount];  // services/status_text.h
};

// What the status line shows now.
StatusLineDisplay GetStatusLineDisplay();

// Refreshes the simulation part (see above). `stepsSinceLastCall` is added to
// `stepCounter`; `referenceTicks` (ms of the status-line clock) and
// `referenceTime` (simulation s) mark the start of the measurement period and
// move on when a period of more than 1 s ends. `wholeSecond` is not read.
void UpdateStatusLineFunc(int32_t stepsSinceLastCall, int32_t& stepCounter, bool wholeSecond,
                          uint32_t& referenceTicks, double& referenceTime);

// Refreshes the simulation part when a run pauses or stops.
void statusln_update();

// Milliseconds of the status-line clock: the monotonic clock the time step
// measures its speed periods with (milliseconds since its epoch, modulo 2^32).
uint32_t StatusLineClockMs();

// The simulation part written as text for a run without a window, so that
// a long run is visibly alive: "Simulation second 12.5, speed 3.10x, 42
// vehicles" (speed "-" while not measured). At most one line per second of
// `clockMs` (milliseconds); on a terminal each line overwrites the last one
// in place ("\r"), elsewhere each is a line of its own. Fed by every refresh
// of the simulation part while a simulation runs.
class HeadlessStatusLine {
 public:
  HeadlessStatusLine(std::ostream& out, bool terminal, std::function<uint32_t()> clockMs);
  // Writes the line unless one was written less than a second ago.
  void Show(const StatusLineDisplay& display, int32_t vehicles);
  // Writes the latest update if the interval held it back, so that a run
  // ends showing where it ended, and ends a line left open on a terminal,
  // so that what follows starts on a line of its own.
  void Finish();

 private:
  void write(const std::string& text);

  std::ostream& out_;
  bool terminal_;
  std::function<uint32_t()> clockMs_;
  bool shown_ = false;
  uint32_t lastShownMs_ = 0;
  bool lineOpen_ = false;
  std::size_t lastLength_ = 0;
  std::string latest_;
  bool latestShown_ = true;
};

// The text line of the simulation part.
std::string HeadlessStatusText(const StatusLineDisplay& display, int32_t vehicles);

// Installs the writer that every refresh of the simulation part feeds (null:
// none, the default); the caller keeps ownership.
void SetHeadlessStatusLine(HeadlessStatusLine* line);
// Finish() of the installed writer, if any.
void FinishHeadlessStatusLine();

}  // namespace zolvan::app
