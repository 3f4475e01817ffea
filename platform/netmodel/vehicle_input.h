#pragma once
// CVehicleInput: where vehicles enter the network: a link, and per time
// interval of set 1 a volume (vehicles per hour), whether that volume is
// exact or the mean of random gaps, and the vehicle composition.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <memory>
#include <string>
#include <vector>

class CLink;
class CTimeInterval;
class CVehicleComposition;
class CVehicleInput;

enum InputVolumeType : int32_t { InputVolumeTypeExact = 1, InputVolumeTypeStochastic = 2 };

class CVehicleInputVolume : public COwnedNetObject<CVehicleInput> {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleInputVolume, kNetObjectTypeVehicleInputVolume)

 public:
  CVehicleInputVolume();
  void SetOwner(CVehicleInput* owner);

  uint32_t timeInt = 0;  // number of the interval in set 1
  double volume = 0.0;   // veh/h
  InputVolumeType volType = InputVolumeTypeStochastic;
  CKeyRef<CVehicleComposition> vehComp;
};

class CVehicleInputBase : public CKeyedNetObject {
 public:
  std::string name;
  CKeyRef<CLink> link;
  std::vector<std::unique_ptr<CVehicleInputVolume>> timeIntVehVols;

  CLink* GetLink() const { return link.get(); }
  // The entry of an interval (by its number in set 1), or null.
  const CVehicleInputVolume* GetVolumeEntry(uint32_t intervalNumber) const;
  bool HasVolume(const CTimeInterval& interval) const;
  // 0 / stochastic / null when the input has no volume for the interval.
  double GetVolume(const CTimeInterval& interval) const;
  bool HasVolumeType(const CTimeInterval& interval) const { return HasVolume(interval); }
  InputVolumeType GetVolumeType(const CTimeInterval& interval) const;
  CVehicleComposition* GetVehicleComposition(const CTimeInterval& interval) const;
};

class CVehicleInput : public CVehicleInputBase {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleInput, kNetObjectTypeVehicleInput)

 public:
  CVehicleInput();
  CVehicleInputVolume& AddVolume(uint32_t intervalNumber, double vehPerHour, InputVolumeType type,
                                 CVehicleComposition* composition);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
