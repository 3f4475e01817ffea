#pragma once
// What the pedestrian evaluations read of the pedestrian OD matrix: whether
// a static route belongs to it, the origin and destination area of such a
// route, and the matrix's origin and destination areas.

#include <set>

class CNetwork;
class CPedestrianArea;
class CPedestrianRouteStatic;

namespace zolvan::pedestrians {

struct AreaByNumber {
  bool operator()(const CPedestrianArea* a, const CPedestrianArea* b) const;
};
using PedestrianAreaSet = std::set<const CPedestrianArea*, AreaByNumber>;

// Whether the route was generated from the pedestrian OD matrix.
bool IsMatrixRoute(const CPedestrianRouteStatic* route);
// False for a route that is not a matrix route; otherwise the origin (the
// area of the route's routing decision) and the destination area.
bool GetStaticRouteDestinationArea(const CPedestrianRouteStatic* route, const CPedestrianArea*& origin,
                                   const CPedestrianArea*& destination);
// The origins and destinations of the matrix, by area number.
void CollectPedODMatrixOrigins(const CNetwork& network, PedestrianAreaSet& origins, PedestrianAreaSet& destinations,
                               bool warn);

}  // namespace zolvan::pedestrians
