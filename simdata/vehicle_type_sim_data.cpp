/*
 * Copies each vehicle type's acceleration and deceleration functions into a run-time record and
 * attaches it to the type, where GetVehicleTypeSimData finds it. The handler's records_ owns the
 * records while the types hold a plain pointer, so detaching comes before deletion. For a type
 * with an external driver model the record also takes an entry from gEntryCall, which has to be
 * set before InitSimData or the entry stays null.
 */
#include "simdata/vehicle_type_sim_data.h"

#include "platform/msgbus/text_encoding.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/meta_filename.h"

#include <filesystem>
#include <system_error>

namespace zolvan::simdata {
namespace {

DriverModelEntryCall gEntryCall = nullptr;

// Takes any point type with these four fields; the braces fill the target by position, so speed,
// median, lower, upper must stay in its order.
template <class Point>
kernel::AccelerationFunction convert(const std::vector<Point>& points) {
  kernel::AccelerationFunction out;
  out.reserve(points.size());
  for (const Point& p : points) out.push_back({p.speed, p.median, p.lower, p.upper});
  return out;
}

}  // namespace

kernel::AccelerationFunctions AccelerationFunctionsOf(const CVehicleType& type) {
  kernel::AccelerationFunctions f;
  if (const auto* maxAcc = type.GetMaxAccelerationFunction()) {
    f.maxAcceleration = convert(maxAcc->GetAccelerationFunctionDataPoints());
  }
  if (const auto* desAcc = type.GetDesAccelerationFunction()) {
    f.desiredAcceleration = convert(desAcc->GetAccelerationFunctionDataPoints());
  }
  if (const auto* maxDec = type.GetMaxDecelerationFunction()) {
    f.maxDeceleration = convert(maxDec->GetDecelerationFunctionDataPoints());
  }
  if (const auto* desDec = type.GetDesDecelerationFunction()) {
    f.desiredDeceleration = convert(desDec->GetDecelerationFunctionDataPoints());
  }
  return f;
}

void SetDriverModelEntryCall(DriverModelEntryCall call) { gEntryCall = call; }

const CVehicleTypeSimData* GetVehicleTypeSimData(const CVehicleType* type) {
  return type ? type->GetSimDataAs<CVehicleTypeSimData>() : nullptr;
}

bool CVehicleTypeSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  // A repeated start first detaches and frees the old records, so records_ holds one per type.
  ClearSimData();
  for (CVehicleType& type : network_.GetVehicleTypeManager()) {
    auto record = std::make_unique<CVehicleTypeSimData>(AccelerationFunctionsOf(type));
    if (type.UsesExternalDriverModel()) {
      // The entry belongs to the collection; the libraries are loaded later,
      // once every handler has its records.
      const std::wstring given = ZMessaging::WidenNarrowText(type.driverModelDll);
      const ZUtils::CMetaFilename library(given);
      // A name that is not beside the network stays as given, so that
      // loading looks it up in the program's module folders.
      std::error_code error;
      // With the error_code overload a failed lookup gives false instead of throwing, and the
      // given name is used.
      const bool beside =
          std::filesystem::exists(std::filesystem::path(ZMessaging::NarrowToUtf8(library.GetFullFilename())), error);
      CDriverModelEntry* entry =
          gEntryCall != nullptr ? gEntryCall(type.GetNo(), beside ? library.GetFullFilename() : given) : nullptr;
      record->SetDriverModel(entry);
    }
    // Moving the unique_ptr below leaves the record at its address, so this pointer stays valid.
    type.SetSimData(record.get());
    records_.emplace_back(&type, std::move(record));
  }
  return true;
}

void CVehicleTypeSimDataHandlerImpl::ClearSimData() {
  for (auto& [type, record] : records_) type->SetSimData(nullptr);
  records_.clear();
}

}  // namespace zolvan::simdata
