/*
 * Encodes a command as a frame body and decodes a body into a command. The variant's index ties
 * the parts together: it selects the class name for writing, and for reading the name is searched
 * to find the index, from which the matching alternative is built. One list of members per command
 * serves both directions, driven by a writing or a reading function object, so the two cannot
 * disagree on the order. A decoded command is returned only when it has used up the whole body.
 */
#include "interfaces/c2x/commands.h"

#include <array>
#include <string>
#include <type_traits>

namespace zolvan::c2x {
namespace {

constexpr std::int16_t kFirstClassId = 0;
constexpr std::int16_t kNullPointerClassId = -1;
constexpr std::uint32_t kFirstObjectId = 0;
constexpr std::size_t kMaxClassNameBytes = 127;

// In the order of the Command variant.
constexpr std::array<std::string_view, std::variant_size_v<Command>> kExportKeys = {
    "OperationsFinishedCommand",
    "InitFromZolvanCommand",
    "InitTimestepFromZolvanCommand",
    "GetDrivingBehaviorCommand",
    "GetLaneIndexCommand",
    "GetLeadingVehicleIDCommand",
    "GetTrailingVehicleIDCommand",
    "SetAccelerationCommand",
    "SetColorCommand",
    "SetCurrentRouteCommand",
    "SetDesiredLaneIndexCommand",
    "SetDesiredSafetyDistanceCommand",
    "SetDesiredSpeedCommand",
    "SetDesiredSpeedDistributionForSpeedDecisionCommand",
    "SetSpeedCommand",
    "SetSpeedDistributionCommand",
    "SetVehicleTypeCommand",
    "SetDrivingBehaviorParSetCommand",
};

struct Writing {
  ArchiveWriter& out;
  void operator()(const std::int32_t& v) { out.I32(v); }
  void operator()(const double& v) { out.Double(v); }
  void operator()(const std::uint8_t& v) { out.U8(v); }
  void operator()(const ZOLVANStructs::DrivingBehaviorParSet& v) { WriteDrivingBehaviorParSet(out, v); }
};

// The parameters are non-const references, so a member of a type without its own overload fails to
// compile here, where Writing might silently convert it to another width.
struct Reading {
  ArchiveReader& in;
  void operator()(std::int32_t& v) { v = in.I32(); }
  void operator()(double& v) { v = in.Double(); }
  void operator()(std::uint8_t& v) { v = in.U8(); }
  void operator()(ZOLVANStructs::DrivingBehaviorParSet& v) { v = ReadDrivingBehaviorParSet(in); }
};

// The members of each command in their order on the wire, for both directions.
template <class Io, class C>
void fields(Io& io, C& c) {
  using T = std::remove_const_t<C>;
  // The comma operator evaluates left to right, which fixes the order on the wire. A command with
  // members but no branch here would still compile and travel without them, so a new one needs its
  // branch as well as its export key.
  if constexpr (std::is_same_v<T, GetDrivingBehaviorCommand>) {
    io(c.link), io(c.vehicleClass);
  } else if constexpr (std::is_same_v<T, GetLaneIndexCommand> || std::is_same_v<T, GetLeadingVehicleIDCommand> ||
                       std::is_same_v<T, GetTrailingVehicleIDCommand>) {
    io(c.vehicle);
  } else if constexpr (std::is_same_v<T, SetAccelerationCommand>) {
    io(c.vehicle), io(c.acceleration);
  } else if constexpr (std::is_same_v<T, SetColorCommand>) {
    // Seven bytes: four for the vehicle and one for each colour.
    io(c.vehicle), io(c.red), io(c.green), io(c.blue);
  } else if constexpr (std::is_same_v<T, SetCurrentRouteCommand>) {
    io(c.vehicle), io(c.route);
  } else if constexpr (std::is_same_v<T, SetDesiredLaneIndexCommand>) {
    io(c.vehicle), io(c.lane);
  } else if constexpr (std::is_same_v<T, SetDesiredSafetyDistanceCommand>) {
    io(c.vehicle), io(c.distance);
  } else if constexpr (std::is_same_v<T, SetDesiredSpeedCommand> || std::is_same_v<T, SetSpeedCommand>) {
    io(c.vehicle), io(c.speed);
  } else if constexpr (std::is_same_v<T, SetDesiredSpeedDistributionForSpeedDecisionCommand>) {
    io(c.decision), io(c.vehicleClass), io(c.distribution);
  } else if constexpr (std::is_same_v<T, SetSpeedDistributionCommand>) {
    io(c.vehicle), io(c.distribution);
  } else if constexpr (std::is_same_v<T, SetVehicleTypeCommand>) {
    io(c.vehicle), io(c.vehicleType);
  } else if constexpr (std::is_same_v<T, SetDrivingBehaviorParSetCommand>) {
    io(c.parameters);
  }
  // The other commands have no members.
}

// The command of variant index `index` with its members read from `in`.
template <std::size_t I = 0>
Command readCommandAt(std::size_t index, ArchiveReader& in) {
  if constexpr (I < std::variant_size_v<Command>) {
    // Turns the run-time index into a type by trying I = 0, 1, 2 and so on: index 4 passes four
    // alternatives and stops at GetLaneIndexCommand.
    if (index == I) {
      std::variant_alternative_t<I, Command> command;
      Reading io{in};
      fields(io, command);
      return command;
    }
    return readCommandAt<I + 1>(index, in);
  } else {
    // Ends the recursion past the last alternative. DecodeCommand refuses an unknown name before
    // it calls, so its index does not get this far.
    throw UnregisteredClass({});
  }
}

// A peer's class name in an error text: printable ASCII only.
std::string printable(const std::string& name) {
  std::string text;
  // Where char is signed, bytes from 0x80 up are negative and fail the first comparison, so they
  // too become '?'.
  for (char c : name) text.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return '"' + text + '"';
}

}  // namespace

// The array takes its length from the variant, so a name left out would compile and leave an empty
// key at the end.
std::string_view ExportKey(const Command& command) { return kExportKeys[command.index()]; }

std::vector<unsigned char> EncodeCommand(const Command& command) {
  ArchiveWriter out;
  // A GetLaneIndexCommand takes 2 bytes of class id, 4 + 19 of name, 5 of preamble, 4 of object
  // id, 5 of base preamble and 4 of vehicle: 43 in all.
  out.I16(kFirstClassId);
  out.Narrow(std::string(ExportKey(command)));
  out.ClassPreamble(ArchiveClass::Command, true);
  out.U32(kFirstObjectId);
  out.ClassPreamble(ArchiveClass::CommandBase);
  std::visit(
      [&out](const auto& c) {
        Writing io{out};
        fields(io, c);
      },
      command);
  return out.Take();
}

Command DecodeCommand(const unsigned char* data, std::size_t size) {
  ArchiveReader in(data, size);
  const std::int16_t classId = in.I16();
  if (classId == kNullPointerClassId) throw InputStreamError("a null command (class id -1)");
  if (classId != kFirstClassId)
    throw InputStreamError("class id " + std::to_string(classId) + " where the first class of the body is due");
  const std::string name = in.Narrow(kMaxClassNameBytes);
  // The array's size, one past the last valid index, stands for a name not found.
  std::size_t index = kExportKeys.size();
  for (std::size_t i = 0; i < kExportKeys.size(); ++i)
    if (kExportKeys[i] == name) index = i;
  if (index == kExportKeys.size()) throw UnregisteredClass(printable(name));
  // With a tracking flag of 0 no object id follows; reading one regardless would swallow the start
  // of the base part's preamble.
  if (in.ClassPreamble(ArchiveClass::Command, true)) {
    const std::uint32_t objectId = in.U32();
    if (objectId != kFirstObjectId) throw InputStreamError("object id " + std::to_string(objectId));
  }
  in.ClassPreamble(ArchiveClass::CommandBase);
  Command command = readCommandAt(index, in);
  // Bytes left over mean that the body does not match the named class, so the command already
  // built is discarded.
  in.ExpectEnd();
  return command;
}

Command DecodeCommand(const std::vector<unsigned char>& body) { return DecodeCommand(body.data(), body.size()); }

}  // namespace zolvan::c2x
