#pragma once
// CVehicleSimDataHandlerImpl: the run-time face of every simulated vehicle.
// Lists, attribute access and automation ask it for the values that live in
// the kernel's vehicle records; each operation reads or writes one record
// value, converts it to the unit and enumeration the outside uses, or derives
// a value by a small rule. It holds no records and keeps no state between
// calls: it reads whatever record the vehicle's lane element points to at
// the moment of the call. Speeds are km/h here and m/s in the record.
//
// A vehicle is passed as its lane element (TFahrzeug) with a record
// (TSimFahrzeug). A predicate named Has... tells whether the getter of the
// same name gives a value for this vehicle; the getter returns its field
// whatever the predicate says. Sources that may be missing give a neutral
// value: null for objects, 0 for numbers, false for predicates. No operation
// reports an error; they run between the steps and take no locks.

#include "platform/netmodel/world_point.h"
#include "simdata/sim_data_handler.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDoor;
class CLane;
class CLink;
class CModel2D3D;
class CNetObjectRef;
class CParkingLot;
class CPTLine;
class CPTStop;
class CVehicleType;
class CZone;

namespace zolvan::kernel {
struct SegmentPosition;
struct TFahrzeug;
}  // namespace zolvan::kernel

namespace zolvan::simdata {

class CVehiclesOnLinkIterator;

// Colours of a vehicle shown by driving state (0xAARRGGBB).
struct VehicleStateColor {
  static constexpr int32_t VehicleDefaultColor = static_cast<int32_t>(0xFFFFFFFFu);
  static constexpr int32_t VehicleInQueueConditionColor = static_cast<int32_t>(0xFF8B4513u);
  static constexpr int32_t VehicleWaitingForLaneChangeColor = static_cast<int32_t>(0xFF800080u);
  static constexpr int32_t VehicleIgnoredPriorityRuleColor = static_cast<int32_t>(0xFFFF00FFu);
  static constexpr int32_t VehicleInPriorityRuleDeadlockColor = static_cast<int32_t>(0xFF000000u);
  static constexpr int32_t VehicleWantsToChangeLaneColor = static_cast<int32_t>(0xFFFFFF00u);
  static constexpr int32_t VehicleIsChangingLaneColor = static_cast<int32_t>(0xFFFFA500u);
  static constexpr int32_t VehicleHasChangedLaneColor = static_cast<int32_t>(0xFF00FFFFu);
  static constexpr int32_t VehicleBrakesForLaneChangeColor = static_cast<int32_t>(0xFF0000FFu);
  static constexpr int32_t VehicleBrakesCooperativelyColor = static_cast<int32_t>(0xFF00008Bu);
  static constexpr int32_t VehicleLossOfAttentionColor = static_cast<int32_t>(0xFF808080u);
  static constexpr int32_t VehicleIgnoresRedSignalColor = static_cast<int32_t>(0xFFFF0000u);
  static constexpr int32_t VehicleBrakesHardColor = static_cast<int32_t>(0xFFFF4500u);
  static constexpr int32_t VehicleBrakesModeratelyColor = static_cast<int32_t>(0xFFFFC0CBu);
};

// The enumerations as the automation layer numbers them.
enum class ExtControl : int32_t { EVC_NOT = 1, EVC_DDE, EVC_EVF, EVC_COM };
enum class InteractionState : int32_t {
  Free = 1, CloseUp, Follow, BrakeAX, BrakeBX, BrakeZX, BrakeLC, BrakeCoop, External, Pass, Sleep, Dwell, Count
};
enum class TargetType : int32_t {
  None = 1, Vehicle, SignalHead, PriorityRule, ConflictArea, ReducedSpeedArea, StopSign, PTStop, ParkingLot
};
enum class Side : int32_t { None = 1, Left, Right };
enum class VehicleRoutingDecisionType : int32_t {
  None = 1, Static, Partial, PTPartial, Parking, Dynamic, Closure, ManagedLanes
};

// The kind of the object behind a target (a vehicle's interaction or leading
// target: a number plus an object reference). Number > 0: a vehicle; 0: none;
// < 0: the object on the lane, told by the reference's type; an object type
// that is no target gives None.
TargetType TargetTypeOf(int32_t number, const CNetObjectRef& object);
// The vehicle's number, or the object's key; 0 for None.
int32_t TargetNumberOf(int32_t number, const CNetObjectRef& object);

// Bits of GetStopStates.
inline constexpr std::size_t kStopStateDwelling = 0;  // dwelling at the stop or in the space
inline constexpr std::size_t kStopStateWaiting = 1;   // standing in front of the stop or space

// What the handler answers of a vehicle's state in the step (the link after
// its current one, the stop it is at, its element positions, whether it is in
// a parking space, its lane-change wish) the kernel works out; it sets these
// calls as the program starts (kernel/step/interaction_seam). Unset, a call
// answers as for a vehicle without any of these.
struct VehicleQueryCalls {
  // The link after the vehicle's current one on its route; null at the end.
  CLink* (*nextLink)(const kernel::TFahrzeug& vehicle) = nullptr;
  // The public-transport stop the vehicle is at; null when none.
  const CPTStop* (*ptStopAtVehicle)(const kernel::TFahrzeug& vehicle) = nullptr;
  // Lays out the positions of the vehicle's elements anew.
  void (*recomputeElementPositions)(kernel::TFahrzeug& vehicle) = nullptr;
  // Whether the vehicle stands in a parking space now.
  bool (*inParkingSpace)(const kernel::TFahrzeug& vehicle) = nullptr;
  // The vehicle's lane-change wish now: 1 to the left, -1 to the right, 0 none.
  int32_t (*laneChangeWish)(const kernel::TFahrzeug& vehicle) = nullptr;
};
void SetVehicleQueryCalls(const VehicleQueryCalls& calls);

class CVehicleSimDataHandlerImpl : public ISimDataHandler {
 public:
  using Vehicle = kernel::TFahrzeug;

  explicit CVehicleSimDataHandlerImpl(CNetwork& network) : network_(network) {}

  // The handler attaches, clears and finishes nothing of its own.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override {}

  double GetAcceleration(const Vehicle& v) const;  // m/s²
  int32_t GetColor1(const Vehicle& v) const;
  void SetColor1(Vehicle& v, int32_t color) const;
  int32_t GetColor2(const Vehicle& v) const;
  void SetColor2(Vehicle& v, int32_t color) const;
  int32_t GetColor3(const Vehicle& v) const;
  void SetColor3(Vehicle& v, int32_t color) const;
  int32_t GetColor4(const Vehicle& v) const;
  void SetColor4(Vehicle& v, int32_t color) const;
  uint8_t GetCurrent3DState(const Vehicle& v) const;
  void SetCurrent3DState(Vehicle& v, uint8_t state) const;
  // The lot whose parked list holds the vehicle (only a vehicle of a trip
  // chain between two trips); null while it drives, also to a lot.
  CParkingLot* GetCurrentParkingLot(const Vehicle& v) const;
  double GetDelayTime(const Vehicle& v) const;  // s
  void ClearDesiredLane(Vehicle& v) const;
  bool HasDesiredLane(const Vehicle& v) const;
  int32_t GetDesiredLane(const Vehicle& v) const;
  void SetDesiredLane(Vehicle& v, int32_t lane) const;
  double GetDesiredSpeed(const Vehicle& v) const;  // km/h
  void SetDesiredSpeed(Vehicle& v, double kmh) const;
  double GetDesiredSpeedQuantile(const Vehicle& v) const;
  void SetDesiredSpeedQuantile(Vehicle& v, double quantile) const;
  bool IsChangingLane(const Vehicle& v) const;
  // The lane number of the element plus the relative target lane.
  int32_t GetTargetLane(const Vehicle& v) const;
  CParkingLot* GetDestinationParkingLot(const Vehicle& v) const;
  CZone* GetDestinationZone(const Vehicle& v) const;
  double GetDwellTime(const Vehicle& v) const;  // s remaining
  void SetDwellTime(Vehicle& v, double seconds) const;
  // The driving-simulator mode, like every mode it does not know, is EVC_NOT.
  ExtControl GetExternalControl(const Vehicle& v) const;
  // Values outside EVC_NOT..EVC_COM change nothing.
  void SetExternalControl(Vehicle& v, ExtControl control) const;
  double GetGap(const Vehicle& v) const;                    // m, of the deciding relation
  double GetDistanceToFrontElement(const Vehicle& v) const;  // m
  double GetHeight(const Vehicle& v) const;                  // m
  int32_t GetNumber(const Vehicle& v) const;
  // Regimes 0..11 as Free..Dwell; any other as Count.
  InteractionState GetInteractionState(const Vehicle& v) const;
  bool HasInteractionTargetNumber(const Vehicle& v) const;
  int32_t GetInteractionTargetNumber(const Vehicle& v) const;
  bool HasInteractionTargetType(const Vehicle& v) const;
  TargetType GetInteractionTargetType(const Vehicle& v) const;
  uint8_t IsInQueue(const Vehicle& v) const;
  // Null when the element is in no lane.
  CLane* GetLane(const Vehicle& v) const;
  Side GetLaneChangeSide(const Vehicle& v) const;
  double GetLateralPosition(const Vehicle& v) const;  // share of the lane width, 0.5 middle
  bool HasLeadingTargetNumber(const Vehicle& v) const;
  int32_t GetLeadingTargetNumber(const Vehicle& v) const;
  bool HasLeadingTargetType(const Vehicle& v) const;
  TargetType GetLeadingTargetType(const Vehicle& v) const;
  double GetLength(const Vehicle& v) const;  // m
  void SetLength(Vehicle& v, double metres) const;
  CModel2D3D* GetModel2D3D(const Vehicle& v) const;
  const std::string& GetName(const Vehicle& v) const;  // UTF-8
  void SetName(Vehicle& v, const std::string& name) const;
  // The link of the route element after the current one while the route goes
  // on beyond the vehicle's position; null otherwise.
  CLink* GetNextLink(const Vehicle& v) const;
  int32_t GetNextNodeNumber(const Vehicle& v) const;
  // The next trip of the vehicle's trip chain: "has" needs a chain that stays
  // parked at its end (as the trip-chain file's do); the values are 0, the
  // zone null, without a next trip. The activity is the trip's further number.
  bool HasNextTripActivity(const Vehicle& v) const;
  int32_t GetNextTripActivity(const Vehicle& v) const;
  bool HasNextTripMinimumDuration(const Vehicle& v) const;
  double GetNextTripMinimumDuration(const Vehicle& v) const;  // s
  bool HasNextTripDepartureTime(const Vehicle& v) const;
  double GetNextTripDepartureTime(const Vehicle& v) const;  // s
  CZone* GetNextTripDestinationZone(const Vehicle& v) const;
  int32_t GetNumberOfStops(const Vehicle& v) const;
  int32_t GetOccupancy(const Vehicle& v) const;  // persons
  void SetOccupancy(Vehicle& v, int32_t persons) const;
  CParkingLot* GetOriginParkingLot(const Vehicle& v) const;
  CZone* GetOriginZone(const Vehicle& v) const;
  int32_t GetPathNumber(const Vehicle& v) const;
  bool IsInNetwork(const Vehicle& v) const;
  double GetPosition(const Vehicle& v) const;  // m on its link
  double GetPower(const Vehicle& v) const;
  int32_t GetPreviousNodeNumber(const Vehicle& v) const;
  // The public-transport counters of the current stop. Their predicates hold
  // while the vehicle stands at a stop of its line; the counters keep the
  // values of the last stop.
  bool HasPTAlightingCount(const Vehicle& v) const;
  int32_t GetPTAlightingCount(const Vehicle& v) const;
  bool HasPTMeanWaitingTime(const Vehicle& v) const;
  double GetPTMeanWaitingTime(const Vehicle& v) const;  // s
  bool HasPTBoardingCount(const Vehicle& v) const;
  int32_t GetPTBoardingCount(const Vehicle& v) const;
  bool HasPTCourse(const Vehicle& v) const;
  int32_t GetPTCourse(const Vehicle& v) const;
  bool HasPTRemainingDwellTime(const Vehicle& v) const;
  double GetPTRemainingDwellTime(const Vehicle& v) const;  // s
  bool HasPTDelay(const Vehicle& v) const;
  double GetPTDelay(const Vehicle& v) const;  // s, timetable deviation at the last stop
  CPTLine* GetPTLine(const Vehicle& v) const;
  bool HasPTStopDwellTime(const Vehicle& v) const;
  double GetPTStopDwellTime(const Vehicle& v) const;  // s
  CPTStop* GetPTStop(const Vehicle& v) const;
  bool IsPublicTransportVehicle(const Vehicle& v) const;
  double GetPTTotalDwellTime(const Vehicle& v) const;  // s
  bool HasPTWaitingPassengerCount(const Vehicle& v) const;
  int32_t GetPTWaitingPassengerCount(const Vehicle& v) const;
  int32_t GetNumberOfQueueEncounters(const Vehicle& v) const;
  double GetQueueTime(const Vehicle& v) const;  // s
  bool HasDestinationPosition(const Vehicle& v) const;
  double GetDestinationPosition(const Vehicle& v) const;  // m on the last route link
  // Static, partial, partial transit, parking, closure and managed-lanes routes.
  bool IsOnFixedRoute(const Vehicle& v) const;
  int32_t GetRouteNumber(const Vehicle& v) const;
  // A fixed route or a dynamic one.
  bool IsOnRoute(const Vehicle& v) const;
  int32_t GetRoutingDecisionNumber(const Vehicle& v) const;
  bool HasRoutingDecisionType(const Vehicle& v) const;
  VehicleRoutingDecisionType GetRoutingDecisionType(const Vehicle& v) const;
  double GetRelationThirdValue(const Vehicle& v) const;
  // The current simulation second; the vehicle is not read.
  double GetSimulationSecond(const Vehicle& v) const;
  // The simulation's start time of day plus the current second, as "HH:MM:SS"
  // (with two decimals when the time has a fraction of a second).
  std::string GetSimulationTimeOfDay(const Vehicle& v) const;
  double GetSpeed(const Vehicle& v) const;  // km/h
  void SetSpeed(Vehicle& v, double kmh) const;
  double GetSpeedDifference(const Vehicle& v) const;  // km/h, of the deciding relation
  bool HasLane(const Vehicle& v) const;
  double GetEntryTime(const Vehicle& v) const;  // simulation second
  std::string GetEntryTimeOfDay(const Vehicle& v) const;
  double GetTheoreticalSpeed(const Vehicle& v) const;  // km/h, the undisturbed reference speed
  bool HasChangedLane(const Vehicle& v) const;
  double GetTimeSinceLastLaneChange(const Vehicle& v) const;  // s
  double GetCosts(const Vehicle& v) const;
  double GetOdometer(const Vehicle& v) const;       // m
  double GetTimeInNetwork(const Vehicle& v) const;  // s; 0 outside a lane
  CVehicleType* GetVehicleType(const Vehicle& v) const;
  // False when the vehicle has no type or no type has that number; true when
  // the type was changed or already is that one.
  bool SetVehicleType(Vehicle& v, uint32_t typeNumber) const;
  double GetWeight(const Vehicle& v) const;
  void SetWeight(Vehicle& v, double weight) const;
  double GetWidth(const Vehicle& v) const;  // m
  bool HasFrontCoordinate(const Vehicle& v) const;
  bool HasRearCoordinate(const Vehicle& v) const;
  // The front of the first segment and the rear of the last one; the origin
  // for a vehicle without segment positions.
  CWorldPoint GetFrontCoordinate(const Vehicle& v) const;
  CWorldPoint GetRearCoordinate(const Vehicle& v) const;
  // Whether a passenger may use `door` at the vehicle's next stop when the
  // vehicle stands at `position` (m), for a platform of `ptUsage` (1 or 2).
  bool CanUseDoorAtStop(const Vehicle& v, const CDoor& door, int32_t ptUsage, double position) const;
  // Parked (GetCurrentParkingLot) in a lot that is not of real spaces.
  bool IsParkedOutsideRealParkingSpaces(const Vehicle& v) const;
  // The world points of the model segments; with `refresh` stale ones are
  // laid out again first, without it they are returned as they stand.
  const std::vector<kernel::SegmentPosition>& GetElementPositions(Vehicle& v, bool refresh) const;
  // For a transit vehicle or one in its parking space: dwelling
  // (kStopStateDwelling), else standing (kStopStateWaiting); empty otherwise.
  std::bitset<2> GetStopStates(const Vehicle& v) const;
  // The colour of the driving state: the first rule that holds decides.
  int32_t GetStateColor(const Vehicle& v) const;
  // Colour `index` + 1 (0..3); 0 for another index.
  int32_t GetColor(const Vehicle& v, int index) const;
  double GetNextPTStopPosition(const Vehicle& v) const;  // m
  double GetStandstillTime(const Vehicle& v) const;      // s
  bool IsCar(const Vehicle& v) const;
  bool IsHGV(const Vehicle& v) const;
  bool IsBus(const Vehicle& v) const;
  bool IsTram(const Vehicle& v) const;
  bool IsPedestrian(const Vehicle& v) const;
  bool IsBike(const Vehicle& v) const;
  bool IsMoving(const Vehicle& v) const;
  bool IsPublicTransportVehicleDwelling(const Vehicle& v) const;
  // The indicator shown: the lane change under way, the lane wish, a turning
  // connector, then the stored state. Pedestrians, bikes and vehicles in no
  // lane show none; an animation replay shows the stored state only.
  void GetTurningIndicators(const Vehicle& v, bool& left, bool& right) const;
  // A new iterator over the vehicles on `link`, owned by the caller; during
  // an animation replay the replayed vehicles.
  std::unique_ptr<CVehiclesOnLinkIterator> CreateVehiclesOnLinkIterator(const CLink& link) const;
  // Trip chains: parked in its destination lot since this step's second
  // (within 0.01 s); departed on its current trip, or entered the network
  // when there is none, at this step's second.
  bool HasArrivedThisStep(const Vehicle& v) const;
  // Whether a lot's parked list holds the vehicle (GetCurrentParkingLot).
  bool IsParked(const Vehicle& v) const;
  bool HasDepartedThisStep(const Vehicle& v) const;

 private:
  int32_t colour(const Vehicle& v, int index) const;
  void setColour(Vehicle& v, int index, int32_t color) const;
  // The stop of its line at which the vehicle stands; null elsewhere.
  CPTStop* ptStopAtVehicle(const Vehicle& v) const;
  std::string timeOfDay(double second) const;

  CNetwork& network_;
};

// CVehiclesOnLinkIterator: the vehicles on one link, lane by lane in the
// link's lane order, each lane from upstream to downstream. Use it only
// between steps; it takes no lock.
class CVehiclesOnLinkIterator {
 public:
  // Over nothing when `link` is null.
  explicit CVehiclesOnLinkIterator(const CLink* link);

  bool IsValid() const { return current_ != nullptr; }
  kernel::TFahrzeug* Current() const { return current_; }
  void Next();

 private:
  // From `from` (exclusive) on along the lane of `laneIndex_`, then along
  // the following lanes, to the next vehicle.
  void advance(kernel::TFahrzeug* from);

  const CLink* link_;
  std::size_t laneIndex_ = 0;
  kernel::TFahrzeug* current_ = nullptr;
};

}  // namespace zolvan::simdata
