// The pedestrian side of a running simulation as the main window's
// diagnostics draw it: the partitions of levels and ramps in their colours,
// the labelled ramp parts, the route graph, the areas before transit
// vehicles' doors with the vehicles standing there, and the grids the
// pedestrian model gives of its partitions.

#include "pedestrians/pedestrians.h"

#include "pedestrians/geometry_handler.h"
#include "pedestrians/level_handler.h"
#include "pedestrians/model_handler.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pt_waiting_areas.h"
#include "pedestrians/ramp_sim_data.h"
#include "pedestrians/route_graph.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pt_stop.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace zolvan::pedestrians {
namespace {

// The grids of the diagnostics menu that a model may give (1, walls, is
// drawn from the partitions themselves).
constexpr int32_t kFirstModelGrid = 2;
constexpr int32_t kLastModelGrid = 9;

// Drops the height, as the drawing is flat. addStops uses it for direction vectors as well as for
// places.
DisplayPoint displayPoint(const CWorldPoint& p) { return {p.x, p.y}; }

DisplayRing displayRing(const std::vector<CWorldPoint>& polygon) {
  DisplayRing ring;
  ring.reserve(polygon.size());
  for (const CWorldPoint& p : polygon) ring.push_back(displayPoint(p));
  return ring;
}

// A missing geometry gives an empty list, so callers can pass a null pointer on without a test of
// their own.
std::vector<DisplayRing> displayRings(const ZUtils::CLEDAGeometry* geometry) {
  std::vector<DisplayRing> rings;
  if (!geometry) return rings;
  for (const ZUtils::CLEDAGeometry::Polygon& polygon : geometry->GetPolygons()) {
    DisplayRing ring;
    ring.reserve(polygon.points.size());
    for (const ZUtils::GeometryPoint& p : polygon.points) ring.push_back({p.x, p.y});
    rings.push_back(std::move(ring));
  }
  return rings;
}

// The grid `gridType` of one partition's instance, every k-th cell each way
// when it has more than kMaxDisplayGridCells; false when it gives none.
bool modelGrid(const CPartition& partition, int32_t gridType, DisplayGrid& grid) {
  // The first call asks for cell 0 to learn the origin, cell size and number of columns and rows;
  // its value is not used. Each cell that is drawn is then asked for in a call of its own.
  double x0 = 0.0, y0 = 0.0, cellSize = 0.0, value = 0.0;
  int32_t columns = 0, rows = 0, hasValue = 0, reserved1 = 0, reserved2 = 0, reserved3 = 0;
  if (CPedestrianModelSimDataHandlerImpl::GetPotentialGrid(partition, gridType, 0, &x0, &y0, &cellSize, &value,
                                                            &columns, &rows, &hasValue, &reserved1, &reserved2,
                                                            &reserved3) != 1)
    return false;
  // A grid whose size is no size is not drawn (a model answering nonsense
  // must not make the program loop or allocate without end).
  const double cells = static_cast<double>(columns) * static_cast<double>(rows);
  // Comparing as !(cellSize > 0.0) also rejects NaN. The product is formed in double so that it
  // cannot overflow before it is tested, and the limit keeps the cell numbers below within
  // int32_t.
  if (columns <= 0 || rows <= 0 || !(cellSize > 0.0) || !std::isfinite(cellSize) || !std::isfinite(x0) ||
      !std::isfinite(y0) || cells > std::numeric_limits<int32_t>::max())
    return false;
  // The root spreads the thinning over both directions: a grid with nine times the permitted cells
  // gets step 3, so about one cell in nine is asked for and drawn.
  const int32_t step =
      cells <= kMaxDisplayGridCells ? 1 : static_cast<int32_t>(std::ceil(std::sqrt(cells / kMaxDisplayGridCells)));
  grid.partition = partition.GetId();
  grid.x0 = x0;
  grid.y0 = y0;
  // A drawn cell covers step by step model cells, so it is drawn that much larger and the grid
  // keeps its extent.
  grid.cellSize = cellSize * step;
  // Rounded up so that a remainder at the edge still gets a cell: 100 columns at step 3 give (100
  // + 2) / 3 = 34, the last one starting at column 99.
  grid.columns = (columns + step - 1) / step;
  grid.rows = (rows + step - 1) / step;
  // NaN marks a cell without a value. It stays where the model refuses the cell, has no value for
  // it or gives one that is not finite; the rest of the grid is still drawn.
  grid.values.assign(static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows),
                     std::numeric_limits<float>::quiet_NaN());
  for (int32_t j = 0; j < grid.rows; ++j) {
    for (int32_t i = 0; i < grid.columns; ++i) {
      // The model numbers its cells row by row. At step 3 and 100 columns, j = 1 and i = 2 ask for
      // cell 1 * 3 * 100 + 2 * 3 = 306.
      const int32_t cell = j * step * columns + i * step;
      if (CPedestrianModelSimDataHandlerImpl::GetPotentialGrid(partition, gridType, cell, &x0, &y0, &cellSize,
                                                                &value, &columns, &rows, &hasValue, &reserved1,
                                                                &reserved2, &reserved3) == 1 &&
          hasValue && std::isfinite(value))
        grid.values[static_cast<std::size_t>(j) * grid.columns + i] = static_cast<float>(value);
    }
  }
  return true;
}

void addRampParts(const CPedestrianGeometrySimDataHandlerImpl& geometry, const CPedestrianRamp& ramp,
                  std::vector<DisplayRampPart>& out) {
  // A generic lambda, because the two arrays differ in length and therefore in type. Entries
  // without geometry are skipped, so a ramp need not fill every place.
  auto add = [&](const auto& parts, bool half) {
    for (const CPedestrianGeometrySimDataHandlerImpl::LabelledRampPart& part : parts)
      if (part.geometry) out.push_back({ramp.no, half, part.label, displayRings(part.geometry)});
  };
  std::array<CPedestrianGeometrySimDataHandlerImpl::LabelledRampPart, 5> parts;
  if (geometry.GetLabelledRampParts(ramp, parts)) add(parts, false);
  std::array<CPedestrianGeometrySimDataHandlerImpl::LabelledRampPart, 8> halves;
  if (geometry.GetLabelledRampHalves(ramp, halves)) add(halves, true);
}

// Adds entry areas first, then queueing areas, then the halted vehicles of each stop. The third
// field of a stop area tells the two kinds apart; entry areas leave the midpoint and vector at
// their defaults.
void addStops(const CNetwork& network, const CPTStopPedestrianSimDataHandlerImpl& stops,
              PedestrianDiagnostics& out) {
  std::map<uint32_t, std::vector<CWorldPoint>> polygons;
  std::map<uint32_t, CWorldPoint> midpoints;
  std::map<uint32_t, CWorldPoint> vectors;
  for (const CPTStop& stop : network.GetManager<CPTStop>()) {
    stops.GetEntryAreaGeometry(stop, polygons);
    for (const auto& [number, polygon] : polygons)
      out.stopAreas.push_back({stop.no, number, false, stops.IsEntryAreaInUse(stop, number), displayRing(polygon),
                               {}, {}});
    stops.GetQueueingAreaGeometry(stop, polygons, midpoints, vectors);
    for (const auto& [number, polygon] : polygons)
      out.stopAreas.push_back({stop.no, number, true, stops.IsQueueingAreaInUse(stop, number),
                               displayRing(polygon), displayPoint(midpoints[number]), displayPoint(vectors[number])});
    // The vehicles halted here, with the interior of those that serve
    // pedestrians.
    std::map<int32_t, const CPartition*> interiors;
    for (const auto& [vehicle, partition] : stops.GetStandingVehiclePartitions(stop)) interiors[vehicle] = partition;
    // Every vehicle at the stop is listed, also one without an interior partition; that one gets
    // an empty list of rings. The lookup goes by vehicle number.
    for (auto it = stops.CreateVehiclesOnPTStopIterator(stop); it->IsValid(); it->Advance()) {
      const int32_t vehicle = it->Current().number;
      const auto interior = interiors.find(vehicle);
      out.stopVehicles.push_back(
          {stop.no, vehicle,
           interior == interiors.end() ? std::vector<DisplayRing>{} : displayRings(interior->second->GetGeometry())});
    }
  }
}

}  // namespace

PedestrianDiagnostics GetPedestrianDiagnostics(const CNetwork& network, int32_t gridType) {
  PedestrianDiagnostics out;
  const PedestrianHandlers* handlers = GetPedestrianHandlers(network);
  // Without these three handlers there is nothing to draw, and the result goes back with `running`
  // not set here. The pedestrian and stop handlers may be missing; their parts are then left out.
  if (!handlers || !handlers->geometry || !handlers->levels || !handlers->routes) return out;
  out.running = true;
  // Any other grid type still gives the partitions and all the rest, but asks the models for
  // nothing, which spares a call per cell.
  const bool grids = gridType >= kFirstModelGrid && gridType <= kLastModelGrid;
  for (const CLevel& level : network.GetManager<CLevel>()) {
    for (const std::unique_ptr<CPartition>& partition : handlers->levels->GetPartitions(level)) {
      // Level partitions carry the level's number and 0 for the ramp; ramp partitions below have
      // it the other way round.
      out.levelPartitions.push_back(
          {partition->GetId(), level.no, 0, CalcGraduateColor(*partition), displayRings(partition->GetGeometry())});
      DisplayGrid grid;
      if (grids && modelGrid(*partition, gridType, grid)) out.grids.push_back(std::move(grid));
    }
  }
  for (const CPedestrianRamp& ramp : network.GetManager<CPedestrianRamp>()) {
    CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp);
    if (!record) continue;
    out.rampPartitions.push_back({record->GetPartition().GetId(), 0, ramp.no,
                                  handlers->geometry->GetRampPartitionColor(ramp),
                                  displayRings(record->GetPartition().GetGeometry())});
    addRampParts(*handlers->geometry, ramp, out.rampParts);
  }
  // Every vertex is added, in the order given, because the path edges below use the position in
  // this list as the vertex number. Skipping one here would attach later paths to the wrong
  // vertex.
  for (const CPedestrianRouteSimDataHandlerImpl::DisplayVertex& v : handlers->routes->GetRouteGraphForDisplay())
    out.routeGraph.push_back({displayPoint(v.point), displayPoint(v.labelAt), v.label, v.edges, {}});
  if (handlers->pedestrians) {
    CPedestrianSimDataHandlerImpl::PathEdges paths;
    // The edges of all pedestrians are gathered in one collection before they are copied into the
    // graph. Empty places in the ordered list are passed over.
    for (const CPedestrianSimData* p : handlers->pedestrians->GetPedestriansInOrder())
      if (p) handlers->pedestrians->CollectPathEdges(*p, paths);
    // A start vertex beyond the displayed graph is ignored instead of being used as an index. The
    // target is passed on as it is, so whoever draws the paths has to check it.
    for (const auto& [from, targets] : paths)
      if (from < out.routeGraph.size())
        for (const auto& [to, colour] : targets) out.routeGraph[from].paths.emplace_back(to, colour);
  }
  if (handlers->ptStops) addStops(network, *handlers->ptStops, out);
  return out;
}

}  // namespace zolvan::pedestrians
