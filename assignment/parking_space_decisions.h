#pragma once
// Decisions in front of lots of real parking spaces. At the start of every
// assignment run each such lot gets decision points upstream of it, at its
// decision distance measured backwards along the assignment's edges; each
// point becomes a run-time decision with a route to every lot it serves.
//
// The lots of a parking-lot group are handled together: the upstream search
// does not place points inside the group's own area (the links fed only by
// the group's lots' links through their leaving connectors), and points
// that lie less than kParkingSpaceMergeDistanceM apart downstream merge,
// so that one decision serves several lots of the group.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class CLink;
class CNetwork;
class CNetworkBase;
class CParkingLot;
class NodeGraph;
struct TLink;
struct TLinkSection;

namespace zolvan::simdata {
class CVehicleInternalRoutingDecisionRealParkingSpace;
}

namespace zolvan::assignment {

struct PathSets;

// How far downstream points of a group merge, and how much longer than a
// lot's decision distance a group route to another lot may be, m.
inline constexpr double kParkingSpaceMergeDistanceM = 50.0;

// One candidate decision point and the lots it serves; no link: none.
struct tpos {
  CLink* link = nullptr;
  double position = 0.0;  // m on the link
  std::set<CParkingLot*> lots;
};
// Points order by position only, whatever the link.
inline bool operator<(const tpos& a, const tpos& b) { return a.position < b.position; }

// The connectors touching a link: (connector, entering), entering ones
// placed where they arrive on the link, leaving ones where they start;
// ascending by place, entering ahead of leaving at equal places.
using ConnectorList = std::vector<std::pair<CLink*, bool>>;
using ConnectorCache = std::map<const CLink*, ConnectorList>;

// Flags of a connector's end point (connector, true for the end where it
// arrives): fed from the group's area, on the area's boundary.
enum ConnectorRelevance : int32_t { FromGroup = 1, Boundary = 2 };
using LinkEndPoint = std::pair<const CLink*, bool>;
using RelevanceMap = std::map<LinkEndPoint, int32_t>;

// The group's links still to be examined, by link number.
struct ByLinkNumber {
  bool operator()(const CLink* a, const CLink* b) const;
};
using LinkWorklist = std::set<CLink*, ByLinkNumber>;

// What the search reads: the network (connectors, lots, vehicle inputs), the
// assignment's edges and the lots' path sets (the edges a lot lies on).
struct ParkingSpaceDecisionContext {
  const CNetworkBase& network;
  const NodeGraph& graph;
  const PathSets& sets;
};

// Sets up the run's decisions in front of real spaces and hands them to the
// run's parking-lot handler (CreateAllParkingSpaceDecisions). True at once
// when the assignment draws demand neither from trip chains nor matrices.
bool calculate_all_parking_space_decisions(CNetwork& network, const NodeGraph& graph, const PathSets& sets);

// The decisions of every single lot of real spaces with a zone, then of
// every group of `groups` (group number to its lots), appended to
// `decisions`. A point's route to one of its own lots that cannot be found is
// written to the runtime-warnings file naming the lot; every other lot still
// gets its decisions. False when such a route was missing, true otherwise.
bool CreateAllParkingSpaceDecisions(
    CNetwork& network, const NodeGraph& graph, const PathSets& sets,
    const std::map<uint32_t, std::vector<CParkingLot*>>& groups,
    std::vector<std::unique_ptr<simdata::CVehicleInternalRoutingDecisionRealParkingSpace>>& decisions);

// The decision points of `lots` (one lot, or the lots of one group) into
// `positions`, which is cleared first. A lot without a point is reported
// in the runtime-warnings file. Always true.
bool CalculateParkingSpaceDecisionPositions(const ParkingSpaceDecisionContext& context, std::list<tpos>& positions,
                                            const std::vector<CParkingLot*>& lots);

// A decision with its routes for every point, appended to `decisions`
// (numbered on from its size). `group` 0 and no `groupLots` for single lots;
// for a group, a decision also leads to the group's other lots that lie at
// most their decision distance + kParkingSpaceMergeDistanceM away. A route
// to one of a point's own lots that cannot be found is written to the
// runtime-warnings file naming the lot, and the point goes on with its other
// lots; a point left without any route gets no decision. False when a route
// was missing.
bool CreateParkingSpaceDecisionsAndRoutes(
    CNetwork& network, const std::list<tpos>& positions, uint32_t group,
    const std::vector<CParkingLot*>* groupLots,
    std::vector<std::unique_ptr<simdata::CVehicleInternalRoutingDecisionRealParkingSpace>>& decisions);

// The points of `lot` over every open edge it lies on.
void search_parkspace_decisions_upstream(const ParkingSpaceDecisionContext& context, std::list<tpos>& positions,
                                         CParkingLot& lot, const RelevanceMap* relevance);

// The upstream walk over `edge` from (`startLink`, `startPosition`) or,
// without start link, from the edge's downstream end, and on over its
// predecessors until `distance` is reached.
void search_parkspace_decisions_upstream_rec(const ParkingSpaceDecisionContext& context,
                                             std::list<tpos>& positions, const TLink& edge, CParkingLot& lot,
                                             const CLink* startLink, double startPosition, double distance,
                                             double& accumulated, const RelevanceMap* relevance);

// The walk along the segments of one edge; a result without link: the edge
// holds no point.
tpos search_pos_on_segments(const std::vector<TLinkSection>* segments, CParkingLot& lot, const CLink* startLink,
                            double startPosition, double distance, double& accumulated,
                            const RelevanceMap* relevance);

// The connector list of `link`, built once per cache.
const ConnectorList& CalculateParkingSpaceDecisionPositions_GetConnectors(const CNetworkBase& network,
                                                                          ConnectorCache& cache, const CLink& link);

// Marks the area of the group of `lots` in `relevance`.
void CalculateParkingSpaceDecisionPositions_SetIrrelevantFlags(const CNetworkBase& network,
                                                               const std::vector<CParkingLot*>& lots,
                                                               RelevanceMap& relevance, ConnectorCache& cache);

// One marking step for connector `connector` leaving the group's area.
void CalculateParkingSpaceDecisionPositions_MarkOutboundConnector(const CNetworkBase& network, CLink& connector,
                                                                  LinkWorklist& worklist,
                                                                  RelevanceMap& relevance, uint32_t group);

// Merges into `target` the points that lie less than
// kParkingSpaceMergeDistanceM downstream of (`link`, `position`).
void CalculateParkingSpaceDecisionPositions_MergeDownstream(const CNetworkBase& network, tpos& target, CLink& link,
                                                            double position, double distanceSoFar,
                                                            std::list<tpos>& positions, ConnectorCache& cache,
                                                            const RelevanceMap& relevance);

// Merges into `target` the points of the section [from, to) of `link`
// that are close enough; `distanceSoFar` grows by the section's length.
void CalculateParkingSpaceDecisionPositions_MergeOnSection(const CLink& link, double from, double& distanceSoFar,
                                                           double to, tpos& target, std::list<tpos>& positions);

}  // namespace zolvan::assignment
