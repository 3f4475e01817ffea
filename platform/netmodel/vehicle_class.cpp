/*
 * Answers which vehicle classes contain a vehicle type. A class stores type numbers rather than
 * pointers, so membership is a linear search by number, and the overload taking a type object
 * reduces to that search. The manager's search and the free function for network objects both
 * build on it.
 */
#include "platform/netmodel/vehicle_class.h"

#include "platform/netmodel/network.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/vehicle_type.h"

#include <algorithm>

namespace {
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
}

CVehicleClass::CVehicleClass() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CVehicleClass, "vehicleClass", "vehicleClasses") {
  t.Attr("no", &CVehicleClass::no, 0u).Key();
  t.Attr("name", &CVehicleClass::name, std::string());
  t.List("vehTypes", &CVehicleClass::vehTypes);
  t.Attr("color", &CVehicleClass::color, kOpaqueBlack);
  t.Attr("useColor", &CVehicleClass::useColor, false);
}

// A null type belongs to no class, so callers may pass one unchecked.
bool CVehicleClass::HasVehicleType(const CVehicleType* type) const { return type && HasVehicleType(type->GetNo()); }

bool CVehicleClass::HasVehicleType(uint32_t vehicleTypeNo) const {
  return std::find(vehTypes.begin(), vehTypes.end(), vehicleTypeNo) != vehTypes.end();
}

std::vector<std::pair<std::string, std::string>> CVehicleClass::CheckConsistency() const {
  std::vector<std::pair<std::string, std::string>> problems;
  // Membership tests never notice a number without a vehicle type behind it, so such numbers are
  // looked for here.
  CheckNumbersExist(*this, "vehTypes", vehTypes, kNetObjectTypeVehicleType, problems);
  return problems;
}

CVehicleClass* CVehicleClassManager::GetFirstVehicleClassContainingType(const CVehicleType* type,
                                                                          bool withColorOnly) const {
  for (CVehicleClass& c : *this)
    if (c.HasVehicleType(type) && !(withColorOnly && c.GetNoColor())) return &c;
  return nullptr;
}

bool IsVehicleTypeInClasses(const CNetworkBase* network, bool allVehTypes, const std::vector<uint32_t>& vehClasses,
                            const CVehicleType* type) {
  // Comes before the null checks, so an object open to all types accepts even a null type or
  // network.
  if (allVehTypes) return true;
  if (!type || !network) return false;
  for (uint32_t no : vehClasses) {
    const CVehicleClass* c = network->GetManager<CVehicleClass>().GetNoThrow(no);
    // Class numbers the network does not know are skipped and the remaining ones still count; an
    // empty list matches nothing.
    if (c && c->HasVehicleType(type)) return true;
  }
  return false;
}
