/*
 * Works out ahead of a run which lateral behaviour each vehicle type gets under each driving
 * behaviour, so a later question costs one map lookup. The handler owns the records, while
 * behaviours hold plain pointers to them, so both are set and cleared together.
 */
#include "simdata/driving_behavior_sim_data.h"

#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_type.h"

namespace zolvan::simdata {

CDrivingBehaviorSimData::CDrivingBehaviorSimData(const CDrivingBehavior& behavior, const CVehicleTypeManager& types) {
  for (const CVehicleType& type : types) {
    for (const auto& entry : behavior.vehClassLateralBehaviors) {
      const CVehicleClass* vehicleClass = entry->vehClass.get();
      if (vehicleClass && vehicleClass->HasVehicleType(&type)) {
        // Both pointers are borrowed: the type and the list entry must outlive the record.
        byType_.emplace(&type, entry.get());
        break;
      }
    }
  }
}

const CVehClassLateralBehavior* CDrivingBehaviorSimData::GetVehClassLateralBehavior(const CVehicleType* type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

bool CDrivingBehaviorSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  ClearSimData();
  for (CDrivingBehavior& behavior : network_.GetDrivingBehaviorManager()) {
    auto record = std::make_unique<CDrivingBehaviorSimData>(behavior, network_.GetVehicleTypeManager());
    // Taken before the move empties `record`; the object keeps its address when the vector grows.
    behavior.SetSimData(record.get());
    records_.emplace_back(&behavior, std::move(record));
  }
  return true;
}

void CDrivingBehaviorSimDataHandlerImpl::ClearSimData() {
  // Detach first, or behaviours would point at destroyed records; they must therefore still exist
  // here.
  for (auto& [behavior, record] : records_) behavior->SetSimData(nullptr);
  records_.clear();
}

const CVehClassLateralBehavior* CDrivingBehaviorSimDataHandlerImpl::GetVehClassLateralBehavior(
    const CDrivingBehavior& behavior, const CVehicleType* type) const {
  const auto* record = behavior.GetSimDataAs<CDrivingBehaviorSimData>();
  return record ? record->GetVehClassLateralBehavior(type) : nullptr;
}

}  // namespace zolvan::simdata
