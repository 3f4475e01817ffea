#pragma once
// TFahrzeug ("vehicle"): one element of a lane list. Vehicles of the six
// categories, the two sentinels that bound every lane list, and the network
// objects that act on vehicles at a position are all elements of the same list.
// TSimFahrzeug ("simulation vehicle"): the run-time state of one vehicle, or
// the substitute vehicle state that an object element shows to approaching
// vehicles (kinds 8 to 11).
//
// Fields that other kernel code knows only by a label carry the label in a
// comment at the declaration (`// flag 49`), so that references can be found
// by grep. Units: metres, seconds, m/s and m/s²; times are simulation seconds.
// Start values -999, -1 and 9999 mark a value that is not set.

#include "simdata/records/trajectory_pieces.h"
#include "simdata/records/record_pool.h"
#include "simdata/records/side_record.h"
#include "simdata/records/trajectory_store.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/zutils/random_number_generator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

class CLane;
class CLaneConflict;
class CModel2D3D;
class CNetwork;
class CParkingLot;
class CPriorityRule;
class CReducedSpeedArea;
class CVehicleType;
class IPTLineStop;
struct TListeLinks;
struct TStreckenfolge;
struct TWeg;

namespace zolvan::demand {
struct TFahrtkette;
}
namespace zolvan::emission {
struct TEmissionData;
}
namespace zolvan::simdata {
class CLaneSimData;
}

namespace zolvan::kernel {

struct TSimFahrzeug;
struct TLetzteReisezeit;
struct RouteContinuation;

// Element kinds (TFahrzeug::kind).
inline constexpr int32_t kKindCar = 1;
inline constexpr int32_t kKindHgv = 2;
inline constexpr int32_t kKindBus = 3;
inline constexpr int32_t kKindTram = 4;
inline constexpr int32_t kKindPedestrian = 5;
inline constexpr int32_t kKindBike = 6;
inline constexpr int32_t kKindSentinel = 7;
inline constexpr int32_t kKindSignal = 8;            // signal head 'S', block signal 'B', priority-rule stop line 'Q'
inline constexpr int32_t kKindStopObject = 9;        // stop sign ' ', PT stop 'H', parking 'P'/'O'/'B'
inline constexpr int32_t kKindReducedSpeedArea = 10;
inline constexpr int32_t kKindLaneConflict = 11;     // one on each lane of a lane conflict
inline constexpr int32_t kKindExitPoint = 12;        // where a connector leaves a lane
inline constexpr int32_t kKindMarker = 13;           // connector entry 'V' and position markers

inline constexpr bool isVehicleKind(int32_t kind) { return kind >= kKindCar && kind <= kKindBike; }

// Element codes (TFahrzeug::code).
inline constexpr char kCodeNone = ' ';
inline constexpr char kCodeConnectorEntry = 'V';

// Sentinel positions, m. Every walk along a lane list stops at a sentinel
// without testing for the list's end.
inline constexpr double kHeadSentinelPosition = -99999999.999;
inline constexpr double kTailSentinelPosition = 99999999.999;

inline constexpr int kDriverRandomValues = 4;
// The rear end's lateral step when a neighbour overlaps the vehicle: the
// rear is not to be moved sideways.
inline constexpr double kRearStepBlocked = -10.0;
inline constexpr int kVehicleColours = 4;
inline constexpr int kPassedLanesRingSize = 10;

// Not-set markers of record values.
inline constexpr double kUnsetTime = -999.0;          // s
inline constexpr double kUnsetLateralChange = -99999.0;  // s
inline constexpr double kUnsetLateralPosition = -99999.0;  // share of a lane width
inline constexpr int32_t kNoDesiredLane = 9999;
inline constexpr double kNoStopPosition = 10000000000.0;  // m

// Node of the lane-conflict gap list of a lane-conflict element. The list is
// circular with its own sentinel node; the gap entry follows each node.
struct GapListNode {
  GapListNode* next = nullptr;
  GapListNode* previous = nullptr;
};

// One entry of the passed-lanes ring: a lane that the vehicle's body still
// covers behind its front. Packed to 4-byte steps, so an entry is 28 bytes
// instead of 32 and a vehicle's ring 280 instead of 320: the lane offset is
// a whole number of lanes (sums of lane-number differences), and no code
// takes the address of a field.
#pragma pack(push, 4)
struct PassedLane {
  simdata::CLaneSimData* lane = nullptr;
  double startOffset = 0.0;        // m, position on the current link minus position on that lane
  double releaseOdometer = -1.0;   // m, odometer at which the rear passes the lane's exit; -1 in the history entry
  int32_t laneOffset = 0;          // lanes the current lane lies left of the lane continuing this one
};
#pragma pack(pop)
static_assert(sizeof(PassedLane) == 28);

// World coordinates of one model segment: front guide point, front joint,
// rear joint, front and rear reference point (x, y, z in m each).
struct SegmentPosition {
  std::array<std::array<double, 3>, 5> points{};
};

// One remembered value of an acceleration function of the vehicle's type:
// the function's data, the speed and driver quantile it was computed for,
// and the value. Used again while all three are the same.
struct AccelerationMemo {
  const void* function = nullptr;  // the function's data points; null for none yet or an empty function
  double speed = -1.0;             // m/s
  double quantile = -1.0;
  double value = 0.0;              // m/s²
};
// One memo per use of the functions: maximum and desired acceleration at the
// acceleration quantile, desired acceleration at the normal quantile, maximum
// and desired deceleration at the deceleration quantile, desired deceleration
// at the acceleration quantile.
inline constexpr int kAccelerationMemos = 6;

// Three values kept by animation playback; created on demand.
struct PlaybackRecord {
  std::array<int32_t, 3> values{};
};

// Fields ordered so that no padding falls between them: every lane-list
// node of a run is one of these.
struct TFahrzeug {
  int32_t kind = 0;
  int32_t number = 0;              // > 0 a vehicle, < 0 an object element
  double position = 0.0;  // m, front of the element from the link's start
  TSimFahrzeug* simVehicle = nullptr;  // null for sentinels and kinds 12, 13
  TFahrzeug* next = nullptr;       // downstream neighbour (larger position)
  TFahrzeug* previous = nullptr;   // upstream neighbour
  simdata::CLaneSimData* lane = nullptr;  // the lane whose list holds the element; null outside any list
  TFahrzeug* partner = nullptr;    // exit point <-> following connector entry
  int32_t laneNumber = 0;          // 1 = rightmost lane; kept when unlinked
  int32_t spareWord = 0;           // word A: free per-element value
  demand::TFahrtkette* tripData = nullptr;
  CNetObjectRef object;  // the network object the element stands for; invalid while pooled
  char code = kCodeNone;

  // Elements come from their record pool, without a heap header each.
  static void* operator new(std::size_t bytes) { return takePooledRecord<TFahrzeug>(bytes); }
  static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return takePooledRecordNoThrow<TFahrzeug>(bytes);
  }
  static void operator delete(void* slot) noexcept { givePooledRecord<TFahrzeug>(slot); }
  static void operator delete(void* slot, const std::nothrow_t&) noexcept { givePooledRecord<TFahrzeug>(slot); }

  bool isVehicle() const { return isVehicleKind(kind); }
  bool isSentinel() const { return kind == kKindSentinel; }

  // Lane-list operations; each holds its own lock byte for its whole body and
  // keeps the lane's vehicle count and the active-lanes list right.
  // Inserts `element` directly downstream of this element, in this element's lane.
  void InsertAfter(TFahrzeug* element);
  // Inserts `element` directly upstream of this element, in this element's lane.
  void InsertBefore(TFahrzeug* element);
  // Takes this element out of its lane list; does nothing for an element that
  // is not in a list (no lane record or a missing neighbour). Keeps the lane number.
  void Unlink();

  // Makes the vehicle a vehicle of `network`'s model (its object reference
  // then names it, and the route check at its link ends speaks about it);
  // false, element unchanged, when the network model gives no vehicle.
  // `flag` goes to the network model. Every caller that puts a new vehicle
  // into a lane does this first.
  bool AddVehicleToNetwork(CNetwork& network, bool flag);
};

// Sets an element taken from the reserve to the start values of a new element
// of `kind` with `number`: position 0, code ' ', lane number 0, no neighbours,
// no lane, no partner, word A 0, no trip data, no record.
// The object reference is left as the reserve set it.
void initLaneElement(TFahrzeug& element, int32_t kind, int32_t number);

// The state of a public-transport vehicle on its line: timetable, current
// and last line stop, passengers. Only line vehicles write it, so it lives in
// a side record (TSimFahrzeug::ptRun) instead of in every vehicle's record.
struct PtRunState {
  double scheduledDeparture = 0.0;    // value 65: s
  double ptRunStart = 0.0;            // value 67: s
  double stopSignPosition = kNoStopPosition;       // value 68: m
  double emergencyStopPosition = kNoStopPosition;  // value 69: m
  double ptWaitingTime = 0.0;         // value 70: s
  IPTLineStop* lastLineStop = nullptr;  // word 72
  IPTLineStop* stopData = nullptr;    // current line stop
  double lastDepartureTime = 0.0;     // value 74: s
  double scheduledRunTime = 0.0;      // value 75: s
  double lastDepartureOdometer = 0.0; // value 76: m
  double waitingPassengers = 0.0;     // value 78
  double boardingVolumeMean = 0.0;    // value 81
  double timeAtStop = 0.0;            // value 82: s
  double totalDwellTime = 0.0;        // value 83: s, summed over the stops served
  int32_t departureValue = 0;         // word 66
  int32_t departureDelay = 0;         // word 71: s, truncated
  // word 73: the stop skipped last; a calling point at that stop still
  // reports the vehicle when it passes, and then clears it.
  int32_t skippedLineStopKey = 0;
  int32_t servedStopKey = 0;          // word 77
  uint32_t alightingPassengers = 0;   // word 79
  uint32_t boardingPassengers = 0;    // word 80
  bool heldBefore = false;            // halted at the current stop since an earlier step
};

// What a vehicle keeps about parking: the stay it drew, the lot it parks in
// and the lot its trip started from. Only vehicles that park or leave a lot
// write it, so it lives in a side record (TSimFahrzeug::parking).
struct ParkingState {
  double parkingDuration = 0.0;            // value 37: s
  double parkingManoeuvreRemaining = 0.0;  // value 38: s
  double lastUnparkingOdometer = -999.0;   // value 39: m
  CParkingLot* parkingRoute = nullptr;     // lot it parks in; keeps a finished vehicle for parking
  CParkingLot* originParkingLot = nullptr; // lot the current trip started from
  double plannedDwellTime = 0.0;           // s, parked in a real space until the next trip
  double networkEntryTime = 0.0;           // s, first departure from a parking lot
  int32_t parkingHold = 0;                 // word 95
};

// The reduced speed of an area or amber block signal ahead or in force, and
// the speed last announced to an external driver model. Only vehicles that
// meet such an area, signal or desired-speed decision write it, so it lives
// in a side record (TSimFahrzeug::speedArea). Each vehicle's own task writes
// and reads it; of another record only a block signal's is read.
struct SpeedAreaState {
  double reducedSpeed = 0.0;               // value 85: m/s of the area ahead or in force; 0 none
  double reducedSpeedStartOdometer = 0.0;  // value 86: m; 0 none pending
  double reducedSpeedEndOdometer = 0.0;    // value 87: m; block signal: position of the next block element
  CReducedSpeedArea* pendingReducedSpeedArea = nullptr;  // word 88
  double reducedSpeedAnnouncement = -1.0;                // m/s for an external driver model; negative none
};

// What route choices keep per vehicle: the dynamic-assignment path the
// vehicle drives (or that takes it to its parking lot) with the time it
// entered the path's current edge, and the random number of its
// managed-lanes choice. Only vehicles on such a path or at a managed-lanes
// decision write it (TSimFahrzeug::routeChoice).
struct RouteChoiceState {
  TWeg* parkingPath = nullptr;       // pointer 40
  double pathEdgeEntryTime = 0.0;    // value 41: s
  double managedLanesRandom = -1.0;  // value 26: random number for the managed-lanes choice; -1 not drawn
};

// Within each group below, the 8-byte fields come first, then the 4-byte
// and then the 1-byte ones, so the record carries no padding.
struct TSimFahrzeug {
  explicit TSimFahrzeug(uint32_t seed) : randomGenerator(seed) {}
  TSimFahrzeug(TSimFahrzeug&&) = delete;

  // Every field back to its start value, creation time set, generator kept.
  // The owned chains must have been released before (the reserve does that).
  void resetToStartValues(double creationTime);
  // Copies every value of `other` (generator state included) except the chains
  // and blocks a record owns, which stay this record's own: travel-time
  // records, route continuation, lane-conflict list, emission data, playback
  // record. So a duplicate never shares an owned record with its original.
  // Side records (ptRun, parking) are copied into blocks of this record's own.
  void copyStateFrom(const TSimFahrzeug& other);

  // Creates the vehicle blocks (acceleration memos, expected trajectory,
  // passed lanes) that every vehicle uses and object elements never do.
  // Called when a vehicle is created, so the parallel step never creates a
  // block that other vehicles' tasks may read at the same time.
  void createVehicleBlocks();

  // Playback record: created once with three zeros; values 0 to 2.
  void createPlaybackRecord();
  bool hasPlaybackRecord() const { return playback != nullptr; }
  int32_t playbackValue(int index) const;
  void setPlaybackValue(int index, int32_t value);
  void freePlaybackRecord();

  ~TSimFahrzeug();

  // Records come from their record pool, without a heap header each.
  static void* operator new(std::size_t bytes) { return takePooledRecord<TSimFahrzeug>(bytes); }
  static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return takePooledRecordNoThrow<TSimFahrzeug>(bytes);
  }
  static void operator delete(void* slot) noexcept { givePooledRecord<TSimFahrzeug>(slot); }
  static void operator delete(void* slot, const std::nothrow_t&) noexcept { givePooledRecord<TSimFahrzeug>(slot); }

  // --- Read by the interaction pass on every comparison: kept together. ---
  double speed = 0.0;                 // m/s (km/h outside)
  double acceleration = 0.0;          // m/s², of the last step
  double decidedAcceleration = 0.0;   // m/s², decided for this step (braking limited to -9.99)
  double length = 0.0;                // m; for a lane-conflict point the conflict's extent on its lane
  double width = 0.0;                 // m
  double lateralPosition = 0.5;       // share of lane width from the right edge, 0.5 centre
  double lateralStep = 0.0;           // value 0: lateral movement per step, share of lane width, + left
  double desiredSpeed = 0.0;          // m/s
  double targetSpeed = 0.0;           // m/s, current target speed
  CVehicleType* vehicleType = nullptr;
  TStreckenfolge* route = nullptr;    // current link-sequence element of the route
  // A route built for this vehicle alone (to its reserved parking spaces and
  // back): the vehicle owns it from its first element and frees it on release.
  TStreckenfolge* ownedRoute = nullptr;
  TListeLinks* routePosition = nullptr;  // entry in the dynamic-assignment path's link list
  double odometer = 0.0;              // m since creation
  double gapToTarget = 0.0;           // m, front to interaction target
  // m: gapToTarget as the last interaction pass left it, negative without a
  // target. Taken by the movement, so that vehicles reading it during the
  // next pass see the same value whichever thread handled this one first.
  double gapToTargetAtStepStart = -1.0;
  double speedDifference = 0.0;       // m/s, own minus target speed
  double maxDecelerationCache = 0.0;  // value 3: m/s² (negative), written by bMinimal
  double maxAccelerationCache = 0.0;  // value 4: m/s², written by bMaximal
  SideArray<AccelerationMemo, kAccelerationMemos> accelerationMemos;  // vehicle block
  double desiredLeaderDistance = 0.0; // value 23: m, ABX of the last pass; pedestrians: first driver random value
  double interactionDistance = -1.0;  // value 10: m, distance found by the interaction pass
  std::array<double, kDriverRandomValues> driverRandomValues{-1.0, -1.0, -1.0, -1.0};
  int32_t interactionState = 0;       // 0 free .. 11 dwell
  int32_t laneChange = 0;             // -1 right, 0 none, +1 left, in progress
  int32_t relativeTargetLane = 0;     // target lane = lane number + this
  int32_t pendingLaneChange = 0;      // word 54: lane change taking effect at the next lane-change stage
  int32_t pendingRelativeTargetLane = 0;  // word 55
  int32_t stopState = 0;              // 0 driving, 2 halted
  int32_t targetNumber = 0;           // element that determines car following; 0 none
  int32_t closeUpTarget = 0;          // number of the element being closed up to; 0 none
  int32_t followerNumber = 0;         // element found behind by the interaction pass
  bool movementDone = false;          // flag 49: moved in this step
  bool laneChangeStageDone = false;   // flag 56: lane-change stage done in this step

  // --- Motion and car following ---
  double rearLateralStep = 0.0;       // value 1: in-lane lateral step of the rear end, or kRearStepBlocked
  double dwellTimeRemaining = 0.0;    // value 6: s, while halted
  double lastLateralDirectionChange = kUnsetLateralChange;  // s
  double height = 0.0;                // m
  double weight = 0.0;
  double power = 0.0;
  double rearLateralPosition = 0.0;   // value 18: lateral position of the rear on the current lane's scale
  // Lateral position before the last lane-change stage, on the current
  // lane's scale; kUnsetLateralPosition until the vehicle's first move.
  double previousLateralPosition = kUnsetLateralPosition;
  double distanceSinceStandstill = 0.0;   // value 25: m
  CLaneConflict* laneConflict = nullptr;  // word 27: for a lane-conflict point, its conflict
  TrajectoryStore expectedTrajectory;  // vehicle block
  double conflictGapOdometer = 0.0;   // value 28: m, odometer mark of the conflict-area gap test
  GapListNode* laneConflictList = nullptr;  // lane-conflict point: sentinel of its gap list; owned
  double powerToWeight = 0.0;         // HGV: power / weight in kW/t
  double desiredSpeedQuantile = -1.0; // uniform in [0, 1)
  double secondQuantile = 1.0;
  // The vehicle's own generator, seeded with the run seed plus the vehicle
  // number, so a vehicle draws the same values in every run with that seed.
  ZUtils::CSimpleRandomNumberGenerator randomGenerator;
  int32_t lastLateralDirection = 0;   // +1, -1 or 0
  uint32_t occupancy = 0;             // persons
  int32_t desiredLane = kNoDesiredLane;
  bool inSignalZone = false;          // a stop position lies in the signal safety zone around the front
  bool inSignalZonePrevious = false;

  // --- Targets and route ---
  CNetObjectRef targetObject;
  CNetObjectRef reportedTargetObject;
  double reportedGap = 0.0;           // m
  double attentionLossRemaining = 0.0;  // value 31: s
  CPriorityRule* waitingAtPriorityRule = nullptr;  // word 32
  double priorityPosition = 0.0;      // m odometer up to which rules may be passed, or -time of a deadlock
  double amberDecisionTime = 0.0;     // value 34: s
  // m: odometer at which the front reaches the stop line the threshold
  // model's amber decision was taken for; the decision holds until then.
  double amberLineOdometer = -1.0;
  CNetObjectRef routeObject;
  double routeEnd = 0.0;              // m on the last route link
  RouteContinuation* routeContinuation = nullptr;  // owned chain, most recent first
  TStreckenfolge* alternativeElements = nullptr;   // first element of the alternative element list; not owned
  double laneChangeWait = 0.0;        // s
  // A lane change forced in past the lane end while the new follower's front
  // was beside the body: the vehicle rolls on along its lane and moves
  // sideways only once that front is behind its rear.
  bool forcingInBeside = false;
  bool forcingInBesidePrevious = false;  // as the last interaction pass left it, for the vehicles beside
  SideRecord<RouteChoiceState> routeChoice;  // written only on assignment paths and at managed-lanes choices
  CParkingLot* parkingDestination = nullptr;
  CParkingLot* parkingLot = nullptr;
  SideRecord<ParkingState> parking;   // written only by vehicles that park
  double accumulatedCost = 0.0;       // value 43
  double creationTime = 0.0;          // s
  double linkEntryPosition = 0.0;     // value 47: m
  double exitPosition = -1.0;         // m; negative = not registered for removal
  std::array<double, 2> laneChangeStartMarks{};  // values 50, 51: s a free change left, right has been wished
  double lastLaneChangeLeft = kUnsetTime;        // last lane change time A, s
  double lastLaneChangeLeftPrevious = kUnsetTime;   // value 52
  double lastLaneChangeRight = kUnsetTime;       // last lane change time B, s
  double lastLaneChangeRightPrevious = kUnsetTime;  // value 53
  // m: odometer at which the sideways movement of the last lane change ended;
  // negative while one is under way or none has ended yet.
  double laneChangeEndOdometer = -1.0;
  double interactionValuePrevious = kUnsetTime;  // value 57: copy of value 59
  double interactionValue = kUnsetTime;          // value 59
  int32_t reportedTargetNumber = 0;
  int32_t reservedParkingSpace = -1;  // word 35: last space of the reserved run; -1 none
  int32_t reservedParkingSpacePrevious = -1;  // word 36
  int32_t destinationZone = 0;        // word 42
  int32_t stopCount = 0;              // word 44
  int32_t signalState = 3;            // word 45: shown to approaching vehicles (3 green)
  int32_t signalHeadType = 4;         // word 46
  int32_t interactionWordPrevious = 0;           // word 58: copy of word 60
  int32_t interactionWord = 0;                   // word 60
  int32_t ignoresRed = 0;
  bool stopsAtAmber = false;          // flag 33
  bool checkRoute = true;             // flag 48
  // Taken out of the network where it stood (after waiting too long for a
  // lane change): it leaves without arriving anywhere.
  bool removedWithoutArriving = false;

  // --- Public transport, measurements and output ---
  double delayLastStep = 0.0;         // value 61: s
  double delayTotal = 0.0;            // value 62: s
  double standstillTime = 0.0;        // value 63: s
  double passThroughOdometer = 0.0;   // value 64: m
  TLetzteReisezeit* travelTimeRecords = nullptr;  // owned chain
  void* ptLine = nullptr;
  SideRecord<PtRunState> ptRun;       // written only for line vehicles
  double desiredSpeedOutsideAreas = 0.0;  // value 84: m/s
  SideRecord<SpeedAreaState> speedArea;   // written only near reduced-speed areas and block signals
  CModel2D3D* model = nullptr;
  double queueTime = 0.0;             // value 92: s
  SideArray<PassedLane, kPassedLanesRingSize> passedLanes;  // vehicle block
  std::vector<SegmentPosition> segmentPositions;
  // The step (SimulationStepsSinceSet) whose positions the segments were
  // laid out for; -1 never. A layout starts from the points of the step
  // before only; older points would turn the segments towards where the
  // vehicle was long ago.
  int64_t segmentsLaidOutStep = -1;
  emission::TEmissionData* emissionData = nullptr;  // owned by the emission calculation's block
  double angle = 0.0;                               // rad, path to lane direction; negative to the left
  double previousPosition = 0.0;      // m
  double previousSpeed = 0.0;         // m/s
  double previousAcceleration = 0.0;  // m/s²
  double previousDesiredSpeed = 0.0;  // m/s
  TStreckenfolge* previousRoute = nullptr;
  TListeLinks* previousRoutePosition = nullptr;
  double distanceToTurn = 0.0;        // value 96: m
  double dwellTimeRemainingPrevious = 0.0;  // value 97
  double interactionDistanceNext = -1.0;    // value 99: m
  SideRecord<std::string> name;             // UTF-8; set only from outside the run
  PlaybackRecord* playback = nullptr; // owned
  int32_t queueEntries = 0;           // word 93
  int32_t ringStart = 0;
  int32_t ringCount = 0;
  std::array<int32_t, kVehicleColours> colours{};
  int32_t stopStatePrevious = 0;      // stop state copy
  int32_t externalControl = 0;        // 0 none, 1 DDE, 2 file, 3 COM, 4 driving simulator
  int32_t turningIndicator = 0;
  int32_t lateralPreference = 1;      // 1 none, 2 left, 3 right
  int32_t interactionStatePrevious = 0;     // word 98
  uint32_t previousStepWish = 0;            // lane-change wish of the previous step, with the step it was worked out in
  uint8_t state3D = 0;                // flag 89
  bool inQueue = false;               // flag 90
  bool inQueuePrevious = false;       // flag 91
  bool segmentsOutOfDate = true;

 private:
  TSimFahrzeug(const TSimFahrzeug&) = default;
  TSimFahrzeug& operator=(const TSimFahrzeug&) = default;
};

// Element numbering. Three run counters, all reset at run start: vehicles take
// the given number, or the next vehicle counter value when it is 0 (1, 2, 3,
// ...); lane-conflict points take -2, -4, ...; every other object -1, -3, ...
int32_t assignElementNumber(int32_t kind, int32_t givenNumber);
void resetElementCounters();
int32_t vehicleCounter();
int32_t evenNumberCounter();
int32_t oddNumberCounter();
void setVehicleCounter(int32_t value);

// The maximum vehicle length over all vehicle types, m; cached at run start
// for the leader searches.
inline constexpr double kDefaultMaxVehicleLength = 4.5;  // m, before the first run
double maxVehicleLength();
void setMaxVehicleLength(double lengthM);

// Short name of a vehicle category ("Pkw", "Lkw", "Bus", "Bahn", "Fußgänger",
// "Zweirad", "?" for any other value), at most 19 characters. A `cutAt` of 1
// to 18 that is shorter than the name cuts it to that many characters.
std::string categoryShortName(int32_t category, int cutAt = 0);

}  // namespace zolvan::kernel
