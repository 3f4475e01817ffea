#pragma once
// The detector values a controller reads at its switching instants and the
// impulse-memory resets it answers with: per detector state of the
// controller its pulses, counts, gaps, occupancy and latest vehicle, and the
// public-transport telegrams of every calling point.

#include <cstdint>

class CNetwork;

namespace zolvan::signalcontrol {

class CSignalControllerSimData;

// While one lives, the exchanges below take the detector states of
// `network` found once, not by a search through the run's handlers per
// controller (the handlers stay the same during a controller pass). Only
// when `network` is the global network; one at a time.
class DetectorStatesOfControllerPass {
 public:
  explicit DetectorStatesOfControllerPass(CNetwork& network);
  ~DetectorStatesOfControllerPass();
  DetectorStatesOfControllerPass(const DetectorStatesOfControllerPass&) = delete;
  DetectorStatesOfControllerPass& operator=(const DetectorStatesOfControllerPass&) = delete;
};

// Sends the detector records of `record`'s controller (with the detector
// names at the controller's start). Stops when the abort flag is set.
void SendDetectorRecords(CSignalControllerSimData& record, bool withNames);
// Reads from a library whether it cleared the impulse memory of each of its
// detector states; false (after the error) when the library does not answer.
bool ReadDetectorRecordsFromLibrary(CSignalControllerSimData& record);
// A program's record 3011 for port `number`: value 0 clears the impulse
// memory; any other value or an unknown port is an error that stops the run.
bool ApplyProgramImpulseMemory(CSignalControllerSimData& record, int32_t number, int32_t value);

}  // namespace zolvan::signalcontrol
