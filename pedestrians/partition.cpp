#include "pedestrians/partition.h"

#include <algorithm>
#include <atomic>

namespace zolvan::pedestrians {
namespace {

std::atomic<uint32_t> gNextPartitionId{1};

// Lines longer than this (m) are pulled in by kPullInM at each end.
constexpr double kPullInM = 0.001;
constexpr double kPullInShare = 0.05;

}  // namespace

void ResetPartitionIds() { gNextPartitionId = 1; }

CPartition::CPartition() : id_(gNextPartitionId++) {}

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
