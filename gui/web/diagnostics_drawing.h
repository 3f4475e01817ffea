#pragma once
// The pedestrian diagnostics the browser page draws over the network while
// a run is prepared or runs, when their entries of the Diagnostics menu are
// on: the partitions of levels and ramps in their colours, the labelled
// ramp parts and halves, the pedestrian route graph, the entry and queueing
// areas before transit vehicles' doors with the vehicles standing there,
// and the pedestrian model's grid chosen under Pedestrian Model Grids.

#include <cstdint>
#include <string>

class CNetwork;

namespace zolvan::gui::web {

// What the diagnostics settings ask to be drawn now, as a text that changes
// whenever they change; empty when nothing the page draws from the run's
// data is on (or the Diagnostics menu is not active).
std::string DiagnosticsShown();

// {"shown":{"levelPartitions","rampPartitions","routeGraph","rampParts",
//   "stopAreas","stopVehicles"},"grid":type,"running":bool,
//  and of what is shown while a run's data exist:
//  "levelPartitions":[{"id","level","colour":"#rrggbb","rings":[[x,y,...]]}],
//  "rampPartitions":[{"id","ramp","colour","rings"}],
//  "rampParts":[{"ramp","half","label","rings"}],
//  "routeGraph":[{"x","y","lx","ly","label","edges":[[target,weight]],
//                 "paths":[[target,"#rrggbb"]]}] (paths: the edges pedestrians' paths take),
//  "stopAreas":[{"stop","area","kind":"EA"|"QA","inUse","pts","mid":[x,y],"vec":[x,y]}],
//  "stopVehicles":[{"stop","vehicle","rings"}],
//  "partitionLevels":{partition:level},
//  "grids":[{"partition","x0","y0","cell","columns","rows","min","max","values":[v|null]}]}
// World coordinates in metres; the grid is the one chosen in the settings
// (none for None and Walls). The settings are read here, not from the
// menu's check marks, which follow them only when a menu opens. Without a
// network, or with nothing shown, only the settings.
std::string PedestrianDiagnosticsJson(const CNetwork* network);

}  // namespace zolvan::gui::web
