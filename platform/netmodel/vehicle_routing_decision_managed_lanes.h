#pragma once
// CVehicleRoutingDecisionManagedLanes: a point on a link where vehicles of
// the affected classes choose between the managed route (through the tolled
// lanes of the decision's facility) and the general-purpose route. Both are
// CVehicleRouteManagedLanes over a sequence of links and connectors to a
// destination position, told apart by their type.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <memory>
#include <string>
#include <vector>

class CLink;
class CManagedLanesFacility;
class CVehicleType;
class CVehicleRoutingDecisionManagedLanes;

enum ManagedLaneType : int32_t {
  ManagedLaneTypeManaged = 1,
  ManagedLaneTypeGeneralPurpose = 2,
};

class CVehicleRouteManagedLanes : public COwnedNetObject<CVehicleRoutingDecisionManagedLanes> {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRouteManagedLanes, kNetObjectTypeVehicleRouteManagedLanes)

 public:
  CVehicleRouteManagedLanes();
  void SetOwner(CVehicleRoutingDecisionManagedLanes* owner);

  uint32_t no = 0;  // number within the decision
  std::string name;
  ManagedLaneType type = ManagedLaneTypeManaged;
  CKeyRef<CLink> destLink;
  double destPos = 0.0;  // m on the destination link
  // Links and connectors between the decision's link and the destination
  // link, in driving order.
  std::vector<uint32_t> linkSeq;

  uint32_t GetNo() const { return no; }
  ManagedLaneType GetType() const { return type; }
  bool IsManagedRoute() const { return type == ManagedLaneTypeManaged; }
  CVehicleRoutingDecisionManagedLanes* GetVehicleRoutingDecision() const { return GetOwner(); }
  uint32_t GetVehicleRoutingDecisionKey() const;
  CLink* GetDestinationLink() const { return destLink.get(); }
  double GetDestinationPosition() const { return destPos; }
  // The whole sequence: the decision's link, linkSeq, the destination link.
  // Links that do not exist are left out.
  std::vector<CLink*> GetLinkSequence() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;

 protected:
  uint32_t GetItemNumber() const override { return no; }
};

class CVehicleRoutingDecisionManagedLanes : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRoutingDecisionManagedLanes, kNetObjectTypeVehicleRoutingDecisionManagedLanes)

 public:
  CVehicleRoutingDecisionManagedLanes();

  std::string name;
  CKeyRef<CLink> link;
  double pos = 0.0;  // m
  bool allVehTypes = true;
  std::vector<uint32_t> vehClasses;
  CKeyRef<CManagedLanesFacility> managedLanesFacility;
  std::vector<std::unique_ptr<CVehicleRouteManagedLanes>> routes;

  CLink* GetLink() const { return link.get(); }
  double GetPosition() const { return pos; }
  CManagedLanesFacility* GetManagedLanesFacility() const { return managedLanesFacility.get(); }
  bool GetVehicleTypeIsAffected(const CVehicleType* type) const;
  // The first route of that type, or null.
  CVehicleRouteManagedLanes* GetRoute(ManagedLaneType type) const;
  // Where the routes rejoin: the managed route's destination (the
  // general-purpose route's without a managed route); null link without routes.
  CLink* GetEndLink() const;
  double GetEndPosition() const;
  CVehicleRouteManagedLanes& AddRoute(ManagedLaneType type, CLink* destination, double destinationPos,
                                      std::vector<uint32_t> between = {});
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
