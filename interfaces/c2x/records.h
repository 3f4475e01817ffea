#pragma once
// The records that travel from the simulator to the C2X application: the
// static network data (ZOLVANData, once after the connection is made) and
// the state of one time step (ZOLVANTimestepData), with the records they
// hold. Members are listed in their order on the wire; the encoders write
// them member by member with no padding (see archive.h for the encoding).

#include "interfaces/c2x/archive.h"

#include <array>
#include <type_traits>
#include <cstdint>
#include <string>
#include <vector>

namespace zolvan::c2x {

namespace ZOLVANStructs {

// The parameters of one driving behaviour, as the application may read and
// change them (SetDrivingBehaviorParSetCommand). Units as the driving
// behaviour keeps them: m, s, m/s².
struct DrivingBehaviorParSet {
  double lookAheadDistMax = 0.0;
  double lookAheadDistMin = 0.0;
  double lookBackDistMax = 0.0;
  double lookBackDistMin = 0.0;
  std::int32_t carFollowingModelType = 0;  // 1 no interaction, 2 W74, 3 W99
  std::int32_t observedVehicles = 0;
  double sleepDuration = 0.0;
  double sleepProbability = 0.0;
  std::int32_t number = 0;  // the driving behaviour's number: identifies the set
  double acceptedDecelOwn = 0.0;
  double acceptedDecelTrail = 0.0;
  double decelRedDistOwn = 0.0;
  double decelRedDistTrail = 0.0;
  std::int32_t laneChangeRule = 0;  // 1 free lane selection, 2 outside rule
  double coopDecel = 0.0;
  double maxDecelOwn = 0.0;
  double maxDecelTrail = 0.0;
  double minHeadway = 0.0;
  double safetyDistFactorLaneChg = 0.0;
  double freeDrivingTime = 0.0;
  double diffusionTime = 0.0;
  std::int32_t desLateralPos = 0;  // 1 middle, 2 any, 3 right, 4 left
  bool diamondQueuing = false;
  bool observeAdjacentLane = false;
  std::string name;  // UTF-8 here, UTF-16 on the wire
  double amberAlpha = 0.0;
  double amberBeta1 = 0.0;
  double amberBeta2 = 0.0;
  std::int32_t amberBehavior = 0;  // 1 continuous check, 2 one decision
  double safetyDistFactorSignalEnd = 0.0;
  double safetyDistFactorSignals = 0.0;
  double safetyDistFactorSignalStart = 0.0;
  double w74bxAdd = 0.0;
  double w74ax = 0.0;
  double w74bxMult = 0.0;
  std::array<double, 10> w99cc{};  // cc0 to cc9

  bool operator==(const DrivingBehaviorParSet&) const = default;
};

struct Link {
  std::int32_t number = 0;
  bool operator==(const Link&) const = default;
};

struct SignalController {
  std::int32_t number = 0;
  bool operator==(const SignalController&) const = default;
};

struct Detector {
  std::int32_t number = 0;
  std::int32_t signalController = 0;
  std::int32_t state = 0;  // 1: a vehicle front end counted in the current counting interval
  bool operator==(const Detector&) const = default;
};

struct SignalGroup {
  std::int32_t number = 0;
  std::int32_t signalController = 0;
  std::int32_t state = 0;  // signal state, 1 red to 11 green-amber
  bool operator==(const SignalGroup&) const = default;
};

struct RoadsideUnit {
  std::int32_t vehicle = 0;
  double x = 0.0;  // world coordinates, m
  double y = 0.0;
  bool operator==(const RoadsideUnit&) const = default;
};

struct Vehicle {
  double acceleration = 0.0;  // m/s²
  std::string category;       // the translated name of the vehicle category
  std::int32_t vehicleClass = 0;
  std::int32_t link = 0;
  std::int32_t reserved1 = 0;
  std::int32_t desiredLane = 0;  // 9999: none
  double desiredSafetyDistance = 0.0;  // m
  double desiredSpeed = 0.0;           // m/s
  std::int32_t number = 0;
  double length = 0.0;         // m
  double position = 0.0;       // m from the link's start
  double lateralPosition = 0.0;  // share of the lane width, 0.5 the centre
  std::int32_t reserved2 = 0;
  double speed = 0.0;  // m/s
  std::int32_t vehicleType = 0;
  double width = 0.0;  // m
  double x = 0.0;      // world coordinates, m
  double y = 0.0;
  bool operator==(const Vehicle&) const = default;
};

}  // namespace ZOLVANStructs

struct ZOLVANData {
  std::vector<ZOLVANStructs::DrivingBehaviorParSet> drivingBehaviors;
  std::vector<ZOLVANStructs::Link> links;
  std::vector<ZOLVANStructs::SignalController> signalControllers;
  bool operator==(const ZOLVANData&) const = default;
};

struct ZOLVANTimestepData {
  double simulationSecond = 0.0;
  double nextSimulationSecond = 0.0;
  double timeStepLength = 0.0;
  std::vector<ZOLVANStructs::Detector> detectors;
  std::vector<ZOLVANStructs::RoadsideUnit> roadsideUnits;
  std::vector<ZOLVANStructs::SignalGroup> signalGroups;
  std::vector<ZOLVANStructs::Vehicle> vehicles;
  bool operator==(const ZOLVANTimestepData&) const = default;
};

// One parameter set as a class value (preamble at its class's first
// occurrence, then its members); also the field of the command that changes one.
void WriteDrivingBehaviorParSet(ArchiveWriter& out, const ZOLVANStructs::DrivingBehaviorParSet& set);
ZOLVANStructs::DrivingBehaviorParSet ReadDrivingBehaviorParSet(ArchiveReader& in);

// Bodies of the replies.
std::vector<unsigned char> EncodeReply(const ZOLVANData& data);
std::vector<unsigned char> EncodeReply(const ZOLVANTimestepData& data);
std::vector<unsigned char> EncodeReply(bool value);
std::vector<unsigned char> EncodeReply(std::int32_t value);

// The application's side: replies read back from their bodies. ArchiveError
// when a body is not exactly one such value.
ZOLVANData DecodeZOLVANData(const std::vector<unsigned char>& body);
ZOLVANTimestepData DecodeZOLVANTimestepData(const std::vector<unsigned char>& body);
bool DecodeBoolReply(const std::vector<unsigned char>& body);
std::int32_t DecodeIntReply(const std::vector<unsigned char>& body);

}  // namespace zolvan::c2x
