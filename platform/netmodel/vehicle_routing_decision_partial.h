#pragma once
// CVehicleRoutingDecisionPartial: a point on a link where vehicles of the
// affected classes that follow a route crossing it may take a partial route
// (CVehicleRoutePartial) over part of their way. All partial routes of a
// decision end at one point (the decision's end point), where the vehicle
// resumes the route it followed before. A route is drawn by its relative
// flow: per interval of the partial-route interval set
// (TimeIntervalSetNoVehicleRoutePartial) where the route lists one for the
// interval, its plain relative flow elsewhere.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"

#include <memory>
#include <string>
#include <vector>

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}
class CLink;
class CTimeInterval;
class CVehicleType;
class CVehicleRoutingDecisionPartial;

class CVehicleRoutePartial : public COwnedNetObject<CVehicleRoutingDecisionPartial> {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRoutePartial, kNetObjectTypeVehicleRoutePartial)

 public:
  CVehicleRoutePartial();
  void SetOwner(CVehicleRoutingDecisionPartial* owner);

  uint32_t no = 0;  // number within the decision
  std::string name;
  CKeyRef<CLink> destLink;
  double destPos = 0.0;  // m on the destination link
  double relFlow = 1.0;
  // Links and connectors between the decision's link and the destination
  // link, in driving order.
  std::vector<uint32_t> linkSeq;
  std::vector<std::unique_ptr<CVehicleRouteStaticTimeIntRelFlow>> timeIntRelFlows;

  uint32_t GetNo() const { return no; }
  // The relative flow in interval `intervalNumber` (from 1) of the
  // partial-route interval set: the route's entry for it, or relFlow.
  double GetRelativeFlow(uint32_t intervalNumber) const;
  // Sets the entry for the interval, adding it when there is none.
  void SetRelativeFlow(uint32_t intervalNumber, double flow);
  CVehicleRoutingDecisionPartial* GetVehicleRoutingDecision() const { return GetOwner(); }
  uint32_t GetVehicleRoutingDecisionKey() const;
  CLink* GetDestinationLink() const { return destLink.get(); }
  double GetDestinationPosition() const { return destPos; }
  // The whole sequence: the decision's link, linkSeq, the destination link.
  std::vector<CLink*> GetLinkSequence() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;

 protected:
  uint32_t GetItemNumber() const override { return no; }
};

class CVehicleRoutingDecisionPartial : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRoutingDecisionPartial, kNetObjectTypeVehicleRoutingDecisionPartial)

 public:
  CVehicleRoutingDecisionPartial();

  std::string name;
  CKeyRef<CLink> link;
  double pos = 0.0;  // m
  bool allVehTypes = true;
  std::vector<uint32_t> vehClasses;
  std::vector<std::unique_ptr<CVehicleRoutePartial>> routes;

  CLink* GetLink() const { return link.get(); }
  double GetPosition() const { return pos; }
  bool GetVehicleTypeIsAffected(const CVehicleType* type) const;
  // Where the partial routes end and their vehicles resume their former
  // route: the destination of the first route; null link without routes.
  CLink* GetEndLink() const;
  double GetEndPosition() const;
  // A route drawn by the relative flows in interval `intervalNumber` (0: the
  // plain relative flows) with one draw; null when no route has a relative
  // flow above 0.
  CVehicleRoutePartial* Sample(uint32_t intervalNumber, ZUtils::CSimpleRandomNumberGenerator& generator) const;
  CVehicleRoutePartial& AddRoute(CLink* destination, double destinationPos, double relativeFlow,
                                 std::vector<uint32_t> between = {});
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
