#include "assignment/parking.h"

#include "assignment/assignment.h"
#include "assignment/path_choice.h"
#include "assignment/path_sets.h"
#include "assignment/path_volumes.h"
#include "core/message_log.h"
#include "demand/demand.h"
#include "demand/insertion_protocol.h"
#include "assignment/parking_lot_choice.h"
#include "demand/trip_chain.h"
#include "demand/vehicle_insertion.h"
#include "emission/emission.h"
#include "kernel/drivermodel/driver_model_data.h"
#include "kernel/following/acceleration.h"
#include "kernel/following/follower_search.h"
#include "kernel/following/leader_search.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/neighbour_list.h"
#include "simdata/records/task_specific_data.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/link.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "simdata/movement_services.h"
#include "kernel/step/structure_update.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

namespace zolvan::demand {
namespace {

constexpr const char* kModule = "parking";
// A departure is due when the simulation second is within this of it, s.
constexpr double kDueToleranceS = 0.01;
// A vehicle whose chain has no destination zone starts it over this much later, s.
constexpr double kRestartDelayS = 1.0;
// A halted vehicle ("driving state" 2).
constexpr int32_t kStopStateHalted = 2;
// A vehicle leaving a zone connector or abstract lot starts this far past
// the lot's middle, m.
constexpr double kStartBeyondMiddleM = 1.0;
constexpr double kMiddleShare = 0.5;
// Lane choice at departure: the best free distance before any lane is
// looked at, and the distance that stands for nothing ahead, m.
constexpr double kNoLaneYetM = -9999.9;
constexpr double kNothingAheadM = 9999.9;
// A slower leader nearer than this lowers the start speed at a zone
// connector; it also stands as the gap of a vehicle that starts alone, m.
constexpr double kLeaderInfluenceM = 250.0;
// How far behind the lot a vehicle pulling out looks for one approaching on
// its lane, m: only a vehicle at well over 150 km/h needs more than this to
// slow down at 3 m/s².
constexpr double kFollowerLookBackM = 500.0;
constexpr uint32_t kNoLine = 0;
constexpr const wchar_t* kNoPathToLotText =
    L"Kein möglicher Weg zum Parkplatz %lu für das Fahrzeug %lu im Parkplatz %lu.";

void internalError(const std::string& text, int line, const char* signature) {
  ZUtils::PostAssertWithMessage(text, kModule, line, signature);
}

const TFahrt* nextTrip(const kernel::TFahrzeug& vehicle) {
  return vehicle.tripData ? vehicle.tripData->trip(vehicle.tripData->nextTrip) : nullptr;
}

bool isPointLot(const CParkingLot& lot) { return lot.GetType() != ParkingLotTypeRealParkingSpace; }

void decrementOccupied(simdata::CParkingLotSimData& record) {
  if (record.occupiedCount > 0) --record.occupiedCount;
}

// From the vehicle's last space downwards, the spaces it holds become free,
// up to the first one it does not hold.
void releaseSpaces(simdata::CParkingLotSimData& record, kernel::TFahrzeug& vehicle) {
  kernel::TSimFahrzeug& sim = *vehicle.simVehicle;
  if (sim.reservedParkingSpace < 0) {
    internalError("Internal error FahrzeugUnparken: no real parking space index", __LINE__, __func__);
    return;
  }
  for (int32_t i = sim.reservedParkingSpace; i >= 0; --i) {
    auto index = static_cast<std::size_t>(i);
    if (index >= record.spaceOccupants.size() || record.spaceOccupants[index] != &vehicle) break;
    record.spaceOccupants[index] = nullptr;
  }
  sim.reservedParkingSpace = -1;
}

// Parked list order: by the departure of the next trip, vehicles without one
// last. A newcomer goes behind equal departures when the tail departs at or
// before it, else in front of them.
void insertParked(simdata::CParkingLotSimData& record, kernel::TFahrzeug& vehicle, const TFahrt* next) {
  auto& parked = record.parked;
  if (parked.empty() || !next) {
    parked.push_back(&vehicle);
    return;
  }
  const double t = next->departureTime;
  const TFahrt* tailNext = nextTrip(*parked.back());
  if (tailNext && tailNext->departureTime <= t) {
    parked.push_back(&vehicle);
    return;
  }
  auto it = std::find_if(parked.begin(), parked.end(), [t](const kernel::TFahrzeug* v) {
    const TFahrt* n = nextTrip(*v);
    return !n || n->departureTime >= t;
  });
  parked.insert(it, &vehicle);
}

// Takes a vehicle that found no path from the lot out of the simulation.
void removeWithoutPath(CParkingLot& lot, simdata::CParkingLotSimData& record, kernel::TFahrzeug& vehicle) {
  kernel::TSimFahrzeug& sim = *vehicle.simVehicle;
  record.parked.remove(&vehicle);
  sim.parking.edit().originParkingLot = sim.parkingLot;
  sim.parkingLot = nullptr;
  sim.parking.edit().parkingRoute = nullptr;
  decrementOccupied(record);
  if (!isPointLot(lot)) releaseSpaces(record, vehicle);
  vehicle.Unlink();
  kernel::VehicleLifetimeManager::Freigeben(&vehicle, true);
}

uint32_t typeNumberOf(const kernel::TSimFahrzeug& sim) { return sim.vehicleType ? sim.vehicleType->GetNo() : 0; }

// The evaluation interval that `now` lies in; 0 without intervals.
uint32_t evaluationIntervalAt(const CNetworkBase* network, double now) {
  const int32_t length = network ? network->GetDynamicAssignment().evalInt : 0;
  return length > 0 ? static_cast<uint32_t>(std::max(now, 0.0) / length) : 0;
}

// Warns in the run's message context about the vehicle.
void warnAboutVehicle(const CParkingLot& lot, const kernel::TFahrzeug& vehicle, const std::wstring& format,
                      unsigned long a, unsigned long b, unsigned long c) {
  const CNetObjectKey key(kNetObjectTypeVehicle, {static_cast<uint32_t>(vehicle.number)});
  auto* network = dynamic_cast<CNetwork*>(lot.GetNetwork());
  if (INetworkSimDataHandler* registry = network ? network->GetNetworkSimDataHandler() : nullptr) {
    LogWarningForObjectInContext(registry->GetMessageContext(), key, format, a, b, c);
    return;
  }
  LogWarningForObject(key, format, a, b, c);
}

// A vehicle whose next destination is the lot it stands in parks there
// again for its next trip; in a lot of real spaces it just stays.
void reparkInOwnLot(CParkingLot& lot, simdata::CParkingLotSimData& record, kernel::TFahrzeug& vehicle) {
  FahrzeugUnparken_RemoveFromParkLot(lot, vehicle);
  if (!isPointLot(lot)) return;
  record.parked.remove(&vehicle);
  kernel::TSimFahrzeug& sim = *vehicle.simVehicle;
  if (sim.vehicleType && sim.vehicleType->UsesExternalDriverModel()) kernel::CreateDriverInDriverModel(vehicle);
  if (sim.vehicleType && sim.vehicleType->extEmissionModel)
    emission::vehicle_for_external_emission_model(vehicle.number, sim.vehicleType->GetNo());
  FahrzeugParken(lot, vehicle, false);
}

// Where a vehicle leaving a zone connector or abstract lot enters, and what
// it meets ahead there.
struct DepartureLane {
  const CLane* lane = nullptr;
  kernel::TFahrzeug* marker = nullptr;  // the lot's element in that lane
  kernel::TFahrzeug* leader = nullptr;  // null or a sentinel: nothing ahead
  double offset = 0.0;                  // running offset D of the leader, m
};

// The lane with the most room ahead of `start` (m), looked at from the
// highest lane down; lanes closed to the vehicle's type are skipped unless
// the whole link is closed to it. The vehicle is in no lane list on return.
// False while the run aborts.
bool chooseDepartureLane(const CParkingLot& lot, const simdata::CParkingLotSimData& record,
                         kernel::TFahrzeug& vehicle, const CDrivingBehavior& behavior, double start,
                         kernel::TaskSpecificData& task, DepartureLane& chosen) {
  const CLink& link = *lot.GetLink();
  const CVehicleType* type = vehicle.simVehicle->vehicleType;
  const bool linkClosed = link.IsBlockedForVehicleType(type);
  double best = kNoLaneYetM;
  bool first = true;
  for (std::size_t number = link.GetNumLanes(); number >= 1; --number) {
    const CLane* lane = link.GetLane(number);
    if (!lane || (!linkClosed && lane->IsBlockedForVehicleType(type))) continue;
    kernel::TFahrzeug* marker = number <= record.laneMarkers.size() ? record.laneMarkers[number - 1] : nullptr;
    if (!marker || !marker->lane) continue;
    vehicle.position = start;
    marker->InsertAfter(&vehicle);
    if (first) {
      const kernel::DriverLimits limits = kernel::driverLimitsOf(vehicle, &behavior);
      kernel::bMinimal(vehicle, limits, true);
      kernel::bMaximal(vehicle, limits, vehicle.simVehicle->desiredSpeed, true);
      first = false;
    }
    double offset = 0.0;
    kernel::TFahrzeug* leader = kernel::IntacLeader(vehicle, offset, behavior, task);
    // A reduced-speed area is looked past; each further search starts its
    // offset at the area, so the offsets add up.
    while (leader && leader->kind == kernel::kKindReducedSpeedArea && run::AbortFlag() != run::kAbortRun) {
      double further = 0.0;
      leader = kernel::IntacLeaderFrom(vehicle, leader, further, behavior, task);
      offset += further;
    }
    vehicle.Unlink();
    if (run::AbortFlag() == run::kAbortRun) return false;
    if (leader && !leader->isSentinel()) {
      const double room = leader->position - offset;
      if (room >= best) {
        best = room;
        chosen = {lane, marker, leader, offset};
      }
    } else {
      best = kNothingAheadM;
      chosen = {lane, marker, leader, 0.0};
    }
  }
  return true;
}

// Start speed at a zone connector: the desired speed, lowered towards a
// slower leader that is nearer than kLeaderInfluenceM.
double connectorStartSpeed(const kernel::TFahrzeug& vehicle, const DepartureLane& lane, double start) {
  const kernel::TSimFahrzeug& sim = *vehicle.simVehicle;
  const kernel::TFahrzeug* leader = lane.leader;
  if (!leader || leader->isSentinel() || !leader->simVehicle) return sim.desiredSpeed;
  const double leaderSpeed = leader->simVehicle->speed;
  const double distance = leader->position - start - lane.offset;
  if (!(leaderSpeed < sim.desiredSpeed) || !(distance < kLeaderInfluenceM)) return sim.desiredSpeed;
  double speed = 0.0;
  if (sim.vehicleType && sim.vehicleType->GetCategory() == VehicleCategoryPedestrian)
    speed = std::min(distance - sim.driverRandomValues[0], sim.desiredSpeed);
  else
    speed = sim.desiredSpeed - (kLeaderInfluenceM - distance) / kLeaderInfluenceM * (sim.desiredSpeed - leaderSpeed);
  return std::max(speed, 0.0);
}

// Neighbour-list nodes of the calling thread: departures run outside the
// parallel phases, where the thread has no scheduler record of its own.
kernel::NeighbourNodePool& callingThreadPool() {
  thread_local kernel::NeighbourNodePool pool;
  return pool;
}

// Whether a vehicle may pull out onto the lane of `lane` with its front at
// `position` (m) and at `speed` (m/s) in front of the nearest vehicle
// approaching there, as a driver pulling out waits for a gap: that vehicle
// must be left the distance a vehicle of its own speed would need behind the
// one pulling out when it enters the network (its headway by speed, with the
// puller's length), and on top of it the distance it needs to slow to the
// puller's speed at the deceleration the driving behaviour asks at most of a
// trailing vehicle at a lane change: (v_f - v)^2 / (2 b). A vehicle that
// entered in this step counts too (another lot's or an input's).
bool roomBehind(const kernel::TFahrzeug& vehicle, const DepartureLane& lane, double position, double speed,
                const CDrivingBehavior& behavior, kernel::TaskSpecificData& task) {
  kernel::Vordermaenner followers(callingThreadPool());
  kernel::IntacHintermaenner(followers, *lane.marker, 0.0, kFollowerLookBackM, 0.0, 1, nullptr, task, true, 0.0,
                             true);
  const kernel::Vordermann* node = followers.First();
  if (!node || !node->element || !node->element->simVehicle) return true;
  const kernel::TFahrzeug& follower = *node->element;
  const kernel::TSimFahrzeug& behind = *follower.simVehicle;
  const double headway = position - (follower.position - node->distanceOffset);
  double needed =
      RequiredInsertionDistance(follower.kind, behind.speed, behind.driverRandomValues[0], vehicle.simVehicle->length);
  if (behind.speed > speed) {
    const double deceleration = -behavior.trailMaxDecel;
    if (!(deceleration > 0.0)) return false;
    needed += (behind.speed - speed) * (behind.speed - speed) / (2.0 * deceleration);
  }
  return headway >= needed;
}

// Puts a vehicle leaving a zone connector or abstract lot on its lane
// behind the leader at the insertion distance, in front of a vehicle
// approaching behind it only where roomBehind allows. Returns the share of
// the step (s) it already drove, or a negative value when a gap is too short
// (it stays parked) or the run aborts.
double enterLane(kernel::TFahrzeug& vehicle, const DepartureLane& lane, double start, const CDrivingBehavior& behavior,
                 kernel::TaskSpecificData& task) {
  kernel::TSimFahrzeug& sim = *vehicle.simVehicle;
  const double dt = run::TimeStepLength();
  const double v = sim.speed;
  double position = start;
  double entered = dt;
  const kernel::TFahrzeug* leader = lane.leader;
  if (leader && !leader->isSentinel()) {
    const double leaderLength = leader->simVehicle ? leader->simVehicle->length : 0.0;
    const double leaderSpeed = leader->simVehicle ? leader->simVehicle->speed : 0.0;
    const double x = leader->position - lane.offset -
                     RequiredInsertionDistance(vehicle.kind, v, sim.driverRandomValues[0], leaderLength);
    position = std::min(start, x);
    if (position < start - v * dt) return -1.0;
    if (!roomBehind(vehicle, lane, position, v, behavior, task)) return -1.0;
    entered = v > 0.0 ? (position - (start - v * dt)) / v : dt;
    sim.gapToTarget = leader->position - position - lane.offset;
    sim.speedDifference = v - leaderSpeed;
  } else {
    if (!roomBehind(vehicle, lane, position, v, behavior, task)) return -1.0;
    sim.gapToTarget = kLeaderInfluenceM;
    sim.speedDifference = 0.0;
  }
  vehicle.position = position;
  sim.acceleration = 0.0;
  sim.previousSpeed = v;
  sim.previousAcceleration = 0.0;
  sim.previousPosition = position - v * dt;
  sim.exitPosition = -1.0;
  // The lanes its body covered when it parked are behind it now.
  sim.ringStart = 0;
  sim.ringCount = 0;
  lane.marker->InsertAfter(&vehicle);
  if (run::AbortFlag() == run::kAbortRun) return -1.0;
  PositionModelSegments(vehicle);
  if (sim.vehicleType && sim.vehicleType->UsesExternalDriverModel()) kernel::CreateDriverInDriverModel(vehicle);
  if (sim.vehicleType && sim.vehicleType->extEmissionModel)
    emission::vehicle_for_external_emission_model(vehicle.number, sim.vehicleType->GetNo());
  return entered;
}

}  // namespace

int32_t DetermineUnoccupiedRealParkingSpace(CParkingLot& lot) {
  if (lot.GetType() != ParkingLotTypeRealParkingSpace)
    internalError("Internal error: DetermineUnoccupiedRealParkingSpace: wrong parking lot type", __LINE__, __func__);
  simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
  if (!record) return -1;
  std::vector<int32_t> free;
  for (std::size_t i = 0; i < record->spaceOccupants.size(); ++i)
    if (!record->spaceOccupants[i]) free.push_back(static_cast<int32_t>(i));
  if (free.empty()) return -1;
  if (free.size() == 1) return free.front();
  const double r = record->spaceGenerator.GetRandomDouble();
  if (r >= 0.0 && r < 1.0) return free[static_cast<std::size_t>(std::floor(r * static_cast<double>(free.size())))];
  return free.back();
}

bool FahrzeugParken(CParkingLot& lot, kernel::TFahrzeug& vehicle, bool placed) {
  simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
  kernel::TSimFahrzeug* sim = vehicle.simVehicle;
  if (!record || !sim) return false;
  TFahrtkette* chain = vehicle.tripData;
  if (!chain) internalError("Internal error FahrzeugParken: vehicle without trip chain", __LINE__, __func__);
  const double now = run::SimulationSecond();

  sim->parkingLot = &lot;
  // Keeps the vehicle when the structure update takes it out of its lane.
  sim->parking.edit().parkingRoute = &lot;
  if (chain) {
    if (placed) {
      sim->parking.edit().originParkingLot = &lot;
      chain->arrivalTime = 0.0;
    } else {
      chain->arrivalTime = now;
    }
    chain->lastTrip = chain->currentTrip;
    chain->nextTrip = chain->trip(chain->currentTrip + 1) && chain->currentTrip != kNoTrip ? chain->currentTrip + 1
                                                                                           : kNoTrip;
    chain->currentTrip = kNoTrip;
  }
  TFahrt* next = chain ? chain->trip(chain->nextTrip) : nullptr;
  sim->destinationZone = next ? static_cast<int32_t>(next->destinationZone) : 0;

  if (placed && lot.GetType() == ParkingLotTypeRealParkingSpace) {
    const int32_t space = DetermineUnoccupiedRealParkingSpace(lot);
    if (space < 0) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "Vehicle %" PRId32 " cannot be placed in parking lot %s because there are no more free spaces available.",
                    vehicle.number, (std::to_string(lot.GetNo()) + (lot.name.empty() ? "" : ": " + lot.name)).c_str());
      kernel::writeRuntimeWarningText(text);
    } else {
      auto index = static_cast<std::size_t>(space);
      if (record->spaceOccupants[index])
        internalError("Internal error in FahrzeugParken: using an already occupied space.", __LINE__, __func__);
      record->spaceOccupants[index] = &vehicle;
      vehicle.position = lot.GetStartPosition() + lot.GetSpaceLength() * (space + 1);
      sim->reservedParkingSpace = space;
      sim->acceleration = 0.0;
      sim->previousSpeed = 0.0;
      sim->previousAcceleration = 0.0;
      sim->previousPosition = vehicle.position;
      sim->parking.edit().networkEntryTime = now;
      const CLane* lane = lot.GetLane();
      if (auto* laneRecord = lane ? lane->GetSimDataAs<simdata::CLaneSimData>() : nullptr)
        laneRecord->InsertSorted(&vehicle);
      if (run::AbortFlag() == 1) return false;
      PositionModelSegments(vehicle);
      sim->parkingDestination = &lot;
      sim->stopState = kStopStateHalted;
      sim->desiredSpeed = 0.0;
      if (sim->vehicleType && sim->vehicleType->UsesExternalDriverModel()) kernel::CreateDriverInDriverModel(vehicle);
      if (sim->vehicleType && sim->vehicleType->extEmissionModel)
        emission::vehicle_for_external_emission_model(vehicle.number, sim->vehicleType->GetNo());
    }
  } else if (!placed) {
    if (TWeg* path = sim->routeChoice.view().parkingPath) {
      // The trip's departure is when the vehicle started on the path.
      if (const TFahrt* driven = chain ? chain->trip(chain->lastTrip) : nullptr)
        assignment::CountVehicleOut(*path, driven->departureTime, now,
                                    lot.GetNetwork() ? lot.GetNetwork()->GetDynamicAssignment().evalInt : 0);
    }
    if (isPointLot(lot)) {
      // A path built for this vehicle alone is offered to nobody after it;
      // a path of the lot's set stays with the set.
      TWeg* path = sim->routeChoice.view().parkingPath;
      if (path && path->originType == assignment::kPathOriginRouteGuidance)
        path->markedForRemoval = true;
      else if (path)
        sim->routeChoice.edit().parkingPath = nullptr;
      sim->route = nullptr;
      sim->routePosition = nullptr;
    }
    const bool chainEnds = !next;
    if (chain && !chain->keepParked && chainEnds) {
      ++record->occupiedCount;
      return true;
    }
    if (isPointLot(lot)) sim->exitPosition = -1.0;
  }

  double t = next ? next->departureTime : 0.0;
  const TFahrt* last = chain ? chain->trip(chain->lastTrip) : nullptr;
  if (next && last) {
    const double m = last->minimumDwellTime;
    if (chain->arrivalTime > t || t - chain->arrivalTime < m) {
      t = chain->arrivalTime + m;
      next->departureTime = t;
    }
  }
  if (lot.GetType() == ParkingLotTypeRealParkingSpace && next) {
    sim->parking.edit().plannedDwellTime = t - now;
    sim->dwellTimeRemaining = sim->parking.view().plannedDwellTime;
  }
  insertParked(*record, vehicle, next);
  if (!placed || lot.GetType() == ParkingLotTypeZoneConnector || lot.GetType() == ParkingLotTypeRealParkingSpace)
    ++record->occupiedCount;
  return true;
}

void FahrzeugUnparken_RemoveFromParkLot(CParkingLot& lot, kernel::TFahrzeug& vehicle) {
  simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
  kernel::TSimFahrzeug* sim = vehicle.simVehicle;
  TFahrtkette* chain = vehicle.tripData;
  if (!sim || !chain) return;
  sim->routeObject = CNetObjectRef::GetInvalidRef();
  sim->route = nullptr;
  sim->routePosition = nullptr;
  if (kernel::RouteChoiceState* choice = sim->routeChoice.find()) choice->parkingPath = nullptr;
  chain->currentTrip = chain->nextTrip;
  chain->nextTrip = kNoTrip;
  if (record) decrementOccupied(*record);
  double dwell = 0.0;
  if (const TFahrt* current = chain->trip(chain->currentTrip)) {
    dwell = current->minimumDwellTime;
  } else {
    internalError("Internal error FahrzeugUnparken_RemoveFromParkLot: no current trip", __LINE__, __func__);
    const CNetworkBase* network = lot.GetNetwork();
    dwell = network ? network->GetSimulation().simPeriod : 0.0;
  }
  sim->parking.edit().plannedDwellTime = dwell;
  sim->dwellTimeRemaining = dwell;
}

TWeg* ParkpWegNachParkpNr(CParkingLot& origin, const CParkingLot& destination, uint32_t vehicleType) {
  assignment::CParkingLotPathDynamicData* set = assignment::RunPathSets().FindLot(origin.GetNo());
  assignment::TParkpZiel* entry = set ? set->FindDestination(destination.GetNo()) : nullptr;
  simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(origin);
  if (!entry || !record) {
    internalError("Internal error ParkpWegNachParkpNr: destination lot not in the path set", __LINE__, __func__);
    return nullptr;
  }
  if (entry->paths.empty()) return nullptr;
  const uint32_t setNumber = FahrzeugmengeFztypNr(vehicleType);
  const double r = record->spaceGenerator.GetRandomDouble();
  if (run::AbortFlag() == run::kAbortRun) return nullptr;
  return assignment::ChoosePath(entry->paths, setNumber, r);
}

bool ParkingLotHasPathToZone(const CParkingLot& lot, uint32_t zone, uint32_t vehicleType) {
  assignment::CParkingLotPathDynamicData* set = assignment::RunPathSets().FindLot(lot.GetNo());
  if (!set || set->zoneDestinations.empty()) {
    char text[160];
    std::snprintf(text, sizeof text, "No path could be found from parking lot %" PRIu32 " to zone %" PRIu32
                  ". Please check your routes.", lot.GetNo(), zone);
    kernel::writeRuntimeWarningText(text);
    return false;
  }
  const assignment::TZielBezirk* record = set->FindZoneDestination(zone);
  if (!record) return false;
  for (std::size_t i = 0; i < record->lots.size(); ++i)
    if (LotReachableForType(*record, i, vehicleType)) return true;
  return false;
}

bool FahrzeugUnparken(CParkingLot& lot, kernel::TFahrzeug& vehicle, kernel::TaskSpecificData& task) {
  simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
  kernel::TSimFahrzeug* sim = vehicle.simVehicle;
  if (!record || !sim) return false;
  if (!sim->vehicleType) internalError("Internal error FahrzeugUnparken: vehicle without vehicle type", __LINE__, __func__);
  const uint32_t type = typeNumberOf(*sim);
  TFahrtkette* chain = vehicle.tripData;
  TFahrt* next = chain ? chain->trip(chain->nextTrip) : nullptr;
  if (!next) return false;
  const double now = run::SimulationSecond();
  const uint32_t zone = next->destinationZone;

  CParkingLot* destination = nullptr;
  TWeg* path = nullptr;
  if (zone != 0) {
    if (!ParkingLotHasPathToZone(lot, zone, type)) {
      // The next path search looks for the zone.
      if (assignment::CParkingLotPathDynamicData* set = assignment::RunPathSets().FindLot(lot.GetNo()))
        assignment::ZielBezirkMelden(*set, zone, FahrzeugmengeFztypNr(type));
      removeWithoutPath(lot, *record, vehicle);
      return true;
    }
    if (sim->parkingDestination && sim->parkingDestination != &lot) {
      destination = sim->parkingDestination;
      if (destination->GetZoneKey() != zone)
        internalError("Internal error FahrzeugUnparken: plot destination zone != vehicle destination zone?", __LINE__,
                      __func__);
    } else {
      destination = parkplatz_auswahl(lot, vehicle, zone, next->minimumDwellTime, *next);
      if (!destination) return false;
      if (destination->GetZoneKey() != zone)
        internalError("Internal error FahrzeugUnparken: destination lot outside the destination zone", __LINE__,
                      __func__);
    }
    if (destination == &lot) {
      reparkInOwnLot(lot, *record, vehicle);
      return true;
    }
    path = ParkpWegNachParkpNr(lot, *destination, type);
    if (!path || path->markedForRemoval) {
      warnAboutVehicle(lot, vehicle, kNoPathToLotText, destination->GetNo(), static_cast<unsigned long>(vehicle.number),
                       lot.GetNo());
      reparkInOwnLot(lot, *record, vehicle);
      return true;
    }
  } else {
    // No destination zone: the chain starts over from its first trip (no
    // vehicle of this program is held to a fixed path).
    next->departureTime = now + kRestartDelayS;
    chain->currentTrip = 0;
    if (isPointLot(lot)) {
      record->parked.remove(&vehicle);
      FahrzeugParken(lot, vehicle, true);
    }
    return true;
  }

  double entered = run::TimeStepLength();
  if (isPointLot(lot)) {
    const CLink* link = lot.GetLink();
    const CDrivingBehavior* behavior = link ? DrivingBehaviorOnLink(*link, sim->vehicleType) : nullptr;
    if (!behavior) {
      internalError("Internal error FahrzeugUnparken: no driving behaviour on the lot's link", __LINE__, __func__);
      return false;
    }
    const double start = lot.GetStartPosition() + kMiddleShare * lot.GetLength() + kStartBeyondMiddleM;
    DepartureLane lane;
    if (!chooseDepartureLane(lot, *record, vehicle, *behavior, start, task, lane)) return false;
    if (!lane.lane) {
      // No lane of the link is open to the vehicle: it stays parked.
      internalError("Internal error FahrzeugUnparken: no lane chosen", __LINE__, __func__);
      return false;
    }
    ApplyLateralShareToLaneWidth(lane.lane->GetWidthFrom(), *sim);
    sim->speed = lot.GetType() == ParkingLotTypeAbstractParkingLot ? 0.0 : connectorStartSpeed(vehicle, lane, start);
    entered = enterLane(vehicle, lane, start, *behavior, task);
    if (entered < 0.0) return false;
  }

  // Bookkeeping of the departure.
  if (chain->lastTrip == 0)
    sim->parking.edit().networkEntryTime = now;
  else
    chain->accumulatedParkingTime += now - chain->arrivalTime;
  assignment::ApplyPathToVehicle(*sim, *path, *destination, type, now, evaluationIntervalAt(lot.GetNetwork(), now));
  sim->routeObject = CNetObjectRef::GetInvalidRef();
  sim->parking.edit().originParkingLot = sim->parkingLot;
  sim->parkingLot = nullptr;
  sim->parking.edit().parkingRoute = nullptr;
  if (!isPointLot(lot)) releaseSpaces(*record, vehicle);
  sim->parking.edit().plannedDwellTime = next->minimumDwellTime;
  sim->dwellTimeRemaining = 0.0;
  record->parked.remove(&vehicle);
  chain->currentTrip = chain->nextTrip;
  chain->nextTrip = kNoTrip;
  decrementOccupied(*record);
  next->departureTime = now;
  if (const CNetwork* network = dynamic_cast<const CNetwork*>(lot.GetNetwork()))
    WriteVehicleInputProtocolRecord(network->GetNetPara(), vehicle.number, now - entered, lot.GetNo(), 0, type, kNoLine,
                                    sim->desiredSpeed);
  return true;
}

void FahrzeugeUnparken(CParkingLot& lot, double now, kernel::TaskSpecificData& task) {
  simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
  if (!record) return;
  while (!record->parked.empty()) {
    kernel::TFahrzeug* head = record->parked.front();
    if (!head->tripData) {
      internalError("Internal error FahrzeugeUnparken: parked vehicle without trip chain", __LINE__, __func__);
      return;
    }
    const TFahrt* next = nextTrip(*head);
    if (!next || !ZUtils::equalsNearOrGreater(now, next->departureTime, kDueToleranceS)) return;
    if (!FahrzeugUnparken(lot, *head, task)) return;
    // A vehicle that starts its chain over may stay at the head, no longer due.
    if (!record->parked.empty() && record->parked.front() == head) {
      const TFahrt* after = nextTrip(*head);
      if (!after || !ZUtils::equalsNearOrGreater(now, after->departureTime, kDueToleranceS)) return;
    }
  }
}

void FahrzeugeUnparken(CNetwork& network, double now, kernel::TaskSpecificData& task) {
  for (CParkingLot& lot : network.GetManager<CParkingLot>()) FahrzeugeUnparken(lot, now, task);
}

void FahrzeugeUnparkenAll() {
  CNetwork* network = GetGlobalNetwork();
  if (!network) return;
  kernel::TaskSpecificData task;
  FahrzeugeUnparken(*network, run::SimulationSecond(), task);
}

bool ParkAtZoneConnectorLots(CNetwork& network, kernel::TaskSpecificData& task) {
  for (CParkingLot& lot : network.GetManager<CParkingLot>()) {
    if (lot.GetType() != ParkingLotTypeZoneConnector) continue;
    simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
    if (!record) continue;
    for (kernel::TFahrzeug* marker : record->laneMarkers) {
      if (!marker) continue;
      // Vehicles moved in this step are still listed where they stood before.
      for (kernel::TFahrzeug* e = marker->previous; e && e->kind != kernel::kKindSentinel; e = e->previous) {
        if (!e->isVehicle() || !e->simVehicle || !e->tripData) continue;
        kernel::TSimFahrzeug& sim = *e->simVehicle;
        if (!(e->position > marker->position) || e->tripData->currentTrip == kNoTrip ||
            sim.parkingDestination != &lot || sim.exitPosition >= 0.0)
          continue;
        if (!FahrzeugParken(lot, *e, false)) return false;
        kernel::AussetzAnmeldung(e, marker->position, task.spareChain());
      }
    }
  }
  return true;
}

kernel::TFahrzeug* NeuerFahrzeugInParkplatzSetzen(CParkingLot& lot, int32_t number, CVehicleType* type,
                                                  TFahrtkette* chain) {
  if (!chain) {
    internalError("Internal error NeuerFahrzeugInParkplatzSetzen: no trip chain", __LINE__, __func__);
    return nullptr;
  }
  simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
  kernel::TFahrzeug* vehicle =
      record ? kernel::CreateSimulationVehicle(type, type ? type->GetCategory() : VehicleCategoryCar, number) : nullptr;
  if (!vehicle || !vehicle->simVehicle) {
    if (vehicle) kernel::VehicleLifetimeManager::Freigeben(vehicle, true);
    TripChain_Release(chain);
    return nullptr;
  }
  if (number == 0) {
    if (chain->vehicleNumber != 0)
      internalError("Internal error NeuerFahrzeugInParkplatzSetzen: trip chain with a vehicle number", __LINE__, __func__);
    chain->vehicleNumber = vehicle->number;
  } else if (chain->vehicleNumber != number) {
    internalError("Internal error NeuerFahrzeugInParkplatzSetzen: trip chain of another vehicle", __LINE__, __func__);
  }
  kernel::VehicleSamplingContext sampling = SamplingContextOf(*record);
  kernel::SampleVehicleAttributes(*vehicle, sampling, lot.GetDesSpeedDistrForVehicleType(type));
  kernel::SampleOccupancy(*vehicle, sampling);
  kernel::SampleVehicleColors(*vehicle, record->colourGenerator);
  const CLink* link = lot.GetLink();
  if (const CDrivingBehavior* behavior = link ? DrivingBehaviorOnLink(*link, type) : nullptr)
    BestimmeInitialenYAnteilFuerFahrzeug(*behavior, record->lateralGenerator, *vehicle->simVehicle);
  vehicle->tripData = chain;
  if (CNetwork* network = GetGlobalNetwork()) vehicle->AddVehicleToNetwork(*network, true);
  if (!FahrzeugParken(lot, *vehicle, true)) {
    record->parked.remove(vehicle);
    vehicle->Unlink();
    kernel::VehicleLifetimeManager::Freigeben(vehicle, true);
    return nullptr;
  }
  return vehicle;
}

CParkingLot* AktuellerParkplatz(const kernel::TFahrzeug& vehicle, const CNetwork& network) {
  return simdata::ParkingLotHoldingVehicle(vehicle, network);
}

uint32_t CountVehiclesDueAtParkingLots(const CNetwork& network) {
  const double now = run::SimulationSecond();
  uint32_t count = 0;
  for (CParkingLot& lot : network.GetManager<CParkingLot>()) {
    const simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
    if (!record) continue;
    for (const kernel::TFahrzeug* v : record->parked) {
      const TFahrt* next = nextTrip(*v);
      if (next && next->departureTime <= now) ++count;
    }
  }
  return count;
}

}  // namespace zolvan::demand
