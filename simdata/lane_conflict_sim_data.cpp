#include "simdata/lane_conflict_sim_data.h"

#include "kernel/records/report.h"
#include "kernel/records/reserve.h"
#include "kernel/records/scalable_memory.h"
#include "kernel/records/vehicle_lifetime.h"
#include "simdata/lane_sim_data.h"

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

}  // namespace

CLaneConflictSimData::CLaneConflictSimData(CLaneConflict* conflict, const LaneConflictLayout& layout)
    : conflict_(conflict),
      number_(layout.number),
      status_(layout.status),
      visibilityLink1_(layout.visibilityLink1),
      visibilityLink2_(layout.visibilityLink2) {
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

}  // namespace zolvan::simdata
