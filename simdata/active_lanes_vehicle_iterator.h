#pragma once
// CActiveLanesVehicleIterator: visits every element of every lane in the
// active-lanes list, lane by lane in list order; forward runs each lane
// downstream from its head, backward upstream from its tail. Every kind except
// the sentinels is returned: callers filter by kind. Use it only in phases in
// which no lane list changes; it takes no lock.

class CLane;

namespace zolvan::kernel {
struct ActiveLaneNode;
struct TFahrzeug;
}  // namespace zolvan::kernel

namespace zolvan::simdata {

class CActiveLanesVehicleIterator {
 public:
  // Starts at `first` (usually kernel::activeLanesHead()); invalid without a node.
  CActiveLanesVehicleIterator(kernel::ActiveLaneNode* first, bool forward);

  void Next();
  bool IsValid() const;
  kernel::TFahrzeug* Current() const { return current_; }
  CLane* CurrentLane() const;
  void Reset();

 private:
  // Positions on the first (forward) or last (backward) element of the lane
  // of `node_`, moving on to later nodes while a lane has none.
  void enterLane();

  kernel::ActiveLaneNode* node_;
  bool forward_;
  kernel::TFahrzeug* current_ = nullptr;
  kernel::ActiveLaneNode* start_;
};

}  // namespace zolvan::simdata
