#pragma once
// The pedestrian route graph of one run: its vertices are the routing areas
// (the areas of routing decisions and of their routes) and nine points of
// every ramp (the landing and entry strip of each end on the level's side
// and on the ramp's side, and the ramp's body); its edges lead from ramp
// landings to the routing areas of the same partition and along each ramp
// in the directions one may walk it, weighted by distance (a height
// difference counts sqrt(3) times). Two areas of one partition need no
// edge: the pedestrian model walks between them. A path query answers the
// vertices a pedestrian passes, one per partition or ramp part; answers are
// cached for the run. CPedestrianRouteSimDataHandlerImpl builds the graph,
// refuses a run whose routing areas or routes are unusable, and answers the
// queries.

#include "pedestrians/partition.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class CNetwork;
class CPedestrianArea;
class CPedestrianRamp;

namespace zolvan::pedestrians {
class CPTEntryArea;
class CPTQueueingArea;
}  // namespace zolvan::pedestrians

namespace zolvan::pedestrians {

struct PedRouteLocation {
  uint32_t kind = 9;  // 0 to 8 the points of a ramp, 9 a whole object
  CNetObjectRef object;
  bool origin = false;       // edges may leave the vertex
  bool destination = false;  // edges may enter it
  CPartition* partition = nullptr;
  uint32_t areaNumber = 0;  // the number the model knows it by
  CWorldPoint point;        // where it is drawn and distances are measured
  int32_t stopArea = 0;     // kStopEntryArea, kStopQueueingArea: an area before a transit vehicle's door
};

inline constexpr int32_t kStopEntryArea = 1;
inline constexpr int32_t kStopQueueingArea = 2;

// True while a run is prepared or runs whose network has a pedestrian area.
bool PedestrianAreasExist();

class CPedestrianRouteSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CPedestrianRouteSimDataHandlerImpl(CNetwork& network);
  ~CPedestrianRouteSimDataHandlerImpl() override;

  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;

  // The vertex of a routing area, or null when the area is none.
  const PedRouteLocation* FindVertexOfArea(const CPedestrianArea& area) const;
  const PedRouteLocation* GetVertex(uint32_t number) const;
  std::size_t GetVertexCount() const;
  uint32_t GetVertexAreaNumber(uint32_t number) const;
  // The path between two routing objects (areas, or ramps by their body);
  // false, and `path` empty, when the target cannot be reached.
  bool FindPathBetweenLocations(const CNetObjectRef& origin, const CNetObjectRef& target, std::vector<uint32_t>& path);
  bool FindPathFromVertex(uint32_t originVertex, const CNetObjectRef& target, std::vector<uint32_t>& path);
  // The same between model area numbers (routing areas, ramp bodies, the
  // areas before transit vehicles' doors).
  bool FindPathBetweenAreaNumbers(uint32_t origin, uint32_t target, std::vector<uint32_t>& path) {
    return findPath(origin, target, path);
  }
  // Vertices for the entry area and queueing squares (either may be null)
  // before a transit vehicle's door, in the partition of the platform edge
  // they lie on: destinations only, each entered from every ramp landing of
  // that partition that is an origin, so that passengers reach a door from
  // another level. The shortest-path trees computed so far are dropped when
  // a vertex was added; cached paths stay valid.
  void AddPTAreaVertices(const CPTEntryArea& entry, const CPTQueueingArea* first, const CPTQueueingArea* second,
                         CPartition* partition);
  // Every vertex with its out-edges (target, weight), for display and tests.
  // A ramp's label stands off its point (level-side kinds ahead, ramp-side
  // kinds behind, by 0.35 of the ramp's width across it), so that the
  // labels of one ramp part do not cover each other.
  struct DisplayVertex {
    CWorldPoint point;
    CWorldPoint labelAt;
    std::string label;
    std::vector<std::pair<uint32_t, double>> edges;
  };
  std::vector<DisplayVertex> GetRouteGraphForDisplay() const;
  ZUtils::CSimpleRandomNumberGenerator& GetRandom() { return random_; }

  // The model area number of a routing object: an area's own, a ramp's body.
  static uint32_t AreaNumberOfObject(const CNetObjectRef& object);

 private:
  struct Graph;
  bool addAreaVertex(CPedestrianArea& area, bool origin, bool destination, ZMessaging::MessageContext& context);
  void addRampVertices(CPedestrianRamp& ramp);
  bool checkRoutes();
  // The vertices of the routing areas, stop areas and ramps with their
  // partitions, and the ramps' edges; false at the first area that cannot
  // be a vertex (reported).
  bool buildGraph(ZMessaging::MessageContext& context);
  bool findPath(uint32_t originArea, uint32_t targetArea, std::vector<uint32_t>& path);

  CNetwork& network_;
  std::unique_ptr<Graph> graph_;
  ZUtils::CSimpleRandomNumberGenerator random_;
};

// RouteDistance: sqrt(dx² + dy² + 3 dz²), m.
double RouteDistance(const CWorldPoint& a, const CWorldPoint& b);

}  // namespace zolvan::pedestrians
