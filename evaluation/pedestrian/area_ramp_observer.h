#pragma once
// Results of pedestrian areas (interval set 108) and ramps (set 109): the
// mean pedestrian density of each interval, averaged over the ends of its
// steps, and per pedestrian class a running mean of the speeds of the
// pedestrians on the object. CPedestrianAreaRampObserver<T> counts who is on
// which object from the enter and leave events, samples speeds once per
// pedestrian and step, and stores the density once per step through the
// simulation events. Nothing is written to a file; the values go to the
// result store (density in pedestrians per m², speed in km/h).

#include "evaluation/pedestrian/area_observer_base.h"
#include "evaluation/pedestrian/result_blocks.h"
#include "platform/netfoundation/event_listener.h"
#include "platform/netmodel/network_listener.h"
#include "simdata/sim_data_handler.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class CPedestrianArea;
class CPedestrianRamp;

namespace zolvan::evaluation {

// The record of a pedestrian on an area or ramp in the current interval.
struct CPedestrianEnteringAreaRampData {
  double speedSum = 0.0;  // km/h
  uint32_t samples = 0;
  // The number of the observer's counts of the object (its own business),
  // 0 for none.
  uint32_t objectTally = 0;
  // Adds the current speed of the record's pedestrian.
  void AddSample(const pedestrians::CPedestrianSimData& pedestrian);
  void Reset() {
    speedSum = 0.0;
    samples = 0;
  }
};

template <class T>
class CPedestrianAreaRampObserver
    : public CPedestrianAreaBasedMeasurementObserverBase<T, CPedestrianEnteringAreaRampData>,
      public CEventListener<CSimulationEvent> {
  using Base = CPedestrianAreaBasedMeasurementObserverBase<T, CPedestrianEnteringAreaRampData>;

 public:
  using SampleSlot = pedestrians::CPedestrianListenerBase::SampleSlot;
  explicit CPedestrianAreaRampObserver(CNetwork& network);
  ~CPedestrianAreaRampObserver() override;

  bool InitRun(unsigned run) override;
  void HandleEvent(const CSimulationEvent& event) override;
  // Adds the pedestrian's speed to its record on each object; the running
  // mean over the object's pedestrians in the commit.
  void BeginSampling(std::size_t chunks) override;
  bool SamplePedestrian(SampleSlot slot, const pedestrians::NetObjectSet& objects,
                        pedestrians::CPedestrianSimData& pedestrian) override;
  void CommitSamples(SampleSlot slot, pedestrians::CPedestrianSimData& pedestrian) override;
  bool CommitsFromItsLists() const override { return true; }
  void CommitSamplesBefore(uint32_t upTo) override;
  void StepEventsEnd() override;
  bool GathersResultsOnly() const override { return true; }
  void PedestrianChangesNetObjects(pedestrians::CPedestrianSimData& pedestrian,
                                   const pedestrians::NetObjectSet& entered,
                                   const pedestrians::NetObjectSet& left) override;

  uint32_t GetOccupancy(const T& object) const;
  // Size (m²) of an object for the density: an area's walkable ground, a
  // ramp's polygon; 0 outside a run.
  static double SizeOf(const T& object);

 private:
  void storeIntervalValues(bool intervalEnded);
  uint32_t intervalAt(double time) const;

  double previousStepTime_ = 0.0;
  uint32_t currentInterval_ = 0;
  uint32_t run_ = 0;
  std::map<const T*, uint32_t> occupancy_;
  std::map<const T*, double> densitySums_;
  uint32_t stepCount_ = 0;
  // Per object the pedestrians on it by class (places of classes_.All())
  // and its speed results of the current interval; made when somebody
  // first enters it, and kept where it is.
  struct Tally {
    const T* object = nullptr;
    uint32_t number = 0;  // 1 + its place in tallyList_
    std::vector<uint32_t> counts;
    std::vector<CResultBlocks::Block*> speeds;
    uint64_t speedsOf = 0;  // the generation of speedSlots_ they belong to
  };
  Tally& tallyOf(const T& object);
  CResultBlocks::Block& speedSlot(Tally& tally, uint32_t classIndex);
  std::map<const T*, Tally> tallies_;
  std::vector<Tally*> tallyList_;  // by number - 1
  // A pedestrian's mean speed on an object (km/h), the object's tally by
  // number and the pedestrian's classes (places of classes_.All()) by their
  // list's number, for the commit.
  struct SpeedSample {
    double meanKmh = 0.0;
    uint32_t tally = 0;
    uint32_t classes = 0;
  };
  pedestrians::CSampleLists<SpeedSample> speeds_;
  // Adds a kept sample to its object's running mean speeds.
  void commit(const SpeedSample& sample);
  // A running mean while the samples before the next event go into it
  // (CommitSamplesBefore), by tally and class place; its block is null
  // when it is not taken.
  struct RunningMean {
    CResultBlocks::Block* block = nullptr;
    double value = 0.0;
    bool present = false;
  };
  std::vector<RunningMean> runningMeans_;
  std::vector<RunningMean*> meansTaken_;
  CPedestrianTypeClasses classes_;
  // The speeds of the current interval, written to the store after the
  // step's events (or at once outside a step).
  CResultBlocks speedSlots_;
  bool sampling_ = false;
};

using CPedestrianAreaObserver = CPedestrianAreaRampObserver<CPedestrianArea>;
using CPedestrianRampObserver = CPedestrianAreaRampObserver<CPedestrianRamp>;

class CPedestrianAreaRampEvaluationSimDataHandlerImpl : public ISimDataHandler {
 public:
  // Area results are on and the network has an area or a ramp.
  static bool IsNeeded(const CNetwork& network);

  explicit CPedestrianAreaRampEvaluationSimDataHandlerImpl(CNetwork& network) : network_(network) {}
  bool InitSimData(unsigned run, CProgress& progress, ZMessaging::MessageContext& context) override;
  void ClearSimData() override;
  CPedestrianAreaObserver* GetAreaObserver() const { return areas_.get(); }
  CPedestrianRampObserver* GetRampObserver() const { return ramps_.get(); }

 private:
  CNetwork& network_;
  std::unique_ptr<CPedestrianAreaObserver> areas_;
  std::unique_ptr<CPedestrianRampObserver> ramps_;
};

}  // namespace zolvan::evaluation
