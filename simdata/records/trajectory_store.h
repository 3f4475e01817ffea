#pragma once
// TrajectoryStore: a vehicle's expected trajectory as its record keeps it.
// Only the pieces a reader walks are kept: up to and including the first
// with a negative duration, or all eight when none has one. Nothing reads
// past that piece, so the rest of a trajectory need not be kept. Most
// trajectories end within four pieces; they live in a pooled block of four
// (96 bytes instead of 192), longer ones in a block of eight, swapped in and
// out as the trajectory's length crosses four.
//
// The block's address and the number of pieces share one word: the block is
// aligned to 8 bytes, so the low three bits hold the number of pieces less
// one. A store without a block reads as the start trajectory, one piece
// that holds for ever.
//
// Copies are deep. Copying a store without a block sets an existing block
// back to the start trajectory and keeps it, so records that go round the
// reserves do not allocate again.
//
// The block is swapped by the thread that owns the record, in the same
// passes that write the pieces; no other thread reads the trajectory then.

#include "simdata/records/trajectory_pieces.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zolvan::kernel {

class TrajectoryStore {
 public:
  static constexpr std::size_t kShortPieces = 4;
  static_assert(kShortPieces == 4, "the writers' copy below names four pieces");

  TrajectoryStore() = default;
  TrajectoryStore(const TrajectoryStore& other);
  TrajectoryStore& operator=(const TrajectoryStore& other);
  TrajectoryStore(TrajectoryStore&&) = delete;
  TrajectoryStore& operator=(TrajectoryStore&&) = delete;
  ~TrajectoryStore() { release(); }

  // Keeps the pieces of `trajectory` a reader walks.
  TrajectoryStore& operator=(std::span<const TrajectoryPiece> trajectory) {
    assign(trajectory);
    return *this;
  }
  // The writers' form, once per vehicle and pass: a block of the same size
  // takes a whole block's worth of pieces, a copy of fixed length.
  TrajectoryStore& operator=(const TExpectedTrajectory& trajectory) {
    std::size_t n = 4;
    if (trajectory[0].duration < 0.0)
      n = 1;
    else if (trajectory[1].duration < 0.0)
      n = 2;
    else if (trajectory[2].duration < 0.0)
      n = 3;
    else if (!(trajectory[3].duration < 0.0))
      while (n < kTrajectoryPieces && !(trajectory[n - 1].duration < 0.0)) ++n;
    const bool longer = n > kShortPieces;
    if (!exists() || longer != (count() > kShortPieces)) {
      assign(trajectory);
      return *this;
    }
    TrajectoryPiece* target = block();
    // Piece by piece, which the compiler keeps as moves instead of a call.
    target[0] = trajectory[0];
    target[1] = trajectory[1];
    target[2] = trajectory[2];
    target[3] = trajectory[3];
    if (longer)
      for (std::size_t i = kShortPieces; i < kTrajectoryPieces; ++i) target[i] = trajectory[i];
    bits_ = reinterpret_cast<std::uintptr_t>(target) | (n - 1);
    return *this;
  }

  // Creates the block with the start trajectory when there is none.
  void create();
  bool exists() const { return bits_ != 0; }

  // The kept pieces; the last one ends the trajectory unless all eight are kept.
  std::span<const TrajectoryPiece> pieces() const {
    if (bits_ == 0) return kStart;
    return {reinterpret_cast<const TrajectoryPiece*>(bits_ & ~kCountMask), (bits_ & kCountMask) + 1};
  }
  // The trajectory as a whole array; the pieces after the kept ones hold the
  // start value.
  TExpectedTrajectory copy() const;
  // Bytes of the block, 0 without one.
  std::size_t blockBytes() const;

 private:
  static constexpr std::uintptr_t kCountMask = 7;
  static constexpr TrajectoryPiece kStart[1]{};

  void assign(std::span<const TrajectoryPiece> trajectory);
  TrajectoryPiece* block() const { return reinterpret_cast<TrajectoryPiece*>(bits_ & ~kCountMask); }
  std::size_t count() const { return bits_ == 0 ? 0 : (bits_ & kCountMask) + 1; }
  void release();

  std::uintptr_t bits_ = 0;
};

}  // namespace zolvan::kernel
