#include "simdata/vehicle_type_sim_data.h"

#include <unordered_map>

namespace zolvan::simdata {
namespace {

// Written only between runs (run start and end, on the user-interface
// thread); read by the parallel phases of the step.
std::unordered_map<const CVehicleType*, std::unique_ptr<CVehicleTypeSimData>>& records() {
  static std::unordered_map<const CVehicleType*, std::unique_ptr<CVehicleTypeSimData>> map;
  return map;
}

}  // namespace

void AttachVehicleTypeSimData(const CVehicleType* type, std::unique_ptr<CVehicleTypeSimData> record) {
  if (record) {
    records()[type] = std::move(record);
  } else {
    records().erase(type);
  }
}

const CVehicleTypeSimData* GetVehicleTypeSimData(const CVehicleType* type) {
  auto it = records().find(type);
  return it == records().end() ? nullptr : it->second.get();
}

void ClearVehicleTypeSimData() { records().clear(); }

}  // namespace zolvan::simdata
