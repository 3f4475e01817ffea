#pragma once
// What the routing decisions whose routes carry relative flows (static,
// partial, partial PT) do alike with their routes: draw one by relative
// flow, add one, keep one relative flow per interval, and (the partial
// kinds) end all routes of a decision at one point.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/value_text.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/zutils/random_number_generator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class CLink;

// The attributes that every route with relative flows has, in the order the
// network file writes them: number, name, destination, relative flow, the
// links between, and the relative flows per interval.
template <class Route>
void AddRouteWithRelativeFlowsAttrs(CAttributeTable<Route>& t) {
  t.Attr("no", &Route::no, 0u).Min(1.0);
  t.Attr("name", &Route::name, std::string());
  t.Ref("destLink", &Route::destLink);
  t.Attr("destPos", &Route::destPos, 0.0, "m").Min(0.0);
  t.Attr("relFlow", &Route::relFlow, 1.0).Min(0.0);
  t.List("linkSeq", &Route::linkSeq);
  t.Children("timeIntRelFlows", "timeIntRelFlow", &Route::timeIntRelFlows);
}

// A route of `routes` drawn with one draw of `generator` by the relative
// flows `flowOf(route)` gives; null when no route has a flow above 0.
template <class Route, class FlowOf>
Route* SampleRouteByFlow(const std::vector<std::unique_ptr<Route>>& routes, FlowOf flowOf,
                         ZUtils::CSimpleRandomNumberGenerator& generator) {
  std::vector<double> shares;
  shares.reserve(routes.size());
  for (const auto& r : routes) shares.push_back(flowOf(*r));
  const std::size_t i = PickByShare(shares, generator.GetRandomDouble());
  return i < routes.size() ? routes[i].get() : nullptr;
}

// Appends a route numbered after the decision's last to `decision`'s
// routes: to `destinationPos` (m) on `destination` over the links
// `between`, with relative flow `relativeFlow`.
template <class Decision>
auto& AddRouteToDecision(Decision& decision, CLink* destination, double destinationPos, double relativeFlow,
                         std::vector<uint32_t> between) {
  using Route = typename std::decay_t<decltype(decision.routes)>::value_type::element_type;
  auto r = std::make_unique<Route>();
  r->SetOwner(&decision);
  r->no = static_cast<uint32_t>(decision.routes.size() + 1);
  r->destLink.Set(destination);
  r->destPos = destinationPos;
  r->relFlow = relativeFlow;
  r->linkSeq = std::move(between);
  decision.routes.push_back(std::move(r));
  return *decision.routes.back();
}

// Sets the entry for interval `intervalNumber` of a route's relative flows
// per interval, adding it when there is none.
template <class Flows>
void SetRelativeFlowInInterval(Flows& flows, uint32_t intervalNumber, double flow) {
  for (const auto& e : flows)
    if (e->timeInt == intervalNumber) {
      e->relFlow = flow;
      return;
    }
  auto e = std::make_unique<typename Flows::value_type::element_type>();
  e->timeInt = intervalNumber;
  e->relFlow = flow;
  flows.push_back(std::move(e));
}

// Adds a problem for every interval that a route's relative flows per
// interval list a second time.
template <class Flows>
void CheckOneRelativeFlowPerInterval(const Flows& flows, AttributeProblems& problems) {
  for (std::size_t i = 0; i < flows.size(); ++i)
    for (std::size_t k = 0; k < i; ++k)
      if (flows[k]->timeInt == flows[i]->timeInt)
        problems.push_back({"timeIntRelFlows", "one relative flow per interval, got interval " +
                                                   std::to_string(flows[i]->timeInt) + " twice"});
}

// The vehicles of all partial routes of a decision rejoin their former route
// at one point; a route ending elsewhere than the decision's first would
// leave them without one. Adds that problem for `route`.
template <class Route>
void CheckEndsWhereTheDecisionsRoutesEnd(const Route& route, AttributeProblems& problems) {
  const auto* decision = route.GetOwner();
  if (!decision || decision->routes.empty() || decision->routes.front().get() == &route) return;
  const Route& first = *decision->routes.front();
  if (first.destLink.key != route.destLink.key)
    problems.push_back({"destLink", "the destination link of the decision's other routes (" +
                                        std::to_string(first.destLink.key) + "), got " +
                                        std::to_string(route.destLink.key)});
  else if (first.destPos != route.destPos)
    problems.push_back({"destPos", "the destination position of the decision's other routes (" +
                                       AttrText::FormatDouble(first.destPos) + " m), got " +
                                       AttrText::FormatDouble(route.destPos) + " m"});
}
