#pragma once
// Results of measurement areas per evaluation interval (set 110) and
// pedestrian class: how many pedestrians were inside (minimum, maximum,
// average), how many walked out and how many were removed inside, when they
// entered and left, how long they stayed, how far they walked, their delays
// and gains, speeds, orientations and positions, and the pedestrian density
// of the area. CPedestrianAreaMeasurementObserver keeps an open record per
// pedestrian and measurement area, running sums per area and class, and
// samples once per time step through the simulation events. Results go to
// the result store, in km/h, s, m, world coordinates and pedestrians per m²,
// unconverted.

#include "evaluation/pedestrian/area_observer_base.h"
#include "evaluation/pedestrian/result_blocks.h"
#include "evaluation/pedestrian/section_occupancy.h"
#include "platform/netfoundation/event_listener.h"
#include "platform/netmodel/network_listener.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class CPedestrianAreaMeasurement;

namespace zolvan::evaluation {

class CPedestrianMeasurementAreaSimDataHandlerImpl;

// The open record of a pedestrian in a measurement area.
struct CAreaMeasurementEnteringData {
  double enteringTime = 0.0;      // simulation s
  double timeDelayAtEntry = 0.0;  // s
  double timeGainAtEntry = 0.0;   // s
  double distanceAtEntry = 0.0;   // m
};

// Running sums of one measurement area and one pedestrian class.
struct CAreaMeasurementClassRecord {
  uint32_t pedestriansInside = 0;
  uint32_t sumOfCounts = 0;
  uint32_t sampledSteps = 0;
  uint32_t entered = 0;
  uint32_t walkedOut = 0;
  uint32_t leftWhileBoarding = 0;
  uint32_t left = 0;
  double sumOfEnteringTimes = 0.0;
  double sumOfDelays = 0.0;
  double sumOfDistances = 0.0;
  double sumOfLeavingTimes = 0.0;
  double sumOfDwellTimes = 0.0;
  double sumOfTimeGains = 0.0;
  uint32_t samples = 0;
  double sumOfDensities = 0.0;
};

class CPedestrianAreaMeasurementObserver
    : public CPedestrianAreaBasedMeasurementObserverBase<CPedestrianAreaMeasurement, CAreaMeasurementEnteringData>,
      public CEventListener<CSimulationEvent> {
 public:
  CPedestrianAreaMeasurementObserver(CNetwork& network, const CPedestrianMeasurementAreaSimDataHandlerImpl& handler,
                                     CSectionOccupancy::AreaFunction area = ComputeSectionWalkableArea);
  ~CPedestrianAreaMeasurementObserver() override;

  // Looks up the current interval; always true.
  bool InitRun(unsigned run) override;
  // Kind 6 samples the step and starts intervals, kind 8 closes the last.
  void HandleEvent(const CSimulationEvent& event) override;

  // Notes the measurement areas whose record the pedestrian has; the
  // commit adds its values to their results (means and extremes over all
  // samples, in order).
  void BeginSampling(std::size_t chunks) override;
  bool SamplePedestrian(SampleSlot slot, const pedestrians::NetObjectSet& objects,
                        pedestrians::CPedestrianSimData& pedestrian) override;
  void CommitSamples(SampleSlot slot, pedestrians::CPedestrianSimData& pedestrian) override;
  void StepEventsEnd() override;
  bool GathersResultsOnly() const override { return true; }
  void PedestrianChangesNetObjects(pedestrians::CPedestrianSimData& pedestrian,
                                   const pedestrians::NetObjectSet& entered,
                                   const pedestrians::NetObjectSet& left) override;
  void PedestrianGetsDeleted(pedestrians::CPedestrianSimData& pedestrian) override;

  // Null before the first sample of the pair.
  const CAreaMeasurementClassRecord* FindClassRecord(uint32_t pedestrianClass,
                                                     const CPedestrianAreaMeasurement& measurement) const;

 private:
  using Measurements = boost::container::small_vector<const CPedestrianAreaMeasurement*, 4>;
  enum class Attr : std::size_t;
  // Flushes the result slots on its way out unless a step's events go on.
  struct FlushAfter {
    explicit FlushAfter(CPedestrianAreaMeasurementObserver& o) : observer(o) {}
    ~FlushAfter() {
      if (!observer.sampling_) observer.slots_.Flush();
    }
    CPedestrianAreaMeasurementObserver& observer;
  };

  void stepInitialised();
  void startInterval();
  void sampleStep(bool reset);
  void samplePedestrian(const pedestrians::CPedestrianSimData& pedestrian, const CPedestrianAreaMeasurement& m,
                        double desiredKmh);
  void recordEntering(const pedestrians::CPedestrianSimData& pedestrian, const CPedestrianAreaMeasurement& m,
                      const CAreaMeasurementEnteringData& record);
  void recordLeaving(const pedestrians::CPedestrianSimData& pedestrian, const CPedestrianAreaMeasurement& m,
                     const CAreaMeasurementEnteringData& record);
  void recordDestination(const pedestrians::CPedestrianSimData& pedestrian, const CPedestrianAreaMeasurement& m);
  // The measurement areas of the sections among `objects`, each once, by number.
  Measurements measurementsOf(const pedestrians::NetObjectSet& objects) const;
  CAreaMeasurementClassRecord& classRecord(uint32_t pedestrianClass, const CPedestrianAreaMeasurement& m);
  const std::vector<uint32_t>& allClasses() const { return allClasses_; }
  const std::vector<uint32_t>& classesOf(const pedestrians::CPedestrianSimData& pedestrian) const;
  uint32_t intervalAt(double time) const;
  bool writing() const { return currentInterval_ != 0 && WindowTest(); }

  // Result slots of the current interval.
  CResultBlocks::Block& slots(const CPedestrianAreaMeasurement& m, uint32_t pedestrianClass);
  std::optional<double> find(const CPedestrianAreaMeasurement& m, uint32_t pedestrianClass, Attr attribute);
  void set(const CPedestrianAreaMeasurement& m, uint32_t pedestrianClass, Attr attribute, double value);
  void combineMin(const CPedestrianAreaMeasurement& m, uint32_t c, Attr attribute, double value);
  void combineMax(const CPedestrianAreaMeasurement& m, uint32_t c, Attr attribute, double value);
  // Taken for every class of every pedestrian sampled: kept here, where
  // they are inlined.
  static void combineMin(CResultBlocks::Block& block, Attr attribute, double value) {
    const auto a = static_cast<std::size_t>(attribute);
    const std::optional<double> old = block.Find(a);
    block.Set(a, old ? std::min(*old, value) : value);
  }
  static void combineMax(CResultBlocks::Block& block, Attr attribute, double value) {
    const auto a = static_cast<std::size_t>(attribute);
    const std::optional<double> old = block.Find(a);
    block.Set(a, old ? std::max(*old, value) : value);
  }
  static void runningAverage(CResultBlocks::Block& block, Attr attribute, double value, uint32_t n) {
    const auto a = static_cast<std::size_t>(attribute);
    const std::optional<double> old = block.Find(a);
    block.Set(a, old && n > 0 ? (value + *old * (n - 1)) / n : value);
  }
  void combineDensity(const CPedestrianAreaMeasurement& m, double density);

  const CPedestrianMeasurementAreaSimDataHandlerImpl& handler_;
  CSectionOccupancy occupancy_;
  std::map<std::pair<uint32_t, const CPedestrianAreaMeasurement*>, CAreaMeasurementClassRecord> classRecords_;
  std::vector<uint32_t> allClasses_;
  double lastSampleTime_ = 0.0;
  uint32_t currentInterval_ = 0;  // number in set 110, 0 for none
  uint32_t run_ = 0;
  CPedestrianTypeClasses classes_;
  // Per measurement area what its samples use, found once: the class
  // records and result blocks by class (places of classes_.All()) and its
  // average density at an occupancy version.
  struct Tally {
    std::vector<CAreaMeasurementClassRecord*> records;
    std::vector<CResultBlocks::Block*> blocks;
    uint64_t blocksOf = 0;  // the generation of slots_ they belong to
    double density = 0.0;
    uint64_t densityOf = static_cast<uint64_t>(-1);  // occupancy version
  };
  Tally& tallyOf(const CPedestrianAreaMeasurement& m);
  CResultBlocks::Block& slots(Tally& tally, const CPedestrianAreaMeasurement& m, uint32_t classIndex);
  std::map<const CPedestrianAreaMeasurement*, Tally> tallies_;
  // The measurement areas a sample found the pedestrian in, for the
  // commit, and the pedestrian's desired speed (km/h) once for all of
  // them: working it out from the speed distribution is the dearest part
  // of a sample, and the sample runs on the pedestrian's own thread. What
  // else the commit needs (heading, position, speed) it reads from the
  // pedestrian: a copy would cost more memory per pedestrian than it saves.
  pedestrians::CSampleLists<const CPedestrianAreaMeasurement*> samples_;
  pedestrians::CSampleLists<double> desiredSpeeds_;
  // The results of the current interval, written to the store after the
  // step's events (or at once outside a step).
  CResultBlocks slots_;
  bool sampling_ = false;
};

}  // namespace zolvan::evaluation
