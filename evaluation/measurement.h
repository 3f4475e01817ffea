#pragma once
// Measurement cross-sections ("Messung"): a point on one lane at which every
// step records which vehicles crossed it, and when their front and rear ends
// passed. Data-collection points own one each. A cross-section puts a marker
// element (kind 13) into its lane's list at its position, so that the
// detection finds the vehicles around it without searching the lane.
//
// The cross-sections are kept in one process-wide registry by number. The
// detection of different cross-sections runs in parallel; each writes only
// its own record.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CNetObjectRef;
class CVehicleType;

namespace zolvan::kernel {
struct TFahrzeug;
struct TSimFahrzeug;
}  // namespace zolvan::kernel

namespace zolvan::simdata {
class CLaneSimData;
}

namespace zolvan::evaluation {

class CVehicleTravelTimeMeasurementLinkCrossSectionSimData;

// Passage slots a cross-section keeps without allocating. More crossings in
// one step are all recorded; the list then grows.
inline constexpr std::size_t kPassageSlots = 10;

// One vehicle's passage of a cross-section in the current step.
struct TPassage {
  double entryTime = -1.0;  // s, front end crossed; -1 when it crossed in an earlier step
  double exitTime = -1.0;   // s, rear end left the section; -1 while open
  double speed = 0.0;       // m/s at the crossing that created or updated the passage
  double acceleration = 0.0;  // m/s²
  int32_t vehicleNumber = 0;
  const CVehicleType* vehicleType = nullptr;
  double vehicleLength = 0.0;  // m
  uint32_t ptLine = 0;         // 0 when none
  // A line vehicle's run as the kernel record holds it at the crossing: the
  // departure (course), the last stop left and the next stop (stop numbers,
  // 0 none), when and at which odometer it left the last stop, its
  // deviation from the timetable there (whole s, positive late) and the
  // scheduled running time to the next stop (s). 0 for other vehicles.
  uint32_t course = 0;
  uint32_t lastStop = 0;
  uint32_t nextStop = 0;
  double departureFromStop = 0.0;
  double odometerAtStop = 0.0;
  int32_t deviationAtStop = 0;
  double scheduledRunningTime = 0.0;
  double odometer = 0.0;       // m travelled in the network
  double persons = 0.0;
  double queueTime = 0.0;  // s, accumulated in queues
  bool frontCrossed = false;  // in this step
  bool rearCrossed = false;   // the passage is closed
};

// One cross-section ("Messung").
struct TMessung {
  uint32_t number = 0;
  simdata::CLaneSimData* lane = nullptr;
  kernel::TFahrzeug* marker = nullptr;  // in the lane's list; the lane list owns it
  double position = 0.0;                // m on the lane's link
  double length = 0.0;                  // m; 0 for data-collection points
  // Detectors of some public-transport lines record only vehicles of these
  // lines; empty: every vehicle.
  std::vector<uint32_t> ptLines;
  // A calling point at a public-transport stop records the stop's vehicles
  // once per stop instead of every crossing; 0 none.
  uint32_t ptStop = 0;
  double stopParameter = 0.0;           // s before the departure at which it records a halted vehicle
  int32_t typeValue = 0;                // the owning detector's type; 0 for other owners
  bool frontFlag = false;  // some recorded front crossed in this step
  bool openFlag = false;   // some passage of this step is still open
  // The start or end section of a travel-time measurement this cross-section
  // belongs to; its new passages hand their entry time on. Null for others.
  const CVehicleTravelTimeMeasurementLinkCrossSectionSimData* travelTimeSection = nullptr;
  std::vector<TPassage> passages;  // of the current step, in passage order
  // Vehicles recorded in this step for the stop they skipped; their pending
  // stop is cleared once every cross-section has looked at them.
  std::vector<kernel::TSimFahrzeug*> reportedSkippers;

  // Vehicle number of the first passage whose entry time is positive, or 0.
  int32_t GetFirstEnteredVehicleNumber() const;
};

// Time spent on the section within the current step (ending at `now`, of
// length `dt`) by a passage: from entry (or the step start) to exit (or now).
double GetPassageOccupancyTime(const TPassage& passage, double now, double dt);

// The registry: cross-sections by number, created on first use.
std::map<uint32_t, std::unique_ptr<TMessung>>& GetMeasurementRegistry();
// A new cross-section numbered one above the largest, its marker (carrying
// `owner`, positioned at `position`) inserted in `lane`'s list. Null when the
// run is aborting or no element could be had (reported).
TMessung* CreateMeasurement(const CNetObjectRef& owner, simdata::CLaneSimData& lane, double position, double length);
// Removes it from the registry; its marker stays in the lane list, which
// frees it with the lane.
void DeleteMeasurement(TMessung* measurement);
void DestroyMeasurementRegistry();

// The times before the end of the step (s, in [0, dt]) at which the front
// and the rear end passed, for a vehicle with speed `v` (m/s) and
// acceleration `a` (m/s²) at the end of the step, `vPrevious` at its start,
// that is `frontDistance` and `rearDistance` (m) beyond the section now. The
// vehicle is taken to have moved with constant acceleration during the step.
// A vehicle standing still gives -1 for both; the rear time is 0 when its
// rear has not passed (negative distance).
struct CrossingTimes {
  double front = 0.0;
  double rear = 0.0;
};
CrossingTimes Ueberfahrzeitpunkte(double v, double a, double vPrevious, double dt, double frontDistance,
                                  double rearDistance);

// The vehicle `number` downstream of `start` within `searchDistance` (m),
// following connectors; `offset` (m) is the length of the connector passages
// taken, so the vehicle's position minus it is in `start`'s coordinates.
kernel::TFahrzeug* SucheFz(kernel::TFahrzeug* start, int32_t number, double searchDistance, double& offset);

// The detection of one cross-section for the step that ends at `now` with
// length `dt`. Throws the internal error "FehlerStatus == Abbruch" when the
// run is aborting.
void DetectPassages(TMessung& measurement, double now, double dt);

// Clears the pending stop of the vehicles that the calling points recorded
// for a skipped stop in this step's detection. Runs serially after the
// detection of all cross-sections, so that their order does not matter.
void ClearReportedSkippedStops();

}  // namespace zolvan::evaluation
