/*
 * Keeps one pedestrian's record consistent and answers where it is and where it is heading. The
 * transit state is asked first where it matters, because inside a vehicle or at a door it
 * overrides the path; otherwise the front vertex of the path, looked up in the route graph, gives
 * the level, the partition and through that the model instance. The route locations are a
 * separate, coarser list, from which the static and partial routes are found. Transit state,
 * escalator and replay values live in a block made on first need, so code must expect it to be
 * absent.
 */
#include "pedestrians/pedestrian_sim_data.h"

#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pt_stop_vehicle.h"
#include "pedestrians/rolling_sim_data.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/area_behavior_type.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/pt_door_sim_data.h"

#include <algorithm>
#include <cmath>

namespace zolvan::pedestrians {

CPedestrianSimData::CPedestrianSimData(CNetwork& network, uint32_t number, const BasicPedData& data, double entryTime,
                                       ZUtils::CSimpleRandomNumberGenerator& generator)
    : PedestrianMoveable(number, data),
      network_(&network),
      routes_(GetRouteHandler(network)),
      desiredSpeed_(data.desiredSpeed),
      entryTime_(entryTime) {
  // Both draws come from the caller's generator, so swapping, adding or dropping one shifts the
  // numbers later draws get and changes a run with the same seed.
  desiredSpeedQuantile_ = generator.GetRandomDouble();
  escalatorQuantile_ = generator.GetRandomDouble();
}

CPedestrianSimData::CPedestrianSimData(CNetwork& network, uint32_t number, const BasicPedData& data, double entryTime,
                                       ZUtils::CSimpleRandomNumberGenerator& generator, CPedestrianRouteStatic* route)
    : CPedestrianSimData(network, number, data, entryTime, generator) {
  // The delegated constructor has finished by now, so the route is assigned to a record whose
  // quantiles are drawn and whose route handler is set.
  if (route) AssignStaticRoute(*route);
}

// Both quantiles stay 0.0 here, so GetDesiredSpeed would read an area behaviour's distribution at
// its lower end.
CPedestrianSimData::CPedestrianSimData(CNetwork& network, uint32_t number, const BasicPedData& data)
    : PedestrianMoveable(number, data),
      network_(&network),
      routes_(GetRouteHandler(network)),
      desiredSpeed_(data.desiredSpeed) {}

CPedestrianSimData::~CPedestrianSimData() = default;

// The quantile stays the same from area to area: a pedestrian with 0.8 gets each distribution's
// value at 0.8 and so keeps its rank among the others. While a distribution applies, a value given
// to SetDesiredSpeed does not show.
double CPedestrianSimData::GetDesiredSpeed() const {
  if (behaviorElement_)
    if (const CDesSpeedDistribution* d = behaviorElement_->GetDesSpeedDistribution())
      return d->QuantileFunction_in_mps(desiredSpeedQuantile_);
  return desiredSpeed_;
}

const CWalkingBehavior* CPedestrianSimData::GetElementWalkingBehavior() const {
  return behaviorElement_ ? behaviorElement_->GetWalkingBehavior() : nullptr;
}

bool CPedestrianSimData::PopPathFront() {
  if (path_.empty()) return false;
  path_.erase(path_.begin());
  // A path of three vertices leaves two and answers true; a path of two leaves its last vertex and
  // answers false, the same answer as for an empty path.
  return path_.size() > 1;
}

void CPedestrianSimData::ReplacePath(const std::vector<uint32_t>& path) {
  path_.assign(path.begin(), path.end());
  // With the door target gone, GetTargetAreaNumbers reads the path again; the transit phase itself
  // stays.
  if (PedestrianPTState* pt = ptState()) pt->doorTarget.reset();
}

void CPedestrianSimData::LeaveEscalator() {
  // The escalator has to be told before the pointer to it is cleared.
  if (CPedestrianRollingSimData* escalator = GetEscalator()) escalator->RemovePedestrian(*this);
  SetEscalator(nullptr);
}

std::array<int32_t, 3>& CPedestrianSimData::EnsureReplayValues() {
  return rare().replay;
}

PedestrianPTState& CPedestrianSimData::EnsurePTState() {
  RareParts& parts = rare();
  // A fresh state has phase 0 and anyLine set, so HasBoardingTargets is true from here on unless
  // the caller changes that.
  if (!parts.pt) parts.pt = std::make_unique<PedestrianPTState>();
  return *parts.pt;
}

CLevel* CPedestrianSimData::GetCurrentLevel() const {
  const int32_t phase = GetPTPhase();
  // Null here means inside a vehicle, not on a ramp, which is why IsOnRampPart tests these phases
  // itself.
  if (phase == 2 || phase == 4) return nullptr;
  if (path_.empty()) {
    const auto* area = GetWalkingObject().Get<CPedestrianArea>();
    return area ? area->GetLevel() : nullptr;
  }
  const CPedestrianRouteSimDataHandlerImpl* routes = routes_;
  const PedRouteLocation* v = routes ? routes->GetVertex(path_.front()) : nullptr;
  if (!v) return nullptr;
  // An area before a vehicle's door lies on the door's platform edge.
  const PedestrianPTState* pt = ptState();
  // Goes before the look at the vertex's own object, which would otherwise decide the level;
  // without a door or platform edge it falls through to that.
  if (v->stopArea != 0 && pt && pt->door && pt->door->GetPlatformEdge()) return pt->door->GetPlatformEdge()->GetLevel();
  if (const auto* area = v->object.Get<CPedestrianArea>()) return area->GetLevel();
  if (const auto* ramp = v->object.Get<CPedestrianRamp>()) {
    // Kinds not named in these two tests, such as 3, end in null, which IsOnRampPart takes as the
    // ramp's own part.
    if (v->kind == 0 || v->kind == 2) return ramp->GetStartLevel();
    if (v->kind == 5 || v->kind == 7) return ramp->GetDestinationLevel();
  }
  return nullptr;
}

CPartition* CPedestrianSimData::GetCurrentPartition() const {
  // Alighting and boarding passengers walk in the model of the vehicle's interior.
  const int32_t phase = GetPTPhase();
  // A phase other than 0 proves that ptState() is not null. Without a vehicle the path decides, as
  // for anybody else.
  if ((phase == 2 || phase == 4) && ptState()->vehicle) return &ptState()->vehicle->GetPartition();
  if (path_.empty()) return nullptr;
  const CPedestrianRouteSimDataHandlerImpl* routes = routes_;
  const PedRouteLocation* v = routes ? routes->GetVertex(path_.front()) : nullptr;
  return v ? v->partition : nullptr;
}

CPedestrianModelWrapper* CPedestrianSimData::GetCurrentModel() const {
  CPartition* partition = GetCurrentPartition();
  return partition ? partition->GetPedestrianModel() : nullptr;
}

// Searches the whole list because locations of partial routes may stand before those of the static
// one. With partial, partial, static, this finds the third location's route, while
// GetCurrentPartialRoute looks at the first alone.
CPedestrianRouteStatic* CPedestrianSimData::GetStaticRoute() const {
  for (const CPedestrianRouteLocation* location : routeLocations_)
    if (auto* route = dynamic_cast<CPedestrianRouteStatic*>(location->GetRoute())) return route;
  return nullptr;
}

CPedestrianRoutePartial* CPedestrianSimData::GetCurrentPartialRoute() const {
  return routeLocations_.empty() ? nullptr : dynamic_cast<CPedestrianRoutePartial*>(routeLocations_.front()->GetRoute());
}

CPedestrianRoutingDecisionPartial* CPedestrianSimData::GetCurrentPartialDecision() const {
  CPedestrianRoutePartial* route = GetCurrentPartialRoute();
  return route ? route->GetRoutingDecision() : nullptr;
}

// Counts by the route's address: if the ends of routes A, B and A are still ahead, the answer for
// A is 2.
std::size_t CPedestrianSimData::CountRouteEndsOf(const CPedestrianRoutePartial& route) const {
  return static_cast<std::size_t>(std::count_if(routeLocations_.begin(), routeLocations_.end(), [&](auto* location) {
    return location->IsEndOfRoute() && location->GetRoute() == &route;
  }));
}

CNetObjectRef CPedestrianSimData::GetFrontRouteLocationObject() const {
  if (HasPTDoorTarget() || routeLocations_.empty()) return CNetObjectRef::GetInvalidRef();
  return routeLocations_.front()->GetAreaOrRamp();
}

std::pair<uint32_t, uint32_t> CPedestrianSimData::GetTargetAreaNumbers() const {
  // Only the first two of the door target's three numbers are areas to walk to. HasPTDoorTarget
  // has checked the pointers, and ignores a target in phase 0.
  if (HasPTDoorTarget()) return {(*ptState()->doorTarget)[0], (*ptState()->doorTarget)[1]};
  const CPedestrianRouteSimDataHandlerImpl* routes = routes_;
  if (!routes) return {0, 0};
  // Zero stands for no target: a path with one vertex gives that vertex's area number and 0.
  return {path_.empty() ? 0 : routes->GetVertexAreaNumber(path_[0]),
          path_.size() < 2 ? 0 : routes->GetVertexAreaNumber(path_[1])};
}

void CPedestrianSimData::MoveTo(double x, double y, double dx, double dy) {
  // Must precede the new position, or the previous one would equal it and MovementDirection would
  // see no movement.
  SetPreviousPosition(GetPosition());
  SetPositionOnly(CWorldPoint(x, y, GetPosition().z));
  // A pedestrian standing still keeps the way it faces.
  if (dx == 0 && dy == 0) {
    dx = GetHeading().x;
    dy = GetHeading().y;
  }
  // Comes last because SetDirection lays the ends around the current position. A body 0.4 long at
  // (5, 2) turned along (3, 4) gets its front at (5.12, 2.16) and its rear at (4.88, 1.84).
  SetDirection(CWorldPoint(dx, dy, 0.0));
}

CWorldPoint CPedestrianSimData::MovementDirection() const {
  const double dx = GetPosition().x - GetPreviousPosition().x;
  const double dy = GetPosition().y - GetPreviousPosition().y;
  const double length = std::hypot(dx, dy);
  // A step of (0.03, 0.04) has length 0.05 and gives (0.6, 0.8). Below the threshold, as for a new
  // pedestrian whose two positions are equal, the heading answers instead of a division by almost
  // nothing.
  if (length > 1e-9) return {dx / length, dy / length, 0.0};
  return {GetHeading().x, GetHeading().y, 0.0};
}

}  // namespace zolvan::pedestrians
