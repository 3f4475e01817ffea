#include "kernel/vehicle_lifetime.h"

#include "demand/demand.h"
#include "emission/emission.h"
#include "kernel/report.h"
#include "kernel/reserve.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "run/clock.h"

#include <unordered_map>

namespace zolvan::kernel {
namespace {

std::unordered_map<int32_t, TFahrzeug*> gNumberMap;
int32_t gLiveVehicles = 0;

int32_t kindOfCategory(int32_t category) {
  return category >= kKindHgv && category <= kKindBike ? category : kKindCar;
}

uint32_t runSeedPlus(int32_t number) {
  const CNetwork* network = GetGlobalNetwork();
  const int32_t seed = network ? network->GetSimulation().randSeed : 0;
  // Unsigned arithmetic: negative object numbers wrap the same way on every platform.
  return static_cast<uint32_t>(seed) + static_cast<uint32_t>(number);
}

}  // namespace

TFahrzeug* CreateLaneElement(const CNetObjectRef& object, int32_t kind, int32_t number) {
  if (isVehicleKind(kind)) ++gLiveVehicles;
  TFahrzeug* element = TakeLaneElement(object);
  if (!element) {
    if (isVehicleKind(kind)) --gLiveVehicles;
    return nullptr;
  }
  initLaneElement(*element, kind, assignElementNumber(kind, number));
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

TSimFahrzeug* CreateSimFahrzeug(CVehicleType* type, bool withRecords, int32_t number) {
  TSimFahrzeug* record = TakeSimFahrzeug(runSeedPlus(number));
  if (!record) return nullptr;
  record->resetToStartValues(run::SimulationSecond());
  record->vehicleType = type;
  record->model = nullptr;
  record->segmentPositions.clear();
  if (withRecords) {
    record->travelTimeRecords = TakeTravelTimeRecord();
    if (!record->travelTimeRecords) {
      PutSimFahrzeug(record);
      return nullptr;
    }
    if (emission::IsEmissionCalculationActive()) {
      record->emissionData = emission::CreateEmissionData();
      if (!record->emissionData) {
        reportOutOfMemory();
        ReleaseTravelTimeRecords(record->travelTimeRecords);
        PutSimFahrzeug(record);
        return nullptr;
      }
    }
  }
  return record;
}

TFahrzeug* CreateSimulationVehicle(CVehicleType* type, int32_t category, int32_t number) {
  TFahrzeug* element = CreateLaneElement(CNetObjectRef::GetInvalidRef(), kindOfCategory(category), number);
  if (!element) return nullptr;
  TSimFahrzeug* record = CreateSimFahrzeug(type, true, element->number);
  if (!record) {
    --gLiveVehicles;
    PutLaneElement(element);
    return nullptr;
  }
  element->simVehicle = record;
  VehicleCreatedSignal::notify(element);
  gNumberMap[element->number] = element;
  return element;
}

TFahrzeug* DuplicateLaneElement(const TFahrzeug* element) {
  if (!element) return nullptr;
  TFahrzeug* copy = TakeLaneElement(CNetObjectRef::GetInvalidRef());
  if (!copy) return nullptr;
  *copy = *element;
  copy->object = CNetObjectRef::GetInvalidRef();
  copy->simVehicle = nullptr;
  if (const TSimFahrzeug* original = element->simVehicle) {
    TSimFahrzeug* record = CreateSimFahrzeug(original->vehicleType, false, element->number);
    if (!record) {
      PutLaneElement(copy);
      return nullptr;
    }
    record->copyStateFrom(*original);
    record->exitPosition = -1.0;
    copy->simVehicle = record;
  }
  if (copy->isVehicle()) ++gLiveVehicles;
  return copy;
}

void VehicleLifetimeManager::Freigeben(TFahrzeug* element, bool removeFlag) {
  if (!element) return;
  if (element->simVehicle) VehicleReleasedSignal::notify(element);
  // The release goes on while the run aborts: a vehicle left half released
  // would stay unreachable for the rest of the program and keep its number
  // in the map.
  if (element->isVehicle()) --gLiveVehicles;
  const auto entry = gNumberMap.find(element->number);
  if (entry != gNumberMap.end() && entry->second == element) gNumberMap.erase(entry);
  if (element->object.IsValid()) {
    // The network model keeps no vehicle objects of its own yet; the
    // reference is forgotten so the pooled element names nothing.
    (void)removeFlag;
    element->object = CNetObjectRef::GetInvalidRef();
  }
  // Trip record and emission block go back whether or not the element names
  // an object: a pooled element starts without them, so keeping them would leak.
  demand::releaseTripRecord(element->tripData);
  if (TSimFahrzeug* record = element->simVehicle) emission::FreeEmissionData(record->emissionData);
  // Chains, gap list, playback record, record and element to the reserves.
  ReleaseElementToReserves(element);
}

TFahrzeug* FindVehicleByNumber(int32_t number) {
  const auto entry = gNumberMap.find(number);
  return entry == gNumberMap.end() ? nullptr : entry->second;
}

std::size_t VehicleNumberMapSize() { return gNumberMap.size(); }

TFahrzeug* AnyRegisteredVehicle() { return gNumberMap.empty() ? nullptr : gNumberMap.begin()->second; }
int32_t LiveVehicleCount() { return gLiveVehicles; }

void ResetVehicleLifetimeState() {
  gNumberMap.clear();
  gLiveVehicles = 0;
  resetElementCounters();
}

}  // namespace zolvan::kernel
