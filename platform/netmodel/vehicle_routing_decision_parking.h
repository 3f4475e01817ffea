#pragma once
// CVehicleRoutingDecisionParking: a point on a link where vehicles of the
// affected classes may decide to park. A vehicle parks with the decision's
// parking rate (percent); its parking duration is drawn from the decision's
// time distribution. Each CVehicleRouteParking leads over a sequence of links
// and connectors to one parking lot; the vehicle takes the best free run of
// spaces among the lots of all routes.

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
class CParkingLot;
class CTimeDistribution;
class CVehicleType;
class CVehicleRoutingDecisionParking;

class CVehicleRouteParking : public COwnedNetObject<CVehicleRoutingDecisionParking> {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRouteParking, kNetObjectTypeVehicleRouteParking)

 public:
  CVehicleRouteParking();
  void SetOwner(CVehicleRoutingDecisionParking* owner);

  uint32_t no = 0;  // number within the decision
  std::string name;
  CKeyRef<CParkingLot> parkLot;
  // Links and connectors between the decision's link and the lot's link, in
  // driving order.
  std::vector<uint32_t> linkSeq;

  uint32_t GetNo() const { return no; }
  CVehicleRoutingDecisionParking* GetVehicleRoutingDecision() const { return GetOwner(); }
  CParkingLot* GetDestinationParkingLot() const { return parkLot.get(); }
  // Where the route ends on the lot's link: the lot's end (m); 0 without a lot.
  double GetDestinationPosition() const;
  // The whole sequence: the decision's link, linkSeq, the lot's link. Links
  // that do not exist are left out.
  std::vector<CLink*> GetLinkSequence() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;

 protected:
  uint32_t GetItemNumber() const override { return no; }
};

class CVehicleRoutingDecisionParking : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRoutingDecisionParking, kNetObjectTypeVehicleRoutingDecisionParking)

 public:
  CVehicleRoutingDecisionParking();

  std::string name;
  CKeyRef<CLink> link;
  double pos = 0.0;  // m
  bool allVehTypes = true;
  std::vector<uint32_t> vehClasses;
  double parkRate = 100.0;  // percent of the affected vehicles that park
  CKeyRef<CTimeDistribution> parkDurDistr;
  std::vector<std::unique_ptr<CVehicleRouteParking>> routes;

  CLink* GetLink() const { return link.get(); }
  double GetPosition() const { return pos; }
  bool GetVehicleTypeIsAffected(const CVehicleType* type) const;
  // The parking-duration distribution when one draw of `generator` falls
  // within the parking rate; null otherwise or without a distribution.
  CTimeDistribution* SampleParking(ZUtils::CSimpleRandomNumberGenerator& generator) const;
  CVehicleRouteParking& AddRoute(CParkingLot* lot, std::vector<uint32_t> between = {});
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
