#pragma once
// The automation simulation handler: what an automation client does with the
// simulation (run continuously, single-step, stop, read the clock) and with
// vehicles (add, move). It decides nothing about the run itself: it calls
// run control's start, continue and stop. Failures are thrown as
// CCOMException; the vehicle operations never throw.

#include <cstdint>

class CLane;
class CLink;
class CNetwork;
class CVehicleType;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::app {

class ICOMSimulationHandler {
 public:
  virtual ~ICOMSimulationHandler() = default;
  virtual bool RunContinuous() = 0;
  virtual bool RunSingleStep() = 0;
  virtual void Stop() = 0;
  // The current simulation second, s.
  virtual double SimulationSecond() const = 0;
  virtual kernel::TFahrzeug* AddVehicleInZone(CNetwork& network, uint32_t vehicleType, uint32_t zone) = 0;
  virtual kernel::TFahrzeug* AddVehicleInParkingLot(CNetwork& network, uint32_t vehicleType, uint32_t parkingLot) = 0;
  virtual kernel::TFahrzeug* AddVehicleAtLinkCoordinate(CNetwork& network, uint32_t vehicleType, double desiredSpeed,
                                                        CLink& link, uint32_t lane, double x, bool interaction) = 0;
  virtual kernel::TFahrzeug* AddVehicleToPTLine(CNetwork& network, uint32_t vehicleType, uint32_t line) = 0;
  virtual void MoveToLinkCoordinate(kernel::TFahrzeug& vehicle, CLink& link, uint32_t lane, double x) = 0;
};

// A replay takes the clock over: SimulationSecond answers the replay's
// second, and 0 once it ended, until the next run.
void ClockIsTheReplays();

class CCOMSimulationHandlerImpl : public ICOMSimulationHandler {
 public:
  // Starts a run, or continues the active one, continuously. Returns when the
  // run loop returns (end of all runs, stop, a single-step request, the break
  // time). Throws "The simulation could not be initialized." when no run was
  // active and none could be started; the automation flag is cleared then too.
  bool RunContinuous() override;
  // Starts a run and performs its first step, or performs exactly one more
  // step of the paused run. Throws "The simulation could not be
  // initialized." when the start fails and "An unspecific error has occurred
  // in ZOLVAN." when the step aborted the run.
  bool RunSingleStep() override;
  // Ends an active run and all runs; clears the automation flag in every case.
  void Stop() override;
  double SimulationSecond() const override;
  // A vehicle of the type parked in a lot of the zone (drawn by relative
  // flow) or in the given lot, on a trip chain of one trip that departs now;
  // null outside a run, for an unknown type, zone or lot, or when no lot of
  // the zone takes it.
  kernel::TFahrzeug* AddVehicleInZone(CNetwork& network, uint32_t vehicleType, uint32_t zone) override;
  kernel::TFahrzeug* AddVehicleInParkingLot(CNetwork& network, uint32_t vehicleType, uint32_t parkingLot) override;
  // A new vehicle of the type numbered `vehicleType` wanting `desiredSpeed`
  // (m/s) at `x` (m) on lane `lane` (1 = rightmost) of `link`, in the
  // running simulation: with `interaction` it takes a speed that suits the
  // leader ahead and is driven by its driving behaviour, else it drives at
  // its desired speed and is controlled by the client alone. Null outside a
  // run, for an unknown type or lane, a link without driving behaviour for
  // the type, or exhausted reserves.
  kernel::TFahrzeug* AddVehicleAtLinkCoordinate(CNetwork& network, uint32_t vehicleType, double desiredSpeed,
                                                CLink& link, uint32_t lane, double x, bool interaction) override;
  kernel::TFahrzeug* AddVehicleToPTLine(CNetwork& network, uint32_t vehicleType, uint32_t line) override;
  // Moves a vehicle of the running simulation to `x` (m, clamped to the link)
  // on lane `lane` of `link`; speed, acceleration and route stay. Its
  // segments lie at the new place at once, the lanes its body covered are
  // forgotten and the last step's position moves with it. Does
  // nothing outside a run, for a vehicle without lane, for an x that is not
  // a number, or for a lane number that the link does not have.
  void MoveToLinkCoordinate(kernel::TFahrzeug& vehicle, CLink& link, uint32_t lane, double x) override;
};

// The two placements of AddVehicleAtLinkCoordinate, on a lane of a running
// simulation (its run-time record exists); null when the vehicle cannot be
// made or placed. Without interaction the vehicle drives at `desiredSpeed`
// (m/s) under the client's control. With interaction it takes the lateral
// position it would want among its leaders, and its speed suits the first
// leader within the look-ahead distance that it cannot pass within the lane
// at its desired speed (reduced-speed areas ahead do not count); a lane
// closed to the type is replaced by the lane a vehicle input would choose.
kernel::TFahrzeug* AddVehicleWithoutInteraction(CVehicleType& type, double desiredSpeed, CLane& lane, double x);
kernel::TFahrzeug* AddVehicleWithInteraction(CVehicleType& type, double desiredSpeed, CLink& link, CLane& lane,
                                             double x);

}  // namespace zolvan::app
