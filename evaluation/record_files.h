#pragma once
// The vehicle record and the pedestrian record: per recorded step one line
// per vehicle (pedestrian), written by the record writers of the run. The
// files open with the run's other result files and close at its end.
//
// Vehicle record "<net>_<run>.vrec": the vehicles on the links whose
// vehicle-record flag is on, link by link in number order, lane by lane,
// along the lane. Pedestrian record "<net>_<run>.prec": the pedestrians on
// the areas and ramps whose pedestrian-record flag is on, by number. Both
// begin with the result files' common header, then the column line.

#include <cstdint>

class CNetwork;

namespace zolvan::evaluation {

// The record files' extensions, without dot.
inline constexpr const wchar_t* kVehicleRecordExtension = L"vrec";
inline constexpr const wchar_t* kPedestrianRecordExtension = L"prec";

// Opens the record files the evaluation asks for (record active and written
// to file) and makes their writers. False when a file cannot be opened and
// the user does not go on without it: the run must not start.
bool OpenRecordWriters(const CNetwork& network, uint32_t run);
// Every writer records the step that just ended. A write that fails is
// reported once and stops the run.
void WriteRecordSteps();
// Closes the files and puts them in place.
void CloseRecordWriters();

}  // namespace zolvan::evaluation
