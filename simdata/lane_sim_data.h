#pragma once
// CLaneSimData: the run-time record of one lane for one run. It owns the two
// sentinels of the lane's element list and the bookkeeping around it: the
// number of vehicles in the list, the lane's node in the active-lanes list,
// the exit list of vehicles registered for removal, and the positions of the
// signal heads that matter to vehicles on the lane.
//
// The vehicle count and the active-lanes node are written only by the
// kernel's lane-list operations (kernel/lane_list.h), under their locks.

#include "platform/opcore/link_sequence.h"
#include "simdata/records/vehicle_record.h"

#include <cstdint>
#include <vector>

class CLane;

namespace zolvan::kernel {
struct ActiveLaneNode;
struct LaneListAccess;
struct TListeFahrzeuge;
}  // namespace zolvan::kernel

namespace zolvan::simdata {

class CLaneSimData {
 public:
  // Creates both sentinels with the lane's reference `laneRef`, links them head
  // to tail and gives them `laneNumber` (1 = rightmost lane) and this record.
  CLaneSimData(CLane* lane, int32_t laneNumber, const CNetObjectRef& laneRef);
  // Gives the exit list back to the spare nodes, unlinks and releases every
  // element between the sentinels (VehicleLifetimeManager::Freigeben), then
  // deletes the sentinels.
  ~CLaneSimData();
  CLaneSimData(const CLaneSimData&) = delete;
  CLaneSimData& operator=(const CLaneSimData&) = delete;

  // Inserts `element` in front of the first element whose position is greater
  // than its own, or equal while that element's code is not 'V' (connector
  // entries at the same position stay upstream); else in front of the tail.
  void InsertSorted(kernel::TFahrzeug* element);

  CLane* GetLane() const { return lane_; }
  kernel::TFahrzeug* head() const { return head_; }
  kernel::TFahrzeug* tail() const { return tail_; }
  int32_t vehicleCount() const { return vehicleCount_; }
  kernel::ActiveLaneNode* activeLaneNode() const { return activeLaneNode_; }
  // Vehicles of this lane registered for removal at the end of the step,
  // newest first; changed under the exit-registration lock.
  kernel::TListeFahrzeuge*& exitList() { return exitList_; }
  // Positions (m, this lane's coordinate) of the signal heads that matter here.
  std::vector<double>& signalHeadPositions() { return signalHeadPositions_; }
  // Where a vehicle without a route must have left this lane (whole metres on
  // the link, and the lane-change distance it needs before that): the link's
  // end when a connector that every vehicle may take leaves the link from
  // another lane but none from this one; otherwise kLaneLeadsOn.
  static constexpr int32_t kLaneLeadsOn = 999999;  // m
  const TSpurInfo& routelessLaneInfo() const { return routelessLaneInfo_; }
  void setRoutelessLaneInfo(const TSpurInfo& info) { routelessLaneInfo_ = info; }

 private:
  friend struct kernel::LaneListAccess;

  CLane* lane_;
  kernel::TFahrzeug* head_ = nullptr;
  kernel::TFahrzeug* tail_ = nullptr;
  int32_t vehicleCount_ = 0;
  kernel::ActiveLaneNode* activeLaneNode_ = nullptr;
  kernel::TListeFahrzeuge* exitList_ = nullptr;
  std::vector<double> signalHeadPositions_;
  TSpurInfo routelessLaneInfo_{kLaneLeadsOn, 0};
};

}  // namespace zolvan::simdata
