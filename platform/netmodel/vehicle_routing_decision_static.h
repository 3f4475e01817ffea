#pragma once
// CVehicleRoutingDecisionStatic: a point on a link where vehicles of the
// affected classes whose route ends there draw a new route. Each
// CVehicleRouteStatic leads over a sequence of links and connectors to a
// destination position, and is drawn by its relative flow: per interval of
// the static-route interval set (TimeIntervalSetNoVehicleRouteStatic) where
// the route lists one for the interval, its plain relative flow elsewhere.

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
class CLink;
class CTimeInterval;
class CVehicleType;
class CVehicleRoutingDecisionStatic;

// The relative flow of a static route in one interval of the static-route
// interval set.
class CVehicleRouteStaticTimeIntRelFlow : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CVehicleRouteStaticTimeIntRelFlow)

 public:
  CVehicleRouteStaticTimeIntRelFlow();

  uint32_t timeInt = 1;  // number of the interval in the static-route set, from 1
  double relFlow = 1.0;
};

// The entry for interval `intervalNumber` of a route's relative flows, or
// `otherwise` when it lists none for that interval.
double RelativeFlowInInterval(const std::vector<std::unique_ptr<CVehicleRouteStaticTimeIntRelFlow>>& flows,
                              uint32_t intervalNumber, double otherwise);

class CVehicleRouteStatic : public COwnedNetObject<CVehicleRoutingDecisionStatic> {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRouteStatic, kNetObjectTypeVehicleRouteStatic)

 public:
  CVehicleRouteStatic();
  void SetOwner(CVehicleRoutingDecisionStatic* owner);

  uint32_t no = 0;  // number within the decision
  std::string name;
  CKeyRef<CLink> destLink;
  double destPos = 0.0;  // m on the destination link
  double relFlow = 0.0;
  // Links and connectors between the decision's link and the destination
  // link, in driving order.
  std::vector<uint32_t> linkSeq;
  std::vector<std::unique_ptr<CVehicleRouteStaticTimeIntRelFlow>> timeIntRelFlows;

  uint32_t GetNo() const { return no; }
  // The relative flow in interval `intervalNumber` (from 1) of the
  // static-route interval set: the route's entry for it, or relFlow.
  double GetRelativeFlow(uint32_t intervalNumber) const;
  double GetRelativeFlow(const CTimeInterval& interval) const;
  // Sets the entry for the interval, adding it when there is none.
  void SetRelativeFlow(uint32_t intervalNumber, double flow);
  // Sum of the relative flows over the intervals of the static-route
  // interval set; relFlow when the network has no such intervals.
  double GetSumOfRelativeFlows() const;
  CVehicleRoutingDecisionStatic* GetVehicleRoutingDecision() const { return GetOwner(); }
  uint32_t GetVehicleRoutingDecisionKey() const;
  CLink* GetDestinationLink() const { return destLink.get(); }
  double GetDestinationPosition() const { return destPos; }
  // The whole sequence: the decision's link, linkSeq, the destination link.
  // Links that do not exist are left out.
  std::vector<CLink*> GetLinkSequence() const;
  // The first step of the sequence that does not continue the one before
  // (neither a connector from it nor the to-link of it), as a problem.
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;

 protected:
  uint32_t GetItemNumber() const override { return no; }
};

class CVehicleRoutingDecisionStatic : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRoutingDecisionStatic, kNetObjectTypeVehicleRoutingDecisionStatic)

 public:
  CVehicleRoutingDecisionStatic();

  std::string name;
  CKeyRef<CLink> link;
  double pos = 0.0;  // m
  bool allVehTypes = true;
  std::vector<uint32_t> vehClasses;
  std::vector<std::unique_ptr<CVehicleRouteStatic>> routes;

  CLink* GetLink() const { return link.get(); }
  double GetPosition() const { return pos; }
  bool GetVehicleTypeIsAffected(const CVehicleType* type) const;
  // A route drawn by relative flow with one draw; null when no route has a
  // relative flow above 0.
  CVehicleRouteStatic* Sample(ZUtils::CSimpleRandomNumberGenerator& generator) const;
  // The same with the relative flows of the routes in `interval`.
  CVehicleRouteStatic* Sample(const CTimeInterval& interval, ZUtils::CSimpleRandomNumberGenerator& generator) const;
  CVehicleRouteStatic& AddRoute(CLink* destination, double destinationPos, double relativeFlow,
                                std::vector<uint32_t> between = {});
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
