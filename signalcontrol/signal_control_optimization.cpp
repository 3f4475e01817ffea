#include "signalcontrol/signal_control_optimization.h"

#include "modules/fixed_time_controller/signal_program_file.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_listener.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/os/atomic_file.h"
#include "simdata/records/signal_states.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/signal_head_sim_data.h"
#include "simdata/vehicle_input_sim_data.h"
#include "simdata/vehicle_input_sim_data_handler.h"
#include "simdata/simulation_clock.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>

namespace zolvan::signalcontrol {
namespace {

constexpr double kSecondsPerHour = 3600.0;
constexpr const char* kUndoText = "Optimize fixed time signal controllers";
constexpr const char* kOptimizedSuffix = "_optimized";

double wrap(double x, double cycle) { return x - cycle * std::floor(x / cycle); }

struct Stage {
  double start = 0.0;
  double green = 0.0;
  double minGreen = 0.0;
  double ratio = 0.0;  // critical flow ratio y
  std::vector<int32_t> groups;
};

// A queue stands before a head when a vehicle this slow (m/s) is within
// kQueueReachM upstream of its stop line.
constexpr double kQueuedSpeedMPerS = 2.0;
constexpr double kQueueReachM = 50.0;
// Fewer discharges than this while queued tell no saturation flow: the head
// keeps kSaturationFlowVehPerHPerLane.
constexpr int64_t kLeastQueuedDischarges = 10;
// A measured saturation flow is taken as at least this (veh/h): a lane whose
// queue hardly moves would otherwise claim nearly all the green.
constexpr double kLeastSaturationFlowVehPerH = 300.0;

// The vehicles upstream of a head's element in its lane.
std::set<int32_t> vehiclesBefore(const kernel::TFahrzeug* element) {
  std::set<int32_t> before;
  for (const kernel::TFahrzeug* e = element->previous; e && !e->isSentinel(); e = e->previous)
    if (e->isVehicle()) before.insert(e->number);
  return before;
}

// Whether a vehicle stands (or crawls) within reach of the head's stop line.
bool queueStands(const kernel::TFahrzeug* element) {
  for (const kernel::TFahrzeug* e = element->previous; e && !e->isSentinel(); e = e->previous) {
    if (element->position - e->position > kQueueReachM) return false;
    if (e->isVehicle() && e->simVehicle && e->simVehicle->speed < kQueuedSpeedMPerS) return true;
  }
  return false;
}

// Whole seconds summing to total, each at least its minimum, close to
// the shares given.
std::vector<double> wholeSeconds(const std::vector<double>& shares, const std::vector<double>& minima, double total) {
  std::vector<double> whole(shares.size());
  double used = 0.0;
  for (std::size_t i = 0; i < shares.size(); ++i) used += whole[i] = std::max(std::floor(shares[i]), std::ceil(minima[i]));
  std::vector<std::size_t> order(shares.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return shares[a] - whole[a] > shares[b] - whole[b]; });
  for (std::size_t k = 0; used < total; k = (k + 1) % order.size(), used += 1.0) whole[order[k]] += 1.0;
  for (std::size_t k = 0; used > total && k < order.size() * 2; ++k) {
    std::size_t i = order[order.size() - 1 - k % order.size()];
    if (whole[i] - 1.0 >= std::ceil(minima[i])) whole[i] -= 1.0, used -= 1.0;
  }
  return whole;
}

// The text of `path` with the green times of its group lines replaced.
std::string withGreens(const std::string& text, const modules::SignalProgram& program) {
  static const std::regex groupLine(R"(^(\s*group\s+(\d+)\s+green\s+)(\S+)(\s+)(\S+))");
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, groupLine)) {
      const auto g = program.groups.find(std::stoi(m[2].str()));
      if (g != program.groups.end()) {
        std::ostringstream times;
        times << m[1].str() << g->second.greenStartS << m[4].str() << g->second.greenEndS;
        line = times.str() + m.suffix().str();
      }
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace

class StopLineFlowMeter::Listener : public CEventListenerBase<CSimulationEvent> {
 public:
  explicit Listener(CNetwork& network) : network_(network) { CSimulationEvents::RegisterHandler(this); }
  ~Listener() { DetachAll(); }

  void HandleEvent(const CSimulationEvent& event) override {
    if (event.network != &network_ || event.kind != CSimulationEvent::SimulationStepCompleted) return;
    const double now = run::SimulationSecond();
    if (!started_) firstSecond_ = lastSecond_ = now, started_ = true;
    flows.measuredS = now - firstSecond_;
    const double step = now - lastSecond_;
    lastSecond_ = now;
    for (const CSignalHead& head : network_.GetManager<CSignalHead>()) {
      const auto* record = head.GetSimDataAs<simdata::CSignalHeadSimData>();
      const kernel::TFahrzeug* element = record ? record->GetElement() : nullptr;
      if (!element) continue;
      HeadState& state = heads_[head.no];
      std::set<int32_t> before = vehiclesBefore(element);
      // Every vehicle that came to the head's lane before the stop line
      // wanted to pass it: a queue that does not clear still counts, where
      // the vehicles that passed would only tell the green's capacity.
      state.arrived.insert(before.begin(), before.end());
      // So do the vehicles still waiting at an input on the head's link,
      // kept out by the queue it backs up: without them an oversaturated
      // approach would measure only what its green let in.
      flows.passedPerHead[head.no] = static_cast<int64_t>(state.arrived.size()) + latentAt(head);
      // The saturation flow: vehicles that left the lane before the stop
      // line in the green steps that began with a queue standing, over the
      // time of those steps. A permitted left turner waiting for a gap
      // blocks the lane behind it, and this measures it.
      if (state.queuedAtGreen) {
        int64_t left = 0;
        for (int32_t number : state.before) left += before.count(number) == 0 ? 1 : 0;
        flows.queuedDischarges[head.no] += left;
        flows.queuedGreenS[head.no] += step;
      }
      const bool green = element->simVehicle && element->simVehicle->signalState == kernel::kSignalStateGreen;
      state.queuedAtGreen = green && queueStands(element);
      state.before = std::move(before);
    }
  }

  StopLineFlows flows;

 private:
  // The vehicles waiting to enter at the inputs on the head's link, shared
  // among the heads of that link.
  int64_t latentAt(const CSignalHead& head) const {
    const CLink* link = head.link.get();
    if (!link) return 0;
    int64_t waiting = 0;
    for (const CVehicleInput& input : network_.GetManager<CVehicleInput>())
      if (input.GetLink() == link)
        if (const simdata::VehicleInputSimData* record = simdata::GetVehicleInputSimData(input))
          waiting += record->arrivals.pendingCount;
    if (waiting == 0) return 0;
    int64_t heads = 0;
    for (const CSignalHead& other : network_.GetManager<CSignalHead>()) heads += other.link.get() == link ? 1 : 0;
    return waiting / std::max<int64_t>(heads, 1);
  }

  struct HeadState {
    std::set<int32_t> arrived;  // every vehicle seen before the stop line
    std::set<int32_t> before;   // those before it at the end of the last step
    bool queuedAtGreen = false;  // the head showed green to a standing queue then
  };
  CNetwork& network_;
  std::map<uint32_t, HeadState> heads_;
  bool started_ = false;
  double firstSecond_ = 0.0;
  double lastSecond_ = 0.0;
};

StopLineFlowMeter::StopLineFlowMeter(CNetwork& network) : listener_(new Listener(network)) {}
StopLineFlowMeter::~StopLineFlowMeter() { delete listener_; }
const StopLineFlows& StopLineFlowMeter::Flows() const { return listener_->flows; }

double SaturationFlow(const StopLineFlows& flows, uint32_t head, double unmeasured) {
  const auto discharges = flows.queuedDischarges.find(head);
  const auto seconds = flows.queuedGreenS.find(head);
  if (discharges == flows.queuedDischarges.end() || seconds == flows.queuedGreenS.end() ||
      discharges->second < kLeastQueuedDischarges || seconds->second <= 0.0)
    return unmeasured;
  return std::max(kLeastSaturationFlowVehPerH,
                  static_cast<double>(discharges->second) * kSecondsPerHour / seconds->second);
}

std::map<uint32_t, double> SaturationFlows(const StopLineFlows& flows, const std::vector<uint32_t>& heads) {
  std::map<uint32_t, double> measured;
  double sum = 0.0;
  for (uint32_t head : heads) {
    const double s = SaturationFlow(flows, head, std::numeric_limits<double>::quiet_NaN());
    if (!std::isnan(s)) measured[head] = s, sum += s;
  }
  const double unmeasured = measured.empty() ? kSaturationFlowVehPerHPerLane : sum / static_cast<double>(measured.size());
  std::map<uint32_t, double> all;
  for (uint32_t head : heads) {
    const auto found = measured.find(head);
    all[head] = found == measured.end() ? unmeasured : found->second;
  }
  return all;
}

bool WebsterSplits(const modules::SignalProgram& program, const std::map<int32_t, double>& flowPerLane,
                   modules::SignalProgram& result, std::string& why) {
  const double cycle = program.cycleS;
  std::map<std::pair<double, double>, Stage> byWindow;
  for (const auto& [number, g] : program.groups) {
    if (g.callPort != 0) {
      why = "signal group " + std::to_string(number) + " waits for a detector call";
      return false;
    }
    Stage& stage = byWindow[{g.greenStartS, g.greenEndS}];
    stage.start = g.greenStartS;
    stage.green = wrap(g.greenEndS - g.greenStartS, cycle);
    stage.minGreen = std::max(stage.minGreen, g.minGreenS);
    const auto flow = flowPerLane.find(number);
    stage.ratio = std::max(stage.ratio, flow == flowPerLane.end() ? 0.0 : flow->second / kSaturationFlowVehPerHPerLane);
    stage.groups.push_back(number);
  }
  std::vector<Stage> stages;
  for (auto& [window, stage] : byWindow) stages.push_back(stage);
  if (stages.size() < 2) {
    why = "it has fewer than two stages to share the green";
    return false;
  }
  std::sort(stages.begin(), stages.end(), [](const Stage& a, const Stage& b) { return a.start < b.start; });
  std::vector<double> intergreens;
  double used = 0.0;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const double end = stages[i].start + stages[i].green;
    intergreens.push_back(wrap(stages[(i + 1) % stages.size()].start - end, cycle));
    used += stages[i].green + intergreens.back();
  }
  constexpr double kToleranceS = 1e-6;
  if (std::fabs(used - cycle) > kToleranceS) {
    why = "the greens of its signal groups overlap without being one stage";
    return false;
  }
  const double available = cycle - std::accumulate(intergreens.begin(), intergreens.end(), 0.0);
  double totalRatio = 0.0;
  double totalMinimum = 0.0;
  for (const Stage& s : stages) totalRatio += s.ratio, totalMinimum += s.minGreen;
  if (totalRatio <= 0.0) {
    why = "no vehicle passed its signal heads in the measuring run";
    return false;
  }
  if (totalMinimum > available) {
    why = "the minimum greens do not fit into the cycle";
    return false;
  }
  // Webster's split; a stage below its minimum green gets that, and the
  // others share what is left.
  std::vector<double> share(stages.size(), 0.0);
  std::vector<bool> atMinimum(stages.size(), false);
  for (bool changed = true; changed;) {
    changed = false;
    double left = available;
    double ratio = 0.0;
    for (std::size_t i = 0; i < stages.size(); ++i)
      if (atMinimum[i]) left -= stages[i].minGreen;
      else ratio += stages[i].ratio;
    for (std::size_t i = 0; i < stages.size(); ++i) {
      share[i] = atMinimum[i] ? stages[i].minGreen : (ratio > 0.0 ? left * stages[i].ratio / ratio : 0.0);
      if (!atMinimum[i] && share[i] < stages[i].minGreen) atMinimum[i] = changed = true;
    }
  }
  std::vector<double> minima;
  for (const Stage& s : stages) minima.push_back(s.minGreen);
  const std::vector<double> greens = wholeSeconds(share, minima, available);
  result = program;
  double start = stages.front().start;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    for (int32_t number : stages[i].groups) {
      result.groups[number].greenStartS = wrap(start, cycle);
      result.groups[number].greenEndS = wrap(start + greens[i], cycle);
      // A green ending at the cycle's end is written as its end, not 0.
      if (result.groups[number].greenEndS == 0.0 && start + greens[i] > 0.0) result.groups[number].greenEndS = cycle;
    }
    start += greens[i] + intergreens[i];
  }
  return true;
}

namespace SignalControlOptimizations {

std::vector<ControllerOptimization> DoSignalControlOptimizationForAllControllers(CNetwork& network,
                                                                                const StopLineFlows& flows) {
  std::vector<ControllerOptimization> outcome;
  CScopedTransaction transaction(network.GetCommandProcessor(), kUndoText);
  for (CSignalController& controller : network.GetManager<CSignalController>()) {
    ControllerOptimization done;
    done.controller = controller.no;
    const auto leave = [&](const std::string& why) {
      done.text = "left as it is: " + why;
      outcome.push_back(done);
    };
    if (controller.type != SignalControllerTypeFixedTime || controller.supplyFile1.empty()) {
      leave("it is no fixed-time controller with a program file");
      continue;
    }
    modules::SignalProgram program;
    std::string error;
    if (!modules::ReadSignalProgramFile(controller.supplyFile1, program, error)) {
      leave(error);
      continue;
    }
    // A group's flow per lane: that of its busiest head, scaled to the
    // saturation flow of a lane where the head's own measured one differs,
    // so that Webster's ratio q / s is that of the head.
    std::vector<uint32_t> heads;
    for (const CSignalHead& head : network.GetManager<CSignalHead>())
      if (head.sc.key == controller.no) heads.push_back(head.no);
    const std::map<uint32_t, double> saturation = SaturationFlows(flows, heads);
    std::map<int32_t, double> flowPerLane;
    for (const CSignalHead& head : network.GetManager<CSignalHead>()) {
      if (head.sc.key != controller.no || flows.measuredS <= 0.0) continue;
      const auto passed = flows.passedPerHead.find(head.no);
      const double flow = passed == flows.passedPerHead.end()
                              ? 0.0
                              : static_cast<double>(passed->second) * kSecondsPerHour / flows.measuredS *
                                    kSaturationFlowVehPerHPerLane / saturation.at(head.no);
      for (uint32_t group : {head.sg, head.sg2})
        if (group != 0) flowPerLane[static_cast<int32_t>(group)] = std::max(flowPerLane[static_cast<int32_t>(group)], flow);
    }
    modules::SignalProgram optimized;
    std::string why;
    if (!WebsterSplits(program, flowPerLane, optimized, why)) {
      leave(why);
      continue;
    }
    std::ifstream in(controller.supplyFile1, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::filesystem::path old(controller.supplyFile1);
    std::filesystem::path written = old;
    const std::string stem = old.stem().string();
    const bool again = stem.size() > std::string(kOptimizedSuffix).size() &&
                       stem.compare(stem.size() - std::string(kOptimizedSuffix).size(), std::string::npos,
                                    kOptimizedSuffix) == 0;
    if (!again) written.replace_filename(stem + kOptimizedSuffix + old.extension().string());
    ZOs::AtomicFile file(written.string());
    std::string failure = file.Open();
    if (failure.empty()) failure = file.Write(withGreens(text.str(), optimized));
    if (failure.empty()) failure = file.Commit();
    if (!failure.empty()) {
      leave("cannot write " + written.string() + ": " + failure);
      continue;
    }
    if (!again) network.SetAttValue(controller, "supplyFile1", written.string(), kUndoText);
    std::ostringstream greens;
    greens << "program " << written.string() << ":";
    for (const auto& [number, g] : optimized.groups)
      greens << " group " << number << " green " << g.greenStartS << "-" << g.greenEndS << " s"
             << (flowPerLane.count(number)
                     ? " (flow ratio " + std::to_string(flowPerLane[number] / kSaturationFlowVehPerHPerLane).substr(0, 4) + ")"
                     : "");
    greens << "; saturation flows:";
    for (const auto& [head, flow] : saturation)
      greens << " head " << head << " " << std::lround(flow) << " veh/h"
             << (std::isnan(SaturationFlow(flows, head, std::numeric_limits<double>::quiet_NaN())) ? " (not measured)"
                                                                                                  : "");
    done.optimized = true;
    done.text = greens.str();
    outcome.push_back(done);
  }
  transaction.Commit();
  return outcome;
}

}  // namespace SignalControlOptimizations

}  // namespace zolvan::signalcontrol
