#pragma once
// The run-time records of detectors. A detector reports to its signal
// controller under a port number; all detectors of one controller with the
// same port share one detector state (TSDMDet), which detector measurement
// fills every step and the controller reads at its switching instants.
// Each detector gets a CDetectorSimData that points to its shared state and
// owns the detector's measurement cross-section, from whose passages it
// takes its crossing list: the vehicles that reached or left the detector in
// the current step.

#include "platform/netmodel/pedestrian_simulation_geometry.h"

#include <cstdint>
#include <forward_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CDetector;

namespace zolvan::evaluation {
struct TMessung;
}

namespace zolvan::simdata {

// Detector types, as the detector's type value numbers them; 0 and unknown
// values measure like a standard detector.
enum DetectorType : int32_t {
  DetectorTypeStandard = 1,
  DetectorTypePuls = 2,
  DetectorTypePresence = 3,
  DetectorTypePTCallingPoint = 4,
};

// How a detector is driven when not by traffic ("Anforderungstyp"); name
// kept from the design.
enum TplAnfTyp : int32_t {
  kTplAnfNone = 0,
  kTplAnfSinglePulse = 1,
  kTplAnfStanding = 2,
  kTplAnfRunning = 3,
  kTplAnfPTTelegram = 4,
  kTplAnfOccupyNow = 5,
  kTplAnfStandingToo = 6,  // handled like kTplAnfStanding
  kTplAnfRelease = 7,
};

// One vehicle at a detector in the current step, in the order the vehicles
// reach the detector. Times are simulation seconds within the step.
struct DetectorCrossing {
  double frontTime = -1.0;  // -1.0 when the front end did not cross in this step
  double rearTime = -1.0;   // -1.0 when the rear end did not cross in this step
  bool frontCrossed = false;
  bool rearCrossed = false;
  uint32_t vehicleType = 0;
  uint32_t vehicleCategory = 0;  // 3 bus, 4 tram
  double speed = 0.0;   // m/s
  double length = 0.0;  // m
  // Public transport: line, course and the schedule position of the vehicle.
  uint32_t ptLine = 0;
  uint32_t course = 0;
  int32_t scheduleDeviationAtStop = 0;  // whole s, positive = late
  double departureFromStop = 0.0;       // simulation s
  double scheduledRunningTime = 0.0;    // s, last stop to next stop
  double distanceAtStop = 0.0;          // m travelled when leaving the last stop
  double distanceNow = 0.0;             // m travelled now
  uint32_t lastStop = 0;
  uint32_t nextStop = 0;
  double persons = 0.0;
};

// A public-transport telegram ("ÖV-Telegramm"): what a calling point tells
// the controllers about a bus or tram that passed it. Name kept from the design.
struct TOEVTelegramm {
  double time = 0.0;  // simulation s of its generation
  int32_t line = 0;
  int32_t course = 0;
  int32_t route = 0;
  int32_t priority = 0;
  int32_t trainLength = 0;
  int32_t rvh = 0;
  int32_t scheduleDeviation = 0;  // s behind schedule, negative: ahead
  int32_t persons = 0;
};

inline constexpr int32_t kDetectorSlots = 10;  // front and rear ends kept per controller interval
inline constexpr double kEmptySlot = -1.0;

// The shared state of the detectors of one controller and port ("SDM
// detector"); name kept from the design. Times are measured from the
// controller's last switching instant, durations in s.
class TSDMDet {
 public:
  explicit TSDMDet(CDetector& first);
  TSDMDet(const TSDMDet&) = delete;
  TSDMDet& operator=(const TSDMDet&) = delete;

  uint32_t portNo = 0;
  bool occupiedInInterval = false;
  bool occupied = false;
  int32_t frontEndCount = 0;
  int32_t rearEndCount = 0;
  double frontEndTimes[kDetectorSlots];
  double rearEndTimes[kDetectorSlots];
  int32_t impulseMemory = 0;
  int32_t vehicleCount = 0;  // front ends since run start
  int32_t rearEndSeen = 0;
  double lastRearEndTime = 0.0;  // simulation s
  double lastGap = 0.0;
  double gapTime = 0.0;
  double gapInStep = 0.0;
  double occupancyTime = 0.0;
  double smoothedOccupancy = 0.0;
  double smoothingRising = 0.0;   // weight of a larger new occupancy time
  double smoothingFalling = 0.0;  // weight of a smaller or equal one
  double occupancyDuration = 0.0;
  double speed = 0.0;   // m/s, latest vehicle
  double length = 0.0;  // m, latest vehicle
  std::forward_list<TOEVTelegramm> telegrams;  // newest first
  // The request a test run's macro recording wrote last, and since when (s).
  TplAnfTyp recordedRequest = kTplAnfNone;
  double recordedSince = 0.0;

  CDetector& GetFirstDetector() const { return *detectors_.front(); }
  const std::vector<CDetector*>& GetDetectors() const { return detectors_; }
  void AddDetector(CDetector& detector) { detectors_.push_back(&detector); }
  bool HasPedestrianDetector() const;
  TplAnfTyp GetTplAnf() const { return request_; }
  void SetTplAnf(TplAnfTyp request) { request_ = request; }
  // The request of this state; every detector of the record shares it.
  void SetTplAnfForDetectors(TplAnfTyp request) { request_ = request; }
  void AddPTTelegram(const TOEVTelegramm& telegram) { telegrams.push_front(telegram); }

  // The reset state of a run's start (the smoothing factors stay).
  void Reset();
  // The first free front-end or rear-end slot; kDetectorSlots when full.
  int32_t FreeFrontEndSlot() const;
  int32_t FreeRearEndSlot() const;

 private:
  std::vector<CDetector*> detectors_;
  TplAnfTyp request_ = kTplAnfNone;
};

// Detector states by (controller key, port number); public-transport calling
// points use controller key 0. Ordered: controller first, then port.
using DetectorStateMap = std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<TSDMDet>>;

// The run's detector states by controller and port, as the signal control's
// run-time handler keeps them. Code below the signal control (the driving
// simulator's coupling in the kernel) finds a reported detector's state
// through this, without knowing the handler.
class IDetectorStates {
 public:
  virtual ~IDetectorStates() = default;
  // The state of port `portNo` of controller `scKey` (0 for calling points).
  virtual TSDMDet* FindDetectorSimData(uint32_t portNo, uint32_t scKey) const = 0;
};

// The type of `detector`, DetectorTypeStandard for 0 and unknown values.
DetectorType GetDetectorType(const CDetector& detector);
// The key of `detector`'s shared state.
std::pair<uint32_t, uint32_t> DetectorStateKey(const CDetector& detector);

class CLaneSimData;

// A detector's measurement cross-section is the evaluation's: the record
// makes, frees and reads it through these calls, which run/ sets with the
// other subsystem calls (run::RegisterSubsystems), so the run-time data
// include no evaluation. Without them a detector has no cross-section.
struct DetectorSectionCalls {
  // The cross-section over the detector's length on `lane`, set up for the
  // detector (its lines, type and stop); null when none could be made.
  evaluation::TMessung* (*create)(CDetector& detector, CLaneSimData& lane) = nullptr;
  void (*remove)(evaluation::TMessung* section) = nullptr;
  // Appends the section's passages of the step, in passage order.
  void (*takeCrossings)(const evaluation::TMessung& section, std::vector<DetectorCrossing>& crossings) = nullptr;
  // The number of the first vehicle whose front entered in this step, or 0.
  int32_t (*firstEnteredVehicleNumber)(const evaluation::TMessung& section) = nullptr;
};

// Set by run/ before a run's registry is built; all null until then.
void SetDetectorSectionCalls(const DetectorSectionCalls& calls);

// The run-time record of one detector.
class CDetectorSimData {
 public:
  // Joins the state of the detector's key in `states`, creating it for the
  // first detector of that key, and places the detector's cross-section
  // (from its position over its length) on its lane when the lane has a
  // run-time record.
  CDetectorSimData(CDetector& detector, DetectorStateMap& states);
  // Removes the cross-section from the measurement registry.
  ~CDetectorSimData();
  CDetectorSimData(const CDetectorSimData&) = delete;
  CDetectorSimData& operator=(const CDetectorSimData&) = delete;

  TSDMDet& GetState() const { return *state_; }
  // Null when the detector's lane has no record.
  evaluation::TMessung* GetMeasurement() const { return measurement_; }
  // The number of the first vehicle whose front entered the cross-section
  // in this step, or 0 (also without cross-section).
  int32_t GetFirstEnteredVehicleNumber() const;
  // Refills `crossings` from the passages the cross-section detected in this
  // step; leaves them alone for a detector without a cross-section.
  void TakeCrossings();
  // The vehicles at the detector in the current step.
  std::vector<DetectorCrossing> crossings;
  // A detector that detects pedestrians: the ground on which it sees them,
  // set (and owned) by the pedestrian crossing handler at run start, and the
  // simulation second of the last step in which it was occupied (-1: never).
  CDetectorPedestrianSimulationGeometry* pedestrianGeometry = nullptr;
  double pedestrianLastOccupied = -1.0;

 private:
  TSDMDet* state_;
  evaluation::TMessung* measurement_ = nullptr;  // in the measurement registry
};

}  // namespace zolvan::simdata
