#pragma once
// The dynamic assignment's seat among the run-time data handlers.
// CDynamicAssignmentSimDataHandlerImpl keeps the cursor over the assignment's
// evaluation intervals during a run, answers the network model's questions
// about nodes and paths, and, when a run ends, reports convergence, offers
// to stop the remaining runs of a multi-run and writes the cost and path
// files, keeping numbered copies of them. CGGraphDynamicDataHandlerImpl
// answers network distances.

#include "platform/netmodel/dta_time_intervals_iterator.h"
#include "simdata/sim_data_handler.h"

#include <memory>
#include <string>
#include <vector>

class CNetworkBase;
class CNode;
class CQueueCounter;
struct TWeg;

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::simdata {

class CNodeSimData;

// Logged when every configured convergence condition holds.
inline constexpr const wchar_t* kConvergenceReachedText = L"Alle eingegebenen Konvergenzbedingungen sind erfüllt.";
inline constexpr const wchar_t* kCancelFurtherRunsText = L"Cancel further simulation runs?";
// Digits of the number in the name of a file copy.
inline constexpr uint32_t kFileCopyDigits = 3;

class CDynamicAssignmentSimDataHandlerImpl : public ISimDataHandler {
 public:
  explicit CDynamicAssignmentSimDataHandlerImpl(CNetwork& network);

  // The records of the assignment's demands; the cursor on the first
  // evaluation interval. Never fails.
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  // Releases the vehicle-type sets, then the demands' records.
  void ClearSimData() override;
  // Without the assignment or its demand nothing. Otherwise convergence (when
  // costs are stored and every configured condition holds: the message, and
  // before the last run of a multi-run the question whether to stop), then,
  // after a complete period only, the cost and path files with their copies.
  void FinishSimulation(bool periodCompleted) override;

  // Called at each evaluation-interval boundary of the run.
  void AdvanceEvaluationInterval() { interval_.Next(); }
  const CDTATimeIntervalsIterator& GetCurrentEvaluationInterval() const { return interval_; }

  // The vehicle a path made for one vehicle starts at; null for other paths.
  kernel::TFahrzeug* GetPathVehicle(const TWeg& path) const;
  // The mean travel time (s) this run measured on `path` for the vehicles
  // that started in evaluation interval `interval` (from 1); -1 when none
  // was measured, for an interval the path has no record of and for a path
  // without origin.
  double GetPathTravelTime(const TWeg& path, uint32_t interval) const;
  // The node's run-time record; null when it has none.
  CNodeSimData* GetNodeSimData(const CNode& node) const;
  // The internal queue counters of the node's record; null without record.
  std::vector<std::unique_ptr<CQueueCounter>>* GetNodeQueueCounters(const CNode& node) const;

 protected:
  // Whether at least one convergence condition is configured and all of
  // them hold for the run just finished.
  virtual bool AllConvergenceConditionsMet() const;

 private:
  void reportConvergence();
  // Copy number `number` of the path file and of the cost file, each when it exists.
  void copyFiles(uint32_t number) const;

  CNetwork& network_;
  CDTATimeIntervalsIterator interval_;
};

// Network distances for the network model.
class CGGraphDynamicDataHandlerImpl {
 public:
  explicit CGGraphDynamicDataHandlerImpl(const CNetworkBase& network) : network_(network) {}
  // The distance (m) along the network from `fromPosition` (m) on link
  // `fromLink` to `toPosition` on link `toLink`; -1 when there is no way.
  double Distance(uint32_t fromLink, double fromPosition, uint32_t toLink, double toPosition) const;

 private:
  const CNetworkBase& network_;
};

// The name of copy `number` of `fileName`: the number, of kFileCopyDigits
// digits, joined to the name before its extension.
std::wstring FileCopyName(const std::wstring& fileName, uint32_t number);

}  // namespace zolvan::simdata
