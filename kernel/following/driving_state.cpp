/*
 * Runs the halt-and-release cycle of a vehicle as a small state machine on its record. A halted
 * vehicle loses one time step of dwell per call; when the dwell is used up, its desired speed is
 * restored and a stretch is set in which stop objects are ignored. A vehicle that drives but has
 * come to rest is tested against its line stop, then its parking space, then the stop object
 * ahead. The line and parking work goes through one shared table of function pointers, filled and
 * emptied as the run-time records come and go, so each pointer is tested before use.
 */
#include "kernel/following/driving_state.h"

#include "kernel/following/car_following.h"
#include "kernel/following/pt_stops.h"
#include "kernel/routes/parking_space_choice.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "kernel/step/clock.h"
#include "kernel/step/interaction_seam.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/zutils/post_assert.h"
#include "simdata/parking_lot_sim_data.h"
#include "simdata/pt_line_sim_data.h"

#include <algorithm>

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "interakt";
constexpr char kCodeStopSign = ' ';
constexpr char kCodeAbstractParkingLot = 'P';
constexpr char kCodeParkingSpace = 'O';
constexpr double kObstacleMargin = 0.5;       // m beyond the static-obstacle distance
constexpr double kPassThroughDistance = 2.0;  // m: the stop object just halted at is passed within this
constexpr double kStopReach = 5.0;            // m: a standing vehicle this close to a stop object stops at it
constexpr int32_t kAnyStop = 0;

// The table is built on first use, so it can be reached even while other static objects are still
// being initialised.
DrivingStateServices& services() {
  static DrivingStateServices s;
  return s;
}

// The stop services go in while the lines' and the lots' run-time records
// exist; their handlers say when (the calls are set as the program starts).
void lineRecordsMade(bool made) {
  // Swapping in an empty table is the way to read the current one. Only the two line pointers
  // change; the second call puts the parking pointers back as they were.
  DrivingStateServices services = setDrivingStateServices({});
  services.serveLineStop = made ? ServeLineStop : nullptr;
  services.departFromStop = made ? DepartFromStop : nullptr;
  setDrivingStateServices(services);
}

void parkingLotRecordsMade(bool made) {
  DrivingStateServices services = setDrivingStateServices({});
  services.enterParkingSpace = made ? EnterRealParkingSpace : nullptr;
  services.leaveParkingSpace = made ? LeaveParkingSpace : nullptr;
  services.reachParkingLot = made ? ReachParkingLot : nullptr;
  setDrivingStateServices(services);
}

// Initialising this constant registers both handlers before the program's main work; its value is
// not needed, hence the attribute.
[[maybe_unused]] const bool kRecordsCallsSet = (simdata::SetPtLineRecordsCall(&lineRecordsMade),
                                                simdata::SetParkingLotRecordsCall(&parkingLotRecordsMade), true);

}  // namespace

DrivingStateServices setDrivingStateServices(const DrivingStateServices& s) {
  DrivingStateServices previous = services();
  services() = s;
  return previous;
}

// The dwell time is left alone, so a caller has to set it as well. The zeroed desired speed is
// restored when the dwell ends.
void haltVehicle(TFahrzeug& vehicle) {
  TSimFahrzeug& record = *vehicle.simVehicle;
  record.stopState = kStopStateHalted;
  record.interactionState = kIntacDwell;
  record.desiredSpeed = 0.0;
}

bool Fahrzustand(TFahrzeug& vehicle, const Vordermaenner& leaders, const CDrivingBehavior& behavior,
                 TaskSpecificData& task) {
  if (!vehicle.simVehicle) {
    ZUtils::PostAssert(kModule, __LINE__, __PRETTY_FUNCTION__);
    return false;
  }
  TSimFahrzeug& record = *vehicle.simVehicle;
  // The first leader that is not a reduced-speed area, with its correction.
  TFahrzeug* stopObject = nullptr;
  // Stays 0 with a null stop object when the list is empty or holds only reduced-speed areas. A
  // node without an element also ends the search.
  double correction = 0.0;
  for (const Vordermann* node = leaders.First(); node; node = node->next) {
    if (!node->element || node->element->kind != kKindReducedSpeedArea) {
      stopObject = node->element;
      correction = node->distanceOffset;
      break;
    }
  }
  const double dt = run::TimeStepLength();

  if (record.stopState == kStopStateHalted) {
    const bool inStop = PT_vehicle_in_stop(vehicle, kAnyStop);
    const bool inPark = vehicle_in_parking_space(vehicle, true);
    record.dwellTimeRemaining -= dt;
    if (inStop) {
      PtRunState& pt = record.ptRun.edit();
      pt.timeAtStop += dt;
      pt.heldBefore = true;
    }
    // The step is subtracted before this test, so a dwell of 0 still costs one call: the vehicle
    // halts in one step and is released in the next.
    if (record.dwellTimeRemaining > 0.0) return false;

    bool passThroughSet = false;
    record.dwellTimeRemaining = 0.0;
    record.stopState = kStopStateDriving;
    // Halting set the desired speed to 0. The reduced speed is taken only if it is positive and
    // its start odometer is 0; otherwise the speed for outside areas returns.
    record.desiredSpeed =
        record.speedArea.view().reducedSpeed > 0.0 && record.speedArea.view().reducedSpeedStartOdometer == 0.0
            ? record.speedArea.view().reducedSpeed
            : record.desiredSpeedOutsideAreas;
    if ((stopObject && stopObject->kind == kKindStopObject) || record.ptLine) {
      const double reach =
          behavior.staticObstacleDistanceOn ? behavior.staticObstacleDistance + kObstacleMargin : kPassThroughDistance;
      const double gap = stopObject ? stopObject->position - vehicle.position - correction : reach;
      // Until the odometer exceeds this mark the stop object is ignored. With odometer 100, gap
      // 0.8 and reach 2, the mark is 100.8; a larger gap would be cut to 2. A line vehicle without
      // a stop object gets the full reach.
      record.passThroughOdometer = record.odometer + std::min(gap, reach);
      passThroughSet = true;
    }
    if (inPark) {
      if (services().leaveParkingSpace && !services().leaveParkingSpace(vehicle, task)) {
        // Staying halted with no dwell left makes the next call ask again, unless the service has
        // set a new dwell.
        record.stopState = kStopStateHalted;
      }
    } else if (inStop && services().departFromStop) {
      services().departFromStop(vehicle);
    }
    return passThroughSet;
  }

  // Halting needs a speed of exactly 0 and no lane change in progress; a vehicle that is still
  // rolling is left to the car following.
  if (record.stopState != kStopStateDriving || record.speed != 0.0 || record.laneChange != 0) return false;
  if (record.ptLine && record.ptRun.view().stopData && services().serveLineStop && services().serveLineStop(vehicle, task)) {
    return false;
  }
  if (services().enterParkingSpace && services().enterParkingSpace(vehicle)) return false;

  if (!stopObject || stopObject->kind != kKindStopObject || record.odometer <= record.passThroughOdometer) {
    return false;
  }
  const double reach = behavior.staticObstacleDistanceOn ? behavior.staticObstacleDistance + kObstacleMargin : kStopReach;
  // With the vehicle at 46, the object at 50 and a correction of 0.5, the gap of 3.5 is below the
  // default 5, so the vehicle stops here.
  if (!(stopObject->position - vehicle.position - correction < reach)) return false;

  // A parking space counts only for a vehicle with trip data; without it, neither branch applies
  // and the vehicle does not halt.
  if (stopObject->code == kCodeAbstractParkingLot || (stopObject->code == kCodeParkingSpace && vehicle.tripData)) {
    if (!vehicle.tripData) {
      haltVehicle(vehicle);
      record.dwellTimeRemaining = 0.0;
    } else if (services().reachParkingLot) {
      services().reachParkingLot(vehicle, *stopObject, task);
    }
  } else if (stopObject->code == kCodeStopSign) {
    haltVehicle(vehicle);
    record.dwellTimeRemaining = 0.0;
    const CStopSign* sign = stopObject->object.Get<CStopSign>();
    const CTimeDistribution* dwell = sign ? sign->GetDwellTimeDistributionForVehicleType(record.vehicleType) : nullptr;
    // The sample comes from the stop object's own random generator, not the vehicle's. Without a
    // distribution the dwell stays 0.
    if (dwell && stopObject->simVehicle) record.dwellTimeRemaining = dwell->Sample(stopObject->simVehicle->randomGenerator);
  }
  return false;
}

}  // namespace zolvan::kernel
