/*
 * Numbers partitions, derives a display colour from that number and builds the membranes that
 * cross partitions. A partition gets its region and its model in Init, after construction, and
 * both are empty until then; UniteGeometry can create the region as well. The number counter is
 * shared by the whole process and ResetPartitionIds restarts it, so numbers are distinct just
 * between two resets.
 */
#include "pedestrians/partition.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zolvan::pedestrians {
namespace {

std::atomic<uint32_t> gNextPartitionId{1};

// Lines longer than this (m) are pulled in by kPullInM at each end.
constexpr double kPullInM = 0.001;
constexpr double kPullInShare = 0.05;

}  // namespace

void ResetPartitionIds() { gNextPartitionId = 1; }

CPartition::CPartition() : id_(gNextPartitionId++) {}

uint32_t CalcGraduateColor(const CPartition& partition) {
  constexpr double kGoldenAngleTurns = 0.381966011250105;  // of a full turn
  constexpr uint32_t kOpaque = 0xFF000000u;
  // Partition 1 gives 0.381966 turns and h = 2.2918, so sector 2 with f = 0.2918: green full, blue
  // 74, colour 0xFF00FF4A.
  double turns = partition.GetId() * kGoldenAngleTurns;
  turns -= std::floor(turns);
  // Hue to RGB at full saturation and value: six sectors of the circle.
  const double h = turns * 6.0;
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const auto byte = [](double v) { return static_cast<uint32_t>(std::lround(v * 255.0)); };
  double r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = 1; g = f; break;
    case 1: r = 1 - f; g = 1; break;
    case 2: g = 1; b = f; break;
    case 3: g = 1 - f; b = 1; break;
    case 4: r = f; b = 1; break;
    default: r = 1; b = 1 - f; break;
  }
  return kOpaque | byte(r) << 16 | byte(g) << 8 | byte(b);
}

CPartition::~CPartition() = default;

bool CPartition::Init(std::unique_ptr<ZUtils::CLEDAGeometry> geometry) {
  geometry_ = std::move(geometry);
  model_ = CreatePedestrianModel();
  return model_ != nullptr;
}

void CPartition::UniteGeometry(const ZUtils::CLEDAGeometry& other) {
  if (!geometry_) geometry_ = std::make_unique<ZUtils::CLEDAGeometry>();
  geometry_->Unite(other);
}

CMembrane::CMembrane(int32_t id, CPartition* partition, const CWorldPoint& start, const CWorldPoint& end)
    : id_(id), start_(start), end_(end), partition_(partition) {
  const CWorldPoint d = start - end;
  const double length = d.Length3D();
  if (length <= 0) return;
  const CWorldPoint u = d / length;
  const double c = std::min(kPullInShare * length, kPullInM);
  start_ = start - u * c;
  end_ = end + u * c;
}

}  // namespace zolvan::pedestrians
