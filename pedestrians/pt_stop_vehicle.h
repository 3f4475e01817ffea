#pragma once
// CPTStopVehicle: a line vehicle standing at a stop whose passengers walk,
// from the moment it halts until its dwell has run out. It has a model
// instance of its own for the floor inside its doors: passengers aboard who
// alight are created there and walk out through the door onto the platform
// edge, where the platform's model takes them over; passengers waiting in
// the stop's waiting areas for its line are sent to the doors (to the entry
// area before a free door, else to a queueing square beside it), walk in
// and count as boarded once inside. The vehicle keeps its dwell while
// passengers alight, closes boarding shortly before it leaves and sends
// those who missed it back to a waiting area.

#include "pedestrians/pedestrian_listener.h"
#include "simdata/pt_door_sim_data.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CDoor;
class CPedestrianArea;
class IPTLineStop;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::pedestrians {

class CPartition;
class CPTStopHandler;

// The dwell (s) a vehicle at a stop whose passengers walk is given when it
// halts or while passengers still alight: at least 6 s, else the larger of
// the slack-time share of the time to its scheduled departure and the
// dwell drawn from the line stop's distribution (`drawn`, 0 without).
double WalkingStopDwell(double slackTimeFraction, double untilDeparture, double drawn);
// Whether boarding closes at a remaining dwell: below (or within 0.01 s of)
// 2 s with the doorway flag, else 4 s; or, alighting done, when the vehicle
// is full.
bool BoardingCloses(double dwell, bool doorway, bool alightingFinished, uint32_t aboard, uint32_t capacity);
// Passengers who may alight through a door area this step: the whole
// square metres of its interior less those passing its sides' doors and
// their partners' (never below 0).
int32_t AlightingCapacity(double interiorArea, int32_t inDoors);

// FindDoorByLocationDistribution: the door side through which a passenger
// of the waiting area keyed `areaKey` boards when `x` (0 the vehicle's
// front, 1 its rear) was drawn from the area's boarding location
// distribution. Door areas are walked in order; a side qualifies when its
// choice bound for the area is at least x. The first area with a qualifying
// side decides: of two, the right (second) side unless its queueing
// distance is larger than the left one's. Null when no side qualifies.
simdata::PTDoorSimData* FindDoorByLocationDistribution(
    const std::vector<std::unique_ptr<simdata::PTDoorArea>>& doorAreas, uint32_t areaKey, double x,
    const std::function<double(const simdata::PTDoorSimData&)>& queueingDistance);

class CPTStopVehicle : public CPedestrianListenerBase {
 public:
  using DoorAreas = std::vector<std::unique_ptr<simdata::PTDoorArea>>;
  using WaitingAreaDoors = std::map<const CPedestrianArea*, std::vector<simdata::PTDoorSimData*>>;

  // Takes the door areas (in door-area order), the vehicle's partition
  // (its model set up already) and the default doors made for a vehicle
  // without doors; counts the passengers who alight and sets the dwell.
  CPTStopVehicle(CPTStopHandler& handler, kernel::TFahrzeug& vehicle, const IPTLineStop& lineStop, DoorAreas doorAreas,
                 std::unique_ptr<CPartition> partition, WaitingAreaDoors waitingAreaDoors,
                 std::vector<std::unique_ptr<CDoor>> defaultDoors);
  ~CPTStopVehicle() override;

  kernel::TFahrzeug& GetVehicle() const { return vehicle_; }
  bool IsVehicle(const kernel::TFahrzeug& vehicle) const { return &vehicle == &vehicle_; }
  CPartition& GetPartition() const { return *partition_; }
  const DoorAreas& GetDoorAreas() const { return doorAreas_; }
  bool UsesDoor(const CDoor& door) const;
  bool UsesQueueingArea(uint32_t number) const { return queueingAreas_.count(number) != 0; }
  bool UsesEntryArea(uint32_t number) const { return entryAreas_.count(number) != 0; }
  bool IsBoardingClosed() const { return boardingClosed_; }
  bool IsAlightingFinished() const { return alightingFinished_; }

  // Per step, pedestrian-input sub-step: alighting passengers step into the
  // interior, as many as the door areas hold.
  void CreateAlightingPedestrians();
  // Per step, with the other models: the interior's model advances.
  void AdvanceInternalAreaModel();
  // Per step, move sub-step: alighting finished, waiting passengers sent to
  // the doors, dwell kept, boarding closed.
  void MoveBoardingPedestrians();
  // True once the dwell has run out (the vehicle is then deleted).
  bool HasFinishedDwell();
  // The vehicle leaves: those still alighting inside are removed.
  void RemoveAlightingPedestrians();
  // A pedestrian of this vehicle (PT phase 2 to 4); true when handled here
  // (it does not walk on as others do in this step).
  bool HandlePTPedestrian(CPedestrianSimData& pedestrian);
  // The pedestrian step: an approaching pedestrian reached its side's entry
  // area and walks in.
  void EnterVehicle(CPedestrianSimData& pedestrian);

  void PedestrianGetsDeleted(CPedestrianSimData& pedestrian) override;

  // Door-side shares of the waiting areas (the relative position along the
  // vehicle up to which a side serves its area), for tests.
  const std::set<std::pair<const simdata::PTDoorSimData*, const simdata::PTDoorSimData*>>& GetCoincidentSides() const {
    return coincident_;
  }

 private:
  void computeDoorSideShares();
  void computeAlightingPassengers();
  bool createAlightingPedestrian(simdata::PTDoorArea& area, simdata::PTDoorSimData& side);
  void sendPeopleToDoors();
  simdata::PTDoorSimData* findNearestDoor(const CPedestrianSimData& p, const CPedestrianArea& area,
                                          const pedestrians::CPTInternalArea** queue) const;
  // The distance from `p` to the nearer queueing square of `side` (the
  // largest double without one), and that square.
  double queueingDistance(const CPedestrianSimData& p, const simdata::PTDoorSimData& side,
                          const pedestrians::CPTInternalArea** queue) const;
  bool isDoorFree(const CPedestrianSimData& p) const;
  void retargetApproachingPedestrian(CPedestrianSimData& p);
  void sendBackToWaitingArea(CPedestrianSimData& p);
  bool fetchFromInternalModel(CPedestrianSimData& p);
  void moveAlightingPedestrian(CPedestrianSimData& p);
  void moveBoardingPedestrian(CPedestrianSimData& p);
  bool approach(CPedestrianSimData& p, const CPedestrianArea& from, simdata::PTDoorSimData& side,
                const CPTInternalArea* target);
  double interiorHeight(const simdata::PTDoorArea& area) const;
  // Whether another passenger fits: the occupancy is below the capacity.
  bool hasRoom() const;

  CPTStopHandler& handler_;
  kernel::TFahrzeug& vehicle_;
  const IPTLineStop& lineStop_;
  DoorAreas doorAreas_;
  std::set<uint32_t> queueingAreas_;
  std::set<uint32_t> entryAreas_;
  std::set<std::pair<const simdata::PTDoorSimData*, const simdata::PTDoorSimData*>> coincident_;
  std::map<const simdata::PTDoorSimData*, simdata::PTDoorSimData*> partnerSides_;
  bool alightingFinished_ = false;
  bool boardingClosed_ = false;
  std::vector<std::unique_ptr<CDoor>> defaultDoors_;
  std::unique_ptr<CPartition> partition_;
  WaitingAreaDoors waitingAreaDoors_;
  double sumOfWaitingTimes_ = 0.0;
  std::set<uint32_t> withoutDoor_;                      // pedestrian numbers
  std::set<const CPedestrianArea*> withoutDoorAreas_;
  double created_;
  std::set<uint32_t> inDoorZone_;                       // pedestrian numbers (boarding)
};

}  // namespace zolvan::pedestrians
