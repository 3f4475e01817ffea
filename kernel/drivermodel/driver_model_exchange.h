#pragma once
// The exchange of one vehicle with the driver-model library of its type, once
// per step from the interaction pass: everything about the vehicle, its
// neighbours, its lanes, the road ahead and the signals is sent value by
// value, the library moves its driver, and its answers (acceleration, lane
// angle, lane change, desired speed, turning indicator, colour) replace the
// decision of this step. When the library wants suggestions the pass's own
// decision is sent along, and an answer equal to it leaves the decision as
// it is.
//
// Runs inside the parallel pass: it writes only the vehicle's own record.

#include "kernel/lanechange/adjacent_neighbours.h"

#include <cstdint>
#include <optional>
#include <string>

class CDrivingBehavior;
class CPolyLineSegmentList;

namespace zolvan::kernel {

struct TFahrzeug;
class TaskSpecificData;

// Radius value that stands for a straight road (m).
inline constexpr double kNoCurveRadiusM = 9999.0;

// The road at and ahead of a vehicle.
struct RoadGeometry {
  double radius = kNoCurveRadiusM;           // m, at the vehicle
  double minRadius = kNoCurveRadiusM;        // m, smallest within the look-ahead distance
  double distanceToMinRadius = 0.0;          // m, to the start of that arc
  double slope = 0.0;                        // rad, at the vehicle
  double slopeAhead = 0.0;                   // rad, at the last link the route enters within the look-ahead
};

// The radius (m) of the arc that rounds the vertex `vertex` of `polyline`
// touching both legs at the same distance `touch` (m) from the vertex: half
// the shorter leg, or half the longer when the shorter is under 0.1 m. A
// first or last vertex, or legs in one line, give kNoCurveRadiusM.
double VertexRadius(const CPolyLineSegmentList& polyline, std::size_t vertex, double& touch);

// The road geometry at and ahead of `vehicle` within the behaviour's
// look-ahead distance: on its link and on the links and connectors its route
// (without a route: every connector open to all) takes from there.
RoadGeometry RoadGeometryAt(const TFahrzeug& vehicle, const CDrivingBehavior& behavior);

// The lane a vehicle's driver is told to prefer, as an offset from its lane,
// and whether it should use it (1) or not (0).
struct PreferredLane {
  int32_t relative = 0;
  int32_t use = 0;
};

// From the route when it continues beyond the vehicle's position (the best
// lane once the vehicle must start changing for it); otherwise towards the
// vehicle's desired lane (at a stop or a parking lot) when it has one.
PreferredLane PreferredLaneOf(const TFahrzeug& vehicle, int32_t laneCount);

// What a library answers after moving its driver; a value is missing when
// the library refused to give it.
struct DriverModelAnswers {
  std::optional<int32_t> turningIndicator;  // -1 right, 0 none, 1 left, 2 both
  std::optional<double> desiredSpeed;       // m/s
  std::optional<int32_t> colour;
  std::optional<double> acceleration;       // m/s²
  std::optional<double> laneAngle;          // rad, + left
  std::optional<int32_t> laneChange;        // -1, 0, +1
  std::optional<int32_t> relativeTargetLane;
};
// The fastest desired speed a library may answer, m/s.
inline constexpr double kMaxDriverModelSpeedMs = 150.0;
// The strongest acceleration or braking a library may answer, m/s²: beyond
// what any road vehicle does, the bound the C2X coupling sets too.
inline constexpr double kMaxDriverModelAccelerationMs2 = 10.0;
// How the answers are taken: the library's file (for messages), whether it
// wants suggestions and uses the simple lane change, the vehicle's lane
// width (m) and its link's lane count.
struct DriverModelAnswerContext {
  std::string library;
  bool wantsSuggestions = false;
  bool simpleLaneChange = false;
  double laneWidth = 0.0;
  int32_t laneCount = 0;
};
// Takes the answers into the vehicle's record as the exchange does. A value
// that is not finite or out of range (an indicator other than -1 to 2, a
// desired speed outside 0 to kMaxDriverModelSpeedMs, an acceleration beyond
// ±kMaxDriverModelAccelerationMs2, a lane angle of a
// right angle or more, a lane change other than -1 to 1, a target lane
// beyond the link's lanes) is not taken; the first such value is answered
// with a text naming it, empty when every value was taken.
std::wstring TakeDriverModelAnswers(TFahrzeug& vehicle, const DriverModelAnswers& answers,
                                    const DriverModelAnswerContext& context, NeighbourLists& lists,
                                    const CDrivingBehavior& behavior);

// The exchange of one step for `vehicle`; `lists` are its leader and follower
// lists of the own lane and of up to two lanes on either side. A refused
// answer stops the run with a message naming the value.
void DriverModelExchange(TFahrzeug& vehicle, NeighbourLists& lists, const CDrivingBehavior& behavior,
                         TaskSpecificData& task);

}  // namespace zolvan::kernel
