#pragma once
// The walking speed a pedestrian needs to cross a group of pedestrian
// crossings (lane conflicts of one pedestrian lane that follow each other)
// before the vehicles approaching them arrive. A crossing where pedestrians
// yield carries a minimum-speed membrane at its waiting line; the crossing
// update sets each membrane's minimum speed from these results, so that the
// pedestrian model lets only pedestrians fast enough step onto the crossing.
//
// Speeds are m/s; values of kNoSpeedToPass and above mean that no speed will
// do. Positions are m along the pedestrian lane, times simulation seconds.

#include <cstdint>
#include <vector>

namespace zolvan::kernel {

// "No speed will do" (a vehicle is due now) and "not computed".
inline constexpr double kNoSpeedToPass = 9999.0;
inline constexpr double kUnsetSpeedToPass = 9999.9;
// Added to the first crossing's speed when the group has several crossings.
inline constexpr double kGroupSpeedSurcharge = 0.1;  // m/s
// Look-back of a crossing's gap list per lane of the vehicle link, m.
inline constexpr double kCrossingLookBackPerLaneM = 75.0;
// Gap lists shorter than this show every vehicle within the look-back.
inline constexpr std::size_t kCrossingVehiclesListed = 3;

// Where pedestrians have the right of way they step on only while every
// vehicle on its way can still stop before the crossing, braking no harder
// than this (or its own hardest, when that is gentler), m/s², or has passed.
// The vehicles themselves stop for pedestrians whenever they can, at up to
// 4.6 m/s²: a pedestrian who steps on leaves every vehicle room to stop.
inline constexpr double kPedestrianLeadDecelerationMs2 = 3.0;
// Room kept besides, m.
inline constexpr double kPedestrianLeadMarginM = 1.0;

// A vehicle in or approaching a crossing where pedestrians have the right of
// way, from the gap list of the marker on the pedestrian lane.
struct PriorityCrossingVehicle {
  double toZone = 0.0;          // m, its front to the start of the zone on its lane; negative inside
  double rearPastZone = 0.0;    // m, its rear beyond the end of the zone; negative before it
  double speed = 0.0;           // m/s
  double maxDeceleration = 0.0;  // m/s², negative: the hardest it can brake
};

// Whether pedestrians may step onto a crossing where they have the right of
// way: no vehicle is in the zone and every vehicle on its way can still stop
// before it, braking at kPedestrianLeadDecelerationMs2 (or its own hardest,
// when gentler) with kPedestrianLeadMarginM to spare. The lead this gives
// grows with the vehicle's speed: v / (2 b) seconds of its driving.
bool PedestriansMayStepOn(const std::vector<PriorityCrossingVehicle>& vehicles);

// A vehicle in or approaching one crossing, from the gap list of the marker
// on the pedestrian lane.
struct CrossingVehicle {
  double frontIn = 0.0;  // s, its front reaches the zone
  double out = 0.0;      // s, its rear leaves the zone
  double speed = 0.0;    // m/s
  int32_t lanesOfLink = 1;  // lanes of the link it drives on
};

// One crossing of a group, in walking order.
struct CrossingForSpeed {
  double x0 = 0.0;      // m, the pedestrians' waiting line: zone start minus the area's stop offset
  double x1 = 0.0;      // m, the far end of the zone
  double margin = 0.0;  // s, the area's pedestrian time margin
  std::vector<CrossingVehicle> vehicles;  // nearest first
  bool hasMembrane = false;
  double minimumSpeed = 0.0;  // m/s, set for a crossing with a membrane
};

// A point a pedestrian must have reached (`position`, m) by `time` (s).
struct CriticalPoint {
  double time = 0.0;
  double position = 0.0;
};

// What the computation reads of the run.
struct CrossingClock {
  double now = 0.0;     // s, the current simulation second
  double period = 0.0;  // s, the simulation period
};

// Speed2Pass: the smallest speed (m/s) that crosses `group[index]` and every
// crossing after it, starting at its waiting line no earlier than `earliest`
// (s) and, unless the group ends, before `limit` (s). `path` receives the
// critical points of the best way found. Sets the minimum speed of every
// crossing it visits that has a membrane (the speed to cross now). 0 past
// the group's end.
double Speed2Pass(std::vector<CrossingForSpeed>& group, std::size_t index, double earliest, double limit,
                  int32_t depth, std::vector<CriticalPoint>& path, const CrossingClock& clock);

// The minimum speed of the group's first crossing: the speed a pedestrian
// starting now at its waiting line needs to reach the far end of every
// crossing of the group before the vehicles there arrive, their margins
// early; 0.1 m/s more when the group has several crossings. Sets it on the
// first crossing (when it has a membrane) and the later crossings' speeds
// through Speed2Pass. An empty group gives 0.
double CrossingGroupMinimumSpeed(std::vector<CrossingForSpeed>& group, const CrossingClock& clock);

}  // namespace zolvan::kernel
