/*
 * Puts vehicles into parking lots, lets them leave when their next trip is due, and keeps the
 * lot's record in step with the vehicle's trip chain. FahrzeugParken is the common entry for new
 * vehicles, for arrivals at zone connectors and for chains that start over. It moves the chain to
 * its parked state, in which currentTrip is kNoTrip and lastTrip and nextTrip stand on either side
 * of the stay. It then files the vehicle in the lot's parked list by departure time.
 * FahrzeugeUnparken relies on that order and looks at the head of the list alone, so a departure
 * time must be final before the vehicle is inserted.
 */
#include "demand/parking.h"

#include "demand/demand.h"
#include "demand/trip_chain.h"
#include "demand/vehicle_insertion.h"
#include "kernel/drivermodel/driver_model_data.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/records/task_specific_data.h"
#include "kernel/records/vehicle_lifetime.h"
#include "platform/netmodel/link.h"
#include "kernel/step/abort_flag.h"
#include "kernel/step/clock.h"
#include "kernel/step/fahren_services.h"
#include "kernel/step/struktur.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/post_assert.h"
#include "simdata/lane_sim_data.h"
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

void internalError(const std::string& text, int line, const char* signature) {
  ZUtils::PostAssertWithMessage(text, kModule, line, signature);
}

// Null stands for a vehicle without a chain or without a further trip; the list order and the due
// tests both treat it as "never departs".
const TFahrt* nextTrip(const kernel::TFahrzeug& vehicle) {
  return vehicle.tripData ? vehicle.tripData->trip(vehicle.tripData->nextTrip) : nullptr;
}

// Real parking spaces are the one type where vehicles hold numbered spaces. For the other types
// there is nothing in spaceOccupants to release.
bool isPointLot(const CParkingLot& lot) { return lot.GetType() != ParkingLotTypeRealParkingSpace; }

void decrementOccupied(simdata::CParkingLotSimData& record) {
  if (record.occupiedCount > 0) --record.occupiedCount;
}

// From the vehicle's last space downwards, the spaces it holds become free,
// up to the first one it does not hold.
void releaseSpaces(simdata::CParkingLotSimData& record, kernel::TFahrzeug& vehicle) {
  kernel::TSimFahrzeug& sim = *vehicle.simVehicle;
  // A negative index means that no space is held, so there is no place to start from and nothing
  // is freed.
  if (sim.reservedParkingSpace < 0) {
    internalError("Internal error FahrzeugUnparken: no real parking space index", __LINE__, __func__);
    return;
  }
  // A vehicle longer than one space holds several in a row, and only the highest index is stored.
  // With index 7 and spaces 5 to 7 held, the loop clears 7, 6 and 5 and stops at 4, which has
  // another occupant or none.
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
  // The search cannot run off the end: the tail has no next trip or departs after t, so it matches
  // at the latest. With departures 100, 200, 200, 300 a newcomer at 200 goes in front of both
  // 200s, while a newcomer at 300 was already appended above.
  auto it = std::find_if(parked.begin(), parked.end(), [t](const kernel::TFahrzeug* v) {
    const TFahrt* n = nextTrip(*v);
    return !n || n->departureTime >= t;
  });
  parked.insert(it, &vehicle);
}

// Takes a vehicle that found no path from the lot out of the simulation.
void removeWithoutPath(CParkingLot& lot, simdata::CParkingLotSimData& record, kernel::TFahrzeug& vehicle) {
  // The parked list and the space table hold plain pointers to the vehicle, so both must let go of
  // it, and it must be unlinked, before it is given up in the last step. The current lot is copied
  // to the origin lot before it is cleared.
  kernel::TSimFahrzeug& sim = *vehicle.simVehicle;
  record.parked.remove(&vehicle);
  sim.originParkingLot = sim.parkingLot;
  sim.parkingLot = nullptr;
  decrementOccupied(record);
  if (!isPointLot(lot)) releaseSpaces(record, vehicle);
  vehicle.Unlink();
  kernel::VehicleLifetimeManager::Freigeben(&vehicle, true);
}

// Whether some lot of the zone is a reachable destination from the lot;
// writes the warning when the lot has no paths at all.
bool parkingLotHasPathToZone(const CParkingLot& lot, uint32_t zone) {
  // Pending: dynamic assignment (the lot's path set and its destination records)
  char text[160];
  std::snprintf(text, sizeof text, "No path could be found from parking lot %" PRIu32 " to zone %" PRIu32
                ". Please check your routes.", lot.GetNo(), zone);
  kernel::writeRuntimeWarningText(text);
  return false;
}

}  // namespace

int32_t DetermineUnoccupiedRealParkingSpace(CParkingLot& lot) {
  if (lot.GetType() != ParkingLotTypeRealParkingSpace)
    internalError("Internal error: DetermineUnoccupiedRealParkingSpace: wrong parking lot type", __LINE__, __func__);
  simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
  if (!record) return -1;
  // Picks at random among the free spaces by collecting their indexes first. The result is the
  // index of a space, or -1 when the lot has no record or is full. Nothing is reserved here; the
  // caller enters the vehicle in spaceOccupants.
  std::vector<int32_t> free;
  for (std::size_t i = 0; i < record->spaceOccupants.size(); ++i)
    if (!record->spaceOccupants[i]) free.push_back(static_cast<int32_t>(i));
  if (free.empty()) return -1;
  // A single free space is returned without a draw, so the generator advances only when there is a
  // real choice.
  if (free.size() == 1) return free.front();
  const double r = record->spaceGenerator.GetRandomDouble();
  // With 5 free spaces and r = 0.5, floor(2.5) = 2 selects the third free one. The range test
  // keeps the index inside the list; a value outside it falls through to the last free space.
  if (r >= 0.0 && r < 1.0) return free[static_cast<std::size_t>(std::floor(r * static_cast<double>(free.size())))];
  return free.back();
}

// With `placed` true the vehicle is set into the lot directly; with false it has driven there and
// ends its current trip. False is returned when the lot or the vehicle has no run-time record, or
// when the run is aborted during placing, which happens before the vehicle reaches the parked
// list.
bool FahrzeugParken(CParkingLot& lot, kernel::TFahrzeug& vehicle, bool placed) {
  simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
  kernel::TSimFahrzeug* sim = vehicle.simVehicle;
  if (!record || !sim) return false;
  TFahrtkette* chain = vehicle.tripData;
  if (!chain) internalError("Internal error FahrzeugParken: vehicle without trip chain", __LINE__, __func__);
  const double now = run::SimulationSecond();

  sim->parkingLot = &lot;
  if (chain) {
    if (placed) {
      sim->originParkingLot = &lot;
      chain->arrivalTime = 0.0;
    } else {
      chain->arrivalTime = now;
    }
    // Both neighbours are derived from currentTrip, so it may be cleared only afterwards. Leaving
    // trip 2 of a chain that has a trip 3 gives lastTrip 2 and nextTrip 3; without a trip 3,
    // nextTrip becomes kNoTrip.
    chain->lastTrip = chain->currentTrip;
    chain->nextTrip = chain->trip(chain->currentTrip + 1) && chain->currentTrip != kNoTrip ? chain->currentTrip + 1
                                                                                           : kNoTrip;
    chain->currentTrip = kNoTrip;
  }
  TFahrt* next = chain ? chain->trip(chain->nextTrip) : nullptr;
  // Zone 0 stands for "no destination"; FahrzeugUnparken tests the trip for the same value.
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
      // The position is the far end of the space, hence the + 1: with a lot start of 10, a space
      // length of 5 and space 2, it is 10 + 5 x 3 = 25. It must be set before the vehicle is
      // sorted into the lane below.
      vehicle.position = lot.GetStartPosition() + lot.GetSpaceLength() * (space + 1);
      sim->reservedParkingSpace = space;
      // The previous values are set to those of a vehicle at rest, with the previous position
      // equal to the current one, so that no movement appears to lie behind it.
      sim->acceleration = 0.0;
      sim->previousSpeed = 0.0;
      sim->previousAcceleration = 0.0;
      sim->previousPosition = vehicle.position;
      sim->networkEntryTime = now;
      const CLane* lane = lot.GetLane();
      if (auto* laneRecord = lane ? lane->GetSimDataAs<simdata::CLaneSimData>() : nullptr)
        laneRecord->InsertSorted(&vehicle);
      if (run::AbortFlag() == 1) return false;
      PositionModelSegments(vehicle);
      sim->parkingDestination = &lot;
      sim->stopState = kStopStateHalted;
      sim->desiredSpeed = 0.0;
      if (sim->vehicleType && sim->vehicleType->UsesExternalDriverModel()) kernel::CreateDriverInDriverModel(vehicle);
      // Pending: external emission model (announcing a vehicle created in a lot)
    }
  } else if (!placed) {
    // Pending: dynamic assignment (route statistics and the travel time of the current path)
    const bool chainEnds = !next;
    // A vehicle that has finished its chain takes up capacity but is not put into the parked list,
    // so the departure sweep and AktuellerParkplatz do not find it.
    if (chain && !chain->keepParked && chainEnds) {
      ++record->occupiedCount;
      return true;
    }
    // A negative value means that no exit position is set; ParkAtZoneConnectorLots accepts only
    // vehicles in that state.
    if (isPointLot(lot)) sim->exitPosition = -1.0;
  }

  double t = next ? next->departureTime : 0.0;
  const TFahrt* last = chain ? chain->trip(chain->lastTrip) : nullptr;
  if (next && last) {
    const double m = last->minimumDwellTime;
    // The last trip's minimum dwell time can push the departure back. With arrival 500, departure
    // 520 and a minimum of 60 the stay would be 20, so the departure becomes 560; a departure at
    // 700 stays. The new time is written into the trip because the list order and the due test
    // read it there.
    if (chain->arrivalTime > t || t - chain->arrivalTime < m) {
      t = chain->arrivalTime + m;
      next->departureTime = t;
    }
  }
  if (lot.GetType() == ParkingLotTypeRealParkingSpace && next) {
    sim->plannedDwellTime = t - now;
    sim->dwellTimeRemaining = sim->plannedDwellTime;
  }
  // This has to follow the shift of the departure above, since the place in the list is found from
  // the trip's departure time.
  insertParked(*record, vehicle, next);
  // Arrivals count in every lot type, placed vehicles only in zone connectors and real parking
  // spaces.
  if (!placed || lot.GetType() == ParkingLotTypeZoneConnector || lot.GetType() == ParkingLotTypeRealParkingSpace)
    ++record->occupiedCount;
  return true;
}

// True tells the sweep that the vehicle has been dealt with and that it may look at the list
// again; false makes it stop for this lot.
bool FahrzeugUnparken(CParkingLot& lot, kernel::TFahrzeug& vehicle, kernel::TaskSpecificData&) {
  simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
  kernel::TSimFahrzeug* sim = vehicle.simVehicle;
  if (!record || !sim) return false;
  if (!sim->vehicleType) internalError("Internal error FahrzeugUnparken: vehicle without vehicle type", __LINE__, __func__);
  TFahrtkette* chain = vehicle.tripData;
  TFahrt* next = chain ? chain->trip(chain->nextTrip) : nullptr;
  if (!next) return false;
  const double now = run::SimulationSecond();

  if (next->destinationZone != 0) {
    if (!parkingLotHasPathToZone(lot, next->destinationZone)) {
      // Pending: dynamic assignment (registering the zone as a wanted destination of the lot's paths)
      removeWithoutPath(lot, *record, vehicle);
      return true;
    }
    // Pending: dynamic assignment (destination lot, path and the departure onto a lane)
    return false;
  }

  // No destination zone: the chain starts over from its first trip.
  // Pending: dynamic assignment (a vehicle on a fixed path leaves along it)
  next->departureTime = now + kRestartDelayS;
  // FahrzeugParken takes this index as the trip just ended, so after the call below lastTrip is 0
  // and nextTrip is 1 if the chain has such a trip.
  chain->currentTrip = 0;
  if (isPointLot(lot)) {
    // FahrzeugParken inserts the vehicle again, so the old entry must go first or it would be
    // listed twice.
    record->parked.remove(&vehicle);
    FahrzeugParken(lot, vehicle, true);
  }
  return true;
}

// Works through the parked list from the front and ends at the first vehicle that is not due,
// since those behind it depart no earlier or not at all. The head is read anew in each round
// because FahrzeugUnparken changes the list.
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
        // The vehicle must have passed the marker, be on a trip, be heading for this very lot and
        // have no exit position. FahrzeugParken clears currentTrip, so a vehicle parked here fails
        // this test if another marker leads to it again.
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

// Takes over the chain: it is released when no vehicle can be created, and otherwise attached to
// the vehicle. Null is returned on failure, so the caller must not use the chain afterwards.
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
  // With number 0 the chain receives the number of the new vehicle. Otherwise the chain must
  // already carry the requested number, so that both agree.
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
  // The chain must be attached before the call below, which reads it for the next trip, the
  // destination zone and the place in the parked list.
  vehicle->tripData = chain;
  if (!FahrzeugParken(lot, *vehicle, true)) {
    // Parking may have failed before the vehicle was listed; the removal then finds nothing and
    // does no harm.
    record->parked.remove(vehicle);
    vehicle->Unlink();
    kernel::VehicleLifetimeManager::Freigeben(vehicle, true);
    return nullptr;
  }
  return vehicle;
}

// Finds the lot by searching the parked lists, so the cost grows with the number of parked
// vehicles. A vehicle on a trip is ruled out first; null also comes back for a parked vehicle that
// is in no list.
CParkingLot* AktuellerParkplatz(const kernel::TFahrzeug& vehicle, const CNetwork& network) {
  if (!vehicle.tripData || vehicle.tripData->currentTrip != kNoTrip) return nullptr;
  for (CParkingLot& lot : network.GetManager<CParkingLot>()) {
    const simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
    if (record && std::find(record->parked.begin(), record->parked.end(), &vehicle) != record->parked.end())
      return &lot;
  }
  return nullptr;
}

uint32_t CountVehiclesDueAtParkingLots(const CNetwork& network) {
  const double now = run::SimulationSecond();
  uint32_t count = 0;
  for (CParkingLot& lot : network.GetManager<CParkingLot>()) {
    const simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
    if (!record) continue;
    for (const kernel::TFahrzeug* v : record->parked) {
      const TFahrt* next = nextTrip(*v);
      // The comparison is exact, without the tolerance of the departure sweep: at second 100 a
      // departure at 100.005 is not counted.
      if (next && next->departureTime <= now) ++count;
    }
  }
  return count;
}

}  // namespace zolvan::demand
