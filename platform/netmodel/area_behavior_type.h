#pragma once
// CAreaBehaviorType: how pedestrians behave on the areas, ramps and
// walkable links that carry it: per entry a pedestrian class, an interval of
// time-interval set 8 (0: every interval), the walking behaviour and,
// optionally, a desired-speed distribution that replaces the pedestrian's
// own desired speed there.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <memory>
#include <string>
#include <vector>

class CAreaBehaviorType;
class CDesSpeedDistribution;
class CPedestrianClass;
class CPedestrianType;
class CTimeInterval;
class CWalkingBehavior;

class CAreaBehaviorTypeElement : public COwnedNetObject<CAreaBehaviorType> {
  ZOLVAN_NET_OBJECT_CLASS(CAreaBehaviorTypeElement, kNetObjectTypeAreaBehaviorTypeElement)

 public:
  CAreaBehaviorTypeElement();
  void SetOwner(CAreaBehaviorType* owner);

  CKeyRef<CPedestrianClass> pedClass;
  uint32_t timeInt = 0;  // interval of set 8, from 1; 0 for every interval
  CKeyRef<CWalkingBehavior> walkingBehavior;
  CKeyRef<CDesSpeedDistribution> desSpeedDistr;  // optional

  CWalkingBehavior* GetWalkingBehavior() const { return walkingBehavior.get(); }
  CDesSpeedDistribution* GetDesSpeedDistribution() const { return desSpeedDistr.get(); }
};

class CAreaBehaviorType : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CAreaBehaviorType, kNetObjectTypeAreaBehaviorType)

 public:
  CAreaBehaviorType();

  std::string name;
  std::vector<std::unique_ptr<CAreaBehaviorTypeElement>> elements;

  // The first element whose class holds the type and whose interval is
  // `interval` (or every interval); null when none applies.
  CAreaBehaviorTypeElement* GetAreaBehaviorTypeElementForPedestrianType(const CPedestrianType* type,
                                                                        const CTimeInterval* interval) const;
  CAreaBehaviorTypeElement& AddElement(CPedestrianClass* pedClass, CWalkingBehavior* behavior,
                                       CDesSpeedDistribution* desSpeed = nullptr, uint32_t timeInt = 0);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
