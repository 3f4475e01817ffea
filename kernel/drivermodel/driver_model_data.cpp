/*
 * Sends the state of the simulation to the driver-model libraries. Time and signal states go to
 * each loaded instance, while data about one vehicle goes through the entry of its vehicle type,
 * found by DriverModelEntryOf; a vehicle without a loaded library is skipped quietly. A driver is
 * created or removed by sending values first and then a command that carries nothing but its
 * number. A refused value, apart from the optional rear point, ends in DriverModelFailure, which
 * raises the abort flag but does not throw, so the remaining values are still sent. The look-ahead
 * scan sends nothing itself and hands its findings back to the caller.
 */
#include "kernel/drivermodel/driver_model_data.h"

#include "core/message_log.h"
#include "kernel/drivermodel/driver_model.h"
#include "simdata/records/neighbour_node.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/task_specific_data.h"
#include "kernel/routes/route_operations.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/interaction_seam.h"
#include "kernel/step/rear_end.h"
#include "kernel/step/signal_heads.h"
#include "interfaces/driver_model_interface.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"
#include "simdata/priority_rule_sim_data.h"
#include "simdata/signal_group_sim_data.h"
#include "simdata/signal_head_sim_data.h"
#include "simdata/vehicle_type_sim_data.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zolvan::kernel {
namespace {

constexpr char kModule[] = "driver_model_data";
// A priority rule ahead is reported to the library with this state code.
constexpr int32_t kPriorityRuleStateCode = 6;
// Connectors one look-ahead scan may cross; a scan meeting more ends there.
constexpr std::size_t kMaxVisitedExitPoints = 64;

// One floating-point value with the error text to log when a library refuses it, so that several
// values can be sent in one loop.
struct Broadcast {
  int32_t code;
  double value;
  const wchar_t* message;
};

// Whether the abort flag stops the scan.
bool aborted() { return run::AbortFlag() == run::kAbortRun; }

// Sends one signal state to every library; false when a library threw.
void sendStateToAll(int32_t index1, int32_t index2, int32_t code) {
  // A refusal does not end the loop: the other libraries still get the state, and the run stops
  // later through the abort flag.
  for (const auto& [name, instance] : CDriverModelCollection::GetInstance().GetInstances())
    if (DriverModelSetValue(*instance, DRIVER_DATA_SIGNAL_STATE, index1, index2, code, 0.0, nullptr) == 0)
      DriverModelFailure(L"Could not send signal state to driver model");
}

void sendSignalStates() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  for (const CSignalHead& head : network->GetManager<CSignalHead>()) {
    // The current state is kept in the record of the head's element in the network. If a link of
    // that chain is missing, state 0 is translated and sent, so the head is still reported.
    const auto* record = head.GetSimDataAs<simdata::CSignalHeadSimData>();
    const TFahrzeug* element = record ? record->GetElement() : nullptr;
    const int32_t state = element && element->simVehicle ? element->simVehicle->signalState : 0;
    const CSignalGroup* group = head.GetSignalGroup();
    // A block signal has no signal group: controller key and group 0.
    sendStateToAll(group ? static_cast<int32_t>(group->GetSignalControllerKey()) : 0,
                   group ? static_cast<int32_t>(group->GetNo()) : 0, SignalStateCode(state));
  }
}

void sendPriorityRuleStates() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  for (const CPriorityRule& rule : network->GetManager<CPriorityRule>()) {
    const auto* record = rule.GetSimDataAs<simdata::CPriorityRuleSimData>();
    if (!record) continue;
    // The state is sent per stop line but indexed by rule: rule 7 with two stop lines gives two
    // calls, both with the indexes 0 and 7. The 0 stands where a signal head has its controller
    // key.
    for (const TFahrzeug* stopLine : record->stopLines) {
      const int32_t state = stopLine && stopLine->simVehicle ? stopLine->simVehicle->signalState : 0;
      sendStateToAll(0, static_cast<int32_t>(rule.GetNo()), SignalStateCode(state));
    }
  }
}

// Sends one value about a neighbouring vehicle. Callers fill either the integer or the
// floating-point argument, according to the code, and pass 0 for the other.
void sendNext(CDriverModelEntry& entry, int32_t code, int32_t lane, int32_t position, int32_t l, double d,
              const wchar_t* message) {
  if (DriverModelSetValue(entry, code, lane, position, l, d, nullptr) == 0) DriverModelFailure(message);
}

// The element after `element` downstream, passing markers.
TFahrzeug* nextElement(TFahrzeug* element) {
  // Accepts null and may return null at the end of the list, so the result must be tested before
  // use.
  TFahrzeug* next = element ? element->next : nullptr;
  while (next && next->kind == kKindMarker) next = next->next;
  return next;
}

void signalFound(SignsAhead& out, const TFahrzeug& element, const TFahrzeug& vehicle) {
  const CVehicleType* type = vehicle.simVehicle->vehicleType;
  // Signal elements stand for priority rules as well as signal heads, so the rule is tried first.
  // For a rule the fixed state code is reported, not whether its stop line is open or closed at
  // the moment.
  if (const CPriorityRule* rule = element.object.Get<CPriorityRule>()) {
    if (!rule->GetVehicleTypeIsAffected(type)) return;
    out.controllerKey = 0;
    out.signalGroup = static_cast<int32_t>(rule->GetNo());
    out.signalState = kPriorityRuleStateCode;
    out.signalStateStart = 0.0;
    return;
  }
  const CSignalHead* head = element.object.Get<CSignalHead>();
  if (!head || !head->GetVehicleTypeIsAffected(type)) return;
  out.signalState = SignalStateCode(element.simVehicle ? element.simVehicle->signalState : 0);
  const CSignalGroup* group = head->GetSignalGroup();
  if (!group) return;  // a block signal: no controller, no time in state
  out.controllerKey = static_cast<int32_t>(group->GetSignalControllerKey());
  out.signalGroup = static_cast<int32_t>(group->GetNo());
  const auto* groupRecord = group->GetSimDataAs<simdata::CSignalGroupSimData>();
  // The group stores how long its state has lasted, while the library wants the moment it began:
  // at second 120 with 15 s in the state the result is 105. Without a record the state counts as
  // starting now.
  out.signalStateStart = run::SimulationSecond() - (groupRecord ? groupRecord->timeInState : 0.0);
}

}  // namespace

// Translates the internal signal states to the numbers of the library interface; an unknown state
// gives 0 without a report. Code 6 is used twice: here for a signal that is off, and in
// signalFound for a priority rule ahead.
int32_t SignalStateCode(int32_t state) {
  switch (state) {
    case kSignalStateRed: return 1;
    case kSignalStateRedAmber: return 4;
    case kSignalStateGreen: return 3;
    case kSignalStateAmber: return 2;
    case kSignalStateOff: return 6;
    case kSignalStateFlashingAmber: return 5;
    default: return 0;
  }
}

int32_t driver_model_category(int32_t kind) {
  // Vehicle kinds have the same numbers as the library's categories, so a valid kind is passed on
  // unchanged.
  if (isVehicleKind(kind)) return kind;
  ZUtils::PostAssertWithMessage(L"vehicle kind " + std::to_wstring(kind) + L" has no driver-model category", kModule,
                                __LINE__, __PRETTY_FUNCTION__);
  return 0;
}

void DriverModelFailure(const std::wstring& text) {
  LogCritical(L"%s", text);
  // Setting the flag does not interrupt the caller. Code after a failure keeps running, and loops
  // that should end early have to look at the flag, as the look-ahead scan does.
  run::SetAbortFlag(run::kAbortRun);
}

CDriverModelEntry* DriverModelEntryOf(const TFahrzeug& vehicle) {
  if (!vehicle.simVehicle) return nullptr;
  const simdata::CVehicleTypeSimData* data = simdata::GetVehicleTypeSimData(vehicle.simVehicle->vehicleType);
  CDriverModelEntry* entry = data ? data->GetDriverModel() : nullptr;
  // HasDllInstance is asked here because GetDllInstance would report an assertion, and a vehicle
  // type without a loaded library is an ordinary case. Callers may rely on a non-null result
  // having a library, and on the vehicle having a record.
  return entry && entry->HasDllInstance() ? entry : nullptr;
}

void SendTimeAndSignalData() {
  CDriverModelCollection& collection = CDriverModelCollection::GetInstance();
  if (!collection.IsLoaded() || collection.GetInstances().empty()) return;
  const Broadcast times[] = {
      {DRIVER_DATA_TIMESTEP, run::TimeStepLength(), L"Could not send time step to driver model"},
      {DRIVER_DATA_TIME, run::SimulationSecond(), L"Could not send time to driver model"},
  };
  // The three parts have their own try blocks, so an exception while sending one does not keep the
  // next from being sent. None of them leaves the function; each becomes a failure that aborts the
  // run.
  try {
    for (const auto& [name, instance] : collection.GetInstances())
      for (const Broadcast& b : times)
        if (DriverModelSetValue(*instance, b.code, 0, 0, 0, b.value, nullptr) == 0) DriverModelFailure(b.message);
  } catch (...) {
    DriverModelFailure(L"Could not send time step to driver model while passing signalization data");
  }
  try {
    sendSignalStates();
  } catch (...) {
    DriverModelFailure(L"Could not send signal state to driver model while passing signalization data");
  }
  try {
    sendPriorityRuleStates();
  } catch (...) {
    DriverModelFailure(L"Could not send signal state to driver model while passing signalization data");
  }
}

void SendNextVehicleData(TFahrzeug& vehicle, int32_t lane, int32_t position, const Vordermann* node) {
  // Besides an empty place, this leaves out list elements that are not vehicles, since the values
  // below exist only in a vehicle's record.
  if (!node || !node->element || !node->element->isVehicle() || !node->element->simVehicle) return;
  CDriverModelEntry* entry = DriverModelEntryOf(vehicle);
  if (!entry || !vehicle.simVehicle) return;
  const TFahrzeug& b = *node->element;
  const TSimFahrzeug& n = *b.simVehicle;
  const CLane* itsLane = b.lane ? b.lane->GetLane() : nullptr;
  // The width is taken at the neighbour's own position on its own lane, because widths can vary
  // along a lane and between lanes. Without a lane it is 0, which also makes the lateral position
  // sent below 0.
  const double itsWidth = itsLane ? itsLane->GetWidthAt(b.position) : 0.0;
  sendNext(*entry, DRIVER_DATA_NVEH_ID, lane, position, b.number, 0.0, L"Could not send next vehicle ID to driver model");
  sendNext(*entry, DRIVER_DATA_NVEH_LANE_ANGLE, lane, position, 0, DriverModelLaneAngle(b),
           L"Could not send next vehicle lane angle to driver model");
  // The record holds the lateral position as a fraction of the lane width, with 0.5 as the middle;
  // the library gets metres from the middle. A value of 0.8 on a lane 3.5 m wide gives 0.3 x 3.5 =
  // 1.05 m.
  sendNext(*entry, DRIVER_DATA_NVEH_LATERAL_POSITION, lane, position, 0, (n.lateralPosition - 0.5) * itsWidth,
           L"Could not send next vehicle lateral position to driver model");
  // Positions count along their own link, so the node's offset brings both onto one scale:
  // positions 150 and 100 with an offset of 20 give a distance of 30.
  sendNext(*entry, DRIVER_DATA_NVEH_DISTANCE, lane, position, 0, b.position - vehicle.position - node->distanceOffset,
           L"Could not send next vehicle distance to driver model");
  // The difference is own speed minus neighbour's speed, so it is positive when the own vehicle is
  // faster: 15 against 12 m/s gives 3.
  sendNext(*entry, DRIVER_DATA_NVEH_REL_VELOCITY, lane, position, 0, vehicle.simVehicle->speed - n.speed,
           L"Could not send next vehicle relative velocity to driver model");
  sendNext(*entry, DRIVER_DATA_NVEH_ACCELERATION, lane, position, 0, n.acceleration,
           L"Could not send next vehicle acceleration to driver model");
  sendNext(*entry, DRIVER_DATA_NVEH_LENGTH, lane, position, 0, n.length,
           L"Could not send next vehicle length to driver model");
  sendNext(*entry, DRIVER_DATA_NVEH_WIDTH, lane, position, 0, n.width,
           L"Could not send next vehicle width to driver model");
  sendNext(*entry, DRIVER_DATA_NVEH_WEIGHT, lane, position, 0, n.weight,
           L"Could not send next vehicle weight to driver model");
  sendNext(*entry, DRIVER_DATA_NVEH_TURNING_INDICATOR, lane, position, n.turningIndicator, 0.0,
           L"Could not send next vehicle turning indicator to driver model");
  sendNext(*entry, DRIVER_DATA_NVEH_CATEGORY, lane, position, driver_model_category(b.kind), 0.0,
           L"Could not send next vehicle category to driver model");
  sendNext(*entry, DRIVER_DATA_NVEH_LANE_CHANGE, lane, position, n.laneChange, 0.0,
           L"Could not send next vehicle lane change to driver model");
}

// Walks the element list downstream from the vehicle, follows connectors along its route, and
// notes the first signal or priority rule and the first reduced speed area that applies to its
// type. The scan ends at the look-ahead distance, when both are found, at the end of the list or
// on an abort. A recorded end of a speed area is used up by the call, so calling twice in a step
// does not give the same answer.
SignsAhead pelops_suche_schilder(TFahrzeug& vehicle, const CDrivingBehavior& behavior, TaskSpecificData&) {
  SignsAhead out;
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return out;
  }
  TSimFahrzeug& r = *vehicle.simVehicle;
  // A value of 0 or more means that an announcement is waiting. It takes the place of a speed area
  // ahead, so the scan then looks for a signal alone.
  const bool areaEndRecorded = r.speedArea.view().reducedSpeedAnnouncement >= 0.0;
  // A fixed array avoids allocating memory for each vehicle and scan. The list keeps a route that
  // leads in a circle from crossing the same connector again.
  std::array<const TFahrzeug*, kMaxVisitedExitPoints> visited{};
  std::size_t visitedCount = 0;
  // Local copies: the scan moves them forward over connectors while the vehicle's own place on its
  // route stays as it is.
  TStreckenfolge* routeElement = r.route;
  TListeLinks* routePosition = r.routePosition;
  bool signal = false;
  bool limit = false;
  double correction = 0.0;
  TFahrzeug* e = nextElement(&vehicle);
  while (e && !e->isSentinel() && !aborted()) {
    // With the vehicle at 80, an exit point at 100 and its partner at 30, the correction becomes
    // -70. An element at 50 beyond the connector is then 50 - 80 + 70 = 40 m away: 20 m to the
    // exit point and 20 m after it.
    const double d = e->position - vehicle.position - correction;
    if (d >= behavior.LookAheadDistMax || (signal && (limit || areaEndRecorded))) break;
    if (e->kind == kKindExitPoint && e->partner) {
      // An exit point already visited, or one that the route does not take, is passed like any
      // other element and the walk stays on the same link.
      if (std::find(visited.begin(), visited.begin() + visitedCount, e) == visited.begin() + visitedCount) {
        if (visitedCount == visited.size()) break;
        visited[visitedCount++] = e;
        if (RouteContinuesToElementLink(*e, vehicle, routeElement, routePosition)) {
          // The corrections add up, so distances remain right after several connectors. Position
          // and correction must change together, before the next distance is computed.
          correction += e->partner->position - e->position;
          // Stepping from the element reached so far (not from the vehicle's
          // own) keeps a scan over several connectors on the route.
          routeElement = NextRouteElement(routeElement, routePosition, false);
          e = nextElement(e->partner);
          continue;
        }
      }
    } else if (e->kind == kKindSignal && !signal) {
      signal = true;
      out.signalDistance = d;
      signalFound(out, *e, vehicle);
    } else if (e->kind == kKindReducedSpeedArea && !limit && !areaEndRecorded) {
      // An area without a reduction or a speed distribution for this vehicle type leaves the limit
      // open, so a later area can still supply it.
      const CReducedSpeedArea* area = e->object.Get<CReducedSpeedArea>();
      const CVehClassSpeedReduction* reduction =
          area ? area->GetVehClassSpeedReductionForVehicleType(r.vehicleType) : nullptr;
      const CDesSpeedDistribution* speeds = reduction ? reduction->GetDesSpeedDistribution() : nullptr;
      if (speeds) {
        limit = true;
        out.speedLimitDistance = d;
        // The limit is read from the area's distribution at the vehicle's own quantile, so a
        // driver at quantile 0.85 of desired speeds also gets the 0.85 value here and keeps the
        // same rank among drivers.
        out.speedLimitValue = speeds->QuantileFunction_in_mps(r.desiredSpeedQuantile);
      }
    }
    e = nextElement(e);
  }
  // The announcement has no place of its own on the road, so it is reported at a fixed distance of
  // 1 m.
  if (areaEndRecorded) {
    out.speedLimitDistance = 1.0;
    out.speedLimitValue = r.speedArea.view().reducedSpeedAnnouncement;
    // A negative value marks the announcement as delivered, so the next call looks for speed areas
    // ahead again.
    r.speedArea.edit().reducedSpeedAnnouncement = -1.0;
  }
  return out;
}

double LateralMoveOfLastStep(const TSimFahrzeug& r) {
  // Without a stored position from the step before there is no movement to measure. The result is
  // a fraction of the lane width, not metres; DriverModelLaneAngle multiplies it by the width.
  if (r.previousLateralPosition == kUnsetLateralPosition) return 0.0;
  return r.lateralPosition - r.previousLateralPosition;
}

double LaneAngleLever(const TSimFahrzeug& r) {
  // The lever reaches from the rear of the vehicle to a point distC behind the front of its first
  // segment: length 4.5 and distC 1.0 give 3.5. Without a model or segments the whole length
  // counts.
  const double c = r.model && r.model->GetSegmentCount() > 0 ? r.model->GetSegments().front().distC : 0.0;
  return r.length - c;
}

double DriverModelLaneAngle(const TFahrzeug& vehicle) {
  // The vehicle must have a record; there is no test here, and SendNextVehicleData checks it
  // before calling.
  const TSimFahrzeug& r = *vehicle.simVehicle;
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  const double width = lane ? lane->GetWidthAt(vehicle.position) : 0.0;
  const double offset = width * LateralMoveOfLastStep(r);
  const double lever = LaneAngleLever(r);
  // Has to come before the division: a distC as large as the length would otherwise divide by zero
  // or turn the sign.
  if (lever <= 0.0) return 0.0;
  // A move of 0.1 lane widths on a 3.5 m lane is 0.35 m; with a lever of 3.5 m the ratio is 0.1
  // and the angle about 0.1 rad. The cap at 1 keeps the arcsine defined when the sideways move is
  // longer than the lever.
  const double angle = std::asin(std::min(std::fabs(offset) / lever, 1.0));
  // The angle was computed from the size of the move, so its direction is put back here.
  return offset < 0.0 ? -angle : angle;
}

void CreateDriverInDriverModel(TFahrzeug& vehicle) {
  CDriverModelEntry* entry = DriverModelEntryOf(vehicle);
  if (!entry) return;
  const TSimFahrzeug& r = *vehicle.simVehicle;
  const std::vector<SegmentPosition>& segments = CurrentSegmentPositions(vehicle);
  // A vehicle without segment positions yet is still announced to the library, with 0 for its
  // coordinates.
  const bool placed = !segments.empty();
  const auto& front = placed ? segments.front().points[3] : std::array<double, 3>{};
  const auto& rear = placed ? segments.front().points[4] : std::array<double, 3>{};
  const Broadcast values[] = {
      {DRIVER_DATA_TIMESTEP, run::TimeStepLength(), L"Could not send time step to driver model"},
      {DRIVER_DATA_TIME, run::SimulationSecond(), L"Could not send time to driver model"},
  };
  // Time step and time are sent again for this vehicle, so they are set in the library before the
  // create command, whatever the last broadcast sent.
  for (const Broadcast& b : values)
    if (DriverModelSetValue(*entry, b.code, 0, 0, 0, b.value, nullptr) == 0) DriverModelFailure(b.message);
  const int32_t type = r.vehicleType ? static_cast<int32_t>(r.vehicleType->GetNo()) : 0;
  if (DriverModelSetValue(*entry, DRIVER_DATA_VEH_TYPE, 0, 0, type, 0.0, nullptr) == 0)
    DriverModelFailure(L"Could not send vehicle type ID to driver model");
  if (DriverModelSetValue(*entry, DRIVER_DATA_VEH_ID, 0, 0, vehicle.number, 0.0, nullptr) == 0)
    DriverModelFailure(L"Could not send vehicle ID to driver model");
  if (DriverModelSetValue(*entry, DRIVER_DATA_VEH_DESIRED_VELOCITY, 0, 0, 0, r.desiredSpeed, nullptr) == 0)
    DriverModelFailure(L"Could not send desired velocity to driver model");
  if (DriverModelSetValue(*entry, DRIVER_DATA_VEH_X_COORDINATE, 0, 0, 0, front[0], nullptr) == 0)
    DriverModelFailure(L"Could not send vehicle coordinate to driver model");
  if (DriverModelSetValue(*entry, DRIVER_DATA_VEH_Y_COORDINATE, 0, 0, 0, front[1], nullptr) == 0)
    DriverModelFailure(L"Could not send vehicle coordinate to driver model");
  // The rear point is optional to a library: no message when refused.
  DriverModelSetValue(*entry, DRIVER_DATA_VEH_REAR_X_COORDINATE, 0, 0, 0, rear[0], nullptr);
  DriverModelSetValue(*entry, DRIVER_DATA_VEH_REAR_Y_COORDINATE, 0, 0, 0, rear[1], nullptr);
  // The command names no vehicle, so it has to follow the values above, which tell the library
  // which driver to create.
  if (DriverModelExecuteCommand(*entry, DRIVER_COMMAND_CREATE_DRIVER) == 0)
    DriverModelFailure(L"Could not execute command \"create driver\" in driver model");
}

void KillDriverInDriverModel(const TFahrzeug& vehicle) {
  CDriverModelEntry* entry = DriverModelEntryOf(vehicle);
  if (!entry) return;
  // As with creation, the vehicle number goes first because the kill command carries no number. In
  // the other order the library would apply it to the vehicle named last.
  if (DriverModelSetValue(*entry, DRIVER_DATA_VEH_ID, 0, 0, vehicle.number, 0.0, nullptr) == 0)
    DriverModelFailure(L"Could not send vehicle ID to driver model");
  if (DriverModelExecuteCommand(*entry, DRIVER_COMMAND_KILL_DRIVER) == 0)
    DriverModelFailure(L"Could not execute command \"kill driver\" in driver model");
}

}  // namespace zolvan::kernel
