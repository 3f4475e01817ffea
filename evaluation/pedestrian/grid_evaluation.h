#pragma once
// The grid-based evaluation of pedestrian areas and ramps: density and
// speed per square cell over every level and ramp, smoothed over a
// neighbourhood of cells, for each evaluation period and as the worst value
// of all periods. At the end of every step inside the evaluation window the
// pedestrians are counted in their cells; at the end of each period the
// kernel-weighted counts become a density (pedestrians per m²) and the
// kernel-weighted speeds a mean speed (m/s) per cell.

#include "evaluation/pedestrian/grid.h"
#include "platform/netfoundation/event_listener.h"
#include "platform/netmodel/network_listener.h"
#include "simdata/sim_data_handler.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CLevel;
class CNetwork;
class CPedestrianRamp;

namespace zolvan::pedestrians {
class CPedestrianSimData;
}

namespace zolvan::evaluation {

// The kernel for a range of influence r (1 to 5; others are taken as the
// nearest): half-width c = r - 1 and the (2c + 1)² weights, row by row.
std::vector<double> GridKernel(uint32_t rangeOfInfluence, uint32_t& halfWidth);

class CPedestrianGridObserver : public CEventListener<CSimulationEvent> {
 public:
  explicit CPedestrianGridObserver(CNetwork& network);
  // Builds the kernel and one grid per level, then per ramp.
  void Init();
  // Kind 7: counts the step; other kinds are ignored.
  void HandleEvent(const CSimulationEvent& event) override;
  // Counts the pedestrians of the step (the body of the kind-7 event).
  void StepCompleted();

  CGrid* GetLevelGrid(uint32_t levelKey) const;
  CGrid* GetRampGrid(uint32_t rampKey) const;
  uint32_t GetPeriodLength() const { return periodLength_; }

 private:
  CNetwork& network_;
  int32_t fromTime_;
  int32_t toTime_;
  uint32_t stepCounter_ = 0;
  uint32_t periodLength_;  // time steps
  std::map<uint32_t, std::unique_ptr<CGrid>> levelGrids_;
  std::map<uint32_t, std::unique_ptr<CGrid>> rampGrids_;
  std::vector<double> kernel_;
  uint32_t halfWidth_ = 0;
  // The cells and speeds of the step's pedestrians, and the cells counted
  // in the step, kept for their storage.
  CGridCell* cellOf(const pedestrians::CPedestrianSimData& pedestrian) const;
  struct Placed {
    CGridCell* cell;
    double speed;
  };
  std::vector<Placed> cells_;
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
