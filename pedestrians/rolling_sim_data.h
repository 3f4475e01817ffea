#pragma once
// CPedestrianRollingSimData: what an escalator or moving walkway does with
// its pedestrians. A pedestrian who reaches the entry waits there (queued,
// standing still in the ramp's model) until the step at the entry has room
// for it across the band: standing pedestrians keep to their side, walkers
// take the lane they arrive in. Once on, the band carries it by its speed
// each step (walkers also walk), and it leaves when it has travelled the
// band's length.

#include "pedestrians/pedestrian_listener.h"
#include "platform/netmodel/world_point.h"

#include <list>
#include <map>
#include <utility>

class CPedestrianRamp;

namespace zolvan::pedestrians {

class CPedestrianRampSimData;

class CPedestrianRollingSimData : public CPedestrianListenerBase {
 public:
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
  bool tryBoard(const Waiting& entry);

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
};

}  // namespace zolvan::pedestrians
