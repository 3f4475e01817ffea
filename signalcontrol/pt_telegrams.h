#pragma once
// Public-transport telegrams: a calling point reports the buses and trams
// that pass it (line, course, route, priority, length, schedule deviation,
// occupancy) so that a controller can give them priority. Telegrams are made
// during detector measurement, sent with the controller records and dropped
// one second after their generation.

#include "simdata/detector_sim_data.h"

#include <cstdint>
#include <forward_list>

class CNetworkBase;

namespace zolvan::signalcontrol {

// This step's telegrams of a calling point, newest first in its list; the
// counts of the state grow by one per telegram, and a calling point with a
// sound file is heard once per telegram.
void erzeuge_oev_telegramme(simdata::TSDMDet& state);

// A telegram of the network with its default values ("new PT telegram"),
// filled in by its calling point; name kept from the design.
simdata::TOEVTelegramm NeuesOEVTelegramm(const CNetworkBase& network);
// Frees a calling point's telegram list.
void DeletePTTelegramList(std::forward_list<simdata::TOEVTelegramm>& list);

// Seconds a vehicle is behind schedule (negative: ahead), truncated toward
// zero: the deviation at its last stop plus the time since it left it minus
// the share of the scheduled running time the distance covered since
// stands for. `stopDistanceM` is the distance from the last to the next stop;
// when it is not positive the deviation at the stop is returned unchanged.
int32_t ScheduleDeviation(int32_t deviationAtStopS, double now, double departureFromStop, double coveredM,
                          double stopDistanceM, double scheduledRunningTimeS);
// The schedule deviation of the vehicle of `crossing` at simulation second
// `now`; the deviation at its last stop when either stop is unknown.
int32_t compute_schedule_deviation(const simdata::DetectorCrossing& crossing, double now);

// Drops at every calling point the telegrams older than one second; a list
// that becomes empty resets the request of its state.
void DeleteOldPTTelegrams(simdata::DetectorStateMap& states, double now);

}  // namespace zolvan::signalcontrol
