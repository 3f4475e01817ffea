#include "evaluation/lane_change_protocol.h"

#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"
#include "services/result_file.h"
#include "simdata/lane_sim_data.h"

#include <tbb/spin_mutex.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <string>
#include <tuple>
#include <vector>

namespace zolvan::evaluation {
namespace {

constexpr const char* kModule = "Evaluations";

// The column names in line order, as the column line shows them (translated).
constexpr std::array<const char*, 22> kColumnNames = {
    "t",        "FzNr",
    "v [m/s]",  "Streckennr.",
    "Lane",     "New Lane",
    "VM",       "v VM [m/s]",       "dv VM [m/s]",       "dx VM [m]",
    "HM",       "v HM",             "dv HM [m/s]",       "dx HM",
    "neuer VM", "v neuer VM [m/s]", "dv neuer VM [m/s]", "dx neuer VM [m]",
    "neuer HM", "v neuer HM [m/s]", "dv neuer HM [m/s]", "dx neuer HM [m]",
};

// Room for one line: 22 values of at most a few dozen characters each.
constexpr std::size_t kLineBufferSize = 1024;

// A line of the current step, waiting for the end of the step.
struct StepLine {
  double time = 0.0;  // s
  int32_t vehicleNumber = 0;
  std::string text;
};

struct Protocol {
  std::FILE* file = nullptr;
  std::wstring fileName;
  const CNetwork* network = nullptr;      // the run's network while the protocol is open
  std::vector<uint32_t> vehicleTypes;     // numbers, sorted: the types of the class filter
  tbb::spin_mutex lock;                   // around `stepLines`
  std::vector<StepLine> stepLines;
};

Protocol& protocol() {
  static Protocol p;
  return p;
}

std::vector<uint32_t> typesOfClasses(const CNetwork& network, const std::vector<uint32_t>& classes) {
  std::vector<uint32_t> types;
  for (uint32_t number : classes)
    if (const CVehicleClass* vehicleClass = network.GetVehicleClassManager().GetNoThrow(number))
      types.insert(types.end(), vehicleClass->vehTypes.begin(), vehicleClass->vehTypes.end());
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  return types;
}

bool contains(const std::vector<uint32_t>& sorted, uint32_t value) {
  return std::binary_search(sorted.begin(), sorted.end(), value);
}

// "n; v; dv; dx; " of one neighbour; the last group of a line ends in ";"
// and the line end.
int formatGroup(char* out, std::size_t size, const LaneChangeNeighbour& n, bool last) {
  return std::snprintf(out, size, last ? "%" PRIu32 "; %.2f; %.2f; %.2f;\n" : "%" PRIu32 "; %.2f; %.2f; %.2f; ",
                       n.number, n.speed, n.speedDifference, n.gap);
}

}  // namespace

bool InitLaneChangesOutput(const CNetwork& network, uint32_t run) {
  ExitLaneChangesOutput();
  const CEvaluation& evaluation = network.GetEvaluation();
  if (!evaluation.GetLaneChangesWriteFile()) return true;
  Protocol& p = protocol();
  p.fileName = GetEvaluationFileName(kLaneChangesExtension, run);
  if (!OpenEvaluationFile(p.file, p.fileName, false)) {
    p.fileName.clear();
    return false;
  }
  if (!p.file) {
    // The user goes on without the protocol.
    p.fileName.clear();
    return true;
  }
  p.network = &network;
  WriteEvaluationFileHeader(p.file, kLaneChangesTitle);
  WriteLaneChangesHeader(p.file);
  if (evaluation.laneChangesFilter == LaneChangesFilterVehClasses)
    p.vehicleTypes = typesOfClasses(network, evaluation.laneChangesVehClasses);
  return true;
}

void ExitLaneChangesOutput() {
  Protocol& p = protocol();
  FlushLaneChangesRecords();
  CloseEvaluationFile(p.file, p.fileName);
  p.fileName.clear();
  p.network = nullptr;
  p.vehicleTypes.clear();
}

bool LaneChangesOutputActive() {
  const Protocol& p = protocol();
  if (!p.file || !p.network) return false;
  const CEvaluation& evaluation = p.network->GetEvaluation();
  const double now = run::SimulationSecond();
  return evaluation.laneChangesActive && evaluation.laneChangesFromTime <= now && now <= evaluation.laneChangesToTime;
}

bool VehicleInLaneChangesFilter(const kernel::TFahrzeug& vehicle) {
  const Protocol& p = protocol();
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  if (!vehicle.simVehicle || !link) {
    ZUtils::PostAssert(kModule, __LINE__, "bool VehicleInLaneChangesFilter(const TFahrzeug&)");
    return false;
  }
  if (!link->lnChgEvalActive || !p.network) return false;
  const CEvaluation& evaluation = p.network->GetEvaluation();
  switch (evaluation.laneChangesFilter) {
    case LaneChangesFilterVehClasses: {
      const CVehicleType* type = vehicle.simVehicle->vehicleType;
      return type && contains(p.vehicleTypes, type->GetNo());
    }
    case LaneChangesFilterVehNos: {
      const std::vector<uint32_t>& numbers = evaluation.laneChangesVehNos;
      return vehicle.number > 0 &&
             std::find(numbers.begin(), numbers.end(), static_cast<uint32_t>(vehicle.number)) != numbers.end();
    }
    case LaneChangesFilterAll:
      return true;
  }
  return false;
}

void WriteLaneChangesRecord(int32_t vehicleNumber, double speed, uint32_t link, uint32_t lane, uint32_t newLane,
                            const LaneChangeNeighbour& leader, const LaneChangeNeighbour& follower,
                            const LaneChangeNeighbour& newLeader, const LaneChangeNeighbour& newFollower) {
  Protocol& p = protocol();
  if (!p.file || !p.network || !p.network->GetEvaluation().GetLaneChangesWriteFile()) return;
  const double now = run::SimulationSecond();
  std::array<char, kLineBufferSize> line{};
  std::size_t used = 0;
  auto append = [&](int written) {
    if (written > 0) used = std::min(used + static_cast<std::size_t>(written), line.size() - 1);
  };
  // No blank after the link number: link and lane read "12;1; ".
  append(std::snprintf(line.data(), line.size(), "%.2f; %" PRId32 "; %.2f; %" PRIu32 ";%" PRIu32 "; %" PRIu32 "; ",
                       now, vehicleNumber, speed, link, lane, newLane));
  append(formatGroup(line.data() + used, line.size() - used, leader, false));
  append(formatGroup(line.data() + used, line.size() - used, follower, false));
  append(formatGroup(line.data() + used, line.size() - used, newLeader, false));
  append(formatGroup(line.data() + used, line.size() - used, newFollower, true));
  tbb::spin_mutex::scoped_lock guard(p.lock);
  p.stepLines.push_back({now, vehicleNumber, std::string(line.data(), used)});
}

void FlushLaneChangesRecords() {
  Protocol& p = protocol();
  // On the simulation thread once the parallel work is done: the lock is
  // free, and the list keeps its room for the next step.
  tbb::spin_mutex::scoped_lock guard(p.lock);
  if (p.file) {
    // The text decides between two lines of one vehicle at one time, so not
    // even the order of arrival shows.
    std::sort(p.stepLines.begin(), p.stepLines.end(), [](const StepLine& a, const StepLine& b) {
      return std::tie(a.time, a.vehicleNumber, a.text) < std::tie(b.time, b.vehicleNumber, b.text);
    });
    for (const StepLine& line : p.stepLines) std::fwrite(line.text.data(), 1, line.text.size(), p.file);
  }
  p.stepLines.clear();
}

void WriteLaneChangesHeader(std::FILE* file) {
  std::string line;
  for (std::size_t i = 0; i < kColumnNames.size(); ++i) {
    line += Translator::GetTranslated(std::string(kColumnNames[i]));
    line += i + 1 < kColumnNames.size() ? "; " : "\n";
  }
  std::fwrite(line.data(), 1, line.size(), file);
}

std::wstring LaneChangesFileName() { return protocol().fileName; }

}  // namespace zolvan::evaluation
