/*
 * Runs one time step's dialogue between a vehicle and the driver-model library of its type.
 * DriverModelExchange pushes the vehicle's state, its neighbours, the road and the signs, issues
 * the move command, and then reads the answers into a DriverModelAnswers before anything is
 * written back. TakeDriverModelAnswers range-checks those answers and passes the motion ones to
 * the take helpers, which overwrite the step's decision in the vehicle's TSimFahrzeug. The order
 * of the answers matters: the lane angle is converted with the acceleration already decided, and
 * the lane-change checks read the lateral step the angle produced. Failures are posted as messages
 * that raise the abort flag, so the exchange itself runs on to its end.
 */
#include "kernel/drivermodel/driver_model_exchange.h"

#include "core/message_log.h"
#include "kernel/drivermodel/driver_model.h"
#include "kernel/drivermodel/driver_model_data.h"
#include "kernel/following/acceleration.h"
#include "kernel/following/car_following.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/kernel_helpers.h"
#include "kernel/routes/lane_info.h"
#include "kernel/routes/route_operations.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/interaction_seam.h"
#include "kernel/step/rear_end.h"
#include "interfaces/driver_model_interface.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/poly_line_segment_list.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/link_sequence.h"
#include "platform/zutils/text_conversion.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace zolvan::kernel {
namespace {

constexpr double kShortLegM = 0.1;          // a shorter leg makes the longer one decide the arc
constexpr double kPercent = 100.0;          // gradients are kept in %
constexpr double kSimpleLaneChangeShare = 1.0 / 3.0;  // lane widths per second of a simple lane change
constexpr double kAccelerationZero = 1e-6;  // m/s², below it a braking vehicle stops within the step
constexpr int32_t kNoNeighbour = -1;
constexpr double kRightAngle = 1.5707963267948966;  // rad
constexpr int32_t kMaxRouteLinksSent = 10000;  // guards against a cyclic route
// Position 0 would be the vehicle itself, so the table holds two places behind and two ahead; over
// five lanes that makes 20 slots.
constexpr std::array<int32_t, 4> kRelativePositions{-2, -1, 1, 2};
// Connectors one road look-ahead may cross; a walk meeting more ends there.
constexpr std::size_t kMaxVisitedExitPoints = 64;

// Whether the abort flag stops the walk.
bool aborted() { return run::AbortFlag() == run::kAbortRun; }

// The element after `element` downstream, passing markers.
TFahrzeug* nextElement(const TFahrzeug* element) {
  // A null element gives null, so a walk may pass on whatever it was handed without a test of its
  // own.
  TFahrzeug* next = element ? element->next : nullptr;
  while (next && next->kind == kKindMarker) next = next->next;
  return next;
}

// One set call; a refusal posts `message` (none for null) at the
// run-aborting level and the exchange goes on.
bool send(CDriverModelEntry& entry, int32_t code, int32_t index1, int32_t index2, int32_t l, double d,
          const wchar_t* message) {
  // A result of 0 means the library refused the value. The return value matters to the
  // current-link call in sendVehicle, which uses it to decide whether route links follow.
  if (DriverModelSetValue(entry, code, index1, index2, l, d, nullptr) != 0) return true;
  if (message) DriverModelFailure(message);
  return false;
}

// Gives each polyline point its distance from the first point, measured in the plane; height is
// not counted. The points (0,0), (3,4), (3,10) give 0, 5, 11. The result has as many entries as
// there are points, so an empty polyline gives an empty vector and the segment count is one less
// than the size.
std::vector<double> cumulativeLengths(const CPolyLineSegmentList& polyline) {
  std::vector<double> at(polyline.points.size(), 0.0);
  for (std::size_t i = 1; i < at.size(); ++i) {
    const CWorldPoint d = polyline.points[i] - polyline.points[i - 1];
    at[i] = at[i - 1] + std::hypot(d.x, d.y);
  }
  return at;
}

// A vehicle without a lane gives 0, which takeLaneAngle tests before it divides by the width.
double laneWidthAt(const TFahrzeug& vehicle) {
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  return lane ? lane->GetWidthAt(vehicle.position) : 0.0;
}

// Null when the vehicle has no lane. Callers must test for that before using the link.
const CLink* linkOfVehicle(const TFahrzeug& vehicle) {
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  return lane ? lane->GetLink() : nullptr;
}

void sendNeighbours(TFahrzeug& vehicle, CDriverModelEntry& entry, NeighbourLists& lists) {
  // Every slot is first set to "no neighbour". SendNextVehicleData sends nothing for a missing
  // vehicle, so without this pass a slot could keep the neighbour of an earlier call.
  for (int32_t lane = -2; lane <= 2; ++lane)
    for (int32_t position : kRelativePositions)
      send(entry, DRIVER_DATA_NVEH_ID, lane, position, kNoNeighbour, 0.0,
           L"Could not send next vehicle ID to driver model");
  struct Side {
    int32_t lane;
    Vordermaenner* leaders;
    Vordermaenner* followers;
  };
  // Relative lanes count positive to the left, and each lane pairs its leader list with its
  // follower list.
  const Side sides[] = {{2, &lists.left2, &lists.left2Followers},
                        {1, &lists.left, &lists.leftFollowers},
                        {0, &lists.own, &lists.ownFollowers},
                        {-1, &lists.right, &lists.rightFollowers},
                        {-2, &lists.right2, &lists.right2Followers}};
  for (const Side& side : sides) {
    const Vordermann* first = side.leaders->First();
    // The second node is read through `next` of the first, so the count is tested beforehand. With
    // one leader, slot 2 keeps the -1 from the loop above.
    if (first && side.leaders->Count() > 1) SendNextVehicleData(vehicle, side.lane, 2, first->next);
    if (first) SendNextVehicleData(vehicle, side.lane, 1, first);
    const Vordermann* behind = side.followers->First();
    if (behind && side.followers->Count() > 1) SendNextVehicleData(vehicle, side.lane, -2, behind->next);
    if (behind) SendNextVehicleData(vehicle, side.lane, -1, behind);
  }
}

// The distance (m) the vehicle drives in this step at its decided acceleration.
double drivenDistance(const TSimFahrzeug& r, double dt) {
  // Uses v·dt + a·dt²/2 unless the braking would bring the vehicle to a halt within the step; then
  // the stopping distance v²/(2·|a|) applies, since the first formula would let it roll backwards.
  // With dt = 1 s and a = -4 m/s², a speed of 10 m/s gives 8 m, while 2 m/s gives 0.5 m.
  const double v = r.speed;
  const double a = r.decidedAcceleration;
  // Handled first because a standing vehicle with no acceleration would otherwise reach the last
  // line and divide zero by zero.
  if (a == 0.0) return dt * v;
  if (a >= kAccelerationZero - v / dt) return dt * dt * a / 2.0 + dt * v;
  return -v * v / (2.0 * a);
}

// Reports a lane-change answer whose sign contradicts the lateral step. It leaves the record as it
// is. The angle printed is the one held in the record at that moment, which is the library's
// answer if one was taken and the earlier decision otherwise.
void reportInconsistency(const std::string& library, const TFahrzeug& vehicle, const char* field, int32_t value) {
  const CLink* link = linkOfVehicle(vehicle);
  char text[512];
  // The output is bounded by the buffer, so a very long library path shortens the message instead
  // of overrunning it.
  std::snprintf(text, sizeof text,
                "Inconsistent data received from driver model DLL %s for vehicle %d on link %d lane %d:\n"
                "DRIVER_DATA_DESIRED_LANE_ANGLE = %6.4f\n%s = %6d",
                library.c_str(), vehicle.number, link ? static_cast<int32_t>(link->GetNo()) : 0, vehicle.laneNumber,
                vehicle.simVehicle->angle, field, value);
  DriverModelFailure(std::wstring(text, text + std::char_traits<char>::length(text)));
}

// An entry without an instance gives an empty name, so messages can still be built.
std::string libraryOf(const CDriverModelEntry& entry) {
  const CDriverModelInstance* instance = entry.HasDllInstance() ? entry.GetDllInstance() : nullptr;
  return instance ? instance->GetDllInstance()->GetPath().string() : std::string();
}

void sendVehicle(TFahrzeug& vehicle, CDriverModelEntry& entry, const CDrivingBehavior& behavior, double width,
                 int32_t laneCount) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  send(entry, DRIVER_DATA_VEH_ID, 0, 0, vehicle.number, 0.0, L"Could not send vehicle ID to driver model");
  send(entry, DRIVER_DATA_VEH_LANE, 0, 0, vehicle.laneNumber, 0.0, L"Could not send vehicle lane to driver model");
  send(entry, DRIVER_DATA_VEH_ODOMETER, 0, 0, 0, r.odometer, L"Could not send vehicle odometer to driver model");
  send(entry, DRIVER_DATA_VEH_LANE_ANGLE, 0, 0, 0, DriverModelLaneAngle(vehicle),
       L"Could not send vehicle lane angle to driver model");
  // The record keeps the lateral position as a share of the lane width with 0.5 as the middle,
  // while the library receives metres from the middle: 0.75 in a lane 3.5 m wide is sent as 0.875.
  send(entry, DRIVER_DATA_VEH_LATERAL_POSITION, 0, 0, 0, (r.lateralPosition - 0.5) * width,
       L"Could not send vehicle lateral position to driver model");
  send(entry, DRIVER_DATA_VEH_VELOCITY, 0, 0, 0, r.speed, L"Could not send vehicle velocity to driver model");
  send(entry, DRIVER_DATA_VEH_ACCELERATION, 0, 0, 0, r.acceleration,
       L"Could not send vehicle acceleration to driver model");
  send(entry, DRIVER_DATA_VEH_LENGTH, 0, 0, 0, r.length, L"Could not send vehicle length to driver model");
  send(entry, DRIVER_DATA_VEH_WIDTH, 0, 0, 0, r.width, L"Could not send vehicle width to driver model");
  send(entry, DRIVER_DATA_VEH_WEIGHT, 0, 0, 0, r.weight, L"Could not send vehicle weight to driver model");
  // The limit is computed for the current speed, with the same arguments that later cap the
  // library's acceleration in takeAcceleration, so the library is told the bound its answer is
  // held to.
  const double maxAcceleration = bMaximal(vehicle, driverLimitsOf(vehicle, &behavior), kCurrentSpeed, true);
  send(entry, DRIVER_DATA_VEH_MAX_ACCELERATION, 0, 0, 0, maxAcceleration,
       L"Could not send vehicle max acceleration to driver model");
  send(entry, DRIVER_DATA_VEH_TURNING_INDICATOR, 0, 0, r.turningIndicator, 0.0,
       L"Could not send vehicle turning indicator to driver model");
  send(entry, DRIVER_DATA_VEH_CATEGORY, 0, 0, driver_model_category(vehicle.kind), 0.0,
       L"Could not send vehicle category to driver model");
  send(entry, DRIVER_DATA_VEH_COLOR, 0, 0, r.colours[0], 0.0, L"Could not send vehicle color to driver model");

  // The relative lane and the flag for using it come from one decision, so both are sent from the
  // same result.
  const PreferredLane preferred = PreferredLaneOf(vehicle, laneCount);
  send(entry, DRIVER_DATA_VEH_PREFERRED_REL_LANE, 0, 0, preferred.relative, 0.0,
       L"Could not send vehicle preferred relative lane to driver model");
  send(entry, DRIVER_DATA_VEH_USE_PREFERRED_LANE, 0, 0, preferred.use, 0.0,
       L"Could not send vehicle use preferred lane to driver model");

  // Both ends are taken from the first model segment, so for a vehicle of several segments the
  // rear point is that of the first one. A vehicle without segment positions sends zeros rather
  // than reading from an empty list.
  const std::vector<SegmentPosition>& segments = CurrentSegmentPositions(vehicle);
  const bool placed = !segments.empty();
  const std::array<double, 3> origin{};
  const auto& front = placed ? segments.front().points[3] : origin;
  const auto& rear = placed ? segments.front().points[4] : origin;
  send(entry, DRIVER_DATA_VEH_DESIRED_VELOCITY, 0, 0, 0, r.desiredSpeed,
       L"Could not send vehicle desired velocity to driver model");
  send(entry, DRIVER_DATA_VEH_X_COORDINATE, 0, 0, 0, front[0], L"Could not send vehicle coordinate to driver model");
  send(entry, DRIVER_DATA_VEH_Y_COORDINATE, 0, 0, 0, front[1], L"Could not send vehicle coordinate to driver model");
  // A null message makes a refusal silent: a library that does not know this code can go on
  // running, whereas a refusal of the front coordinates aborts the run.
  send(entry, DRIVER_DATA_VEH_REAR_X_COORDINATE, 0, 0, 0, rear[0], nullptr);
  send(entry, DRIVER_DATA_VEH_REAR_Y_COORDINATE, 0, 0, 0, rear[1], nullptr);
  send(entry, DRIVER_DATA_VEH_TYPE, 0, 0, r.vehicleType ? static_cast<int32_t>(r.vehicleType->GetNo()) : 0, 0.0,
       L"Could not send vehicle type to driver model");

  const CLink* link = linkOfVehicle(vehicle);
  // The current link doubles as a question to the library: if it refuses this code, no route links
  // are offered.
  if (send(entry, DRIVER_DATA_VEH_CURRENT_LINK, 0, 0, link ? static_cast<int32_t>(link->GetNo()) : 0, 0.0, nullptr)) {
    TStreckenfolge* element = r.route;
    TListeLinks* position = r.routePosition;
    for (int32_t sent = 0; element && sent < kMaxRouteLinksSent; ++sent) {
      TStreckenfolge* next = NextRouteElement(element, position, false);
      if (next && next->link) send(entry, DRIVER_DATA_VEH_NEXT_LINKS, 0, 0, static_cast<int32_t>(next->link->GetNo()),
                                   0.0, nullptr);
    }
  }
  // These are the lane change and target lane as they stand in the record. The pending values
  // decided for this step are sent separately by sendSuggestion.
  send(entry, DRIVER_DATA_VEH_ACTIVE_LANE_CHANGE, 0, 0, r.laneChange, 0.0, nullptr);
  send(entry, DRIVER_DATA_VEH_REL_TARGET_LANE, 0, 0, r.relativeTargetLane, 0.0, nullptr);
}

void sendRoad(TFahrzeug& vehicle, CDriverModelEntry& entry, const CDrivingBehavior& behavior, double width,
              int32_t laneCount) {
  const TSimFahrzeug& r = *vehicle.simVehicle;
  send(entry, DRIVER_DATA_NO_OF_LANES, 0, 0, laneCount, 0.0, L"Could not send number of lanes to driver model");
  // Lane numbers start at 1. Each lane is given the width found in the vehicle's own lane at its
  // position. With a lane count of 0, neither loop sends anything.
  for (int32_t lane = 1; lane <= laneCount; ++lane)
    send(entry, DRIVER_DATA_LANE_WIDTH, lane, 0, 0, width, L"Could not send lane width to driver model");
  for (int32_t lane = 1; lane <= laneCount; ++lane) {
    // -1 tells the library that no lane end is in reach, either because there is no route or
    // because the end lies beyond the look-ahead. With a lane usable up to 500 m and a look-ahead
    // of 250 m, a vehicle at 200 m sends -1 and one at 300 m sends 200.
    double distance = -1.0;
    if (r.route) {
      const double usable = AktSpurInfo(r.route, lane, r.routePosition, true).distance;
      if (vehicle.position > usable - behavior.LookAheadDistMax) distance = usable - vehicle.position;
    }
    send(entry, DRIVER_DATA_LANE_END_DISTANCE, lane, 0, 0, distance,
         L"Could not send lane end distance to driver model");
  }
  const RoadGeometry road = RoadGeometryAt(vehicle, behavior);
  send(entry, DRIVER_DATA_RADIUS, 0, 0, 0, road.radius, L"Could not send radius to driver model");
  send(entry, DRIVER_DATA_MIN_RADIUS, 0, 0, 0, road.minRadius, L"Could not send min radius to driver model");
  send(entry, DRIVER_DATA_DIST_TO_MIN_RADIUS, 0, 0, 0, road.distanceToMinRadius,
       L"Could not send distance to min radius to driver model");
  send(entry, DRIVER_DATA_SLOPE, 0, 0, 0, road.slope, L"Could not send slope to driver model");
  send(entry, DRIVER_DATA_SLOPE_AHEAD, 0, 0, 0, road.slopeAhead, L"Could not send slope ahead to driver model");
}

void sendSigns(TFahrzeug& vehicle, CDriverModelEntry& entry, const CDrivingBehavior& behavior,
               TaskSpecificData& task) {
  const SignsAhead signs = pelops_suche_schilder(vehicle, behavior, task);
  // The controller key and signal group serve as the two indices of all three signal values, so
  // that the library can tie them to the same signal. They must stay alike in these calls.
  send(entry, DRIVER_DATA_SIGNAL_DISTANCE, signs.controllerKey, signs.signalGroup, 0, signs.signalDistance,
       L"Could not send signal distance to driver model");
  send(entry, DRIVER_DATA_SIGNAL_STATE, signs.controllerKey, signs.signalGroup, signs.signalState, 0.0,
       L"Could not send signal state to driver model");
  send(entry, DRIVER_DATA_SIGNAL_STATE_START, signs.controllerKey, signs.signalGroup, 0, signs.signalStateStart,
       L"Could not send signal state start to driver model");
  send(entry, DRIVER_DATA_SPEED_LIMIT_DISTANCE, 0, 0, 0, signs.speedLimitDistance,
       L"Could not send speed limit distance to driver model");
  send(entry, DRIVER_DATA_SPEED_LIMIT_VALUE, 0, 0, 0, signs.speedLimitValue,
       L"Could not send speed limit value to driver model");
}

// Sends the program's own decision for the step. A library that returns one of these values
// unchanged is recognised by exact comparison in the take helpers, so the fields sent here must be
// the ones compared there.
void sendSuggestion(const TSimFahrzeug& r, CDriverModelEntry& entry) {
  send(entry, DRIVER_DATA_DESIRED_ACCELERATION, 0, 0, 0, r.decidedAcceleration,
       L"Could not send desired acceleration to driver model");
  send(entry, DRIVER_DATA_DESIRED_LANE_ANGLE, 0, 0, 0, r.angle, L"Could not send desired lane angle to driver model");
  send(entry, DRIVER_DATA_ACTIVE_LANE_CHANGE, 0, 0, r.pendingLaneChange, 0.0,
       L"Could not send active lane change to driver model");
  send(entry, DRIVER_DATA_REL_TARGET_LANE, 0, 0, r.pendingRelativeTargetLane, 0.0,
       L"Could not send relative target lane to driver model");
}

void takeAcceleration(TFahrzeug& vehicle, double a, bool wantsSuggestions, NeighbourLists& lists,
                      const CDrivingBehavior& behavior) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  // An echoed suggestion keeps the whole decision, including the interaction state and the gap
  // values that the rest of this method would overwrite.
  if (wantsSuggestions && a == r.decidedAcceleration) return;
  const DriverLimits limits = driverLimitsOf(vehicle, &behavior);
  // The answer is held between the vehicle's limits. The lower limit is applied last, so it would
  // win if the two ever crossed.
  a = std::min(a, bMaximal(vehicle, limits, kCurrentSpeed, true));
  a = std::max(a, bMinimal(vehicle, limits, false));
  r.decidedAcceleration = a;
  // The own-lane list may also hold nodes without an element or with one that is not a vehicle.
  // These are passed over, so the gap and speed difference refer to the first real vehicle.
  // Without one, both are set to 0.
  const Vordermann* leader = lists.own.First();
  while (leader && (!leader->element || !leader->element->isVehicle())) leader = leader->next;
  if (leader) {
    r.gapToTarget = leader->element->position - vehicle.position - leader->distanceOffset;
    r.speedDifference = leader->element->simVehicle ? r.speed - leader->element->simVehicle->speed : 0.0;
  } else {
    r.gapToTarget = 0.0;
    r.speedDifference = 0.0;
  }
  // The desired distance belonged to the decision now replaced, so it is cleared, and the state
  // records that the acceleration came from outside.
  r.desiredLeaderDistance = 0.0;
  r.interactionState = kIntacExternal;
}

// Turns an angle into a lateral step in lane widths. The driven distance depends on the decided
// acceleration, so takeAcceleration has to run first.
void takeLaneAngle(TSimFahrzeug& r, double angle, const DriverModelAnswerContext& context) {
  if (context.wantsSuggestions && angle == r.angle) return;
  const double dt = run::TimeStepLength();
  r.angle = angle;
  // The lever projected onto the lane direction plus the distance driven is the length over which
  // the angle shifts the vehicle sideways. With an angle of 0.1, a lever of 3 m, 10 m driven, a
  // 3.5 m lane and a last move of 0.05, the step is tan(0.1) · 12.985 / 3.5 - 0.05, about 0.32
  // lane widths.
  const double runOut = std::cos(angle) * LaneAngleLever(r) + drivenDistance(r, dt);
  const double step =
      context.laneWidth > 0.0 ? std::tan(angle) * runOut / context.laneWidth - LateralMoveOfLastStep(r) : 0.0;
  // One step may not shift the vehicle by more than one lane width to either side.
  r.lateralStep = std::clamp(step, -1.0, 1.0);
}

// Stores the direction and, for libraries with the simple lane change, also derives the target
// lane and the lateral step, since such a library need not steer by angle. An echoed suggestion
// skips all of that, but the sign check at the end still runs.
void takeLaneChange(TFahrzeug& vehicle, int32_t direction, const DriverModelAnswerContext& context) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  const double dt = run::TimeStepLength();
  if (!context.wantsSuggestions || direction != r.pendingLaneChange) {
    r.pendingLaneChange = direction;
    if (context.simpleLaneChange) {
      // An answer of 0 does not cancel a lane change in progress; the running direction is put
      // back.
      if (r.pendingLaneChange == 0) {
        r.pendingLaneChange = r.laneChange;
      } else if (r.laneChange == 0) {
        // A new change starts towards the adjacent lane at a third of a lane width per second:
        // with dt = 0.1 s each step moves about 0.033 widths, so a full change takes about 3 s.
        // This replaces a step that takeLaneAngle may have set.
        r.pendingRelativeTargetLane = r.pendingLaneChange;
        r.lateralStep = r.pendingLaneChange * dt * kSimpleLaneChangeShare;
      }
      // A running change wins over the answer, even one in the opposite direction, so a simple
      // lane change is carried through once begun.
      if (r.laneChange != 0) {
        r.lateralStep = r.laneChange * dt * kSimpleLaneChangeShare;
        r.pendingLaneChange = r.laneChange;
      }
    }
  }
  // The product is negative exactly when the two point to opposite sides. A zero in either one is
  // not a contradiction.
  if (r.lateralStep * r.pendingLaneChange < 0.0)
    reportInconsistency(context.library, vehicle, "DRIVER_DATA_ACTIVE_LANE_CHANGE", r.pendingLaneChange);
}

void takeTargetLane(TFahrzeug& vehicle, int32_t target, const DriverModelAnswerContext& context) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  // With the simple lane change the target was already derived in takeLaneChange, so the library's
  // own value is not stored. An echoed suggestion needs no test here, because storing it changes
  // nothing.
  if (!context.simpleLaneChange) r.pendingRelativeTargetLane = target;
  if (r.lateralStep * r.pendingRelativeTargetLane < 0.0)
    reportInconsistency(context.library, vehicle, "DRIVER_DATA_REL_TARGET_LANE   ", r.pendingRelativeTargetLane);
}

std::wstring wideOf(const std::string& text) { return ZUtils::Utf8ToWide(text); }

// The text for a refused answer `field` = `value` of vehicle `number`.
std::wstring refusal(const DriverModelAnswerContext& context, int32_t number, const char* field,
                     const std::string& value, const char* range) {
  return L"The driver model DLL " + wideOf(context.library) + L" answered " + wideOf(field) + L" = " +
         wideOf(value) + L" for vehicle " + std::to_wstring(number) + L", which is not " + wideOf(range) +
         L"; the value is not used.";
}

// Also used for refused values that are not finite, which print as words such as "nan" or "inf".
std::string text(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// The curves and the slope ahead along the lane elements downstream of the
// vehicle, following its route over the connectors it takes. A point at
// polyline length s of the link walked lies (s + offset - position) ahead.
void walkRoadAhead(const TFahrzeug& vehicle, const CDrivingBehavior& behavior, RoadGeometry& road) {
  // The link is used without a test, so the vehicle must be on one; RoadGeometryAt returns before
  // this call if it is not.
  const CLink* link = linkOfVehicle(vehicle);
  std::vector<double> at = cumulativeLengths(link->GetPolyLineSegmentList());
  const CPolyLineSegmentList* polyline = &link->GetPolyLineSegmentList();
  std::size_t segment = polyline->GetSegmentIndex(vehicle.position);
  // Converts positions on a later link to the scale of the vehicle's own. If the route leaves at
  // 180 m and enters the next link at 20 m, the offset is 160; for a vehicle at 100 m, a point at
  // 50 m there lies 50 + 160 - 100 = 110 m ahead.
  double offset = 0.0;
  const double x = vehicle.position;
  const TSimFahrzeug* r = vehicle.simVehicle;
  TStreckenfolge* routeElement = r ? r->route : nullptr;
  TListeLinks* routePosition = r ? r->routePosition : nullptr;
  // Remembers the exit points already examined, so a route that loops back does not cross the same
  // one again.
  std::array<const TFahrzeug*, kMaxVisitedExitPoints> visited{};
  std::size_t visitedCount = 0;
  TFahrzeug* e = nextElement(&vehicle);
  // If the run is aborted midway, the caller keeps whatever curves and slope were found up to
  // then.
  while (e && !aborted()) {
    // Bring the polyline up to the element (the tail sentinel: to the link's
    // end), noting the arcs of the vertices passed.
    while (segment + 2 < at.size() && at[segment + 1] < e->position) {
      ++segment;
      double touch = 0.0;
      const double radius = VertexRadius(*polyline, segment, touch);
      const double arcStart = at[segment] - touch + offset - x;
      // This leaves the inner loop alone, but the walk ends as well: the element lies beyond the
      // vertex, and so beyond the look-ahead, and the next test breaks off.
      if (arcStart > behavior.LookAheadDistMax) break;
      // The strict comparison keeps the nearest of several equally tight curves. An arc the
      // vehicle has already entered has a negative start and is reported at distance 0.
      if (radius < road.minRadius) {
        road.minRadius = radius;
        road.distanceToMinRadius = std::max(arcStart, 0.0);
      }
    }
    if (e->isSentinel() || e->position + offset - x > behavior.LookAheadDistMax) break;
    if (e->kind == kKindExitPoint && e->partner &&
        std::find(visited.begin(), visited.begin() + visitedCount, e) == visited.begin() + visitedCount) {
      if (visitedCount == visited.size()) break;
      visited[visitedCount++] = e;
      const CLink* next = linkOfVehicle(*e->partner);
      if (next && RouteContinuesToElementLink(*e, vehicle, routeElement, routePosition)) {
        // The offset grows by the difference between the two connected positions. It has to be
        // updated while `e` still points to the exit point.
        offset += e->position - e->partner->position;
        // Stepping from the element walked so far (not from the vehicle's
        // own) keeps a walk over several connectors on the route.
        routeElement = NextRouteElement(routeElement, routePosition, false);
        // Overwritten at every connector crossed, so the slope ahead ends up as the one at the
        // entry to the last link reached within the look-ahead.
        road.slopeAhead = std::atan(GetGradientAtVehicle(*e->partner) / kPercent);
        // The polyline, its lengths and the segment index describe one link together and must be
        // replaced together, or the vertex loop would mix two links.
        polyline = &next->GetPolyLineSegmentList();
        at = cumulativeLengths(*polyline);
        segment = polyline->GetSegmentIndex(e->partner->position);
        e = nextElement(e->partner);
        continue;
      }
    }
    e = nextElement(e);
  }
}

}  // namespace

// Fits a circular arc into the bend at one vertex and returns its radius, with the distance from
// the vertex to the arc's ends in `touch`. Legs of 20 m and 30 m meeting at a right angle give
// touch = 10 and, as tan(45°) is 1, a radius of 10 m. The first and last points have no bend and
// give the no-curve radius with touch 0.
double VertexRadius(const CPolyLineSegmentList& polyline, std::size_t vertex, double& touch) {
  touch = 0.0;
  const auto& p = polyline.points;
  if (vertex == 0 || vertex + 1 >= p.size()) return kNoCurveRadiusM;
  const CWorldPoint in = p[vertex] - p[vertex - 1];
  const CWorldPoint out = p[vertex + 1] - p[vertex];
  const double legIn = std::hypot(in.x, in.y);
  const double legOut = std::hypot(out.x, out.y);
  const double shorter = std::min(legIn, legOut);
  // Half the shorter leg normally bounds the arc. A tiny leg would force a tiny radius on a gentle
  // bend, so below 0.1 m the longer leg decides: 0.05 m and 40 m give touch = 20.
  touch = (shorter < kShortLegM ? std::max(legIn, legOut) : shorter) / 2.0;
  if (legIn <= 0.0 || legOut <= 0.0) return kNoCurveRadiusM;
  // Turning angle between the legs; the arc touching both legs at `touch`
  // from the vertex has the radius touch / tan(turn / 2).
  const double turn = std::fabs(std::atan2(in.x * out.y - in.y * out.x, in.x * out.x + in.y * out.y));
  const double half = std::tan(turn / 2.0);
  // Legs in line have no turn, and the division would have no finite result.
  return half > 0.0 ? touch / half : kNoCurveRadiusM;
}

// Finds the curve the vehicle is in now, then lets walkRoadAhead look for tighter ones downstream.
RoadGeometry RoadGeometryAt(const TFahrzeug& vehicle, const CDrivingBehavior& behavior) {
  RoadGeometry road;
  road.slope = std::atan(GetGradientAtVehicle(vehicle) / kPercent);
  road.slopeAhead = road.slope;
  const CLink* link = linkOfVehicle(vehicle);
  // Without a link only the slopes are filled in, with the slope ahead equal to the present one.
  if (!link) return road;
  const CPolyLineSegmentList& polyline = link->GetPolyLineSegmentList();
  const std::vector<double> at = cumulativeLengths(polyline);
  const std::size_t segments = at.size() > 1 ? at.size() - 1 : 0;
  const double x = vehicle.position;
  if (segments > 2) {
    const std::size_t i = std::min(polyline.GetSegmentIndex(x), segments - 1);
    const double end = at[i + 1];
    const double length = at[i + 1] - at[i];
    std::size_t vertex = 0;
    // Picks the vertex at the nearer end of the segment: between 20 m and 30 m, a vehicle at 26 m
    // is tested against the one at 30 m. Vertex 0 is the start of the polyline and cannot bend, so
    // 0 serves as "none".
    if (end - length / 2.0 <= x) {
      vertex = i + 2 < segments ? i + 1 : 0;
    } else {
      vertex = i > 0 && i + 1 < segments ? i : 0;
    }
    if (vertex != 0) {
      double touch = 0.0;
      const double radius = VertexRadius(polyline, vertex, touch);
      // The vehicle is on the arc only within `touch` of the vertex; farther away it is on the
      // straight part of the leg.
      if (std::fabs(x - at[vertex]) < touch) road.radius = radius;
    }
  }
  // The present curve is the starting value, so the walk replaces it only with a tighter one. This
  // has to be set before the call below.
  road.minRadius = road.radius;
  road.distanceToMinRadius = 0.0;
  walkRoadAhead(vehicle, behavior, road);
  return road;
}

PreferredLane PreferredLaneOf(const TFahrzeug& vehicle, int32_t laneCount) {
  const TSimFahrzeug& r = *vehicle.simVehicle;
  PreferredLane out;
  if (RouteContinuesBeyond(&vehicle, vehicle.position, true)) {
    const TSpurInfo own = AktSpurInfo(r.route, vehicle.laneNumber, r.routePosition, true);
    // The route has a say once the vehicle is closer to the end of its lane than the distance
    // needed: with an end at 400 m and a need of 150 m, from beyond 250 m. Until then nothing is
    // preferred, and a desired lane is not considered either.
    if (own.distance - own.need < vehicle.position) {
      int32_t best = vehicle.laneNumber;
      int32_t bestDistance = AktSpurInfo(r.route, best, r.routePosition, false).distance;
      for (int32_t lane = 1; lane <= laneCount; ++lane) {
        const int32_t d = AktSpurInfo(r.route, lane, r.routePosition, false).distance;
        // The lane usable farthest wins, and equal distances go to the lower lane number, even
        // against the vehicle's own. For a vehicle in lane 3 with distances 300, 500 and 500, lane
        // 2 is chosen and the relative lane is -1.
        if (d > bestDistance || (d == bestDistance && lane < best)) {
          best = lane;
          bestDistance = d;
        }
      }
      out.relative = best - vehicle.laneNumber;
      out.use = 1;
    }
    return out;
  }
  if (r.desiredLane != kNoDesiredLane) {
    // Here just the direction is given, as -1, 0 or 1, whereas the route case above may name a
    // lane several places away.
    out.relative = r.desiredLane > vehicle.laneNumber ? 1 : r.desiredLane < vehicle.laneNumber ? -1 : 0;
    out.use = 1;
  }
  return out;
}

// Applies the answers one by one and returns the text for the first one refused, or an empty
// string. A refused value leaves its field untouched, and the other answers are still applied. An
// answer that was not given changes nothing. Acceleration, lane angle, lane change and target lane
// must stay in this order, as each may rely on what the one before it wrote.
std::wstring TakeDriverModelAnswers(TFahrzeug& vehicle, const DriverModelAnswers& answers,
                                    const DriverModelAnswerContext& context, NeighbourLists& lists,
                                    const CDrivingBehavior& behavior) {
  TSimFahrzeug& r = *vehicle.simVehicle;
  std::wstring refused;
  auto refuse = [&](const char* field, const std::string& value, const char* range) {
    if (refused.empty()) refused = refusal(context, vehicle.number, field, value, range);
  };
  if (const auto& v = answers.turningIndicator) {
    if (*v >= -1 && *v <= 2)
      r.turningIndicator = *v;
    else
      refuse("DRIVER_DATA_VEH_TURNING_INDICATOR", std::to_string(*v), "a turning indicator from -1 to 2");
  }
  if (const auto& v = answers.desiredSpeed) {
    if (std::isfinite(*v) && *v >= 0.0 && *v <= kMaxDriverModelSpeedMs)
      r.desiredSpeed = *v;
    else
      refuse("DRIVER_DATA_VEH_DESIRED_VELOCITY", text(*v), "a speed from 0 to 150 m/s");
  }
  if (const auto& v = answers.colour) r.colours[0] = *v;
  if (const auto& v = answers.acceleration) {
    if (std::isfinite(*v) && std::fabs(*v) <= kMaxDriverModelAccelerationMs2)
      takeAcceleration(vehicle, *v, context.wantsSuggestions, lists, behavior);
    else
      refuse("DRIVER_DATA_DESIRED_ACCELERATION", text(*v), "an acceleration from -10 to 10 m/s²");
  }
  if (const auto& v = answers.laneAngle) {
    // The bounds themselves are excluded because the tangent used in takeLaneAngle grows without
    // limit towards a right angle.
    if (std::isfinite(*v) && std::fabs(*v) < kRightAngle)
      takeLaneAngle(r, *v, context);
    else
      refuse("DRIVER_DATA_DESIRED_LANE_ANGLE", text(*v), "an angle between -pi/2 and pi/2");
  }
  if (const auto& v = answers.laneChange) {
    if (*v >= -1 && *v <= 1)
      takeLaneChange(vehicle, *v, context);
    else
      refuse("DRIVER_DATA_ACTIVE_LANE_CHANGE", std::to_string(*v), "a lane change of -1, 0 or 1");
  }
  if (const auto& v = answers.relativeTargetLane) {
    if (*v >= -context.laneCount && *v <= context.laneCount)
      takeTargetLane(vehicle, *v, context);
    else
      refuse("DRIVER_DATA_REL_TARGET_LANE", std::to_string(*v), "a lane of the vehicle's link");
  }
  return refused;
}

void DriverModelExchange(TFahrzeug& vehicle, NeighbourLists& lists, const CDrivingBehavior& behavior,
                         TaskSpecificData& task) {
  CDriverModelEntry* entry = DriverModelEntryOf(vehicle);
  // A vehicle type without a loaded library, or a vehicle without a simulation record, takes no
  // part, and its decision stays as it was.
  if (!entry || !vehicle.simVehicle) return;
  TSimFahrzeug& r = *vehicle.simVehicle;
  const CLink* link = linkOfVehicle(vehicle);
  const int32_t laneCount = link ? static_cast<int32_t>(link->GetNumLanes()) : 0;

  send(*entry, DRIVER_DATA_TIMESTEP, 0, 0, 0, run::TimeStepLength(), L"Could not send time step to driver model");
  send(*entry, DRIVER_DATA_TIME, 0, 0, 0, run::SimulationSecond(), L"Could not send time to driver model");
  const double width = laneWidthAt(vehicle);
  sendVehicle(vehicle, *entry, behavior, width, laneCount);
  sendNeighbours(vehicle, *entry, lists);
  sendRoad(vehicle, *entry, behavior, width, laneCount);
  sendSigns(vehicle, *entry, behavior, task);
  // The decision has to reach the library before the move command, which is where it works out its
  // answers.
  if (entry->WantsSuggestions()) sendSuggestion(r, *entry);
  if (DriverModelExecuteCommand(*entry, DRIVER_COMMAND_MOVE_DRIVER) == 0)
    DriverModelFailure(L"Could not execute command \"move driver\" in driver model");

  // Answers are collected first and applied afterwards, so the library is questioned in full
  // before the record changes. `l` and `d` are reused between calls and are copied only after a
  // call that succeeded.
  DriverModelAnswers answers;
  int32_t l = 0;
  double d = 0.0;
  if (DriverModelGetValue(*entry, DRIVER_DATA_VEH_TURNING_INDICATOR, 0, 0, &l, nullptr, nullptr) != 0)
    answers.turningIndicator = l;
  else
    DriverModelFailure(L"Could not retrieve vehicle turning indicator from driver model");
  if (DriverModelGetValue(*entry, DRIVER_DATA_VEH_DESIRED_VELOCITY, 0, 0, nullptr, &d, nullptr) != 0)
    answers.desiredSpeed = d;
  else
    DriverModelFailure(L"Could not retrieve vehicle desired velocity from driver model");
  if (DriverModelGetValue(*entry, DRIVER_DATA_VEH_COLOR, 0, 0, &l, nullptr, nullptr) != 0)
    answers.colour = l;
  else
    DriverModelFailure(L"Could not retrieve vehicle color from driver model");
  // These three a library may leave unanswered: the decision stays.
  if (DriverModelGetValue(*entry, DRIVER_DATA_DESIRED_ACCELERATION, 0, 0, nullptr, &d, nullptr) != 0)
    answers.acceleration = d;
  if (DriverModelGetValue(*entry, DRIVER_DATA_DESIRED_LANE_ANGLE, 0, 0, nullptr, &d, nullptr) != 0)
    answers.laneAngle = d;
  if (DriverModelGetValue(*entry, DRIVER_DATA_ACTIVE_LANE_CHANGE, 0, 0, &l, nullptr, nullptr) != 0)
    answers.laneChange = l;
  if (DriverModelGetValue(*entry, DRIVER_DATA_REL_TARGET_LANE, 0, 0, &l, nullptr, nullptr) != 0)
    answers.relativeTargetLane = l;
  // The values are matched to the members by position. The width is the one sent to the library,
  // so its angle is converted with the lane it was told about.
  const DriverModelAnswerContext context{libraryOf(*entry), entry->WantsSuggestions(),
                                         entry->UsesSimpleLaneChange(), width, laneCount};
  // A library that answers what no driver can do is broken: the run stops
  // with its value named rather than carrying it into the traffic.
  if (const std::wstring refused = TakeDriverModelAnswers(vehicle, answers, context, lists, behavior);
      !refused.empty())
    DriverModelFailure(refused);
}

}  // namespace zolvan::kernel
