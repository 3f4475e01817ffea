/*
 * Steers a pedestrian along its routes while it walks from one route-graph vertex to the next. Two
 * lists carry the state: routeLocations_ holds the route locations still ahead, nearest first, and
 * path_ the vertices leading to the front one. ProcessReachedVertex drives both: it shortens the
 * path, drops the route locations met once the path has run out, and then lets static or partial
 * decisions on the area supply more. A static route is appended behind what is left, while a
 * partial route is put in front of it, and either one is followed by a path search from the
 * decision's area to the new front location.
 */
#include "pedestrians/route_following.h"

#include "core/message_log.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "pedestrians/partial_routing.h"
#include "pedestrians/pedestrian_listener.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <algorithm>

namespace zolvan::pedestrians {
namespace {

// The static decisions on an area that affect a type, by ascending number.
std::vector<CPedestrianRoutingDecisionStatic*> staticDecisionsOn(CNetwork& network, const CPedestrianArea* area,
                                                                 const CPedestrianType* type) {
  std::vector<CPedestrianRoutingDecisionStatic*> decisions;
  // The order matters to the callers: they sample the decisions one after the other and stop at
  // the first that yields a route, so another order would change both the route taken and the
  // random draws.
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

// Tells apart the two reasons for a null interval. With the set present, null means that no
// interval applies now and no route is drawn; without it, sampling goes ahead with the null
// interval.
bool hasStaticRouteSet(const CNetwork& network) {
  return network.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoPedestrianRouteStatic) != nullptr;
}

// The interval of set 6 at the end of this step; null without the set
// (the routes' own relative flows, or their run shares, then hold).
const CTimeInterval* partialRouteInterval(const CNetwork& network) {
  return network.GetTimeIntervalSetManager().GetTimeIntervalForTimeStepEnd(TimeIntervalSetNoPedestrianRoutePartial,
                                                                          run::SimulationSecond());
}

// Serves ApplyPartialRouteDecisions in the same way: a null interval stops it only when set 6
// exists.
bool hasPartialRouteSet(const CNetwork& network) {
  return network.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoPedestrianRoutePartial) != nullptr;
}

// A service-point decision on the area that affects the type and leads to
// one of the pedestrian's route locations.
bool servicePointDecisionLeadsOn(CNetwork& network, const CPedestrianArea& area, const CPedestrianType* type,
                                 const RouteLocationList& locations) {
  for (const CPedestrianRoutingDecisionPartial& d : network.GetManager<CPedestrianRoutingDecisionPartial>()) {
    if (d.GetLocationArea() != &area || d.GetRouteChoiceMethod() != RouteChoiceMethodServicePointSelection ||
        !d.GetPedestrianTypeIsAffected(type))
      continue;
    // An invalid destination matches no location, so such a decision is passed over and the search
    // goes on with the next one.
    const CNetObjectRef destination = d.GetDestination();
    for (const CPedestrianRouteLocation* location : locations)
      if (destination.IsValid() && location->GetAreaOrRamp() == destination) return true;
  }
  return false;
}

}  // namespace

// Takes the first route that a decision on the input's area yields. Finding none sets the abort
// flag for the run and returns null, whereas a pedestrian already under way simply goes on without
// a new static route.
CPedestrianRouteStatic* ChooseStaticRouteAtInput(CNetwork& network, const CPedestrianInput& input,
                                                 const CPedestrianType* type,
                                                 ZUtils::CSimpleRandomNumberGenerator& generator) {
  const CTimeInterval* interval = staticRouteInterval(network);
  if (interval || !hasStaticRouteSet(network)) {
    for (CPedestrianRoutingDecisionStatic* d : staticDecisionsOn(network, input.GetLocationArea(), type))
      if (CPedestrianRouteStatic* route = d->Sample(interval, generator)) return route;
  }
  // Reached in two cases: the set exists but has no interval for this step, or no decision
  // affecting the type gave a route.
  run::SetAbortFlag(run::kAbortRun);
  return nullptr;
}

// With a vertex in `next` the result is true whatever happens to the route. With null nothing is
// reached, the path stays untouched, and the result is true only if a partial route was assigned.
bool CPedestrianSimData::ProcessReachedVertex(const PedRouteLocation* next, const NetObjectSet& objects) {
  CPedestrianArea* area = next ? next->object.Get<CPedestrianArea>() : nullptr;
  bool leadsOn = false;
  if (next) {
    // The front entry is the vertex just left, so afterwards the reached one stands first and
    // path_[1] is the next goal. A path 4, 7, 9 becomes 7, 9 and the walk goes on; 4, 7 becomes 7,
    // which has no next goal, so the route locations are consulted.
    if (!path_.empty()) path_.erase(path_.begin());
    if (path_.size() >= 2 || ReachRouteLocations()) {
      leadsOn = true;
    } else {
      if (area) {
        // No route location is left at this point. A passenger with boarding targets starts
        // waiting here (phase 1), but only at a vertex marked as destination; the arrival time is
        // the current simulation second.
        if (HasBoardingTargets() && next->destination && area->AreaIsUsedAsPTArea(PedestrianAreaPTUsagePTWaiting)) {
          PedestrianPTState& state = EnsurePTState();
          state.phase = 1;
          state.arrivalTime = run::SimulationSecond();
        }
        // Static decisions are asked only of pedestrians without boarding targets. If none
        // applies, the step ends here and no partial decision is tried.
        if (!HasBoardingTargets() && !getAffectedByStaticRouteDecisions(*area)) return true;
      }
      if (GetPTPhase() == 3) return true;
      leadsOn = path_.size() >= 2;
    }
  }
  (void)leadsOn;
  if ((GetPTPhase() == 2 || GetPTPhase() == 4 || GetCurrentLevel()) && ApplyPartialRouteDecisions(objects, area))
    return true;
  return next != nullptr;
}

// Treats the front location as reached without checking the position, so it may be called only
// when the path has run out. False means that the list is empty, which
// getAffectedByStaticRouteDecisions relies on; true says that locations remain, not that a path to
// them was found.
bool CPedestrianSimData::ReachRouteLocations() {
  if (routeLocations_.empty()) return false;
  // Held as a separate value because the loop erases the location it came from, and the path
  // search still needs it as its start.
  const CNetObjectRef target = routeLocations_.front()->GetAreaOrRamp();
  CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(*network_);
  // Consecutive locations on the same element are reached together: with areas 5, 5, 8 both
  // entries for 5 go and the path is searched from 5 to 8.
  while (!routeLocations_.empty() && routeLocations_.front()->GetAreaOrRamp() == target) {
    const CPedestrianRouteLocation* location = routeLocations_.front();
    lastReached_ = target.GetObject();
    if (location->IsEndOfRoute() && hub) hub->NotifyPedestrianFinishesRoute(*this, location->GetRoute());
    routeLocations_.erase(routeLocations_.begin());
  }
  if (routeLocations_.empty()) return false;
  FindPathBetween(target, routeLocations_.front()->GetAreaOrRamp());
  return true;
}

// On failure the old path_ stays as it was, since it is replaced only after a successful search.
bool CPedestrianSimData::FindPathBetween(const CNetObjectRef& from, const CNetObjectRef& to) {
  CPedestrianRouteSimDataHandlerImpl* routes = routes_;
  std::vector<uint32_t> path;
  if (!routes || !routes->FindPathBetweenLocations(from, to, path)) return false;
  ReplacePath(path);
  return true;
}

// Leaves `location` itself at the front. It is compared by pointer, and one that is not in the
// list empties the list. The observers hear of each skipped location before it is erased, and also
// of a route whose end is skipped.
void CPedestrianSimData::SkipRouteLocationsUntil(const CPedestrianRouteLocation* location) {
  CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(*network_);
  while (!routeLocations_.empty() && routeLocations_.front() != location) {
    const CPedestrianRouteLocation* front = routeLocations_.front();
    if (hub) {
      hub->NotifyPedestrianSkipsRouteLocation(*this, *front);
      if (front->IsEndOfRoute()) hub->NotifyPedestrianFinishesSkippedRoute(*this, front->GetRoute());
    }
    routeLocations_.erase(routeLocations_.begin());
  }
}

// Replaces the stretch up to the route's destination and keeps the rest. With A, B, C ahead and a
// route P, Q to destination B, A is skipped and the list becomes P, Q, B, C. Should Q lie on B's
// element, ReachRouteLocations later drops both at once.
void CPedestrianSimData::AssignPartialRoute(CPedestrianRoutePartial& route) {
  if (CountRouteEndsOf(route) == 1)
    LogWithPriority<ZMessaging::MessagePriority::System>(L"Pedestrian %lu gets assigned route %s again (already has it).",
                                                         static_cast<unsigned long>(GetNumber()),
                                                         ZUtils::Utf8ToWide(route.GetDisplayText()));
  const CNetObjectRef destination = route.GetDestination();
  auto sameElement = std::find_if(routeLocations_.begin(), routeLocations_.end(),
                                  [&](auto* location) { return location->GetAreaOrRamp() == destination; });
  // Must come before the insertion, which would invalidate the iterator and put the new locations
  // among those to be skipped.
  if (sameElement != routeLocations_.end()) SkipRouteLocationsUntil(*sameElement);
  const auto& locations = route.GetRouteLocations();
  routeLocations_.insert(routeLocations_.begin(), locations.begin(), locations.end());
  if (routeLocations_.empty() || !route.GetRoutingDecision()) return;
  FindPathBetween(CNetObjectRef(route.GetRoutingDecision()->GetLocationArea()),
                  routeLocations_.front()->GetAreaOrRamp());
}

// Collects into a map keyed by decision number, so that candidates are later tried in ascending
// order whatever the order of `objects`. The decision the pedestrian is currently following is
// left out.
void CPedestrianSimData::collectPartialRouteCandidates(
    const NetObjectSet& objects, const CPedestrianArea* reached,
    std::map<uint32_t, CPedestrianRoutingDecisionPartial*>& candidates) const {
  const CPedestrianRouteSimDataHandlerImpl* routes = routes_;
  if (!routes) return;
  // Whether the pedestrian's next path vertex is an area it stands on: a
  // decision there is taken when the area is reached, not on the way in.
  bool nextIsUnderfoot = false;
  if (const PedRouteLocation* second = path_.size() >= 2 ? routes->GetVertex(path_[1]) : nullptr)
    nextIsUnderfoot = second->object.Get<CPedestrianArea>() && objects.contains(second->object);
  const CPedestrianRoutingDecisionPartial* current = GetCurrentPartialDecision();
  for (const CNetObjectRef& object : objects) {
    const auto* area = object.Get<CPedestrianArea>();
    if (!area) continue;
    for (CPedestrianRoutingDecisionPartial& d : network_->GetManager<CPedestrianRoutingDecisionPartial>()) {
      if (d.GetLocationArea() != area || &d == current || !d.GetPedestrianTypeIsAffected(GetPedestrianType())) continue;
      // Service-point selection needs the area to be the one just reached, so it never qualifies
      // when `reached` is null. Other methods qualify on reaching any area, or in between as long
      // as the next vertex is not already underfoot.
      const bool candidate = d.GetRouteChoiceMethod() == RouteChoiceMethodServicePointSelection
                                 ? area == reached
                                 : (reached != nullptr || !nextIsUnderfoot);
      if (candidate) candidates.emplace(d.GetNo(), &d);
    }
  }
}

// A test that changes nothing and draws no random number. It passes no reached area, so
// service-point decisions do not count, and it checks neither interval nor destination:
// ApplyPartialRouteDecisions may still find nothing to assign.
bool CPedestrianSimData::MayTakePartialRouteDecision(const NetObjectSet& objects) const {
  if (GetPTPhase() > 0 || !GetPartialRouteHandler(*network_)) return false;
  if (network_->GetManager<CPedestrianRoutingDecisionPartial>().IsEmpty()) return false;
  std::map<uint32_t, CPedestrianRoutingDecisionPartial*> candidates;
  collectPartialRouteCandidates(objects, nullptr, candidates);
  return !candidates.empty();
}

// Assigns at most one partial route per call, from the lowest-numbered candidate that passes the
// checks and yields a route.
bool CPedestrianSimData::ApplyPartialRouteDecisions(const NetObjectSet& objects, const CPedestrianArea* reached) {
  if (GetPTPhase() > 0) return false;
  CPedestrianRoutePartialSimDataHandlerImpl* partial = GetPartialRouteHandler(*network_);
  CPedestrianRouteSimDataHandlerImpl* routes = routes_;
  if (!partial || !routes) return false;
  std::map<uint32_t, CPedestrianRoutingDecisionPartial*> candidates;
  collectPartialRouteCandidates(objects, reached, candidates);
  if (candidates.empty()) return false;
  const CTimeInterval* interval = partialRouteInterval(*network_);
  if (!interval && hasPartialRouteSet(*network_)) return false;
  for (auto& [number, d] : candidates) {
    const CNetObjectRef destination = d->GetDestination();
    if (!destination.IsValid()) continue;
    // While the decision's own area is still the next route location, the pedestrian has not
    // completed it yet, so the decision is left for later.
    if (const CPedestrianRouteLocation* front = GetFrontRouteLocation())
      if (front->GetAreaOrRamp().GetObject() == d->GetLocationArea()) continue;
    // The destination must still lie ahead, because AssignPartialRoute joins the partial route to
    // the remaining locations there.
    const bool leadsThere = std::any_of(routeLocations_.begin(), routeLocations_.end(),
                                        [&](auto* location) { return location->GetAreaOrRamp() == destination; });
    if (!leadsThere) continue;
    if (CPedestrianRoutePartial* route = partial->ChoosePartialRoute(*d, interval, routes->GetRandom(), *this)) {
      AssignPartialRoute(*route);
      if (CPedestrianObserverSimDataHandlerImpl* hub = GetObserverHandler(*network_))
        hub->NotifyPedestrianStartsRoute(*this, route);
      return true;
    }
  }
  return false;
}

// Appends, so the path leads to the first of any locations already present; its caller here
// expects the list to be empty.
void CPedestrianSimData::AssignStaticRoute(CPedestrianRouteStatic& route) {
  for (CPedestrianRouteLocation* location : route.GetRouteLocations()) routeLocations_.push_back(location);
  if (routeLocations_.empty() || !route.GetRoutingDecision()) return;
  FindPathBetween(CNetObjectRef(route.GetRoutingDecision()->GetLocationArea()),
                  routeLocations_.front()->GetAreaOrRamp());
}

bool CPedestrianSimData::getAffectedByStaticRouteDecisions(CPedestrianArea& area) {
  if (!routeLocations_.empty()) ZUtils::PostAssert("PedestrianSimData", __LINE__, __PRETTY_FUNCTION__);
  // Static decisions on an area with a pedestrian input do not apply to those who walk onto it.
  for (const CPedestrianInput& input : network_->GetManager<CPedestrianInput>())
    if (input.GetLocationArea() == &area) return false;
  CPedestrianRouteSimDataHandlerImpl* routes = routes_;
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

// Looks at path_[1], the vertex being walked to, and gives 0 when there is none. A dwell time
// distribution on the area takes precedence over a service-point decision.
double CPedestrianSimData::GetWaitingTimeAtNextArea() const {
  if (path_.size() < 2) return 0.0;
  const CPedestrianRouteSimDataHandlerImpl* routes = routes_;
  const PedRouteLocation* v = routes ? routes->GetVertex(path_[1]) : nullptr;
  if (!v) return 0.0;
  if (const auto* area = v->object.Get<CPedestrianArea>()) {
    // A queue's first pedestrian must stand at the head for a step or two
    // before the model lets it go.
    const double minimum = area->IsQueue() ? 2.0 * run::TimeStepLength() : 0.0;
    if (const CTimeDistribution* dwell = area->GetDwellTimeDistribution()) {
      // Each call draws a new sample. With a time step of 0.1 s a queue's minimum is 0.2 s, so a
      // sample of 0.05 s is raised to 0.2 s and one of 3 s is kept.
      if (ZUtils::CSimpleRandomNumberGenerator* random = GetRunRandom(*network_))
        return std::max(minimum, dwell->Sample(*random));
      return minimum;
    }
    if (servicePointDecisionLeadsOn(*network_, *area, GetPedestrianType(), routeLocations_))
      return 2.0 * run::TimeStepLength();
    return 0.0;
  }
  // Beside a vehicle's door a passenger waits until the door is free and it
  // is sent on; the run's period stands for "until then".
  if (v->stopArea == kStopQueueingArea) return std::max(0.0, static_cast<double>(network_->GetSimulation().simPeriod));
  return 0.0;
}

}  // namespace zolvan::pedestrians
