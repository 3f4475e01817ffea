#pragma once
// CVehicleRouteClosure: a stretch of the network, from a start position on
// a start link over a sequence of links and connectors to a destination
// position on a destination link, that the dynamic assignment treats as
// closed: a path that drives the whole stretch is kept only while its
// relation has no other path. The closure is its own routing decision: the
// number it keeps is both its route number and its decision key.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>
#include <vector>

class CLink;

class CVehicleRouteClosure : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRouteClosure, kNetObjectTypeVehicleRouteClosure)

 public:
  CVehicleRouteClosure();

  std::string name;
  CKeyRef<CLink> link;  // start link
  double pos = 0.0;     // m on the start link
  CKeyRef<CLink> destLink;
  double destPos = 0.0;  // m on the destination link
  // Links and connectors between the start link and the destination link,
  // in driving order.
  std::vector<uint32_t> linkSeq;

  CLink* GetStartLink() const { return link.get(); }
  double GetStartPosition() const { return pos; }
  CLink* GetDestinationLink() const { return destLink.get(); }
  double GetDestinationPosition() const { return destPos; }
  uint32_t GetVehicleRoutingDecisionKey() const { return GetNo(); }
  // The start link, linkSeq, then the destination link unless it is the
  // start link and linkSeq is empty. Links that do not exist are left out.
  std::vector<CLink*> GetLinkSequence() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
