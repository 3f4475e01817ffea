/*
 * Turns the pedestrian diagnostics chosen in the settings into JSON text for a web page.
 * DiagnosticsShown condenses the active choices into a short string, and PedestrianDiagnosticsJson
 * uses its emptiness to skip fetching any model data. Otherwise it fetches the diagnostics once
 * and passes each chosen part to its own helper. The helpers build the text by hand from shared
 * pieces for points, rings and colours, so each must place its own commas and brackets.
 */
#include "gui/web/diagnostics_drawing.h"

#include "app/gui_view_settings.h"
#include "gui/web/json_text.h"
#include "pedestrians/pedestrians.h"
#include "services/gui_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zolvan::gui::web {
namespace {

using GuiSettings::CDiagnostics::Flag;

// The settings whose drawing needs the run's pedestrian data.
constexpr Flag kDrawnFlags[] = {Flag::LevelPartitions,   Flag::RampPartitions,
                                Flag::PedestrianRouteGraph, Flag::InternalRampOverlaps,
                                Flag::QueuingAndEntryAreasOfSelectedStop, Flag::PTVehicleGeometryOfSelectedStop};
// Grid types below this one (None, Walls) need nothing of the model.
constexpr int32_t kFirstModelGrid = 2;
// Coordinates and edge values use two decimals; grid values, their minimum and maximum, and the
// cell size use three.
constexpr int kCoordinateDecimals = 2;
constexpr int kValueDecimals = 3;

// Gives a bare pair without brackets, so that callers can join several into one array or wrap a
// single one.
std::string xy(double x, double y) {
  return JsonNumber(x, kCoordinateDecimals) + "," + JsonNumber(y, kCoordinateDecimals);
}

// The points are written as one flat array, x0,y0,x1,y1 and so on, not as nested pairs; a reader
// has to step by two. No points give "[]".
std::string ring(const pedestrians::DisplayRing& points) {
  std::string out = "[";
  for (std::size_t i = 0; i < points.size(); ++i) out += (i ? "," : "") + xy(points[i].x, points[i].y);
  return out + "]";
}

std::string rings(const std::vector<pedestrians::DisplayRing>& all) {
  std::string out = "[";
  for (std::size_t i = 0; i < all.size(); ++i) out += (i ? "," : "") + ring(all[i]);
  return out + "]";
}

// The mask drops the alpha byte: 0x80FF0010 becomes "#ff0010". It also bounds the text to "#" and
// six digits, which with the closing zero exactly fills the eight characters of the buffer.
std::string colour(uint32_t argb) {
  constexpr uint32_t kRgb = 0xFFFFFFu;
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(argb & kRgb));
  return JsonString(text);
}

// Serves both kinds of partition; the flag decides whether an entry carries a "ramp" or a "level"
// key, never both.
std::string partitionsJson(const std::vector<pedestrians::DisplayPartition>& all, bool ramps) {
  std::string out = "[";
  for (std::size_t i = 0; i < all.size(); ++i) {
    const pedestrians::DisplayPartition& p = all[i];
    // The std::string around the first key is needed here and in the helpers below, because two
    // plain character pointers cannot be added.
    out += (i ? ",{" : "{") + std::string("\"id\":") + std::to_string(p.id) +
           (ramps ? ",\"ramp\":" + std::to_string(p.ramp) : ",\"level\":" + std::to_string(p.level)) +
           ",\"colour\":" + colour(p.colour) + ",\"rings\":" + rings(p.rings) + "}";
  }
  return out + "]";
}

std::string rampPartsJson(const std::vector<pedestrians::DisplayRampPart>& all) {
  std::string out = "[";
  for (std::size_t i = 0; i < all.size(); ++i) {
    const pedestrians::DisplayRampPart& p = all[i];
    // The label is free text and goes through JsonString, unlike the numbers and the true or false
    // values, which are written directly.
    out += (i ? ",{" : "{") + std::string("\"ramp\":") + std::to_string(p.ramp) +
           ",\"half\":" + (p.half ? "true" : "false") + ",\"label\":" + JsonString(p.label) +
           ",\"rings\":" + rings(p.rings) + "}";
  }
  return out + "]";
}

// Each vertex carries its own position and a separate one for its label. The edges and paths are
// arrays of pairs: an integer followed by a number for an edge, or by a colour for a path.
std::string routeGraphJson(const std::vector<pedestrians::DisplayRouteVertex>& all) {
  std::string out = "[";
  for (std::size_t i = 0; i < all.size(); ++i) {
    const pedestrians::DisplayRouteVertex& v = all[i];
    out += (i ? ",{" : "{") + std::string("\"x\":") + JsonNumber(v.point.x, kCoordinateDecimals) +
           ",\"y\":" + JsonNumber(v.point.y, kCoordinateDecimals) +
           ",\"lx\":" + JsonNumber(v.labelAt.x, kCoordinateDecimals) +
           ",\"ly\":" + JsonNumber(v.labelAt.y, kCoordinateDecimals) + ",\"label\":" + JsonString(v.label) +
           ",\"edges\":[";
    for (std::size_t e = 0; e < v.edges.size(); ++e)
      out += (e ? ",[" : "[") + std::to_string(v.edges[e].first) + "," +
             JsonNumber(v.edges[e].second, kCoordinateDecimals) + "]";
    out += "],\"paths\":[";
    for (std::size_t e = 0; e < v.paths.size(); ++e)
      out += (e ? ",[" : "[") + std::to_string(v.paths[e].first) + "," + colour(v.paths[e].second) + "]";
    out += "]}";
  }
  return out + "]";
}

std::string stopAreasJson(const std::vector<pedestrians::DisplayStopArea>& all) {
  std::string out = "[";
  for (std::size_t i = 0; i < all.size(); ++i) {
    const pedestrians::DisplayStopArea& a = all[i];
    out += (i ? ",{" : "{") + std::string("\"stop\":") + std::to_string(a.stop) +
           ",\"area\":" + std::to_string(a.area) + ",\"kind\":" + (a.queueing ? "\"QA\"" : "\"EA\"") +
           ",\"inUse\":" + (a.inUse ? "true" : "false") + ",\"pts\":" + ring(a.ring);
    // The midpoint and vector are written for queueing areas only, so a reader must expect both
    // keys to be absent when the kind is "EA".
    if (a.queueing)
      out += ",\"mid\":[" + xy(a.edgeMidpoint.x, a.edgeMidpoint.y) + "],\"vec\":[" +
             xy(a.edgeVector.x, a.edgeVector.y) + "]";
    out += "}";
  }
  return out + "]";
}

std::string stopVehiclesJson(const std::vector<pedestrians::DisplayStopVehicle>& all) {
  std::string out = "[";
  for (std::size_t i = 0; i < all.size(); ++i) {
    const pedestrians::DisplayStopVehicle& v = all[i];
    out += (i ? ",{" : "{") + std::string("\"stop\":") + std::to_string(v.stop) +
           ",\"vehicle\":" + std::to_string(v.vehicle) + ",\"rings\":" + rings(v.rings) + "}";
  }
  return out + "]";
}

// Writes the values as one flat array in their stored order, together with the columns and rows
// needed to place them. The range is gathered in the same pass, which is why the values are built
// before the object that holds them.
std::string gridsJson(const std::vector<pedestrians::DisplayGrid>& all) {
  std::string out = "[";
  for (std::size_t i = 0; i < all.size(); ++i) {
    const pedestrians::DisplayGrid& g = all[i];
    // Starting from opposite infinities lets the first finite value set both ends of the range.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    std::string values = "[";
    for (std::size_t k = 0; k < g.values.size(); ++k) {
      const float v = g.values[k];
      values += k ? "," : "";
      // JSON has no notation for NaN or infinity, so such a cell becomes null. It must still take
      // its place, or all later cells would shift. The values 1.5, NaN, 4 give 1.5, null, 4 with a
      // minimum of 1.5 and a maximum of 4.
      if (!std::isfinite(v)) {
        values += "null";
        continue;
      }
      low = std::min(low, static_cast<double>(v));
      high = std::max(high, static_cast<double>(v));
      values += JsonNumber(v, kValueDecimals);
    }
    values += "]";
    // The low end is above the high end only if no finite value was seen; zeros then keep the
    // infinities out of the text.
    if (low > high) low = high = 0.0;
    out += (i ? ",{" : "{") + std::string("\"partition\":") + std::to_string(g.partition) +
           ",\"x0\":" + JsonNumber(g.x0, kCoordinateDecimals) + ",\"y0\":" + JsonNumber(g.y0, kCoordinateDecimals) +
           ",\"cell\":" + JsonNumber(g.cellSize, kValueDecimals) + ",\"columns\":" + std::to_string(g.columns) +
           ",\"rows\":" + std::to_string(g.rows) + ",\"min\":" + JsonNumber(low, kValueDecimals) +
           ",\"max\":" + JsonNumber(high, kValueDecimals) + ",\"values\":" + values + "}";
  }
  return out + "]";
}

}  // namespace

// An empty result means that nothing needs to be drawn, either because the menu is inactive or
// because nothing is chosen. The string changes with the set of choices, so it can be compared to
// detect a change.
std::string DiagnosticsShown() {
  if (!GuiSettings::CDiagnostics::IsDiagnosticsMenuActive()) return {};
  std::string shown;
  // The comma after each number keeps combinations apart: 1 and 12 give "1,12,", whereas 11 and 2
  // give "11,2,".
  for (const Flag flag : kDrawnFlags)
    if (GuiSettings::CDiagnostics::Get(flag)) shown += std::to_string(static_cast<int>(flag)) + ",";
  const int32_t grid = GuiSettings::CDiagnostics::ShowPedestrianModelGridType();
  // With no flag set and grid type 3 the whole result is "grid3"; a type below kFirstModelGrid
  // adds nothing.
  if (grid >= kFirstModelGrid) shown += "grid" + std::to_string(grid);
  return shown;
}

std::string PedestrianDiagnosticsJson(const CNetwork* network) {
  using GuiSettings::CDiagnostics::Get;
  const bool active = GuiSettings::CDiagnostics::IsDiagnosticsMenuActive();
  // An inactive menu overrides each single setting, as in DiagnosticsShown, so the two functions
  // agree on what is shown.
  const auto on = [&](Flag flag) { return active && Get(flag); };
  const bool levelPartitions = on(Flag::LevelPartitions);
  const bool rampPartitions = on(Flag::RampPartitions);
  const bool routeGraph = on(Flag::PedestrianRouteGraph);
  const bool rampParts = on(Flag::InternalRampOverlaps);
  const bool stopAreas = on(Flag::QueuingAndEntryAreasOfSelectedStop);
  const bool stopVehicles = on(Flag::PTVehicleGeometryOfSelectedStop);
  const int32_t grid = active ? GuiSettings::CDiagnostics::ShowPedestrianModelGridType() : 0;
  // The name is put between quotes without escaping, which suits the plain literals passed below.
  const auto flag = [](const char* name, bool value) {
    return "\"" + std::string(name) + "\":" + (value ? "true" : "false");
  };
  // The switches and the grid type are written before any early return, so the reader finds them
  // in every answer.
  std::string json = "{\"shown\":{" + flag("levelPartitions", levelPartitions) + "," +
                     flag("rampPartitions", rampPartitions) + "," + flag("routeGraph", routeGraph) + "," +
                     flag("rampParts", rampParts) + "," + flag("stopAreas", stopAreas) + "," +
                     flag("stopVehicles", stopVehicles) + "},\"grid\":" + std::to_string(grid);
  // Nothing chosen or no network: the object is closed here with "running" false, and the model is
  // not asked for data.
  if (DiagnosticsShown().empty() || !network) return json + ",\"running\":false}";
  // Only what is shown: a grid or a route graph may be large.
  const pedestrians::PedestrianDiagnostics d =
      pedestrians::GetPedestrianDiagnostics(*network, grid >= kFirstModelGrid ? grid : 0);
  json += std::string(",\"running\":") + (d.running ? "true" : "false");
  // A part that is switched off has no key at all, rather than an empty array; the "shown" object
  // tells which keys to expect.
  if (levelPartitions) json += ",\"levelPartitions\":" + partitionsJson(d.levelPartitions, false);
  if (rampPartitions) json += ",\"rampPartitions\":" + partitionsJson(d.rampPartitions, true);
  if (rampParts) json += ",\"rampParts\":" + rampPartsJson(d.rampParts);
  if (routeGraph) json += ",\"routeGraph\":" + routeGraphJson(d.routeGraph);
  if (stopAreas) json += ",\"stopAreas\":" + stopAreasJson(d.stopAreas);
  if (stopVehicles) json += ",\"stopVehicles\":" + stopVehiclesJson(d.stopVehicles);
  // The partitions' levels, so that the page draws a grid on its level only.
  std::string levels = "{";
  // Written whether or not the level partitions themselves are shown, and as "{}" when the data
  // holds none. JSON keys must be strings, hence the quoted id: partition 7 on level 2 becomes
  // "7":2.
  for (std::size_t i = 0; i < d.levelPartitions.size(); ++i)
    levels += (i ? ",\"" : "\"") + std::to_string(d.levelPartitions[i].id) + "\":" +
              std::to_string(d.levelPartitions[i].level);
  json += ",\"partitionLevels\":" + levels + "}";
  // The same limit as in the request above, so "grids" appears only when a model grid was asked
  // for.
  if (grid >= kFirstModelGrid) json += ",\"grids\":" + gridsJson(d.grids);
  return json + "}";
}

}  // namespace zolvan::gui::web
