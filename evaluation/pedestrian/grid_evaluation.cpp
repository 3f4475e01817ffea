#include "evaluation/pedestrian/grid_evaluation.h"

#include "evaluation/pedestrian/area_observer_base.h"
#include "kernel/step/parallel.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/level_handler.h"
#include "pedestrians/partition.h"
#include "pedestrians/pedestrian_handler.h"
#include "pedestrians/pedestrian_run.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/pedestrians.h"
#include "pedestrians/ramp_sim_data.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/simulation.h"
#include "simdata/network_sim_data_handler.h"

#include <algorithm>
#include <cmath>

namespace zolvan::evaluation {

std::vector<double> GridKernel(uint32_t rangeOfInfluence, uint32_t& halfWidth) {
  // Rounded discs of radius r - 1 cells, as rows of 0/1 weights.
  static const std::vector<std::vector<const char*>> kRows = {
      {"1"},
      {"111", "111", "111"},
      {"01110", "11111", "11111", "11111", "01110"},
      {"0011100", "0111110", "1111111", "1111111", "1111111", "0111110", "0011100"},
      {"000111000", "011111110", "011111110", "111111111", "111111111", "111111111", "011111110", "011111110",
       "000111000"},
  };
  const uint32_t r = std::clamp<uint32_t>(rangeOfInfluence, 1, static_cast<uint32_t>(kRows.size()));
  halfWidth = r - 1;
  std::vector<double> weights;
  for (const char* row : kRows[r - 1])
    for (const char* w = row; *w; ++w) weights.push_back(*w == '1' ? 1.0 : 0.0);
  return weights;
}

CPedestrianGridObserver::CPedestrianGridObserver(CNetwork& network)
    : network_(network),
      fromTime_(network.GetEvaluation().pedAreaResFromTime),
      toTime_(network.GetEvaluation().pedAreaResToTime),
      periodLength_(static_cast<uint32_t>(std::max<int32_t>(network.GetEvaluation().pedAreaResInterval, 1)) *
                    std::max<uint32_t>(network.GetSimulation().simRes, 1)) {
  CSimulationEvents::RegisterHandler(this);
}

void CPedestrianGridObserver::Init() {
  const CEvaluation& evaluation = network_.GetEvaluation();
  kernel_ = GridKernel(static_cast<uint32_t>(std::lround(evaluation.pedAreaRangeOfInfluence)), halfWidth_);
  const double cellSize = evaluation.pedAreaCellSize;
  if (!(cellSize > 0.0)) return;
  for (const CLevel& level : network_.GetManager<CLevel>()) {
    const pedestrians::CLevelSimData* record = pedestrians::CLevelSimDataHandlerImpl::Record(level);
    if (!record) continue;
    std::vector<const ZUtils::CLEDAGeometry*> geometries;
    for (const auto& partition : record->GetPartitions())
      if (partition && partition->GetGeometry()) geometries.push_back(partition->GetGeometry());
    levelGrids_[level.GetNo()] = std::make_unique<CGrid>(geometries, cellSize, kernel_, halfWidth_);
  }
  for (const CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>()) {
    pedestrians::CPedestrianRampSimData* record = pedestrians::CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp);
    if (!record || !record->GetPartition().GetGeometry()) continue;
    rampGrids_[ramp.GetNo()] =
        std::make_unique<CGrid>(std::vector<const ZUtils::CLEDAGeometry*>{record->GetPartition().GetGeometry()},
                                cellSize, kernel_, halfWidth_);
  }
}

CGrid* CPedestrianGridObserver::GetLevelGrid(uint32_t levelKey) const {
  auto it = levelGrids_.find(levelKey);
  return it == levelGrids_.end() ? nullptr : it->second.get();
}

CGrid* CPedestrianGridObserver::GetRampGrid(uint32_t rampKey) const {
  auto it = rampGrids_.find(rampKey);
  return it == rampGrids_.end() ? nullptr : it->second.get();
}

void CPedestrianGridObserver::HandleEvent(const CSimulationEvent& event) {
  if (event.network == &network_ && event.kind == CSimulationEvent::SimulationStepCompleted) StepCompleted();
}

CGridCell* CPedestrianGridObserver::cellOf(const pedestrians::CPedestrianSimData& pedestrian) const {
  const CNetObjectRef& element = pedestrian.GetWalkingObject();
  if (!element.IsValid()) return nullptr;
  CGrid* grid = nullptr;
  if (const CPedestrianRamp* ramp = element.Get<CPedestrianRamp>()) {
    grid = GetRampGrid(ramp->GetNo());
  } else if (const CLevel* level = pedestrian.GetCurrentLevel()) {
    grid = GetLevelGrid(level->GetNo());
  }
  return grid ? grid->GetCellAt(pedestrian.GetPosition()) : nullptr;
}

void CPedestrianGridObserver::StepCompleted() {
  if (!IsInEvaluationWindow(fromTime_, toTime_)) return;
  // The cells and speeds on all threads; the sums in the order of the
  // pedestrians, so that they do not depend on the thread count. The speed
  // is read beside the cell, while the record is at hand: the ordered pass
  // then reads one flat array instead of every record a second time.
  const pedestrians::CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(network_);
  static const std::vector<pedestrians::CPedestrianSimData*> kNobody;
  const std::vector<pedestrians::CPedestrianSimData*>& all = handler ? handler->GetPedestriansInOrder() : kNobody;
  cells_.resize(all.size());
  constexpr std::size_t kPedestriansPerTask = 256;
  kernel::ForEachIndexParallel("CPedestrianGridObserver::StepCompleted", all.size(), kPedestriansPerTask,
                               [&](std::size_t i) {
                                 // Records lie far apart: ask for those a few
                                 // places ahead while this one is looked up.
                                 constexpr std::size_t kAhead = 8;
                                 if (i + kAhead < all.size()) {
                                   const pedestrians::CPedestrianSimData& next = *all[i + kAhead];
                                   next.PrefetchMoveChoice();
                                   __builtin_prefetch(&next.GetWalkingObject());
                                 }
                                 const pedestrians::CPedestrianSimData& p = *all[i];
                                 CGridCell* cell = cellOf(p);
                                 cells_[i] = Placed{cell, cell ? p.GetSpeed() : 0.0};
                               });
  for (const Placed& placed : cells_)
    if (CGridCell* cell = placed.cell) {
      if (cell->stepCount == 0) touched_.push_back(cell);
      ++cell->stepCount;
      cell->stepSpeedSum += placed.speed;
    }
  // Cells nobody stood on add nothing: their step values are 0 (and speeds
  // are never negative, so no sum holds -0).
  for (CGridCell* cell : touched_) {
    cell->periodCount += cell->stepCount;
    cell->periodSpeedSum += cell->stepSpeedSum;
    cell->stepCount = 0;
    cell->stepSpeedSum = 0.0;
  }
  touched_.clear();
  ++stepCounter_;
  if (stepCounter_ % periodLength_ == 0) {
    for (auto* grids : {&levelGrids_, &rampGrids_})
      for (auto& [key, grid] : *grids) grid->EndPeriod(stepCounter_);
    stepCounter_ = 0;
  }
}

bool CPedestrianAreaRampGridEvaluationSimDataHandlerImpl::IsNeeded(const CNetwork& network) {
  const CEvaluation& evaluation = network.GetEvaluation();
  return evaluation.GetPedestrianAreaResultsCollectData() && evaluation.GetPedestrianAreaResultsCollectGridData() &&
         (!network.GetManager<CPedestrianArea>().IsEmpty() || !network.GetManager<CPedestrianRamp>().IsEmpty());
}

bool CPedestrianAreaRampGridEvaluationSimDataHandlerImpl::InitSimData(unsigned, CProgress&,
                                                                      ZMessaging::MessageContext&) {
  observer_ = std::make_unique<CPedestrianGridObserver>(network_);
  observer_->Init();
  return true;
}

IPedestrianAreaRampGrid* CPedestrianAreaRampGridEvaluationSimDataHandlerImpl::GetLevelGrid(const CLevel& level) const {
  return observer_ ? observer_->GetLevelGrid(level.GetNo()) : nullptr;
}

IPedestrianAreaRampGrid* CPedestrianAreaRampGridEvaluationSimDataHandlerImpl::GetRampGrid(
    const CPedestrianRamp& ramp) const {
  return observer_ ? observer_->GetRampGrid(ramp.GetNo()) : nullptr;
}

CPedestrianAreaRampGridEvaluationSimDataHandlerImpl* GetGridHandler(const CNetwork& network) {
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  if (!registry) return nullptr;
  for (ISimDataHandler* handler : registry->GetHandlers())
    if (auto* grid = dynamic_cast<CPedestrianAreaRampGridEvaluationSimDataHandlerImpl*>(handler)) return grid;
  return nullptr;
}

}  // namespace zolvan::evaluation
