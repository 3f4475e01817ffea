#pragma once
// The assignment's answers to the network model: the network model keeps
// path objects, parking lots, dynamic routing decisions and the
// assignment's settings; the run-time data behind them (path sets, volumes
// and travel times per evaluation interval, edge values, convergence
// measures) lives here. CDynamicAssignmentDynamicDataHandlerImpl answers
// small queries over those records, reads the path file on request and
// tells whether the iteration has converged. It listens to the node graph
// and reads the cost file's edge evaluations again when the graph asks.

#include "assignment/path_file_reader.h"
#include "assignment/path_sets.h"
#include "platform/opcore/node_graph_events.h"

#include <cstdint>
#include <string>
#include <vector>

class CLink;
class CNetwork;
class CParkingLot;
class CProgress;
class CVehicleRoutingDecisionDynamic;

namespace zolvan::demand {
struct CDetourPath;
class NetworkPathSets;
}  // namespace zolvan::demand

namespace zolvan::assignment {

// A path object's run-time data: a path of a path set or a detour of the
// detour store; neither means the object has no data.
struct PathReference {
  const TWeg* path = nullptr;
  const demand::CDetourPath* detour = nullptr;
};

// The edges of a path with the two values a detour keeps.
struct PathEdgeRecord {
  std::vector<TLink*> edges;
  int32_t count = 0;
  bool flag = false;
};

// Offset (m) of `position` on link `link` along `segments` from the start
// of the first; -1 when no segment of that link covers it.
double position_on_link_segment_list(const std::vector<TLinkSection>& segments, uint32_t link, double position);

// The convergence test of the assignment, which needs nothing but the
// network and the run's path sets. Whether any of the three criteria is
// switched on:
bool HasConvergenceConditions(const CNetwork& network);
// Every criterion switched on holds (strictly below its threshold); a
// measure without data holds; true with no criterion on.
bool ConvergenceConditionsMet(const CNetwork& network, const PathSets& sets);

class CDynamicAssignmentDynamicDataHandlerImpl : public CEventListener<CNodeGraphEvent> {
 public:
  // `detours` may be null (no detour store). Listens to the node graph.
  CDynamicAssignmentDynamicDataHandlerImpl(CNetwork& network, PathSets& sets, demand::NetworkPathSets* detours);
  // Frees the zone demand table and all path data; stops listening.
  ~CDynamicAssignmentDynamicDataHandlerImpl() override;
  CDynamicAssignmentDynamicDataHandlerImpl(const CDynamicAssignmentDynamicDataHandlerImpl&) = delete;
  CDynamicAssignmentDynamicDataHandlerImpl& operator=(const CDynamicAssignmentDynamicDataHandlerImpl&) = delete;

  // True when the network model holds path objects.
  bool HasPaths() const;
  // Without `force` and with paths: true at once. Otherwise all path data
  // is deleted, the edge graph built, the parking lots and decisions
  // prepared and the path file read. False when one of them fails.
  bool ReadPathFile(CProgress& progress, bool force);
  // The same read as a task ("Read path file") that can be cancelled; the
  // caller waits for its end, so the handler outlives the task.
  bool ReadPathFileAsync(bool force);
  void ClearNodeEdges(int32_t edgeType);
  bool DeleteAssignmentData();
  // Empties every path set and the detour store.
  void DeletePathData();

  PathEdgeRecord GetPathEdges(const PathReference& path) const;
  // The origin's link and position; outputs unchanged for other origins.
  void GetPathStart(const PathReference& path, CLink*& link, double& position) const;
  CParkingLot* GetPathStartParkingLot(const PathReference& path) const;
  CVehicleRoutingDecisionDynamic* GetPathStartDecision(const PathReference& path) const;
  CParkingLot* GetPathDestination(const PathReference& path) const;
  bool IsDetourPath(const PathReference& path) const { return path.detour != nullptr; }
  // Whether some evaluation interval's path cost moved more than the path
  // criterion allows.
  bool IsPathUnconverged(const PathReference& path) const;
  std::vector<PathReference> GetDecisionPaths(uint32_t decisionNumber) const;
  std::vector<PathReference> GetParkingLotPaths(uint32_t lotNumber) const;
  // Length (m) from the origin's position to the destination lot's.
  double GetPathLength(const PathReference& path) const;
  // Link costs and surcharges of the path's edges, unweighted.
  double GetPathLinkCost(const PathReference& path) const;

  // `interval` counts evaluation intervals from 1.
  bool HasPathVolume(const PathReference& path, uint32_t interval) const;
  int32_t GetPathIntervalVolume(const PathReference& path, uint32_t interval) const;
  bool HasPathInterval(const PathReference& path, uint32_t interval) const;
  int32_t GetPathPreviousVolume(const PathReference& path, uint32_t interval) const;
  bool HasPathStoredTravelTime(const PathReference& path, uint32_t interval) const;
  double GetPathStoredTravelTime(const PathReference& path, uint32_t interval) const;
  bool HasPathNewEdgeValues(const PathReference& path, uint32_t interval) const;
  double GetPathNewEdgeValue(const PathReference& path, uint32_t interval) const;
  bool HasPathOldEdgeValues(const PathReference& path, uint32_t interval) const;
  double GetPathOldEdgeValue(const PathReference& path, uint32_t interval) const;

  bool IsConvergenceCheckOn() const;
  // ConvergenceConditionsMet over the handler's path sets.
  bool IsConverged() const;
  bool HasEdgeValueChange() const;
  double GetEdgeValueChange() const;
  bool HasPathValueChange() const;
  double GetPathValueChange() const;
  bool HasEdgeVolumeChange() const;
  double GetEdgeVolumeChange() const;

  // A node-graph event of this network (or of none named): kind 0 reads
  // the edge evaluations of the cost file again; a reset of the paths
  // deletes the path data (they point into the graph); other kinds are
  // ignored.
  void HandleEvent(const CNodeGraphEvent& event) override;

 private:
  std::vector<PathReference> pathsOf(const CPathDynamicData* set) const;
  CPathDynamicData* originSet(const TWeg& path) const;

  CNetwork& network_;
  PathSets& sets_;
  demand::NetworkPathSets* detours_;
};

}  // namespace zolvan::assignment
