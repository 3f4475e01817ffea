#pragma once
// The C2X side's view of the simulation: registries of what the C2X
// application may ask about. The static ones (driving behaviours, links,
// signal controllers) are filled once when the connection is made; the step
// ones (detectors, signal groups, equipped vehicles) are emptied and
// collected again in every time step, after the step's movement and before
// its structure update. From them come the two data replies, the static
// network data and the step data; the commands and the vicinity query read
// the same registries.
//
// Equipped vehicles: a vehicle type with equipment flag 32 is C2X-equipped
// (its vehicles are the C2X vehicles), one with flag 64 is a roadside unit;
// a type may carry both. Each collected vehicle keeps its world position
// (x, y) from the collection; a command that moves it later in the step
// does not change that.

#include "interfaces/c2x/records.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class CDetector;
class CDrivingBehavior;
class CLink;
class CNetwork;
class CSignalController;
class CSignalGroup;

namespace zolvan::kernel {
struct TFahrzeug;
}
namespace zolvan::simdata {
class CSignalizationSimDataHandlerImpl;
}

namespace zolvan::c2x {

inline constexpr std::uint32_t kEquipmentC2XVehicle = 32;
inline constexpr std::uint32_t kEquipmentRoadsideUnit = 64;

// One collected vehicle: its lane-list element and its world position.
struct VehicleData {
  kernel::TFahrzeug* element = nullptr;
  double x = 0.0;  // m
  double y = 0.0;  // m
};

struct Registries {
  // Static, by number; a number met twice keeps its first object.
  std::map<std::int32_t, CDrivingBehavior*> drivingBehaviors;
  std::map<std::int32_t, CLink*> links;
  std::map<std::int32_t, CSignalController*> signalControllers;

  // Of the current step.
  std::vector<CDetector*> detectors;
  std::vector<CSignalGroup*> signalGroups;
  std::vector<VehicleData> vehicles;                     // every equipped vehicle, in collection order
  std::map<std::int32_t, std::size_t> c2xVehicles;        // flag 32: number -> index in `vehicles`
  std::map<std::int32_t, std::size_t> roadsideUnits;      // flag 64: number -> index in `vehicles`

  // The run's signalization records, for the detectors' states; null outside a run.
  simdata::CSignalizationSimDataHandlerImpl* signalization = nullptr;
};

// Whether the element is a vehicle that the C2X side registers: a vehicle
// of one of the six categories with its record, of an equipped type, and
// not parked in a parking lot of `network` (in a lot's parked list: a
// vehicle whose route leads to a lot still drives).
bool IsC2XRegisteredVehicle(const kernel::TFahrzeug& element, const CNetwork& network);

// Fills the static registries from empty, in the managers' order.
void FillStaticRegistries(Registries& registries, const CNetwork& network);
// Empties the step registries; the static ones stay.
void ResetStepRegistries(Registries& registries);
// Collects the step: every detector, every registered vehicle of the active
// lanes (lane by lane, downstream) with its world position, every signal
// group.
void CollectStepData(Registries& registries, const CNetwork& network);

// The static network data: one parameter set per driving behaviour, the
// links and the signal controllers, each by ascending number.
ZOLVANData BuildInitialData(const Registries& registries);
// The step data as they stand now (after the collection of this step).
ZOLVANTimestepData BuildStepData(const Registries& registries, const CNetwork& network);

// The C2X vehicle (flag 32) of that number in this step, or null.
const VehicleData* FindC2XVehicle(const Registries& registries, std::int32_t number);

}  // namespace zolvan::c2x
