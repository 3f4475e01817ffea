/*
 * Builds the run-time record of a queue counter and maintains its tree of queue arms. Creating a
 * record puts a marker into lane 1 of the counter's link, where the queue scan of this and other
 * counters meets it. The tree functions let that scan drop an arm without a queue and clear the
 * visited flags before a new step.
 */
#include "evaluation/queue_counter_sim_data.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "simdata/records/vehicle_lifetime.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/node_edge.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>

namespace zolvan::evaluation {
namespace {

constexpr const char* kSource = "QueueCounterSimData";
constexpr int kLineEmptyArmList = 1;
constexpr int kLineArmNotInList = 2;
constexpr int kLineNoArm = 3;

}  // namespace

void StauarmLoeschen(std::vector<std::unique_ptr<TStauarm>>& children, const TStauarm* arm) {
  if (children.empty()) {
    kernel::kernelAssert(kSource, kLineEmptyArmList, "void StauarmLoeschen(TListeStauarme*&, TStauarm*)");
    return;
  }
  const auto it = std::find_if(children.begin(), children.end(), [arm](const auto& child) { return child.get() == arm; });
  if (it == children.end()) {
    kernel::kernelAssert(kSource, kLineArmNotInList, "void StauarmLoeschen(TListeStauarme*&, TStauarm*)");
    return;
  }
  // Erasing the owning pointer destroys the arm and its whole subtree, so the caller's pointer
  // dangles from here on.
  children.erase(it);
}

void FlagsLoeschen(TStauarm* arm) {
  if (!arm) {
    kernel::kernelAssert(kSource, kLineNoArm, "void FlagsLoeschen(TStauarm*)");
    return;
  }
  arm->visited = false;
  for (const auto& child : arm->children) FlagsLoeschen(child.get());
}

// Null and repeated edges are ignored, so Create can pass its edge on unchecked, and a counter
// without a turn keeps an empty list, which makes GetNode return null.
void CQueueCounterSimData::AddServedEdge(const CEdge* edge) {
  if (edge && std::find(servedEdges_.begin(), servedEdges_.end(), edge) == servedEdges_.end())
    servedEdges_.push_back(edge);
}

const CNode* CQueueCounterSimData::GetNode() const {
  return servedEdges_.empty() ? nullptr : servedEdges_.front()->GetNode();
}

std::unique_ptr<CQueueCounterSimData> CQueueCounterSimData::Create(CQueueCounter& counter, const CEdge* edge) {
  CLink* link = counter.GetLink();
  const CLane* lane = link ? link->GetLane(1) : nullptr;
  auto* laneRecord = lane ? lane->GetSimDataAs<simdata::CLaneSimData>() : nullptr;
  if (!laneRecord) return nullptr;
  kernel::TFahrzeug* marker = kernel::CreateLaneElement(CNetObjectRef(&counter), kernel::kKindMarker, 0);
  if (!marker) return nullptr;
  marker->code = edge ? kCodeNodeQueueCounter : kCodeQueueCounter;
  marker->position = counter.GetPosition();
  // Both early returns lie before this insertion, so a failed call leaves the lane list as it was.
  laneRecord->InsertSorted(marker);
  std::unique_ptr<CQueueCounterSimData> record(new CQueueCounterSimData(counter, marker, link->GetNo()));
  record->AddServedEdge(edge);
  return record;
}

}  // namespace zolvan::evaluation
