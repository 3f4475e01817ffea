#pragma once
// demand/demand.h: the only demand header other folders include. The
// per-step entry points of the traffic demand (vehicle inputs, public
// transport, parking) and what the kernel needs of its trip records.
//
// Demand lies below the assignment: its matrices, trip chains and vehicle
// inputs are data the assignment reads, and demand includes nothing of
// assignment/. What works on the assignment's path sets (parking and leaving
// a lot along a path, the choice of a destination lot, the trip-chain file
// that places its vehicles in the lots) is the assignment's.

class CDrivingBehavior;
class CLink;
class CNetwork;
class CPTLine;
class CPTStop;
class IPTLineStop;

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}

namespace zolvan::kernel {
struct TFahrzeug;
struct TSimFahrzeug;
}  // namespace zolvan::kernel

namespace zolvan::demand {

struct TFahrtkette;  // trip chain ("Fahrtkette") of a vehicle

// Arrivals of every input of type TInput in the current interval, inserted
// as vehicles; for vehicle inputs followed by the public-transport
// departures. May set the abort flag.
template <class TInput>
void calculateTimeGaps();

// The parked vehicles' departures (FahrzeugeUnparkenAll): assignment/parking.h.

// Gives a vehicle's trip record back to the demand's reserves; `trip` becomes null.
void releaseTripRecord(TFahrtkette*& trip);

// True when the trip goes on after parking (continuation flag, or a further
// trip whose first entry is set), so the vehicle is kept for its parking lot.
bool tripContinuesAfterParking(const TFahrtkette* trip);

// How a vehicle is placed in its lane, for the kernel's change of a
// vehicle's type: its lateral share of the free room by the behaviour (one
// draw of `generator` for "any"), that share turned into a fraction of a
// lane `laneWidth` m wide, and its model segments laid straight behind its
// front along its lane.
void BestimmeInitialenYAnteilFuerFahrzeug(const CDrivingBehavior& behavior,
                                          ZUtils::CSimpleRandomNumberGenerator& generator,
                                          kernel::TSimFahrzeug& vehicle);
void ApplyLateralShareToLaneWidth(double laneWidth, kernel::TSimFahrzeug& vehicle);
void PositionModelSegments(kernel::TFahrzeug& vehicle);
// The vehicles of every vehicle input of `network` that arrived but could not
// be placed yet, summed (a count, as a double).
double SumPendingInputVehicles(const CNetwork& network);

// Whether a vehicle input of the link's network lies on `link`.
bool LinkHasVehicleInput(const CLink& link);

// Whether a vehicle type of some relative flow of some vehicle composition of
// the global network is equipped as a car-to-X vehicle or road-side unit.
// False without a global network.
bool AnyVehicleCompositionHasC2XEquipment();

// Gives a line's vehicle the line's route (its run-time link sequence, with
// the line's destination position) and its first line stop with that stop's
// schedule and stretch. The vehicle must carry the line.
void ApplyPTLineRoute(kernel::TFahrzeug& vehicle, const CPTLine& line);
// The line stop of the first element of the vehicle's remaining route
// (from its current element, then the saved route sections) that carries a
// line stop other than `given` (any, when null); null when there is none.
const IPTLineStop* NextPTLineStopOnRoute(const kernel::TFahrzeug& vehicle, const IPTLineStop* given);
// Alighting and boarding of a halted line vehicle at `stop` of `lineStop`:
// trunc(occupancy x alighting share) alight; of the passengers waiting at
// the stop's boarding volumes for its line, as many board as the capacity
// takes. The dwell is the type's clearance time plus the alighting and the
// boarding time (one after the other when the type boards after alighting,
// else the longer of both). Sets the record's occupancy, counters, mean
// waiting time of the boarded and remaining dwell; returns the dwell (s).
double EinUndAussteigen(kernel::TFahrzeug& vehicle, const CPTStop& stop, const IPTLineStop& lineStop);
}  // namespace zolvan::demand
