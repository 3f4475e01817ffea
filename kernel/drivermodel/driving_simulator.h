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
#include <vector>

class CLink;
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

// What the simulator sends back in one exchange, read from the shared
// block; counts limited to the slots that exist.
struct SimulatorVehicleState {
  double x = 0.0, y = 0.0, z = 0.0;  // m, the front point
  double heading = 0.0;              // rad, from the x axis
  double speed = 0.0;                // m/s
};
struct SimulatorDetectorCall {
  int32_t detector = 0;
  int32_t controller = 0;
};
struct SimulatorAnswer {
  int32_t status = 0;
  std::vector<SimulatorVehicleState> vehicles;
  std::vector<SimulatorDetectorCall> detectorCalls;
};
// Reads the simulator's part of a shared block of `size` bytes (shorter
// than the block: the missing bytes read as 0).
SimulatorAnswer ReadSimulatorAnswer(const unsigned char* block, std::size_t size);

// The fastest a simulator vehicle may drive, m/s, and the farthest from the
// origin its point may lie, m.
inline constexpr double kMaxSimulatorSpeedMs = 150.0;
inline constexpr double kMaxSimulatorCoordinateM = 1e7;
inline constexpr double kMaxSimulatorHeadingRad = 1e6;
// Empty when the traffic can take the values of simulator vehicle `slot`;
// otherwise why not, naming the value (not finite, a negative speed or one
// above kMaxSimulatorSpeedMs, a coordinate beyond kMaxSimulatorCoordinateM).
std::wstring CheckSimulatorVehicle(int32_t slot, const SimulatorVehicleState& state);

// Where a simulator vehicle's front lies on the network: the link, its
// lane and the position and lateral share on it whose rear point (`length`
// m behind along the heading) agrees best; false when no link holds the
// point within its lanes and 1 m of its height.
struct SimulatorPlace {
  const CLink* link = nullptr;
  uint32_t lane = 0;
  double position = 0.0;  // m
  double lateral = 0.5;   // share of the lane's width
};
bool PlaceSimulatorVehicle(const CNetwork& network, const SimulatorVehicleState& state, double length,
                           SimulatorPlace& place);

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
  // simulator's vehicles where the simulator puts them (a vehicle whose
  // values are refused or lie off the network comes when they can be used).
  // `stop` is called, inside the time step, when the simulator asks to stop
  // or falls silent: it must end the run after the step, not within it.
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
  void applyDetectorCalls(const SimulatorAnswer& answer);
  void moveSimulatorVehicles(const SimulatorAnswer& answer);
  // Posts `problem` for `slot` unless it is what was said last for it;
  // an empty problem clears the slot's last one.
  void reportSlot(int32_t slot, const std::wstring& problem);
  int32_t readInt(std::size_t offset) const;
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
  CVehicleType* driverType_ = nullptr;
  std::size_t startVehicles_ = 0;
  std::array<std::wstring, dsi::kMaxSimulatorVehicles> slotProblems_;
};

// A vehicle of `type` that does not drive itself (external control 4) at
// `position` on `lane`, driving at `speed` (m/s); null when no element can
// be had.
TFahrzeug* InsertNonInteractingVehicleAtLink(CVehicleType& type, double speed, simdata::CLaneSimData& lane,
                                             double position);

}  // namespace zolvan::kernel
