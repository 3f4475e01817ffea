#pragma once
// CPedestrianRoutingDecisionStatic: a pedestrian area where pedestrians of
// the affected classes who start there (or whose route ends there) draw a
// route. A CPedestrianRouteStatic leads over intermediate points to a
// destination area or ramp and is drawn by its relative flow, per interval
// of set 11 where it lists one.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"
#include "platform/netmodel/pedestrian_route.h"

#include <memory>
#include <string>
#include <vector>

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}
class CPedestrianArea;
class CPedestrianRamp;
class CPedestrianRoutingDecisionStatic;
class CPedestrianType;
class CTimeInterval;

class CPedestrianRouteStatic : public COwnedNetObject<CPedestrianRoutingDecisionStatic, CPedestrianRoute> {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianRouteStatic, kNetObjectTypePedestrianRouteStatic)

 public:
  CPedestrianRouteStatic();
  void SetOwner(CPedestrianRoutingDecisionStatic* owner);

  CPedestrianRoutingDecisionStatic* GetRoutingDecision() const { return GetOwner(); }
  bool IsPartial() const override { return false; }
  uint32_t GetDecisionNo() const override;
  CPedestrianArea* GetDecisionArea() const override;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override { return CheckRouteConsistency(); }

 protected:
  uint32_t GetItemNumber() const override { return no; }
};

class CPedestrianRoutingDecisionStatic : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianRoutingDecisionStatic, kNetObjectTypePedestrianRoutingDecisionStatic)

 public:
  CPedestrianRoutingDecisionStatic();

  std::string name;
  CKeyRef<CPedestrianArea> area;
  bool allPedTypes = true;
  std::vector<uint32_t> pedClasses;
  std::vector<std::unique_ptr<CPedestrianRouteStatic>> routes;

  CPedestrianArea* GetLocationArea() const { return area.get(); }
  uint32_t GetLocationAreaKey() const { return area.key; }
  bool GetPedestrianTypeIsAffected(const CPedestrianType* type) const;
  // A route drawn by the relative flows in `interval` (one draw); null when
  // no route has a relative flow above 0 there.
  CPedestrianRouteStatic* Sample(const CTimeInterval* interval, ZUtils::CSimpleRandomNumberGenerator& generator) const;
  // Sum of the routes' relative flows in the interval.
  double GetSumOfRelativeFlows(const CTimeInterval& interval) const;
  CPedestrianRouteStatic& AddRoute(CPedestrianArea* destination, double relativeFlow,
                                   CPedestrianRamp* destinationRamp = nullptr);
  std::string GetDisplayText() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
