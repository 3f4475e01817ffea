#pragma once
// The conflict-area gap check: whether a vehicle may drive through the zone
// of a lane conflict now, or must treat the conflict's marker on its lane as
// a stop line. It compares the times at which the vehicle would enter and
// clear the zone with those of the other lane's vehicles in the marker's gap
// list, under the conflict area's right of way, visibility, gaps per vehicle
// type, and the rules that keep vehicles from blocking the zone or from
// deadlocking at a merge.

#include "kernel/conflicts/lane_conflict_gaps.h"

class CLink;

namespace zolvan::kernel {

struct TFahrzeug;
struct TSimFahrzeug;

// Speeds below which a vehicle counts as queued or stopped, m/s.
inline constexpr double kQueuedSpeed = 5.0;         // the vehicle behind the zone stands in a queue
inline constexpr double kQueuedDesiredShare = 0.75;  // ... and drives below this share of its desired speed
inline constexpr double kStoppedAtMergeSpeed = 1.0;  // a merging vehicle this slow waits, too
// Room a vehicle needs behind the zone beyond its own length, m.
inline constexpr double kRoomBehindZoneM = 0.5;
// Room behind the zone when nothing follows it there, m.
inline constexpr double kNoNextObjectRoomM = 99999.9;
// An approaching vehicle's braking to judge whether it can stop, m/s²: its
// maximum deceleration, but not harder than this.
inline constexpr double kOtherStopDecelLimit = -4.6;
// More listed vehicles than this may hide further ones behind them.
inline constexpr std::size_t kFullyVisibleGapList = 2;

// check_conflict_area_gap: whether `vehicle` may pass the zone that ends at
// the lane-conflict marker `marker`, found by the leader search at running
// offset `offset` (m).
// - true: pass; the caller ignores the marker.
// - false: the marker is an obstacle (a stop line at the zone's start).
// `timeOut` is set to -1, or to the simulation second at which the other
// vehicle that causes the false answer (one in the zone, or one that can no
// longer stop before it) leaves the zone. With `commitAllowed`, a vehicle
// that starts through the zone is committed: it passes the marker until its
// rear has left the zone (the record's conflictGapOdometer); without it,
// every such answer is false. A commitment made at another zone that reaches
// over this one still lets the vehicle stop here (while it can) for someone
// in the zone, for someone it yields to who will not stop either, and for a
// merge it yields at. `next` (with `nextOffset`, m) is the object
// after the marker in the vehicle's leader list, or null: it says how much
// room there is behind the zone. Writes only the vehicle's own record.
bool check_conflict_area_gap(TFahrzeug& vehicle, TFahrzeug& marker, double offset, bool commitAllowed,
                             double& timeOut, TFahrzeug* next, double nextOffset);

// Whether the listed vehicle `e` of a gap list stops, or stands, with its
// front crept less than a few decimetres past the start of its zone
// (`otherZone` m long on its lane) and is not committed through it: the gap
// check reads such a one as before the zone, and so must whoever would
// follow it through the zone.
bool CreptIntoZoneAndStays(const LaneConflictGap& e, double otherZone);

// Whether the vehicle's route passes `link` between `from` and `to` (m on
// that link), judged from `rear` (m, the rear's position on the link the
// route starts on). The route of a vehicle on a dynamic-assignment path is
// followed onto the next path links; a path going on beyond the next few may
// pass anywhere (true). A vehicle without route: false.
bool RouteCoversRange(const TSimFahrzeug& record, const CLink* link, double from, double to, double rear);

}  // namespace zolvan::kernel
