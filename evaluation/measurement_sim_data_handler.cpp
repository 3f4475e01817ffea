/*
 * Hangs run-time records on the network's measurement objects at run start and takes them off
 * again when the run is cleared. InitSimData serves data-collection points, queue counters and
 * travel-time measurements directly, then derives internal measurements and counters from the
 * turns of each evaluated node. Two geometric searches feed that step: one walks upstream from a
 * turn to find where its measurements start, the other finds where its traffic stops. The network
 * objects hold their records as plain pointers, so each record is deleted by hand before it is
 * replaced or cleared. Lane records have to exist before InitSimData runs, since cross-sections
 * are inserted into them.
 */
#include "evaluation/measurement_sim_data_handler.h"

#include "evaluation/evaluation.h"
#include "evaluation/queue_counter_sim_data.h"
#include "evaluation/queue_counters.h"
#include "evaluation/node_evaluation.h"
#include "evaluation/vehicle_travel_time.h"
#include "simdata/records/report.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/node_edge.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/opcore/node_graph.h"
#include "simdata/lane_sim_data.h"
#include "simdata/node_sim_data.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zolvan::simdata {
namespace {

constexpr const char* kSource = "MeasurementSimDataHandler";
constexpr int kLineNoEndPoint = 1;
// Internal counters of one node within this distance are one counter.
constexpr double kSameCounterPositionM = 0.01;
// Connectors of zero length could lead the upstream walk in a circle.
constexpr int kMaxUpstreamDepth = 64;
// Vehicles leaving a parking lot join the link this far past the lot's end.
constexpr double kPastParkingLotEndM = 1.0;
// Sections of a turn and of an assignment edge are the same within this.
constexpr double kSameSectionPositionM = 0.01;

// The smallest stop position on `link` within [from, to], if any.
std::optional<double> stopPositionOn(const CNetworkBase& network, const CLink& link, double from, double to) {
  // Stays empty until a candidate fits, so the caller can tell "no stop here" from a stop at
  // position 0.
  std::optional<double> best;
  // Both ends of the range count. With a range of 20 to 60 and candidates at 55, 25 and 70, the
  // result is 25, whichever kind is scanned first.
  auto consider = [&](double position) {
    if (position >= from && position <= to && (!best || position < *best)) best = position;
  };
  for (const CSignalHead& head : network.GetManager<CSignalHead>())
    if (head.GetLink() == &link) consider(head.GetPosition());
  for (const CPriorityRule& rule : network.GetManager<CPriorityRule>())
    if (rule.GetLink() == &link) consider(rule.GetStopLinePosition());
  for (const CConflictArea& area : network.GetManager<CConflictArea>()) {
    // The yielding side's conflict zones start where its traffic waits.
    const bool oneYields = area.GetStatus() == ConflictAreaStatusOneYieldsTwo && area.GetLink1() == &link;
    // An area in any other status has no waiting side and adds no candidate.
    const bool twoYields = area.GetStatus() == ConflictAreaStatusTwoYieldsOne && area.GetLink2() == &link;
    if (!oneYields && !twoYields) continue;
    for (const auto& conflict : area.laneConflicts) consider(oneYields ? conflict->GetXMinLane1() : conflict->GetXMinLane2());
  }
  return best;
}

// Branches of the upstream walk can meet at one place; a second entry there would give the turn
// two identical measurements.
void addStartPoint(std::vector<LinkPoint>& points, const CLink& link, double position) {
  for (const LinkPoint& point : points)
    if (CVehicleTravelTimeMeasurement::OnSameLocation(point.link, point.position, &link, position)) return;
  points.push_back({&link, position});
}

// With demand of the assignment, vehicles enter the link from its parking
// lots: a measurement starting before a lot's end would time vehicles that
// did not drive the whole way, so the start moves just past the last lot
// ending in (start, end].
double startPastParkingLots(const CNetworkBase& network, const CLink& link, double start, double end) {
  // Without matrices or trip chains the start stays as it is, even if the link has parking lots.
  const CDynamicAssignment& assignment = network.GetDynamicAssignment();
  if (!assignment.useMatrices && !assignment.useTripChains) return start;
  for (const CParkingLot& lot : network.GetManager<CParkingLot>()) {
    if (lot.GetLink() != &link) continue;
    // The outcome does not depend on the order of the lots. With start 20 and end 100, lots ending
    // at 50 and 80 give 81; a lot ending at 99.5 gives 100.5, which lies beyond the end and is
    // ignored.
    const double past = lot.GetEndPosition() + kPastParkingLotEndM;
    if (past > start && past <= end) start = past;
  }
  return start;
}

// Order matters: the sections are compared pairwise, links by identity and positions with the
// tolerance.
bool sameSections(const std::vector<TLinkSection>& a, const std::vector<TLinkSection>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].link != b[i].link || std::fabs(a[i].fromPos - b[i].fromPos) > kSameSectionPositionM ||
        std::fabs(a[i].toPos - b[i].toPos) > kSameSectionPositionM)
      return false;
  return true;
}

// The lengths (m) of the assignment's edges that lead into the turn of the
// node graph running over the same sections as `turn`: each reaches back to
// the node before, where the delays belong to that node. Empty when the
// graph holds no such turn (not built, or the node is no assignment node).
std::vector<double> upstreamEdgeLengths(const CNetworkBase& network, const CNode& node, const CEdge& turn) {
  std::vector<double> lengths;
  CNodeDynamicData* graphNode = NodeGraph::ForNetwork(network).FindNode(node.GetNo());
  if (graphNode == nullptr) return lengths;
  // One matching turn contributes a length for each edge leading into it, so the result can hold
  // several values for the caller to take the smallest from.
  for (const TLink* candidate : graphNode->secondList) {
    if (candidate == nullptr || !sameSections(candidate->segments, turn.GetSections())) continue;
    for (const TLink* edge : candidate->precedingEdges)
      if (edge != nullptr) lengths.push_back(edge->length);
  }
  return lengths;
}

bool hasVehicleInput(const CNetworkBase& network, const CLink& link) {
  for (const CVehicleInput& input : network.GetManager<CVehicleInput>())
    if (input.GetLink() == &link) return true;
  return false;
}

// Walks against the driving direction: `a` is the position on `link`, `b` the distance still to
// go. From a = 30 with b = 100, a connector joining at 10 is entered with 80 left; if it is 15 m
// long, its origin link is entered with 65 left, and 20 + 15 + 65 makes up the 100.
void collectUpstream(const CNetworkBase& network, const CLink& link, double a, double b,
                     std::vector<LinkPoint>& points, int depth) {
  if (depth > kMaxUpstreamDepth) return;
  // Negative when the distance runs past the link's beginning; the amount below zero is what
  // remains for the links before it. A parking lot can lift a negative start to a point on the
  // link.
  const double start = startPastParkingLots(network, link, a - b, a);
  if (link.IsConnector()) {
    if (start >= 0.0) {
      addStartPoint(points, link, start);
    } else if (const CLink* from = link.GetFromLink()) {
      collectUpstream(network, *from, link.GetFromX(), -start, points, depth + 1);
    }
    return;
  }
  // A link too short for the distance gets a point at its beginning only if vehicles are inserted
  // on it; otherwise its traffic is covered by the connectors followed below.
  if (start >= 0.0)
    addStartPoint(points, link, start);
  else if (hasVehicleInput(network, link))
    addStartPoint(points, link, 0.0);
  // Runs even when a start point was found on this link, because traffic joining between that
  // point and `a` would not pass it. Connectors joining before the start or beyond `a` are left
  // out.
  for (const CLink& connector : network.GetLinkManager()) {
    if (!connector.IsConnector() || connector.GetToLink() != &link) continue;
    const double q = connector.GetToX();
    if (q >= start && q <= a) collectUpstream(network, connector, connector.GetLength(), b - (a - q), points, depth + 1);
  }
}

// Frees the run-time records of a node record's internal measurements and
// counters; the record calls it before it deletes them.
void releaseNodeRecords(CNodeSimData& record) {
  for (const auto& measurement : record.GetMeasurements()) evaluation::DeleteTravelTimeMeasurementRecords(*measurement);
  for (const auto& counter : record.GetQueueCounters()) {
    delete counter->GetSimDataAs<evaluation::CQueueCounterSimData>();
    // The counter still exists at this point, so its pointer is reset to keep it from referring to
    // the deleted record.
    counter->SetSimData(nullptr);
  }
}

}  // namespace

// Section order goes before position: a hit in an earlier section wins, whatever later sections
// hold. The fallback needs at least one section and may return a null link, which
// CreateNodeQueueCounters checks for.
LinkPoint GetTurnStopPoint(const CNetworkBase& network, const CEdge& edge) {
  for (const TLinkSection& section : edge.GetSections())
    if (section.link)
      if (const std::optional<double> position = stopPositionOn(network, *section.link, section.fromPos, section.toPos))
        return {section.link, *position};
  const TLinkSection& first = edge.GetSections().front();
  return {first.link, first.fromPos};
}

// Appends without clearing, so points already in the list also suppress new ones at the same
// location.
void CollectUpstreamStartPoints(const CNetworkBase& network, const CLink& link, double position, double distance,
                                std::vector<LinkPoint>& points) {
  collectUpstream(network, link, position, distance, points, 0);
}

bool CMeasurementSimDataHandlerImpl::InitSimData(unsigned run, CProgress&, ZMessaging::MessageContext&) {
  evaluation::Results().EraseRun(run);
  for (CDataCollectionPoint& point : network_.GetManager<CDataCollectionPoint>()) {
    const CLane* lane = point.GetLane();
    auto* laneRecord = lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr;
    // A point without a lane, or on a lane without a record, goes without a cross-section for this
    // run.
    if (!laneRecord) continue;
    evaluation::TMessung* measurement =
        evaluation::CreateMeasurement(CNetObjectRef(&point), *laneRecord, point.GetPosition(), 0.0);
    if (!measurement) continue;
    delete point.GetSimDataAs<CDataCollectionPointSimData>();
    point.SetSimData(new CDataCollectionPointSimData(measurement));
  }
  evaluation::ResetQueueCounterMarks();
  for (CQueueCounter& counter : network_.GetManager<CQueueCounter>()) {
    delete counter.GetSimDataAs<evaluation::CQueueCounterSimData>();
    // Ownership passes from the smart pointer to the plain pointer in the counter, which is why
    // ClearSimData has to delete it.
    counter.SetSimData(evaluation::CQueueCounterSimData::Create(counter).release());
  }
  const bool withVehicleLists = evaluation::TravelTimeVehicleListsNeeded(network_);
  for (CVehicleTravelTimeMeasurement& measurement : network_.GetManager<CVehicleTravelTimeMeasurement>())
    if (!measurement.StartAndEndOnSameLocation())
      evaluation::CreateTravelTimeMeasurementRecords(measurement, withVehicleLists);
  SetUpNodeEvaluation();
  // The chain stops at the first output that fails, so the later ones are not opened. The records
  // made above stay in place until ClearSimData.
  return evaluation::InitDataCollectionRawDataOutput(network_, run) &&
         evaluation::InitVehicleTravelTimeRawDataOutput(network_, run) &&
         evaluation::InitNodesRawDataOutput(network_, run);
}

// Returns true on every path. Raw data alone brings internal travel-time measurements but no queue
// counters; those need node results to be collected.
bool CMeasurementSimDataHandlerImpl::SetUpNodeEvaluation() {
  const bool results = evaluation::CollectsData(network_.GetEvaluation(), evaluation::kKindNodeMovements);
  if (!results && !evaluation::GetNodeRawDataActive(network_)) return true;
  for (CNode& node : network_.GetManager<CNode>()) {
    if (!node.useForEval) continue;
    delete node.GetSimDataAs<CNodeSimData>();
    auto* record = new CNodeSimData(releaseNodeRecords);
    // The turns must be in the record before the two calls below, which iterate over them. Plain
    // pointers to these edges are handed to the measurement and counter records, so the list
    // should not be rebuilt while those are in use.
    record->GetEdges() = CalculateEvaluationTurns(network_, node);
    node.SetSimData(record);
  }
  CreateNodeEvaluationInternalTravelTimeSections();
  if (results) CreateNodeQueueCounters();
  return true;
}

bool CMeasurementSimDataHandlerImpl::CreateNodeEvaluationInternalTravelTimeSections() {
  const bool withVehicleLists = evaluation::NodeVehicleListsNeeded(network_);
  for (CNode& node : network_.GetManager<CNode>()) {
    auto* record = node.GetSimDataAs<CNodeSimData>();
    if (!record) continue;
    for (const auto& edge : record->GetEdges()) {
      const TLinkSection& last = edge->GetSections().back();
      // A turn without a usable end has nowhere to place the end section; it is reported and
      // skipped, and the node's other turns still get theirs.
      if (!last.link || last.toPos < 0.0) {
        kernel::kernelAssert(kSource, kLineNoEndPoint,
                             "bool CMeasurementSimDataHandlerImpl::CreateNodeEvaluationInternalTravelTimeSections()");
        continue;
      }
      const TLinkSection& first = edge->GetSections().front();
      double distance = network_.GetEvaluation().nodeEvalDist;
      // With an evaluation distance of 250 m and incoming edges of 180 m and 320 m, the walk
      // covers 180 m. Without a matching turn in the graph the full setting applies.
      for (const double length : upstreamEdgeLengths(network_, node, *edge)) distance = std::min(distance, length);
      std::vector<LinkPoint> starts;
      CollectUpstreamStartPoints(network_, *first.link, first.fromPos, distance, starts);
      for (const LinkPoint& start : starts) {
        // Start and end in one place would leave no distance to time, the same case InitSimData
        // skips for the user's own measurements.
        if (CVehicleTravelTimeMeasurement::OnSameLocation(start.link, start.position, last.link, last.toPos)) continue;
        auto measurement = std::make_unique<CVehicleTravelTimeMeasurement>();
        // All internal measurements of a node share its number, so the number does not identify a
        // single one.
        measurement->no = node.GetNo();
        measurement->startLink.Set(const_cast<CLink*>(start.link));
        measurement->startPos = start.position;
        measurement->endLink.Set(const_cast<CLink*>(last.link));
        measurement->endPos = last.toPos;
        // The records are made from the object before it moves into the list. Only the smart
        // pointer moves, so the object's address stays valid.
        evaluation::CreateTravelTimeMeasurementRecords(*measurement, withVehicleLists, edge.get());
        record->GetMeasurements().push_back(std::move(measurement));
      }
    }
  }
  return true;
}

bool CMeasurementSimDataHandlerImpl::CreateNodeQueueCounters() {
  for (CNode& node : network_.GetManager<CNode>()) {
    auto* record = node.GetSimDataAs<CNodeSimData>();
    if (!record) continue;
    for (const auto& edge : record->GetEdges()) {
      const LinkPoint stop = GetTurnStopPoint(network_, *edge);
      if (!stop.link) continue;
      // Turns whose traffic waits at the same place share one counter: stops at 84.200 and 84.205
      // on one link count as the same. Only counters of this node are searched, so neighbouring
      // nodes keep separate ones.
      const auto same = std::find_if(record->GetQueueCounters().begin(), record->GetQueueCounters().end(),
                                     [&stop](const auto& counter) {
                                       return counter->GetLink() == stop.link &&
                                              std::fabs(counter->GetPosition() - stop.position) <= kSameCounterPositionM;
                                     });
      if (same != record->GetQueueCounters().end()) {
        // The existing counter just learns that it serves this turn as well.
        if (auto* counterRecord = (*same)->GetSimDataAs<evaluation::CQueueCounterSimData>())
          counterRecord->AddServedEdge(edge.get());
        continue;
      }
      auto counter = std::make_unique<CQueueCounter>();
      counter->no = node.GetNo();
      counter->link.Set(const_cast<CLink*>(stop.link));
      counter->pos = stop.position;
      counter->SetSimData(evaluation::CQueueCounterSimData::Create(*counter, edge.get()).release());
      record->GetQueueCounters().push_back(std::move(counter));
    }
  }
  return true;
}

// Each raw output is closed before the records of its kind are deleted.
void CMeasurementSimDataHandlerImpl::ClearSimData() {
  evaluation::ExitDataCollectionRawDataOutput();
  for (CQueueCounter& counter : network_.GetManager<CQueueCounter>()) {
    delete counter.GetSimDataAs<evaluation::CQueueCounterSimData>();
    counter.SetSimData(nullptr);
  }
  evaluation::CloseVehicleTravelTimeRawOutput();
  for (CDataCollectionPoint& point : network_.GetManager<CDataCollectionPoint>()) {
    if (auto* record = point.GetSimDataAs<CDataCollectionPointSimData>()) {
      // The point's record holds only a plain pointer to the cross-section, so the registry entry
      // has to go first, while that pointer can still be read.
      evaluation::DeleteMeasurement(record->GetMeasurement());
      delete record;
      point.SetSimData(nullptr);
    }
  }
  for (CVehicleTravelTimeMeasurement& measurement : network_.GetManager<CVehicleTravelTimeMeasurement>())
    evaluation::DeleteTravelTimeMeasurementRecords(measurement);
  evaluation::CloseNodeRawOutput();
  for (CNode& node : network_.GetManager<CNode>()) {
    delete node.GetSimDataAs<CNodeSimData>();
    node.SetSimData(nullptr);
  }
}

// Only the outputs end here; the records stay on the network objects until ClearSimData. That
// method closes the same three outputs again, so the closing calls must tolerate being repeated.
void CMeasurementSimDataHandlerImpl::FinishSimulation(bool) {
  evaluation::ExitDataCollectionRawDataOutput();
  evaluation::CloseVehicleTravelTimeRawOutput();
  evaluation::CloseNodeRawOutput();
}

}  // namespace zolvan::simdata
