#pragma once
// Follower search: the vehicles behind a lane element, walked upstream and,
// where the lane is entered from a connector, on up the feeding lane too.
// Serves the followers of a vehicle, the first follower of an element moving
// without interaction, and the vehicles approaching a lane conflict or a
// priority-rule conflict marker.

#include <cstdint>
#include <limits>

class CConflictMarker;

namespace zolvan::kernel {

struct TFahrzeug;
class TaskSpecificData;
class Vordermaenner;

// IntacHintermaenner ("vehicles behind"): appends (vehicle, offset) entries,
// nearest first, to `list` (not emptied first).
// - minLookBack (m): distance behind `element` the walk covers before the
//   count may end it; 0 means none.
// - maxLookBack (m): nothing further behind is collected.
// - offset (m): carried by each entry, reduced by the shift of every
//   connector followed back, so position - offset is in the caller's frame.
// - count: vehicles after which the walk may end; 0 unlimited.
// - marker: with one, only vehicles of the types it affects count.
// - passRed: when false a red signal head of a signal group ends the walk.
// - connectorDistance (m): how far back a connector entry must lie before the
//   walk follows it on a normal link; 0 or less means always.
// - withNewVehicles: vehicles that entered the network in this step count
//   too; without it they are no followers. A lane change must see them: a
//   vehicle just placed on the target lane is there, whatever its age.
// - redPassedAheadOf (m, on `element`'s lane): a red signal head lying
//   further downstream than this ends no walk. A vehicle changing lanes
//   beside a red head with its body reaching back past it has the vehicles
//   behind that head beside it, or drawing up beside it: they stop at the
//   head, which is beside the body, not behind it.
void IntacHintermaenner(Vordermaenner& list, const TFahrzeug& element, double minLookBack, double maxLookBack,
                        double offset, int32_t count, const CConflictMarker* marker, TaskSpecificData& task,
                        bool passRed, double connectorDistance, bool withNewVehicles = false,
                        double redPassedAheadOf = std::numeric_limits<double>::infinity());

// Whether a walk upstream goes on up the lane feeding `entry`, a connector
// entry marker lying `behind` m upstream of where the walk began (see
// `connectorDistance` above). Walks of their own over the same lanes take
// the same rule, so they find the same vehicles.
bool FollowsConnectorEntry(const TFahrzeug& entry, double behind, double connectorDistance);

}  // namespace zolvan::kernel
