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

#include "simdata/acceleration_functions.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <memory>
#include <string>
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

// Giving a type's driver-model library its entry in the kernel's collection
// of driver-model libraries is the kernel's: it sets this call
// (kernel/drivermodel) when the program starts, before any run. The call
// answers the new entry, named `libraryName`, or null when the collection
// takes no entries now; while the call is unset no type gets an entry.
using DriverModelEntryCall = CDriverModelEntry* (*)(uint32_t typeNumber, const std::wstring& libraryName);
void SetDriverModelEntryCall(DriverModelEntryCall call);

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
