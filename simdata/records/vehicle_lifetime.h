#pragma once
// Creation and release of lane elements and vehicle records.
//
// Creation takes the records from the reserves, numbers the element, sets
// every field of the vehicle record to its start value, seeds the vehicle's
// own generator with the run seed plus the element number, registers the
// vehicle in the number map and tells the vehicle-created listeners. Release
// undoes all of it and gives the records back to the reserves.
//
// Everything here runs on the user-interface thread, in sequential sub-steps
// of the time step or outside a step; never inside a parallel loop.

#include "core/static_signal.h"
#include "simdata/records/vehicle_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CDesSpeedDistribution;
class CModel2D3D;
class CVehicleType;

namespace ZUtils {
class CNormalDistribution;
class CSimpleRandomNumberGenerator;
}  // namespace ZUtils

namespace zolvan::kernel {

// Tags of the two static signals; the parameter is the element.
struct VehicleCreated {};
struct VehicleReleased {};
using VehicleCreatedSignal = ZUtils::StaticSignal<VehicleCreated, TFahrzeug*>;
using VehicleReleasedSignal = ZUtils::StaticSignal<VehicleReleased, TFahrzeug*>;

// A lane element of `kind` for `object`, numbered by the element-number rules
// (vehicles: `number`, or the next vehicle number when 0; lane-conflict points
// the next even negative, every other object the next odd negative number),
// with start values and no neighbours. Kinds 8 to 11 get a vehicle record
// (CreateSimFahrzeug without type, with records). Null after an
// out-of-memory report.
TFahrzeug* CreateLaneElement(const CNetObjectRef& object, int32_t kind, int32_t number);
// As CreateLaneElement, with the kind of vehicle category `category`
// (2 to 6 keep their value, anything else is a car).
TFahrzeug* CreateLaneElementForCategory(const CNetObjectRef& object, int32_t category, int32_t number);

// A vehicle record with start values for `type` (may be null), created now,
// whose generator is seeded with the run seed + `number`, with an empty
// travel-time chain. With `withRecords` it gets an emission block while the
// emission calculation is active. Null after an out-of-memory report.
TSimFahrzeug* CreateSimFahrzeug(CVehicleType* type, bool withRecords, int32_t number);

// A new vehicle of `type` (`number` 0: the next vehicle number), of the kind
// of the type's category (a car without type), with its record, announced to
// the vehicle-created listeners and entered in the number map. It is in no
// lane and not yet a network-model vehicle; the caller samples its
// attributes and inserts it. Null after an out-of-memory report.
TFahrzeug* CreateSimulationVehicle(CVehicleType* type, int32_t number);
// As above with the kind of vehicle `category`, for callers that make a
// vehicle without (or regardless of) a type.
TFahrzeug* CreateSimulationVehicle(CVehicleType* type, int32_t category, int32_t number);

// The random streams a vehicle source draws a new vehicle's attributes from.
// Every stream is the source's own, so the attributes of one source do not
// depend on what another source draws. The source keeps ownership.
struct VehicleSamplingContext {
  ZUtils::CSimpleRandomNumberGenerator* mainGenerator = nullptr;
  // Driver random values 1 to 4, each drawn with the main generator.
  std::array<const ZUtils::CNormalDistribution*, kDriverRandomValues> driverDistributions{};
  ZUtils::CSimpleRandomNumberGenerator* modelGenerator = nullptr;
  ZUtils::CSimpleRandomNumberGenerator* weightGenerator = nullptr;
  ZUtils::CSimpleRandomNumberGenerator* powerGenerator = nullptr;
  ZUtils::CSimpleRandomNumberGenerator* occupancyGenerator = nullptr;
};

// Draws a new vehicle's attributes from its type, in this order: desired-
// speed quantile, driver random values 1 to 4, power, weight, model, second
// quantile. Power-to-weight is set for an HGV. With `desiredSpeeds` the
// desired speed (also the speed outside reduced-speed areas and the target
// speed) is that distribution's value at the quantile, in m/s. Streams of
// `context` that are null are not drawn from; neither is anything for an
// element without record.
void SampleVehicleAttributes(TFahrzeug& element, VehicleSamplingContext& context,
                             const CDesSpeedDistribution* desiredSpeeds);
// Occupancy: 1 for an HGV, pedestrian or bike; else the draw of the type's
// occupancy distribution rounded to the nearest whole person, at least 1;
// 0 without distribution.
void SampleOccupancy(TFahrzeug& element, VehicleSamplingContext& context);
// The four colours: the colour of the first coloured vehicle class holding
// `type` (null: the element's own type); else colour 1 from the type's
// colour distribution and colours 2 to 4 from the second to fourth, each
// falling back to colour 1 when the type has no such distribution. Draws in
// the order 1, 2, 3, 4 with `generator`.
void SampleVehicleColors(TFahrzeug& element, ZUtils::CSimpleRandomNumberGenerator& generator,
                         const CVehicleType* type = nullptr);
// Sets all four colours to the colour of the first vehicle class (in manager
// order) that holds `type` and colours its vehicles; false when there is
// none. A null element or one without record is an internal assertion.
bool GetVehicleClassColor(TFahrzeug* element, const CVehicleType* type);
// Gives the record `model` (may be null): length, width and height from the
// model and one segment position per model segment; the segments are laid
// out along the lane again by the next rear-end pass.
void SetModel2D3D(TSimFahrzeug& record, CModel2D3D* model);

// Changes the vehicle's type to the type numbered `vehicleTypeNumber`. False
// when the element has no type or no type has that number; true otherwise,
// also for the type it already has (nothing is drawn then). Only what the
// two types give differently is drawn again: power, weight, model (3D state
// back to 0; in a lane its segments are laid out again), colours, and the
// lateral position where the link's driving behaviour differs for the two
// types; occupancy becomes 1 when the category changes to HGV, pedestrian or
// bike. Draws come from streams seeded by the run's generator.
bool ChangeVehicleType(TFahrzeug* element, uint32_t vehicleTypeNumber);

// A copy of `element` for the hand-over between links: every field copied,
// the object reference invalid, no trip record, a record of its own (without travel-time
// records) holding the original record's values, generator state included,
// and exit position -1. Chains and blocks the original record owns stay the
// original's, so releasing both never releases anything twice. The copy
// keeps the number but is not entered in the number map. Null when any
// record cannot be had.
TFahrzeug* DuplicateLaneElement(const TFahrzeug* element);

// The one part of a release the records leave to the kernel: telling the
// driver-model library of the vehicle's type that its driver is gone. The
// kernel sets the call when it loads the driver-model libraries, so it is in
// place before any driver exists; while it is null no library can hold a
// driver and nothing is told.
using DriverReleaseCall = void (*)(const TFahrzeug& vehicle);
void SetDriverReleaseCall(DriverReleaseCall call);

class VehicleLifetimeManager {
 public:
  // Freigeben ("release"): tells the vehicle-released listeners, erases the
  // number-map entry when it names this element, lowers the live-vehicle
  // count, forgets the network object, releases the chains and blocks the
  // record owns and gives record and element to the reserves. The element
  // must be out of every lane list. `removeFlag` is passed on to the network
  // model's vehicle removal. A release while the run aborts releases fully
  // too, so an aborted run leaks nothing and leaves no stale map entry.
  static void Freigeben(TFahrzeug* element, bool removeFlag);
};

// Vehicles created by CreateSimulationVehicle and not yet released, by number,
// except those withdrawn below.
TFahrzeug* FindVehicleByNumber(int32_t number);
// A vehicle that waits outside the network for its source (a vehicle input's
// pending vehicle) is owned by that source alone: withdrawn from the number
// map, neither a lookup by number nor the run's clean-up reaches it, so only
// the source releases it. Entered again once it is placed in a lane.
void WithdrawFromNumberMap(TFahrzeug& vehicle);
void EnterInNumberMap(TFahrzeug& vehicle);
std::size_t VehicleNumberMapSize();
// The numbers of the number map, ascending.
std::vector<int32_t> RegisteredVehicleNumbers();
// Some vehicle of the number map (which one is unspecified), or null when it
// is empty; the run's clean-up releases them one by one.
TFahrzeug* AnyRegisteredVehicle();
// Existing elements of kinds 1 to 6 (created or duplicated, not released).
int32_t LiveVehicleCount();
// Run start: empties the number map, sets the live count and the element
// counters to 0. Elements still held are not touched.
void ResetVehicleLifetimeState();

}  // namespace zolvan::kernel
