#pragma once
// Driving distance along a route's link sequence. It is not the sum of link
// lengths: a connector may leave a link before its end and arrive on the next
// link after its start.

#include <cstdint>

class CVehicleRouteManagedLanes;
struct TStreckenfolge;

namespace zolvan::kernel {

// Identifies a route in the internal-error messages: its decision's number
// and its own number.
struct RouteIdentity {
  uint32_t decisionNumber = 0;
  uint32_t routeNumber = 0;
};

// Length (m) from the route's start (`startPosition` on the first element's
// link, the decision's position) to `endPosition` on the last element's
// link; 0 for a route without a link sequence.
double CalculateRouteLength(const TStreckenfolge* first, double startPosition, double endPosition);

// Splits the same length at position `x` on the link of `element` (an
// element of the sequence): `lengthToX` from the start to x, `lengthFromX`
// from x to the end (both -1 until known). True when both are at least 0;
// false when the sequence is empty or the element is not on it. Positions
// outside the element's stretch are reported (system messages naming the
// route) and computed anyway.
bool CalculateRouteLength2(const TStreckenfolge* first, double startPosition, double endPosition,
                           const TStreckenfolge* element, double x, double& lengthToX, double& lengthFromX,
                           const RouteIdentity& route = {});

// The same for a managed-lanes route of a run: from its decision's position
// over its link sequence to its destination position (0 without a link
// sequence), and split at `x` on the link of `element`.
double CalculateRouteLength(const CVehicleRouteManagedLanes& route);
bool CalculateRouteLength2(const CVehicleRouteManagedLanes& route, const TStreckenfolge* element, double x,
                           double& lengthToX, double& lengthFromX);

}  // namespace zolvan::kernel
