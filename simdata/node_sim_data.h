#pragma once
// CNodeSimData: the run-time record of a node that the node evaluation
// measures. It owns the node's evaluation turns and the measuring equipment
// the user never placed: per turn, internal travel-time measurements from
// points upstream of the node to the turn's end, and internal queue counters
// where the turns' traffic stops. None of these is part of the network's
// managers; they live from the run's set-up to its tear-down.

#include <memory>
#include <vector>

class CEdge;
class CQueueCounter;
class CVehicleTravelTimeMeasurement;

namespace zolvan::simdata {

class CNodeSimData {
 public:
  CNodeSimData();
  // Deletes the run-time records of the internal measurements and counters
  // before the objects themselves.
  ~CNodeSimData();
  CNodeSimData(const CNodeSimData&) = delete;
  CNodeSimData& operator=(const CNodeSimData&) = delete;

  std::vector<std::unique_ptr<CEdge>>& GetEdges() { return edges_; }
  const std::vector<std::unique_ptr<CEdge>>& GetEdges() const { return edges_; }
  std::vector<std::unique_ptr<CVehicleTravelTimeMeasurement>>& GetMeasurements() { return measurements_; }
  const std::vector<std::unique_ptr<CVehicleTravelTimeMeasurement>>& GetMeasurements() const { return measurements_; }
  std::vector<std::unique_ptr<CQueueCounter>>& GetQueueCounters() { return counters_; }
  const std::vector<std::unique_ptr<CQueueCounter>>& GetQueueCounters() const { return counters_; }

 private:
  std::vector<std::unique_ptr<CEdge>> edges_;  // declared first: the others refer to them
  std::vector<std::unique_ptr<CVehicleTravelTimeMeasurement>> measurements_;
  std::vector<std::unique_ptr<CQueueCounter>> counters_;
};

}  // namespace zolvan::simdata
