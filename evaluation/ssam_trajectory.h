#pragma once
// The SSAM trajectory file (".trj", format version 1.04): the trajectories of
// every vehicle of a run in the binary format that conflict-analysis tools
// read. Opened at run start when the evaluation configuration asks for it,
// one time-step record followed by one record per vehicle in every step
// (written with the step's network evaluations, before the structure update
// releases the vehicles that leave), closed at run end.
//
// Layout: a sequence of records, each starting with its one-byte type; all
// multi-byte values little-endian, floats IEEE 754 single precision, integers
// 32-bit signed, no padding.
//   format     (type 0,  6 bytes): type, 'L' (byte order), version 1.04
//   dimensions (type 1, 22 bytes): type, units 1 (metric), scale 1.0, then
//              min x, min y, max x, max y of the network, whole metres
//   time step  (type 2,  5 bytes): type, simulation second
//   vehicle    (type 3, 42 bytes): type, vehicle number, link number, lane
//              number (one byte), front x, front y, rear x, rear y, length,
//              width (m), speed (m/s), acceleration (m/s²)
//
// One file per process: only one run is active at a time. Everything here
// runs on the simulation thread between steps.

#include <cstdint>
#include <string>

class CNetwork;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::evaluation {

inline constexpr const wchar_t* kSsamTrajectoryExtension = L"trj";

inline constexpr std::size_t kSsamFormatRecordBytes = 6;
inline constexpr std::size_t kSsamDimensionsRecordBytes = 22;
inline constexpr std::size_t kSsamTimeStepRecordBytes = 5;
inline constexpr std::size_t kSsamVehicleRecordBytes = 42;

// Opens the file of run `run` when the evaluation configuration asks for it
// and writes the format and dimensions records. False when the run must not
// start: the file cannot be created and the user does not go on without it,
// or the records cannot be written (reported as an error naming the file).
// True otherwise, also when the user goes on without the file.
bool OpenSSAMTrajectoryFile(const CNetwork& network, uint32_t run);
// The time-step record of the step in progress and the record of every
// vehicle that the network performance counts in it (in the network, or
// leaving it in this step), lane by lane in the network's order. A write that
// fails is reported as an error naming the file; the file is then given up
// for the rest of the run and its incomplete content is not put in place.
// False after such a failure, true otherwise (also without open file).
bool write_timestep(const CNetwork& network);
// The vehicle record of `vehicle`; false when no file is open or the write
// fails. An element without run-time record is reported as an internal error.
bool write_vehicle(const kernel::TFahrzeug* vehicle);
// Closes an open file and puts it in place under its name; forgets it in any
// case.
void CloseSSAMTrajectoryFile();
// The name of the open file; empty when none is open.
std::wstring SSAMTrajectoryFileName();

}  // namespace zolvan::evaluation
