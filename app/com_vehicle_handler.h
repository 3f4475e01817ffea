#pragma once
// The run-time face of a simulated vehicle: its values as the automation
// layer shows them, read from (and for the few settable ones written to) the
// kernel's vehicle record. The handler keeps no state of its own; it reads
// whatever record the vehicle's lane element points to at the moment of the
// call. Speeds are km/h here and m/s in the record.

#include <cstdint>
#include <string>
#include <vector>

class CLane;
class CVehicleType;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::app {

// Colours of a vehicle shown by driving state (0xAARRGGBB).
struct VehicleStateColor {
  static constexpr int32_t VehicleDefaultColor = static_cast<int32_t>(0xFFFFFFFFu);
  static constexpr int32_t VehicleInQueueConditionColor = static_cast<int32_t>(0xFF8B4513u);
  static constexpr int32_t VehicleWaitingForLaneChangeColor = static_cast<int32_t>(0xFF800080u);
  static constexpr int32_t VehicleIgnoredPriorityRuleColor = static_cast<int32_t>(0xFFFF00FFu);
  static constexpr int32_t VehicleInPriorityRuleDeadlockColor = static_cast<int32_t>(0xFF000000u);
  static constexpr int32_t VehicleWantsToChangeLaneColor = static_cast<int32_t>(0xFFFFFF00u);
  static constexpr int32_t VehicleIsChangingLaneColor = static_cast<int32_t>(0xFFFFA500u);
  static constexpr int32_t VehicleHasChangedLaneColor = static_cast<int32_t>(0xFF00FFFFu);
  static constexpr int32_t VehicleBrakesForLaneChangeColor = static_cast<int32_t>(0xFF0000FFu);
  static constexpr int32_t VehicleBrakesCooperativelyColor = static_cast<int32_t>(0xFF00008Bu);
  static constexpr int32_t VehicleLossOfAttentionColor = static_cast<int32_t>(0xFF808080u);
  static constexpr int32_t VehicleIgnoresRedSignalColor = static_cast<int32_t>(0xFFFF0000u);
  static constexpr int32_t VehicleBrakesHardColor = static_cast<int32_t>(0xFFFF4500u);
  static constexpr int32_t VehicleBrakesModeratelyColor = static_cast<int32_t>(0xFFFFC0CBu);
};

// The interaction states as the automation layer numbers them.
enum class InteractionState : int32_t {
  Free = 1, CloseUp, Follow, BrakeAX, BrakeBX, BrakeZX, BrakeLC, BrakeCoop, External, Pass, Sleep, Dwell, Count
};

class CVehicleSimDataHandlerImpl {
 public:
  double GetSpeed(const kernel::TFahrzeug& vehicle) const;             // km/h
  void SetSpeed(kernel::TFahrzeug& vehicle, double kmh) const;
  double GetDesiredSpeed(const kernel::TFahrzeug& vehicle) const;      // km/h
  void SetDesiredSpeed(kernel::TFahrzeug& vehicle, double kmh) const;
  double GetAcceleration(const kernel::TFahrzeug& vehicle) const;      // m/s²
  double GetPosition(const kernel::TFahrzeug& vehicle) const;          // m on its link
  double GetLateralPosition(const kernel::TFahrzeug& vehicle) const;   // share of the lane width
  double GetOdometer(const kernel::TFahrzeug& vehicle) const;          // m
  bool IsInNetwork(const kernel::TFahrzeug& vehicle) const;
  // Null when the element is in no lane.
  CLane* GetLane(const kernel::TFahrzeug& vehicle) const;
  InteractionState GetInteractionState(const kernel::TFahrzeug& vehicle) const;
  int32_t GetStateColor(const kernel::TFahrzeug& vehicle) const;
  void GetTurningIndicators(const kernel::TFahrzeug& vehicle, bool& left, bool& right) const;
  CVehicleType* GetVehicleType(const kernel::TFahrzeug& vehicle) const;
};

// The numbers of the vehicles in the network (in a lane), ascending.
std::vector<int32_t> VehicleNumbersInNetwork();

// The attribute `attribute` of the vehicle numbered `number` as text. Throws
// CCOMException for a vehicle that is not in the network or an unknown
// attribute.
std::string VehicleAttValue(int32_t number, const std::string& attribute);
// Sets a settable attribute from its text; throws CCOMException for a
// vehicle that is not in the network, an unknown or read-only attribute and
// a value out of range.
void SetVehicleAttValue(int32_t number, const std::string& attribute, const std::string& value);

}  // namespace zolvan::app
