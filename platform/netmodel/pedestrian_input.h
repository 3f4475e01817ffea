#pragma once
// CPedestrianInput: where pedestrians enter: a pedestrian area, and per time
// interval of set 5 a volume (pedestrians per hour), whether it is exact or
// the mean of random gaps, and the pedestrian composition.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"
#include "platform/netmodel/vehicle_input.h"

#include <memory>
#include <string>
#include <vector>

class CPedestrianArea;
class CPedestrianComposition;
class CPedestrianInput;
class CTimeInterval;

class CPedestrianInputVolume : public COwnedNetObject<CPedestrianInput> {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianInputVolume, kNetObjectTypePedestrianInputVolume)

 public:
  CPedestrianInputVolume();
  void SetOwner(CPedestrianInput* owner);

  uint32_t timeInt = 1;  // number of the interval in set 5
  double volume = 0.0;   // pedestrians per hour
  InputVolumeType volType = InputVolumeTypeStochastic;
  CKeyRef<CPedestrianComposition> pedComp;
  // Continues the interval before: its volume, type and composition hold.
  bool cont = false;
};

class CPedestrianInput : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianInput, kNetObjectTypePedestrianInput)

 public:
  CPedestrianInput();

  std::string name;
  CKeyRef<CPedestrianArea> area;
  std::vector<std::unique_ptr<CPedestrianInputVolume>> timeIntVols;

  CPedestrianArea* GetLocationArea() const { return area.get(); }
  const CPedestrianInputVolume* GetVolumeEntry(uint32_t intervalNumber) const;
  // The entry whose values hold in the interval: its own, or for a
  // continued one that of the nearest interval before it that is not
  // continued; null when there is none.
  const CPedestrianInputVolume* GetEffectiveVolumeEntry(uint32_t intervalNumber) const;
  // An entry of an interval is marked continued.
  bool HasContinuedVolume() const;
  bool HasVolume(const CTimeInterval& interval) const;
  double GetVolume(const CTimeInterval& interval) const;
  bool HasVolumeType(const CTimeInterval& interval) const { return HasVolume(interval); }
  InputVolumeType GetVolumeType(const CTimeInterval& interval) const;
  CPedestrianComposition* GetPedestrianComposition(const CTimeInterval& interval) const;
  CPedestrianInputVolume& AddVolume(uint32_t intervalNumber, double perHour, InputVolumeType type,
                                    CPedestrianComposition* composition);
  std::string GetDisplayText() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
