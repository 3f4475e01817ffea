/*
 * Ties a decision on a link to its routes into parking lots. The decision owns its routes, and
 * each route owns its link sequence, so destroying a decision frees them all. Lots and the link
 * are only pointed to and must outlive the decision.
 */
#include "simdata/internal_parking_space_decision.h"

#include "platform/attrbase/attribute_table.h"
#include "platform/opcore/link_sequence.h"

namespace zolvan::simdata {

// Run-time objects: nothing of them is read or written by attribute.
ZOLVAN_DEFINE_ATTR_TABLE(CVehicleInternalRouteRealParkingSpace, "internalParkingSpaceRoute",
                         "internalParkingSpaceRoutes") {
  (void)t;
}
ZOLVAN_DEFINE_ATTR_TABLE(CVehicleInternalRoutingDecisionRealParkingSpace, "internalParkingSpaceDecision",
                         "internalParkingSpaceDecisions") {
  (void)t;
}

CVehicleInternalRouteRealParkingSpace::CVehicleInternalRouteRealParkingSpace(
    CVehicleInternalRoutingDecisionRealParkingSpace& decision, CParkingLot& lot, TStreckenfolge* sequence,
    uint32_t number)
    : decision_(&decision), lot_(&lot), sequence_(sequence), number_(number) {}

// The sequence is freed here, so it must not be shared with another route or freed by the caller.
CVehicleInternalRouteRealParkingSpace::~CVehicleInternalRouteRealParkingSpace() { FreigebenStreckenfolge(sequence_); }

CNetObjectKey CVehicleInternalRouteRealParkingSpace::GetCombinedKey() const {
  // A route's number is unique only within its decision, so the key leads with the decision's: the
  // third route of decision 5 gets {5, 3}.
  return CNetObjectKey(kTypeIdentifier, {decision_->GetCombinedKey().GetPart(0), number_});
}

CVehicleInternalRoutingDecisionRealParkingSpace::CVehicleInternalRoutingDecisionRealParkingSpace(
    CLink& link, double position, std::vector<kernel::TFahrzeug*>& registryMarkers, uint32_t number)
    : link_(&link),
      position_(position),
      markers_(CNetObjectRef(this), link, position, registryMarkers),
      number_(number) {}

CNetObjectKey CVehicleInternalRoutingDecisionRealParkingSpace::GetCombinedKey() const {
  return CNetObjectKey(kTypeIdentifier, {number_});
}

CVehicleInternalRouteRealParkingSpace& CVehicleInternalRoutingDecisionRealParkingSpace::AddRoute(
    CParkingLot& lot, TStreckenfolge* sequence) {
  // Numbers start at 1: with two routes present, the new one gets 3. The returned reference
  // survives later additions, as the vector holds pointers.
  routes_.push_back(std::make_unique<CVehicleInternalRouteRealParkingSpace>(
      *this, lot, sequence, static_cast<uint32_t>(routes_.size() + 1)));
  return *routes_.back();
}

// Lots are compared by address. AddRoute does not ask this, so a caller wanting one route per lot
// checks first.
bool CVehicleInternalRoutingDecisionRealParkingSpace::HasRouteTo(const CParkingLot& lot) const {
  for (const auto& route : routes_)
    if (route->GetParkingLot() == &lot) return true;
  return false;
}

}  // namespace zolvan::simdata
