#pragma once
// CPedestrianComposition: the mix of pedestrians an input sends: per
// relative flow a pedestrian type, its share and the desired-speed
// distribution its pedestrians draw from.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}
class CDesSpeedDistribution;
class CPedestrianComposition;
class CPedestrianType;

class CPedestrianCompositionRelativeFlow : public COwnedNetObject<CPedestrianComposition> {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianCompositionRelativeFlow, kNetObjectTypePedestrianCompositionRelFlow)

 public:
  CPedestrianCompositionRelativeFlow();
  void SetOwner(CPedestrianComposition* owner);

  CKeyRef<CPedestrianType> pedType;
  CKeyRef<CDesSpeedDistribution> desSpeedDistr;
  double relFlow = 1.0;

  CPedestrianType* GetPedestrianType() const { return pedType.get(); }
  CDesSpeedDistribution* GetDesSpeedDistribution() const { return desSpeedDistr.get(); }
};

class CPedestrianComposition : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianComposition, kNetObjectTypePedestrianComposition)

 public:
  CPedestrianComposition();

  std::string name;
  std::vector<std::unique_ptr<CPedestrianCompositionRelativeFlow>> relFlows;

  // A relative flow drawn by its share (one draw); null when none has a
  // share above 0.
  const CPedestrianCompositionRelativeFlow* Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const;
  std::set<const CPedestrianType*> GetUsedPedestrianTypes() const;
  CPedestrianCompositionRelativeFlow& AddRelFlow(CPedestrianType* type, CDesSpeedDistribution* distribution,
                                                 double share);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
