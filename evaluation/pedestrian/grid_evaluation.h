#pragma once
// The grid-based evaluation of pedestrian areas and ramps: density and
// speed per square cell over every level and ramp, smoothed over a
// neighbourhood of cells, for each evaluation period and as the worst value
// of all periods. At the end of every step inside the evaluation window the
// pedestrians are counted in their cells; at the end of each period the
// kernel-weighted counts become a density (pedestrians per m²) and the
// kernel-weighted speeds a mean speed (m/s) per cell.

#include "evaluation/pedestrian/grid.h"
#include "pedestrians/pedestrian_listener.h"
#include "platform/netfoundation/event_listener.h"
#include "platform/netmodel/network_listener.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <vector>

class CLevel;
class CNetwork;
class CPedestrianRamp;

namespace zolvan::pedestrians {
class CPedestrianSimData;
class PedestriansByNumber;
}

namespace zolvan::evaluation {

// The kernel for a range of influence r (1 to 5; others are taken as the
// nearest): half-width c = r - 1 and the (2c + 1)² weights, row by row.
std::vector<double> GridKernel(uint32_t rangeOfInfluence, uint32_t& halfWidth);

// Each pedestrian's cell and speed are taken where the pedestrian step
// has its record at hand: as a pedestrian listener it samples those the
// step moves alongside one another (on many threads; it never asks for a
// commit), and at the step's end it looks up only the others.
class CPedestrianGridObserver : public CEventListener<CSimulationEvent>, public pedestrians::CPedestrianListenerBase {
 public:
  explicit CPedestrianGridObserver(CNetwork& network);
  // Builds the kernel and one grid per level, then per ramp.
  void Init();
  // Kind 7: counts the step; kind 6 drops samples left from an earlier
  // step; other kinds are ignored.
  void HandleEvent(const CSimulationEvent& event) override;
  // Counts the pedestrians of the step in their cells, once per step: what
  // StepCompleted does first when nobody did it before. It reads only the
  // pedestrians and writes only the observer's own data, so it may run
  // beside the step's closing on another thread.
  void SumStep();
  // Counts the pedestrians of the step (the body of the kind-7 event).
  void StepCompleted();

  // The step's sampling: keeps the pedestrian's number, cell and speed at
  // its index in the step.
  void BeginSampling(std::size_t chunks) override;
  bool SamplePedestrian(SampleSlot slot, const pedestrians::NetObjectSet& objects,
                        pedestrians::CPedestrianSimData& pedestrian) override;

  CGrid* GetLevelGrid(uint32_t levelKey) const;
  CGrid* GetRampGrid(uint32_t rampKey) const;
  uint32_t GetPeriodLength() const { return periodLength_; }

 private:
  CNetwork& network_;
  int32_t fromTime_;
  int32_t toTime_;
  uint32_t stepCounter_ = 0;
  uint32_t periodLength_;  // time steps
  // Every grid, the levels' first; the levels' and ramps' places in it by
  // their keys.
  std::vector<std::unique_ptr<CGrid>> grids_;
  std::map<uint32_t, uint32_t> levelGrids_;
  std::map<uint32_t, uint32_t> rampGrids_;
  std::vector<double> kernel_;
  uint32_t halfWidth_ = 0;
  static constexpr uint32_t kNoGrid = std::numeric_limits<uint32_t>::max();
  // The place of the pedestrian's grid and the number of its cell there,
  // false when it stands on none; then its cell (null without walkable
  // ground).
  bool placeOf(const pedestrians::CPedestrianSimData& pedestrian, uint32_t& grid, uint32_t& cell) const;
  CGridCell* cellOf(const pedestrians::CPedestrianSimData& pedestrian) const;
  // The step's counts: from the samples where there are any, else the
  // pedestrian's cell looked up.
  void addStep(const pedestrians::PedestriansByNumber& everybody);
  void dropStepSums();
  [[gnu::always_inline]] void add(CGridCell* cell, double speed) {
    if (cell->stepCount == 0) touched_.push_back(cell);
    ++cell->stepCount;
    cell->stepSpeedSum += speed;
  }
  // A pedestrian's sample, at its index in the step; valid only when its
  // round is that of the step's sampling. Its cell by the grid's place and
  // the cell's number, which the sample finds without reading the grid's
  // arrays: the pass in order asks for those ahead.
  struct Sample {
    uint32_t number = 0;
    uint32_t round = 0;
    uint32_t grid = kNoGrid;
    uint32_t cell = 0;
    double speed = 0.0;  // m/s
  };
  std::vector<Sample> samples_;
  std::size_t sampledCount_ = 0;  // the step's pedestrians when it began sampling
  uint32_t round_ = 0;            // of the last sampling; 0 is never one
  bool sampling_ = false;         // the step's sampling runs inside the window
  bool sampled_ = false;          // this step's samples are there to be taken
  bool summed_ = false;           // SumStep ran in this step
  // The cells counted in the step, kept for its storage.
  std::vector<CGridCell*> touched_;
};

class CPedestrianAreaRampGridEvaluationSimDataHandlerImpl : public ISimDataHandler {
 public:
  // Area results with grid data are on and the network has an area or a ramp.
  static bool IsNeeded(const CNetwork& network);

  explicit CPedestrianAreaRampGridEvaluationSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override { observer_.reset(); }

  // Null without a run or a grid for the object.
  IPedestrianAreaRampGrid* GetLevelGrid(const CLevel& level) const;
  IPedestrianAreaRampGrid* GetRampGrid(const CPedestrianRamp& ramp) const;
  CPedestrianGridObserver* GetObserver() const { return observer_.get(); }

 private:
  CNetwork& network_;
  std::unique_ptr<CPedestrianGridObserver> observer_;
};

// The grid handler of the network's running simulation, or null.
CPedestrianAreaRampGridEvaluationSimDataHandlerImpl* GetGridHandler(const CNetwork& network);

}  // namespace zolvan::evaluation
