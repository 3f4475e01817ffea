/*
 * Serves the path data of the dynamic assignment: it reads and deletes the paths, answers queries
 * about single paths and measures convergence. The handler works on path sets and detours owned
 * elsewhere, and its queries take a PathReference that points to either a path or a detour. A
 * path's start, destination and edges are resolved first, and length and cost are computed from
 * them. Intervals passed to the queries count from 1, while the edge records and value functions
 * count from 0. Paths refer to edge records of the node graph, so the handler listens to graph
 * events and drops its paths when the graph asks for it.
 */
#include "assignment/dynamic_data_handler.h"

#include "assignment/assignment.h"
#include "assignment/async_task_progress.h"
#include "assignment/cost_file.h"
#include "assignment/edge_values.h"
#include "assignment/path_volumes.h"
#include "assignment/zones.h"
#include "demand/path_set_rows.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/msgbus/message_context.h"
#include "platform/netmodel/dta_time_intervals_iterator.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/opcore/node_graph.h"
#include "platform/ui/async_task.h"
#include "simdata/lane_sim_data.h"
#include "simdata/sim_data_handler.h"

#include <cmath>
#include <functional>
#include <limits>

namespace zolvan::assignment {
namespace {

// The lowest finite double marks a change measure for which nothing could be compared. The
// Has...Change methods test for exactly this value, so it must not be rounded or scaled on the
// way.
constexpr double kNoMeasure = -std::numeric_limits<double>::max();

// Takes a 0-based interval index. An edge without a record for it counts as 0, so sums over a path
// need no check of their own. This function and newValueOf are handed to PathValueSum and
// MaxRelativeChange to choose which side of the comparison is summed.
double oldValueOf(const TLink& edge, uint32_t i) {
  return i < edge.intervalRecords.size() ? edge.intervalRecords[i].oldValue : 0.0;
}
double newValueOf(const TLink& edge, uint32_t i) {
  return i < edge.intervalRecords.size() ? edge.intervalRecords[i].newValue : 0.0;
}

// The record of 1-based `interval`; null when the path has none.
const TWegIntervall* recordOf(const PathReference& ref, uint32_t interval) {
  // With three records, interval 1 reads intervals[0], interval 3 reads intervals[2], and
  // intervals 0 and 4 give null. Zero is tested first because interval - 1 would wrap around in
  // unsigned arithmetic.
  if (ref.path == nullptr || interval == 0 || interval > ref.path->intervals.size()) return nullptr;
  return &ref.path->intervals[interval - 1];
}

// One edge with a value other than kMissingEdgeValue is enough. Edges without a record for the
// 1-based interval are passed over, so a path with partly missing values still answers true.
bool hasEdgeValues(const PathReference& ref, uint32_t interval, bool newValues) {
  if (ref.path == nullptr || interval == 0) return false;
  for (const TListeLinks* e = ref.path->edges; e != nullptr; e = e->next) {
    if (e->pathLink == nullptr || e->pathLink->intervalRecords.size() < interval) continue;
    const TEdgeIntervalRecord& r = e->pathLink->intervalRecords[interval - 1];
    if ((newValues ? r.newValue : r.oldValue) != kMissingEdgeValue) return true;
  }
  return false;
}

// Thresholds of the relative criteria are kept in percent.
double relativeThreshold(double percent) { return percent / 100.0; }

constexpr const wchar_t* kReadPathFileTitle = L"Read path file";
// What the task runner is told the read task does to the network.
constexpr uint32_t kReadPathFileTaskKind = 3;
constexpr int kTaskSucceeded = 0;
constexpr int kTaskFailed = 1;

// The vehicle a route-guidance path was made for; null for other paths and
// once the vehicle has gone.
const kernel::TFahrzeug* guidedVehicle(const PathReference& ref) {
  // The path keeps only the vehicle's number, so the vehicle is looked up on each call and no
  // pointer to it can go stale in between.
  if (ref.path == nullptr || ref.path->originType != kPathOriginRouteGuidance) return nullptr;
  return kernel::FindVehicleByNumber(static_cast<int32_t>(ref.path->originNumber));
}

// Compares the old with the new edge values over all evaluation intervals of the network; the
// iterator serves only to supply their number.
double maxPathValueChange(const CNetwork& network, const PathSets& sets) {
  const CDTATimeIntervalsIterator intervals(network);
  return MaxRelativeChange(sets, intervals.GetCount(), oldValueOf, newValueOf);
}

// The read of the path file as both the handler and the read task do it,
// once the caller has emptied the path sets: the edge graph built, the lots
// and decisions prepared, then the file; `cancel` may stop the file's read.
bool readPathFile(CNetwork& network, PathSets& sets, demand::NetworkPathSets* detours, CProgress& progress,
                  std::function<bool()> cancel) {
  ZMessaging::MessageContext context(true);
  // The order matters: paths refer to edges of the graph, and their origins and destinations are
  // lots and decisions, so both must be ready before the file is read. The first step that fails
  // ends the read, and what earlier steps built stays.
  if (!NodeGraph::InitializeDTANodeEdges(network, &progress, false)) return false;
  if (!DynAssign_InitParkingLots(network, sets, progress, context)) return false;
  PathFileReadContext read;
  read.detours = detours;
  read.cancel = std::move(cancel);
  return WegeDateiLesen(network, sets, DynAssign_PathFileName(network), read,
                        progress);
}

// CReadPathFileAsync: the path file read as a task. It works on what the
// handler hands it, and the handler waits for its end.
class CReadPathFileAsync : public AsyncTask {
 public:
  // Holds references only, so the network and the path sets must outlive the task.
  CReadPathFileAsync(CNetwork& network, PathSets& sets, demand::NetworkPathSets* detours)
      : AsyncTask(kReadPathFileTaskKind), network_(network), sets_(sets), detours_(detours) {}
  // Cancelling is passed on as a callback that asks this task whenever the file reader calls it. A
  // read that returns false, for whatever reason, ends as kTaskFailed.
  int Run() override {
    AsyncTaskProgress progress(*this);
    return readPathFile(network_, sets_, detours_, progress, [this] { return IsCanceled(); }) ? kTaskSucceeded
                                                                                             : kTaskFailed;
  }

 private:
  CNetwork& network_;
  PathSets& sets_;
  demand::NetworkPathSets* detours_;
};

}  // namespace

bool HasConvergenceConditions(const CNetwork& network) {
  const CDynamicAssignment& a = network.GetDynamicAssignment();
  return a.convTravTmPaths || a.convTravTmEdges || a.convVolEdges;
}

// The tests run one after the other, and a failed one skips the rest. Changes must lie strictly
// below their thresholds: a setting of 5 becomes 0.05, so a change of 0.049 passes and 0.05 does
// not. The edge volume threshold is taken as it stands, not as a percentage. With no condition
// switched on the result is true, so callers that need a real test must ask
// HasConvergenceConditions first.
bool ConvergenceConditionsMet(const CNetwork& network, const PathSets& sets) {
  const CDynamicAssignment& a = network.GetDynamicAssignment();
  const NodeGraph& graph = NodeGraph::ForNetwork(network);
  bool converged = true;
  if (a.convTravTmPaths) converged = maxPathValueChange(network, sets) < relativeThreshold(a.convTravTmPathsVal);
  if (a.convTravTmEdges && converged)
    converged = GetMaxRelativeEdgeValueChange(graph, a.lengthThreshold) < relativeThreshold(a.convTravTmEdgesVal);
  if (a.convVolEdges && converged) converged = GetMaxEdgeValueChange(graph) < a.convVolEdgesVal;
  return converged;
}

// Gives the distance from the start of the section list to a position on a link, or -1 when no
// section covers it. With link 1 from 0 to 50 followed by link 2 from 10 to 40, position 25 on
// link 2 gives 50 + 15 = 65. A section running backwards from 40 to 10 is measured from its start
// at 40, which gives 15 for position 25 as well.
double position_on_link_segment_list(const std::vector<TLinkSection>& segments, uint32_t link, double position) {
  double before = 0.0;
  for (const TLinkSection& s : segments) {
    const double low = std::min(s.fromPos, s.toPos);
    const double high = std::max(s.fromPos, s.toPos);
    // Both ends belong to the section, and the first match wins when a link occurs in several
    // sections.
    if (s.link != nullptr && s.link->GetNo() == link && position >= low && position <= high)
      return before + std::fabs(position - s.fromPos);
    before += high - low;
  }
  return -1.0;
}

CDynamicAssignmentDynamicDataHandlerImpl::CDynamicAssignmentDynamicDataHandlerImpl(CNetwork& network, PathSets& sets,
                                                                                   demand::NetworkPathSets* detours)
    : network_(network), sets_(sets), detours_(detours) {
  // From here on graph events reach HandleEvent, so the members it uses must already be set; the
  // initializer list takes care of that.
  CNodeGraphEvents::RegisterHandler(this);
}

CDynamicAssignmentDynamicDataHandlerImpl::~CDynamicAssignmentDynamicDataHandlerImpl() {
  FreeZoneDemandTable();
  DeletePathData();
}

bool CDynamicAssignmentDynamicDataHandlerImpl::HasPaths() const { return sets_.pathManager.Size() > 0; }

// Without force, paths already present are kept and count as success. Otherwise the old paths go
// before the read starts, so a failed read does not bring them back.
bool CDynamicAssignmentDynamicDataHandlerImpl::ReadPathFile(CProgress& progress, bool force) {
  if (!force && HasPaths()) return true;
  DeletePathData();
  return readPathFile(network_, sets_, detours_, progress, [] { return false; });
}

// Follows the same rules as ReadPathFile but runs the read as a task that can be cancelled; a
// cancelled read has already lost the old paths. The task lives on this stack frame and so must
// have ended before the method returns.
bool CDynamicAssignmentDynamicDataHandlerImpl::ReadPathFileAsync(bool force) {
  if (!force && HasPaths()) return true;
  DeletePathData();
  CReadPathFileAsync task(network_, sets_, detours_);
  return RunAsyncTask(task, kReadPathFileTitle) == kTaskSucceeded;
}

void CDynamicAssignmentDynamicDataHandlerImpl::ClearNodeEdges(int32_t edgeType) {
  NodeGraph::ClearNodeEdges(network_, edgeType);
}

bool CDynamicAssignmentDynamicDataHandlerImpl::DeleteAssignmentData() {
  FreeZoneDemandTable();
  DeletePathData();
  return true;
}

// Empties the path lists but keeps the sets and their destination entries, so a later read can
// fill them again. PathReference values handed out earlier point into these lists and must not be
// used afterwards. Detours are optional and are deleted only when a store for them was given.
void CDynamicAssignmentDynamicDataHandlerImpl::DeletePathData() {
  for (CPathDynamicData* set : sets_.All())
    for (TParkpZiel& destination : set->destinations) destination.paths.clear();
  if (detours_ != nullptr) detours_->NSPDeleteAllPaths();
}

// A path already holds edge pointers, while a detour holds edge numbers that are looked up in the
// current graph. Entries can be null in either case, and callers must check them. The count and
// the flag are filled for detours only; a path leaves them at their defaults.
PathEdgeRecord CDynamicAssignmentDynamicDataHandlerImpl::GetPathEdges(const PathReference& ref) const {
  PathEdgeRecord record;
  if (ref.path != nullptr) {
    for (const TListeLinks* e = ref.path->edges; e != nullptr; e = e->next) record.edges.push_back(e->pathLink);
  } else if (ref.detour != nullptr) {
    const NodeGraph& graph = NodeGraph::ForNetwork(network_);
    for (uint32_t number : ref.detour->edges) record.edges.push_back(graph.LinkNr(number));
    record.count = static_cast<int32_t>(ref.detour->counters[0]);
    record.flag = ref.detour->counters[1] != 0;
  }
  return record;
}

// Leaves link and position untouched when no start can be found, so callers must set them
// beforehand; GetPathLength relies on this by starting with a null link.
void CDynamicAssignmentDynamicDataHandlerImpl::GetPathStart(const PathReference& ref, CLink*& link,
                                                            double& position) const {
  // The path takes precedence over the detour, and an empty reference gives type 0, which ends in
  // the last branch and finds no vehicle.
  const int32_t type = ref.path ? ref.path->originType : ref.detour ? ref.detour->originType : 0;
  if (type == kPathOriginParkingLot) {
    if (CParkingLot* lot = GetPathStartParkingLot(ref)) {
      link = lot->GetLink();
      position = lot->GetEndPosition();
    }
  } else if (type == kPathOriginDynamicDecision) {
    if (CVehicleRoutingDecisionDynamic* decision = GetPathStartDecision(ref)) {
      link = decision->GetLink();
      position = decision->GetPosition();
    }
  } else if (const kernel::TFahrzeug* vehicle = guidedVehicle(ref)) {
    // Where the vehicle is now: the link of its lane and its position there.
    if (vehicle->lane != nullptr && vehicle->lane->GetLane() != nullptr) {
      link = vehicle->lane->GetLane()->GetLink();
      position = vehicle->position;
    }
  }
}

CParkingLot* CDynamicAssignmentDynamicDataHandlerImpl::GetPathStartParkingLot(const PathReference& ref) const {
  const int32_t type = ref.path ? ref.path->originType : ref.detour ? ref.detour->originType : 0;
  // The type has to be checked before the lookup, because the same origin number may belong to a
  // lot as well as to a decision.
  if (type != kPathOriginParkingLot) return nullptr;
  return network_.GetManager<CParkingLot>().GetNoThrow(ref.path ? ref.path->originNumber : ref.detour->originNumber);
}

CVehicleRoutingDecisionDynamic* CDynamicAssignmentDynamicDataHandlerImpl::GetPathStartDecision(
    const PathReference& ref) const {
  const int32_t type = ref.path ? ref.path->originType : ref.detour ? ref.detour->originType : 0;
  if (type != kPathOriginDynamicDecision) return nullptr;
  // GetNoThrow is used because the path may name a decision the network no longer has; callers get
  // null then.
  return network_.GetManager<CVehicleRoutingDecisionDynamic>().GetNoThrow(ref.path ? ref.path->originNumber
                                                                                   : ref.detour->originNumber);
}

// Lots and decisions own path sets of their own. A route-guidance path has none, so it gives null
// here and GetPathDestination treats it separately.
CPathDynamicData* CDynamicAssignmentDynamicDataHandlerImpl::originSet(const TWeg& path) const {
  if (path.originType == kPathOriginParkingLot) return sets_.FindLot(path.originNumber);
  if (path.originType == kPathOriginDynamicDecision) return sets_.FindDecision(path.originNumber);
  return nullptr;
}

CParkingLot* CDynamicAssignmentDynamicDataHandlerImpl::GetPathDestination(const PathReference& ref) const {
  // A detour names its destination lot directly, so no search is needed.
  if (ref.detour != nullptr) return network_.GetManager<CParkingLot>().GetNoThrow(ref.detour->destinationLot);
  if (ref.path == nullptr) return nullptr;
  // The destination of a route-guidance path is the one its vehicle has now. It can change during
  // the run and is null once the vehicle has gone.
  if (ref.path->originType == kPathOriginRouteGuidance) {
    const kernel::TFahrzeug* vehicle = guidedVehicle(ref);
    return vehicle != nullptr && vehicle->simVehicle != nullptr ? vehicle->simVehicle->parkingDestination : nullptr;
  }
  // An ordinary path does not carry its destination. It is found by searching the origin's set for
  // this very path object, so a copy of a path would find nothing. The cost grows with the number
  // of paths of that origin.
  CPathDynamicData* set = originSet(*ref.path);
  if (set == nullptr) return nullptr;
  for (TParkpZiel& destination : set->destinations)
    for (const auto& p : destination.paths)
      if (p.get() == ref.path) return destination.lot;
  return nullptr;
}

// One evaluation interval with too large a change is enough. With a threshold of 10 percent, a
// path value going from 100 to 112 changes by 0.12 and counts as unconverged, while 108 does not.
// The threshold is used even when the path condition itself is switched off. Detours have no such
// values and give false.
bool CDynamicAssignmentDynamicDataHandlerImpl::IsPathUnconverged(const PathReference& ref) const {
  if (ref.path == nullptr) return false;
  const double threshold = relativeThreshold(network_.GetDynamicAssignment().convTravTmPathsVal);
  for (CDTATimeIntervalsIterator it(network_); it.IsValid(); it.Next()) {
    const double before = PathValueSum(*ref.path, it.GetEvalIntervalIndex(), oldValueOf);
    const double after = PathValueSum(*ref.path, it.GetEvalIntervalIndex(), newValueOf);
    // A relative change from 0 cannot be computed, so any positive new value counts as a change
    // and 0 to 0 as none.
    if (before == 0.0) {
      if (after > 0.0) return true;
      continue;
    }
    if (std::fabs((after - before) / before) > threshold) return true;
  }
  return false;
}

// Lists the paths destination by destination, in the order of the set. The references borrow the
// paths, so the list is valid only until the path data is deleted. An unknown origin arrives as a
// null set and gives an empty list.
std::vector<PathReference> CDynamicAssignmentDynamicDataHandlerImpl::pathsOf(const CPathDynamicData* set) const {
  std::vector<PathReference> paths;
  if (set == nullptr) return paths;
  for (const TParkpZiel& destination : set->destinations)
    for (const auto& p : destination.paths) paths.push_back(PathReference{p.get(), nullptr});
  return paths;
}

std::vector<PathReference> CDynamicAssignmentDynamicDataHandlerImpl::GetDecisionPaths(uint32_t decisionNumber) const {
  return pathsOf(sets_.FindDecision(decisionNumber));
}

std::vector<PathReference> CDynamicAssignmentDynamicDataHandlerImpl::GetParkingLotPaths(uint32_t lotNumber) const {
  return pathsOf(sets_.FindLot(lotNumber));
}

// Adds up the edge lengths and cuts off the part before the start and the part behind the
// destination. For edges of 100, 200 and 80 with the start 30 into the first and the lot 50 into
// the last, this gives 70 + 200 + 80 - 30 = 320. Without a start link, a destination or the first
// or last edge the result is 0.
double CDynamicAssignmentDynamicDataHandlerImpl::GetPathLength(const PathReference& ref) const {
  CLink* link = nullptr;
  double position = 0.0;
  GetPathStart(ref, link, position);
  CParkingLot* lot = GetPathDestination(ref);
  if (link == nullptr || lot == nullptr || lot->GetLink() == nullptr) return 0.0;
  const std::vector<TLink*> edges = GetPathEdges(ref).edges;
  if (edges.empty() || edges.front() == nullptr || edges.back() == nullptr) return 0.0;
  double length = edges.front()->length;
  // A start that lies on no section of the first edge gives -1, and that edge then counts in full.
  // The destination is treated likewise on the last edge.
  const double o = position_on_link_segment_list(edges.front()->segments, link->GetNo(), position);
  if (o >= 0.0) length -= o;
  for (std::size_t k = 1; k < edges.size(); ++k)
    if (edges[k] != nullptr) length += edges[k]->length;
  const double d = position_on_link_segment_list(edges.back()->segments, lot->GetLink()->GetNo(),
                                                 ParkingLotPathPosition(*lot));
  // Subtracting the rest behind the lot, not adding the part before it, also works when the path
  // has a single edge: length 100, start at 30 and lot at 70 give 70 - 30 = 40.
  if (d >= 0.0) length -= edges.back()->length - d;
  return length;
}

// Adds the stored cost of each edge and the surcharge1 of the link under each of its sections. The
// surcharge is taken in full per section, whatever its length, and once more for a further section
// on the same link. Null edges are passed over.
double CDynamicAssignmentDynamicDataHandlerImpl::GetPathLinkCost(const PathReference& ref) const {
  double cost = 0.0;
  for (const TLink* edge : GetPathEdges(ref).edges) {
    if (edge == nullptr) continue;
    cost += edge->linkCost;
    for (const TLinkSection& s : edge->segments)
      if (s.link != nullptr) cost += s.link->surcharge1;
  }
  return cost;
}

// Besides the path's own record for the interval, the first edge must have at least one interval
// record. This makes the test stricter than HasPathInterval, which looks at the path alone.
bool CDynamicAssignmentDynamicDataHandlerImpl::HasPathVolume(const PathReference& ref, uint32_t interval) const {
  return ref.path != nullptr && ref.path->edges != nullptr && ref.path->edges->pathLink != nullptr &&
         !ref.path->edges->pathLink->intervalRecords.empty() && recordOf(ref, interval) != nullptr;
}

// Returns 0 for a missing record as well as for a volume of 0; HasPathInterval tells the two
// apart.
int32_t CDynamicAssignmentDynamicDataHandlerImpl::GetPathIntervalVolume(const PathReference& ref,
                                                                        uint32_t interval) const {
  const TWegIntervall* r = recordOf(ref, interval);
  return r ? static_cast<int32_t>(r->volume) : 0;
}

bool CDynamicAssignmentDynamicDataHandlerImpl::HasPathInterval(const PathReference& ref, uint32_t interval) const {
  return recordOf(ref, interval) != nullptr;
}

int32_t CDynamicAssignmentDynamicDataHandlerImpl::GetPathPreviousVolume(const PathReference& ref,
                                                                        uint32_t interval) const {
  const TWegIntervall* r = recordOf(ref, interval);
  return r ? r->previousVolume : 0;
}

bool CDynamicAssignmentDynamicDataHandlerImpl::HasPathStoredTravelTime(const PathReference& ref,
                                                                       uint32_t interval) const {
  const TWegIntervall* r = recordOf(ref, interval);
  // A record can exist without a stored travel time, which is then marked by -1.
  return r != nullptr && r->storedTravelTime != -1.0f;
}

double CDynamicAssignmentDynamicDataHandlerImpl::GetPathStoredTravelTime(const PathReference& ref,
                                                                         uint32_t interval) const {
  const TWegIntervall* r = recordOf(ref, interval);
  // A missing record gives the same -1 that marks a time not stored, so callers need only one
  // check.
  return r ? r->storedTravelTime : -1.0;
}

bool CDynamicAssignmentDynamicDataHandlerImpl::HasPathNewEdgeValues(const PathReference& ref, uint32_t interval) const {
  return hasEdgeValues(ref, interval, true);
}

// PathValueSum expects a 0-based index, hence interval - 1. Zero is refused beforehand, since it
// would wrap around. Edges without a record add 0 to the sum, so HasPathNewEdgeValues is needed to
// tell a real 0 from missing values.
double CDynamicAssignmentDynamicDataHandlerImpl::GetPathNewEdgeValue(const PathReference& ref, uint32_t interval) const {
  if (ref.path == nullptr || interval == 0) return -1.0;
  return PathValueSum(*ref.path, interval - 1, newValueOf);
}

bool CDynamicAssignmentDynamicDataHandlerImpl::HasPathOldEdgeValues(const PathReference& ref, uint32_t interval) const {
  return hasEdgeValues(ref, interval, false);
}

// Works like GetPathNewEdgeValue, but on the values the edges had before the current ones.
double CDynamicAssignmentDynamicDataHandlerImpl::GetPathOldEdgeValue(const PathReference& ref, uint32_t interval) const {
  if (ref.path == nullptr || interval == 0) return -1.0;
  return PathValueSum(*ref.path, interval - 1, oldValueOf);
}

bool CDynamicAssignmentDynamicDataHandlerImpl::IsConvergenceCheckOn() const {
  return HasConvergenceConditions(network_);
}

// Also true when no condition is switched on, so IsConvergenceCheckOn has to be asked as well.
bool CDynamicAssignmentDynamicDataHandlerImpl::IsConverged() const { return ConvergenceConditionsMet(network_, sets_); }

// Computes the whole measure and keeps no result, so asking this and then GetEdgeValueChange does
// the work twice. The same holds for the path and volume pairs below.
bool CDynamicAssignmentDynamicDataHandlerImpl::HasEdgeValueChange() const { return GetEdgeValueChange() != kNoMeasure; }

double CDynamicAssignmentDynamicDataHandlerImpl::GetEdgeValueChange() const {
  return GetMaxRelativeEdgeValueChange(NodeGraph::ForNetwork(network_),
                                       network_.GetDynamicAssignment().lengthThreshold);
}

bool CDynamicAssignmentDynamicDataHandlerImpl::HasPathValueChange() const { return GetPathValueChange() != kNoMeasure; }

double CDynamicAssignmentDynamicDataHandlerImpl::GetPathValueChange() const {
  return maxPathValueChange(network_, sets_);
}

bool CDynamicAssignmentDynamicDataHandlerImpl::HasEdgeVolumeChange() const {
  return GetEdgeVolumeChange() != kNoMeasure;
}

// Unlike the other two measures this one is compared with its threshold without conversion from
// percent.
double CDynamicAssignmentDynamicDataHandlerImpl::GetEdgeVolumeChange() const {
  return GetMaxEdgeValueChange(NodeGraph::ForNetwork(network_));
}

// An event without a network is taken as meant for this handler too; one for another network is
// ignored.
void CDynamicAssignmentDynamicDataHandlerImpl::HandleEvent(const CNodeGraphEvent& event) {
  if (event.network != nullptr && event.network != &network_) return;
  if (event.kind == CNodeGraphEvent::kPathsReset) {
    // The paths hold the graph's edge records, which may go right after.
    const bool had = HasPaths();
    // Whether there were paths is noted before the deletion, because it can no longer be seen
    // afterwards. The deletion is announced only when something was there to delete, and only once
    // it is done, so listeners already find the paths gone.
    DeletePathData();
    if (had) CNodeGraphEvents::PathsDeleted();
    return;
  }
  // Of the remaining kinds only changed edge evaluations matter here; they cause the cost file to
  // be read again into the edges.
  if (event.kind != CNodeGraphEvent::kEdgeEvaluationsChanged) return;
  // Any evaluation interval of the file is taken; a missing file changes nothing.
  BewertungsDateiLeseBewertungen(network_, CostFileProgress{}, 0);
}

}  // namespace zolvan::assignment
