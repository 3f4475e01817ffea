#pragma once
// CNodeSimData: the run-time record of a node that the node evaluation
// measures. It owns the node's evaluation turns and the measuring equipment
// the user never placed: per turn, internal travel-time measurements from
// points upstream of the node to the turn's end, and internal queue counters
// where the turns' traffic stops. None of these is part of the network's
// managers; they live from the run's set-up to its tear-down. The evaluation
// that fills them in gives the record the call that frees their run-time
// records, so the record knows nothing of the evaluation.

#include <memory>
#include <vector>

class CEdge;
class CQueueCounter;
class CVehicleTravelTimeMeasurement;

namespace zolvan::simdata {

class CNodeSimData {
 public:
  // Frees the run-time records of the record's measurements and counters.
  using RecordRelease = void (*)(CNodeSimData& record);

  explicit CNodeSimData(RecordRelease release = nullptr);
  // Deletes the run-time records of the internal measurements and counters
  // (through the release given) before the objects themselves.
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
  RecordRelease release_ = nullptr;
};

}  // namespace zolvan::simdata
