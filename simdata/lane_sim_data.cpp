/*
 * Keeps a lane's elements in a doubly linked list ordered by position between two sentinels.
 * Insertion walks downstream from the head, and destruction empties the list from the head before
 * the sentinels go.
 */
#include "simdata/lane_sim_data.h"

#include "simdata/records/reserve.h"
#include "simdata/records/vehicle_lifetime.h"
#include "simdata/records/vehicle_list.h"

#include <new>

namespace zolvan::simdata {

CLaneSimData::CLaneSimData(CLane* lane, int32_t laneNumber, const CNetObjectRef& laneRef) : lane_(lane) {
  head_ = kernel::CreateLaneElement(laneRef, kernel::kKindSentinel, 0);
  tail_ = kernel::CreateLaneElement(laneRef, kernel::kKindSentinel, 0);
  // The destructor does not run when a constructor throws, so whichever sentinel was made is given
  // back here.
  if (!head_ || !tail_) {
    kernel::PutLaneElement(head_);
    kernel::PutLaneElement(tail_);
    throw std::bad_alloc();
  }
  head_->position = kernel::kHeadSentinelPosition;
  tail_->position = kernel::kTailSentinelPosition;
  head_->next = tail_;
  tail_->previous = head_;
  for (kernel::TFahrzeug* sentinel : {head_, tail_}) {
    sentinel->laneNumber = laneNumber;
    sentinel->lane = this;
  }
}

CLaneSimData::~CLaneSimData() {
  kernel::VehicleList_Release(exitList_);
  while (head_->next != tail_) {
    kernel::TFahrzeug* element = head_->next;
    element->Unlink();
    if (head_->next == element) {
      // An element that lost its lane record cannot unlink itself; bridge it
      // here so the teardown always ends.
      head_->next = element->next;
      element->next->previous = head_;
      element->next = element->previous = nullptr;
      element->lane = nullptr;
    }
    kernel::VehicleLifetimeManager::Freigeben(element, true);
  }
  // Last, because the loop above compares with the tail and relinks through both sentinels.
  delete head_;
  delete tail_;
}

void CLaneSimData::InsertSorted(kernel::TFahrzeug* element) {
  kernel::TFahrzeug* at = head_->next;
  while (at->number != tail_->number) {
    // With a connector entry and then a signal both at 10, a new element at 10 passes the entry
    // and lands before the signal.
    if (at->position > element->position ||
        (at->position == element->position && at->code != kernel::kCodeConnectorEntry))
      break;
    at = at->next;
  }
  at->InsertBefore(element);
}

}  // namespace zolvan::simdata
