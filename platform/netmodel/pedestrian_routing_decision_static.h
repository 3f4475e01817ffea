#pragma once
// CPedestrianRoutingDecisionStatic: a pedestrian area where pedestrians of
// the affected classes who start there (or whose route ends there) draw a
// route. A CPedestrianRouteStatic leads over intermediate points to a
// destination area or ramp and is drawn by its relative flow, per interval
// of set 11 where it lists one. CPedestrianRouteLocation is one place of
// the route: an intermediate point (an area or ramp, and, in point mode,
// the spot in it to walk to) or the destination, which ends the route.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"

#include <memory>
#include <string>
#include <vector>

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}
class CPedestrianArea;
class CPedestrianRamp;
class CPedestrianRouteStatic;
class CPedestrianRoutingDecisionStatic;
class CPedestrianType;
class CTimeInterval;

// 1: walk into the area; 2: walk to the point (x, y) in it.
enum RouteLocationMode : int32_t { RouteLocationArea = 1, RouteLocationPoint = 2 };

class CPedestrianRouteLocation : public COwnedNetObject<CPedestrianRouteStatic> {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianRouteLocation, kNetObjectTypePedestrianRouteLocation)

 public:
  CPedestrianRouteLocation();
  void SetOwner(CPedestrianRouteStatic* owner);

  CKeyRef<CPedestrianArea> area;  // an area, or
  CKeyRef<CPedestrianRamp> ramp;  // a ramp
  RouteLocationMode mode = RouteLocationArea;
  double x = 0.0, y = 0.0;  // m, the point in point mode

  // The route the location belongs to.
  CPedestrianRouteStatic* GetRoute() const { return GetOwner(); }
  CNetObjectRef GetAreaOrRamp() const;
  // The destination of its route.
  bool IsEndOfRoute() const { return endOfRoute_; }
  void SetEndOfRoute(bool end) { endOfRoute_ = end; }
  bool IsOnSameConstructionElement(const CPedestrianRouteLocation& other) const {
    return GetAreaOrRamp() == other.GetAreaOrRamp();
  }

 private:
  bool endOfRoute_ = false;
};

class CPedestrianRouteStatic : public COwnedNetObject<CPedestrianRoutingDecisionStatic> {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianRouteStatic, kNetObjectTypePedestrianRouteStatic)

 public:
  CPedestrianRouteStatic();
  CPedestrianRouteStatic(const CPedestrianRouteStatic&) = delete;
  void SetOwner(CPedestrianRoutingDecisionStatic* owner);

  uint32_t no = 0;  // number within the decision
  std::string name;
  CKeyRef<CPedestrianArea> destArea;  // the destination: an area, or
  CKeyRef<CPedestrianRamp> destRamp;  // a ramp
  double relFlow = 1.0;
  std::vector<std::unique_ptr<CVehicleRouteStaticTimeIntRelFlow>> timeIntRelFlows;
  std::vector<std::unique_ptr<CPedestrianRouteLocation>> intermediatePoints;

  uint32_t GetNo() const { return no; }
  CPedestrianRoutingDecisionStatic* GetRoutingDecision() const { return GetOwner(); }
  double GetRelativeFlow(uint32_t intervalNumber) const;
  double GetRelativeFlow(const CTimeInterval& interval) const;
  // Every location in walking order: the intermediate points, then the
  // destination (which ends the route). Rebuilt when the route changes.
  const std::vector<CPedestrianRouteLocation*>& GetRouteLocations() const;
  CPedestrianRouteLocation& AddIntermediatePoint(CPedestrianArea* area, CPedestrianRamp* ramp = nullptr);
  std::string GetDisplayText() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;

 protected:
  uint32_t GetItemNumber() const override { return no; }

 private:
  mutable CPedestrianRouteLocation destination_;
  mutable std::vector<CPedestrianRouteLocation*> locations_;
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
