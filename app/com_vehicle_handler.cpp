#include "app/com_vehicle_handler.h"

#include "app/com_exception.h"
#include "kernel/lanechange/lane_change_direction.h"
#include "kernel/records/fahrzeug.h"
#include "kernel/records/vehicle_lifetime.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/text_conversion.h"
#include "run/simulati.h"
#include "simdata/lane_sim_data.h"

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <locale>
#include <map>
#include <sstream>

namespace zolvan::app {
namespace {

constexpr double kKmhPerMs = 3.6;
// Seconds a lane-change state stays visible in the state colour.
constexpr double kLaneChangeColourTime = 6.0;
constexpr double kHardBraking = -3.0;      // m/s²
constexpr double kModerateBraking = -1.0;  // m/s²
constexpr int32_t kRegimeBrakeLaneChange = 6;
constexpr int32_t kRegimeBrakeCooperative = 7;
constexpr int32_t kRegimeSleep = 10;
constexpr int32_t kRegimeCount = 12;

const kernel::TSimFahrzeug& record(const kernel::TFahrzeug& vehicle) { return *vehicle.simVehicle; }
kernel::TSimFahrzeug& record(kernel::TFahrzeug& vehicle) { return *vehicle.simVehicle; }

std::string formatDouble(double value) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << std::setprecision(std::numeric_limits<double>::max_digits10 - 2) << value;
  return text.str();
}

const char* interactionStateName(InteractionState state) {
  static const char* const names[] = {"Free",     "CloseUp",  "Follow",   "BrakeAX", "BrakeBX", "BrakeZX", "BrakeLC",
                                      "BrakeCoop", "External", "Pass",     "Sleep",   "Dwell",   "Count"};
  return names[static_cast<int32_t>(state) - 1];
}

// The vehicle of the running simulation with that number, in a lane.
kernel::TFahrzeug& requireVehicle(int32_t number) {
  kernel::TFahrzeug* vehicle = run::IsSimulationRunning() ? kernel::FindVehicleByNumber(number) : nullptr;
  if (!vehicle || !vehicle->simVehicle || !vehicle->lane)
    throw CCOMException(ZUtils::Utf8ToWide("The vehicle " + std::to_string(number) + " does not exist."));
  return *vehicle;
}

double parseKmh(const std::string& attribute, const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0.0;
  if (!(in >> value) || !in.eof() || !std::isfinite(value) || value < 0.0)
    throw CCOMException(ZUtils::Utf8ToWide("The attribute " + attribute +
                                           " expects a speed of 0 km/h or more, got \"" + text + "\"."));
  return value;
}

struct VehicleAttribute {
  std::function<std::string(const CVehicleSimDataHandlerImpl&, const kernel::TFahrzeug&)> get;
  // Empty for a read-only attribute.
  std::function<void(const CVehicleSimDataHandlerImpl&, kernel::TFahrzeug&, const std::string&)> set = {};
};

const std::map<std::string, VehicleAttribute>& vehicleAttributes() {
  using H = CVehicleSimDataHandlerImpl;
  using V = kernel::TFahrzeug;
  static const std::map<std::string, VehicleAttribute> attributes = {
      {"no", {[](const H&, const V& v) { return std::to_string(v.number); }}},
      {"speed",
       {[](const H& h, const V& v) { return formatDouble(h.GetSpeed(v)); },
        [](const H& h, V& v, const std::string& text) { h.SetSpeed(v, parseKmh("speed", text)); }}},
      {"desiredSpeed",
       {[](const H& h, const V& v) { return formatDouble(h.GetDesiredSpeed(v)); },
        [](const H& h, V& v, const std::string& text) { h.SetDesiredSpeed(v, parseKmh("desiredSpeed", text)); }}},
      {"acceleration", {[](const H& h, const V& v) { return formatDouble(h.GetAcceleration(v)); }}},
      {"pos", {[](const H& h, const V& v) { return formatDouble(h.GetPosition(v)); }}},
      {"link", {[](const H& h, const V& v) { return std::to_string(h.GetLane(v)->GetLink()->GetNo()); }}},
      {"lane", {[](const H& h, const V& v) { return std::to_string(h.GetLane(v)->GetNumber()); }}},
      {"lateralPos", {[](const H& h, const V& v) { return formatDouble(h.GetLateralPosition(v)); }}},
      {"odometer", {[](const H& h, const V& v) { return formatDouble(h.GetOdometer(v)); }}},
      {"interactionState",
       {[](const H& h, const V& v) { return std::string(interactionStateName(h.GetInteractionState(v))); }}},
      {"stateColor", {[](const H& h, const V& v) { return std::to_string(h.GetStateColor(v)); }}},
      {"turnIndicator",
       {[](const H& h, const V& v) {
         bool left = false;
         bool right = false;
         h.GetTurningIndicators(v, left, right);
         return std::string(left ? "Left" : right ? "Right" : "None");
       }}},
      {"vehicleType",
       {[](const H& h, const V& v) {
         const CVehicleType* type = h.GetVehicleType(v);
         return type ? std::to_string(type->GetNo()) : std::string();
       }}},
  };
  return attributes;
}

const VehicleAttribute& requireAttribute(const std::string& attribute) {
  const auto& attributes = vehicleAttributes();
  const auto it = attributes.find(attribute);
  if (it == attributes.end())
    throw CCOMException(ZUtils::Utf8ToWide("The specified attribute " + attribute + " is unknown."));
  return it->second;
}

}  // namespace

double CVehicleSimDataHandlerImpl::GetSpeed(const kernel::TFahrzeug& vehicle) const {
  return record(vehicle).speed * kKmhPerMs;
}
void CVehicleSimDataHandlerImpl::SetSpeed(kernel::TFahrzeug& vehicle, double kmh) const {
  record(vehicle).speed = kmh / kKmhPerMs;
}
double CVehicleSimDataHandlerImpl::GetDesiredSpeed(const kernel::TFahrzeug& vehicle) const {
  return record(vehicle).desiredSpeed * kKmhPerMs;
}
void CVehicleSimDataHandlerImpl::SetDesiredSpeed(kernel::TFahrzeug& vehicle, double kmh) const {
  record(vehicle).desiredSpeed = kmh / kKmhPerMs;
}
double CVehicleSimDataHandlerImpl::GetAcceleration(const kernel::TFahrzeug& vehicle) const {
  return record(vehicle).acceleration;
}
double CVehicleSimDataHandlerImpl::GetPosition(const kernel::TFahrzeug& vehicle) const { return vehicle.position; }
double CVehicleSimDataHandlerImpl::GetLateralPosition(const kernel::TFahrzeug& vehicle) const {
  return record(vehicle).lateralPosition;
}
double CVehicleSimDataHandlerImpl::GetOdometer(const kernel::TFahrzeug& vehicle) const {
  return record(vehicle).odometer;
}
bool CVehicleSimDataHandlerImpl::IsInNetwork(const kernel::TFahrzeug& vehicle) const { return vehicle.lane != nullptr; }
CLane* CVehicleSimDataHandlerImpl::GetLane(const kernel::TFahrzeug& vehicle) const {
  return vehicle.lane ? vehicle.lane->GetLane() : nullptr;
}

InteractionState CVehicleSimDataHandlerImpl::GetInteractionState(const kernel::TFahrzeug& vehicle) const {
  const int32_t regime = record(vehicle).interactionState;
  return regime >= 0 && regime < kRegimeCount ? static_cast<InteractionState>(regime + 1) : InteractionState::Count;
}

int32_t CVehicleSimDataHandlerImpl::GetStateColor(const kernel::TFahrzeug& vehicle) const {
  using C = VehicleStateColor;
  const kernel::TSimFahrzeug& r = record(vehicle);
  if (!run::IsSimulationRunning()) return r.colours[0];
  const CNetwork* network = GetGlobalNetwork();
  const double now = run::SimulationSecond();
  if (network && !network->GetManager<CQueueCounter>().IsEmpty() && r.inQueue) return C::VehicleInQueueConditionColor;
  if (r.laneChangeWait > kLaneChangeColourTime) return C::VehicleWaitingForLaneChangeColor;
  if (r.odometer < r.priorityPosition) return C::VehicleIgnoredPriorityRuleColor;
  // A deadlock found in the previous step marks the negative time of that step.
  if (std::abs(r.priorityPosition + (now - run::TimeStepLength())) < run::kWholeSecondToleranceS)
    return C::VehicleInPriorityRuleDeadlockColor;
  if (r.laneChange == 0 && kernel::WunschSpwRichtung(vehicle, true) != kernel::kNoLaneChangeWish)
    return C::VehicleWantsToChangeLaneColor;
  if (r.laneChange != 0) return C::VehicleIsChangingLaneColor;
  if (now - r.lastLaneChangeLeft < kLaneChangeColourTime || now - r.lastLaneChangeRight < kLaneChangeColourTime)
    return C::VehicleHasChangedLaneColor;
  if (r.interactionState == kRegimeBrakeLaneChange) return C::VehicleBrakesForLaneChangeColor;
  if (r.interactionState == kRegimeBrakeCooperative) return C::VehicleBrakesCooperativelyColor;
  if (r.interactionState == kRegimeSleep) return C::VehicleLossOfAttentionColor;
  if (r.ignoresRed > 0) return C::VehicleIgnoresRedSignalColor;
  if (r.acceleration <= kHardBraking && r.previousSpeed > 0.0) return C::VehicleBrakesHardColor;
  if (r.acceleration <= kModerateBraking && r.previousSpeed > 0.0) return C::VehicleBrakesModeratelyColor;
  return C::VehicleDefaultColor;
}

void CVehicleSimDataHandlerImpl::GetTurningIndicators(const kernel::TFahrzeug& vehicle, bool& left,
                                                      bool& right) const {
  left = false;
  right = false;
  if (vehicle.kind == kernel::kKindPedestrian || vehicle.kind == kernel::kKindBike || !vehicle.lane) return;
  const kernel::TSimFahrzeug& r = record(vehicle);
  if (r.laneChange != 0) {
    left = r.laneChange > 0;
    right = r.laneChange < 0;
    return;
  }
  const int32_t wish = kernel::WunschSpwRichtung(vehicle, true);
  if (wish != kernel::kNoLaneChangeWish) {
    left = wish == kernel::kLaneChangeWishLeft;
    right = wish == kernel::kLaneChangeWishRight;
    return;
  }
  const CLink* link = GetLane(vehicle)->GetLink();
  if (link && link->IsConnector() && link->GetConnectorDirection() != ConnectorDirectionAll) {
    left = link->GetConnectorDirection() == ConnectorDirectionLeft;
    right = link->GetConnectorDirection() == ConnectorDirectionRight;
    return;
  }
  if (r.lateralPreference == ConnectorDirectionLeft || r.lateralPreference == ConnectorDirectionRight) {
    left = r.lateralPreference == ConnectorDirectionLeft;
    right = r.lateralPreference == ConnectorDirectionRight;
    return;
  }
  left = r.turningIndicator == 1;
  right = r.turningIndicator == -1;
}

CVehicleType* CVehicleSimDataHandlerImpl::GetVehicleType(const kernel::TFahrzeug& vehicle) const {
  return record(vehicle).vehicleType;
}

std::vector<int32_t> VehicleNumbersInNetwork() {
  std::vector<int32_t> numbers;
  if (!run::IsSimulationRunning()) return numbers;
  for (int32_t number : kernel::RegisteredVehicleNumbers()) {
    const kernel::TFahrzeug* vehicle = kernel::FindVehicleByNumber(number);
    if (vehicle && vehicle->simVehicle && vehicle->lane) numbers.push_back(number);
  }
  return numbers;
}

std::string VehicleAttValue(int32_t number, const std::string& attribute) {
  const kernel::TFahrzeug& vehicle = requireVehicle(number);
  return requireAttribute(attribute).get(CVehicleSimDataHandlerImpl(), vehicle);
}

void SetVehicleAttValue(int32_t number, const std::string& attribute, const std::string& value) {
  kernel::TFahrzeug& vehicle = requireVehicle(number);
  const VehicleAttribute& entry = requireAttribute(attribute);
  if (!entry.set) throw CCOMException(ZUtils::Utf8ToWide("The attribute " + attribute + " of a vehicle is read-only."));
  entry.set(CVehicleSimDataHandlerImpl(), vehicle, value);
}

}  // namespace zolvan::app
