#pragma once
// CSignalControllerSimData: the run-time record of one signal controller. It
// holds what the coupling to the controller's library or program needs
// between two controller steps: the cycle second, the intergreen matrix the
// program reported, the switching frequency, the library and its entry
// points, the records the program returned that the simulation does not
// interpret itself, the coupling values set for the next step, and per
// signal group the state the controller pass established and its timing.
// Created by the signalization handler at run start, never copied.

#include "interfaces/signal_controller_interface.h"
#include "platform/os/dynamic_library.h"
#include "signalcontrol/signal_states.h"
#include "signalcontrol/signalization_state.h"

#include <array>
#include <cstdint>
#include <forward_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CSignalController;
class CSignalGroup;

namespace zolvan::signalcontrol {

inline constexpr int32_t kIntergreenSize = 301;  // rows and columns, index = 1-based group position
inline constexpr int32_t kIntergreenUsed = 100;  // positions below this are read and written
inline constexpr double kNoIntergreen = -999.0;

// Intergreen times in s: row = clearing group's position, column = entering
// group's (1-based). Only the cells up to the controller's group count are
// stored; a cell never written reads as kNoIntergreen below kIntergreenUsed
// and 0 from there to kIntergreenSize, so a controller with a few groups
// does not carry the whole matrix.
class IntergreenMatrix {
 public:
  explicit IntergreenMatrix(std::size_t groupCount = 0);
  double At(std::size_t row, std::size_t column) const;
  // Grows the stored square when a position beyond it is written; cells at
  // or beyond kIntergreenUsed are not stored.
  void Set(std::size_t row, std::size_t column, double seconds);

 private:
  std::size_t side_ = 0;
  std::vector<double> cells_;  // side_ x side_, row by row
};

// One record the program returned that the simulation keeps for others.
struct ScRecord {
  int32_t type = 0;
  int32_t number = 0;
  int32_t value = 0;
};

// The controller pass's view of one signal group, in the controller's group
// order.
struct SignalGroupControl {
  CSignalGroup* group = nullptr;
  int32_t actualState = kStateOff;   // what the last controller pass established
  int32_t desiredState = kStateOff;  // what the program asked for
  bool transition = false;           // the simulation inserts red-amber, amber, flashing green
  double timeInState = 1.0;          // s
  double previousDuration = 0.0;     // s, duration of the state before
  // Records 208, 207, 210 and 209 of the program, in this order.
  std::array<double, 4> programValues{};
  double controllerInterval = 1.0;   // s, 1 / switching frequency
};

class CSignalControllerSimData {
 public:
  explicit CSignalControllerSimData(CSignalController& controller);
  CSignalControllerSimData(const CSignalControllerSimData&) = delete;
  CSignalControllerSimData& operator=(const CSignalControllerSimData&) = delete;

  CSignalController& GetController() const { return controller_; }

  double cycleSecond = 0.0;
  // kNoIntergreen where the program defined none.
  IntergreenMatrix intergreen;
  int32_t ddeInstance = 0;  // index of a controller program's channel; 0 for libraries
  ZOs::DynamicLibrary library;
  ControllerSetValueFn setValue = nullptr;
  ControllerGetValueFn getValue = nullptr;
  ControllerExecuteCommandFn executeCommand = nullptr;
  std::string programPath;  // full name of the program file, as loaded
  // A controller program's buffers: the records sent, and its answer.
  TripletBuffer sendBuffer;
  TripletBuffer receiveBuffer;
  std::forward_list<ScRecord> records;  // newest first
  bool checksEnabled = true;
  uint32_t switchingFrequency = 0;  // controller steps per simulation second, as last reported
  double lastSwitchingInstant = 0.0;  // s
  std::vector<SignalGroupControl> groups;

  // The instance started at run start; only started controllers are stepped.
  bool started = false;

  // A library controller: its library is loaded and its entry points known.
  bool IsLibraryController() const { return library.IsOpen() && executeCommand != nullptr; }

  double GetCycleTime() const { return cycleTime_; }
  void SetCycleTime(double seconds) { cycleTime_ = seconds; }
  // Takes the cycle time a controller reported: 0 leaves the one of the
  // network; a value that is not finite, negative or longer than a day is
  // refused, stopping the run with a message that names it. False then.
  bool TakeReportedCycleTime(double seconds);
  // Takes one of a group's program values (minimum times and the like) the
  // controller reported; a value that is not finite or beyond a day is
  // refused as above.
  bool TakeReportedGroupValue(uint32_t group, int32_t record, double value, double& into);
  int32_t GetProgramNumber() const { return programNumber_; }
  void SetProgramNumber(int32_t number) { programNumber_ = number; }

  // Coupling inputs set for the next controller step, by input number.
  const std::map<int32_t, int32_t>& GetExtraInputs() const { return extraInputs_; }
  bool HasExtraInput(int32_t input) const { return extraInputs_.count(input) != 0; }
  // The entry must exist (ask HasExtraInput first); 0 otherwise.
  int32_t GetExtraInput(int32_t input) const;
  void SetExtraInput(int32_t input, int32_t value) { extraInputs_[input] = value; }
  void ClearExtraInputs() { extraInputs_.clear(); }

  // The control view of `group`, or null when it is not one of this
  // controller's groups.
  SignalGroupControl* FindGroup(const CSignalGroup& group);

 private:
  CSignalController& controller_;
  double cycleTime_;
  int32_t programNumber_;
  std::map<int32_t, int32_t> extraInputs_;
};

// The record of `controller`, or null outside a run.
CSignalControllerSimData* SimDataOf(const CSignalController& controller);

}  // namespace zolvan::signalcontrol
