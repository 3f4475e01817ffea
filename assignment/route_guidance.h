#pragma once
// Route guidance: vehicles already under way whose type carries the
// equipment of a guidance system get a new path from where they are now.
// Two systems (index 0 and 1) run independently, each with its own
// interval, strategy and edge values; every operation here works for the
// system that the edge-value mode's index names (SetLinkValueMode(1, j)),
// so its path searches cost the edges by that system's values.
//
// A cycle ("NeueZFWegeSetzen", set new guidance paths) collects targets per
// start edge (a vehicle, the edge its new path may start on, an edge at
// which it may end), runs one one-to-many search per start edge and
// vehicle-type set, picks one path per vehicle and attaches it. A guidance
// path belongs to its vehicle alone (origin type 11270) and is deleted when
// the vehicle gets another path or is released.

#include "assignment/poor_paths.h"
#include "assignment/path_sets.h"
#include "assignment/parking_lot_choice.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

class CNetwork;
class CParkingLot;
class CVehicleType;
class NodeGraph;
struct TFahrzeugtypmenge;

namespace zolvan::kernel {
struct TFahrzeug;
struct TSimFahrzeug;
}  // namespace zolvan::kernel

namespace zolvan::assignment {

// Equipment flags of a vehicle type for the two guidance systems.
inline constexpr uint32_t VehicleTypeEquipmentRouteGuidance1 = 4;
inline constexpr uint32_t VehicleTypeEquipmentRouteGuidance2 = 8;

enum RouteGuidanceStrategy : int32_t {
  // A new path to the vehicle's own destination lot.
  RouteGuidanceStrategyNewRouteToDestinationParkingLot = 1,
  // A new destination lot in the vehicle's destination zone (logit choice).
  RouteGuidanceStrategyNewDestinationParkingLotInSameZone = 2,
};

// One target of a cycle ("TZiel"): a vehicle, in the list of the edge its
// new path would start on, and one edge it may end on.
struct TZiel {
  uint32_t destinationEdge = 0;
  kernel::TFahrzeug* vehicle = nullptr;
  CParkingLot* destinationLot = nullptr;  // the lot the destination edge belongs to
  bool chosen = false;
  std::unique_ptr<TWeg> path;  // the path found to this target, until handed on
  double utility = 0.0;                // strategy 2
  double cumulativeProbability = 0.0;  // strategy 2
};

// A possible destination edge of a vehicle and its lot.
struct edge_plot_pair {
  uint32_t edge = 0;
  CParkingLot* lot = nullptr;
};

// Targets by start edge: list e - 1 holds those whose path starts on edge e.
using ZielTabelle = std::vector<std::list<TZiel>>;
// The cheapest new path per vehicle number, until attached.
using FahrzeugWege = std::map<int32_t, std::unique_ptr<TWeg>>;

// What a cycle reads besides the vehicles themselves.
struct RouteGuidanceContext {
  CNetwork* network = nullptr;  // lots, guidance strategies, logit parameters
  NodeGraph* graph = nullptr;
  PathSets* sets = nullptr;  // lots' end edges, path settings, path manager
  std::vector<RouteClosure> closures;
  double now = 0.0;         // whole simulation second of the cycle
  uint32_t seed = 0;        // the run's random seed
  uint32_t interval = 0;    // evaluation interval in which attached vehicles count
  // The elements to look at, in lane order; empty: the active lanes.
  std::function<std::vector<kernel::TFahrzeug*>()> elements;
  // The vehicle type's lot-choice coefficients of a dynamic routing
  // decision; empty: all five 0.
  std::function<demand::ParkingLotSelectionParameters(const CVehicleType&)> selectionParameters;
};

// The strategy of the system the value mode names.
int32_t CurrentRouteGuidanceStrategy(const CNetwork& network);

// Starts a new measurement of the current system: count and travel-time sum
// of every edge back to 0.
void PrepareRouteGuidanceEvaluation(NodeGraph& graph);

// One cycle for the current system; true when the search of at least one
// vehicle-type set ran.
bool NeueZFWegeSetzen(RouteGuidanceContext& context);

// Deletes the vehicle's own guidance path, if its current path is one, and
// tells the path lists so. Any other path stays. Always true.
bool DeleteVehicleSpecificPath(kernel::TSimFahrzeug& vehicle);

// Steps of a cycle, exposed for their own checks.
bool ziele_berechnen(RouteGuidanceContext& context, ZielTabelle& table);
void get_destination_edges(RouteGuidanceContext& context, const kernel::TFahrzeug& element,
                           std::vector<edge_plot_pair>& list);
bool neue_wege_setzen(RouteGuidanceContext& context, ZielTabelle& table, FahrzeugWege& map, uint32_t total,
                      const TFahrzeugtypmenge& set, double& counter);
void selection_new_parkpdestination(RouteGuidanceContext& context, ZielTabelle& table);
void wege_an_fahrzeuge_anbinden(RouteGuidanceContext& context, ZielTabelle& table, FahrzeugWege& map);

}  // namespace zolvan::assignment
