#include "evaluation/pedestrian/grid_evaluation.h"

#include "evaluation/pedestrian/area_observer_base.h"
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
    : CPedestrianListenerBase(network),
      network_(network),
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
    levelGrids_[level.GetNo()] = static_cast<uint32_t>(grids_.size());
    grids_.push_back(std::make_unique<CGrid>(geometries, cellSize, kernel_, halfWidth_));
  }
  for (const CPedestrianRamp& ramp : network_.GetManager<CPedestrianRamp>()) {
    pedestrians::CPedestrianRampSimData* record = pedestrians::CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp);
    if (!record || !record->GetPartition().GetGeometry()) continue;
    rampGrids_[ramp.GetNo()] = static_cast<uint32_t>(grids_.size());
    grids_.push_back(
        std::make_unique<CGrid>(std::vector<const ZUtils::CLEDAGeometry*>{record->GetPartition().GetGeometry()},
                                cellSize, kernel_, halfWidth_));
  }
}

CGrid* CPedestrianGridObserver::GetLevelGrid(uint32_t levelKey) const {
  auto it = levelGrids_.find(levelKey);
  return it == levelGrids_.end() ? nullptr : grids_[it->second].get();
}

CGrid* CPedestrianGridObserver::GetRampGrid(uint32_t rampKey) const {
  auto it = rampGrids_.find(rampKey);
  return it == rampGrids_.end() ? nullptr : grids_[it->second].get();
}

void CPedestrianGridObserver::HandleEvent(const CSimulationEvent& event) {
  if (event.network != &network_) return;
  if (event.kind == CSimulationEvent::SimulationStepInitialized) {
    sampled_ = false;
    dropStepSums();
  }
  if (event.kind == CSimulationEvent::SimulationStepCompleted) StepCompleted();
}

bool CPedestrianGridObserver::placeOf(const pedestrians::CPedestrianSimData& pedestrian, uint32_t& grid,
                                      uint32_t& cell) const {
  const CNetObjectRef& element = pedestrian.GetWalkingObject();
  if (!element.IsValid()) return false;
  const std::map<uint32_t, uint32_t>::const_iterator none = levelGrids_.end();
  std::map<uint32_t, uint32_t>::const_iterator it = none;
  if (const CPedestrianRamp* ramp = element.Get<CPedestrianRamp>()) {
    const auto found = rampGrids_.find(ramp->GetNo());
    if (found == rampGrids_.end()) return false;
    it = found;
  } else if (const CLevel* level = pedestrian.GetCurrentLevel()) {
    it = levelGrids_.find(level->GetNo());
  }
  if (it == none) return false;
  grid = it->second;
  return grids_[grid]->CellNumberAt(pedestrian.GetPosition(), cell);
}

CGridCell* CPedestrianGridObserver::cellOf(const pedestrians::CPedestrianSimData& pedestrian) const {
  uint32_t grid = 0, cell = 0;
  return placeOf(pedestrian, grid, cell) ? grids_[grid]->GetCellByNumber(cell) : nullptr;
}

// Why a sample still holds at the step's end. The step samples a
// pedestrian only once it is done with it: the pedestrian moved alongside
// the others, stands on the objects it stood on, has not arrived and takes
// no decision, and its elevation is set; the step does not move it again.
// Nothing later in the step writes what the cell and speed are made of
// (position in the plane, speed, walking object, and the route vertex and
// transit phase that give the level) for such a pedestrian: the moves in
// order, route following and walking objects change only the pedestrian
// moved; escalators move only those on or queued at them, transit only
// passengers (neither moves alongside others); the listeners' commits and
// events and the model instances' advance do not write pedestrians; the
// vehicles only note priority rules a pedestrian waits at. Whoever the step
// did not sample (moved in order, created or sampled outside the step's
// own pass) is looked up here, as is everybody in a step without sampling.
// A pedestrian deleted after its sample is no longer in the list, and a
// record created in its place (an address can be reused) has a number of
// its own: the samples are matched by number, never by record.
void CPedestrianGridObserver::BeginSampling(std::size_t) {
  sampling_ = IsInEvaluationWindow(fromTime_, toTime_);
  sampled_ = sampling_;
  if (!sampling_) return;
  if (++round_ == 0) {
    for (Sample& sample : samples_) sample.round = 0;
    round_ = 1;
  }
  const pedestrians::CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(network_);
  // The step's indices run over the pedestrians it listed, with no gap.
  sampledCount_ = handler ? handler->GetPedestrianCount() : 0;
  if (samples_.size() < sampledCount_) samples_.resize(sampledCount_);
}

bool CPedestrianGridObserver::SamplePedestrian(SampleSlot slot, const pedestrians::NetObjectSet&,
                                               pedestrians::CPedestrianSimData& pedestrian) {
  if (!sampling_ || slot.IsNow() || slot.index >= sampledCount_) return false;
  Sample& sample = samples_[slot.index];
  sample.number = pedestrian.GetNumber();
  sample.round = round_;
  if (placeOf(pedestrian, sample.grid, sample.cell)) {
    sample.speed = pedestrian.GetSpeed();
  } else {
    sample.grid = kNoGrid;
    sample.speed = 0.0;
  }
  return false;
}

void CPedestrianGridObserver::SumStep() {
  if (summed_) return;
  summed_ = true;
  if (!IsInEvaluationWindow(fromTime_, toTime_)) return;
  if (!sampled_) sampledCount_ = 0;
  if (const pedestrians::CPedestrianSimDataHandlerImpl* handler = pedestrians::GetPedestrianHandler(network_))
    addStep(handler->GetPedestrians());
}

// A step that did not complete (its run was aborted) leaves its sums out.
void CPedestrianGridObserver::dropStepSums() {
  summed_ = false;
  for (CGridCell* cell : touched_) {
    cell->stepCount = 0;
    cell->stepSpeedSum = 0.0;
  }
  touched_.clear();
}

void CPedestrianGridObserver::StepCompleted() {
  SumStep();
  summed_ = false;
  sampled_ = false;
  sampling_ = false;
  if (!IsInEvaluationWindow(fromTime_, toTime_)) return;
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
    for (const std::unique_ptr<CGrid>& grid : grids_) grid->EndPeriod(stepCounter_);
    stepCounter_ = 0;
  }
}

// The sums in the order of the pedestrians' numbers, so that they do not
// depend on the thread count. The step's samples lie at the step's indices,
// which ran by ascending number too: one walk over both finds every
// pedestrian's sample (the samples of other rounds are passed over).
void CPedestrianGridObserver::addStep(const pedestrians::PedestriansByNumber& everybody) {
  const Sample* const end = samples_.data() + sampledCount_;
  // Whether the pedestrian of `number` has a sample, the cursor moved past
  // those of lower numbers (and past its own when it has one).
  auto takeSample = [&](const Sample*& at, uint32_t number) -> const Sample* {
    while (at != end && (at->round != round_ || at->number < number)) ++at;
    return at != end && at->number == number ? at++ : nullptr;
  };
  // What lies far apart is asked for ahead, a second walk a few
  // pedestrians in front of the first: the place of a sample's cell, or
  // the record of a pedestrian to be looked up; the cells themselves a few
  // samples ahead, once their places are there.
  constexpr std::size_t kAhead = 32;
  constexpr std::ptrdiff_t kCellAhead = 16;
  const Sample* sample = samples_.data();
  const Sample* sampleAhead = samples_.data();
  auto ahead = everybody.begin();
  for (std::size_t n = 0; n < kAhead && ahead != everybody.end(); ++n) ++ahead;
  for (const auto& [number, pedestrian] : everybody) {
    if (ahead != everybody.end()) {
      const auto [numberAhead, pedestrianAhead] = *ahead;
      if (const Sample* s = takeSample(sampleAhead, numberAhead)) {
        if (s->grid != kNoGrid) grids_[s->grid]->PrefetchPlace(s->cell);
      } else {
        pedestrianAhead->PrefetchMoveChoice();
        __builtin_prefetch(&pedestrianAhead->GetWalkingObject());
      }
      ++ahead;
    }
    if (sampleAhead - sample > kCellAhead && sample[kCellAhead].round == round_ && sample[kCellAhead].grid != kNoGrid)
      grids_[sample[kCellAhead].grid]->PrefetchCell(sample[kCellAhead].cell);
    if (const Sample* s = takeSample(sample, number)) {
      if (s->grid != kNoGrid)
        if (CGridCell* cell = grids_[s->grid]->GetCellByNumber(s->cell)) add(cell, s->speed);
    } else if (CGridCell* cell = cellOf(*pedestrian)) {
      add(cell, pedestrian->GetSpeed());
    }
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
