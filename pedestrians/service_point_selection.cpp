/*
 * Spreads pedestrians over the service points of partial routes by their load. The observer turns
 * movement events into two shared records: who counts at which service point, and who stands first
 * on a decision's area. Each strategy registers its decision and desks there when it is
 * constructed; UpdateRouteShares then gives the routes to the least loaded desks a share of 1, and
 * ChooseRoute picks the nearest desk whose route has a flow of 1. While no service point is free,
 * HoldFirstInQueue keeps the first pedestrian waiting.
 */
#include "pedestrians/service_point_selection.h"

#include "kernel/step/clock.h"
#include "pedestrians/model_wrapper.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/post_assert.h"

#include <algorithm>
#include <limits>

namespace zolvan::pedestrians {
namespace {

// A remaining waiting time this close to one step runs out in this step.
constexpr double kWaitingTimeToleranceS = 0.1;

}  // namespace

void CPedestrianRouteServicePointSelectionObserver::AddNFDDecision(const CPedestrianRoutingDecisionPartial& decision) {
  auto& list = decisionsByArea_[decision.GetLocationArea()];
  if (std::find(list.begin(), list.end(), &decision) != list.end())
    ZUtils::PostAssert("PedestrianRoutePartialServicePointSelection", __LINE__, __PRETTY_FUNCTION__);
  list.push_back(&decision);
}

void CPedestrianRouteServicePointSelectionObserver::AddServicePoint(const CPedestrianRoutePartial& route,
                                                                    const CPedestrianArea& area) {
  servicePointByRoute_.try_emplace(&route, &area);
  // The lookup creates an empty list, which is what makes the area a service point:
  // PedestrianEntersQueue counts only where a list exists.
  pedestriansByServicePoint_[&area];
}

std::size_t CPedestrianRouteServicePointSelectionObserver::CountAt(const CPedestrianArea& servicePoint) const {
  const auto* list = PedestriansAt(servicePoint);
  return list ? list->size() : 0;
}

const std::vector<const CPedestrianSimData*>* CPedestrianRouteServicePointSelectionObserver::PedestriansAt(
    const CPedestrianArea& servicePoint) const {
  auto it = pedestriansByServicePoint_.find(&servicePoint);
  return it == pedestriansByServicePoint_.end() ? nullptr : &it->second;
}

const CPedestrianSimData* CPedestrianRouteServicePointSelectionObserver::FirstInQueue(
    const CPedestrianArea& area) const {
  auto it = firstInQueue_.find(&area);
  return it == firstInQueue_.end() ? nullptr : it->second;
}

bool CPedestrianRouteServicePointSelectionObserver::anyDecisionAffects(const CPedestrianArea& area,
                                                                       const CPedestrianSimData& pedestrian) const {
  auto it = decisionsByArea_.find(&area);
  if (it == decisionsByArea_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const CPedestrianRoutingDecisionPartial* d) {
    return d->GetPedestrianTypeIsAffected(pedestrian.GetPedestrianType());
  });
}

// Uses find, not operator[], so that leaving an ordinary area does not turn it into a service
// point.
void CPedestrianRouteServicePointSelectionObserver::uncount(const CPedestrianArea* servicePoint,
                                                            const CPedestrianSimData& pedestrian) {
  auto it = pedestriansByServicePoint_.find(servicePoint);
  if (it != pedestriansByServicePoint_.end()) std::erase(it->second, &pedestrian);
}

void CPedestrianRouteServicePointSelectionObserver::dropFirst(const CPedestrianSimData& pedestrian) {
  std::erase_if(firstInQueue_, [&](const auto& entry) { return entry.second == &pedestrian; });
}

// Renews a wait that is about to end while no affecting decision reports a free service point.
// With a step of 0.2 s and 0.25 s left, the difference of 0.05 s is within the tolerance, so the
// time is set to 0.4 s and outlasts this step.
void CPedestrianRouteServicePointSelectionObserver::HoldFirstInQueue() {
  const double step = run::TimeStepLength();
  for (auto& [area, pedestrian] : firstInQueue_) {
    CPedestrianModelWrapper* model = pedestrian->GetCurrentModel();
    if (!model) continue;
    const double w = model->GetRemainingWaitingTime(*pedestrian);
    if (!(ZUtils::equalsNear(w, step, kWaitingTimeToleranceS) || w < step)) continue;
    auto decisions = decisionsByArea_.find(area);
    if (decisions == decisionsByArea_.end())
      ZUtils::PostAssertWithMessage(std::string("Internal error: failed to find NFD decision in the map."),
                                    "PedestrianRoutePartialServicePointSelection", __LINE__, __PRETTY_FUNCTION__);
    bool free = false;
    // Tested again, so that the loop is skipped should the assertion above return.
    if (decisions != decisionsByArea_.end())
      for (const CPedestrianRoutingDecisionPartial* d : decisions->second) {
        const auto* strategy = dynamic_cast<const CPedestrianRouteChoiceStrategyServicePointSelection*>(DecisionRecord(*d));
        if (d->GetPedestrianTypeIsAffected(pedestrian->GetPedestrianType()) && strategy &&
            strategy->IsServicePointFree())
          free = true;
      }
    if (!free) model->SetRemainingWaitingTime(*pedestrian, 2.0 * step);
  }
}

// Recorded only where a decision affects the pedestrian, so HoldFirstInQueue finds decisions for
// the areas in the map. Dropping the old entry first keeps a pedestrian at the head of one area at
// most; another pedestrian recorded for this area is replaced.
void CPedestrianRouteServicePointSelectionObserver::PedestrianBecomesFirstInQueue(const CPedestrianArea& area,
                                                                                  CPedestrianSimData& pedestrian) {
  auto it = firstInQueue_.find(&area);
  if (it != firstInQueue_.end() && it->second == &pedestrian) return;
  if (!anyDecisionAffects(area, pedestrian)) return;
  dropFirst(pedestrian);
  firstInQueue_[&area] = &pedestrian;
}

// Counting starts with the route, not on arrival, so the next UpdateRouteShares already sees
// pedestrians still on their way. Null, static routes and routes without a desk end at the lookup.
void CPedestrianRouteServicePointSelectionObserver::PedestrianStartsRoute(const CPedestrianRoute* route,
                                                                          const CPedestrianSimData& pedestrian) {
  const auto* partial = dynamic_cast<const CPedestrianRoutePartial*>(route);
  auto it = partial ? servicePointByRoute_.find(partial) : servicePointByRoute_.end();
  if (it == servicePointByRoute_.end()) return;
  auto& list = pedestriansByServicePoint_[it->second];
  if (std::find(list.begin(), list.end(), &pedestrian) == list.end()) list.push_back(&pedestrian);
}

// Also counts pedestrians that join the queue without having started a route to it; one counted
// earlier is not added twice. Entering a queue also ends the role as first on the current
// decision's area, so HoldFirstInQueue no longer extends the wait.
void CPedestrianRouteServicePointSelectionObserver::PedestrianEntersQueue(const CPedestrianArea& area,
                                                                          CPedestrianSimData& pedestrian) {
  auto it = pedestriansByServicePoint_.find(&area);
  if (it != pedestriansByServicePoint_.end() &&
      std::find(it->second.begin(), it->second.end(), &pedestrian) == it->second.end())
    it->second.push_back(&pedestrian);
  if (const CPedestrianRoutingDecisionPartial* decision = pedestrian.GetCurrentPartialDecision()) {
    auto first = firstInQueue_.find(decision->GetLocationArea());
    if (first != firstInQueue_.end() && first->second == &pedestrian) firstInQueue_.erase(first);
  }
}

void CPedestrianRouteServicePointSelectionObserver::PedestrianLeavesQueue(const CPedestrianArea& area,
                                                                          CPedestrianSimData& pedestrian) {
  uncount(&area, pedestrian);
}

void CPedestrianRouteServicePointSelectionObserver::PedestrianSkipsRouteLocation(
    const CPedestrianRouteLocation& location, const CPedestrianSimData& pedestrian) {
  uncount(location.area.get(), pedestrian);
}

void CPedestrianRouteServicePointSelectionObserver::PedestrianChangesNetObjects(CPedestrianSimData& pedestrian,
                                                                                const NetObjectSet&,
                                                                                const NetObjectSet& left) {
  for (const CNetObjectRef& object : left) {
    const auto* area = object.Get<CPedestrianArea>();
    if (!area) continue;
    auto first = firstInQueue_.find(area);
    if (first != firstInQueue_.end() && first->second == &pedestrian) firstInQueue_.erase(first);
    // Crossing a service point on the way does not end the count; walking
    // off it after having been served there does.
    if (pedestrian.GetLastReachedObject().GetObject() == area && !area->IsQueue()) uncount(area, pedestrian);
  }
}

// Both maps hold plain pointers. One left behind would be used by HoldFirstInQueue after the
// pedestrian is gone, or would keep occupying a service point in the counts.
void CPedestrianRouteServicePointSelectionObserver::PedestrianGetsDeleted(CPedestrianSimData& pedestrian) {
  dropFirst(pedestrian);
  for (auto& [area, list] : pedestriansByServicePoint_) std::erase(list, &pedestrian);
}

// Desks are registered by ascending route number through a sorted copy, so the decision's own
// order stays. A route without a desk gets no entry in `desks_`, and its share stays 0.
CPedestrianRouteChoiceStrategyServicePointSelection::CPedestrianRouteChoiceStrategyServicePointSelection(
    CPedestrianRoutingDecisionPartial& decision, CPedestrianRouteServicePointSelectionObserver& observer)
    : CPedestrianRoutingDecisionPartialSimData(decision), observer_(observer) {
  if (decision.routes.empty()) return;
  observer_.AddNFDDecision(decision);
  std::vector<CPedestrianRoutePartial*> routes;
  for (const auto& route : decision.routes) routes.push_back(route.get());
  std::stable_sort(routes.begin(), routes.end(), [](auto* a, auto* b) { return a->GetNo() < b->GetNo(); });
  for (CPedestrianRoutePartial* route : routes) {
    if (const CPedestrianRouteLocation* desk = route->FindFirstDesk()) {
      desks_[route] = desk;
      observer_.AddServicePoint(*route, *desk->area.get());
    }
    if (auto* record = route->GetSimDataAs<CPedestrianRoutePartialSimData>()) record->share = 0.0;
  }
}

// Finds the least loaded desks in one pass by lowering the limit. With a limit of 3 and counts met
// as 4, 2, 2 and 1, the 4 is passed over, both 2s are collected, and the 1 empties the list and
// stands alone: its route gets share 1, the others 0. If each desk is above the limit, all shares
// become 0 and no service point is free.
void CPedestrianRouteChoiceStrategyServicePointSelection::UpdateRouteShares() {
  if (decision_.routes.empty()) return;
  std::size_t limit = decision_.maxPedsPerServPt;
  std::vector<const CPedestrianRoutePartial*> fewest;
  for (const auto& [route, desk] : desks_) {
    const std::size_t n = observer_.CountAt(*desk->area.get());
    if (n > limit) continue;
    if (n < limit) {
      fewest.clear();
      limit = n;
    }
    fewest.push_back(route);
  }
  servicePointFree_ = !fewest.empty();
  for (const auto& route : decision_.routes)
    if (auto* record = route->GetSimDataAs<CPedestrianRoutePartialSimData>())
      record->share = std::find(fewest.begin(), fewest.end(), route.get()) != fewest.end() ? 1.0 : 0.0;
}

// Shares are written as exactly 1.0 or 0.0, so the flow is compared without a tolerance. The
// distance ignores height, and the strict comparison keeps the earlier route on a tie: 12, 8 and 8
// m choose the second. Null when no route qualifies.
CPedestrianRoutePartial* CPedestrianRouteChoiceStrategyServicePointSelection::ChooseRoute(
    const CTimeInterval* interval, const CPedestrianSimData& pedestrian) const {
  CPedestrianRoutePartial* chosen = nullptr;
  double nearest = std::numeric_limits<double>::infinity();
  for (const auto& route : decision_.routes) {
    const double flow = interval ? route->GetRelativeFlow(*interval) : route->GetRelativeFlow(0u);
    auto desk = desks_.find(route.get());
    if (flow != 1.0 || desk == desks_.end()) continue;
    const double d = pedestrian.GetPosition().Distance2D(desk->second->area->GetCachedCenter());
    if (d < nearest) {
      nearest = d;
      chosen = route.get();
    }
  }
  return chosen;
}

}  // namespace zolvan::pedestrians
