#pragma once
// The turn ahead of a vehicle: whether its route leaves its link by a left or
// right connector within lane-change reach. The lateral behaviour keeps to
// that side, the turn indicator shows it, and the lane-change wish of the
// previous step reads the route state saved here.

namespace zolvan::simdata {
class CLaneSimData;
}

namespace zolvan::kernel {

struct TFahrzeug;

// For every vehicle of every active lane, in list order: when its route or
// route position changed since the last update, saves them as the previous
// route state and computes the turn direction; otherwise recomputes it only
// when its driving behaviour keeps to the side of the next turn.
void UpdateTurnDirections();
// The same for the vehicles of one lane; each writes only its own record.
void UpdateTurnDirectionsOnLane(simdata::CLaneSimData& lane);

// The turn direction ahead (lateralPreference: 1 none, 2 left, 3 right) and
// the distance to it (distanceToTurn, m), walking the route up to the
// run-wide maximum lane-change distance.
void ComputeTurnDirection(TFahrzeug& vehicle);

}  // namespace zolvan::kernel
