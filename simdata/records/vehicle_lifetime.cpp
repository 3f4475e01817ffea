/*
 * Creates, duplicates, re-types and releases the elements that stand in lane lists, and draws the
 * random attributes of vehicles. A vehicle is made in two steps, a lane element and then its
 * record, both taken from reserves; a failure in the second step undoes the first. Release runs
 * the other way and hands everything back to the reserves last. A map from number to vehicle and a
 * count of live vehicles are shared by the whole program. No lock guards them here, so creation
 * and release must not run on several threads at once.
 */
#include "simdata/records/vehicle_lifetime.h"

#include "simdata/records/emission_calls.h"
#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_calls.h"
#include "simdata/simulation_clock.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/opcore/link_sequence.h"
#include "platform/zutils/distributions.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/lane_sim_data.h"
#include "simdata/network_sim_data_handler.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zolvan::kernel {
namespace {

// Holds one element per number. A duplicate carries its original's number, so code that erases an
// entry first compares the stored pointer with the element.
std::unordered_map<int32_t, TFahrzeug*> gNumberMap;
DriverReleaseCall gReleaseDriver = nullptr;
// Counts elements of a vehicle kind, duplicates included, so it can be larger than the number map.
int32_t gLiveVehicles = 0;

// Categories from HGV to bike double as the element kind; a value outside that range becomes a
// car.
int32_t kindOfCategory(int32_t category) {
  return category >= kKindHgv && category <= kKindBike ? category : kKindCar;
}

constexpr const char* kStrukturModule = "struktur";
constexpr int kLineClassColorWithoutRecord = 204;

bool isSinglePersonCategory(int32_t category) {
  return category == VehicleCategoryHGV || category == VehicleCategoryPedestrian || category == VehicleCategoryBike;
}

// A missing type counts as a car, which also decides the kind of a vehicle created without one.
int32_t categoryOf(const CVehicleType* type) { return type ? type->GetCategory() : VehicleCategoryCar; }

// Without a distribution or a generator the power is 0 and no random number is used up. Weight
// follows the same rule.
double drawPower(const CVehicleType& type, ZUtils::CSimpleRandomNumberGenerator* generator) {
  const CPowerDistribution* distribution = type.powerDistr.get();
  return distribution && generator ? distribution->Sample(*generator) : 0.0;
}

double drawWeight(const CVehicleType& type, ZUtils::CSimpleRandomNumberGenerator* generator) {
  const CWeightDistribution* distribution = type.weightDistr.get();
  return distribution && generator ? distribution->Sample(*generator) : 0.0;
}

// In kW per tonne, the unit the HGV acceleration quantile is scaled for (7
// to 30). Power is drawn in kW and weight in tonnes, so the ratio is already
// that; the customary "x 1000" turns kW/kg into it and would here put every
// HGV at the top of its acceleration band.
double powerToWeightOf(int32_t category, const TSimFahrzeug& record) {
  // Other categories get 0, and so does a weight of 0, which avoids the division. An HGV with 300
  // kW and 20 t gets 15.
  return category == VehicleCategoryHGV && record.weight != 0.0 ? record.power / record.weight : 0.0;
}

// The position in the array is the index into the record's colours. The pointers stay owned by the
// type.
std::array<const CColorDistribution*, kVehicleColours> colourDistributionsOf(const CVehicleType& type) {
  return {type.color1Distr.get(), type.color2Distr.get(), type.color3Distr.get(), type.color4Distr.get()};
}

// Streams seeded from one generator in the order a vehicle source seeds its
// own (the two arrival streams first), so the draws of a type change equal
// those of a source built from the same generator.
struct OwnedSamplingStreams {
  // Takes eight numbers from `seeds`, one per stream, however many of the streams are used
  // afterwards.
  explicit OwnedSamplingStreams(ZUtils::CSimpleRandomNumberGenerator& seeds)
      : arrival(seeds.GetRandomUnsignedLong()),
        composition(seeds.GetRandomUnsignedLong()),
        main(seeds.GetRandomUnsignedLong()),
        colour(seeds.GetRandomUnsignedLong()),
        model(seeds.GetRandomUnsignedLong()),
        weight(seeds.GetRandomUnsignedLong()),
        power(seeds.GetRandomUnsignedLong()),
        occupancy(seeds.GetRandomUnsignedLong()) {}

  VehicleSamplingContext context() {
    VehicleSamplingContext c;
    c.mainGenerator = &main;
    c.modelGenerator = &model;
    c.weightGenerator = &weight;
    c.powerGenerator = &power;
    c.occupancyGenerator = &occupancy;
    return c;
  }

  // Members are initialised in the order of these declarations, whatever the order in the
  // constructor's list. Moving one would give the streams different seeds and change the draws.
  // The first two are not drawn from here but hold their places in the seeding.
  ZUtils::CSimpleRandomNumberGenerator arrival;
  ZUtils::CSimpleRandomNumberGenerator composition;
  ZUtils::CSimpleRandomNumberGenerator main;
  ZUtils::CSimpleRandomNumberGenerator colour;
  ZUtils::CSimpleRandomNumberGenerator model;
  ZUtils::CSimpleRandomNumberGenerator weight;
  ZUtils::CSimpleRandomNumberGenerator power;
  ZUtils::CSimpleRandomNumberGenerator occupancy;
};

// Seed for things tied to one object: run seed 42 and number 7 give 49, number -1 gives 41 after
// the wrap. Without a network the run seed counts as 0.
uint32_t runSeedPlus(int32_t number) {
  const CNetwork* network = GetGlobalNetwork();
  const int32_t seed = network ? network->GetSimulation().randSeed : 0;
  // Unsigned arithmetic: negative object numbers wrap the same way on every platform.
  return static_cast<uint32_t>(seed) + static_cast<uint32_t>(number);
}

}  // namespace

// Returns an element from the reserve, or null when the element or its record can't be had. A
// vehicle leaves here without a record; CreateSimulationVehicle adds it.
TFahrzeug* CreateLaneElement(const CNetObjectRef& object, int32_t kind, int32_t number) {
  if (isVehicleKind(kind)) ++gLiveVehicles;
  TFahrzeug* element = TakeLaneElement(object);
  if (!element) {
    // The count went up before the take, so a failed take lowers it again.
    if (isVehicleKind(kind)) --gLiveVehicles;
    return nullptr;
  }
  initLaneElement(*element, kind, assignElementNumber(kind, number));
  // Objects of these kinds get their record at once. It has no vehicle type, so it gets no
  // emission block although records are asked for.
  if (kind >= kKindSignal && kind <= kKindLaneConflict) {
    TSimFahrzeug* record = CreateSimFahrzeug(nullptr, true, element->number);
    if (!record) {
      PutLaneElement(element);
      return nullptr;
    }
    element->simVehicle = record;
  }
  return element;
}

TFahrzeug* CreateLaneElementForCategory(const CNetObjectRef& object, int32_t category, int32_t number) {
  return CreateLaneElement(object, kindOfCategory(category), number);
}

// The caller owns the record and must attach it to an element or put it back. Null means that the
// reserve gave no record or that the emission block could not be made.
TSimFahrzeug* CreateSimFahrzeug(CVehicleType* type, bool withRecords, int32_t number) {
  // The seed depends only on the run seed and the number, so a vehicle with the same number in the
  // same run setup starts from the same seed.
  TSimFahrzeug* record = TakeSimFahrzeug(runSeedPlus(number));
  if (!record) return nullptr;
  record->resetToStartValues(run::SimulationSecond());
  record->vehicleType = type;
  record->model = nullptr;
  record->segmentPositions.clear();
  // The travel-time chain starts empty: a travel-time measurement takes its
  // first record when the vehicle starts a travel, so the many vehicles and
  // objects that never cross a measurement hold none.
  // Object elements (no type) are never computed: only vehicles get a block.
  if (withRecords && type && IsEmissionCalculationActive()) {
    record->emissionData = GetEmissionCalls().createData();
    if (!record->emissionData) {
      reportOutOfMemory();
      // The record is not attached to anything yet, so it goes back here or would be lost.
      PutSimFahrzeug(record);
      return nullptr;
    }
  }
  return record;
}

TFahrzeug* CreateSimulationVehicle(CVehicleType* type, int32_t number) {
  return CreateSimulationVehicle(type, categoryOf(type), number);
}

// The category is passed separately and sets only the element's kind; the record keeps `type`,
// which may be null.
TFahrzeug* CreateSimulationVehicle(CVehicleType* type, int32_t category, int32_t number) {
  TFahrzeug* element = CreateLaneElement(CNetObjectRef::GetInvalidRef(), kindOfCategory(category), number);
  if (!element) return nullptr;
  // Uses the number the element ended up with, not the argument, so that the record's seed matches
  // the vehicle.
  TSimFahrzeug* record = CreateSimFahrzeug(type, true, element->number);
  if (!record) {
    // CreateLaneElement has already counted the vehicle, so giving the element back must lower the
    // count too.
    --gLiveVehicles;
    PutLaneElement(element);
    return nullptr;
  }
  record->createVehicleBlocks();
  element->simVehicle = record;
  // Listeners see the vehicle with its record attached, but it enters the number map only
  // afterwards, so a lookup by number from a listener does not find it yet.
  VehicleCreatedSignal::notify(element);
  // An entry with the same number is replaced. The earlier vehicle then no longer counts as
  // registered, and its release leaves this entry alone.
  gNumberMap[element->number] = element;
  return element;
}

// The duplicate keeps the number but names no network object and is not entered in the number map.
// It gets a record of its own, so both can be released independently.
TFahrzeug* DuplicateLaneElement(const TFahrzeug* element) {
  if (!element) return nullptr;
  TFahrzeug* copy = TakeLaneElement(CNetObjectRef::GetInvalidRef());
  if (!copy) return nullptr;
  *copy = *element;
  // With the reference kept, releasing the copy would remove the original's vehicle from the
  // network.
  copy->object = CNetObjectRef::GetInvalidRef();
  // The assignment copied the pointer to the original's record. It is cleared before anything can
  // fail, so the copy never goes back to the reserve still naming that record.
  copy->simVehicle = nullptr;
  // The trip stays the original's: the copy's release must not return it.
  copy->tripData = nullptr;
  if (const TSimFahrzeug* original = element->simVehicle) {
    TSimFahrzeug* record = CreateSimFahrzeug(original->vehicleType, false, element->number);
    if (!record) {
      PutLaneElement(copy);
      return nullptr;
    }
    record->copyStateFrom(*original);
    if (copy->isVehicle()) record->createVehicleBlocks();
    record->exitPosition = -1.0;
    copy->simVehicle = record;
  }
  // Counted only after the last possible failure, so no early return has to correct the count.
  // Freigeben lowers it again for duplicates as well.
  if (copy->isVehicle()) ++gLiveVehicles;
  return copy;
}

// On success the element refers to the new network vehicle, and Freigeben uses that reference to
// remove it. On failure the reference stays unchanged.
bool TFahrzeug::AddVehicleToNetwork(CNetwork& network, bool flag) {
  CVehicle* vehicle = network.GetVehicleManager().AddVehicleToNetwork(static_cast<uint32_t>(number), flag);
  if (!vehicle) return false;
  object = CNetObjectRef(vehicle);
  return true;
}

void SetDriverReleaseCall(DriverReleaseCall call) { gReleaseDriver = call; }

// The order matters: listeners are told first, while record, trip and object are still complete,
// and the reserves get the element last, because the steps between still read its record. Null is
// ignored.
void VehicleLifetimeManager::Freigeben(TFahrzeug* element, bool removeFlag) {
  if (!element) return;
  if (element->simVehicle) VehicleReleasedSignal::notify(element);
  // The release goes on while the run aborts: a vehicle left half released
  // would stay unreachable for the rest of the program and keep its number
  // in the map.
  if (element->isVehicle()) --gLiveVehicles;
  // Looked up once and kept as a flag, because the driver and emission calls further down depend
  // on it after the entry has been erased.
  const auto entry = gNumberMap.find(element->number);
  // Only the vehicle itself stands in the number map, not its duplicates.
  const bool registered = entry != gNumberMap.end() && entry->second == element;
  // Erased before the element returns to the reserve; otherwise a lookup by number could hand out
  // a pooled element.
  if (registered) gNumberMap.erase(entry);
  if (element->object.IsValid()) {
    if (const CVehicle* vehicle = element->object.Get<CVehicle>())
      if (auto* network = dynamic_cast<CNetwork*>(vehicle->GetNetwork()))
        network->GetVehicleManager().RemoveVehicleFromNetwork(vehicle, removeFlag);
    element->object = CNetObjectRef::GetInvalidRef();
  }
  // Trip record and emission block go back whether or not the element names
  // an object: a pooled element starts without them, so keeping them would leak.
  const VehicleCalls& calls = GetVehicleCalls();
  if (calls.releaseTripRecord) calls.releaseTripRecord(element->tripData);
  if (TSimFahrzeug* record = element->simVehicle) DeleteEmissionData(record->emissionData);
  // Only a route the vehicle owns is freed. Both pointers are cleared, since `route` could
  // otherwise still point into the freed sequence.
  if (TSimFahrzeug* record = element->simVehicle; record && record->ownedRoute) {
    FreigebenStreckenfolge(record->ownedRoute);
    record->ownedRoute = nullptr;
    record->route = nullptr;
  }
  // A path that route guidance built for this vehicle alone goes with it.
  if (TSimFahrzeug* record = element->simVehicle; record && record->vehicleType && calls.releaseGuidancePath)
    calls.releaseGuidancePath(*record);
  // The library's driver goes with the vehicle (its failure stops the run,
  // the release completes).
  if (registered && element->simVehicle && element->isVehicle() && gReleaseDriver) gReleaseDriver(*element);
  // The external emission model forgets the vehicle (its failures are
  // assertion reports; the release completes).
  if (const TSimFahrzeug* record = element->simVehicle;
      registered && record && element->isVehicle() && record->vehicleType && record->vehicleType->extEmissionModel &&
      GetEmissionCalls().releaseVehicle)
    GetEmissionCalls().releaseVehicle(element->number, record->vehicleType->GetNo());
  // Chains, gap list, playback record, record and element to the reserves.
  ReleaseElementToReserves(element);
}

// A null model drops the old segments but leaves length, width and height as they were. With a
// model, the segment positions are only sized here and marked out of date, to be computed later.
void SetModel2D3D(TSimFahrzeug& record, CModel2D3D* model) {
  record.segmentPositions.clear();
  record.model = model;
  if (!model) return;
  record.segmentPositions.resize(model->GetSegmentCount());
  record.segmentsOutOfDate = true;
  record.length = model->GetLength();
  record.width = model->GetWidth();
  record.height = model->GetHeight();
}

// Each group of attributes has its own generator, and a missing generator leaves out only its own
// draws. The vehicle type must already be in the record.
void SampleVehicleAttributes(TFahrzeug& element, VehicleSamplingContext& context,
                             const CDesSpeedDistribution* desiredSpeeds) {
  TSimFahrzeug* record = element.simVehicle;
  if (!record) return;
  ZUtils::CSimpleRandomNumberGenerator* main = context.mainGenerator;
  // The main stream is drawn in a fixed order: this quantile, one sample per driver distribution
  // present, then the second quantile. Changing the order, or adding a draw, shifts the later
  // values of every vehicle sharing the stream.
  if (main) record->desiredSpeedQuantile = main->GetRandomDouble();
  for (std::size_t i = 0; i < context.driverDistributions.size(); ++i)
    if (main && context.driverDistributions[i])
      record->driverRandomValues[i] = context.driverDistributions[i]->Sample(*main);
  const CVehicleType* type = record->vehicleType;
  if (type) {
    record->power = drawPower(*type, context.powerGenerator);
    record->weight = drawWeight(*type, context.weightGenerator);
    const CModel2D3DDistribution* models = type->GetModel2D3DDistribution();
    if (models && context.modelGenerator) SetModel2D3D(*record, models->Sample(*context.modelGenerator));
  }
  if (main) record->secondQuantile = main->GetRandomDouble();
  // Must follow the power and weight draws, whose results it divides.
  record->powerToWeight = powerToWeightOf(categoryOf(type), *record);
  // A negative quantile means none was set. Without a main generator, a quantile already in the
  // record is used.
  if (desiredSpeeds && record->desiredSpeedQuantile >= 0.0) {
    const double speed = desiredSpeeds->QuantileFunction_in_mps(record->desiredSpeedQuantile);
    record->desiredSpeed = speed;
    record->desiredSpeedOutsideAreas = speed;
    record->targetSpeed = speed;
  }
}

// HGVs, pedestrians and bikes carry one person without a draw, so they use no number of the
// occupancy stream. Other vehicles get 0 when the distribution or the generator is missing.
void SampleOccupancy(TFahrzeug& element, VehicleSamplingContext& context) {
  TSimFahrzeug* record = element.simVehicle;
  if (!record) return;
  const CVehicleType* type = record->vehicleType;
  if (isSinglePersonCategory(categoryOf(type))) {
    record->occupancy = 1;
    return;
  }
  const COccupancyDistribution* distribution = type ? type->occupDistr.get() : nullptr;
  if (!distribution || !context.occupancyGenerator) {
    record->occupancy = 0;
    return;
  }
  // A drawn occupancy is rounded and is at least 1: 2.6 gives 3, while 0.3 and -1 both give 1.
  const double drawn = std::max(0.0, distribution->Sample(*context.occupancyGenerator));
  record->occupancy = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(drawn)));
}

// Returns true only when a class colour was applied, which tells SampleVehicleColors to skip its
// draws. A missing record is reported as an assertion; a missing type, network or class just gives
// false.
bool GetVehicleClassColor(TFahrzeug* element, const CVehicleType* type) {
  if (!element || !element->simVehicle) {
    ZUtils::PostAssert(kStrukturModule, kLineClassColorWithoutRecord,
                       "bool GetVehicleClassColor(TFahrzeug*, const CVehicleType*)");
    return false;
  }
  const CNetwork* network = GetGlobalNetwork();
  const CVehicleClass* vehicleClass =
      network && type ? network->GetVehicleClassManager().GetFirstVehicleClassContainingType(type, true) : nullptr;
  if (!vehicleClass) return false;
  element->simVehicle->colours.fill(static_cast<int32_t>(vehicleClass->GetColor()));
  return true;
}

// A class colour takes precedence over the type's distributions. A null `type` means the type in
// the record.
void SampleVehicleColors(TFahrzeug& element, ZUtils::CSimpleRandomNumberGenerator& generator,
                         const CVehicleType* type) {
  TSimFahrzeug* record = element.simVehicle;
  if (!record) return;
  if (!type) type = record->vehicleType;
  if (GetVehicleClassColor(&element, type) || !type) return;
  const auto distributions = colourDistributionsOf(*type);
  for (std::size_t i = 0; i < distributions.size(); ++i) {
    if (const CColorDistribution* distribution = distributions[i]) {
      record->colours[i] = static_cast<int32_t>(distribution->Sample(generator));
    } else {
      // Colour 0 is settled first, so a later colour without a distribution can repeat it. If only
      // the first distribution exists and gives X, all the colours become X.
      record->colours[i] = i == 0 ? 0 : record->colours[0];
    }
  }
}

namespace {

// Where the link's behaviour differs for the new type, the vehicle takes
// the lateral position a new vehicle of that type would take in its lane.
void redrawLateralPosition(TFahrzeug& element, const CVehicleType& oldType, const CVehicleType& newType,
                           ZUtils::CSimpleRandomNumberGenerator& generator) {
  // A vehicle that is not in a lane has no behaviour to compare and keeps its lateral position.
  const CLane* lane = element.lane ? element.lane->GetLane() : nullptr;
  const CLink* link = lane ? lane->GetLink() : nullptr;
  const CLinkBehaviorType* linkType = link ? link->GetLinkBehaviorType() : nullptr;
  if (!linkType) return;
  const CDrivingBehavior* before = linkType->GetDrivingBehaviorForVehicleType(&oldType);
  const CDrivingBehavior* after = linkType->GetDrivingBehaviorForVehicleType(&newType);
  if (!after || after == before) return;
  const VehicleCalls& calls = GetVehicleCalls();
  // The share is drawn first and then turned into a position for the lane width where the vehicle
  // stands.
  if (calls.drawLateralShare) calls.drawLateralShare(*after, generator, *element.simVehicle);
  if (calls.applyLateralShareToLaneWidth)
    calls.applyLateralShareToLaneWidth(lane->GetWidthAt(element.position), *element.simVehicle);
}

}  // namespace

// Returns false, with nothing changed, when the vehicle has no record or type, there is no
// network, or the number is unknown. Only attributes whose source differs between the two types
// are drawn again; the others keep their values.
bool ChangeVehicleType(TFahrzeug* element, uint32_t vehicleTypeNumber) {
  TSimFahrzeug* record = element ? element->simVehicle : nullptr;
  const CVehicleType* oldType = record ? record->vehicleType : nullptr;
  CNetwork* network = GetGlobalNetwork();
  if (!oldType || !network) return false;
  CVehicleType* newType = network->GetVehicleTypeManager().GetNoThrow(vehicleTypeNumber);
  if (!newType) return false;
  // Returns before any stream is seeded, so changing to the same type uses no random numbers.
  if (newType == oldType) return true;

  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network->GetNetworkSimDataHandler());
  ZUtils::CSimpleRandomNumberGenerator* runGenerator = registry ? registry->GetRunRandomGenerator() : nullptr;
  // Used when there is no run generator: the seed comes from run seed and vehicle number, so the
  // result can still be repeated.
  ZUtils::CSimpleRandomNumberGenerator fallback(runSeedPlus(element->number));
  // Advances the run generator by eight numbers per change, whichever attributes are drawn, so
  // later draws of the run don't depend on how the two types differ.
  OwnedSamplingStreams streams(runGenerator ? *runGenerator : fallback);

  const int32_t oldCategory = categoryOf(oldType);
  const int32_t newCategory = categoryOf(newType);
  record->vehicleType = newType;
  element->kind = kindOfCategory(newCategory);

  // Every attribute has its own stream, so leaving out this draw does not alter the weight, model
  // or colour drawn below.
  if (oldType->powerDistr.get() != newType->powerDistr.get()) record->power = drawPower(*newType, &streams.power);
  const bool weightDrawn = oldType->weightDistr.get() != newType->weightDistr.get();
  if (weightDrawn) record->weight = drawWeight(*newType, &streams.weight);
  if (oldType->GetModel2D3DDistribution() != newType->GetModel2D3DDistribution()) {
    record->state3D = 0;
    const CModel2D3DDistribution* models = newType->GetModel2D3DDistribution();
    // When the new type has no model distribution, the model is cleared and the vehicle keeps its
    // old dimensions.
    SetModel2D3D(*record, models ? models->Sample(streams.model) : nullptr);
    // In a lane the new shape is drawn where the vehicle stands at once, not
    // only after the next rear-end pass.
    if (element->lane && GetVehicleCalls().positionModelSegments) GetVehicleCalls().positionModelSegments(*element);
  }
  if (weightDrawn || oldCategory != newCategory) record->powerToWeight = powerToWeightOf(newCategory, *record);
  // Any other change of category keeps the people already on board.
  if (oldCategory != newCategory && isSinglePersonCategory(newCategory)) record->occupancy = 1;

  const CVehicleClass* oldClass = network->GetVehicleClassManager().GetFirstVehicleClassContainingType(oldType, true);
  const CVehicleClass* newClass = network->GetVehicleClassManager().GetFirstVehicleClassContainingType(newType, true);
  // A new class paints all colours at once. Otherwise the colours are compared one by one.
  if (newClass && newClass != oldClass) {
    record->colours.fill(static_cast<int32_t>(newClass->GetColor()));
  } else {
    const auto before = colourDistributionsOf(*oldType);
    const auto after = colourDistributionsOf(*newType);
    for (std::size_t i = 0; i < after.size(); ++i) {
      // A colour whose distribution is the same object in both types stays as it is.
      if (before[i] == after[i]) continue;
      if (after[i]) {
        record->colours[i] = static_cast<int32_t>(after[i]->Sample(streams.colour));
      } else if (i > 0) {
        // Follows colour 0, which by now may have been redrawn. Colour 0 itself stays when the new
        // type has no distribution for it.
        record->colours[i] = record->colours[0];
      }
    }
  }
  redrawLateralPosition(*element, *oldType, *newType, streams.main);
  return true;
}

TFahrzeug* FindVehicleByNumber(int32_t number) {
  const auto entry = gNumberMap.find(number);
  return entry == gNumberMap.end() ? nullptr : entry->second;
}

// Does nothing when the number belongs to another element, so a duplicate can't remove its
// original.
void WithdrawFromNumberMap(TFahrzeug& vehicle) {
  const auto entry = gNumberMap.find(vehicle.number);
  if (entry != gNumberMap.end() && entry->second == &vehicle) gNumberMap.erase(entry);
}

// Replaces whatever element stood under this number.
void EnterInNumberMap(TFahrzeug& vehicle) { gNumberMap[vehicle.number] = &vehicle; }

std::size_t VehicleNumberMapSize() { return gNumberMap.size(); }

std::vector<int32_t> RegisteredVehicleNumbers() {
  std::vector<int32_t> numbers;
  numbers.reserve(gNumberMap.size());
  for (const auto& entry : gNumberMap) numbers.push_back(entry.first);
  // The map's iteration order is unspecified; sorting gives callers the same order every time.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Which vehicle comes back is unspecified, so callers must not rely on a particular one. Null when
// none is registered.
TFahrzeug* AnyRegisteredVehicle() { return gNumberMap.empty() ? nullptr : gNumberMap.begin()->second; }
int32_t LiveVehicleCount() { return gLiveVehicles; }

// Forgets the vehicles without releasing them, so they should be released beforehand. One released
// after the reset would take the count from 0 to -1.
void ResetVehicleLifetimeState() {
  gNumberMap.clear();
  gLiveVehicles = 0;
  resetElementCounters();
}

}  // namespace zolvan::kernel
