#pragma once
// Public transport in the demand step: the vehicles of the lines enter at
// their departure times, and passengers arrive at the stops. Right after the
// vehicle inputs, each step: every line whose next departure is due (its
// time less the line's entry time offset lies before the end of the step)
// puts that departure's vehicle on its entry link, one departure per line
// and step; a vehicle that does not fit is tried again in the next step and
// the line's later departures wait behind it. Then every boarding volume
// active at the step draws its arriving passengers, who wait at the stop.
//
// A line's vehicle takes the line's route and its first line stop
// (ApplyPTLineRoute); at each stop passengers alight and board
// (EinUndAussteigen, declared in demand/demand.h with the operations the
// kernel calls).

class CPTLine;

namespace zolvan::demand {

// The per-step work above. Stops at once when the run is aborting.
void OPNV_BearbeiteZufluesse();

// Puts the vehicle of the line's next departure (or the one left waiting)
// into the network; true when it entered. The line must have a run-time
// record with a departure left.
bool fz_eingesetzt_public_transport(CPTLine& line);

}  // namespace zolvan::demand
