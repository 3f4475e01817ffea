#pragma once
// What the static and the partial pedestrian routing decisions do alike with
// their routes: sum the routes' relative flows of an interval, and append a
// route to a destination numbered after the last.

#include <cstdint>
#include <memory>
#include <vector>

class CPedestrianArea;
class CPedestrianRamp;
class CTimeInterval;

template <class Route>
double SumOfPedestrianRouteFlows(const std::vector<std::unique_ptr<Route>>& routes, const CTimeInterval& interval) {
  double sum = 0.0;
  for (const auto& r : routes) sum += r->GetRelativeFlow(interval);
  return sum;
}

template <class Route, class Decision>
Route& AppendPedestrianRoute(Decision& decision, std::vector<std::unique_ptr<Route>>& routes,
                             CPedestrianArea* destination, double relativeFlow, CPedestrianRamp* destinationRamp) {
  auto r = std::make_unique<Route>();
  r->SetOwner(&decision);
  r->no = static_cast<uint32_t>(routes.size() + 1);
  r->destArea.Set(destination);
  r->destRamp.Set(destinationRamp);
  r->relFlow = relativeFlow;
  routes.push_back(std::move(r));
  return *routes.back();
}
