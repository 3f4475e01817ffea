#pragma once
// Managed-lanes facilities at run time. Each facility keeps its current
// tolls per occupancy class (negative: closed to that class) and the measured
// time saving and mean speeds of its managed and general-purpose routes. The
// time step updates the tolls at every change of pricing interval (set 9)
// and every update interval of the facility; a vehicle at a managed-lanes
// decision takes the managed route by a binary logit choice on its toll and
// the time saving. Travel times come from the vehicles that drive the
// routes: the time from taking a route to reaching its end, or, for a
// vehicle that reaches the next decision first, its time so far scaled to the
// whole route once it has driven at least three quarters of it. What the
// managed-lanes evaluation records of it (its result file and its stored
// results) goes through IManagedLanesRecorder, which evaluation/ implements.

#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CLink;
class CManagedLanesFacility;
class CTimeInterval;
class CVehicleRouteManagedLanes;
class CVehicleRoutingDecisionManagedLanes;
class CVehicleType;

namespace zolvan::kernel {
struct TSimFahrzeug;
}

namespace zolvan::simdata {

// Initial mean speed on both kinds of route until vehicles have been
// measured (km/h).
inline constexpr double kManagedLanesInitialSpeedKmh = 96.5604;

class CManagedLanesFacilitySimData {
 public:
  double lastUpdate = -1.0;  // simulation s of the last price update
  double tollSOV = -1.0;
  double tollHOV2 = -1.0;
  double tollHOV3Plus = -1.0;
  double timeSaving = 0.0;  // min, mean over the managed routes
  double managedSpeed = kManagedLanesInitialSpeedKmh;
  double generalSpeed = kManagedLanesInitialSpeedKmh;

  // HOV3+ from 3 persons, HOV2 for 2, SOV below.
  double GetTollForOccupancy(double occupancy) const;
};

// What the managed-lanes evaluation records of the facilities during a run:
// the result file's rows and totals and the stored interval results. The
// handler owns this seam and includes no evaluation; evaluation/ implements
// it and run/ sets the factory (SetManagedLanesRecorderFactory) with the
// other subsystem calls. Without a factory nothing is recorded.
class IManagedLanesRecorder {
 public:
  virtual ~IManagedLanesRecorder() = default;
  // Opens the result file of run `run` when the evaluation asks for it and
  // writes every facility's start row; false when the run must not start.
  virtual bool Open(uint32_t run) = 0;
  // Whether the result file is open.
  virtual bool HasFile() const = 0;
  // The prices of `facility` updated at second `t`: the file's row at
  // `rowTime` with the travel times counted on the managed and general
  // routes, and the interval results of run `run`.
  virtual void RecordPrices(const CManagedLanesFacility& facility, const CManagedLanesFacilitySimData& record,
                            uint32_t managedCount, uint32_t generalCount, double rowTime, double t, uint32_t run) = 0;
  // A vehicle that took the managed route of `facility` pays `toll` at second `t`.
  virtual void RecordToll(const CManagedLanesFacility& facility, double toll, double t, uint32_t run) = 0;
  // A vehicle of `type` sampled on `route` (of `facility`, null without) at second `t`.
  virtual void RecordVehicle(const CVehicleRouteManagedLanes& route, const CManagedLanesFacility* facility,
                             const CVehicleType* type, double t, uint32_t run) = 0;
  // The file's totals when the run reached its period.
  virtual void Finish(bool periodReached) = 0;
};

using ManagedLanesRecorderFactory = std::unique_ptr<IManagedLanesRecorder> (*)(CNetwork& network);
// Set by run/ before a run's registry is built; null until then.
void SetManagedLanesRecorderFactory(ManagedLanesRecorderFactory factory);

class CManagedLanesFacilitySimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CManagedLanesFacilitySimDataHandlerImpl(CNetwork& network);
  // Writes the result file's totals when the run reached its period, then
  // closes it.
  ~CManagedLanesFacilitySimDataHandlerImpl() override;

  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

  // Opens the managed-lanes result file when the evaluation asks for it;
  // false when the run must not start.
  bool OpenManagedLanesEvaluation(uint32_t run);

  // The price update of the step ending at simulation second `t`.
  void UpdateManagedLanesPrices(double t);

  bool IsManagedLaneOpen(const CVehicleRoutingDecisionManagedLanes& decision, double occupancy) const;
  // True when the vehicle takes the managed route. The vehicle's own random
  // number for this choice is drawn once, at its first decision.
  bool DecideManagedLane(const CVehicleRoutingDecisionManagedLanes& decision, kernel::TSimFahrzeug& vehicle);

  void RegisterVehicleOnRoute(const CVehicleRouteManagedLanes& route, uint32_t vehicle, double t);
  // The vehicle reached the end of its managed-lanes route; true when its
  // travel time was taken.
  bool OnManagedLanesRouteEnd(const CVehicleRouteManagedLanes& route, uint32_t vehicle, const CVehicleType* type,
                              double t);
  // The vehicle, on `oldRoute`, took `newRoute` of another decision.
  bool OnNextManagedLanesDecision(const CVehicleRouteManagedLanes& newRoute, const CVehicleRouteManagedLanes& oldRoute,
                                  uint32_t vehicle, const CVehicleType* type);
  // The vehicle moved from `previousPosition` to `position` on `link`: the
  // pending routes whose end it passed are sampled.
  void CheckPendingRoutes(uint32_t vehicle, const CVehicleType* type, const CLink* link, double position,
                          double previousPosition);
  // The vehicle's route ended without a further managed-lanes route.
  void ForgetVehicle(uint32_t vehicle);
  // Whether routes wait for the vehicle to pass their end (only reads).
  bool HasPendingRoutes(uint32_t vehicle) const { return pendingRoutes_.contains(vehicle); }

 private:
  struct PendingRoute {
    const CVehicleRouteManagedLanes* route;
    double entryTime;
  };

  double takeEntryTime(const CVehicleRouteManagedLanes& route, uint32_t vehicle);
  bool sampleAt(const CVehicleRouteManagedLanes& route, const CVehicleRouteManagedLanes& next, double entryTime,
                uint32_t vehicle, const CVehicleType* type);
  void addSample(const CVehicleRouteManagedLanes& route, double travelTime, const CVehicleType* type);
  void updateAverages(const CManagedLanesFacility& facility, CManagedLanesFacilitySimData& record);
  void updateTolls(const CManagedLanesFacility& facility, CManagedLanesFacilitySimData& record, double t);

  CNetwork& network_;
  uint32_t run_ = 0;
  const CTimeInterval* currentInterval_ = nullptr;
  std::map<uint32_t, std::vector<PendingRoute>> pendingRoutes_;
  std::unique_ptr<IManagedLanesRecorder> recorder_;  // null without factory
};

}  // namespace zolvan::simdata
