#pragma once
// CVehicleComposition: the mix of vehicle types a vehicle input produces:
// per vehicle type a relative flow and the desired-speed distribution its
// vehicles draw from.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <memory>
#include <string>
#include <vector>

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}
class CVehicleType;
class CDesSpeedDistribution;
class CVehicleComposition;

class CVehicleCompositionRelFlow : public COwnedNetObject<CVehicleComposition> {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleCompositionRelFlow, kNetObjectTypeVehicleCompositionRelFlow)

 public:
  CVehicleCompositionRelFlow();
  void SetOwner(CVehicleComposition* owner);

  CKeyRef<CVehicleType> vehType;
  CKeyRef<CDesSpeedDistribution> desSpeedDistr;
  double relFlow = 0.0;  // share, any scale

  CVehicleType* GetVehicleType() const { return vehType.get(); }
  CDesSpeedDistribution* GetDesSpeedDistribution() const { return desSpeedDistr.get(); }
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};

class CVehicleComposition : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleComposition, kNetObjectTypeVehicleComposition)

 public:
  CVehicleComposition();

  std::string name;
  std::vector<std::unique_ptr<CVehicleCompositionRelFlow>> relFlows;

  // A relative flow drawn by its share (one draw); null when none has a
  // share above 0.
  const CVehicleCompositionRelFlow* Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const;
  CVehicleCompositionRelFlow& AddRelFlow(CVehicleType* type, CDesSpeedDistribution* distribution, double relFlow);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
