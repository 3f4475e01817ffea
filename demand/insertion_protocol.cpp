#include "demand/insertion_protocol.h"

#include "kernel/fahrzeug.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/net_para.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "simdata/lane_sim_data.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace zolvan::demand {
namespace {

struct Protocol {
  std::FILE* file = nullptr;
  std::filesystem::path path;
};

Protocol& protocol() {
  static Protocol p;
  return p;
}

constexpr const char* kProductLine = "ZOLVAN";
constexpr int kRunNumberDigits = 3;

void writeHeader(std::FILE* file, const CNetwork& network, const char* title) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  char date[64] = {};
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%d.%m.%Y %H:%M:%S", &local);
  std::fprintf(file, "\n%s\n\n", title);
  std::fprintf(file, "%s\n", network.GetLastFileName().c_str());
  std::fprintf(file, "%s\n", network.GetSimulation().comment.c_str());
  std::fprintf(file, "%s\n", date);
  std::fprintf(file, "%s\n\n", kProductLine);
}

}  // namespace

std::filesystem::path GetEvaluationFileName(const CNetwork& network, const char* extension, uint32_t run) {
  const std::filesystem::path input = network.GetLastFileName();
  std::filesystem::path folder = network.GetEvaluation().GetOutputDirectory();
  if (folder.empty()) folder = input.parent_path();
  char suffix[16] = {};
  std::snprintf(suffix, sizeof suffix, "_%0*" PRIu32 ".", kRunNumberDigits, run);
  const std::string stem = input.empty() ? std::string("zolvan") : input.stem().string();
  return folder / (stem + suffix + extension);
}

bool InitVehicleInputProtocolFile(const CNetwork& network, uint32_t run) {
  CloseVehicleInputProtocolFile();
  if (!network.GetEvaluation().vehInputProtocol) return true;
  Protocol& p = protocol();
  p.path = GetEvaluationFileName(network, kInsertionProtocolExtension, run);
  p.file = std::fopen(p.path.string().c_str(), "w");
  if (!p.file) {
    p.path.clear();
    return false;
  }
  writeHeader(p.file, network, kInsertionProtocolTitle);
  std::fprintf(p.file, "%8s;%10s;%3s;%10s;%10s;%10s;%6s;\n", "Zeit", "Strecke", "Lane", "FzNr", "FzTypNr", "Linie",
               "VWunsch");
  return true;
}

void WriteVehicleInputProtocolRecord(const CNetPara& netPara, int32_t vehicleNumber, double time,
                                     uint32_t linkNumber, int32_t laneNumber, uint32_t vehicleTypeNumber,
                                     uint32_t line, double desiredSpeedMps) {
  std::FILE* file = protocol().file;
  if (!file) return;
  // Fixed-width integers: the columns print the same on every platform.
  std::fprintf(file, "%8.1f;%10" PRId32 ";%3" PRId32 ";%10" PRId32 ";%10" PRIu32 ";%10" PRId32 ";%6.1f;\n", time,
               static_cast<int32_t>(linkNumber), laneNumber, vehicleNumber, vehicleTypeNumber,
               static_cast<int32_t>(line), netPara.ConvertFromInternalToExternalSpeed(desiredSpeedMps));
}

void CloseVehicleInputProtocolFile() {
  Protocol& p = protocol();
  if (p.file) std::fclose(p.file);
  p.file = nullptr;
  p.path.clear();
}

std::filesystem::path VehicleInputProtocolPath() { return protocol().path; }

void PositionModelSegments(kernel::TFahrzeug& vehicle) {
  kernel::TSimFahrzeug* r = vehicle.simVehicle;
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  if (!r || !r->model || !lane) return;
  const auto& segments = r->model->GetSegments();
  r->segmentPositions.assign(segments.size(), kernel::SegmentPosition{});
  const double s = r->lateralPosition;
  auto at = [&](double x) {
    const CWorldPoint p = lane->GoForward(x, s);
    return std::array<double, 3>{p.x, p.y, p.z};
  };
  double joint = 0.0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const CModel2D3DSegment& seg = segments[k];
    const double q = k == 0 ? vehicle.position - seg.distB : joint - seg.distA;
    const double front = q + seg.distB;
    auto& points = r->segmentPositions[k].points;
    points[0] = at(q);
    points[3] = at(front);
    points[1] = at(front - seg.distC);
    points[2] = at(front - seg.distD);
    points[4] = at(front - seg.length);
    joint = front - seg.distE;
  }
}

}  // namespace zolvan::demand
