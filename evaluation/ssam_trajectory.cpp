#include "evaluation/ssam_trajectory.h"

#include "evaluation/vehicle_in_network.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/zutils/post_assert.h"
#include "services/result_file.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zolvan::evaluation {
namespace {

constexpr const char* kModule = "ssamtraj";

constexpr uint8_t kRecordFormat = 0;
constexpr uint8_t kRecordDimensions = 1;
constexpr uint8_t kRecordTimeStep = 2;
constexpr uint8_t kRecordVehicle = 3;
constexpr uint8_t kByteOrderLittleEndian = 'L';
constexpr float kFormatVersion = 1.04f;
constexpr uint8_t kUnitsMetric = 1;
constexpr float kScaleMetresPerUnit = 1.0f;

// Indexes of the front and rear reference points of a model segment.
constexpr std::size_t kFrontReferencePoint = 3;
constexpr std::size_t kRearReferencePoint = 4;

struct Trajectories {
  std::FILE* file = nullptr;
  std::wstring fileName;
};

Trajectories& trajectories() {
  static Trajectories t;
  return t;
}

// One record, assembled byte by byte in little-endian order whatever the
// host's byte order, then written as a whole.
class Record {
 public:
  explicit Record(uint8_t type) { Byte(type); }
  void Byte(uint8_t value) { bytes_[size_++] = value; }
  void Int32(int32_t value) { little32(static_cast<uint32_t>(value)); }
  void Float(double value) { little32(std::bit_cast<uint32_t>(static_cast<float>(value))); }
  bool WriteTo(std::FILE* file) const { return std::fwrite(bytes_.data(), size_, 1, file) == 1; }

 private:
  void little32(uint32_t bits) {
    for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<uint8_t>(bits >> shift));
  }
  std::array<uint8_t, kSsamVehicleRecordBytes> bytes_{};
  std::size_t size_ = 0;
};

// A rounded coordinate as a 32-bit integer; values beyond its range are cut
// to the range instead of overflowing.
int32_t toInt32(double value) {
  constexpr double kLowest = std::numeric_limits<int32_t>::min();
  constexpr double kHighest = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(value, kLowest, kHighest));
}

struct BoundingBox {
  double xMin = 0.0;
  double yMin = 0.0;
  double xMax = 0.0;
  double yMax = 0.0;
};

// The largest box around the network's links: every point of a link's
// centre line widened by half the link's width in both directions, so every
// vehicle position on a lane lies inside. A network without links gives
// the empty box at the origin.
BoundingBox networkBoundingBox(const CNetwork& network) {
  BoundingBox box;
  bool first = true;
  for (const CLink& link : network.GetLinkManager()) {
    const double half = link.GetTotalWidth() / 2.0;
    for (const CWorldPoint& p : link.polyline.points) {
      if (first) box = {p.x, p.y, p.x, p.y};
      first = false;
      box.xMin = std::min(box.xMin, p.x - half);
      box.yMin = std::min(box.yMin, p.y - half);
      box.xMax = std::max(box.xMax, p.x + half);
      box.yMax = std::max(box.yMax, p.y + half);
    }
  }
  return box;
}

bool writeHeader(std::FILE* file, const CNetwork& network) {
  Record format(kRecordFormat);
  format.Byte(kByteOrderLittleEndian);
  format.Float(kFormatVersion);
  const BoundingBox box = networkBoundingBox(network);
  Record dimensions(kRecordDimensions);
  dimensions.Byte(kUnitsMetric);
  dimensions.Float(kScaleMetresPerUnit);
  dimensions.Int32(toInt32(std::floor(box.xMin)));
  dimensions.Int32(toInt32(std::floor(box.yMin)));
  dimensions.Int32(toInt32(std::ceil(box.xMax)));
  dimensions.Int32(toInt32(std::ceil(box.yMax)));
  // Flushed at once, so that a file that cannot take even its header stops
  // the run start rather than surfacing at the end of the run.
  return format.WriteTo(file) && dimensions.WriteTo(file) && std::fflush(file) == 0;
}

// A file of which a record failed is of no use: it is closed, which reports
// the failed write as an error naming the file, throws the incomplete content
// away and leaves an earlier file of that name as it was. Nothing more is
// written to it in this run.
void giveUp() {
  Trajectories& t = trajectories();
  CloseEvaluationFile(t.file, t.fileName);
  t.fileName.clear();
}

// The vehicles the network performance counts in this step: those in the
// network and those that leave it now, whose last record is of this step.
// Copies a transfer leaves behind are no vehicle of their own.
bool recorded(const kernel::TFahrzeug& element) {
  if (!element.isVehicle() || !element.simVehicle) return false;
  return Evaluations_VehicleInNetwork(element) || Evaluations_VehicleLeftNetworkThisTimestep(element);
}

}  // namespace

bool OpenSSAMTrajectoryFile(const CNetwork& network, uint32_t run) {
  CloseSSAMTrajectoryFile();
  if (!network.GetEvaluation().GetSSAMWriteFile()) return true;
  Trajectories& t = trajectories();
  t.fileName = GetEvaluationFileName(kSsamTrajectoryExtension, run);
  if (!OpenEvaluationFile(t.file, t.fileName, true)) {
    t.fileName.clear();
    return false;
  }
  if (!t.file) {
    // The user goes on without the trajectories.
    t.fileName.clear();
    return true;
  }
  if (writeHeader(t.file, network)) return true;
  giveUp();
  return false;
}

bool write_timestep(const CNetwork& network) {
  Trajectories& t = trajectories();
  if (!t.file || !network.GetEvaluation().GetSSAMWriteFile()) return true;
  Record step(kRecordTimeStep);
  step.Float(run::SimulationSecond());
  bool written = step.WriteTo(t.file);
  for (const CLink& link : network.GetLinkManager()) {
    for (const auto& lane : link.GetLanes()) {
      const auto* record = lane->GetSimDataAs<simdata::CLaneSimData>();
      if (!record || !written) continue;
      for (const kernel::TFahrzeug* e = record->head()->next; e && !e->isSentinel() && written; e = e->next)
        if (recorded(*e)) written = write_vehicle(e);
    }
  }
  // Flushed every step: a full disk shows at the step that meets it.
  if (written && std::fflush(t.file) == 0) return true;
  giveUp();
  return false;
}

bool write_vehicle(const kernel::TFahrzeug* vehicle) {
  std::FILE* file = trajectories().file;
  if (!file) return false;
  if (!vehicle || !vehicle->simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, "bool write_vehicle(const TFahrzeug*)");
    return true;
  }
  const kernel::TSimFahrzeug& r = *vehicle->simVehicle;
  const CLane* lane = vehicle->lane ? vehicle->lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  std::array<double, 3> front{};
  std::array<double, 3> rear{};
  if (!r.segmentPositions.empty()) {
    front = r.segmentPositions.front().points[kFrontReferencePoint];
    rear = r.segmentPositions.back().points[kRearReferencePoint];
  }
  Record record(kRecordVehicle);
  record.Int32(vehicle->number);
  record.Int32(link ? static_cast<int32_t>(link->GetNo()) : 0);
  record.Byte(static_cast<uint8_t>(lane ? lane->GetNumber() : 0));
  record.Float(front[0]);
  record.Float(front[1]);
  record.Float(rear[0]);
  record.Float(rear[1]);
  record.Float(r.length);
  record.Float(r.width);
  record.Float(r.speed);
  record.Float(r.acceleration);
  return record.WriteTo(file);
}

void CloseSSAMTrajectoryFile() {
  Trajectories& t = trajectories();
  CloseEvaluationFile(t.file, t.fileName);
  t.fileName.clear();
}

std::wstring SSAMTrajectoryFileName() { return trajectories().fileName; }

}  // namespace zolvan::evaluation
