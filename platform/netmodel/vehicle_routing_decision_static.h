#pragma once
// CVehicleRoutingDecisionStatic: a point on a link where vehicles of the
// affected classes whose route ends there draw a new route. Each
// CVehicleRouteStatic leads over a sequence of links and connectors to a
// destination position, and is drawn by its relative flow.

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
class CVehicleType;
class CVehicleRoutingDecisionStatic;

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

  uint32_t GetNo() const { return no; }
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
  CVehicleRouteStatic& AddRoute(CLink* destination, double destinationPos, double relativeFlow,
                                std::vector<uint32_t> between = {});
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
