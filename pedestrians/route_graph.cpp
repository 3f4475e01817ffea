/*
 * Turns routing areas and ramps into a directed, weighted graph and finds walks through it with
 * Dijkstra's algorithm. InitSimData drives the preparation: areas become vertices first, ramps
 * follow and link themselves to what is already there, then the routes are tried leg by leg, so
 * that a broken route stops the run before it starts. A later query is reduced to two area
 * numbers, which findPath answers from a stored path, a shared partition or a shortest-path tree
 * per origin vertex. Vertices, trees and paths share one Graph object, which ClearSimData drops;
 * AddPTAreaVertices may still extend it before that.
 */
#include "pedestrians/route_graph.h"

#include "core/message_log.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/level_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pt_stop_areas.h"
#include "pedestrians/pt_stop_handler.h"
#include "pedestrians/ramp_sim_data.h"
#include "platform/msgbus/scoped_profile_time.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/text_conversion.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <atomic>
#include <cmath>

namespace zolvan::pedestrians {
namespace {

// One flag for the whole process, not one per handler. Being atomic, it can be read from another
// thread without a lock.
std::atomic<bool> gPedestrianAreasExist{false};

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, double>>;

// Indexed directly by the kind of a ramp vertex, so the order here must follow the numbers of the
// kinds 0 to 8.
const char* const kRampLabels[] = {"[BSL]", "[BSR]", "[ASL]", "[ASR]", "[PS]", "[ADL]", "[ADR]", "[BDL]", "[BDR]"};

std::wstring areaText(const CPedestrianArea& area) { return ZUtils::Utf8ToWide(area.GetDisplayText()); }

CWorldPoint centreOf(const std::vector<CWorldPoint>& polygon, double z) {
  CWorldPoint c;
  for (const CWorldPoint& p : polygon) c = c + p;
  if (!polygon.empty()) c = c / static_cast<double>(polygon.size());
  c.z = z;
  return c;
}

}  // namespace

bool PedestrianAreasExist() { return gPedestrianAreasExist; }

// A climb costs more than the same length on the flat. With dx = 3, dy = 4 and dz = 5 the result
// is sqrt(9 + 16 + 75) = 10, where the straight line measures about 7.07. It is never negative,
// which Dijkstra's algorithm requires of edge weights.
double RouteDistance(const CWorldPoint& a, const CWorldPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + 3 * dz * dz);
}

// A vertex number is at once the index into `vertices` and the descriptor in `graph`, which keeps
// its vertices in a vector (vecS). The two must therefore grow together, through add(), and
// removing a single vertex would renumber those behind it.
struct CPedestrianRouteSimDataHandlerImpl::Graph {
  BoostGraph graph;
  std::vector<PedRouteLocation> vertices;
  std::map<uint32_t, uint32_t> vertexOfArea;
  struct Tree {
    std::vector<BoostGraph::vertex_descriptor> predecessor;
    std::vector<double> distance;
  };
  std::map<uint32_t, Tree> trees;
  struct Path {
    std::vector<uint32_t> vertices;
    double weight = 0.0;
  };
  // Keyed by origin and target area number, not by vertex number as the trees are.
  std::map<std::pair<uint32_t, uint32_t>, Path> paths;

  uint32_t add(const PedRouteLocation& v) {
    vertices.push_back(v);
    boost::add_vertex(graph);
    const auto n = static_cast<uint32_t>(vertices.size() - 1);
    vertexOfArea[v.areaNumber] = n;
    return n;
  }
  void edge(uint32_t a, uint32_t b, double w) { boost::add_edge(a, b, w, graph); }
  // Tries both directions, so a pair needs one call only. An edge needs an origin at its tail and
  // a destination at its head: two vertices with both flags get two edges, a vertex with neither
  // flag gets none.
  void connect(uint32_t x, uint32_t v) {
    const PedRouteLocation& px = vertices[x];
    const PedRouteLocation& pv = vertices[v];
    if (px.origin && pv.destination) edge(x, v, RouteDistance(px.point, pv.point));
    if (pv.origin && px.destination) edge(v, x, RouteDistance(pv.point, px.point));
  }
};

CPedestrianRouteSimDataHandlerImpl::CPedestrianRouteSimDataHandlerImpl(CNetwork& network)
    : network_(network), random_(static_cast<uint32_t>(network.GetSimulation().randSeed)) {}

CPedestrianRouteSimDataHandlerImpl::~CPedestrianRouteSimDataHandlerImpl() { gPedestrianAreasExist = false; }

uint32_t CPedestrianRouteSimDataHandlerImpl::AreaNumberOfObject(const CNetObjectRef& object) {
  if (const auto* area = object.Get<CPedestrianArea>()) return area->GetNo();
  if (const auto* ramp = object.Get<CPedestrianRamp>())
    if (const CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(*ramp))
      return record->GetAreaNumberOfRouteVertexKind(kRampPS);
  return 0;
}

// The order matters: checkRoutes searches the graph that buildGraph has filled, and the flag goes
// up only after both succeed. The fresh Graph also discards paths and trees of an earlier
// preparation.
bool CPedestrianRouteSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext& context) {
  graph_ = std::make_unique<Graph>();
  if (!buildGraph(context)) return false;
  if (!checkRoutes()) return false;
  gPedestrianAreasExist = !network_.GetManager<CPedestrianArea>().IsEmpty();
  return true;
}

// The areas must be in before the first ramp, because addRampVertices links a landing only to
// vertices that exist at that moment. Two ramps on one partition are linked when the later one is
// added.
bool CPedestrianRouteSimDataHandlerImpl::buildGraph(ZMessaging::MessageContext& context) {
  const CScopedProfileTime profile(L"Determine area partitions and add them to route graph");
  auto addDecisionAreas = [&](auto& decisions) {
    for (auto& decision : decisions) {
      if (decision.GetLocationArea() && !addAreaVertex(*decision.GetLocationArea(), true, false, context))
        return false;
      // An area along a route may be entered, and may be left again unless the route ends there. A
      // route over B to C makes B origin and destination, C a destination only.
      for (const auto& route : decision.routes)
        for (CPedestrianRouteLocation* location : route->GetRouteLocations())
          if (location->area && !addAreaVertex(*location->area.get(), !location->IsEndOfRoute(), true, context))
            return false;
    }
    return true;
  };
  if (!addDecisionAreas(network_.GetManager<CPedestrianRoutingDecisionStatic>())) return false;
  if (!addDecisionAreas(network_.GetManager<CPedestrianRoutingDecisionPartial>())) return false;
  for (const CPTStop& stop : network_.GetManager<CPTStop>())
    for (int usage : {PedestrianAreaPTUsagePTWaiting, PedestrianAreaPTUsagePTPlatformEdge})
      for (CPedestrianArea* area : PTAreasOfStop(network_, stop, usage))
        if (!addAreaVertex(*area, true, true, context)) return false;
  for (CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>()) addRampVertices(ramp);
  return true;
}

void CPedestrianRouteSimDataHandlerImpl::ClearSimData() {
  graph_.reset();
  gPedestrianAreasExist = false;
}

bool CPedestrianRouteSimDataHandlerImpl::addAreaVertex(CPedestrianArea& area, bool origin, bool destination,
                                                       ZMessaging::MessageContext& context) {
  // The area is already a vertex: its flags are only widened, never withdrawn. No edge depends on
  // them yet, as buildGraph adds the ramps after the areas.
  auto known = graph_->vertexOfArea.find(area.GetNo());
  if (known != graph_->vertexOfArea.end()) {
    PedRouteLocation& v = graph_->vertices[known->second];
    v.origin = v.origin || origin;
    v.destination = v.destination || destination;
    return true;
  }
  const CPedestrianAreaSimData* record = CPedestrianGeometrySimDataHandlerImpl::AreaRecord(area);
  if (!record || record->GetGeometry().IsEmpty()) {
    LogErrorForObjectInContext(context, area.GetCombinedKey(),
                               L"The area %s is completely covered by obstacles. This is not allowed for routing areas.",
                               areaText(area));
    return false;
  }
  const CLevelSimDataHandlerImpl* levels = GetLevelHandler(network_);
  if (!levels || !area.GetLevel()) return false;
  auto iterator = levels->CreatePartitionIterator(*area.GetLevel());
  bool several = false;
  const bool found = ZUtils::DeterminePartitionOfShape(record->GetGeometry(), *iterator, several);
  if (several) {
    // Which object splits it: cut them one by one from the outline.
    const CPedestrianGeometrySimDataHandlerImpl* geometry = GetGeometryHandler(network_);
    std::vector<ZUtils::GeometryPoint> outline;
    for (const CWorldPoint& p : area.GetPolygon()) outline.push_back({p.x, p.y});
    ZUtils::CLEDAGeometry rest(outline);
    bool named = false;
    // Cuts add up in `rest`, so the object named is the one that completes the split. If two
    // obstacles each block half the width, the first leaves one part and the second makes two: the
    // second is reported. After that the remaining calls do nothing, so one message results.
    auto tryCut = [&](CNetObjectBase& object, const wchar_t* format, const std::string& text) {
      if (named || !geometry) return;
      geometry->CutObjectFromGeometry(rest, area.GetLevel(), CNetObjectRef(&object));
      if (rest.RegionalDecomposition().size() > 1) {
        LogErrorForObjectInContext(context, area.GetCombinedKey(), format, areaText(area), ZUtils::Utf8ToWide(text));
        named = true;
      }
    };
    for (CPedestrianObstacle& obstacle : network_.GetManager<CPedestrianObstacle>())
      tryCut(obstacle, L"The area %s is divided into multiple parts by obstacle %s. This is not allowed for routing areas.",
             obstacle.GetDisplayText());
    for (CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>())
      tryCut(ramp, L"The area %s is divided into multiple parts by ramp %s. This is not allowed for routing areas.",
             ramp.GetDisplayText());
    if (!named)
      LogErrorForObjectInContext(context, area.GetCombinedKey(),
                                 L"The area %s is divided into multiple parts. This is not allowed for routing areas.",
                                 areaText(area));
    return false;
  }
  if (!found) {
    LogErrorForObjectInContext(context, area.GetCombinedKey(),
                               L"The area %s does not lie on walkable ground. This is not allowed for routing areas.",
                               areaText(area));
    return false;
  }
  PedRouteLocation v;
  v.kind = kWholeObject;
  v.object = CNetObjectRef(&area);
  v.origin = origin;
  v.destination = destination;
  v.partition = iterator->GetPartition();
  v.areaNumber = area.GetNo();
  // The middle of the bounding box, which for an angled area may lie outside the area itself; edge
  // weights are measured from it. A box from (0, 0) to (10, 4) gives (5, 2).
  ZUtils::GeometryPoint lower, upper;
  if (record->GetGeometry().GetBoundingBox(lower, upper))
    v.point = CWorldPoint((lower.x + upper.x) / 2, (lower.y + upper.y) / 2, area.GetAbsoluteTop());
  graph_->add(v);
  return true;
}

void CPedestrianRouteSimDataHandlerImpl::addRampVertices(CPedestrianRamp& ramp) {
  CPedestrianRampSimData* record = CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp);
  if (!record) return;
  // `f` allows the walk from start to destination, `b` the walk back. A ramp that does not roll
  // allows both, a rolling one exactly one: only `b` when its movement is reversed.
  const bool f = !ramp.IsRolling() || !ramp.IsMovementDirectionReverse();
  const bool b = !ramp.IsRolling() || ramp.IsMovementDirectionReverse();
  auto vertex = [&](uint32_t kind, CPartition* partition, bool origin, bool destination) {
    PedRouteLocation v;
    v.kind = kind;
    v.object = CNetObjectRef(&ramp);
    v.origin = origin;
    v.destination = destination;
    v.partition = partition;
    v.areaNumber = record->GetAreaNumberOfRouteVertexKind(kind);
    const int part = CPedestrianRampSimData::PartOfVertexKind(kind);
    // Part 6 lies at the mean height, parts from 8 up at the destination's height and the others
    // at the start's. With ends at 0 m and 4 m these are 2, 4 and 0 m.
    const double z = part == 6 ? (ramp.GetTotalHeightStart() + ramp.GetTotalHeightDestination()) / 2
                     : part >= 8 ? ramp.GetTotalHeightDestination()
                                 : ramp.GetTotalHeightStart();
    v.point = centreOf(record->GetPartPolygon(part), z);
    return graph_->add(v);
  };
  CPartition* own = &record->GetPartition();
  // A landing is entered from the level by those who step onto the ramp and left by those who come
  // off it. At the start, `f` therefore makes it a destination and `b` an origin; at the other end
  // the flags are swapped. The vertices between have neither flag, so only this method's own edges
  // reach them.
  const uint32_t bsl = vertex(kRampBSL, record->GetStartPartition(), b, f);
  const uint32_t asr = vertex(kRampASR, own, false, false);
  const uint32_t ps = vertex(kRampPS, own, false, false);
  const uint32_t adr = vertex(kRampADR, own, false, false);
  const uint32_t bdl = vertex(kRampBDL, record->GetDestinationPartition(), f, b);
  auto weighted = [&](uint32_t a, uint32_t c) {
    graph_->edge(a, c, RouteDistance(graph_->vertices[a].point, graph_->vertices[c].point));
  };
  // The forward chain is bsl, asl, asr, ps, adr, bdr, bdl. Its two edges of weight 0 are those
  // that pass between a level's partition and the ramp's own: a change of side without any
  // distance.
  if (f) {
    const uint32_t asl = vertex(kRampASL, record->GetStartPartition(), false, false);
    const uint32_t bdr = vertex(kRampBDR, own, false, false);
    weighted(bsl, asl);
    graph_->edge(asl, asr, 0.0);
    weighted(asr, ps);
    weighted(ps, adr);
    weighted(adr, bdr);
    graph_->edge(bdr, bdl, 0.0);
  }
  if (b) {
    const uint32_t adl = vertex(kRampADL, record->GetDestinationPartition(), false, false);
    const uint32_t bsr = vertex(kRampBSR, own, false, false);
    weighted(bdl, adl);
    graph_->edge(adl, adr, 0.0);
    weighted(adr, ps);
    weighted(ps, asr);
    weighted(asr, bsr);
    graph_->edge(bsr, bsl, 0.0);
  }
  // Null partitions are tested first, since two vertices without one would otherwise count as
  // sharing it. The strip vertices of ramps are met here too, but connect() gives them no edge
  // because they have neither flag.
  for (uint32_t v = 0; v < graph_->vertices.size(); ++v) {
    if (v != bsl && graph_->vertices[v].partition && graph_->vertices[v].partition == graph_->vertices[bsl].partition)
      graph_->connect(bsl, v);
    if (v != bdl && graph_->vertices[v].partition && graph_->vertices[v].partition == graph_->vertices[bdl].partition)
      graph_->connect(bdl, v);
  }
}

// Uses the same search that serves the run, so the paths found here are already stored when
// pedestrians ask for them. A failure ends only its own route, so one pass reports the other
// broken routes as well.
bool CPedestrianRouteSimDataHandlerImpl::checkRoutes() {
  ZMessaging::MessageContext context(true);
  bool ok = true;
  std::vector<uint32_t> path;
  auto checkDecisions = [&](auto& decisions) {
    for (auto& decision : decisions) {
      for (const auto& route : decision.routes) {
        CNetObjectRef start(decision.GetLocationArea());
        // Counts the points as the message numbers them: the decision's area is 1 and the first
        // location 2, so a break on the first leg is reported between points 1 and 2.
        uint32_t point = 1;
        for (CPedestrianRouteLocation* location : route->GetRouteLocations()) {
          const CNetObjectRef target = location->GetAreaOrRamp();
          ++point;
          if (!FindPathBetweenLocations(start, target, path)) {
            LogErrorForObjectInContext(
                context, route->GetCombinedKey(),
                L"There is no walkable connection between route point %lu and %lu of the route %s.",
                static_cast<unsigned long>(point - 1), static_cast<unsigned long>(point),
                ZUtils::Utf8ToWide(route->GetDisplayText()));
            ok = false;
            break;
          }
          start = target;
        }
      }
    }
  };
  checkDecisions(network_.GetManager<CPedestrianRoutingDecisionStatic>());
  checkDecisions(network_.GetManager<CPedestrianRoutingDecisionPartial>());
  if (!ok)
    LogWithPriority<ZMessaging::MessagePriority::Error>(
        L"The simulation cannot start because errors were found during the consistency check for the walkable "
        L"ground of pedestrians. For details see the messages window.");
  return ok;
}

// The pointer leads into the vertex vector and can become invalid when AddPTAreaVertices adds to
// it, so do not keep it across such a call.
const PedRouteLocation* CPedestrianRouteSimDataHandlerImpl::FindVertexOfArea(const CPedestrianArea& area) const {
  if (!graph_) return nullptr;
  auto it = graph_->vertexOfArea.find(area.GetNo());
  return it == graph_->vertexOfArea.end() ? nullptr : &graph_->vertices[it->second];
}

const PedRouteLocation* CPedestrianRouteSimDataHandlerImpl::GetVertex(uint32_t number) const {
  return graph_ && number < graph_->vertices.size() ? &graph_->vertices[number] : nullptr;
}

std::size_t CPedestrianRouteSimDataHandlerImpl::GetVertexCount() const { return graph_ ? graph_->vertices.size() : 0; }

uint32_t CPedestrianRouteSimDataHandlerImpl::GetVertexAreaNumber(uint32_t number) const {
  const PedRouteLocation* v = GetVertex(number);
  return v ? v->areaNumber : 0;
}

// The ramps were linked when the graph was built, so vertices that come this late must get their
// edges here. An area number already known is passed over, so a repeated call for the same door
// changes nothing.
void CPedestrianRouteSimDataHandlerImpl::AddPTAreaVertices(const CPTEntryArea& entry, const CPTQueueingArea* first,
                                                           const CPTQueueingArea* second, CPartition* partition) {
  if (!graph_) graph_ = std::make_unique<Graph>();
  std::vector<uint32_t> added;
  auto add = [&](const CPTInternalArea* area, int32_t kind) {
    if (!area || graph_->vertexOfArea.count(area->GetAreaNumber())) return;
    PedRouteLocation v;
    v.origin = false;  // a passenger leaves these areas only through the door or by the model's own walk
    v.destination = true;
    v.partition = partition;
    v.areaNumber = area->GetAreaNumber();
    v.point = PTAreaCentre(*area);
    v.stopArea = kind;
    added.push_back(graph_->add(v));
  };
  add(&entry, kStopEntryArea);
  add(first, kStopQueueingArea);
  add(second, kStopQueueingArea);
  if (added.empty()) return;
  const std::size_t count = graph_->vertices.size();
  // `landing` refers into the vertex vector and stays valid in the inner loop because edge() adds
  // no vertex.
  for (uint32_t r = 0; r < count; ++r) {
    const PedRouteLocation& landing = graph_->vertices[r];
    if ((landing.kind != kRampBSL && landing.kind != kRampBDL) || !landing.origin) continue;
    for (uint32_t x : added)
      if (landing.partition && landing.partition == graph_->vertices[x].partition)
        graph_->edge(r, x, RouteDistance(landing.point, graph_->vertices[x].point));
  }
  // The trees have no entries for the new vertices and would make them look unreachable. The
  // stored paths can stay: no edge leaves a new vertex, so none can shorten a walk between older
  // ones.
  graph_->trees.clear();
}

bool CPedestrianRouteSimDataHandlerImpl::FindPathBetweenLocations(const CNetObjectRef& origin,
                                                                  const CNetObjectRef& target,
                                                                  std::vector<uint32_t>& path) {
  return findPath(AreaNumberOfObject(origin), AreaNumberOfObject(target), path);
}

bool CPedestrianRouteSimDataHandlerImpl::FindPathFromVertex(uint32_t originVertex, const CNetObjectRef& target,
                                                            std::vector<uint32_t>& path) {
  return findPath(GetVertexAreaNumber(originVertex), AreaNumberOfObject(target), path);
}

bool CPedestrianRouteSimDataHandlerImpl::findPath(uint32_t originArea, uint32_t targetArea,
                                                  std::vector<uint32_t>& path) {
  path.clear();
  if (!graph_) return false;
  const auto key = std::make_pair(originArea, targetArea);
  // Only paths that were found are stored, so a pair without a connection is examined anew each
  // time, though its origin's tree is kept.
  if (auto cached = graph_->paths.find(key); cached != graph_->paths.end()) {
    path = cached->second.vertices;
    return true;
  }
  auto o = graph_->vertexOfArea.find(originArea);
  auto t = graph_->vertexOfArea.find(targetArea);
  if (o == graph_->vertexOfArea.end() || t == graph_->vertexOfArea.end()) return false;
  const uint32_t ov = o->second, tv = t->second;
  Graph::Path result;
  // The graph has no edge between two areas of one partition, so the answer is simply the pair,
  // with weight 0. The origin and destination flags play no part here, and equal origin and target
  // give the same vertex twice.
  if (graph_->vertices[ov].partition && graph_->vertices[ov].partition == graph_->vertices[tv].partition) {
    result.vertices = {ov, tv};
  } else {
    auto tree = graph_->trees.find(ov);
    if (tree == graph_->trees.end()) {
      Graph::Tree fresh;
      const std::size_t n = graph_->vertices.size();
      fresh.predecessor.resize(n);
      fresh.distance.resize(n);
      boost::dijkstra_shortest_paths(
          graph_->graph, ov,
          boost::predecessor_map(boost::make_iterator_property_map(fresh.predecessor.begin(),
                                                                   boost::get(boost::vertex_index, graph_->graph)))
              .distance_map(boost::make_iterator_property_map(fresh.distance.begin(),
                                                              boost::get(boost::vertex_index, graph_->graph))));
      tree = graph_->trees.emplace(ov, std::move(fresh)).first;
    }
    const Graph::Tree& tr = tree->second;
    // Boost leaves a vertex that was never reached as its own predecessor, which marks it as
    // unreachable. The size is tested first, so that a target beyond the tree is not read.
    if (tv >= tr.predecessor.size() || tr.predecessor[tv] == tv) return false;
    std::vector<uint32_t> reversed;
    // The tree leads from the target back to the origin. With origin 2, target 7 and predecessors
    // 7 to 5 and 5 to 2, `reversed` is {7, 5}, and appended backwards behind the origin it gives
    // {2, 5, 7}.
    for (uint32_t v = tv; v != ov; v = static_cast<uint32_t>(tr.predecessor[v])) reversed.push_back(v);
    result.vertices.push_back(ov);
    result.vertices.insert(result.vertices.end(), reversed.rbegin(), reversed.rend());
    result.weight = tr.distance[tv];
  }
  // Must come before the next line, which moves the contents out of `result`.
  path = result.vertices;
  graph_->paths.emplace(key, std::move(result));
  return true;
}

namespace {

// The label of a ramp vertex: level-side kinds at the point plus o,
// ramp-side kinds at the point minus o, the body at the point; o is
// kRampLabelOffset times the ramp's width along the unit direction from its
// third to its fourth corner (height left out).
constexpr double kRampLabelOffset = 0.35;

// With a width of 2 m and (3, 4) from the third to the fourth corner, the length is 5 and the
// scale 0.35 * 2 / 5 = 0.14. Level-side labels move by (0.42, 0.56), that is 0.7 m, ramp-side
// labels by the opposite.
CWorldPoint rampLabelPoint(const CPedestrianRamp& ramp, const PedRouteLocation& v) {
  const std::vector<CWorldPoint> corners = ramp.GetVertices();
  constexpr std::size_t kThird = 2;
  constexpr std::size_t kFourth = 3;
  if (corners.size() <= kFourth || v.kind == kRampPS) return v.point;
  const double dx = corners[kFourth].x - corners[kThird].x;
  const double dy = corners[kFourth].y - corners[kThird].y;
  const double length = std::hypot(dx, dy);
  if (!(length > 0.0)) return v.point;
  const double scale = kRampLabelOffset * ramp.width / length;
  const bool levelSide = v.kind == kRampBSL || v.kind == kRampASL || v.kind == kRampADL || v.kind == kRampBDL;
  const double sign = levelSide ? 1.0 : -1.0;
  CWorldPoint at = v.point;
  at.x += sign * scale * dx;
  at.y += sign * scale * dy;
  return at;
}

}  // namespace

// The position in the result equals the vertex number, so the targets in `edges` index the same
// vector. Without a graph it is empty.
std::vector<CPedestrianRouteSimDataHandlerImpl::DisplayVertex> CPedestrianRouteSimDataHandlerImpl::GetRouteGraphForDisplay()
    const {
  std::vector<DisplayVertex> result;
  if (!graph_) return result;
  for (uint32_t n = 0; n < graph_->vertices.size(); ++n) {
    const PedRouteLocation& v = graph_->vertices[n];
    DisplayVertex d;
    d.point = v.point;
    d.label = v.stopArea == kStopEntryArea      ? "EA" + std::to_string(n)
              : v.stopArea == kStopQueueingArea ? "QA" + std::to_string(n)
                                                : std::to_string(n);
    d.labelAt = v.point;
    if (v.kind < kWholeObject) {
      d.label += std::string(" ") + kRampLabels[v.kind];
      if (const CPedestrianRamp* ramp = v.object.Get<CPedestrianRamp>()) d.labelAt = rampLabelPoint(*ramp, v);
    }
    auto [begin, end] = boost::out_edges(n, graph_->graph);
    for (auto e = begin; e != end; ++e)
      d.edges.emplace_back(static_cast<uint32_t>(boost::target(*e, graph_->graph)),
                           boost::get(boost::edge_weight, graph_->graph, *e));
    result.push_back(std::move(d));
  }
  return result;
}

}  // namespace zolvan::pedestrians
