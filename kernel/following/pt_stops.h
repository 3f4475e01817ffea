#pragma once
// Public-transport vehicles at their stops: whether a line's vehicle halts
// at a stop ahead or skips it, what it does when it halts (the dwell) and
// when it leaves, whether a stop object ahead applies to a vehicle, and the
// waiting-time protocol row of a vehicle that starts again.
//
// A line's vehicle serves the line stops of its route in order; its record
// holds the current one (stopData) with its scheduled departure and the
// stretch of lane in which the vehicle's front must stand to serve it (from
// the emergency-stop position to the internal stop-sign position). Each
// stop is a stop-object element (code 'H') in its lane's list; it applies
// only to the vehicle whose current line stop is at that stop and which
// does not skip it. Everything here reads and writes the vehicle in hand
// only, so it runs in the parallel interaction pass.

#include <cstdint>
#include <vector>

class CPTStop;
class IPTLineStop;

namespace zolvan::kernel {

struct TFahrzeug;
class TaskSpecificData;

// Whether the stop object `stop` (kind 9) applies to `vehicle`, `offset` (m)
// being the distance correction of the search that found it: not while the
// vehicle's odometer is below its pass-through odometer, not unless the
// element shows red or amber (state 1 or 4); a stop sign applies, a
// public-transport stop when the vehicle halts there (oev_fz_haelt_an_hst).
bool StopObjectApplies(const TFahrzeug& stop, double offset, TFahrzeug& vehicle);

// Whether the line vehicle halts at the public-transport stop element
// `stop`, `distance` (m) ahead of its front. Only at the stop of its current
// line stop; always when the line stop may not be skipped or the vehicle
// still dwells; otherwise when somebody alights or boards there (or, with a
// dwell drawn from a distribution, when that dwell exceeds 0.1 s). A
// skippable stop without passengers is skipped once the vehicle is within
// 50 m (less the stop's length) of it: its route moves past the stop and
// the next line stop becomes current (haltepunkt_auslassen).
bool oev_fz_haelt_an_hst(const TFahrzeug& stop, double distance, TFahrzeug& vehicle);

// Records that the vehicle passed its line stop `lineStop` without halting:
// departure delay, last departure, the next line stop with its schedule.
void haltepunkt_auslassen(TFahrzeug& vehicle, const IPTLineStop& lineStop);

// The public-transport stop at which the vehicle element halts (stop state
// 2, at its current line stop, within the stop's stretch, dwell not below
// 0); null for anything else.
const CPTStop* GetPTStopAtVehicle(const TFahrzeug& element);

// The dwell (s) at `lineStop` when it is drawn from the line stop's time
// distribution: the line stop's current wait time, which the run's stop
// handler draws anew each time a vehicle of the line serves or passes the
// stop; 0 without a distribution (or outside a run).
double StopDwellValue(const IPTLineStop& lineStop);

// Driving-state services for line vehicles (installed by the lines'
// run-time handler). ServeLineStop: a standing line vehicle whose front is
// within the stretch of its current line stop halts there; its dwell comes
// from the passengers (or the line stop's distribution), is lengthened by
// the line's slack-time share of the time it is early, and is added to its
// total dwell time. True when it halted. DepartFromStop: the dwell at the
// stop ended: the route moves past the stop, the departure is recorded and
// the next line stop of the route becomes current.
bool ServeLineStop(TFahrzeug& vehicle, TaskSpecificData& task);
void DepartFromStop(TFahrzeug& vehicle);

// One row of the waiting-time protocol for the line vehicle that starts
// again after standing: "%5.0f %5li %5lu %7lu %7.2f %5.0f" with simulation
// time, vehicle number, line number, link number, position (in the
// network's short length unit) and the time it stood (s). Nothing when the
// protocol is not open; one formatted write, so rows of parallel tasks stay
// whole.
void SchreibeOEVHalteDatei(const TFahrzeug& vehicle);

// The walking side of stops where passengers are pedestrians, installed by
// the pedestrian simulation for the run (null members: no such stop).
// boardsOnFoot: whether the stop's passengers board and alight on foot;
// hasPassengerFor: whether a passenger for the line (by number) waits in
// one of the stop's waiting areas.
struct PTStopWalkingSide {
  bool (*boardsOnFoot)(const CPTStop& stop) = nullptr;
  bool (*hasPassengerFor)(const CPTStop& stop, uint32_t line) = nullptr;
};
void SetPTStopWalkingSide(const PTStopWalkingSide& side);
const PTStopWalkingSide& GetPTStopWalkingSide();

// A line vehicle that halted at (or left) a stop whose passengers walk. The
// interaction pass runs in parallel, and the pedestrians of a stop belong to
// no one link, so these events are queued there and handed to the
// pedestrian side in the pedestrian sub-step that follows.
struct PTStopHandOver {
  TFahrzeug* vehicle = nullptr;
  const CPTStop* stop = nullptr;
  const IPTLineStop* lineStop = nullptr;
  bool departs = false;
};
// The events queued since the last call, departures first, then by stop
// number and vehicle number (so the order never depends on the threads).
std::vector<PTStopHandOver> TakePTStopHandOvers();

}  // namespace zolvan::kernel
