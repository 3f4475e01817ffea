#pragma once
// CPedestrianRollingSimData: what an escalator or moving walkway does with
// its pedestrians. A pedestrian who reaches the entry before the moving band
// waits there (queued, standing still in the ramp's model) until the step at
// the entry has room for it across the band: standing pedestrians keep to
// their side, walkers take the lane they arrive in. One who is on the band
// already when it reaches the entry boards the step it stands on at once.
// Boarding never sets anyone back along the band and never places two
// closer than the boarding clearance. Once on, the band carries it by its
// speed each step (walkers also walk), and it leaves when it has travelled
// the band's length. It never carries anyone into someone standing in the
// way (at a crowded exit): then it holds him where he is.

#include "pedestrians/pedestrian_listener.h"
#include "platform/netmodel/world_point.h"

#include <list>
#include <map>
#include <utility>
#include <vector>

class CPedestrianRamp;

namespace zolvan::pedestrians {

class CPedestrianRampSimData;

class CPedestrianRollingSimData : public CPedestrianListenerBase {
 public:
  // No two pedestrians of a band closer than this (m, centres): the
  // pedestrian model's minimum distance with a margin.
  static constexpr double kBoardingClearanceM = 0.25;

  CPedestrianRollingSimData(CPedestrianRamp& ramp, CPedestrianRampSimData& rampData, const CWorldPoint& entryLeft,
                            const CWorldPoint& entryRight);
  ~CPedestrianRollingSimData() override;

  CPedestrianRamp& GetRamp() const { return ramp_; }
  // Walks (rather than stands) on this band: its type may walk here and
  // its escalator quantile is not above the ramp's walking share.
  bool IsPedestrianWalking(const CPedestrianSimData& pedestrian) const;
  void QueuePedestrian(CPedestrianSimData& pedestrian);
  bool IsPedestrianWaiting(const CPedestrianSimData& pedestrian) const;
  void UpdateSteps();
  void BoardWaitingPedestrians();
  // Carries it one step; true once it has travelled the band's length.
  bool CarryPedestrian(CPedestrianSimData& pedestrian);
  bool IsCarryingPedestrian(const CPedestrianSimData& pedestrian) const { return walkers_.count(&pedestrian) > 0; }
  bool IsOnBand(const CPedestrianSimData& pedestrian) const { return carried_.count(&pedestrian) > 0; }
  void RemovePedestrian(CPedestrianSimData& pedestrian);
  double GetLastGoing() const { return lastGoing_; }
  double GetEntryPhase() const;
  double GetStepRise() const;
  // Where the steps stand at the current simulation second (m, 0 to the
  // step depth).
  double GetCurrentGoing() const;

  void PedestrianGetsDeleted(CPedestrianSimData& pedestrian) override { RemovePedestrian(pedestrian); }

 private:
  struct Waiting {
    CPedestrianSimData* pedestrian;
    CWorldPoint target;
    double from, to;  // m across the band from entry-left
    bool standing;
  };
  // How far a position lies past the line where the moving band begins, m.
  double alongBand(const CWorldPoint& position) const;
  bool clearOfOthers(const CPedestrianSimData& pedestrian, const CWorldPoint& at) const;
  bool board(const Waiting& entry, bool onBand);

  CPedestrianRamp& ramp_;
  CPedestrianRampSimData& rampData_;
  std::map<const CPedestrianSimData*, double> carried_;
  std::map<const CPedestrianSimData*, double> walkers_;
  CWorldPoint entryLeft_;
  CWorldPoint entryRight_;
  double lastGoing_ = 0.0;
  double stepDistance_ = 1.0;
  std::map<const CPedestrianSimData*, std::pair<double, double>> occupied_;
  std::list<Waiting> waiting_;
  std::vector<const CPedestrianSimData*> nearby_;  // near the band at the step's start
};

}  // namespace zolvan::pedestrians
