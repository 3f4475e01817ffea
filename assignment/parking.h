#pragma once
// Parking and leaving: a vehicle of a trip chain is parked in a lot (counted
// in its occupancy and listed among its parked vehicles, ordered by the
// departure of its next trip), waits, and leaves when that departure has
// come. Once per step the parked vehicles that are due leave every lot.

#include <cstdint>

class CNetwork;
class CParkingLot;
class CVehicleType;
struct TWeg;

namespace zolvan::kernel {
struct TFahrzeug;
class TaskSpecificData;
}  // namespace zolvan::kernel

namespace zolvan::demand {

struct TFahrtkette;

// A free real space of the lot chosen at random with the lot's space
// stream (one draw when more than one is free); -1 when none is free.
int32_t DetermineUnoccupiedRealParkingSpace(CParkingLot& lot);

// Parks the vehicle in the lot. `placed`: the vehicle is created in the lot
// or starts its chain over; false: it arrives by driving. A vehicle that ends
// its chain here is only counted (its caller removes it). False when the run
// was aborted.
bool FahrzeugParken(CParkingLot& lot, kernel::TFahrzeug& vehicle, bool placed);

// Lets the vehicle leave the lot for its next trip. True when the vehicle
// was dealt with (left, parked again or released); false when it stays
// parked for now.
bool FahrzeugUnparken(CParkingLot& lot, kernel::TFahrzeug& vehicle, kernel::TaskSpecificData& task);

// Takes a vehicle whose next destination is its own lot out of the lot's
// bookkeeping: no route or path, its next trip becomes its current one, the
// occupied count goes down, and it dwells the trip's minimum dwell time.
void FahrzeugUnparken_RemoveFromParkLot(CParkingLot& lot, kernel::TFahrzeug& vehicle);

// One of the run's paths from `origin` to `destination` for `vehicleType`,
// drawn by the paths' cumulative shares with the origin's space stream
// ("ParkpWegNachParkpNr", lot path to lot number); null when none reaches
// the draw, when there are none, or while the run aborts.
TWeg* ParkpWegNachParkpNr(CParkingLot& origin, const CParkingLot& destination, uint32_t vehicleType);

// Whether some lot of `zone` is a reachable destination from `lot` for the
// vehicle-type set of `vehicleType`. A lot without path set writes the
// runtime warning that no path could be found.
bool ParkingLotHasPathToZone(const CParkingLot& lot, uint32_t zone, uint32_t vehicleType);

// Lets the due vehicles of one lot leave, from the head of its parked list,
// until one cannot (those behind it wait too). Due: `now` is later than the
// departure or within 0.01 s of it.
void FahrzeugeUnparken(CParkingLot& lot, double now, kernel::TaskSpecificData& task);
// The same for every lot of the network in manager order.
void FahrzeugeUnparken(CNetwork& network, double now, kernel::TaskSpecificData& task);
// The same for the global network at the clock (the time step's call).
void FahrzeugeUnparkenAll();

// Zone-connector lots: a vehicle on its current trip to the lot whose front
// has passed the lot's element in its lane, and that is not yet registered
// for removal, is parked there and registered for removal at the element.
// False when the run was aborted.
bool ParkAtZoneConnectorLots(CNetwork& network, kernel::TaskSpecificData& task);

// Creates a vehicle of `type` numbered `number` (0: the next free number)
// parked in the lot for `chain`, which it owns from then on: its attributes
// are drawn from the lot's streams as a vehicle input draws them. The chain's
// vehicle number must be `number` (0: it gets the new vehicle's number). Null
// without a chain, outside a run, or when the vehicle cannot be created or
// parked (the chain is released then).
kernel::TFahrzeug* NeuerFahrzeugInParkplatzSetzen(CParkingLot& lot, int32_t number, CVehicleType* type,
                                                  TFahrtkette* chain);

// The lot in whose parked list the vehicle is; null while it drives a trip
// or without a trip chain.
CParkingLot* AktuellerParkplatz(const kernel::TFahrzeug& vehicle, const CNetwork& network);

// Parked vehicles of all lots whose next trip departs at or before the
// current simulation second.
uint32_t CountVehiclesDueAtParkingLots(const CNetwork& network);

}  // namespace zolvan::demand
