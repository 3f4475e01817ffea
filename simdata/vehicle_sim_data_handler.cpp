/*
 * Reads and edits the run-time state of single vehicles by going through the record attached to
 * each one. Most accessors reach it through `record`, which dereferences the pointer unchecked, so
 * a vehicle needs its record before it is passed in. The record keeps speeds in m/s, and the
 * methods here convert them to and from km/h. Questions the record cannot answer, such as the wish
 * to change lanes or the stop at the vehicle, go through a table of calls installed by
 * SetVehicleQueryCalls; an empty entry gives a neutral answer. Optional values come as Has and Get
 * pairs, and most getters do not repeat the check of their Has method.
 */
#include "simdata/vehicle_sim_data_handler.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/simulation_clock.h"
#include "platform/netmodel/door.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/vehicle_route_closure.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/zone.h"
#include "platform/opcore/link_chain.h"
#include "platform/zutils/numeric.h"
#include "simdata/lane_sim_data.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/trip_chain_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zolvan::simdata {
namespace {

// A recorded 10 m/s is reported as 36 km/h; setters divide by the same factor.
constexpr double kKmhPerMs = 3.6;
// Seconds a lane-change state stays visible in the state colour.
constexpr double kLaneChangeColourTime = 6.0;   // s
constexpr double kHardBraking = -3.0;           // m/s²
constexpr double kModerateBraking = -1.0;       // m/s²
constexpr double kStandingSpeed = 0.001;        // m/s, below it a vehicle stands at its stop
constexpr double kSameStepTolerance = 0.01;     // s
constexpr double kSecondsPerDay = 86400.0;      // s
constexpr int32_t kRegimeBrakeLaneChange = 6;
constexpr int32_t kRegimeBrakeCooperative = 7;
constexpr int32_t kRegimeSleep = 10;
// Valid regimes run from 0 to 11; GetInteractionState rejects anything outside that range.
constexpr int32_t kRegimeCount = 12;
constexpr int32_t kDwellingStopState = 2;  // stop state of a dwelling vehicle
constexpr int kFrontPoint = 3;  // index of the front reference point of a segment
constexpr int kRearPoint = 4;   // index of the rear reference point

// Internal external-control modes.
constexpr int32_t kControlNone = 0;
// These numbers are translated case by case to and from ExtControl, never cast, so a new mode
// needs a case in both GetExternalControl and SetExternalControl.
constexpr int32_t kControlDde = 1;
constexpr int32_t kControlFile = 2;
constexpr int32_t kControlCom = 3;

// Route types of the route reference.
constexpr int32_t kRouteStatic = kNetObjectTypeVehicleRouteStatic;  // 11130
// Compared with the type number that a route reference reports, so each value has to equal the
// number of its network object type.
constexpr int32_t kRoutePartial = 11140;
constexpr int32_t kRoutePartialPT = 11145;
constexpr int32_t kRouteDynamic = kNetObjectTypeVehicleRoutingDecisionDynamic;  // 11170
constexpr int32_t kRouteParking = 11200;
constexpr int32_t kRouteClosure = 11220;
constexpr int32_t kRouteManagedLanes = 11230;

// Precondition: the vehicle has a record. The pointer is dereferenced without a test.
const kernel::TSimFahrzeug& record(const kernel::TFahrzeug& v) { return *v.simVehicle; }

// Null when the vehicle has no trip data or when the lookup finds no trip, so callers test the
// result before they use it.
const demand::TFahrt* nextTripOf(const kernel::TFahrzeug& v) {
  return v.tripData ? v.tripData->trip(v.tripData->nextTrip) : nullptr;
}

// An arrival or departure counts for the step whose second is this close to it, s.
constexpr double kTripEventToleranceS = 0.01;
// The setters below are const methods and still change the vehicle: the state lives in the
// vehicle's record, not in the handler.
kernel::TSimFahrzeug& record(kernel::TFahrzeug& v) { return *v.simVehicle; }

double now() { return run::SimulationSecond(); }

// One table shared by all handlers. Each use tests its entry first, so queries still work while
// the table is empty, but with the fallback answers.
VehicleQueryCalls gVehicleQueryCalls;

// A positive wish means left and a negative one right, as GetTurningIndicators reads it. 0 means
// no wish, and is also the answer while no call is installed.
int32_t laneChangeWishOf(const kernel::TFahrzeug& v) {
  return gVehicleQueryCalls.laneChangeWish ? gVehicleQueryCalls.laneChangeWish(v) : 0;
}

}  // namespace

// Replaces the whole table, so an entry left empty in `calls` also drops the call that was
// installed before.
void SetVehicleQueryCalls(const VehicleQueryCalls& calls) { gVehicleQueryCalls = calls; }

// The sign of `number` selects the meaning: positive is a vehicle number, 0 is no target, and
// negative says that the target is the referenced object. So 17 gives Vehicle whatever the
// reference holds, while -1 with a reference to a signal head gives SignalHead. Object types that
// are not listed count as no target.
TargetType TargetTypeOf(int32_t number, const CNetObjectRef& object) {
  if (number > 0) return TargetType::Vehicle;
  if (number == 0) return TargetType::None;
  switch (object.GetTypeNumber()) {
    case kNetObjectTypeSignalHead: return TargetType::SignalHead;
    case kNetObjectTypePriorityRule: return TargetType::PriorityRule;
    case kNetObjectTypeConflictArea: return TargetType::ConflictArea;
    case kNetObjectTypeReducedSpeedArea: return TargetType::ReducedSpeedArea;
    case kNetObjectTypeStopSign: return TargetType::StopSign;
    case kNetObjectTypePTStop: return TargetType::PTStop;
    case kNetObjectTypeParkingLot: return TargetType::ParkingLot;
    default: return TargetType::None;
  }
}

// A negative number is only a marker and never leaves this function: it is replaced by the first
// part of the object's key. With -1 and a signal head whose key starts with 5 the result is 5;
// with 17 it is 17.
int32_t TargetNumberOf(int32_t number, const CNetObjectRef& object) {
  if (number >= 0) return number;
  // The validity test has to come before the object is dereferenced on the next line. Unlisted
  // types give 0 here, so number and type agree that there is no target.
  if (TargetType::None == TargetTypeOf(number, object) || !object.IsValid()) return 0;
  return static_cast<int32_t>(object.GetObject()->GetCombinedKey().GetPart(0));
}

// Nothing has to be prepared at run start, because the handler works directly on the records of
// the vehicles.
bool CVehicleSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) { return true; }

double CVehicleSimDataHandlerImpl::GetAcceleration(const Vehicle& v) const { return record(v).acceleration; }

// No range check here: `index` counts from 0 and must be below kVehicleColours. A negative value
// would turn into a huge index through the cast.
int32_t CVehicleSimDataHandlerImpl::colour(const Vehicle& v, int index) const {
  return record(v).colours[static_cast<std::size_t>(index)];
}
void CVehicleSimDataHandlerImpl::setColour(Vehicle& v, int index, int32_t color) const {
  record(v).colours[static_cast<std::size_t>(index)] = color;
}
// The numbered accessors count from 1 while the stored colours count from 0, so colour 1 is entry
// 0.
int32_t CVehicleSimDataHandlerImpl::GetColor1(const Vehicle& v) const { return colour(v, 0); }
void CVehicleSimDataHandlerImpl::SetColor1(Vehicle& v, int32_t color) const { setColour(v, 0, color); }
int32_t CVehicleSimDataHandlerImpl::GetColor2(const Vehicle& v) const { return colour(v, 1); }
void CVehicleSimDataHandlerImpl::SetColor2(Vehicle& v, int32_t color) const { setColour(v, 1, color); }
int32_t CVehicleSimDataHandlerImpl::GetColor3(const Vehicle& v) const { return colour(v, 2); }
void CVehicleSimDataHandlerImpl::SetColor3(Vehicle& v, int32_t color) const { setColour(v, 2, color); }
int32_t CVehicleSimDataHandlerImpl::GetColor4(const Vehicle& v) const { return colour(v, 3); }
void CVehicleSimDataHandlerImpl::SetColor4(Vehicle& v, int32_t color) const { setColour(v, 3, color); }
// Takes the index counted from 0, so GetColor(v, 0) equals GetColor1(v). This is the checked way
// in: an index out of range gives 0 instead of reading past the array.
int32_t CVehicleSimDataHandlerImpl::GetColor(const Vehicle& v, int index) const {
  return index >= 0 && index < kernel::kVehicleColours ? colour(v, index) : 0;
}

uint8_t CVehicleSimDataHandlerImpl::GetCurrent3DState(const Vehicle& v) const { return record(v).state3D; }
void CVehicleSimDataHandlerImpl::SetCurrent3DState(Vehicle& v, uint8_t state) const { record(v).state3D = state; }

// The lot whose parked list holds the vehicle. The record's parking lot is
// no answer: a parking decision sets it while the vehicle still drives there.
CParkingLot* CVehicleSimDataHandlerImpl::GetCurrentParkingLot(const Vehicle& v) const {
  return ParkingLotHoldingVehicle(v, network_);
}

double CVehicleSimDataHandlerImpl::GetDelayTime(const Vehicle& v) const { return record(v).delayTotal; }

// "No desired lane" is a reserved value in the same field, not a separate flag. HasDesiredLane
// compares with it, and passing it to SetDesiredLane has the same effect as clearing.
void CVehicleSimDataHandlerImpl::ClearDesiredLane(Vehicle& v) const { record(v).desiredLane = kernel::kNoDesiredLane; }
bool CVehicleSimDataHandlerImpl::HasDesiredLane(const Vehicle& v) const {
  return record(v).desiredLane != kernel::kNoDesiredLane;
}
// Returns the reserved value as it stands when no lane is set, so ask HasDesiredLane first.
int32_t CVehicleSimDataHandlerImpl::GetDesiredLane(const Vehicle& v) const { return record(v).desiredLane; }
void CVehicleSimDataHandlerImpl::SetDesiredLane(Vehicle& v, int32_t lane) const { record(v).desiredLane = lane; }

double CVehicleSimDataHandlerImpl::GetDesiredSpeed(const Vehicle& v) const {
  return record(v).desiredSpeed * kKmhPerMs;
}
// Writes the speed only and leaves the stored quantile as it was. A value of 50 km/h is kept as
// about 13.89 m/s.
void CVehicleSimDataHandlerImpl::SetDesiredSpeed(Vehicle& v, double kmh) const {
  record(v).desiredSpeed = kmh / kKmhPerMs;
}
double CVehicleSimDataHandlerImpl::GetDesiredSpeedQuantile(const Vehicle& v) const {
  return record(v).desiredSpeedQuantile;
}
// Writes the quantile only; the desired speed is not derived anew from it here.
void CVehicleSimDataHandlerImpl::SetDesiredSpeedQuantile(Vehicle& v, double quantile) const {
  record(v).desiredSpeedQuantile = quantile;
}

bool CVehicleSimDataHandlerImpl::IsChangingLane(const Vehicle& v) const {
  return GetLaneChangeSide(v) != Side::None;
}
// The record holds the target as an offset from the current lane: lane 2 with offset 1 gives 3,
// and offset 0 gives the vehicle's own lane.
int32_t CVehicleSimDataHandlerImpl::GetTargetLane(const Vehicle& v) const {
  return v.laneNumber + record(v).relativeTargetLane;
}

CParkingLot* CVehicleSimDataHandlerImpl::GetDestinationParkingLot(const Vehicle& v) const {
  return record(v).parkingDestination;
}
CZone* CVehicleSimDataHandlerImpl::GetDestinationZone(const Vehicle& v) const {
  const int32_t zone = record(v).destinationZone;
  // Zone numbers start at 1, so 0 and below mean no zone. The sign has to be tested before the
  // cast, which would turn a negative number into a large valid-looking key.
  return zone > 0 ? network_.GetManager<CZone>().GetNoThrow(static_cast<uint32_t>(zone)) : nullptr;
}

double CVehicleSimDataHandlerImpl::GetDwellTime(const Vehicle& v) const { return record(v).dwellTimeRemaining; }
void CVehicleSimDataHandlerImpl::SetDwellTime(Vehicle& v, double seconds) const {
  record(v).dwellTimeRemaining = seconds;
}

// Any number without a case of its own is reported as not externally controlled.
ExtControl CVehicleSimDataHandlerImpl::GetExternalControl(const Vehicle& v) const {
  switch (record(v).externalControl) {
    case kControlDde: return ExtControl::EVC_DDE;
    case kControlFile: return ExtControl::EVC_EVF;
    case kControlCom: return ExtControl::EVC_COM;
    default: return ExtControl::EVC_NOT;
  }
}
// There is no default branch, so a value outside the four modes leaves the record unchanged.
void CVehicleSimDataHandlerImpl::SetExternalControl(Vehicle& v, ExtControl control) const {
  switch (control) {
    case ExtControl::EVC_NOT: record(v).externalControl = kControlNone; break;
    case ExtControl::EVC_DDE: record(v).externalControl = kControlDde; break;
    case ExtControl::EVC_EVF: record(v).externalControl = kControlFile; break;
    case ExtControl::EVC_COM: record(v).externalControl = kControlCom; break;
  }
}

double CVehicleSimDataHandlerImpl::GetGap(const Vehicle& v) const { return record(v).gapToTarget; }
double CVehicleSimDataHandlerImpl::GetDistanceToFrontElement(const Vehicle& v) const { return record(v).reportedGap; }
double CVehicleSimDataHandlerImpl::GetHeight(const Vehicle& v) const { return record(v).height; }
int32_t CVehicleSimDataHandlerImpl::GetNumber(const Vehicle& v) const { return v.number; }

// The public enumeration is shifted by one against the recorded regimes: regime 0 becomes value 1
// and regime 11 becomes value 12, while -1 or 12 gives Count. The order of both lists therefore
// has to stay in step.
InteractionState CVehicleSimDataHandlerImpl::GetInteractionState(const Vehicle& v) const {
  const int32_t regime = record(v).interactionState;
  return regime >= 0 && regime < kRegimeCount ? static_cast<InteractionState>(regime + 1) : InteractionState::Count;
}

// Decided by the type and not by the number, because a negative number whose object has an
// unlisted type does not count as a target.
bool CVehicleSimDataHandlerImpl::HasInteractionTargetNumber(const Vehicle& v) const {
  return GetInteractionTargetType(v) != TargetType::None;
}
int32_t CVehicleSimDataHandlerImpl::GetInteractionTargetNumber(const Vehicle& v) const {
  return TargetNumberOf(record(v).targetNumber, record(v).targetObject);
}
// Number and type share one condition, so they are present or absent together.
bool CVehicleSimDataHandlerImpl::HasInteractionTargetType(const Vehicle& v) const {
  return HasInteractionTargetNumber(v);
}
TargetType CVehicleSimDataHandlerImpl::GetInteractionTargetType(const Vehicle& v) const {
  return TargetTypeOf(record(v).targetNumber, record(v).targetObject);
}

uint8_t CVehicleSimDataHandlerImpl::IsInQueue(const Vehicle& v) const { return record(v).inQueue ? 1 : 0; }

// The vehicle points to the kernel's lane, and the network lane is looked up behind it. Null while
// the vehicle is on no lane.
CLane* CVehicleSimDataHandlerImpl::GetLane(const Vehicle& v) const { return v.lane ? v.lane->GetLane() : nullptr; }

// The sign of `laneChange` carries the direction: positive is left, negative is right and 0 is no
// change under way.
Side CVehicleSimDataHandlerImpl::GetLaneChangeSide(const Vehicle& v) const {
  const int32_t direction = record(v).laneChange;
  return direction > 0 ? Side::Left : direction < 0 ? Side::Right : Side::None;
}

double CVehicleSimDataHandlerImpl::GetLateralPosition(const Vehicle& v) const { return record(v).lateralPosition; }

// The leading target is read from the reported pair of fields, which is separate from the pair
// behind the interaction target, so the two targets can differ. Both pairs use the same sign
// encoding.
bool CVehicleSimDataHandlerImpl::HasLeadingTargetNumber(const Vehicle& v) const {
  return GetLeadingTargetType(v) != TargetType::None;
}
int32_t CVehicleSimDataHandlerImpl::GetLeadingTargetNumber(const Vehicle& v) const {
  return TargetNumberOf(record(v).reportedTargetNumber, record(v).reportedTargetObject);
}
bool CVehicleSimDataHandlerImpl::HasLeadingTargetType(const Vehicle& v) const { return HasLeadingTargetNumber(v); }
TargetType CVehicleSimDataHandlerImpl::GetLeadingTargetType(const Vehicle& v) const {
  return TargetTypeOf(record(v).reportedTargetNumber, record(v).reportedTargetObject);
}

double CVehicleSimDataHandlerImpl::GetLength(const Vehicle& v) const { return record(v).length; }
void CVehicleSimDataHandlerImpl::SetLength(Vehicle& v, double metres) const { record(v).length = metres; }
CModel2D3D* CVehicleSimDataHandlerImpl::GetModel2D3D(const Vehicle& v) const { return record(v).model; }
const std::string& CVehicleSimDataHandlerImpl::GetName(const Vehicle& v) const { return record(v).name.view(); }
void CVehicleSimDataHandlerImpl::SetName(Vehicle& v, const std::string& name) const { record(v).name.edit() = name; }

// Null also while no call for the next link is installed.
CLink* CVehicleSimDataHandlerImpl::GetNextLink(const Vehicle& v) const {
  return gVehicleQueryCalls.nextLink ? gVehicleQueryCalls.nextLink(v) : nullptr;
}

// Takes the end node of the route edge the vehicle is on; GetPreviousNodeNumber takes the start
// node of the same edge. On an edge from node 3 to node 8 this gives 8 and the other gives 3.
// Without an edge, or without a path link on it, the result is 0.
int32_t CVehicleSimDataHandlerImpl::GetNextNodeNumber(const Vehicle& v) const {
  const TListeLinks* edge = record(v).routePosition;
  return edge && edge->pathLink ? static_cast<int32_t>(edge->pathLink->toNode) : 0;
}

// Needs the `keepParked` flag as well as a next trip. The getters below test only the trip, so
// they can return a value while this is false; callers should ask here first.
bool CVehicleSimDataHandlerImpl::HasNextTripActivity(const Vehicle& v) const {
  return v.tripData && v.tripData->keepParked && nextTripOf(v);
}
int32_t CVehicleSimDataHandlerImpl::GetNextTripActivity(const Vehicle& v) const {
  const demand::TFahrt* next = nextTripOf(v);
  return next ? static_cast<int32_t>(next->furtherNumber) : 0;
}
// The values of the next trip share one condition, so they appear and disappear together.
bool CVehicleSimDataHandlerImpl::HasNextTripMinimumDuration(const Vehicle& v) const { return HasNextTripActivity(v); }
double CVehicleSimDataHandlerImpl::GetNextTripMinimumDuration(const Vehicle& v) const {
  const demand::TFahrt* next = nextTripOf(v);
  return next ? static_cast<double>(next->minimumDwellTime) : 0.0;
}
bool CVehicleSimDataHandlerImpl::HasNextTripDepartureTime(const Vehicle& v) const { return HasNextTripActivity(v); }
double CVehicleSimDataHandlerImpl::GetNextTripDepartureTime(const Vehicle& v) const {
  const demand::TFahrt* next = nextTripOf(v);
  return next ? next->departureTime : 0.0;
}
CZone* CVehicleSimDataHandlerImpl::GetNextTripDestinationZone(const Vehicle& v) const {
  if (!HasNextTripActivity(v)) return nullptr;
  // The check above has already established that a next trip exists, which is why its pointer is
  // used here without a test.
  return network_.GetManager<CZone>().GetNoThrow(nextTripOf(v)->destinationZone);
}

int32_t CVehicleSimDataHandlerImpl::GetNumberOfStops(const Vehicle& v) const { return record(v).stopCount; }
int32_t CVehicleSimDataHandlerImpl::GetOccupancy(const Vehicle& v) const {
  return static_cast<int32_t>(record(v).occupancy);
}
// The record keeps an unsigned count, so `persons` must not be negative: -1 would be stored as
// 4294967295.
void CVehicleSimDataHandlerImpl::SetOccupancy(Vehicle& v, int32_t persons) const {
  record(v).occupancy = static_cast<uint32_t>(persons);
}

CParkingLot* CVehicleSimDataHandlerImpl::GetOriginParkingLot(const Vehicle& v) const {
  return record(v).parking.view().originParkingLot;
}
// Not stored for the vehicle but derived from its origin parking lot, so a vehicle without such a
// lot has no origin zone.
CZone* CVehicleSimDataHandlerImpl::GetOriginZone(const Vehicle& v) const {
  const CParkingLot* lot = record(v).parking.view().originParkingLot;
  return lot ? lot->GetZone() : nullptr;
}
// 0 stands for no path.
int32_t CVehicleSimDataHandlerImpl::GetPathNumber(const Vehicle& v) const {
  const TWeg* path = record(v).routeChoice.view().parkingPath;
  return path ? static_cast<int32_t>(path->number) : 0;
}

// Looks only at the kernel lane, whereas HasLane also needs the network lane behind it.
bool CVehicleSimDataHandlerImpl::IsInNetwork(const Vehicle& v) const { return v.lane != nullptr; }
double CVehicleSimDataHandlerImpl::GetPosition(const Vehicle& v) const { return v.position; }
double CVehicleSimDataHandlerImpl::GetPower(const Vehicle& v) const { return record(v).power; }

int32_t CVehicleSimDataHandlerImpl::GetPreviousNodeNumber(const Vehicle& v) const {
  const TListeLinks* edge = record(v).routePosition;
  return edge && edge->pathLink ? static_cast<int32_t>(edge->pathLink->fromNode) : 0;
}

CPTStop* CVehicleSimDataHandlerImpl::ptStopAtVehicle(const Vehicle& v) const {
  // The cast lets the result of the query be handed out as the non-const pointer that the
  // interface returns. Null when no call is installed.
  return const_cast<CPTStop*>(gVehicleQueryCalls.ptStopAtVehicle ? gVehicleQueryCalls.ptStopAtVehicle(v) : nullptr);
}

// The common condition for the values that apply at a stop: the query must find a stop at the
// vehicle. The matching getters do not check it and return whatever the record holds at that
// moment.
bool CVehicleSimDataHandlerImpl::HasPTAlightingCount(const Vehicle& v) const { return ptStopAtVehicle(v) != nullptr; }
int32_t CVehicleSimDataHandlerImpl::GetPTAlightingCount(const Vehicle& v) const {
  return static_cast<int32_t>(record(v).ptRun.view().alightingPassengers);
}
bool CVehicleSimDataHandlerImpl::HasPTMeanWaitingTime(const Vehicle& v) const { return HasPTAlightingCount(v); }
double CVehicleSimDataHandlerImpl::GetPTMeanWaitingTime(const Vehicle& v) const {
  return record(v).ptRun.view().boardingVolumeMean;
}
bool CVehicleSimDataHandlerImpl::HasPTBoardingCount(const Vehicle& v) const { return HasPTAlightingCount(v); }
int32_t CVehicleSimDataHandlerImpl::GetPTBoardingCount(const Vehicle& v) const {
  return static_cast<int32_t>(record(v).ptRun.view().boardingPassengers);
}
bool CVehicleSimDataHandlerImpl::HasPTCourse(const Vehicle& v) const { return HasPTAlightingCount(v); }
int32_t CVehicleSimDataHandlerImpl::GetPTCourse(const Vehicle& v) const { return record(v).ptRun.view().departureValue; }
bool CVehicleSimDataHandlerImpl::HasPTRemainingDwellTime(const Vehicle& v) const { return HasPTAlightingCount(v); }
// There is no second countdown for public transport; this is the same field that SetDwellTime
// writes.
double CVehicleSimDataHandlerImpl::GetPTRemainingDwellTime(const Vehicle& v) const { return GetDwellTime(v); }
bool CVehicleSimDataHandlerImpl::HasPTDelay(const Vehicle& v) const { return HasPTAlightingCount(v); }
double CVehicleSimDataHandlerImpl::GetPTDelay(const Vehicle& v) const { return record(v).ptRun.view().departureDelay; }

// Tests the record pointer itself instead of going through `record`, so a vehicle without a record
// gives null here. IsPublicTransportVehicle does need the record.
CPTLine* CVehicleSimDataHandlerImpl::GetPTLine(const Vehicle& v) const {
  return v.simVehicle ? static_cast<CPTLine*>(v.simVehicle->ptLine) : nullptr;
}

bool CVehicleSimDataHandlerImpl::HasPTStopDwellTime(const Vehicle& v) const { return HasPTAlightingCount(v); }
double CVehicleSimDataHandlerImpl::GetPTStopDwellTime(const Vehicle& v) const { return record(v).ptRun.view().timeAtStop; }
CPTStop* CVehicleSimDataHandlerImpl::GetPTStop(const Vehicle& v) const { return ptStopAtVehicle(v); }
bool CVehicleSimDataHandlerImpl::IsPublicTransportVehicle(const Vehicle& v) const {
  return record(v).ptLine != nullptr;
}
double CVehicleSimDataHandlerImpl::GetPTTotalDwellTime(const Vehicle& v) const { return record(v).ptRun.view().totalDwellTime; }
bool CVehicleSimDataHandlerImpl::HasPTWaitingPassengerCount(const Vehicle& v) const {
  return HasPTAlightingCount(v);
}
int32_t CVehicleSimDataHandlerImpl::GetPTWaitingPassengerCount(const Vehicle& v) const {
  // The count is kept as a double; it is cut to a whole number and to its
  // low 32 bits. A value beyond the 64-bit range gives 0 instead of an
  // undefined conversion.
  const double waiting = record(v).ptRun.view().waitingPassengers;
  constexpr double kInt64Range = 9223372036854775808.0;  // 2^63
  // Written as a negated comparison so that NaN, for which every comparison is false, also gives
  // 0.
  if (!(std::abs(waiting) < kInt64Range)) return 0;
  // The first cast cuts towards zero, so 12.7 becomes 12. The unsigned steps then keep the low 32
  // bits: 4294967301, which is 2^32 + 5, comes out as 5.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(waiting))));
}

int32_t CVehicleSimDataHandlerImpl::GetNumberOfQueueEncounters(const Vehicle& v) const {
  return record(v).queueEntries;
}
double CVehicleSimDataHandlerImpl::GetQueueTime(const Vehicle& v) const { return record(v).queueTime; }

// The recorded route end applies only on a fixed route; a vehicle following a dynamic decision has
// none to report.
bool CVehicleSimDataHandlerImpl::HasDestinationPosition(const Vehicle& v) const { return IsOnFixedRoute(v); }
double CVehicleSimDataHandlerImpl::GetDestinationPosition(const Vehicle& v) const { return record(v).routeEnd; }

// Dynamic decisions are left out on purpose of the meaning "fixed": there the reference holds the
// decision and not a route. IsOnRoute adds them back.
bool CVehicleSimDataHandlerImpl::IsOnFixedRoute(const Vehicle& v) const {
  const CNetObjectRef& route = record(v).routeObject;
  // An empty reference is turned away before its type number is read.
  if (!route.IsValid()) return false;
  switch (route.GetTypeNumber()) {
    case kRouteStatic:
    case kRoutePartial:
    case kRoutePartialPT:
    case kRouteParking:
    case kRouteClosure:
    case kRouteManagedLanes: return true;
    default: return false;
  }
}

// Tries the route types one after the other and takes the number of the one that matches. A
// dynamic decision has no branch, so a vehicle following one gives 0 although IsOnRoute is true.
int32_t CVehicleSimDataHandlerImpl::GetRouteNumber(const Vehicle& v) const {
  const CNetObjectRef& route = record(v).routeObject;
  if (const CVehicleRouteStatic* staticRoute = route.Get<CVehicleRouteStatic>())
    return static_cast<int32_t>(staticRoute->GetNo());
  if (const CVehicleRouteManagedLanes* managedLanesRoute = route.Get<CVehicleRouteManagedLanes>())
    return static_cast<int32_t>(managedLanesRoute->GetNo());
  if (const CVehicleRouteParking* parkingRoute = route.Get<CVehicleRouteParking>())
    return static_cast<int32_t>(parkingRoute->GetNo());
  if (const CVehicleRoutePartial* partialRoute = route.Get<CVehicleRoutePartial>())
    return static_cast<int32_t>(partialRoute->GetNo());
  if (const CVehicleRoutePartialPT* partialPTRoute = route.Get<CVehicleRoutePartialPT>())
    return static_cast<int32_t>(partialPTRoute->GetNo());
  if (const CVehicleRouteClosure* closure = route.Get<CVehicleRouteClosure>())
    return static_cast<int32_t>(closure->GetNo());
  return 0;
}

bool CVehicleSimDataHandlerImpl::IsOnRoute(const Vehicle& v) const {
  const CNetObjectRef& route = record(v).routeObject;
  return IsOnFixedRoute(v) || (route.IsValid() && route.GetTypeNumber() == kRouteDynamic);
}

// Most route types carry the key of their decision, which can be returned directly. Parking routes
// go through the decision object, and a dynamic decision is itself the referenced object. 0 means
// no decision.
int32_t CVehicleSimDataHandlerImpl::GetRoutingDecisionNumber(const Vehicle& v) const {
  const CNetObjectRef& route = record(v).routeObject;
  if (const CVehicleRouteStatic* staticRoute = route.Get<CVehicleRouteStatic>())
    return static_cast<int32_t>(staticRoute->GetVehicleRoutingDecisionKey());
  if (const CVehicleRouteManagedLanes* managedLanesRoute = route.Get<CVehicleRouteManagedLanes>())
    return static_cast<int32_t>(managedLanesRoute->GetVehicleRoutingDecisionKey());
  if (const CVehicleRouteParking* parkingRoute = route.Get<CVehicleRouteParking>()) {
    const CVehicleRoutingDecisionParking* decision = parkingRoute->GetVehicleRoutingDecision();
    // The decision of a parking route is tested for null before its number is read, unlike the
    // plain keys of the other route types.
    return decision ? static_cast<int32_t>(decision->GetNo()) : 0;
  }
  // A vehicle sent on by a dynamic decision keeps the decision itself as its route.
  if (const CVehicleRoutingDecisionDynamic* dynamicDecision = route.Get<CVehicleRoutingDecisionDynamic>())
    return static_cast<int32_t>(dynamicDecision->GetNo());
  if (const CVehicleRoutePartial* partialRoute = route.Get<CVehicleRoutePartial>())
    return static_cast<int32_t>(partialRoute->GetVehicleRoutingDecisionKey());
  if (const CVehicleRoutePartialPT* partialPTRoute = route.Get<CVehicleRoutePartialPT>())
    return static_cast<int32_t>(partialPTRoute->GetVehicleRoutingDecisionKey());
  if (const CVehicleRouteClosure* closure = route.Get<CVehicleRouteClosure>())
    return static_cast<int32_t>(closure->GetVehicleRoutingDecisionKey());
  return 0;
}

// Relies on GetRoutingDecisionType having a case for each type that IsOnRoute accepts. A new route
// type has to be added to both, and to the two number lookups above.
bool CVehicleSimDataHandlerImpl::HasRoutingDecisionType(const Vehicle& v) const { return IsOnRoute(v); }

VehicleRoutingDecisionType CVehicleSimDataHandlerImpl::GetRoutingDecisionType(const Vehicle& v) const {
  const CNetObjectRef& route = record(v).routeObject;
  if (!route.IsValid()) return VehicleRoutingDecisionType::None;
  switch (route.GetTypeNumber()) {
    case kRouteStatic: return VehicleRoutingDecisionType::Static;
    case kRoutePartial: return VehicleRoutingDecisionType::Partial;
    case kRoutePartialPT: return VehicleRoutingDecisionType::PTPartial;
    case kRouteParking: return VehicleRoutingDecisionType::Parking;
    case kRouteDynamic: return VehicleRoutingDecisionType::Dynamic;
    case kRouteClosure: return VehicleRoutingDecisionType::Closure;
    case kRouteManagedLanes: return VehicleRoutingDecisionType::ManagedLanes;
    default: return VehicleRoutingDecisionType::None;
  }
}

double CVehicleSimDataHandlerImpl::GetRelationThirdValue(const Vehicle& v) const {
  return record(v).desiredLeaderDistance;
}

// The vehicle plays no part: the answer is the clock of the run.
double CVehicleSimDataHandlerImpl::GetSimulationSecond(const Vehicle&) const { return now(); }

std::string CVehicleSimDataHandlerImpl::timeOfDay(double second) const {
  // In hundredths, rounded once, so 59.999 s never shows as 60 s; a run
  // past midnight starts the next day at 00:00:00.
  constexpr long long kHundredthsPerDay = static_cast<long long>(kSecondsPerDay) * 100;
  // The remainder is taken twice because `%` keeps the sign of a negative sum; adding a day and
  // reducing again brings the value into 0 to 8639999. With a start at 86390 s and second 15.25
  // the sum is 8640525 hundredths, which reduces to 525 and prints as 00:00:05.25.
  const long long hundredths =
      (std::llround((network_.GetSimulation().startTm + second) * 100.0) % kHundredthsPerDay + kHundredthsPerDay) %
      kHundredthsPerDay;
  const long long whole = hundredths / 100;
  const int fraction = static_cast<int>(hundredths % 100);
  // Large enough because the value is already reduced to one day: the longest text has 11
  // characters plus the terminator.
  char text[32];
  // Hundredths are printed only when there are some, so whole seconds read 07:30:00 and not
  // 07:30:00.00.
  if (fraction == 0)
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02d", whole / 3600, whole / 60 % 60, whole % 60,
                  fraction);
  return text;
}

std::string CVehicleSimDataHandlerImpl::GetSimulationTimeOfDay(const Vehicle&) const { return timeOfDay(now()); }

double CVehicleSimDataHandlerImpl::GetSpeed(const Vehicle& v) const { return record(v).speed * kKmhPerMs; }
void CVehicleSimDataHandlerImpl::SetSpeed(Vehicle& v, double kmh) const { record(v).speed = kmh / kKmhPerMs; }
double CVehicleSimDataHandlerImpl::GetSpeedDifference(const Vehicle& v) const {
  return record(v).speedDifference * kKmhPerMs;
}
bool CVehicleSimDataHandlerImpl::HasLane(const Vehicle& v) const { return GetLane(v) != nullptr; }
double CVehicleSimDataHandlerImpl::GetEntryTime(const Vehicle& v) const { return record(v).creationTime; }
std::string CVehicleSimDataHandlerImpl::GetEntryTimeOfDay(const Vehicle& v) const {
  return timeOfDay(record(v).creationTime);
}
double CVehicleSimDataHandlerImpl::GetTheoreticalSpeed(const Vehicle& v) const {
  return record(v).targetSpeed * kKmhPerMs;
}

// A negative time means that the vehicle has not changed to that side yet; a change to either side
// is enough.
bool CVehicleSimDataHandlerImpl::HasChangedLane(const Vehicle& v) const {
  return record(v).lastLaneChangeLeft >= 0.0 || record(v).lastLaneChangeRight >= 0.0;
}
double CVehicleSimDataHandlerImpl::GetTimeSinceLastLaneChange(const Vehicle& v) const {
  // Takes the later of the two changes: at second 100, with the last change left at 40 and right
  // at 70, the result is 30. If neither side has a change, the maximum is still negative and the
  // result says nothing, so ask HasChangedLane first.
  return now() - std::max(record(v).lastLaneChangeLeft, record(v).lastLaneChangeRight);
}

double CVehicleSimDataHandlerImpl::GetCosts(const Vehicle& v) const { return record(v).accumulatedCost; }
double CVehicleSimDataHandlerImpl::GetOdometer(const Vehicle& v) const { return record(v).odometer; }
// Gives 0 for a vehicle without a lane, even though its creation time is recorded.
double CVehicleSimDataHandlerImpl::GetTimeInNetwork(const Vehicle& v) const {
  return HasLane(v) ? now() - record(v).creationTime : 0.0;
}

CVehicleType* CVehicleSimDataHandlerImpl::GetVehicleType(const Vehicle& v) const { return record(v).vehicleType; }
bool CVehicleSimDataHandlerImpl::SetVehicleType(Vehicle& v, uint32_t typeNumber) const {
  return kernel::ChangeVehicleType(&v, typeNumber);
}

double CVehicleSimDataHandlerImpl::GetWeight(const Vehicle& v) const { return record(v).weight; }
void CVehicleSimDataHandlerImpl::SetWeight(Vehicle& v, double weight) const { record(v).weight = weight; }
double CVehicleSimDataHandlerImpl::GetWidth(const Vehicle& v) const { return record(v).width; }

// Coordinates count as present only on a lane. The getters do not look at the lane: they read the
// stored segment positions and give a default point when there are none.
bool CVehicleSimDataHandlerImpl::HasFrontCoordinate(const Vehicle& v) const { return HasLane(v); }
bool CVehicleSimDataHandlerImpl::HasRearCoordinate(const Vehicle& v) const { return HasLane(v); }

// Uses the first segment for the front, as GetRearCoordinate uses the last one for the rear; a
// vehicle with a single segment takes both from it. Neither method refreshes the positions, so
// after a move they can lag until GetElementPositions is called with `refresh`.
CWorldPoint CVehicleSimDataHandlerImpl::GetFrontCoordinate(const Vehicle& v) const {
  const auto& segments = record(v).segmentPositions;
  if (segments.empty()) return {};
  const auto& p = segments.front().points[kFrontPoint];
  return {p[0], p[1], p[2]};
}
CWorldPoint CVehicleSimDataHandlerImpl::GetRearCoordinate(const Vehicle& v) const {
  const auto& segments = record(v).segmentPositions;
  if (segments.empty()) return {};
  const auto& p = segments.back().points[kRearPoint];
  return {p[0], p[1], p[2]};
}

// A door is usable when it lets people on or off at all, the current line stop serves pedestrians,
// door and stop share an open side for the wanted usage, and the door lies within the stop's
// length.
bool CVehicleSimDataHandlerImpl::CanUseDoorAtStop(const Vehicle& v, const CDoor& door, int32_t ptUsage,
                                                  double position) const {
  if (!door.GetAlighting() && !door.GetBoarding()) return false;
  const kernel::TSimFahrzeug& r = record(v);
  // The stop data is read only for a vehicle that runs on a line; for others the pointer stays
  // null and the answer is false.
  const IPTLineStop* lineStop = r.ptLine ? r.ptRun.view().stopData : nullptr;
  const CPTStop* stop = lineStop ? lineStop->GetPTStop() : nullptr;
  if (!stop || !stop->ServesPedestrians()) return false;
  // Usage 1 asks for alighting, 2 for boarding, on a side the door opens to.
  constexpr int32_t kAlighting = 1;
  // Any usage other than 1 is treated as boarding.
  const bool right = ptUsage == kAlighting ? lineStop->alightRight : lineStop->boardRight;
  const bool left = ptUsage == kAlighting ? lineStop->alightLeft : lineStop->boardLeft;
  // One matching side is enough, but the stop's side and the door's side must be the same one: a
  // stop served on the right does not help a door that opens only on the left.
  if (!((right && door.UsableOnRight()) || (left && door.UsableOnLeft()))) return false;
  // The door's offset is taken off `position` to get the place of the door, and both ends of the
  // stop count as inside. For position 120 and a door offset of 5 the door is at 115, which fits a
  // stop at 100 with length 30.
  const double d = position - door.GetPosition();
  return stop->GetPosition() <= d && d <= stop->GetPosition() + stop->GetLength();
}

// False for a vehicle that is not parked, so a false answer does not mean that it stands in a real
// parking space.
bool CVehicleSimDataHandlerImpl::IsParkedOutsideRealParkingSpaces(const Vehicle& v) const {
  const CParkingLot* lot = GetCurrentParkingLot(v);
  return lot && lot->GetType() != ParkingLotTypeRealParkingSpace;
}

const std::vector<kernel::SegmentPosition>& CVehicleSimDataHandlerImpl::GetElementPositions(Vehicle& v,
                                                                                           bool refresh) const {
  // Recomputes only when the caller asks for it, the positions are marked out of date and a call
  // is installed. This is why the vehicle is not const. The returned reference points into the
  // record and must not outlive it.
  if (refresh && record(v).segmentsOutOfDate && gVehicleQueryCalls.recomputeElementPositions)
    gVehicleQueryCalls.recomputeElementPositions(v);
  return record(v).segmentPositions;
}

// Sets at most one of the two bits. A vehicle that is neither on a line nor in a parking space
// gives an empty set, even when it stands still.
std::bitset<2> CVehicleSimDataHandlerImpl::GetStopStates(const Vehicle& v) const {
  std::bitset<2> states;
  if (!IsPublicTransportVehicle(v) && !(gVehicleQueryCalls.inParkingSpace && gVehicleQueryCalls.inParkingSpace(v)))
    return states;
  // Dwelling is tested first, because a dwelling vehicle also stands still and would otherwise be
  // shown as waiting.
  if (record(v).stopState == kDwellingStopState)
    states.set(kStopStateDwelling);
  else if (record(v).speed < kStandingSpeed)
    states.set(kStopStateWaiting);
  return states;
}

// The first condition that holds decides the colour, so the order of the tests is the order of
// priority. Moving a line changes what is shown when several states apply at once.
int32_t CVehicleSimDataHandlerImpl::GetStateColor(const Vehicle& v) const {
  using C = VehicleStateColor;
  const kernel::TSimFahrzeug& r = record(v);
  const CSimulation& simulation = network_.GetSimulation();
  // Outside a simulation or test run the states mean nothing, so the vehicle keeps its own first
  // colour.
  if (!simulation.IsSimulationActive() && !simulation.IsTestRunActive()) return r.colours[0];
  const double t = now();
  // The queue state is shown only if the network has at least one queue counter; without one the
  // later states can show through.
  if (!network_.GetManager<CQueueCounter>().IsEmpty() && r.inQueue) return C::VehicleInQueueConditionColor;
  if (r.laneChangeWait > kLaneChangeColourTime) return C::VehicleWaitingForLaneChangeColor;
  // `priorityPosition` serves two purposes. As an odometer reading ahead of the vehicle it holds
  // this colour until the vehicle gets there: with 250 stored and 240 driven, for 10 more metres.
  // As a negative time it marks a deadlock for the next test: at second 50 with steps of 0.1 s, a
  // stored -49.9 adds up to 0 and matches.
  if (r.odometer < r.priorityPosition) return C::VehicleIgnoredPriorityRuleColor;
  // A deadlock found in the previous step marks the negative time of that step.
  if (std::abs(r.priorityPosition + (t - run::TimeStepLength())) < run::kWholeSecondToleranceS)
    return C::VehicleInPriorityRuleDeadlockColor;
  // The wish counts only while no change is under way; testing `laneChange` first also saves the
  // query call.
  if (r.laneChange == 0 && laneChangeWishOf(v) != 0)
    return C::VehicleWantsToChangeLaneColor;
  if (r.laneChange != 0) return C::VehicleIsChangingLaneColor;
  // The time since either change counts, so a change at second 100 is shown until just before
  // second 106.
  if (t - r.lastLaneChangeLeft < kLaneChangeColourTime || t - r.lastLaneChangeRight < kLaneChangeColourTime)
    return C::VehicleHasChangedLaneColor;
  if (r.interactionState == kRegimeBrakeLaneChange) return C::VehicleBrakesForLaneChangeColor;
  if (r.interactionState == kRegimeBrakeCooperative) return C::VehicleBrakesCooperativelyColor;
  if (r.interactionState == kRegimeSleep) return C::VehicleLossOfAttentionColor;
  if (r.ignoresRed > 0) return C::VehicleIgnoresRedSignalColor;
  // Hard braking is tested before moderate braking, since -4 m/s² meets both limits. The previous
  // speed must be positive, so a vehicle that was already standing is not shown as braking.
  if (r.acceleration <= kHardBraking && r.previousSpeed > 0.0) return C::VehicleBrakesHardColor;
  if (r.acceleration <= kModerateBraking && r.previousSpeed > 0.0) return C::VehicleBrakesModeratelyColor;
  return C::VehicleDefaultColor;
}

double CVehicleSimDataHandlerImpl::GetNextPTStopPosition(const Vehicle& v) const {
  return record(v).ptRun.view().stopSignPosition;
}
double CVehicleSimDataHandlerImpl::GetStandstillTime(const Vehicle& v) const { return record(v).standstillTime; }

bool CVehicleSimDataHandlerImpl::IsCar(const Vehicle& v) const { return v.kind == kernel::kKindCar; }
bool CVehicleSimDataHandlerImpl::IsHGV(const Vehicle& v) const { return v.kind == kernel::kKindHgv; }
// Tells only the vehicle kind. Whether the vehicle runs on a line is a separate matter, answered
// by IsPublicTransportVehicle.
bool CVehicleSimDataHandlerImpl::IsBus(const Vehicle& v) const { return v.kind == kernel::kKindBus; }
bool CVehicleSimDataHandlerImpl::IsTram(const Vehicle& v) const { return v.kind == kernel::kKindTram; }
bool CVehicleSimDataHandlerImpl::IsPedestrian(const Vehicle& v) const { return v.kind == kernel::kKindPedestrian; }
bool CVehicleSimDataHandlerImpl::IsBike(const Vehicle& v) const { return v.kind == kernel::kKindBike; }
bool CVehicleSimDataHandlerImpl::IsMoving(const Vehicle& v) const { return record(v).speed > 0.0; }
// Narrower than the dwelling bit of GetStopStates, which is also set for vehicles in parking
// spaces.
bool CVehicleSimDataHandlerImpl::IsPublicTransportVehicleDwelling(const Vehicle& v) const {
  return IsPublicTransportVehicle(v) && record(v).stopState == kDwellingStopState;
}

// Both outputs are cleared first, so the early return for pedestrians, bikes and vehicles without
// a lane leaves them off. After that the first source that has an answer wins: the lane change
// under way, the wish, the connector, the preferred direction and last the recorded indicator.
void CVehicleSimDataHandlerImpl::GetTurningIndicators(const Vehicle& v, bool& left, bool& right) const {
  left = false;
  right = false;
  if (IsPedestrian(v) || IsBike(v) || !v.lane) return;
  const kernel::TSimFahrzeug& r = record(v);
  auto show = [&](bool toLeft, bool toRight) {
    left = toLeft;
    right = toRight;
  };
  // While an animation is active the live sources are skipped and only the recorded indicator is
  // used.
  const bool stored = network_.GetSimulation().IsAnimationActive();
  if (!stored) {
    if (r.laneChange != 0) return show(r.laneChange > 0, r.laneChange < 0);
    const int32_t wish = laneChangeWishOf(v);
    if (wish != 0) return show(wish > 0, wish < 0);
    const CLink* link = GetLane(v)->GetLink();
    // On a connector with a direction of its own the answer is final: if that direction is neither
    // left nor right, both indicators stay off and the preference below is not consulted.
    if (link && link->IsConnector() && link->GetConnectorDirection() != ConnectorDirectionAll)
      return show(link->GetConnectorDirection() == ConnectorDirectionLeft,
                  link->GetConnectorDirection() == ConnectorDirectionRight);
    // The direction of the next turning connector within its signalling distance.
    if (r.lateralPreference == ConnectorDirectionLeft || r.lateralPreference == ConnectorDirectionRight)
      return show(r.lateralPreference == ConnectorDirectionLeft, r.lateralPreference == ConnectorDirectionRight);
  }
  // Reached during an animation, or when no source above had an answer. 1 is left, -1 is right and
  // any other value leaves both off.
  show(r.turningIndicator == 1, r.turningIndicator == -1);
}

// The caller owns the iterator. It keeps a pointer to the link, so the link has to outlive it.
std::unique_ptr<CVehiclesOnLinkIterator> CVehicleSimDataHandlerImpl::CreateVehiclesOnLinkIterator(
    const CLink& link) const {
  // Replayed vehicles stand in their lanes' lists like simulated ones.
  return std::make_unique<CVehiclesOnLinkIterator>(&link);
}

// Three things must hold: the vehicle is parked, the lot is the one it was heading for, and its
// arrival time matches the current second. An arrival at 300.0 counts at second 300.0 but no
// longer at 300.1.
bool CVehicleSimDataHandlerImpl::HasArrivedThisStep(const Vehicle& v) const {
  const CParkingLot* lot = GetCurrentParkingLot(v);
  return lot && lot == record(v).parkingDestination && v.tripData &&
         ZUtils::equalsNear(v.tripData->arrivalTime, run::SimulationSecond(), kTripEventToleranceS);
}

bool CVehicleSimDataHandlerImpl::IsParked(const Vehicle& v) const { return GetCurrentParkingLot(v) != nullptr; }

bool CVehicleSimDataHandlerImpl::HasDepartedThisStep(const Vehicle& v) const {
  if (!v.tripData) return false;
  const demand::TFahrt* current = v.tripData->trip(v.tripData->currentTrip);
  // Before its first trip a vehicle has no current trip, so the time it entered the network stands
  // in for the departure.
  const double departure = current ? current->departureTime : record(v).parking.view().networkEntryTime;
  return ZUtils::equalsNear(departure, run::SimulationSecond(), kTripEventToleranceS);
}

// Moves to the first vehicle at once, so the iterator is ready to read after construction, or
// already at its end if the link has no vehicle.
CVehiclesOnLinkIterator::CVehiclesOnLinkIterator(const CLink* link) : link_(link) { advance(nullptr); }

// Goes on from the current vehicle through its list pointer, so that vehicle must still be in its
// lane's list when this is called. At the end the call changes nothing.
void CVehiclesOnLinkIterator::Next() {
  if (current_) advance(current_);
}

// Continues behind `from` in the current lane, or starts at the head of that lane when `from` is
// null. `laneIndex_` is kept between calls and marks the lane to resume in. A null link or running
// out of lanes leaves `current_` null, which marks the end.
void CVehiclesOnLinkIterator::advance(kernel::TFahrzeug* from) {
  current_ = nullptr;
  if (!link_) return;
  const auto& lanes = link_->GetLanes();
  // `from` is reset with each step to another lane; otherwise the search would resume behind the
  // old vehicle again instead of at the head of the new lane.
  for (; laneIndex_ < lanes.size(); ++laneIndex_, from = nullptr) {
    const CLaneSimData* lane = lanes[laneIndex_]->GetSimDataAs<CLaneSimData>();
    // A lane without run-time data has no list to walk and is passed over.
    if (!lane) continue;
    // Vehicles carry no network object of their own in the lane lists, so
    // their element kind tells them from the objects on the lane.
    for (kernel::TFahrzeug* e = (from ? from : lane->head())->next; e && !e->isSentinel(); e = e->next)
      if (e->isVehicle()) {
        // Returning from inside the loop leaves `laneIndex_` on this lane, so the next call finds
        // the remaining vehicles here before it moves on.
        current_ = e;
        return;
      }
  }
}

}  // namespace zolvan::simdata
