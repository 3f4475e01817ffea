/*
 * Chooses a partial route for a pedestrian at a routing decision and keeps up to date the shares
 * that dynamic decisions work with. InitSimData makes the observers and route records first and
 * the strategies last, because a strategy refers to its observer and the travel-time one writes to
 * the records. During the run the travel-time observer pairs route starts with finishes, the
 * strategy averages the resulting times, and TravelTimeShares turns the means into shares stored
 * in the records. ChoosePartialRoute then draws by relative flow, or asks the strategy for service
 * points. ClearSimData ends the run.
 */
#include "pedestrians/partial_routing.h"

#include "kernel/step/clock.h"
#include "pedestrians/service_point_selection.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/random_number_generator.h"

#include <cmath>
#include <numeric>

namespace zolvan::pedestrians {
namespace {

// Two mean travel times this close are equally good.
constexpr double kSameTravelTimeS = 0.01;

// Narrows route events to routes of travel-time decisions. A null route, another kind of route or
// one without a decision gives null, and the observer then ignores the event.
const CPedestrianRoutePartial* travelTimeRoute(const CPedestrianRoute* route) {
  const auto* partial = dynamic_cast<const CPedestrianRoutePartial*>(route);
  if (!partial || !partial->GetRoutingDecision()) return nullptr;
  return partial->GetRoutingDecision()->GetRouteChoiceMethod() == RouteChoiceMethodTravelTime ? partial : nullptr;
}

CPedestrianRoutePartialSimData* routeRecord(const CPedestrianRoutePartial& route) {
  return route.GetSimDataAs<CPedestrianRoutePartialSimData>();
}

}  // namespace

std::vector<double> TravelTimeShares(const CPedestrianRoutingDecisionPartial& decision,
                                     const std::vector<double>& means) {
  std::vector<double> shares(means.size(), 0.0);
  if (means.empty()) return shares;
  if (decision.travTmMeth == RouteChoiceTravelTimeBestRoute) {
    // A lone route takes everything; the split below would give it only bestRouteShare.
    if (means.size() == 1) return {1.0};
    const double best = *std::min_element(means.begin(), means.end());
    // Routes tied for best split bestRouteShare evenly, and the others split the rest: means of
    // 10, 10.005 and 20 s with 0.8 give 0.4, 0.4 and 0.2. If all routes tie, others is 0, but the
    // division by it is never reached.
    std::size_t bestCount = 0;
    for (double t : means) bestCount += ZUtils::equalsNear(t, best, kSameTravelTimeS) ? 1 : 0;
    const std::size_t others = means.size() - bestCount;
    for (std::size_t i = 0; i < means.size(); ++i)
      shares[i] = ZUtils::equalsNear(means[i], best, kSameTravelTimeS)
                      ? decision.bestRouteShare / static_cast<double>(bestCount)
                      : (1.0 - decision.bestRouteShare) / static_cast<double>(others);
    return shares;
  }
  for (std::size_t i = 0; i < means.size(); ++i) {
    const double t = means[i];
    switch (decision.travTmMeth) {
      case RouteChoiceTravelTimeKirchhoff:
        // Means of 10 and 20 s with exponent 2 give 0.01 and 0.0025, which normalise to 0.8 and
        // 0.2.
        shares[i] = std::pow(1.0 / t, decision.kirchExp);
        break;
      case RouteChoiceTravelTimeLogit:
        // Means of 10 and 20 s with a factor of 10 give exp(-1) and exp(-2), normalised about 0.73
        // and 0.27. Only the difference counts: 110 and 120 s give the same shares.
        shares[i] = std::exp(-t / decision.logitScaleFact);
        break;
      default:
        // Takes every remaining method value. Means of 10 and 20 s with a factor of 10 give exp(1)
        // and exp(0.5), normalised about 0.62 and 0.38.
        shares[i] = std::exp(decision.logitRecipFact / t);
        break;
    }
  }
  const double sum = std::accumulate(shares.begin(), shares.end(), 0.0);
  // A sum that is 0 or not finite (travel times of 0 s, exponents that
  // overflow) would make every share NaN: the routes then share equally.
  if (!(sum > 0.0) || !std::isfinite(sum)) return std::vector<double>(means.size(), 1.0 / static_cast<double>(means.size()));
  for (double& s : shares) s /= sum;
  return shares;
}

CPedestrianRoutePartial* ChoosePartialRouteByShares(const CPedestrianRoutingDecisionPartial& decision,
                                                    const CTimeInterval* interval, double r) {
  auto flow = [&](const CPedestrianRoutePartial& route) {
    return interval ? route.GetRelativeFlow(*interval) : route.GetRelativeFlow(0u);
  };
  double total = 0.0;
  for (const auto& route : decision.routes) total += flow(*route);
  // Written as a negation so that a NaN total also ends here, before anything is divided by it.
  if (!(total > 0.0)) return nullptr;
  double sum = 0.0;
  for (const auto& route : decision.routes) {
    // Flows of 1 and 3 give running sums of 0.25 and 1: r = 0.2 draws the first route, r = 0.25
    // the second. The strict test also keeps r = 0 from drawing a leading route whose flow is 0.
    sum += flow(*route) / total;
    if (sum > r) return route.get();
  }
  return decision.routes.empty() ? nullptr : decision.routes.back().get();
}

// starts_ is keyed by address, so an entry left behind could be taken for a walk of a later
// pedestrian at the same address. Travel times already recorded stay.
void CPedestrianRouteTraveltimeObserver::PedestrianGetsDeleted(CPedestrianSimData& pedestrian) {
  starts_.erase(&pedestrian);
}

void CPedestrianRouteTraveltimeObserver::PedestrianStartsRoute(const CPedestrianRoute* route,
                                                               const CPedestrianSimData& pedestrian) {
  // A queue rather than a single time, so that starting the same route again before finishing it
  // does not overwrite the earlier start.
  if (const CPedestrianRoutePartial* partial = travelTimeRoute(route))
    starts_[&pedestrian][partial].push_back(run::SimulationSecond());
}

void CPedestrianRouteTraveltimeObserver::PedestrianFinishesRoute(const CPedestrianRoute* route,
                                                                 const CPedestrianSimData& pedestrian) {
  finish(route, pedestrian, true);
}

// Takes the start out without recording a time, so a skipped route does not distort the mean.
void CPedestrianRouteTraveltimeObserver::PedestrianFinishesSkippedRoute(const CPedestrianRoute* route,
                                                                        const CPedestrianSimData& pedestrian) {
  finish(route, pedestrian, false);
}

void CPedestrianRouteTraveltimeObserver::finish(const CPedestrianRoute* route, const CPedestrianSimData& pedestrian,
                                                bool record) {
  const CPedestrianRoutePartial* partial = travelTimeRoute(route);
  if (!partial) return;
  auto walker = starts_.find(&pedestrian);
  if (walker == starts_.end()) return;
  auto entry = walker->second.find(partial);
  if (entry == walker->second.end()) return;
  if (!entry->second.empty()) {
    // A finish belongs to the oldest start: with starts at 10 and 15 s, a finish at 30 s records
    // 20 s and leaves 15 for the next one.
    const double start = entry->second.front();
    entry->second.pop_front();
    if (record) AddTravelTime(*partial, run::SimulationSecond() - start);
  }
  // The route's entry goes first, since only then can the pedestrian's map turn out empty. This
  // keeps starts_ limited to walks still under way.
  if (entry->second.empty()) walker->second.erase(entry);
  if (walker->second.empty()) starts_.erase(walker);
}

void CPedestrianRouteTraveltimeObserver::AddTravelTime(const CPedestrianRoutePartial& route, double seconds) {
  std::deque<double>& times = travelTimes_[&route];
  times.push_back(seconds);
  // With a limit of 3, adding 8 to 5, 6, 7 leaves 6, 7, 8. A limit of 0, also used for a route
  // without a decision, leaves an empty queue rather than none, which is why UpdateRouteShares
  // tests for both.
  const std::size_t limit = route.GetRoutingDecision() ? route.GetRoutingDecision()->numTravTms : 0u;
  while (times.size() > limit) times.pop_front();
}

// The pointer stays valid as long as the observer, because std::map does not move its elements and
// nothing is erased from travelTimes_. The queue behind it changes with the next recorded time.
const std::deque<double>* CPedestrianRouteTraveltimeObserver::GetTravelTimes(
    const CPedestrianRoutePartial& route) const {
  auto it = travelTimes_.find(&route);
  return it == travelTimes_.end() ? nullptr : &it->second;
}

CPedestrianRouteChoiceStrategyTravelTime::CPedestrianRouteChoiceStrategyTravelTime(
    CPedestrianRoutingDecisionPartial& decision, CPedestrianRouteTraveltimeObserver& observer)
    : CPedestrianRoutingDecisionPartialSimData(decision), observer_(observer) {
  // These equal shares replace the ones InitSimData took from the relative flows. With no routes
  // the loop body does not run, so 1/0 is never computed.
  const std::size_t n = decision.routes.size();
  for (const auto& route : decision.routes)
    if (CPedestrianRoutePartialSimData* record = routeRecord(*route)) record->share = 1.0 / static_cast<double>(n);
}

void CPedestrianRouteChoiceStrategyTravelTime::UpdateRouteShares() {
  if (decision_.routes.empty()) return;
  // The routes in number order: the decision keeps them as the file lists
  // them, which need not be by number.
  std::vector<CPedestrianRoutePartial*> routes;
  for (const auto& route : decision_.routes) routes.push_back(route.get());
  std::stable_sort(routes.begin(), routes.end(), [](auto* a, auto* b) { return a->GetNo() < b->GetNo(); });
  std::vector<double> means;
  for (const CPedestrianRoutePartial* route : routes) {
    const std::deque<double>* times = observer_.GetTravelTimes(*route);
    // One route without a time ends the update before any share is written, so old and new shares
    // never mix within a decision.
    if (!times || times->empty()) return;
    means.push_back(std::accumulate(times->begin(), times->end(), 0.0) / static_cast<double>(times->size()));
  }
  // Means and shares follow the sorted copy, so index i belongs to routes and not to
  // decision_.routes.
  const std::vector<double> shares = TravelTimeShares(decision_, means);
  for (std::size_t i = 0; i < routes.size(); ++i)
    if (CPedestrianRoutePartialSimData* record = routeRecord(*routes[i])) record->share = shares[i];
}

CPedestrianRoutingDecisionPartialSimData* DecisionRecord(const CPedestrianRoutingDecisionPartial& decision) {
  return decision.GetSimDataAs<CPedestrianRoutingDecisionPartialSimData>();
}

CPedestrianRoutePartialSimDataHandlerImpl::CPedestrianRoutePartialSimDataHandlerImpl(CNetwork& network)
    : network_(network) {}

// Defined here because unique_ptr needs the complete type of the service-point observer to delete
// it, and the header only declares that class. The network must still exist, as ClearSimData walks
// its decisions.
CPedestrianRoutePartialSimDataHandlerImpl::~CPedestrianRoutePartialSimDataHandlerImpl() {
  CPedestrianRoutePartialSimDataHandlerImpl::ClearSimData();
}

bool CPedestrianRoutePartialSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  auto& decisions = network_.GetManager<CPedestrianRoutingDecisionPartial>();
  bool travelTime = false, servicePoints = false;
  for (const CPedestrianRoutingDecisionPartial& d : decisions) {
    travelTime |= d.GetRouteChoiceMethod() == RouteChoiceMethodTravelTime;
    servicePoints |= d.GetRouteChoiceMethod() == RouteChoiceMethodServicePointSelection;
    if (travelTime && servicePoints) break;
  }
  // Each observer is made only if some decision uses its method. The strategies below dereference
  // these pointers under the same condition.
  if (travelTime) travelTimes_ = std::make_unique<CPedestrianRouteTraveltimeObserver>(network_);
  if (servicePoints) servicePoints_ = std::make_unique<CPedestrianRouteServicePointSelectionObserver>(network_);
  const CTimeIntervalSet* set = network_.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoPedestrianRoutePartial);
  const CTimeInterval* first = set && set->GetNumIntervals() > 0 ? set->GetTimeInterval(1) : nullptr;
  for (CPedestrianRoutingDecisionPartial& d : decisions) {
    if (d.GetRouteChoiceMethod() == RouteChoiceMethodStatic) continue;
    for (const auto& route : d.routes) {
      auto* record = new CPedestrianRoutePartialSimData();
      // The flow is read before SetSimData attaches the record, so the first share comes from the
      // route as it stood until then. Without any interval the flow for number 0 is used.
      record->share = first ? route->GetRelativeFlow(*first) : route->GetRelativeFlow(0u);
      route->SetSimData(record);
    }
  }
  // A second pass, because the travel-time constructor writes into the route records and needs
  // them attached. Static decisions get a null strategy.
  for (CPedestrianRoutingDecisionPartial& d : decisions) {
    CPedestrianRoutingDecisionPartialSimData* strategy = nullptr;
    if (d.GetRouteChoiceMethod() == RouteChoiceMethodTravelTime)
      strategy = new CPedestrianRouteChoiceStrategyTravelTime(d, *travelTimes_);
    else if (d.GetRouteChoiceMethod() == RouteChoiceMethodServicePointSelection)
      strategy = new CPedestrianRouteChoiceStrategyServicePointSelection(d, *servicePoints_);
    d.SetSimData(strategy);
  }
  return true;
}

void CPedestrianRoutePartialSimDataHandlerImpl::ClearSimData() {
  for (CPedestrianRoutingDecisionPartial& d : network_.GetManager<CPedestrianRoutingDecisionPartial>()) {
    // The strategies must go before the observers are reset below, since they are built on
    // references to them. Setting the pointers to null lets the destructor call this again after
    // an explicit call without deleting twice.
    delete DecisionRecord(d);
    d.SetSimData(nullptr);
    for (const auto& route : d.routes) {
      delete routeRecord(*route);
      route->SetSimData(nullptr);
    }
  }
  travelTimes_.reset();
  servicePoints_.reset();
}

// A route without a record reads as 0, and SetRouteShare leaves such a route alone.
double CPedestrianRoutePartialSimDataHandlerImpl::GetRouteShare(const CPedestrianRoutePartial& route) const {
  const CPedestrianRoutePartialSimData* record = routeRecord(route);
  return record ? record->share : 0.0;
}

void CPedestrianRoutePartialSimDataHandlerImpl::SetRouteShare(CPedestrianRoutePartial& route, double share) {
  if (CPedestrianRoutePartialSimData* record = routeRecord(route)) record->share = share;
}

bool CPedestrianRoutePartialSimDataHandlerImpl::IsServicePointDecisionArea(const CPedestrianArea& area) const {
  return servicePoints_ && servicePoints_->IsServicePointDecisionArea(area);
}

CPedestrianRoutePartial* CPedestrianRoutePartialSimDataHandlerImpl::ChoosePartialRoute(
    CPedestrianRoutingDecisionPartial& decision, const CTimeInterval* interval,
    ZUtils::CSimpleRandomNumberGenerator& generator, const CPedestrianSimData& pedestrian) {
  if (decision.GetRouteChoiceMethod() == RouteChoiceMethodServicePointSelection) {
    // This branch takes no number from the generator. The dynamic_cast lets null through, so a
    // decision without a strategy gives no route.
    auto* strategy = dynamic_cast<CPedestrianRouteChoiceStrategyServicePointSelection*>(DecisionRecord(decision));
    return strategy ? strategy->ChooseRoute(interval, pedestrian) : nullptr;
  }
  // The number is drawn before the flows are looked at, so the generator advances even when no
  // route can be chosen.
  return ChoosePartialRouteByShares(decision, interval, generator.GetRandomDouble());
}

void CPedestrianRoutePartialSimDataHandlerImpl::UpdateRouteShares() {
  // A null record is passed over, so after ClearSimData this does nothing.
  for (CPedestrianRoutingDecisionPartial& d : network_.GetManager<CPedestrianRoutingDecisionPartial>())
    if (d.GetRouteChoiceMethod() != RouteChoiceMethodStatic)
      if (CPedestrianRoutingDecisionPartialSimData* strategy = DecisionRecord(d)) strategy->UpdateRouteShares();
}

}  // namespace zolvan::pedestrians
