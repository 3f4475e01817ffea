#pragma once
// Service-point selection: a partial decision on a queuing area whose
// routes each lead to a service point (the area of the route's first
// queuing area, a ticket machine or a counter). The first pedestrian of the
// waiting queue is held until a service point has room; it then goes to
// the nearest of the service points that count the fewest pedestrians (and
// no more than the decision's maximum), and is counted there until it has
// left it. CPedestrianRouteServicePointSelectionObserver does the counting
// and the holding for every such decision of a run;
// CPedestrianRouteChoiceStrategyServicePointSelection is one decision's
// strategy.

#include "pedestrians/partial_routing.h"

#include <map>
#include <vector>

class CPedestrianArea;
class CPedestrianRouteLocation;

namespace zolvan::pedestrians {

class CPedestrianRouteServicePointSelectionObserver : public CPedestrianListenerBase {
 public:
  explicit CPedestrianRouteServicePointSelectionObserver(CNetwork& network) : CPedestrianListenerBase(network) {}

  void AddNFDDecision(const CPedestrianRoutingDecisionPartial& decision);
  void AddServicePoint(const CPedestrianRoutePartial& route, const CPedestrianArea& area);
  bool IsServicePointDecisionArea(const CPedestrianArea& area) const { return decisionsByArea_.contains(&area); }
  // The pedestrians counted at the service point, in order of arrival.
  std::size_t CountAt(const CPedestrianArea& servicePoint) const;
  const std::vector<const CPedestrianSimData*>* PedestriansAt(const CPedestrianArea& servicePoint) const;
  // The pedestrian first in the area's waiting queue, or null.
  const CPedestrianSimData* FirstInQueue(const CPedestrianArea& area) const;

  // Once per step, before the models advance: a first pedestrian whose
  // waiting time would run out while no decision of its area has a free
  // service point for its type waits two more steps.
  void HoldFirstInQueue();

  void PedestrianChangesNetObjects(CPedestrianSimData& pedestrian, const NetObjectSet& entered,
                                   const NetObjectSet& left) override;
  void PedestrianGetsDeleted(CPedestrianSimData& pedestrian) override;
  void PedestrianStartsRoute(const CPedestrianRoute* route, const CPedestrianSimData& pedestrian) override;
  void PedestrianSkipsRouteLocation(const CPedestrianRouteLocation& location,
                                    const CPedestrianSimData& pedestrian) override;
  void PedestrianEntersQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) override;
  void PedestrianLeavesQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) override;
  void PedestrianBecomesFirstInQueue(const CPedestrianArea& area, CPedestrianSimData& pedestrian) override;

 private:
  bool anyDecisionAffects(const CPedestrianArea& area, const CPedestrianSimData& pedestrian) const;
  void uncount(const CPedestrianArea* servicePoint, const CPedestrianSimData& pedestrian);
  void dropFirst(const CPedestrianSimData& pedestrian);

  std::map<const CPedestrianArea*, std::vector<const CPedestrianRoutingDecisionPartial*>> decisionsByArea_;
  std::map<const CPedestrianArea*, std::vector<const CPedestrianSimData*>> pedestriansByServicePoint_;
  std::map<const CPedestrianArea*, CPedestrianSimData*> firstInQueue_;
  std::map<const CPedestrianRoutePartial*, const CPedestrianArea*> servicePointByRoute_;
};

class CPedestrianRouteChoiceStrategyServicePointSelection : public CPedestrianRoutingDecisionPartialSimData {
 public:
  // Every route starts with share 0.
  CPedestrianRouteChoiceStrategyServicePointSelection(CPedestrianRoutingDecisionPartial& decision,
                                                      CPedestrianRouteServicePointSelectionObserver& observer);
  // Share 1 for exactly the routes whose service points count the fewest
  // pedestrians, if that is no more than the decision's maximum.
  void UpdateRouteShares() override;
  RouteChoiceMethod GetRouteChoiceMethod() const override { return RouteChoiceMethodServicePointSelection; }
  bool IsServicePointFree() const { return servicePointFree_; }
  // Of the routes with share 1, the one whose service point is nearest to
  // the pedestrian (the earlier route on a tie); null when none has it.
  CPedestrianRoutePartial* ChooseRoute(const CTimeInterval* interval, const CPedestrianSimData& pedestrian) const;

 private:
  CPedestrianRouteServicePointSelectionObserver& observer_;
  bool servicePointFree_ = false;
  std::map<const CPedestrianRoutePartial*, const CPedestrianRouteLocation*> desks_;
};

}  // namespace zolvan::pedestrians
