#pragma once
// The commands the C2X application sends, one per frame. Each travels as a
// pointer to the polymorphic base C2X::CommandBaseZolvan: class id 0, the
// command's export key (its class name, at most 127 characters), the class
// preamble (tracking flag 1, version 0), object id 0 (only when tracked),
// the base part's preamble (tracking 0, version 0; the base has no members),
// then the command's members in order. A reader takes a tracking flag of 0
// too and then expects no object id.
//
// Only the eighteen export keys below are known: any other name is refused
// as an unregistered class, and so is the null pointer (class id -1).

#include "interfaces/c2x/records.h"

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace zolvan::c2x {

// Ends the application's commands of one time step; answered by the continue flag.
struct OperationsFinishedCommand {};
// Answered by the static network data.
struct InitFromZolvanCommand {};
// Answered by the state of the current time step.
struct InitTimestepFromZolvanCommand {};
// Answered by the number of the driving behaviour that vehicles of the class follow on the link.
struct GetDrivingBehaviorCommand {
  std::int32_t link = 0;
  std::int32_t vehicleClass = 0;
};
// Answered by the lane number of the vehicle.
struct GetLaneIndexCommand {
  std::int32_t vehicle = 0;
};
// Answered by the number of the vehicle's leader (0 none).
struct GetLeadingVehicleIDCommand {
  std::int32_t vehicle = 0;
};
// Answered by the number of the vehicle's follower (0 none).
struct GetTrailingVehicleIDCommand {
  std::int32_t vehicle = 0;
};
struct SetAccelerationCommand {
  std::int32_t vehicle = 0;
  double acceleration = 0.0;  // m/s²
};
struct SetColorCommand {
  std::int32_t vehicle = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};
struct SetCurrentRouteCommand {
  std::int32_t vehicle = 0;
  std::int32_t route = 0;
};
struct SetDesiredLaneIndexCommand {
  std::int32_t vehicle = 0;
  std::int32_t lane = 0;
};
struct SetDesiredSafetyDistanceCommand {
  std::int32_t vehicle = 0;
  double distance = 0.0;  // m
};
struct SetDesiredSpeedCommand {
  std::int32_t vehicle = 0;
  double speed = 0.0;  // m/s
};
struct SetDesiredSpeedDistributionForSpeedDecisionCommand {
  std::int32_t decision = 0;
  std::int32_t vehicleClass = 0;
  std::int32_t distribution = 0;
};
struct SetSpeedCommand {
  std::int32_t vehicle = 0;
  double speed = 0.0;  // m/s
};
struct SetSpeedDistributionCommand {
  std::int32_t vehicle = 0;
  std::int32_t distribution = 0;
};
struct SetVehicleTypeCommand {
  std::int32_t vehicle = 0;
  std::int32_t vehicleType = 0;
};
struct SetDrivingBehaviorParSetCommand {
  ZOLVANStructs::DrivingBehaviorParSet parameters;
};

using Command =
    std::variant<OperationsFinishedCommand, InitFromZolvanCommand, InitTimestepFromZolvanCommand,
                 GetDrivingBehaviorCommand, GetLaneIndexCommand, GetLeadingVehicleIDCommand,
                 GetTrailingVehicleIDCommand, SetAccelerationCommand, SetColorCommand, SetCurrentRouteCommand,
                 SetDesiredLaneIndexCommand, SetDesiredSafetyDistanceCommand, SetDesiredSpeedCommand,
                 SetDesiredSpeedDistributionForSpeedDecisionCommand, SetSpeedCommand, SetSpeedDistributionCommand,
                 SetVehicleTypeCommand, SetDrivingBehaviorParSetCommand>;

// The export key of the command (its class name).
std::string_view ExportKey(const Command& command);

// The body of one command frame.
std::vector<unsigned char> EncodeCommand(const Command& command);
// The command of a body. ArchiveError when the body is not exactly one
// command of a known class.
Command DecodeCommand(const std::vector<unsigned char>& body);
Command DecodeCommand(const unsigned char* data, std::size_t size);

}  // namespace zolvan::c2x
