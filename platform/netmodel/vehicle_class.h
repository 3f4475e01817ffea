#pragma once
// CVehicleClass: a named set of vehicle types that network objects refer to
// (lanes blocked for a class, signal heads that apply to some classes), with
// an optional colour that overrides the colours of its vehicles.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_manager.h"
#include "platform/netmodel/net_object_types.h"

#include <cstdint>
#include <string>
#include <vector>

class CVehicleType;
class CNetworkBase;

class CVehicleClass : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleClass, kNetObjectTypeVehicleClass)

 public:
  CVehicleClass();

  std::string name;
  std::vector<uint32_t> vehTypes;  // numbers of the vehicle types
  uint32_t color = 0;              // ARGB
  bool useColor = false;           // colour the class's vehicles with color

  bool HasVehicleType(const CVehicleType* type) const;
  bool HasVehicleType(uint32_t vehicleTypeNo) const;
  uint32_t GetColor() const { return color; }
  // True when the class leaves the colours of its vehicles alone.
  bool GetNoColor() const { return !useColor; }

  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CVehicleClassManager : public CNetObjectManager<CVehicleClass> {
 public:
  // The first class in number order that contains the type (skipping those
  // without a colour of their own when withColorOnly), or null.
  CVehicleClass* GetFirstVehicleClassContainingType(const CVehicleType* type, bool withColorOnly = false) const;
};

// Whether a vehicle type is among the vehicle classes (numbers) of an object
// of network: always when allVehTypes is set; never for a null type otherwise.
bool IsVehicleTypeInClasses(const CNetworkBase* network, bool allVehTypes, const std::vector<uint32_t>& vehClasses,
                            const CVehicleType* type);
