#pragma once
// CVehicleTypeSimData: the run-time record of one vehicle type. It keeps what
// the kernel reads of the type on every step: the four acceleration functions
// (copied from the network model at run start, so the step reads them without
// going through the model) and, for a type driven by an external driver-model
// library, that library's entry in the driver-model collection (owned by the
// collection, not by this record).
//
// The records of a run are attached to their types from the run start until
// the run ends; lookups happen once per vehicle and step.

#include "kernel/acceleration.h"

#include <memory>

class CDriverModelEntry;
class CVehicleType;

namespace zolvan::simdata {

class CVehicleTypeSimData {
 public:
  CVehicleTypeSimData() = default;
  explicit CVehicleTypeSimData(kernel::AccelerationFunctions functions) : functions_(std::move(functions)) {}

  const kernel::AccelerationFunctions& GetAccelerationFunctions() const { return functions_; }
  void SetAccelerationFunctions(kernel::AccelerationFunctions functions) { functions_ = std::move(functions); }

  // The type's driver-model entry; null for a type without an external driver model.
  CDriverModelEntry* GetDriverModel() const { return driverModel_; }
  void SetDriverModel(CDriverModelEntry* entry) { driverModel_ = entry; }

 private:
  kernel::AccelerationFunctions functions_;
  CDriverModelEntry* driverModel_ = nullptr;
};

// Attaches `record` to `type` for the run, replacing any record it had.
void AttachVehicleTypeSimData(const CVehicleType* type, std::unique_ptr<CVehicleTypeSimData> record);
// The record of `type`, or null when it has none.
const CVehicleTypeSimData* GetVehicleTypeSimData(const CVehicleType* type);
// Deletes every record (run end).
void ClearVehicleTypeSimData();

}  // namespace zolvan::simdata
