#include "pedestrians/route_following.h"

#include "core/message_log.h"
#include "kernel/step/abort_flag.h"
#include "kernel/step/clock.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>

namespace zolvan::pedestrians {
namespace {

// The static decisions on an area that affect a type, by ascending number.
std::vector<CPedestrianRoutingDecisionStatic*> staticDecisionsOn(CNetwork& network, const CPedestrianArea* area,
                                                                 const CPedestrianType* type) {
  std::vector<CPedestrianRoutingDecisionStatic*> decisions;
  for (CPedestrianRoutingDecisionStatic& d : network.GetManager<CPedestrianRoutingDecisionStatic>())
    if (d.GetLocationArea() == area && d.GetPedestrianTypeIsAffected(type)) decisions.push_back(&d);
  return decisions;
}

// The interval of set 11 at the end of this step; null also when the
// network has no such set (the routes' own relative flows then hold).
const CTimeInterval* staticRouteInterval(const CNetwork& network) {
  return network.GetTimeIntervalSetManager().GetTimeIntervalForTimeStepEnd(TimeIntervalSetNoPedestrianRouteStatic,
                                                                          run::SimulationSecond());
}

bool hasStaticRouteSet(const CNetwork& network) {
  return network.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoPedestrianRouteStatic) != nullptr;
}

}  // namespace

CPedestrianRouteStatic* ChooseStaticRouteAtInput(CNetwork& network, const CPedestrianInput& input,
                                                 const CPedestrianType* type,
                                                 ZUtils::CSimpleRandomNumberGenerator& generator) {
  const CTimeInterval* interval = staticRouteInterval(network);
  if (interval || !hasStaticRouteSet(network)) {
    for (CPedestrianRoutingDecisionStatic* d : staticDecisionsOn(network, input.GetLocationArea(), type))
      if (CPedestrianRouteStatic* route = d->Sample(interval, generator)) return route;
  }
  run::SetAbortFlag(run::kAbortRun);
  return nullptr;
}

bool CPedestrianSimData::ProcessReachedVertex(const PedRouteLocation* next, const NetObjectSet& objects) {
  CPedestrianArea* area = next ? next->object.Get<CPedestrianArea>() : nullptr;
  bool leadsOn = false;
  if (next) {
    if (!path_.empty()) path_.erase(path_.begin());
    if (path_.size() >= 2 || ReachRouteLocations()) {
      leadsOn = true;
    } else {
      if (area) {
        if (HasBoardingTargets() && next->destination && area->AreaIsUsedAsPTArea(PedestrianAreaPTUsagePTWaiting)) {
          PedestrianPTState& state = EnsurePTState();
          state.phase = 1;
          state.arrivalTime = run::SimulationSecond();
        }
        if (!HasBoardingTargets() && !getAffectedByStaticRouteDecisions(*area)) return true;
      }
      if (GetPTPhase() == 3) return true;
      leadsOn = path_.size() >= 2;
    }
  }
  // Pending: partial pedestrian routing decisions (a new partial route on the objects reached)
  (void)objects;
  (void)leadsOn;
  return next != nullptr;
}

bool CPedestrianSimData::ReachRouteLocations() {
  if (routeLocations_.empty()) return false;
  const CNetObjectRef target = routeLocations_.front()->GetAreaOrRamp();
  CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(*network_);
  while (!routeLocations_.empty() && routeLocations_.front()->GetAreaOrRamp() == target) {
    const CPedestrianRouteLocation* location = routeLocations_.front();
    lastReached_ = target;
    if (location->IsEndOfRoute() && hub) hub->NotifyPedestrianFinishesRoute(*this, location->GetRoute());
    routeLocations_.pop_front();
  }
  if (routeLocations_.empty()) return false;
  FindPathBetween(target, routeLocations_.front()->GetAreaOrRamp());
  return true;
}

bool CPedestrianSimData::FindPathBetween(const CNetObjectRef& from, const CNetObjectRef& to) {
  CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(*network_);
  std::vector<uint32_t> path;
  if (!routes || !routes->FindPathBetweenLocations(from, to, path)) return false;
  ReplacePath(path);
  return true;
}

void CPedestrianSimData::AssignStaticRoute(CPedestrianRouteStatic& route) {
  for (CPedestrianRouteLocation* location : route.GetRouteLocations()) routeLocations_.push_back(location);
  if (routeLocations_.empty() || !route.GetRoutingDecision()) return;
  FindPathBetween(CNetObjectRef(route.GetRoutingDecision()->GetLocationArea()),
                  routeLocations_.front()->GetAreaOrRamp());
}

bool CPedestrianSimData::getAffectedByStaticRouteDecisions(CPedestrianArea& area) {
  if (!routeLocations_.empty()) ZUtils::PostAssert("PedestrianSimData", __LINE__, __PRETTY_FUNCTION__);
  for (const CPedestrianInput& input : network_->GetManager<CPedestrianInput>())
    if (input.GetLocationArea() == &area) return false;
  CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(*network_);
  if (!routes) return false;
  const CTimeInterval* interval = staticRouteInterval(*network_);
  if (!interval && hasStaticRouteSet(*network_)) return false;
  for (CPedestrianRoutingDecisionStatic* d : staticDecisionsOn(*network_, &area, GetPedestrianType())) {
    if (CPedestrianRouteStatic* route = d->Sample(interval, routes->GetRandom())) {
      AssignStaticRoute(*route);
      if (CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(*network_))
        hub->NotifyPedestrianStartsRoute(*this, route);
      return true;
    }
  }
  return false;
}

double CPedestrianSimData::GetWaitingTimeAtNextArea() const {
  if (path_.size() < 2) return 0.0;
  const CPedestrianRouteSimDataHandlerImpl* routes = GetRouteHandler(*network_);
  const PedRouteLocation* v = routes ? routes->GetVertex(path_[1]) : nullptr;
  if (!v) return 0.0;
  if (const auto* area = v->object.Get<CPedestrianArea>()) {
    if (const CTimeDistribution* dwell = area->GetDwellTimeDistribution())
      if (ZUtils::CSimpleRandomNumberGenerator* random = GetRunRandom(*network_))
        return std::max(0.0, dwell->Sample(*random));
    // Pending: partial pedestrian routing decisions (service points wait two steps)
  }
  // Pending: boarding and alighting of stopping transit vehicles (the waiting time in a queueing area of a door)
  return 0.0;
}

}  // namespace zolvan::pedestrians
