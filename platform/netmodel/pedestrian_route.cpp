/*
 * Implements what both kinds of pedestrian route share: the relative flow, the destination, the
 * list of locations and the checks. Intermediate points are owned by the route, while the
 * destination is a location object inside the route that is refilled from destArea and destRamp
 * whenever the list is asked for. A share given by a run takes precedence over the entered flows.
 */
#include "platform/netmodel/pedestrian_route.h"

#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/netmodel/time_interval.h"

#include <cmath>

CPedestrianRouteLocation::CPedestrianRouteLocation() { GetAttrIF().ApplyDefaults(this); }

// The position is the current count plus one, so this must run before the point is appended: with
// two points present the new one gets 3.
void CPedestrianRouteLocation::SetOwner(CPedestrianRoute* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->intermediatePoints.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CPedestrianRouteLocation, "intermediatePoint", "intermediatePoints") {
  using L = CPedestrianRouteLocation;
  t.Ref("area", &L::area);
  t.Ref("ramp", &L::ramp);
  t.Enum("mode", &L::mode, RouteLocationArea, {{1, "area"}, {2, "point"}});
  t.Attr("x", &L::x, 0.0, "m");
  t.Attr("y", &L::y, 0.0, "m");
}

// The area wins if both are set; CheckRouteConsistency reports that case as well as neither being
// set.
CNetObjectRef CPedestrianRouteLocation::GetAreaOrRamp() const {
  if (area) return CNetObjectRef(area.get());
  if (ramp) return CNetObjectRef(ramp.get());
  return CNetObjectRef::GetInvalidRef();
}

CPedestrianRoute::CPedestrianRoute() = default;

double CPedestrianRoute::GetRelativeFlow(uint32_t intervalNumber) const {
  if (const double* share = GetRunShare()) return *share;
  return RelativeFlowInInterval(timeIntRelFlows, intervalNumber, relFlow);
}

double CPedestrianRoute::GetRelativeFlow(const CTimeInterval& interval) const {
  return GetRelativeFlow(interval.GetNumber());
}

CNetObjectRef CPedestrianRoute::GetDestination() const {
  if (destArea) return CNetObjectRef(destArea.get());
  if (destRamp) return CNetObjectRef(destRamp.get());
  return CNetObjectRef::GetInvalidRef();
}

// The returned list is a member that the next call clears and refills, so do not hold it across
// calls or edits of the points. Its pointers own nothing. Although const, the method writes to the
// route, so concurrent calls on one route need a lock.
const std::vector<CPedestrianRouteLocation*>& CPedestrianRoute::GetRouteLocations() const {
  // The destination is a location of its own, owned by the route; rebuilt
  // each time so that edits of the route show.
  destination_.SetOwnerAt(const_cast<CPedestrianRoute*>(this), static_cast<uint32_t>(intermediatePoints.size() + 1));
  destination_.area = destArea;
  destination_.ramp = destRamp;
  destination_.SetEndOfRoute(true);
  locations_.clear();
  for (const auto& p : intermediatePoints) locations_.push_back(p.get());
  locations_.push_back(&destination_);
  return locations_;
}

// The reference stays valid when more points are added, since the vector moves only the owning
// pointers, not the points.
CPedestrianRouteLocation& CPedestrianRoute::AddIntermediatePoint(CPedestrianArea* area, CPedestrianRamp* ramp) {
  auto p = std::make_unique<CPedestrianRouteLocation>();
  p->SetOwner(this);
  p->area.Set(area);
  p->ramp.Set(ramp);
  intermediatePoints.push_back(std::move(p));
  return *intermediatePoints.back();
}

std::string CPedestrianRoute::GetDisplayText() const {
  std::string text = std::to_string(GetDecisionNo()) + "-" + std::to_string(no);
  if (!name.empty()) text += ": " + name;
  return text;
}

std::vector<std::pair<std::string, std::string>> CPedestrianRoute::CheckRouteConsistency() const {
  AttributeProblems problems;
  // The two negations are equal when both keys are set or both are missing, so exactly one
  // destination passes.
  if (!destArea.key == !destRamp.key) problems.push_back({"destArea", "a destination area or a destination ramp"});
  // Stops at the first faulty point, so the points add at most one problem.
  for (const auto& p : intermediatePoints) {
    if (!p->area.key == !p->ramp.key) {
      problems.push_back({"intermediatePoints", "an area or a ramp for every intermediate point"});
      break;
    }
    if (!std::isfinite(p->x) || !std::isfinite(p->y)) {
      problems.push_back({"intermediatePoints", "finite coordinates for every intermediate point"});
      break;
    }
  }
  // Compares each entry with those before it, so an interval listed three times gives three
  // problems: one at the second entry, two at the third.
  for (std::size_t i = 0; i < timeIntRelFlows.size(); ++i)
    for (std::size_t k = 0; k < i; ++k)
      if (timeIntRelFlows[k]->timeInt == timeIntRelFlows[i]->timeInt)
        problems.push_back({"timeIntRelFlows", "one relative flow per interval, got interval " +
                                                   std::to_string(timeIntRelFlows[i]->timeInt) + " twice"});
  return problems;
}
