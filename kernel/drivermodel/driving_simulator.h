#pragma once
// DrivingSimulatorInterface: the coupling to a driving simulator, an outside
// program on the same machine in which a person drives up to ten vehicles.
//
// Both sides share one named memory block and two named events. Every time
// step the traffic side publishes its vehicles, the signal-group states and
// the vehicles created, moved and removed in the step (double-buffered by a
// buffer index the traffic side toggles), signals "receiveFromZolvan", waits
// for "sendToZolvan", and takes back the simulator's vehicles (front point,
// heading, speed), its detector calls and its stop request. The simulator's
// vehicles are ordinary lane elements with the external control 4: they do
// not drive themselves, the movement takes over their speed, and the other
// vehicles react to them like to any vehicle.
//
// The coupling is switched on for a run by the environment at run start:
//   ZOLVAN_DRIVING_SIMULATOR=1                   active
//   ZOLVAN_DRIVING_SIMULATOR_VEHICLE_TYPE=<no>   the simulator vehicles' type (default 100)
//   ZOLVAN_DRIVING_SIMULATOR_SUFFIX=<text>       appended to the three shared names, so
//                                                that couplings running side by side stay apart
//   ZOLVAN_DRIVING_SIMULATOR_TIMEOUT=<s>         longest wait for the simulator (default 30 s)
// A simulator that does not answer within the time limit stops the run with
// an error instead of blocking it.
//
// Runs on the user-interface thread inside the time step, outside the
// parallel sections.

#include "platform/os/shared_memory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CNetwork;
class CVehicleType;

namespace zolvan::simdata {
class CLaneSimData;
}

namespace zolvan::kernel {

struct TFahrzeug;

// The shared block and its layout (bytes, little-endian; b = buffer index).
namespace dsi {
inline constexpr std::size_t kSharedMemorySize = 635344;
inline constexpr std::size_t kStatus = 0;             // int; 3 = stop the simulation (simulator)
inline constexpr std::size_t kBufferIndex = 4;        // int, toggled by the traffic side
inline constexpr std::size_t kDetectorCallCount = 2016;
inline constexpr std::size_t kSimulatorVehicleCount = 2020;
inline constexpr std::size_t kVehicleRecordCount = 2024;   // + 4b
inline constexpr std::size_t kSignalGroupCount = 2032;     // + 4b
inline constexpr std::size_t kNewVehicleCount = 2040;      // + 4b
inline constexpr std::size_t kMovedVehicleCount = 2048;    // + 4b
inline constexpr std::size_t kRemovedVehicleCount = 2056;  // + 4b
inline constexpr std::size_t kCountersEnd = 2064;
inline constexpr std::size_t kSimulatorVehicles = 2064;    // 10 x 48
inline constexpr std::size_t kSimulatorVehicleSize = 48;
inline constexpr int32_t kMaxSimulatorVehicles = 10;
inline constexpr std::size_t kDetectorCalls = 2544;        // 100 x 8
inline constexpr std::size_t kDetectorCallSize = 8;
inline constexpr int32_t kMaxDetectorCalls = 100;
inline constexpr std::size_t kVehicleRecords = 3344;       // + 288000 b, 1000 x 288
inline constexpr std::size_t kVehicleRecordSize = 288;
inline constexpr std::size_t kVehicleBufferSize = 288000;
inline constexpr std::size_t kSignalGroupRecords = 579344; // + 12000 b, 1000 x 12
inline constexpr std::size_t kSignalGroupRecordSize = 12;
inline constexpr std::size_t kSignalGroupBufferSize = 12000;
inline constexpr std::size_t kNewVehicles = 603344;        // + 4000 b
inline constexpr std::size_t kNewVehicleTypes = 611344;    // + 4000 b
inline constexpr std::size_t kMovedVehicles = 619344;      // + 4000 b
inline constexpr std::size_t kRemovedVehicles = 627344;    // + 4000 b
inline constexpr std::size_t kListBufferSize = 4000;
inline constexpr int32_t kMaxRecords = 1000;
inline constexpr int32_t kStatusStop = 3;
// Offsets within a simulator vehicle record.
inline constexpr std::size_t kSimX = 0, kSimY = 8, kSimZ = 16, kSimHeading = 24, kSimSpeed = 40;
// Offsets within a vehicle record.
inline constexpr std::size_t kRecNumber = 0, kRecType = 4, kRecModelFile = 8, kRecColour = 108, kRecX = 112,
                             kRecY = 120, kRecZ = 128, kRecHeading = 136, kRecGradient = 144, kRecSpeed = 152,
                             kRecTarget = 160, kRecFollower = 164, kRecLink = 168, kRecLinkName = 172,
                             kRecPosition = 272, kRecLane = 280, kRecIndicator = 284;
inline constexpr std::size_t kTextSize = 99;  // model file and link name, with their terminating zero

inline constexpr char kEventToZolvan[] = "ZOLVAN530_DSI_sendToZolvan";
inline constexpr char kEventFromZolvan[] = "ZOLVAN530_DSI_receiveFromZolvan";
inline constexpr char kSharedMemoryName[] = "ZOLVAN530_DSI_sharedMemory";
}  // namespace dsi

class DrivingSimulatorInterface {
 public:
  static DrivingSimulatorInterface& GetInstance();

  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  uint32_t GetDriverVehicleType() const { return driverVehicleType_; }
  void SetDriverVehicleType(uint32_t number) { driverVehicleType_ = number; }
  // Appended to the shared names; only letters, digits and '_'.
  const std::string& GetNameSuffix() const { return nameSuffix_; }
  void SetNameSuffix(const std::string& suffix) { nameSuffix_ = suffix; }
  // Longest wait for the simulator's answer (s).
  double GetTimeoutSeconds() const { return timeoutSeconds_; }
  void SetTimeoutSeconds(double seconds) { timeoutSeconds_ = seconds; }

  // Takes active flag, vehicle type, name suffix and time limit from the
  // environment (see above); an invalid value is an error message and
  // leaves the coupling off. False when a value is invalid.
  bool ReadSettings();

  // At run start: checks the driver vehicle type and the links, opens the
  // events and the shared block, hands over once and creates the
  // simulator's vehicles. `stop` is called when the simulator asks to stop.
  // True when not active. False, with an error message, when the start
  // cannot go on.
  bool Initialize(CNetwork& network, std::function<void()> stop = {});
  // The exchange of one time step; nothing when not active.
  void ExchangeTimeStep();
  // Closes the events and the shared block and forgets the vehicles.
  void Close();

  // The simulator's vehicle in slot `i`, or null.
  TFahrzeug* GetSimulatorVehicle(int32_t i) const;

 private:
  bool handOver();
  void writeSignalStates(int32_t buffer);
  void UpdateZOLVANVehiclesData(int32_t buffer);
  void applyDetectorCalls();
  void moveSimulatorVehicles();
  int32_t readInt(std::size_t offset) const;
  double readDouble(std::size_t offset) const;
  void writeInt(std::size_t offset, int32_t value);
  void writeDouble(std::size_t offset, double value);
  void writeText(std::size_t offset, const std::string& text);

  bool active_ = false;
  uint32_t driverVehicleType_ = 100;
  std::string nameSuffix_;
  double timeoutSeconds_ = 30.0;
  CNetwork* network_ = nullptr;
  std::function<void()> stop_;
  ZOs::NamedEvent toZolvan_;
  ZOs::NamedEvent fromZolvan_;
  ZOs::SharedMemory memory_;
  std::array<TFahrzeug*, dsi::kMaxSimulatorVehicles> slots_{};
};

// A vehicle of `type` that does not drive itself (external control 4) at
// `position` on `lane`, driving at `speed` (m/s); null when no element can
// be had.
TFahrzeug* InsertNonInteractingVehicleAtLink(CVehicleType& type, double speed, simdata::CLaneSimData& lane,
                                             double position);

}  // namespace zolvan::kernel
