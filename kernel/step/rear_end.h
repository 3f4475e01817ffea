#pragma once
// Rear-end and segment coordinates. A vehicle's position in the lane lists is
// its front on its link; once per step, after the transfer, the world
// coordinates of every segment of its 2D/3D model are laid out behind the
// front along the lanes it has passed (through its passed-lanes ring), each
// segment following the one before like a trailer, and the lateral position
// of its rear is updated. Runs inside a parallel loop over the lanes that
// hold vehicles and writes only the records of the lane's vehicles. The
// segments are laid out in every step. A layout trails the segments behind
// the points of the step before; points older than that (a vehicle moved
// between steps, marked out of date) are not used, the segments then start
// laid along the lanes the vehicle passed.

#include <vector>

class CLink;
class CWorldPoint;

namespace zolvan::simdata {
class CLaneSimData;
}

namespace zolvan::kernel {

struct TFahrzeug;
struct SegmentPosition;

// Every vehicle of every lane of `link` that is not registered for removal.
void RearEndCoordinatesOnLink(CLink& link);
// The same for one lane of the active-lanes list, with its link's setting.
void RearEndCoordinatesOnLane(simdata::CLaneSimData& lane);
// The same for one lane; `observeAdjacentLanes` is the link behaviour's setting.
void rear_end_coordinates_on_lane(simdata::CLaneSimData& lane, bool observeAdjacentLanes);
// The rear end of one vehicle of a lane list, as the walks over a lane do it
// (nothing for a vehicle registered for removal).
void RearEndOfVehicle(TFahrzeug& vehicle);
// Lays the vehicle's segment positions out again where it stands now and
// marks them current; nothing for a vehicle without model segments or lane.
void RecomputeElementPositions(TFahrzeug& vehicle);
// The vehicle's segment positions where it stands now, laid out first when
// they are out of date (or were never laid out and the vehicle is on a
// lane); empty for a vehicle without model segments. For the consumers of
// world coordinates during a run (driver models, the driving simulator);
// writes only the vehicle's own record.
const std::vector<SegmentPosition>& CurrentSegmentPositions(TFahrzeug& vehicle);
// Moves `point` onto the lane that holds link position `x` (the vehicle's
// lane or a passed lane) at lateral share `lateral`, when it lies within
// about 2.24 m (squared distance below 5 m²) of it.
void SnapToLane(const TFahrzeug& vehicle, double x, double lateral, CWorldPoint& point);

}  // namespace zolvan::kernel
