#pragma once
// CPedestrianRoutingDecisionPartial: a pedestrian area where pedestrians of
// the affected classes whose route goes on to the decision's destination
// take one of its partial routes (CPedestrianRoutePartial) there: routes
// that all lead from the area to one common destination, by other ways or
// by one of several service points (a ticket machine, a counter). How the
// route is chosen is the decision's route choice method: by the relative
// flows as entered (per interval of set 6), by the travel times that
// pedestrians recently needed on each route, or by service-point selection,
// where the first pedestrian of the queue on the decision's area is sent to
// the nearest of the service points that hold the fewest pedestrians.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"
#include "platform/netmodel/pedestrian_route.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CPedestrianArea;
class CPedestrianRamp;
class CPedestrianRoutingDecisionPartial;
class CPedestrianType;
class CTimeInterval;

enum RouteChoiceMethod : int32_t {
  RouteChoiceMethodStatic = 1,
  RouteChoiceMethodTravelTime = 2,
  RouteChoiceMethodServicePointSelection = 3,
};

// How travel times become shares: the best routes take a fixed share;
// Kirchhoff (1/T)^k; logit exp(-T/a); logit of the reciprocal exp(c/T).
enum RouteChoiceTravelTimeMethod : int32_t {
  RouteChoiceTravelTimeBestRoute = 1,
  RouteChoiceTravelTimeKirchhoff = 2,
  RouteChoiceTravelTimeLogit = 3,
  RouteChoiceTravelTimeLogitReciprocal = 4,
};

// The run-time record of a partial route of a dynamic decision: the share
// its decision's strategy gives it, which answers for its relative flow
// while the run lasts.
struct CPedestrianRoutePartialSimData {
  virtual ~CPedestrianRoutePartialSimData() = default;
  double share = 0.0;
};

class CPedestrianRoutePartial : public COwnedNetObject<CPedestrianRoutingDecisionPartial, CPedestrianRoute> {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianRoutePartial, kNetObjectTypePedestrianRoutePartial)

 public:
  CPedestrianRoutePartial();
  void SetOwner(CPedestrianRoutingDecisionPartial* owner);

  CPedestrianRoutingDecisionPartial* GetRoutingDecision() const { return GetOwner(); }
  bool IsPartial() const override { return true; }
  uint32_t GetDecisionNo() const override;
  CPedestrianArea* GetDecisionArea() const override;

  // The route's service point: its first intermediate point on a queuing
  // area, where pedestrians queue to be served; null when it has none.
  const CPedestrianRouteLocation* FindFirstDesk() const;
  bool ServicePointRouteHasQueuingArea() const { return FindFirstDesk() != nullptr; }
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override { return CheckRouteConsistency(); }

 protected:
  uint32_t GetItemNumber() const override { return no; }
  const double* GetRunShare() const override {
    const auto* record = GetSimDataAs<CPedestrianRoutePartialSimData>();
    return record ? &record->share : nullptr;
  }
};

class CPedestrianRoutingDecisionPartial : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CPedestrianRoutingDecisionPartial, kNetObjectTypePedestrianRoutingDecisionPartial)

 public:
  CPedestrianRoutingDecisionPartial();

  std::string name;
  CKeyRef<CPedestrianArea> area;
  bool allPedTypes = true;
  std::vector<uint32_t> pedClasses;
  RouteChoiceMethod routeChoiceMeth = RouteChoiceMethodStatic;
  RouteChoiceTravelTimeMethod travTmMeth = RouteChoiceTravelTimeBestRoute;
  double kirchExp = 3.5;          // k of the Kirchhoff shares
  double bestRouteShare = 1.0;    // share of the demand the best routes take, 0 to 1
  double logitScaleFact = 10.0;   // s, a of the logit shares
  double logitRecipFact = 10.0;   // s, c of the logit of the reciprocal
  uint32_t numTravTms = 10;       // travel times averaged per route
  uint32_t maxPedsPerServPt = 1;  // a service point holding more pedestrians is not chosen
  std::vector<std::unique_ptr<CPedestrianRoutePartial>> routes;

  CPedestrianArea* GetLocationArea() const { return area.get(); }
  uint32_t GetLocationAreaKey() const { return area.key; }
  RouteChoiceMethod GetRouteChoiceMethod() const { return routeChoiceMeth; }
  bool GetPedestrianTypeIsAffected(const CPedestrianType* type) const;
  // The destination all its routes lead to (that of the first route);
  // invalid without routes.
  CNetObjectRef GetDestination() const;
  // Sum of the routes' relative flows in the interval.
  double GetSumOfRelativeFlows(const CTimeInterval& interval) const;
  CPedestrianRoutePartial& AddRoute(CPedestrianArea* destination, double relativeFlow,
                                    CPedestrianRamp* destinationRamp = nullptr);
  std::string GetDisplayText() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
