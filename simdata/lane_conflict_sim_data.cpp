#include "simdata/lane_conflict_sim_data.h"

#include "simdata/records/report.h"
#include "simdata/records/reserve.h"
#include "simdata/records/scalable_memory.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/lane_sim_data.h"

#include <algorithm>
#include <new>

namespace zolvan::simdata {
namespace {

kernel::TFahrzeug* makeMarker(const CNetObjectRef& area, CLaneConflict* conflict) {
  kernel::TFahrzeug* marker = kernel::CreateLaneElement(area, kernel::kKindLaneConflict, 0);
  if (!marker) return nullptr;
  auto* sentinel = static_cast<kernel::GapListNode*>(kernel::scalableMalloc(sizeof(kernel::GapListNode)));
  if (!sentinel) {
    kernel::reportOutOfMemory();
    kernel::ReleaseElementToReserves(marker);
    return nullptr;
  }
  sentinel->next = sentinel->previous = sentinel;
  marker->simVehicle->laneConflictList = sentinel;
  marker->simVehicle->laneConflict = conflict;
  return marker;
}

// A lane's elements a search could reach are gathered with this much room on
// every distance bound, m, so that rounding never leaves a lane out.
constexpr double kReachMarginM = 1.0;
// Beyond this many crossings in a row or lanes in all, the lanes are not told.
constexpr int kReachDepth = 16;
constexpr std::size_t kReachLanes = 32;

// Gathers the lanes a search of a gap list can reach from one marker. Only
// exit points and connector entries lead to another lane, and both stay in
// their lanes for the whole run; the gathering follows every one within the
// bounds (more than any search does, which also stops at vehicles, red
// signals and connectors it does not follow).
class ReachGatherer {
 public:
  explicit ReachGatherer(std::vector<const CLaneSimData*>& lanes) : lanes_(lanes) {}

  // Downstream of `from`: within `searchM` of `origin` (m, on `from`'s lane
  // shifted by `shift`), across every exit point.
  bool downstream(const kernel::TFahrzeug& from, double origin, double shift, double searchM, int depth) {
    if (!add(from) || depth > kReachDepth) return false;
    for (const kernel::TFahrzeug* e = from.next; e && !e->isSentinel(); e = e->next) {
      if (e->position - shift - origin > searchM + kReachMarginM) break;
      if (e->kind != kernel::kKindExitPoint || !e->partner) continue;
      if (!downstream(*e->partner, origin, shift + e->partner->position - e->position, searchM, depth + 1))
        return false;
    }
    return true;
  }

  // Upstream of `from` within `lookBack` m, across every connector entry.
  bool upstream(const kernel::TFahrzeug& from, double lookBack, int depth) {
    if (!add(from) || depth > kReachDepth) return false;
    for (const kernel::TFahrzeug* p = from.previous; p && !p->isSentinel(); p = p->previous) {
      const double behind = from.position - p->position;
      if (behind > lookBack + kReachMarginM) break;
      // An element of no known kind makes the search report it: not told.
      if (p->kind <= 0 || p->kind > kernel::kKindMarker) return false;
      if (p->kind != kernel::kKindMarker || p->code != kernel::kCodeConnectorEntry || !p->partner) continue;
      if (!upstream(*p->partner, lookBack - behind, depth + 1)) return false;
    }
    return true;
  }

 private:
  bool add(const kernel::TFahrzeug& element) {
    const CLaneSimData* lane = element.lane;
    if (!lane) return false;
    if (std::find(lanes_.begin(), lanes_.end(), lane) != lanes_.end()) return true;
    if (lanes_.size() == kReachLanes) return false;
    lanes_.push_back(lane);
    return true;
  }

  std::vector<const CLaneSimData*>& lanes_;
};

}  // namespace

CLaneConflictSimData::CLaneConflictSimData(CLaneConflict* conflict, const LaneConflictLayout& layout)
    : conflict_(conflict),
      number_(layout.number),
      status_(layout.status),
      visibilityLink1_(layout.visibilityLink1),
      visibilityLink2_(layout.visibilityLink2),
      includeLaneChangers_(layout.includeLaneChangers),
      source1_(layout.source1),
      source2_(layout.source2) {
  first_ = makeMarker(layout.area, conflict);
  second_ = makeMarker(layout.area, conflict);
  if (!first_ || !second_) {
    kernel::ReleaseElementToReserves(first_);
    kernel::ReleaseElementToReserves(second_);
    throw std::bad_alloc();
  }
  first_->position = layout.xMaxLane1 - kMarkerSetBackM;
  first_->simVehicle->length = layout.xMaxLane1 - layout.xMinLane1 - kMarkerSetBackM;
  second_->position = layout.xMaxLane2 - kMarkerSetBackM;
  second_->simVehicle->length = layout.xMaxLane2 - layout.xMinLane2 - kMarkerSetBackM;
  if (status_ == kConflictAreaStatusTwoYieldsOne) second_->simVehicle->length += layout.stopOffset;
  if (status_ == kConflictAreaStatusOneYieldsTwo) first_->simVehicle->length += layout.stopOffset;
  if (layout.lane1) layout.lane1->InsertSorted(first_);
  if (layout.lane2) layout.lane2->InsertSorted(second_);
}

CLaneConflictSimData::~CLaneConflictSimData() = default;

void CLaneConflictSimData::checkMarker(const kernel::TFahrzeug* marker, const char* signature) const {
  if (marker != first_ && marker != second_) kernel::kernelAssert("LaneConflictSimData", __LINE__, signature);
}

bool CLaneConflictSimData::GetRightOfWay(const kernel::TFahrzeug* marker) const {
  checkMarker(marker, "bool CLaneConflictSimData::GetRightOfWay(TFahrzeug*)");
  return marker == first_ ? status_ == kConflictAreaStatusTwoYieldsOne
                          : status_ == kConflictAreaStatusOneYieldsTwo;
}

double CLaneConflictSimData::GetVisibility(const kernel::TFahrzeug* marker) const {
  checkMarker(marker, "double CLaneConflictSimData::GetVisibility(TFahrzeug*)");
  return marker == first_ ? visibilityLink1_ : visibilityLink2_;
}

kernel::TFahrzeug* CLaneConflictSimData::GetOtherVehicle(const kernel::TFahrzeug* marker) const {
  checkMarker(marker, "TFahrzeug* CLaneConflictSimData::GetOtherVehicle(TFahrzeug*)");
  return marker == first_ ? second_ : first_;
}

void CLaneConflictSimData::gatherReach(const kernel::TFahrzeug* marker, double lookBack) {
  checkMarker(marker, "bool CLaneConflictSimData::ApproachHoldsNoVehicle(TFahrzeug*, double)");
  Reach& reach = reach_[marker == first_ ? 0 : 1];
  const kernel::TFahrzeug& other = *GetOtherVehicle(marker);
  reach.lookBack = lookBack;
  reach.lanes.clear();
  ReachGatherer gather(reach.lanes);
  reach.known = gather.downstream(other, other.position, 0.0, kernel::kInZoneSearchM, 0) &&
                gather.upstream(other, lookBack, 0);
}

}  // namespace zolvan::simdata
