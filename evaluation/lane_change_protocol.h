#pragma once
// The lane-change protocol (".spw"): a text result file with the common
// header, a column line and one line per lane change that a vehicle
// completes, with the vehicle and the leaders and followers it leaves and
// meets. Opened at run start when the evaluation configuration asks for it,
// closed at run end.
//
// The vehicle side decides lane changes on several threads at once. Its
// lines of one step are collected under a lock and written when the step
// ends, sorted by time and vehicle number, so the file is the same whatever
// the number of threads.
//
// One protocol per process: only one run is active at a time.

#include "simdata/records/vehicle_calls.h"

#include <cstdint>
#include <cstdio>
#include <string>

class CNetwork;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::evaluation {

inline constexpr const wchar_t* kLaneChangesExtension = L"spw";
inline constexpr const wchar_t* kLaneChangesTitle = L"Fahrstreifenwechselprotokoll";

// A neighbour of a lane change as one group of the line: its number, its
// speed (m/s), the own speed minus its speed (m/s) and the gap to it (m).
// Without neighbour: number 0 and the three values -1. The kernel fills it
// in, so it is the kernel's type.
using LaneChangeNeighbour = kernel::LaneChangeNeighbour;

// Opens the protocol of run `run` when the configuration asks for it and
// writes header and column line; takes the vehicle types of the class filter.
// False only when it is asked for, cannot be created and the user does not
// want to go on without it (the run does not start).
bool InitLaneChangesOutput(const CNetwork& network, uint32_t run);
// Writes the lines still collected, closes an open protocol and puts it in
// place under its name; forgets it and its filter in any case.
void ExitLaneChangesOutput();

// True when the protocol is open, the configuration collects lane changes
// and the current simulation second lies in its time span (both ends
// included).
bool LaneChangesOutputActive();
// True when the lane changes of the vehicle element are written: its link
// collects lane-change data and the vehicle passes the configuration's filter
// (its type in one of the filter's classes, its number in the number list, or
// every vehicle). An element without run-time record or lane is reported as
// an internal error and is not written.
bool VehicleInLaneChangesFilter(const kernel::TFahrzeug& vehicle);

// One line: at the current simulation second, vehicle `vehicleNumber` at
// `speed` (m/s) changed on link `link` from lane `lane` to `newLane`, leaving
// `leader` and `follower` and meeting `newLeader` and `newFollower`. Nothing
// happens without open protocol. Safe from parallel tasks; the line is
// written at the end of the step.
void WriteLaneChangesRecord(int32_t vehicleNumber, double speed, uint32_t link, uint32_t lane, uint32_t newLane,
                            const LaneChangeNeighbour& leader, const LaneChangeNeighbour& follower,
                            const LaneChangeNeighbour& newLeader, const LaneChangeNeighbour& newFollower);
// Writes the lines collected so far, sorted by time, then vehicle number.
// Called once the parallel work of a step is done.
void FlushLaneChangesRecords();

// The column line of the 22 translated column names.
void WriteLaneChangesHeader(std::FILE* file);

// The name of the open protocol; empty when none is open.
std::wstring LaneChangesFileName();

}  // namespace zolvan::evaluation
