#pragma once
// The calls by which a vehicle's life in the kernel reaches the subsystems
// above it: its trip chain and parking (demand), its public-transport stops
// (demand and the waiting-times file), its route-guidance path and the
// dynamic routing decision (assignment), and its lane changes' protocol
// (evaluation). The kernel owns this seam and includes none of them; run/
// fills the table in before a run's registry is built
// (run::RegisterSubsystems). Each call is a plain function pointer, so a
// vehicle pays one indirect call; an entry left null is skipped, as in a
// kernel test that runs without the subsystems.

#include <cstdint>
#include <cstdio>

class CDrivingBehavior;
class CNetwork;
class CParkingLot;
class CPTStop;
class CVehicleRoutingDecisionDynamic;
class IPTLineStop;

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}

namespace zolvan::demand {
struct TFahrtkette;
}

namespace zolvan::kernel {

struct TFahrzeug;
struct TSimFahrzeug;
class TaskSpecificData;

// One neighbour group of a lane change's protocol line: the neighbour's
// number, its speed, the speed difference and the gap to it; -1 where there
// is no neighbour.
struct LaneChangeNeighbour {
  uint32_t number = 0;
  double speed = -1.0;
  double speedDifference = -1.0;
  double gap = -1.0;
};

struct VehicleCalls {
  // Trip chain and parking.
  void (*releaseTripRecord)(demand::TFahrtkette*& trip) = nullptr;
  bool (*tripContinuesAfterParking)(const demand::TFahrtkette* trip) = nullptr;
  bool (*unparkVehicle)(CParkingLot& lot, TFahrzeug& vehicle, TaskSpecificData& task) = nullptr;
  // A vehicle arriving by driving parks in the lot; false when the run aborted.
  bool (*parkArrivingVehicle)(CParkingLot& lot, TFahrzeug& vehicle) = nullptr;
  bool (*parkAtZoneConnectorLots)(CNetwork& network, TaskSpecificData& task) = nullptr;
  // Lateral position and shape.
  void (*drawLateralShare)(const CDrivingBehavior& behavior, ZUtils::CSimpleRandomNumberGenerator& generator,
                           TSimFahrzeug& vehicle) = nullptr;
  void (*applyLateralShareToLaneWidth)(double laneWidth, TSimFahrzeug& vehicle) = nullptr;
  void (*positionModelSegments)(TFahrzeug& vehicle) = nullptr;
  // Public-transport stops.
  const IPTLineStop* (*nextLineStopOnRoute)(const TFahrzeug& vehicle, const IPTLineStop* given) = nullptr;
  double (*boardAndAlight)(TFahrzeug& vehicle, const CPTStop& stop, const IPTLineStop& lineStop) = nullptr;
  std::FILE* (*ptWaitingTimesFile)() = nullptr;  // null while none is open
  // Route guidance: frees a vehicle's own guidance path when its type is
  // equipped for guidance (release), or when its parking path is one (exit).
  void (*releaseGuidancePath)(TSimFahrzeug& vehicle) = nullptr;
  void (*releaseGuidancePathAtExit)(TSimFahrzeug& vehicle) = nullptr;
  // The dynamic routing decision a vehicle passes.
  void (*dynamicRoutingDecision)(CVehicleRoutingDecisionDynamic& decision, TFahrzeug& vehicle) = nullptr;
  // The lane changes' protocol: whether a change of this vehicle is written,
  // and the line.
  bool (*laneChangeWritten)(const TFahrzeug& vehicle) = nullptr;
  void (*writeLaneChange)(int32_t vehicleNumber, double speed, uint32_t link, uint32_t fromLane, uint32_t toLane,
                          const LaneChangeNeighbour& leader, const LaneChangeNeighbour& follower,
                          const LaneChangeNeighbour& newLeader, const LaneChangeNeighbour& newFollower) = nullptr;
};

// Set once by run/; the same calls every time.
void SetVehicleCalls(const VehicleCalls& calls);
// All null until set.
const VehicleCalls& GetVehicleCalls();

}  // namespace zolvan::kernel
