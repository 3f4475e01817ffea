#pragma once
// The animation recorder: while its switch is on (CANIRecorderManager), a
// run writes every animation recording of the network that is switched on
// into its ".ani" file. The file holds, for every whole simulation second
// after a completed step, one data block per vehicle in a lane (appearance
// as a key-frame index, lane, position, speed, acceleration, lateral
// position, type, interaction state, the reference points of its model's
// segments, turning indicators, standstill time, stop state) and one per
// signal head (its state); the appearances (model and colours) are kept in
// key-frame tables that are written anew whenever a new appearance turns up.
// The byte layout is documented in platform/opcore/ani_records.h, beside the
// code that writes and reads each record.
//
// A file is written under a temporary name and put in place under its own
// name when the run ends, so an interrupted run never leaves a half-written
// file where a complete one was. Everything here runs on the simulation
// thread between steps.

#include <string>
#include <vector>

class CNetwork;

namespace zolvan::evaluation {

// Names of the plain attributes a vehicle block carries, in block order
// after its key-frame index.
inline constexpr const char* kAniVehicleLane = "lane";
inline constexpr const char* kAniVehiclePosition = "pos";
inline constexpr const char* kAniVehicleSpeed = "speed";  // m/s
inline constexpr const char* kAniVehicleAcceleration = "acceleration";
inline constexpr const char* kAniVehicleLateralPosition = "lateralPos";
inline constexpr const char* kAniVehicleType = "vehicleType";
inline constexpr const char* kAniVehicleInteractionState = "interactionState";
inline constexpr const char* kAniVehiclePTLine = "ptLine";
inline constexpr const char* kAniSignalHeadState = "state";

// Opens the files of the network's switched-on recordings when the switch
// is on. False when a file cannot be created (reported as an error naming
// it); the run must not start then. True otherwise, also when nothing is
// recorded.
bool OpenAnimationRecordings(const CNetwork& network);
// Records the state after the step just completed, at whole seconds only.
// A write that fails is reported as an error naming the file, which is then
// given up for the rest of the run.
void RecordAnimationStep(const CNetwork& network);
// Writes the indexes, closes the files and puts them in place.
void CloseAnimationRecordings();
// The start that opened the recordings never ran: closes and removes them
// without putting them in place, so a recording of an earlier run stays.
void AbandonAnimationRecordings();
// The files being written (final names), for tests.
std::vector<std::string> AnimationRecordingFiles();

}  // namespace zolvan::evaluation
