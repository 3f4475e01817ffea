#pragma once
// Optimising the fixed-time signal programs by Webster's method from the
// flows a run measured at the stop lines.
//
// The flow of a signal group is that of its busiest lane: the vehicles that
// arrived at the group's heads per hour, per head (a head stands on one
// lane), counting every vehicle seen on the head's lane before its stop line
// and those still waiting at an input on the head's link, so that a queue
// that does not clear, or backs up to the input, counts with its demand.
// Its flow ratio is y = q / s with the saturation flow s the run measured
// at the head: the vehicles that crossed the stop line while a queue stood
// before it at green, per hour of that green (a permitted left turner that
// waits for a gap holds up the lane behind it, which a single figure for
// every lane misses); kSaturationFlowVehPerHPerLane where too few
// vehicles discharged from a queue to tell (the mean of the controller's measured
// heads, as SaturationFlows says). Groups with the same green window form a
// stage; a stage's critical ratio is the highest of its groups. The cycle
// and the intergreens between the stages are kept; the green time left,
// G = C - sum of the intergreens, is split in proportion to the critical
// ratios, g_i = G * y_i / Y, each stage at least the highest minimum green of
// its groups, in whole seconds. The first stage keeps its start.
//
// A controller is left as it is (with the reason) when it is no fixed-time
// controller of a program file, its groups wait for detector calls, their
// greens overlap without being one stage, it has fewer than two stages, no
// vehicle passed its heads, or the minimum greens do not fit.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CNetwork;

namespace zolvan::modules {
struct SignalProgram;
}

namespace zolvan::signalcontrol {

// veh/h per lane: the saturation flow of a stop line.
inline constexpr double kSaturationFlowVehPerHPerLane = 1800.0;

// Vehicles that arrived at each signal head (by number) in a measured time,
// and the vehicles that left its lane over the stop line while a queue
// stood before a green head, with the time it stood.
struct StopLineFlows {
  std::map<uint32_t, int64_t> passedPerHead;
  double measuredS = 0.0;
  std::map<uint32_t, int64_t> queuedDischarges;
  std::map<uint32_t, double> queuedGreenS;
};

// The saturation flow of `head` (veh/h): its queued discharges per hour of
// queued green, at least 300 veh/h; `unmeasured` when too few vehicles
// discharged from a queue to tell.
double SaturationFlow(const StopLineFlows& flows, uint32_t head, double unmeasured = kSaturationFlowVehPerHPerLane);
// The saturation flows of the heads of one controller (veh/h, by head):
// measured where the run tells; a head whose queue discharged too little
// to tell takes the mean of the measured heads, lanes of the same junction,
// rather than a textbook figure the measured ones may lie far below (which
// would shift the green toward the measured heads); kSaturationFlowVehPerHPerLane
// when none was measured.
std::map<uint32_t, double> SaturationFlows(const StopLineFlows& flows, const std::vector<uint32_t>& heads);

// Counts the vehicles that arrive at the signal heads of the global network
// while a run goes on; listens to the run's step events from construction
// to destruction.
class StopLineFlowMeter {
 public:
  explicit StopLineFlowMeter(CNetwork& network);
  ~StopLineFlowMeter();
  StopLineFlowMeter(const StopLineFlowMeter&) = delete;
  StopLineFlowMeter& operator=(const StopLineFlowMeter&) = delete;
  const StopLineFlows& Flows() const;

 private:
  class Listener;
  Listener* listener_;
};

// Webster's splits of `program` for the flows per lane of its groups
// (veh/h, by group number). False with `why` when the program is left as it
// is; `result` is then unchanged.
bool WebsterSplits(const modules::SignalProgram& program, const std::map<int32_t, double>& flowPerLane,
                   modules::SignalProgram& result, std::string& why);

// What the optimisation did to one controller.
struct ControllerOptimization {
  uint32_t controller = 0;
  bool optimized = false;
  std::string text;  // the new program file and greens, or why it was left
};

namespace SignalControlOptimizations {
// Optimises every fixed-time controller of `network` from `flows`: the new
// program is written beside the old one as "<name>_optimized.sig" (the
// shipped program stays) and the controller's program file is set to it, one
// undo step for all. One entry per controller.
std::vector<ControllerOptimization> DoSignalControlOptimizationForAllControllers(CNetwork& network,
                                                                                const StopLineFlows& flows);
}  // namespace SignalControlOptimizations

}  // namespace zolvan::signalcontrol
