#pragma once
// Partial pedestrian routing at run time. CPedestrianRoutePartialSimDataHandlerImpl
// gives every route of a dynamic decision (travel time, service-point
// selection) a share that stands in for its relative flow during the run,
// gives each such decision its strategy, lets the strategies recompute the
// shares once per step, and chooses a partial route when a pedestrian's
// route following asks. CPedestrianRouteChoiceStrategyTravelTime shares the
// demand by the travel times recently walked on each route, which
// CPedestrianRouteTraveltimeObserver times from the route events; the
// service-point strategy is in service_point_selection.h.

#include "pedestrians/pedestrian_listener.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}
class CNetwork;
class CTimeInterval;

namespace zolvan::pedestrians {

class CPedestrianRouteServicePointSelectionObserver;

// The shares of routes with mean travel times `means` (s) under a
// decision's travel-time method: best route (the best, within 0.01 s, share
// `bestRouteShare`, the others the rest), Kirchhoff (1/T)^k, logit
// exp(-T/a) or exp(c/T), the last three normalised to a sum of 1.
std::vector<double> TravelTimeShares(const CPedestrianRoutingDecisionPartial& decision,
                                     const std::vector<double>& means);

// The route drawn by the running sum of shares: the first at which the sum
// of relative flows / their total exceeds `r` (strictly); the last route if
// rounding leaves none; null when the total is 0 or there are no routes.
CPedestrianRoutePartial* ChoosePartialRouteByShares(const CPedestrianRoutingDecisionPartial& decision,
                                                    const CTimeInterval* interval, double r);

// What a dynamic decision keeps during a run.
class CPedestrianRoutingDecisionPartialSimData {
 public:
  explicit CPedestrianRoutingDecisionPartialSimData(CPedestrianRoutingDecisionPartial& decision)
      : decision_(decision) {}
  virtual ~CPedestrianRoutingDecisionPartialSimData() = default;
  CPedestrianRoutingDecisionPartialSimData(const CPedestrianRoutingDecisionPartialSimData&) = delete;
  CPedestrianRoutingDecisionPartialSimData& operator=(const CPedestrianRoutingDecisionPartialSimData&) = delete;

  virtual void UpdateRouteShares() = 0;
  virtual RouteChoiceMethod GetRouteChoiceMethod() const = 0;
  CPedestrianRoutingDecisionPartial& GetDecision() const { return decision_; }

 protected:
  CPedestrianRoutingDecisionPartial& decision_;
};

// Times every walk of a travel-time decision's route, from its start to
// its end, and keeps the last N times of each route (N of its decision).
class CPedestrianRouteTraveltimeObserver : public CPedestrianListenerBase {
 public:
  explicit CPedestrianRouteTraveltimeObserver(CNetwork& network) : CPedestrianListenerBase(network) {}

  void PedestrianGetsDeleted(CPedestrianSimData& pedestrian) override;
  void PedestrianStartsRoute(const CPedestrianRoute* route, const CPedestrianSimData& pedestrian) override;
  void PedestrianFinishesRoute(const CPedestrianRoute* route, const CPedestrianSimData& pedestrian) override;
  void PedestrianFinishesSkippedRoute(const CPedestrianRoute* route, const CPedestrianSimData& pedestrian) override;

  void AddTravelTime(const CPedestrianRoutePartial& route, double seconds);
  // The recent travel times of the route, oldest first; null before the first.
  const std::deque<double>* GetTravelTimes(const CPedestrianRoutePartial& route) const;

 private:
  void finish(const CPedestrianRoute* route, const CPedestrianSimData& pedestrian, bool record);

  std::map<const CPedestrianSimData*, std::map<const CPedestrianRoutePartial*, std::deque<double>>> starts_;
  std::map<const CPedestrianRoutePartial*, std::deque<double>> travelTimes_;
};

class CPedestrianRouteChoiceStrategyTravelTime : public CPedestrianRoutingDecisionPartialSimData {
 public:
  // Every route starts with share 1/n.
  CPedestrianRouteChoiceStrategyTravelTime(CPedestrianRoutingDecisionPartial& decision,
                                           CPedestrianRouteTraveltimeObserver& observer);
  // New shares once every route has a travel time; until then they stay.
  void UpdateRouteShares() override;
  RouteChoiceMethod GetRouteChoiceMethod() const override { return RouteChoiceMethodTravelTime; }

 private:
  CPedestrianRouteTraveltimeObserver& observer_;
};

class CPedestrianRoutePartialSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPedestrianRoutePartialSimDataHandlerImpl(CNetwork& network);
  ~CPedestrianRoutePartialSimDataHandlerImpl() override;

  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

  // The route must have a record (its decision is dynamic).
  double GetRouteShare(const CPedestrianRoutePartial& route) const;
  void SetRouteShare(CPedestrianRoutePartial& route, double share);
  // The area is the location of a service-point decision of this run.
  bool IsServicePointDecisionArea(const CPedestrianArea& area) const;
  CPedestrianRouteServicePointSelectionObserver* GetServicePointObserver() const { return servicePoints_.get(); }
  CPedestrianRouteTraveltimeObserver* GetTravelTimeObserver() const { return travelTimes_.get(); }

  // The route the decision gives the pedestrian, or null.
  CPedestrianRoutePartial* ChoosePartialRoute(CPedestrianRoutingDecisionPartial& decision,
                                              const CTimeInterval* interval,
                                              ZUtils::CSimpleRandomNumberGenerator& generator,
                                              const CPedestrianSimData& pedestrian);
  // Once per step, before pedestrians move: every dynamic decision's shares.
  void UpdateRouteShares();

 private:
  CNetwork& network_;
  std::unique_ptr<CPedestrianRouteTraveltimeObserver> travelTimes_;
  std::unique_ptr<CPedestrianRouteServicePointSelectionObserver> servicePoints_;
};

// The strategy of a decision during a run; null for a static one.
CPedestrianRoutingDecisionPartialSimData* DecisionRecord(const CPedestrianRoutingDecisionPartial& decision);

}  // namespace zolvan::pedestrians
