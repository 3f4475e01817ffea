#pragma once
// The vehicle side of the lane-change protocol: when a vehicle decides a lane
// change, the neighbours it leaves and meets, as one line of the protocol.

#include <cstdint>

namespace zolvan::kernel {

struct TFahrzeug;
struct NeighbourLists;

// One line of the lane-change protocol for `vehicle`, which changes to lane
// `targetLane` (its lane number + 1 to the left, - 1 to the right), when the
// protocol is active now and the vehicle passes its filter. The old-lane
// leader is the first of its own leaders, the old-lane follower `follower`
// (null: none); the new-lane leader is the nearest leader on the target side
// and the new-lane follower the first follower there. Any other target lane,
// and a neighbour vehicle without run-time record, is reported as an internal
// error; the first writes no line, the second writes the neighbour as none.
// Runs in the parallel interaction pass; reads the neighbours only.
void write_lanechange(const TFahrzeug& vehicle, const TFahrzeug* follower, int32_t targetLane,
                      const NeighbourLists& lists);

}  // namespace zolvan::kernel
