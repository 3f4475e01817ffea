#pragma once
// FzWechseltSpur ("vehicle changes lane"): whether a vehicle changes now to
// one neighbouring lane, the target lane. A wanted change (the route, a
// desired lane, a merging neighbour asks for it) is accepted when the gap to
// the new leader is safe and the new follower accepts it; a free change
// (overtaking, or under the outside rule returning to the curb side) also
// needs the target lane to be better. The vehicle keeps, per side, the time
// for which a free change has been wished (the waiting time); a free change
// back to one side waits six seconds after a change to the other side.

#include <cstdint>

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
struct Relation;
class TaskSpecificData;
class Vordermaenner;

// The caller's view of the decision: the target-lane lists and what decided
// the vehicle's acceleration on its own lane.
struct LaneChangeInputs {
  TFahrzeug* deciding = nullptr;    // C: object that decided the acceleration (null: none)
  double decidingDistance = 0.0;    // dx, m front to front
  double acceleration = 0.0;        // a0, m/s² decided for this step
  Vordermaenner* targetLeaders = nullptr;     // Lt
  Vordermaenner* targetFollowers = nullptr;   // Ft
  const Vordermaenner* beyondLeaders = nullptr;  // L2, the lane beyond the target (may be null)
  const Vordermaenner* beyondFollowers = nullptr;  // the vehicles behind on the lane beyond (may be null)
  TFahrzeug* follower = nullptr;    // F0, the direct follower on the own lane (may be null)
  const Relation* relation = nullptr;  // R of the deciding object
  bool wanted = false;
  double laneEndDistance = 0.0;     // dE, m
};

// The allowed deceleration (m/s², negative) of a wanted change `dE` m
// before the end of the lane: the harder of the behaviour's and the
// vehicle's maximum deceleration, eased towards the accepted deceleration the
// farther the lane end is.
double NecessaryLaneChangeDeceleration(const TFahrzeug& vehicle, const CDrivingBehavior& behavior, double dE);

// The gap (m, its front to the rear) a new follower at `followerSpeed` needs
// behind a vehicle at `ownSpeed` that forces its way in past its lane end:
// room to brake hard from the speed at which it closes in.
double ForcedInFollowerGap(double followerSpeed, double ownSpeed);
// Whether a vehicle on a connector that leaves the lane beside `vehicle`
// towards `direction` (+1 left, -1 right) part-way along their link, at a
// point between one longest vehicle behind the vehicle's rear and its
// front, still has its body beside the vehicle's: its rear, counted along
// the connector, is not yet a forced-in follower's gap
// (ForcedInFollowerGap) ahead of the vehicle's front. Such a vehicle is in
// neither list of that lane, which the neighbour searches walk from the
// vehicle's position on. Without `behindCounts` it counts only while its
// rear is still on that lane, and not when its front is behind the
// vehicle's rear by the gap a new follower needs there. False without a
// lane there.
bool BesideOnExitConnector(const TFahrzeug& vehicle, int32_t direction, bool behindCounts);
// Time after a lane change to one side before a free change to the other
// side is made, s.
inline constexpr double kSixSecondRule = 6.0;

// `side` is kLaneChangeWishLeft or kLaneChangeWishRight; any other value, a
// vehicle without record or missing lists are internal errors (reported,
// false). `preparedDirection` (+1/-1, else 0) is set when a wanted change
// waits for a cooperating follower, `demandedDeceleration` (m/s², largest
// double: none) when the vehicle should brake to make the change possible.
// Writes only the vehicle's own record (its waiting time of the side); the
// target lists are the calling task's.
bool FzWechseltSpur(TFahrzeug& vehicle, const LaneChangeInputs& in, int32_t side, const CDrivingBehavior& behavior,
                    int32_t& preparedDirection, double& demandedDeceleration, TaskSpecificData& task);

// Whether the stop object `stop` (code 'H' or 'P'), found ahead of the
// standing vehicle `standing`, is the stop that `standing` is at (its current
// route element ends there) and `vehicle` is bound for next (its next route
// element ends there): then `vehicle` lines up behind rather than passing.
bool BoundForSameStop(const TFahrzeug& vehicle, const TFahrzeug& standing, const TFahrzeug& stop);

}  // namespace zolvan::kernel
