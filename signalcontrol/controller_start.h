#pragma once
// Controller start and stop: at run start every active controller gets its
// signal GUI-data library run (it reads the supply files and hands back the
// cycle time and the groups' transition times), then its controller library
// started and initialised; the common switching frequency of all controllers
// is settled. At run end the libraries are ended and unloaded.

#include <cstdint>

class CSignalController;

namespace zolvan::signalcontrol {

// Least common multiple of the active controllers' switching frequencies,
// steps per simulation second; 1 when there is none.
uint32_t GetCommonSwitchingFrequency();
void SetCommonSwitchingFrequency(uint32_t frequency);

// The run-start entry, after the run-time records exist.
void StartSignalControllers();
// `ddeNeeded`: some active controller runs as a separate program.
void StartSignalControllerPrograms(bool startPrograms, bool ddeNeeded);
// First exchange of one controller and its share of the common frequency.
void InitSignalControllerProgram(CSignalController& controller, bool& frequencySeen);
bool StartSignalGUIDll(CSignalController& controller);
bool ReadSignalGUIData(CSignalController& controller);
// The run-end entry: frees the record lists and ends the instances.
void StopSignalControllers();

}  // namespace zolvan::signalcontrol
