#pragma once
// Lateral position within the lane. Each step the interaction pass asks
// `DesiredYPosOnLane` where in its lane the vehicle wants to be, and
// `y_pos_change` turns that into this step's lateral movement (the record's
// lateral step), limited to 1 m/s sideways and checked against the vehicles
// behind; the movement phase applies it. Vehicle insertion uses
// `DesiredYPosOnLane` to place a new vehicle.
//
// How the position is found: the lane is cut into lateral bands, each with
// the time (s, at most 20) until the vehicle would hit something there: the
// vehicles on the adjacent lanes push it away from their side (with the
// behaviour's lateral minimum distances), each leader on its own lane blocks
// the band it occupies plus the room needed beside it, and objects such as
// signal heads block the whole lane. The vehicle keeps its band unless
// another stays free at least the behaviour's lateral time gain longer;
// within a band it follows the behaviour's preferred side, the side of its
// next turn, or the side on which it can pass the leaders ahead.
//
// Lateral positions are shares of the lane width from the lane's right edge
// (0 right edge, 0.5 centre, 1 left edge); lanes are numbered from the right.

class CDrivingBehavior;

namespace zolvan::kernel {

struct TFahrzeug;
class Vordermaenner;

// The lateral position (share of the lane width) the vehicle wants on its
// lane, given its leaders on that lane and the neighbour lists (leaders) of
// the lanes to its left and right; never closer to a lane edge of the link
// than half its width. A lane narrower than the vehicle gives the current
// position. Refreshes the record's cached maximum deceleration. A leader
// without record, an empty band list or a preferred position outside the
// four known values is an internal error; the computation goes on.
double DesiredYPosOnLane(TFahrzeug& vehicle, const Vordermaenner& leaders, const CDrivingBehavior& behavior,
                         const Vordermaenner& leftNeighbours, const Vordermaenner& rightNeighbours);

// Sets the record's lateral step for this step towards `desired`: none
// while a lane change moves the vehicle sideways, within the behaviour's
// minimum reversal time after a change of direction, or below its minimum
// lateral speed; at most 1 m/s; none when a follower beside or about to
// pass would lose the room it passes in. Notes a change of direction with
// the simulation time.
void y_pos_change(TFahrzeug& vehicle, double desired, const Vordermaenner& followers,
                  const CDrivingBehavior& behavior);

}  // namespace zolvan::kernel
