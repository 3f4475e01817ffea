#pragma once
// Lanes of given widths on one link, standalone (no network, no run), with
// a vehicle type whose acceleration functions are flat, for the passing and
// lateral-position tests: vehicles are placed on a lane by pointing their
// element at its record, without entering its list.

#include "kernel/step/clock.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/vehicle_type.h"
#include "simdata/lane_sim_data.h"
#include "simdata/vehicle_type_sim_data.h"
#include "tests/kernel/car_following_fixture.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace zolvan::kernel::testing {

inline constexpr uint32_t kLateralResolution = 10;  // steps per s: dt = 0.1 s

class LateralLanes {
 public:
  // Lanes numbered from 1 at the right, with these widths (m).
  explicit LateralLanes(std::initializer_list<double> widths) {
    run::InitSimulationClock(kLateralResolution);
    for (double w : widths) link.AddLane(w);
    for (std::size_t i = 1; i <= link.GetNumLanes(); ++i)
      lanes.push_back(
          std::make_unique<simdata::CLaneSimData>(link.GetLane(i), static_cast<int32_t>(i), CNetObjectRef{}));
    type.SetSimData(&typeRecord);
  }
  ~LateralLanes() { type.SetSimData(nullptr); }
  LateralLanes(const LateralLanes&) = delete;
  LateralLanes& operator=(const LateralLanes&) = delete;

  // Puts `v` on lane `lane` at lateral position `y` with its width (m),
  // speed and desired speed (m/s, also as the last step left it), of the
  // fixture's type.
  void place(TestVehicle& v, int32_t lane, double y, double width, double speed, double desiredSpeed) {
    v.element.lane = lanes[static_cast<std::size_t>(lane - 1)].get();
    v.element.laneNumber = lane;
    v.record.vehicleType = &type;
    v.record.lateralPosition = y;
    v.record.width = width;
    v.record.speed = speed;
    v.record.desiredSpeed = desiredSpeed;
    v.record.previousDesiredSpeed = desiredSpeed;
    v.record.desiredSpeedQuantile = 0.5;
    v.record.maxDecelerationCache = -7.5;
  }

  CLink link;
  CVehicleType type;
  simdata::CVehicleTypeSimData typeRecord{flatFunctions()};
  std::vector<std::unique_ptr<simdata::CLaneSimData>> lanes;
};

// Lateral minimum distances of 1.0 m at standstill and 1.5 m at 50 km/h.
inline void setLateralDistances(CDrivingBehavior& b) {
  b.lateralMinDist0 = 1.0;
  b.lateralMinDist50 = 1.5;
}

}  // namespace zolvan::kernel::testing
