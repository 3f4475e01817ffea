#pragma once
// CPedestrianRoute: what static and partial pedestrian routes share: a
// number within their decision, a name, the intermediate points and the
// destination (an area or a ramp), and a relative flow, per interval of
// their decision kind's time-interval set where they list one.
// CPedestrianRouteLocation: one place of a route: an intermediate point (an
// area or ramp, and, in point mode, the spot in it to walk to) or the
// destination, which ends the route.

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

class CPedestrianArea;
class CPedestrianRamp;
class CPedestrianRoute;
class CTimeInterval;

// 1: walk into the area; 2: walk to the point (x, y) in it.
enum RouteLocationMode : int32_t { RouteLocationArea = 1, RouteLocationPoint = 2 };

class CPedestrianRouteLocation : public COwnedNetObject<CPedestrianRoute> {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianRouteLocation, kNetObjectTypePedestrianRouteLocation)

 public:
  CPedestrianRouteLocation();
  void SetOwner(CPedestrianRoute* owner);

  CKeyRef<CPedestrianArea> area;  // an area, or
  CKeyRef<CPedestrianRamp> ramp;  // a ramp
  RouteLocationMode mode = RouteLocationArea;
  double x = 0.0, y = 0.0;  // m, the point in point mode

  // The route the location belongs to.
  CPedestrianRoute* GetRoute() const { return GetOwner(); }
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

class CPedestrianRoute : public CNetObjectBase {
 public:
  CPedestrianRoute();
  CPedestrianRoute(const CPedestrianRoute&) = delete;
  CPedestrianRoute& operator=(const CPedestrianRoute&) = delete;

  uint32_t no = 0;  // number within the decision
  std::string name;
  CKeyRef<CPedestrianArea> destArea;  // the destination: an area, or
  CKeyRef<CPedestrianRamp> destRamp;  // a ramp
  double relFlow = 1.0;
  std::vector<std::unique_ptr<CVehicleRouteStaticTimeIntRelFlow>> timeIntRelFlows;
  std::vector<std::unique_ptr<CPedestrianRouteLocation>> intermediatePoints;

  uint32_t GetNo() const { return no; }
  // A route of a partial routing decision.
  virtual bool IsPartial() const = 0;
  // The number of the decision the route belongs to (0 without one), and
  // the area that decision lies on.
  virtual uint32_t GetDecisionNo() const = 0;
  virtual CPedestrianArea* GetDecisionArea() const = 0;

  // The entered relative flow of the interval; while a run gives the route
  // a share of its own (partial routes of dynamic decisions), that share.
  double GetRelativeFlow(uint32_t intervalNumber) const;
  double GetRelativeFlow(const CTimeInterval& interval) const;
  // The area or ramp the route ends on.
  CNetObjectRef GetDestination() const;
  // Every location in walking order: the intermediate points, then the
  // destination (which ends the route). Rebuilt when the route changes.
  const std::vector<CPedestrianRouteLocation*>& GetRouteLocations() const;
  CPedestrianRouteLocation& AddIntermediatePoint(CPedestrianArea* area, CPedestrianRamp* ramp = nullptr);
  // "2-1: To the cafe" (decision, route, name when it has one).
  std::string GetDisplayText() const;

 protected:
  // The share a run gives the route, or null.
  virtual const double* GetRunShare() const { return nullptr; }
  // The problems every route can have: no or two destinations, a point
  // without area or ramp or with coordinates that are not finite, an
  // interval listed twice.
  std::vector<std::pair<std::string, std::string>> CheckRouteConsistency() const;

 private:
  mutable CPedestrianRouteLocation destination_;
  mutable std::vector<CPedestrianRouteLocation*> locations_;
};

// The attributes both kinds of route have, in the order of the file.
template <class R>
void DefinePedestrianRouteAttributes(CAttributeTable<R>& t) {
  t.Attr("no", &R::no, 0u).Min(1.0);
  t.Attr("name", &R::name, std::string());
  t.Ref("destArea", &R::destArea);
  t.Ref("destRamp", &R::destRamp);
  t.Attr("relFlow", &R::relFlow, 1.0).Min(0.0).Max(1e9);
  t.Children("timeIntRelFlows", "timeIntRelFlow", &R::timeIntRelFlows);
  t.Children("intermediatePoints", "intermediatePoint", &R::intermediatePoints);
}
