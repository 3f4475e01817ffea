#pragma once
// CVehicleRoutingDecisionPartialPT: a point on a link where vehicles of the
// affected public-transport lines may take a partial PT route
// (CVehicleRoutePartialPT) over part of their way, serving the route's own
// stops (CPartialPTLineStop) in place of those of their line there. All
// routes of a decision end at one point, where the vehicle resumes its
// line's route. A route is drawn by its relative flow: per interval of the
// partial-PT-route interval set (TimeIntervalSetNoVehicleRoutePartialPT)
// where the route lists one for the interval, its plain relative flow
// elsewhere.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"

#include <memory>
#include <string>
#include <vector>

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}
class CLink;
class CPTLine;
class CVehicleRoutePartialPT;
class CVehicleRoutingDecisionPartialPT;

// A stop that a partial PT route serves: the same data as a line's stop
// (departure offset, dwell, sides), kept by the route. The vehicles that
// take the route treat it as a stop of their line; it has no line of its
// own (GetPTLine is null).
class CPartialPTLineStop : public IPTLineStop {
  ZOLVAN_NET_OBJECT_CLASS(CPartialPTLineStop, kNetObjectTypePartialPTLineStop)

 public:
  CPartialPTLineStop();
  void SetOwner(CVehicleRoutePartialPT* owner);

  CVehicleRoutePartialPT* GetPartialPTRoute() const { return route_; }
  // (decision number, route number, position in the route's list from 1).
  CNetObjectKey GetCombinedKey() const override;

 private:
  CVehicleRoutePartialPT* route_ = nullptr;
  uint32_t position_ = 0;
};

// The line stop (of a line or of a partial PT route) that a route element
// carries; null for an element of any other kind.
const IPTLineStop* LineStopOfReference(const CNetObjectRef& reference);

class CVehicleRoutePartialPT : public COwnedNetObject<CVehicleRoutingDecisionPartialPT> {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRoutePartialPT, kNetObjectTypeVehicleRoutePartialPT)

 public:
  CVehicleRoutePartialPT();
  void SetOwner(CVehicleRoutingDecisionPartialPT* owner);

  uint32_t no = 0;  // number within the decision
  std::string name;
  CKeyRef<CLink> destLink;
  double destPos = 0.0;  // m on the destination link
  double relFlow = 1.0;
  std::vector<uint32_t> linkSeq;
  std::vector<std::unique_ptr<CVehicleRouteStaticTimeIntRelFlow>> timeIntRelFlows;
  std::vector<std::unique_ptr<CPartialPTLineStop>> partialLineStops;

  uint32_t GetNo() const { return no; }
  double GetRelativeFlow(uint32_t intervalNumber) const;
  void SetRelativeFlow(uint32_t intervalNumber, double flow);
  CVehicleRoutingDecisionPartialPT* GetVehicleRoutingDecision() const { return GetOwner(); }
  uint32_t GetVehicleRoutingDecisionKey() const;
  CLink* GetDestinationLink() const { return destLink.get(); }
  double GetDestinationPosition() const { return destPos; }
  std::vector<CLink*> GetLinkSequence() const;
  CPartialPTLineStop& AddLineStop(CPTStop* stop, double departureOffset);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;

 protected:
  uint32_t GetItemNumber() const override { return no; }
};

class CVehicleRoutingDecisionPartialPT : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CVehicleRoutingDecisionPartialPT, kNetObjectTypeVehicleRoutingDecisionPartialPT)

 public:
  CVehicleRoutingDecisionPartialPT();

  std::string name;
  CKeyRef<CLink> link;
  double pos = 0.0;  // m
  bool allPTLines = true;
  std::vector<uint32_t> ptLines;
  std::vector<std::unique_ptr<CVehicleRoutePartialPT>> routes;

  CLink* GetLink() const { return link.get(); }
  double GetPosition() const { return pos; }
  bool GetPTLineIsAffected(const CPTLine* line) const;
  // The lines the decision applies to: every line with allPTLines, else
  // those listed that exist.
  std::vector<CPTLine*> GetAffectedPTLines() const;
  CLink* GetEndLink() const;
  double GetEndPosition() const;
  CVehicleRoutePartialPT* Sample(uint32_t intervalNumber, ZUtils::CSimpleRandomNumberGenerator& generator) const;
  CVehicleRoutePartialPT& AddRoute(CLink* destination, double destinationPos, double relativeFlow,
                                   std::vector<uint32_t> between = {});
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
