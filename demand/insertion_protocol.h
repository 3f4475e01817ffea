#pragma once
// The protocol of inserted vehicles (".fhz"): one text file per run, open
// from run start to run end, with the common result-file header, a column
// line and one line per vehicle that entered the network. Also the hand-over
// of a new vehicle: world positions of its model segments.
//
// One protocol per process: only one run is active at a time.

#include <cstdint>
#include <filesystem>
#include <string>

class CNetPara;
class CNetwork;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::demand {

inline constexpr const wchar_t* kInsertionProtocolExtension = L"fhz";
inline constexpr const wchar_t* kInsertionProtocolTitle = L"Protokoll der eingesetzten Fahrzeuge";

// Opens the protocol when the evaluation configuration asks for it and
// writes header and column line. False only when it is asked for, cannot be
// created and the user does not want to go on without it (the run does not
// start); true otherwise, also when the user goes on without the file.
bool InitVehicleInputProtocolFile(const CNetwork& network, uint32_t run);
// One line when the protocol is open; `line` 0 for vehicles of no line.
void WriteVehicleInputProtocolRecord(const CNetPara& netPara, int32_t vehicleNumber, double time,
                                     uint32_t linkNumber, int32_t laneNumber, uint32_t vehicleTypeNumber,
                                     uint32_t line, double desiredSpeedMps);
// Closes an open protocol and puts it in place under its name; forgets it in
// any case.
void CloseVehicleInputProtocolFile();
// The path of the open protocol; empty when none is open.
std::filesystem::path VehicleInputProtocolPath();

// The world points of the vehicle's model segments on its current lane,
// laid straight behind its front.
void PositionModelSegments(kernel::TFahrzeug& vehicle);

}  // namespace zolvan::demand
