#pragma once
// CVehicleTypeSimData: the run-time record of one vehicle type. It keeps what
// the kernel reads of the type on every step: the four acceleration functions
// (copied from the network model at run start, so the step reads them
// without going through the model) and, for a type driven by an external
// driver-model library, that library's entry in the driver-model collection
// (owned by the collection, not by this record).
//
// CVehicleTypeSimDataHandlerImpl creates one record per vehicle type at run
// start, attaches it to its type (SetSimData) and deletes them at run end.

#include "kernel/following/acceleration.h"
#include "simdata/sim_data_handler.h"

#include <memory>
#include <vector>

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

// The four functions of `type` as the kernel reads them (a function the type
// does not name stays empty).
kernel::AccelerationFunctions AccelerationFunctionsOf(const CVehicleType& type);

// The record attached to `type`, or null (outside a run, or a null type).
const CVehicleTypeSimData* GetVehicleTypeSimData(const CVehicleType* type);

class CVehicleTypeSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CVehicleTypeSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  ~CVehicleTypeSimDataHandlerImpl() override { ClearSimData(); }

  // One record per vehicle type, in manager order, attached to its type.
  // Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Detaches and deletes every record; the driver-model entries stay with
  // their collection.
  void ClearSimData() override;

 private:
  CNetwork& network_;
  std::vector<std::pair<CVehicleType*, std::unique_ptr<CVehicleTypeSimData>>> records_;
};

}  // namespace zolvan::simdata
