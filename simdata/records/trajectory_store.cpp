#include "simdata/records/trajectory_store.h"

#include "simdata/records/side_record.h"

#include <algorithm>

namespace zolvan::kernel {
namespace {

using ShortBlock = PooledArray<TrajectoryPiece, TrajectoryStore::kShortPieces>;
using LongBlock = PooledArray<TrajectoryPiece, kTrajectoryPieces>;
static_assert(alignof(ShortBlock) >= 8 && alignof(LongBlock) >= 8);

// The pieces of `trajectory` a reader walks: up to and including the first
// with a negative duration, or all of them when none has one.
std::size_t walkedPieces(std::span<const TrajectoryPiece> trajectory) {
  std::size_t n = 0;
  while (n < trajectory.size() && !(trajectory[n].duration < 0.0)) ++n;
  return n < trajectory.size() ? n + 1 : n;
}

}  // namespace

TrajectoryStore::TrajectoryStore(const TrajectoryStore& other) {
  if (other.exists()) assign(other.pieces());
}

TrajectoryStore& TrajectoryStore::operator=(const TrajectoryStore& other) {
  if (this == &other) return *this;
  if (other.exists())
    assign(other.pieces());
  else if (exists())
    assign(kStart);
  return *this;
}

void TrajectoryStore::create() {
  if (!exists()) assign(kStart);
}

void TrajectoryStore::assign(std::span<const TrajectoryPiece> trajectory) {
  if (trajectory.size() > kTrajectoryPieces) trajectory = trajectory.first(kTrajectoryPieces);
  if (trajectory.empty()) trajectory = kStart;
  const std::size_t n = walkedPieces(trajectory);
  const bool wantLong = n > kShortPieces;
  TrajectoryPiece* target = block();
  if (!exists() || wantLong != (count() > kShortPieces)) {
    // The new block is filled before the old one goes back, in case the
    // pieces come from it.
    target = wantLong ? (new LongBlock)->data() : (new ShortBlock)->data();
    std::copy_n(trajectory.begin(), n, target);
    release();
  } else {
    std::copy_n(trajectory.begin(), n, target);
  }
  bits_ = reinterpret_cast<std::uintptr_t>(target) | (n - 1);
}

void TrajectoryStore::release() {
  if (!exists()) return;
  if (count() > kShortPieces)
    delete reinterpret_cast<LongBlock*>(block());
  else
    delete reinterpret_cast<ShortBlock*>(block());
  bits_ = 0;
}

TExpectedTrajectory TrajectoryStore::copy() const {
  TExpectedTrajectory trajectory{};
  const std::span<const TrajectoryPiece> kept = pieces();
  std::copy(kept.begin(), kept.end(), trajectory.begin());
  return trajectory;
}

std::size_t TrajectoryStore::blockBytes() const {
  if (!exists()) return 0;
  return count() > kShortPieces ? sizeof(LongBlock) : sizeof(ShortBlock);
}

}  // namespace zolvan::kernel
