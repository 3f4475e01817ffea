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
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class CPedestrianAreaMeasurement;
class CSection;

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
  // With the areas as bits, a snapshot holds all its commit needs.
  bool CommitsFromItsLists() const override { return usesBits_; }
  void CommitSamplesBefore(uint32_t upTo) override;
  void StepEventsEnd() override;
  bool GathersResultsOnly() const override { return true; }
  // A measurement area and class each: the means, extremes and sample
  // counts of the samples put off.
  std::size_t PutOffWorkGroups() override;
  void DoPutOffWork(std::size_t group) override;
  // The groups read the samples handed out, their results' slots of the
  // means and extremes of the samples, and the class lists; the hearing
  // puts off more samples, writes other slots, and creates blocks and
  // records (which stay where they are).
  bool HandsOutWorkWhileHearing() const override { return true; }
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
  // What a sample adds of the pedestrian, taken on the pedestrian's own
  // thread (where its record is at hand) and read back in order.
  struct Snapshot {
    double desiredKmh;
    double speed;  // m/s
    double headingX, headingY;
    double x, y, z;
    uint32_t classes;  // the list of places in classes_.All(), by its number (IndicesAt)
    // The measurement areas whose record the pedestrian has, bit i for
    // measurementBits_[i]; 0 where samples_ lists them.
    uint32_t measurements;
  };
  Snapshot snapshotOf(const pedestrians::CPedestrianSimData& pedestrian) const;
  // `snapshot` stays where it is until the step's events end.
  void samplePedestrian(const Snapshot& snapshot, const CPedestrianAreaMeasurement& m);
  // Samples the snapshot in every area of its bits.
  void sampleAreasOf(const Snapshot& snapshot);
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
  // they are inlined; on a block or a working copy of one.
  template <class Block>
  static void combineMin(Block& block, Attr attribute, double value) {
    const auto a = static_cast<std::size_t>(attribute);
    const std::optional<double> old = block.Find(a);
    block.Set(a, old ? std::min(*old, value) : value);
  }
  template <class Block>
  static void combineMax(Block& block, Attr attribute, double value) {
    const auto a = static_cast<std::size_t>(attribute);
    const std::optional<double> old = block.Find(a);
    block.Set(a, old ? std::max(*old, value) : value);
  }
  static void setIn(CResultBlocks::Block& block, Attr attribute, double value) {
    block.Set(static_cast<std::size_t>(attribute), value);
  }
  template <class Block>
  static void runningAverage(Block& block, Attr attribute, double value, uint32_t n) {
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
  // During a step's sampling, the samples whose means and extremes are
  // put off (what a sample adds to them depends only on the pedestrian,
  // whose move is over, and on the samples before it in the area).
  struct Tally {
    std::vector<CAreaMeasurementClassRecord*> records;
    std::vector<CResultBlocks::Block*> blocks;
    uint64_t blocksOf = 0;  // the generation of slots_ they belong to
    double density = 0.0;
    uint64_t densityOf = static_cast<uint64_t>(-1);  // occupancy version
    uint64_t densityCombinedIn = 0;  // the generation of slots_ that has the density's extremes, 0 for none
    // The samples put off and not handed out; those of the groups handed
    // out (which read them while more are put off).
    std::vector<const Snapshot*> putOff;
    std::vector<const Snapshot*> handed;
    // By class place: samples put off and not handed out; the count of
    // samples before the first handed out.
    std::vector<uint32_t> putOffCounts;
    std::vector<uint32_t> samplesBefore;
  };
  Tally& tallyOf(const CPedestrianAreaMeasurement& m);
  void samplePedestrian(const Snapshot& snapshot, const CPedestrianAreaMeasurement& m, Tally& tally);
  CResultBlocks::Block& slots(Tally& tally, const CPedestrianAreaMeasurement& m, uint32_t classIndex);
  // Adds the pedestrian's sample, the n-th of class place c, to the results
  // of part `part` of the attributes (kAllParts: all of them). Each part
  // holds five running means: a group's time is that of the chain of
  // divisions of one mean over its samples, with the others beside it,
  // so more parts would only walk the samples more often.
  static constexpr uint32_t kParts = 2;
  static constexpr uint32_t kAllParts = kParts;
  template <class Block>
  static void addSample(Block& block, uint32_t n, const Snapshot& sample, uint32_t part);
  // Does the work put off, of every area, on this thread.
  void doAllPutOff();
  std::map<const CPedestrianAreaMeasurement*, Tally> tallies_;
  const CPedestrianAreaMeasurement* lastTallyOf_ = nullptr;  // the area of lastTally_
  Tally* lastTally_ = nullptr;
  std::vector<Tally*> putOffTallies_;  // those with samples put off and not handed out
  std::vector<Tally*> handedOutTallies_;
  struct PutOffGroup {
    Tally* tally;
    uint32_t classIndex;
    uint32_t part;
  };
  std::vector<PutOffGroup> putOffGroups_;  // handed out
  // The measurement areas a sample found the pedestrian in, for the
  // commit, and its snapshot once for all of them: the commits' work is put
  // off and done on many threads, each reading the snapshots of many
  // pedestrians, which is much cheaper than reading their records (last
  // written on other threads) again and again.
  pedestrians::CSampleLists<const CPedestrianAreaMeasurement*> samples_;
  pedestrians::CSampleLists<Snapshot> snapshots_;
  // With at most 32 measurement areas a snapshot holds its areas as bits
  // (in the order of their numbers) and samples_ stays empty; each
  // section's areas as bits.
  static constexpr std::size_t kMaxMeasurementBits = 32;
  bool usesBits_ = false;
  std::vector<const CPedestrianAreaMeasurement*> measurementBits_;
  std::vector<Tally*> bitTallies_;  // by bit, found when first used (tallies_ keeps its nodes)
  // By section, sorted: a look-up per section a sampled pedestrian stands
  // on reads one small array instead of a tree's nodes.
  std::vector<std::pair<const CSection*, uint32_t>> sectionBits_;
  // The bits of the areas among those of `objects` whose record the
  // pedestrian has.
  uint32_t measurementBitsOf(const pedestrians::NetObjectSet& objects,
                             const pedestrians::CPedestrianSimData& pedestrian);
  // The snapshots of the samples taken Now while the work is put off.
  std::deque<Snapshot> nowSnapshots_;
  // The results of the current interval, written to the store after the
  // step's events (or at once outside a step).
  CResultBlocks slots_;
  bool sampling_ = false;
  bool putsOff_ = true;  // the hub lets listeners put off work
  bool putsOff() const { return sampling_ && putsOff_; }
};

}  // namespace zolvan::evaluation
