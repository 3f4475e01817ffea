/*
 * Walks the lane nodes and, within each lane, the elements between the two sentinels. The
 * constructor, Next and Reset share enterLane, which finds the next lane that has an element.
 */
#include "simdata/active_lanes_vehicle_iterator.h"

#include "simdata/records/vehicle_record.h"
#include "simdata/records/lane_list.h"
#include "simdata/lane_sim_data.h"

namespace zolvan::simdata {

CActiveLanesVehicleIterator::CActiveLanesVehicleIterator(kernel::ActiveLaneNode* first, bool forward)
    : node_(first), forward_(forward), start_(first) {
  enterLane();
}

void CActiveLanesVehicleIterator::enterLane() {
  // Cleared first, so that running out of nodes leaves the iterator invalid.
  current_ = nullptr;
  for (; node_; node_ = node_->next) {
    if (!node_->lane) continue;
    CLaneSimData* lane = node_->lane;
    kernel::TFahrzeug* element = forward_ ? lane->head()->next : lane->tail()->previous;
    // In an empty lane the neighbour of one sentinel is the other, so the loop goes on to the next
    // node.
    if (element && element != lane->tail() && element != lane->head()) {
      current_ = element;
      return;
    }
  }
}

void CActiveLanesVehicleIterator::Next() {
  // At the end this does nothing, so further calls are harmless.
  if (!node_ || !current_) return;
  CLaneSimData* lane = node_->lane;
  kernel::TFahrzeug* element = forward_ ? current_->next : current_->previous;
  if (element && element != lane->tail() && element != lane->head()) {
    current_ = element;
    return;
  }
  node_ = node_->next;
  enterLane();
}

bool CActiveLanesVehicleIterator::IsValid() const { return node_ && node_->lane && current_; }

CLane* CActiveLanesVehicleIterator::CurrentLane() const {
  return node_ && node_->lane ? node_->lane->GetLane() : nullptr;
}

void CActiveLanesVehicleIterator::Reset() {
  node_ = start_;
  enterLane();
}

}  // namespace zolvan::simdata
