/*
 * Moves a static route between a command and its routing decision, so that insertion and removal
 * can be undone and repeated. Ownership sits either in the command's owned_ or in the decision's
 * list, while route_ keeps pointing to the same object throughout. Every change of the list is
 * followed by renumbering, and the network is told of a removal while the route is still listed
 * and of an insertion once it is listed and numbered.
 */
#include "platform/netmodel/vehicle_route_static_cmds.h"

#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"

#include <algorithm>

namespace {

// Positions from 1 follow the list after every change of it.
void renumberPositions(CVehicleRoutingDecisionStatic& decision) {
  for (std::size_t i = 0; i < decision.routes.size(); ++i)
    decision.routes[i]->SetOwnerAt(&decision, static_cast<uint32_t>(i + 1));
}

// Gives the type name followed by decision and route number, such as 4-2; a route without a
// decision shows 0 for the decision.
std::string routeDescription(const CVehicleRoutingDecisionStatic* decision, const CVehicleRouteStatic& route) {
  return route.GetAttrIFBase().GetTypeName() + " " + std::to_string(decision ? decision->GetNo() : 0u) + "-" +
         std::to_string(route.GetNo());
}

}  // namespace

// The raw pointer is taken from owned_, which the class declares first and so initializes first;
// it stays valid when ownership moves to the list.
CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd::CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd(
    CNetworkBase& network, CVehicleRoutingDecisionStatic& decision, std::unique_ptr<CVehicleRouteStatic> route)
    : network_(network), decision_(decision), owned_(std::move(route)), route_(owned_.get()) {}

// Defaulted here because destroying owned_ needs the complete route type, which the header only
// forward declares.
CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd::~CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd() =
    default;

std::string CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd::GetDescription() const {
  return routeDescription(&decision_, *route_);
}

bool CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd::Check(ICommandHandler&) {
  // After Do the route belongs to the decision, so a second run is refused until Undo hands it
  // back.
  if (!owned_) return false;
  return std::none_of(decision_.routes.begin(), decision_.routes.end(),
                      [&](const auto& r) { return r->GetNo() == route_->GetNo(); });
}

bool CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd::Do(ICommandHandler&) {
  if (!owned_) return false;
  decision_.routes.push_back(std::move(owned_));
  renumberPositions(decision_);
  network_.NotifyInserted(*route_);
  return true;
}

void CVehicleRoutesStaticOnVehicleRoutingDecisionStaticInsertCmd::Undo() {
  network_.NotifyRemoved(*route_);
  auto it = std::find_if(decision_.routes.begin(), decision_.routes.end(),
                         [&](const auto& r) { return r.get() == route_; });
  if (it == decision_.routes.end()) return;
  owned_ = std::move(*it);
  decision_.routes.erase(it);
  renumberPositions(decision_);
}

CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd::CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd(
    CNetworkBase& network, CVehicleRouteStatic& route)
    : network_(network), decision_(route.GetVehicleRoutingDecision()), route_(&route) {}

CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd::~CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd() =
    default;

std::string CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd::GetDescription() const {
  return routeDescription(decision_, *route_);
}

// Has to succeed before Do, which uses decision_ without testing it for null.
bool CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd::Check(ICommandHandler&) {
  if (!decision_) return false;
  return std::any_of(decision_->routes.begin(), decision_->routes.end(),
                     [&](const auto& r) { return r.get() == route_; });
}

bool CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd::Do(ICommandHandler&) {
  auto it = std::find_if(decision_->routes.begin(), decision_->routes.end(),
                         [&](const auto& r) { return r.get() == route_; });
  if (it == decision_->routes.end()) return false;
  network_.NotifyRemoved(*route_);
  // The index must be taken before the erase, which invalidates the iterator.
  position_ = static_cast<std::size_t>(it - decision_->routes.begin());
  owned_ = std::move(*it);
  decision_->routes.erase(it);
  renumberPositions(*decision_);
  return true;
}

void CVehicleRoutesStaticOnVehicleRoutingDecisionStaticRemoveCmd::Undo() {
  if (!owned_) return;
  // Removing index 2 of three routes leaves two, so Undo inserts at 2, the end; if the list has
  // become shorter still, the route also goes to the end.
  const std::size_t at = std::min(position_, decision_->routes.size());
  decision_->routes.insert(decision_->routes.begin() + static_cast<std::ptrdiff_t>(at), std::move(owned_));
  renumberPositions(*decision_);
  network_.NotifyInserted(*route_);
}
