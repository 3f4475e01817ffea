/*
 * Turns the demands' matrix files into volumes per zone, time interval and vehicle type, and
 * answers queries on them. ReadMatrixVolumes must run first: it fills zones_ through
 * GetZoneVolumeStorage and AddVolume. GetVehTypeVolumes then adds up the zone's intervals, each
 * weighted by its overlap with the window, and GetZoneVolume sums that result over the types.
 */
#include "assignment/matrix_volumes.h"

#include "core/message_log.h"
#include "demand/matrix.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <limits>

namespace zolvan::assignment {
namespace {

constexpr const char* kModule = "matrix_volumes";

// Seconds of the day as the whole unsigned seconds of the storages.
uint32_t wholeSeconds(double seconds) {
  // The negated test also sends NaN to 0. The upper bound is checked before the cast because
  // converting a double beyond the range of uint32_t is undefined. Fractions are cut off: 3599.9
  // becomes 3599.
  if (!(seconds > 0.0)) return 0;
  if (seconds >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(seconds);
}

// Line and signature come from the caller, so that the report names the place of the error and not
// this helper.
void internalError(const char* text, int line, const char* signature) {
  ZUtils::PostAssertWithMessage(std::string(text), kModule, line, signature);
}

}  // namespace

ZoneVolumeStorage::ZoneVolumeStorage(uint32_t from, uint32_t to) : from_(from), to_(to) {
  if (from >= to) internalError("Internal error ZoneVolumeStorage: to time <= from time?", __LINE__, __func__);
}

bool ZoneVolumeStorage::GetOverlapFactor(uint32_t from, uint32_t to, double& factor) const {
  if (!(from_ < to && from < to_)) return false;
  // An interval of 0 to 3600 and a window of 1800 to 5400 overlap by 3600 - 1800 = 1800 s, which
  // gives the factor 0.5. The test above keeps the unsigned subtraction from wrapping when both
  // spans run forwards.
  const uint32_t overlap = std::min(to_, to) - std::max(from_, from);
  const uint32_t length = to_ - from_;
  factor = overlap == length ? 1.0 : static_cast<double>(overlap) / static_cast<double>(length);
  return true;
}

void ZoneVolumeStorage::AddVolume(uint32_t vehicleType, double volume) { volumes_[vehicleType] += volume; }

// `output` is added to and not cleared, so that several intervals can be summed into one map.
void ZoneVolumeStorage::AddScaledVolumes(double factor, VehicleTypeVolumes& output) const {
  for (const auto& [type, volume] : volumes_) output[type] += volume * factor;
}

bool MatrixVolumeHandler::ReadMatrixVolumes() {
  // A repeated read starts afresh. When a later matrix fails, the volumes of the demands before it
  // stay in zones_.
  zones_.clear();
  for (const CDynAssignDemand& demand : network_.GetManager<CDynAssignDemand>()) {
    const std::wstring fileName = demand.GetMatrixFile().GetFullFilename();
    double from = 0.0;
    double to = 0.0;
    std::map<uint32_t, double> zoneVolumes;
    if (!demand::Matrix_ReadZonesOriginVolumes(fileName, from, to, zoneVolumes)) return false;
    if (zoneVolumes.empty()) {
      LogWarning(L"Matrix %s: all values in file are zero.", fileName);
      continue;
    }
    const CVehicleComposition* composition = demand.GetVehicleComposition();
    double sum = 0.0;
    if (composition)
      for (const auto& flow : composition->relFlows) sum += flow->relFlow;
    if (sum <= 0.0)
      LogWarning(L"Matrix %s traffic composition %lu: all relative volumes are zero.", fileName,
                 static_cast<unsigned long>(demand.vehComp.key));
    for (const auto& [zone, fileVolume] : zoneVolumes) {
      // The demand's scale applies to every cell, as for the assignment's runs.
      const double volume = fileVolume * demand.scale;
      if (volume <= 0.0) continue;
      VehicleTypeVolumes types;
      if (composition)
        for (const auto& flow : composition->relFlows) {
          // With relative flows 3 and 1 and a volume of 200, the types get 150 and 50.
          const double share = sum > 0.0 ? flow->relFlow / sum : 1.0;
          if (volume * share > 0.0) types.emplace(flow->vehType.key, volume * share);
        }
      if (types.empty()) {
        LogWarning(L"Matrix %s zone %lu: all vehicle types volumes are zero.", fileName,
                   static_cast<unsigned long>(zone));
        continue;
      }
      // Asked for only once there are volumes to enter, so zones without any get no storage.
      // Demands with the same zone and interval share one storage, and their volumes add up.
      ZoneVolumeStorage* storage = GetZoneVolumeStorage(zone, wholeSeconds(from), wholeSeconds(to));
      if (!storage) return false;
      for (const auto& [type, typeVolume] : types) {
        if (typeVolume <= 0.0)
          internalError("Internal error ReadMatrixVolumes: vehicle type volume <= 0.0?", __LINE__, __func__);
        storage->AddVolume(type, typeVolume);
      }
    }
  }
  return true;
}

// The pointer leads into the zone's vector. Adding another interval to the same zone may move the
// elements, so use it before the next call.
ZoneVolumeStorage* MatrixVolumeHandler::GetZoneVolumeStorage(uint32_t zone, uint32_t from, uint32_t to) {
  auto [entry, inserted] = zones_.try_emplace(zone);
  std::vector<ZoneVolumeStorage>& storages = entry->second;
  if (inserted) {
    storages.emplace_back(from, to);
    return &storages.back();
  }
  if (storages.empty()) {
    LogError(L"Internal error GetZoneVolumeStorage: vector empty?");
    return nullptr;
  }
  // Only an exact match is reused; 0 to 1800 and 0 to 3600 stay separate storages, and a query
  // counts both.
  for (ZoneVolumeStorage& storage : storages)
    if (storage.From() == from && storage.To() == to) return &storage;
  storages.emplace_back(from, to);
  return &storages.back();
}

void MatrixVolumeHandler::GetVehTypeVolumes(uint32_t zone, uint32_t from, uint32_t to,
                                            VehicleTypeVolumes& output) const {
  // Cleared before the lookup, so an unknown zone gives an empty map, and a total of 0 in
  // GetZoneVolume.
  output.clear();
  const auto entry = zones_.find(zone);
  if (entry == zones_.end()) return;
  if (entry->second.empty()) {
    LogError(L"Internal error GetVehTypeVolumes: vector empty?");
    return;
  }
  // With 100 trips in 0 to 3600 and 60 in 3600 to 7200, a window of 1800 to 7200 gives 0.5 * 100 +
  // 60 = 110.
  for (const ZoneVolumeStorage& storage : entry->second) {
    double factor = 0.0;
    if (storage.GetOverlapFactor(from, to, factor)) storage.AddScaledVolumes(factor, output);
  }
}

double MatrixVolumeHandler::GetZoneVolume(uint32_t zone, uint32_t from, uint32_t to) const {
  VehicleTypeVolumes volumes;
  GetVehTypeVolumes(zone, from, to, volumes);
  double sum = 0.0;
  for (const auto& [type, volume] : volumes) sum += volume;
  return sum;
}

}  // namespace zolvan::assignment
