#pragma once
// What the pedestrian evaluations read of the pedestrian OD matrix, for any
// static route a pedestrian finishes: whether it belongs to the matrix, the
// origin and destination area of such a route, and the matrix's origin and
// destination areas.

#include "pedestrians/od_matrix.h"

class CNetwork;
class CPedestrianArea;
class CPedestrianRouteStatic;

namespace zolvan::pedestrians {

// Whether the route belongs to the pedestrian OD matrix; false for none and
// for routes of ramps or to ramps, which no matrix holds.
bool IsMatrixRoute(const CPedestrianRouteStatic* route);
// False for a route that is not a matrix route; otherwise the origin (the
// area of the route's routing decision) and the destination area.
bool GetStaticRouteDestinationArea(const CPedestrianRouteStatic* route, const CPedestrianArea*& origin,
                                   const CPedestrianArea*& destination);
// The origins and destinations of the matrix, by area number.
void CollectPedODMatrixOrigins(const CNetwork& network, PedestrianAreaSet& origins, PedestrianAreaSet& destinations,
                               bool warn);

}  // namespace zolvan::pedestrians
