/*
 * Gathers densities, head counts, speeds, positions and stay times of pedestrians per interval,
 * measurement area and pedestrian class, and puts them into result blocks. Step events average the
 * counts and densities, changes of section open and close a stay in an area, and sampling copies
 * each pedestrian's motion into a snapshot. Sampling runs from BeginSampling through
 * SamplePedestrian and CommitSamples to StepEventsEnd. A commit either adds the sample at once or
 * puts the arithmetic off, for PutOffWorkGroups to divide and DoPutOffWork to carry out. These
 * paths share the class records and the tallies, which keep pointers to records and blocks.
 */
#include "evaluation/pedestrian/area_measurement_observer.h"

#include "evaluation/intervals.h"
#include "evaluation/pedestrian/measurement_area_handler.h"
#include "evaluation/result_store.h"
#include "kernel/step/parallel.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/section.h"
#include "platform/zutils/units.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

namespace zolvan::evaluation {
namespace {

using ZUtils::kMpsToKmh;
// The pedestrian is in the boarding phase of a transit stop.
constexpr int32_t kPTPhaseBoarding = 4;

}  // namespace

// The result attributes of a measurement area, by their place in a block.
enum class CPedestrianAreaMeasurementObserver::Attr : std::size_t {
  // The position of a name here is its slot index in a block, so the order must match
  // attributeNames() entry by entry. WorldZMin has to stay last, because DoPutOffWork sizes its
  // local slots from it.
  DensityAvg, DensityMax, DensityMin, DesiredSpeedAvg, DestinationCount, OrientationXAvg, OrientationYAvg,
  PedestriansAvg, PedestriansMax, PedestriansMin, SpeedAvg, SpeedDeviationAvg, SpeedMax, SpeedMin, SpeedXAvg,
  SpeedXMax, SpeedXMin, SpeedYAvg, SpeedYMax, SpeedYMin, TimeEnteringAvg, TimeEnteringMax, TimeEnteringMin,
  TimeLeavingAvg, TimeLeavingMax, TimeLeavingMin, TotalDelayAvg, TotalDelayMax, TotalDelayMin, TotalDistanceAvg,
  TotalDistanceMax, TotalDistanceMin, TotalDwellTimeAvg, TotalDwellTimeMax, TotalDwellTimeMin, TotalTimeGainAvg,
  WalkOutCount, WorldXAvg, WorldXMax, WorldXMin, WorldYAvg, WorldYMax, WorldYMin, WorldZAvg, WorldZMax, WorldZMin,
};

namespace {

// Same order as Attr: slot 0 is DensityAvg, slot 1 DensityMax, and so on. An entry added or moved
// in one list alone would put values under the wrong attribute name.
std::vector<std::string> attributeNames() {
  return {"DensityAvg", "DensityMax", "DensityMin", "DesiredSpeedAvg", "DestinationCount", "OrientationXAvg",
          "OrientationYAvg", "PedestriansAvg", "PedestriansMax", "PedestriansMin", "SpeedAvg", "SpeedDeviationAvg",
          "SpeedMax", "SpeedMin", "SpeedXAvg", "SpeedXMax", "SpeedXMin", "SpeedYAvg", "SpeedYMax", "SpeedYMin",
          "TimeEnteringAvg", "TimeEnteringMax", "TimeEnteringMin", "TimeLeavingAvg", "TimeLeavingMax",
          "TimeLeavingMin", "TotalDelayAvg", "TotalDelayMax", "TotalDelayMin", "TotalDistanceAvg", "TotalDistanceMax",
          "TotalDistanceMin", "TotalDwellTimeAvg", "TotalDwellTimeMax", "TotalDwellTimeMin", "TotalTimeGainAvg",
          "WalkOutCount", "WorldXAvg", "WorldXMax", "WorldXMin", "WorldYAvg", "WorldYMax", "WorldYMin", "WorldZAvg",
          "WorldZMax", "WorldZMin"};
}

}  // namespace

CPedestrianAreaMeasurementObserver::CPedestrianAreaMeasurementObserver(
    CNetwork& network, const CPedestrianMeasurementAreaSimDataHandlerImpl& handler,
    CSectionOccupancy::AreaFunction area)
    : CPedestrianAreaBasedMeasurementObserverBase(network, network.GetEvaluation().areaMeasResFromTime,
                                                  network.GetEvaluation().areaMeasResToTime),
      handler_(handler),
      occupancy_(std::move(area)),
      classes_(network),
      slots_(kKindPedestrianAreaMeasurements, attributeNames()) {
  // The class of all types goes first and is there even when no class is configured; densities are
  // kept under it alone.
  allClasses_.push_back(kAllVehicleTypesClass);
  // Configured class numbers that the network does not hold are skipped, so no results are made
  // for them.
  for (uint32_t number : network.GetEvaluation().pedClasses)
    if (network.GetManager<CPedestrianClass>().GetNoThrow(number)) allClasses_.push_back(number);
  // Registered last, when the members that HandleEvent works with have been built.
  CSimulationEvents::RegisterHandler(this);
}

// Hands on the results that are still held when the observer goes.
CPedestrianAreaMeasurementObserver::~CPedestrianAreaMeasurementObserver() { slots_.Flush(); }

// Gives each area a bit in the order of the area numbers and works out which bits each section
// stands for, so that sampling can find a pedestrian's areas by joining masks. With more areas
// than kMaxMeasurementBits the masks stay unused and sampling keeps lists of areas instead.
bool CPedestrianAreaMeasurementObserver::InitRun(unsigned run) {
  run_ = run;
  currentInterval_ = intervalAt(run::SimulationSecond());
  measurementBits_.clear();
  sectionBits_.clear();
  for (const CPedestrianAreaMeasurement& m : GetNetwork().GetManager<CPedestrianAreaMeasurement>())
    measurementBits_.push_back(&m);
  // A fixed order by number makes the bits, and with them the order in which samples are added,
  // independent of how the manager lists the areas.
  std::sort(measurementBits_.begin(), measurementBits_.end(),
            [](auto* a, auto* b) { return a->GetNo() < b->GetNo(); });
  // The masks are 32 bits wide, so kMaxMeasurementBits must not exceed 32.
  usesBits_ = measurementBits_.size() <= kMaxMeasurementBits;
  // Null until the first sample of the area; sampleAreasOf fills the entry in.
  bitTallies_.assign(usesBits_ ? measurementBits_.size() : 0, nullptr);
  if (!usesBits_) {
    measurementBits_.clear();
    return true;
  }
  // A section used by several areas yields several entries at first, one bit each.
  for (std::size_t bit = 0; bit < measurementBits_.size(); ++bit)
    for (const CSection* section : measurementBits_[bit]->GetSections())
      if (section) sectionBits_.emplace_back(section, 1u << bit);
  // One entry per section, its areas' bits together.
  std::sort(sectionBits_.begin(), sectionBits_.end());
  // Merges in place behind the reading position, which works because sorting has put the entries
  // of one section side by side. Entries (A, 1), (A, 4), (B, 2) become (A, 5), (B, 2) with kept =
  // 2, and resize drops the rest.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < sectionBits_.size(); ++i) {
    if (kept > 0 && sectionBits_[kept - 1].first == sectionBits_[i].first)
      sectionBits_[kept - 1].second |= sectionBits_[i].second;
    else
      sectionBits_[kept++] = sectionBits_[i];
  }
  sectionBits_.resize(kept);
  return true;
}

// Callers take 0 to mean that the time lies in no interval, and then neither sample nor start one.
uint32_t CPedestrianAreaMeasurementObserver::intervalAt(double time) const {
  return CurrentTimeInterval(GetNetwork(), kKindPedestrianAreaMeasurements, time);
}

const std::vector<uint32_t>& CPedestrianAreaMeasurementObserver::classesOf(
    const pedestrians::CPedestrianSimData& pedestrian) const {
  return classes_.Of(pedestrian.GetPedestrianType());
}

// Looks only and gives null for a class and area without a record, whereas classRecord() creates
// one.
const CAreaMeasurementClassRecord* CPedestrianAreaMeasurementObserver::FindClassRecord(
    uint32_t pedestrianClass, const CPedestrianAreaMeasurement& measurement) const {
  auto it = classRecords_.find({pedestrianClass, &measurement});
  return it == classRecords_.end() ? nullptr : &it->second;
}

// Creates an empty record on first use. Tallies keep pointers to these records, so the container
// must not move its elements when it grows.
CAreaMeasurementClassRecord& CPedestrianAreaMeasurementObserver::classRecord(uint32_t pedestrianClass,
                                                                             const CPedestrianAreaMeasurement& m) {
  return classRecords_[{pedestrianClass, &m}];
}

// The run and interval are set before each access, so that the block belongs to currentInterval_.
// Whoever changes currentInterval_ must therefore have written the old interval's values first.
CResultBlocks::Block& CPedestrianAreaMeasurementObserver::slots(const CPedestrianAreaMeasurement& m,
                                                                uint32_t pedestrianClass) {
  slots_.SetRunAndInterval(run_, currentInterval_);
  return slots_.Get(m.GetNo(), pedestrianClass);
}

std::optional<double> CPedestrianAreaMeasurementObserver::find(const CPedestrianAreaMeasurement& m,
                                                               uint32_t pedestrianClass, Attr attribute) {
  return slots(m, pedestrianClass).Find(static_cast<std::size_t>(attribute));
}

void CPedestrianAreaMeasurementObserver::set(const CPedestrianAreaMeasurement& m, uint32_t pedestrianClass,
                                             Attr attribute, double value) {
  slots(m, pedestrianClass).Set(static_cast<std::size_t>(attribute), value);
}

void CPedestrianAreaMeasurementObserver::combineMin(const CPedestrianAreaMeasurement& m, uint32_t c, Attr attribute,
                                                    double value) {
  combineMin(slots(m, c), attribute, value);
}

void CPedestrianAreaMeasurementObserver::combineMax(const CPedestrianAreaMeasurement& m, uint32_t c, Attr attribute,
                                                    double value) {
  combineMax(slots(m, c), attribute, value);
}

// Densities are kept per area, under the class of all types.
void CPedestrianAreaMeasurementObserver::combineDensity(const CPedestrianAreaMeasurement& m, double density) {
  combineMin(m, kAllVehicleTypesClass, Attr::DensityMin, density);
  combineMax(m, kAllVehicleTypesClass, Attr::DensityMax, density);
}

// Events of other networks are ignored. While sampling_ is set nothing is flushed here;
// StepEventsEnd does it once the put-off work is in the blocks.
void CPedestrianAreaMeasurementObserver::HandleEvent(const CSimulationEvent& event) {
  if (event.network != &GetNetwork()) return;
  if (event.kind == CSimulationEvent::SimulationStepInitialized) {
    stepInitialised();
  } else if (event.kind == CSimulationEvent::kSimulationStopping) {
    // A step is otherwise sampled when the next one is initialised. The last step has no
    // successor, so it is sampled here, with a reset, provided its time lies within the
    // evaluation's span.
    if (GetFromTime() <= lastSampleTime_ && lastSampleTime_ <= GetToTime()) sampleStep(true);
  }
  if (!sampling_) slots_.Flush();
}

// Closes the step before this one and opens the interval of the new one. If the last sample time
// lies in interval 1 and now in interval 2, the sample still goes to interval 1 and resets the
// sums, and startInterval then seeds interval 2.
void CPedestrianAreaMeasurementObserver::stepInitialised() {
  const double now = run::SimulationSecond();
  const uint32_t interval = intervalAt(now);
  // A last sample time of 0 means that no step has been seen yet, so the first one counts as a new
  // interval.
  bool newInterval = lastSampleTime_ == 0.0;
  if (lastSampleTime_ > 0.0 && GetFromTime() <= lastSampleTime_ && lastSampleTime_ <= GetToTime()) {
    newInterval = intervalAt(lastSampleTime_) != interval;
    sampleStep(newInterval);
  }
  // Must follow sampleStep, which writes under the old currentInterval_.
  currentInterval_ = interval;
  lastSampleTime_ = now;
  if (newInterval && interval != 0 && EndTest()) startInterval();
}

// Gives every area starting values for the new interval, so that minima, maxima and counts exist
// even if nobody enters, leaves or is sampled in it.
void CPedestrianAreaMeasurementObserver::startInterval() {
  if (!WindowTest()) return;
  for (const CPedestrianAreaMeasurement& m : GetNetwork().GetManager<CPedestrianAreaMeasurement>()) {
    const double density = occupancy_.GetAverageDensity(m);
    set(m, kAllVehicleTypesClass, Attr::DensityMin, density);
    set(m, kAllVehicleTypesClass, Attr::DensityMax, density);
    set(m, kAllVehicleTypesClass, Attr::DensityAvg, density);
    for (uint32_t c : allClasses()) {
      // Pedestrians who stayed in the area across the interval boundary are the starting minimum
      // and maximum; from there entries and exits widen the range.
      const double inside = classRecord(c, m).pedestriansInside;
      set(m, c, Attr::PedestriansMax, inside);
      set(m, c, Attr::PedestriansMin, inside);
      set(m, c, Attr::WalkOutCount, 0.0);
      set(m, c, Attr::DestinationCount, 0.0);
    }
  }
}

// Adds the present head count and density of each area to the sums and sets the averages as sum
// over steps: counts of 2, 4 and 3 in three steps give 9 / 3 = 3. With reset the sums start afresh
// for the next interval.
void CPedestrianAreaMeasurementObserver::sampleStep(bool reset) {
  const bool write = writing();
  for (const CPedestrianAreaMeasurement& m : GetNetwork().GetManager<CPedestrianAreaMeasurement>()) {
    // The density is used only for writing, so it is not worked out otherwise.
    const double density = write ? occupancy_.GetAverageDensity(m) : 0.0;
    for (uint32_t c : allClasses()) {
      CAreaMeasurementClassRecord& r = classRecord(c, m);
      r.sumOfCounts += r.pedestriansInside;
      ++r.sampledSteps;
      if (write) {
        set(m, c, Attr::PedestriansAvg, static_cast<double>(r.sumOfCounts) / r.sampledSteps);
        // Every class's record goes through the same steps and densities, so each pass of the
        // class loop sets the same density average, and repeating a minimum or maximum changes
        // nothing.
        combineDensity(m, density);
        r.sumOfDensities += density;
        set(m, kAllVehicleTypesClass, Attr::DensityAvg, r.sumOfDensities / r.sampledSteps);
      }
      if (reset) {
        // The head count alone survives the reset, since those pedestrians are still inside and
        // will be subtracted when they leave. The record is overwritten in place, which keeps the
        // tallies' pointers to it good, and its sample count goes back to 0, so the running
        // averages begin again at n = 1.
        const uint32_t inside = r.pedestriansInside;
        r = CAreaMeasurementClassRecord{};
        r.pedestriansInside = inside;
      }
    }
  }
}

// The areas of the sections among the objects, each once even if several of its sections are
// there, in the order of their numbers. Objects that are not sections are passed over.
CPedestrianAreaMeasurementObserver::Measurements CPedestrianAreaMeasurementObserver::measurementsOf(
    const pedestrians::NetObjectSet& objects) const {
  Measurements result;
  for (const CNetObjectRef& object : objects)
    if (const CSection* section = object.Get<CSection>())
      for (const CPedestrianAreaMeasurement* m : handler_.GetMeasurementsOfSection(*section))
        if (std::find(result.begin(), result.end(), m) == result.end()) result.push_back(m);
  std::sort(result.begin(), result.end(), [](auto* a, auto* b) { return a->GetNo() < b->GetNo(); });
  return result;
}

// From here until StepEventsEnd flushes are held back. The separate lists of areas are needed only
// without bits, as a snapshot otherwise carries its areas in its mask.
void CPedestrianAreaMeasurementObserver::BeginSampling(std::size_t chunks) {
  if (!usesBits_) samples_.Begin(chunks);
  snapshots_.Begin(chunks);
  sampling_ = true;
  const pedestrians::CPedestrianObserverSimDataHandlerImpl* hub = pedestrians::GetObserverHandler(GetNetwork());
  // Without an observer handler nothing is put off and each commit does its arithmetic at once.
  putsOff_ = hub && hub->PutsOffCommits();
}

// Copies what the pedestrian contributes into the slot's lists and leaves tallies, records and
// blocks alone until the commit. Returns whether anything was kept, so false means there is
// nothing to commit for this pedestrian. Areas count only if the pedestrian has an entry record
// for them.
bool CPedestrianAreaMeasurementObserver::SamplePedestrian(SampleSlot slot, const pedestrians::NetObjectSet& objects,
                                                          pedestrians::CPedestrianSimData& pedestrian) {
  if (!WindowTest() || currentInterval_ == 0) return false;
  if (usesBits_) {
    const uint32_t bits = measurementBitsOf(objects, pedestrian);
    if (bits == 0) return false;
    // The mask is filled in after the copy because snapshotOf sets it to 0.
    Snapshot& snapshot = snapshots_.Add(slot);
    snapshot = snapshotOf(pedestrian);
    snapshot.measurements = bits;
    return true;
  }
  bool kept = false;
  for (const CPedestrianAreaMeasurement* m : measurementsOf(objects))
    if (FindRecord(pedestrian, *m)) {
      samples_.Add(slot) = m;
      kept = true;
    }
  // One snapshot serves all areas listed for the slot; CommitSamples joins the two lists again.
  if (kept) snapshots_.Add(slot) = snapshotOf(pedestrian);
  return kept;
}

// Copies the values, so later movement of the pedestrian does not change a waiting sample. The
// desired speed is already in km/h here, while the speed stays in m/s until addSample, which also
// needs it for the velocity components.
CPedestrianAreaMeasurementObserver::Snapshot CPedestrianAreaMeasurementObserver::snapshotOf(
    const pedestrians::CPedestrianSimData& pedestrian) const {
  const CWorldPoint& heading = pedestrian.GetHeading();
  const CWorldPoint& position = pedestrian.GetPosition();
  return Snapshot{pedestrian.GetDesiredSpeed() * kMpsToKmh,
                  pedestrian.GetSpeed(),
                  heading.x,
                  heading.y,
                  position.x,
                  position.y,
                  position.z,
                  classes_.PlaceOf(pedestrian.GetPedestrianType()),
                  0};
}

// Joins the masks of the pedestrian's sections, then drops the areas it has no entry record for.
// Masks 5 and 2 give 7, that is areas 0, 1 and 2; without a record for area 1 the result is 5.
uint32_t CPedestrianAreaMeasurementObserver::measurementBitsOf(const pedestrians::NetObjectSet& objects,
                                                                const pedestrians::CPedestrianSimData& pedestrian) {
  uint32_t bits = 0;
  for (const CNetObjectRef& object : objects)
    if (const CSection* section = object.Get<CSection>()) {
      // The binary search relies on InitRun having sorted the entries by section pointer and left
      // one per section.
      const auto it = std::lower_bound(sectionBits_.begin(), sectionBits_.end(), section,
                                       [](const auto& entry, const CSection* s) { return entry.first < s; });
      if (it != sectionBits_.end() && it->first == section) bits |= it->second;
    }
  // Each round handles the lowest set bit, and rest &= rest - 1 removes it. The loop runs on a
  // copy, as bits itself is changed on the way.
  for (uint32_t rest = bits; rest != 0; rest &= rest - 1) {
    const auto bit = static_cast<uint32_t>(std::countr_zero(rest));
    if (!FindRecord(pedestrian, *measurementBits_[bit])) bits &= ~(1u << bit);
  }
  return bits;
}

// Turns the slot's snapshots into samples, per area from the mask or from the slot's list of
// areas.
void CPedestrianAreaMeasurementObserver::CommitSamples(SampleSlot slot, pedestrians::CPedestrianSimData& pedestrian) {
  snapshots_.Take(slot, [&](const Snapshot& taken) {
    // A list of Now samples is emptied by Take.
    const Snapshot* snapshot = &taken;
    // Put-off work keeps a pointer to the snapshot, so the copy must stay at its address until
    // doAllPutOff clears nowSnapshots_.
    if (slot.IsNow() && putsOff()) snapshot = &nowSnapshots_.emplace_back(taken);
    if (usesBits_) {
      sampleAreasOf(*snapshot);
      return;
    }
    samples_.Take(slot, [&](const CPedestrianAreaMeasurement* m) { samplePedestrian(*snapshot, *m); });
  });
  if (!sampling_) slots_.Flush();
}

// Works only with masks, where a snapshot is complete in itself. Without them the areas are in
// samples_, which CommitSamples takes slot by slot.
void CPedestrianAreaMeasurementObserver::CommitSamplesBefore(uint32_t upTo) {
  if (!usesBits_) return;
  snapshots_.TakeBefore(upTo, [&](const Snapshot& snapshot) { sampleAreasOf(snapshot); });
  if (!sampling_) slots_.Flush();
}

// The put-off work has to be finished before the flush, because it still writes into the blocks.
void CPedestrianAreaMeasurementObserver::StepEventsEnd() {
  doAllPutOff();
  sampling_ = false;
  slots_.Flush();
}

// Finds or creates the area's tally, with one record pointer per class, null until the class is
// first sampled. lastTally_ and bitTallies_ keep the address, so tallies must not move.
CPedestrianAreaMeasurementObserver::Tally& CPedestrianAreaMeasurementObserver::tallyOf(
    const CPedestrianAreaMeasurement& m) {
  Tally& tally = tallies_[&m];
  if (tally.records.empty()) tally.records.assign(classes_.All().size(), nullptr);
  return tally;
}

// Keeps the block of each class so that not every sample has to look it up. The pointers hold for
// one generation of slots_ only; when it has changed they are all dropped and found again on
// demand.
CResultBlocks::Block& CPedestrianAreaMeasurementObserver::slots(Tally& tally, const CPedestrianAreaMeasurement& m,
                                                                uint32_t classIndex) {
  slots_.SetRunAndInterval(run_, currentInterval_);
  if (tally.blocksOf != slots_.Generation()) {
    tally.blocks.assign(classes_.All().size(), nullptr);
    tally.blocksOf = slots_.Generation();
  }
  CResultBlocks::Block*& block = tally.blocks[classIndex];
  if (!block) block = &slots_.Get(m.GetNo(), classes_.All()[classIndex]);
  return *block;
}

// The way without masks: looks the tally up unless the sample before was of the same area.
void CPedestrianAreaMeasurementObserver::samplePedestrian(const Snapshot& snapshot,
                                                          const CPedestrianAreaMeasurement& m) {
  if (currentInterval_ == 0) return;
  // Most samples in a row are of one area.
  if (lastTallyOf_ != &m) {
    lastTally_ = &tallyOf(m);
    lastTallyOf_ = &m;
  }
  samplePedestrian(snapshot, m, *lastTally_);
}

// A snapshot's areas as bits: each bit's tally kept, as the areas of one
// pedestrian (an area and one that holds it, say) alternate.
void CPedestrianAreaMeasurementObserver::sampleAreasOf(const Snapshot& snapshot) {
  if (currentInterval_ == 0) return;
  // Goes from the lowest bit up, so the areas of a pedestrian are handled in the order of their
  // numbers.
  for (uint32_t rest = snapshot.measurements; rest != 0; rest &= rest - 1) {
    const auto bit = static_cast<std::size_t>(std::countr_zero(rest));
    const CPedestrianAreaMeasurement& m = *measurementBits_[bit];
    Tally*& tally = bitTallies_[bit];
    if (!tally) tally = &tallyOf(m);
    samplePedestrian(snapshot, m, *tally);
  }
}

// Brings the area's density up to date, makes sure that a record and block are known for each
// class of the pedestrian, and then either adds the sample or puts it off.
void CPedestrianAreaMeasurementObserver::samplePedestrian(const Snapshot& snapshot,
                                                          const CPedestrianAreaMeasurement& m, Tally& tally) {
  // The density is worked out again only when the occupancy has changed. Setting densityCombinedIn
  // to 0 makes the new value go into the minimum and maximum below, which relies on 0 never being
  // a generation in use.
  if (tally.densityOf != occupancy_.GetVersion()) {
    tally.density = occupancy_.GetAverageDensity(m);
    tally.densityOf = occupancy_.GetVersion();
    tally.densityCombinedIn = 0;
  }
  // The density goes under the class of all types, place 0. Taking the
  // same value into a minimum and a maximum again changes neither, so it
  // is taken once per density and blocks.
  slots_.SetRunAndInterval(run_, currentInterval_);
  CResultBlocks::Block& all =
      tally.blocksOf == slots_.Generation() && tally.blocks[0] ? *tally.blocks[0] : slots(tally, m, 0);
  if (tally.densityCombinedIn != slots_.Generation()) {
    combineMin(all, Attr::DensityMin, tally.density);
    combineMax(all, Attr::DensityMax, tally.density);
    tally.densityCombinedIn = slots_.Generation();
  }
  // These are places in classes_.All(), not class numbers; the tally's vectors are indexed by
  // them.
  const std::vector<uint32_t>& classes = classes_.IndicesAt(snapshot.classes);
  // What the put-off work uses is found here, on one thread.
  for (uint32_t c : classes) {
    // The block pointers may be tested directly, since getting the block of place 0 above has
    // already renewed them if the generation had changed.
    if (!tally.records[c]) tally.records[c] = &classRecord(classes_.All()[c], m);
    if (!tally.blocks[c]) slots(tally, m, c);
  }
  if (putsOff()) {
    // An empty list means that the tally is not yet waiting, so it is entered in putOffTallies_
    // just once per hand-out.
    if (tally.putOff.empty()) putOffTallies_.push_back(&tally);
    tally.putOff.push_back(&snapshot);
    if (tally.putOffCounts.empty()) tally.putOffCounts.assign(tally.records.size(), 0);
    for (uint32_t c : classes) ++tally.putOffCounts[c];
    return;
  }
  // The count is raised first, so the first sample of an interval has n = 1.
  for (uint32_t c : classes) addSample(*tally.blocks[c], ++tally.records[c]->samples, snapshot, kAllParts);
}

// Adds the n-th sample, counted from 1, to a block or to the local slots that stand in for one.
// Parts 0 and 1 may run at once on the same block, so an attribute must belong to exactly one
// part, and every attribute set here to one of them.
template <class Block>
void CPedestrianAreaMeasurementObserver::addSample(Block& block, uint32_t n, const Snapshot& sample, uint32_t part) {
  const bool all = part == kAllParts;
  const double desired = sample.desiredKmh;
  // At 1.5 m/s the speed is 5.4 km/h; with headingX = 0.6 the x component is 3.24 km/h, and a
  // desired speed of 5.76 km/h gives a deviation of 0.36.
  const double speed = sample.speed * kMpsToKmh;
  auto minMaxAvg = [&](Attr min, Attr max, Attr avg, double v) {
    combineMin(block, min, v);
    combineMax(block, max, v);
    runningAverage(block, avg, v, n);
  };
  if (all || part == 0) {
    runningAverage(block, Attr::OrientationXAvg, sample.headingX, n);
    runningAverage(block, Attr::OrientationYAvg, sample.headingY, n);
    runningAverage(block, Attr::DesiredSpeedAvg, desired, n);
  }
  if (all || part == 0) {
    minMaxAvg(Attr::SpeedMin, Attr::SpeedMax, Attr::SpeedAvg, speed);
    // As the pedestrian works its velocity out.
    minMaxAvg(Attr::SpeedXMin, Attr::SpeedXMax, Attr::SpeedXAvg, sample.headingX * sample.speed * kMpsToKmh);
  }
  if (all || part == 1) {
    minMaxAvg(Attr::SpeedYMin, Attr::SpeedYMax, Attr::SpeedYAvg, sample.headingY * sample.speed * kMpsToKmh);
    runningAverage(block, Attr::SpeedDeviationAvg, std::abs(desired - speed), n);
    minMaxAvg(Attr::WorldXMin, Attr::WorldXMax, Attr::WorldXAvg, sample.x);
  }
  if (all || part == 1) {
    minMaxAvg(Attr::WorldYMin, Attr::WorldYMax, Attr::WorldYAvg, sample.y);
    minMaxAvg(Attr::WorldZMin, Attr::WorldZMax, Attr::WorldZAvg, sample.z);
  }
}

// The attributes added to here are written by nothing else during the step
// but the minimum and maximum density, which samples set in order before
// they are put off: so the work of an area and class may wait until the
// listener heard all its events (or run while it hears on), and different
// ones may run at once; so may different attributes, each one's values
// coming in the order of the samples. The groups handed out before are
// done when this is asked again.
std::size_t CPedestrianAreaMeasurementObserver::PutOffWorkGroups() {
  // Emptying these lists first means that the swap below leaves putOff empty, with its storage
  // ready for new samples.
  for (Tally* tally : handedOutTallies_) tally->handed.clear();
  handedOutTallies_.clear();
  putOffGroups_.clear();
  // One thread takes all parts at once.
  const bool split = kernel::CurrentThreadCount() > 1;
  // The longest first: the threads take the groups in this order, and a
  // long one taken last would keep the others waiting for it.
  std::stable_sort(putOffTallies_.begin(), putOffTallies_.end(),
                   [](const Tally* a, const Tally* b) { return a->putOff.size() > b->putOff.size(); });
  for (Tally* tally : putOffTallies_) {
    // What is put off from now on goes to the storage of the last groups.
    tally->handed.swap(tally->putOff);
    handedOutTallies_.push_back(tally);
    // Reserves the sample numbers in advance. With 10 samples so far and 3 put off, samplesBefore
    // is 10 and the record goes to 13, while the group numbers its samples 11 to 13 by itself.
    // Groups thus never touch the record, both parts count alike, and samples put off later carry
    // on from 14.
    tally->samplesBefore.assign(tally->records.size(), 0);
    for (uint32_t c = 0; c < tally->records.size(); ++c) {
      if (!tally->records[c] || tally->putOffCounts[c] == 0) continue;
      tally->samplesBefore[c] = tally->records[c]->samples;
      tally->records[c]->samples += tally->putOffCounts[c];
      tally->putOffCounts[c] = 0;
      // On one thread a single group does the whole class; otherwise each part becomes a group of
      // its own.
      if (!split) putOffGroups_.push_back(PutOffGroup{tally, c, kAllParts});
      for (uint32_t part = 0; split && part < kParts; ++part) putOffGroups_.push_back(PutOffGroup{tally, c, part});
    }
  }
  putOffTallies_.clear();
  return putOffGroups_.size();
}

namespace {

// The slots of a block that one group of put-off work changes, kept in
// plain locals while its samples go by: read from the block when first
// used, written back once at the end (the work of other groups changes
// other slots of the same block meanwhile). A slot is set by every sample
// once the first has set it, so from the second sample on (Steady) the
// values are there and nothing but the arithmetic is left.
template <std::size_t N>
struct LocalSlots {
  explicit LocalSlots(CResultBlocks::Block& b) : block(b) {}
  // Writes only what this group has set. Writing the other slots too would overwrite values that
  // another group is changing in the same block.
  void WriteBack() {
    for (std::size_t a = 0; a < N; ++a)
      if (dirty[a]) block.Set(a, value[a]);
  }
  CResultBlocks::Block& block;
  std::array<double, N> value{};
  // Whether the slot holds a value, be it from the block or from a sample; value alone cannot tell
  // a stored 0 from none.
  std::array<bool, N> present{};
  // Whether the block has been asked already, so that it is asked at most once per slot.
  std::array<bool, N> read{};
  std::array<bool, N> dirty{};
};

// Used for a group's first sample: fetches a slot from the block when it is first wanted and
// answers from the local copy afterwards.
template <std::size_t N>
struct FirstUse {
  std::optional<double> Find(std::size_t a) {
    if (!slots.read[a]) {
      slots.read[a] = true;
      const std::optional<double> stored = slots.block.Find(a);
      slots.present[a] = stored.has_value();
      slots.value[a] = stored.value_or(0.0);
    }
    return slots.present[a] ? std::optional<double>(slots.value[a]) : std::nullopt;
  }
  void Set(std::size_t a, double v) {
    slots.value[a] = v;
    // A slot that was set counts as read too, or a later Find would replace the new value with the
    // one in the block.
    slots.read[a] = slots.present[a] = slots.dirty[a] = true;
  }
  LocalSlots<N>& slots;
};

// Does without all flags, so it may be used only after FirstUse has taken a sample of the same
// part: by then the values are loaded and marked for WriteBack.
template <std::size_t N>
struct Steady {
  std::optional<double> Find(std::size_t a) { return std::optional<double>(slots.value[a]); }
  void Set(std::size_t a, double v) { slots.value[a] = v; }
  LocalSlots<N>& slots;
};

}  // namespace

// Adds the put-off samples of one area, class and part in the order in which they were committed.
// A group number past the end does nothing.
void CPedestrianAreaMeasurementObserver::DoPutOffWork(std::size_t group) {
  if (group >= putOffGroups_.size()) return;
  constexpr std::size_t kAttributes = static_cast<std::size_t>(Attr::WorldZMin) + 1;
  const PutOffGroup g = putOffGroups_[group];
  LocalSlots<kAttributes> slots(*g.tally->blocks[g.classIndex]);
  FirstUse<kAttributes> first{slots};
  Steady<kAttributes> steady{slots};
  uint32_t n = g.tally->samplesBefore[g.classIndex];
  for (const Snapshot* handed : g.tally->handed) {
    const Snapshot& sample = *handed;
    // The handed list holds the samples of all classes of the area. Those without this group's
    // class are skipped and do not raise n, which keeps n in step with the numbers reserved in
    // PutOffWorkGroups.
    for (uint32_t c : classes_.IndicesAt(sample.classes)) {
      if (c != g.classIndex) continue;
      // With samplesBefore = 10 the sample with n = 11 goes through FirstUse, and 12 onwards
      // through Steady.
      if (++n == g.tally->samplesBefore[g.classIndex] + 1)
        addSample(first, n, sample, g.part);
      else
        addSample(steady, n, sample, g.part);
    }
  }
  slots.WriteBack();
}

// Does all waiting work on the calling thread.
void CPedestrianAreaMeasurementObserver::doAllPutOff() {
  for (std::size_t g = 0, n = PutOffWorkGroups(); g < n; ++g) DoPutOffWork(g);
  // Nothing is waiting now, so this second call only empties the handed lists. They point to
  // snapshots and have to be cleared before nowSnapshots_ is.
  PutOffWorkGroups();
  nowSnapshots_.clear();
}

// Handles the sections left before those entered. A move between two sections of one area
// therefore ends one stay and begins another with new entry values. The occupancy is updated for
// every section, with or without a measurement.
void CPedestrianAreaMeasurementObserver::PedestrianChangesNetObjects(pedestrians::CPedestrianSimData& pedestrian,
                                                                     const pedestrians::NetObjectSet& entered,
                                                                     const pedestrians::NetObjectSet& left) {
  if (!EndTest()) return;
  const FlushAfter flush(*this);
  Measurements handled;
  for (const CNetObjectRef& object : left) {
    const CSection* section = object.Get<CSection>();
    if (!section) continue;
    occupancy_.RemovePedestrian(*section);
    for (const CPedestrianAreaMeasurement* m : handler_.GetMeasurementsOfSection(*section)) {
      const CAreaMeasurementEnteringData* record = FindRecord(pedestrian, *m);
      if (!record || std::find(handled.begin(), handled.end(), m) != handled.end()) continue;
      handled.push_back(m);
      // The record belongs to the stay being closed and must be read before EraseRecord removes
      // it.
      recordLeaving(pedestrian, *m, *record);
      EraseRecord(pedestrian, *m);
    }
  }
  const double now = run::SimulationSecond();
  for (const CNetObjectRef& object : entered) {
    const CSection* section = object.Get<CSection>();
    if (!section) continue;
    occupancy_.AddPedestrian(*section);
    for (const CPedestrianAreaMeasurement* m : handler_.GetMeasurementsOfSection(*section)) {
      // An existing record means the pedestrian is already in the area, for instance through
      // another of its sections, so the entry is counted once.
      if (FindRecord(pedestrian, *m)) continue;
      CAreaMeasurementEnteringData& record = GetOrCreateRecord(pedestrian, *m);
      // The pedestrian's running totals at entry; recordLeaving subtracts them to get the share
      // that falls to the stay.
      record.enteringTime = now;
      record.timeDelayAtEntry = pedestrian.GetTimeDelay();
      record.timeGainAtEntry = pedestrian.GetTimeGain();
      record.distanceAtEntry = pedestrian.GetDistanceTravelled();
      recordEntering(pedestrian, *m, record);
    }
  }
}

// Counts the entry for each class of the pedestrian. The record is updated even when nothing is
// written, so the head count is right when writing begins. Entries at 10 s and 14 s give an
// average entering time of 24 / 2 = 12 s.
void CPedestrianAreaMeasurementObserver::recordEntering(const pedestrians::CPedestrianSimData& pedestrian,
                                                        const CPedestrianAreaMeasurement& m,
                                                        const CAreaMeasurementEnteringData& record) {
  const double now = run::SimulationSecond();
  const bool write = writing();
  for (uint32_t c : classesOf(pedestrian)) {
    CAreaMeasurementClassRecord& r = classRecord(c, m);
    ++r.pedestriansInside;
    ++r.entered;
    r.sumOfEnteringTimes += now;
    if (!write) continue;
    CResultBlocks::Block& block = slots(m, c);
    combineMin(block, Attr::TimeEnteringMin, record.enteringTime);
    combineMax(block, Attr::TimeEnteringMax, record.enteringTime);
    setIn(block, Attr::TimeEnteringAvg, r.sumOfEnteringTimes / r.entered);
    combineMin(block, Attr::PedestriansMin, r.pedestriansInside);
    combineMax(block, Attr::PedestriansMax, r.pedestriansInside);
  }
}

// Closes a stay: its figures are the pedestrian's present totals less those at entry. Entered at
// 20 s after 15 m and left at 50 s after 51 m, it has a dwell time of 30 s and a distance of 36 m.
void CPedestrianAreaMeasurementObserver::recordLeaving(const pedestrians::CPedestrianSimData& pedestrian,
                                                       const CPedestrianAreaMeasurement& m,
                                                       const CAreaMeasurementEnteringData& record) {
  const bool boarding = pedestrian.GetPTPhase() == kPTPhaseBoarding;
  const bool write = writing();
  // The occupancy no longer counts the pedestrian.
  if (write) combineDensity(m, occupancy_.GetAverageDensity(m));
  const double now = run::SimulationSecond();
  const double distance = pedestrian.GetDistanceTravelled() - record.distanceAtEntry;
  const double dwell = now - record.enteringTime;
  const double delay = pedestrian.GetTimeDelay() - record.timeDelayAtEntry;
  const double gain = pedestrian.GetTimeGain() - record.timeGainAtEntry;
  for (uint32_t c : classesOf(pedestrian)) {
    CAreaMeasurementClassRecord& r = classRecord(c, m);
    if (boarding)
      ++r.leftWhileBoarding;
    else
      ++r.walkedOut;
    // The test keeps the head count from going below zero.
    if (r.pedestriansInside > 0) --r.pedestriansInside;
    ++r.left;
    if (!write) continue;
    r.sumOfLeavingTimes += now;
    r.sumOfDistances += distance;
    r.sumOfDwellTimes += dwell;
    r.sumOfDelays += delay;
    r.sumOfTimeGains += gain;
    CResultBlocks::Block& block = slots(m, c);
    // Only leaving outside the boarding phase counts as walking out; a boarding pedestrian leaves
    // the value as it was.
    if (!boarding) setIn(block, Attr::WalkOutCount, r.walkedOut);
    auto minMaxAvg = [&](Attr min, Attr max, Attr avg, double v, double sum) {
      combineMin(block, min, v);
      combineMax(block, max, v);
      setIn(block, avg, sum / r.left);
    };
    minMaxAvg(Attr::TimeLeavingMin, Attr::TimeLeavingMax, Attr::TimeLeavingAvg, now, r.sumOfLeavingTimes);
    minMaxAvg(Attr::TotalDistanceMin, Attr::TotalDistanceMax, Attr::TotalDistanceAvg, distance, r.sumOfDistances);
    minMaxAvg(Attr::TotalDwellTimeMin, Attr::TotalDwellTimeMax, Attr::TotalDwellTimeAvg, dwell, r.sumOfDwellTimes);
    minMaxAvg(Attr::TotalDelayMin, Attr::TotalDelayMax, Attr::TotalDelayAvg, delay, r.sumOfDelays);
    setIn(block, Attr::TotalTimeGainAvg, r.sumOfTimeGains / r.left);
    combineMin(block, Attr::PedestriansMin, r.pedestriansInside);
    combineMax(block, Attr::PedestriansMax, r.pedestriansInside);
  }
}

// A pedestrian that is removed inside an area has its destination there, and this counts for each
// area its present sections belong to. The areas come from its net objects, not from its entry
// records.
void CPedestrianAreaMeasurementObserver::PedestrianGetsDeleted(pedestrians::CPedestrianSimData& pedestrian) {
  CPedestrianAreaBasedMeasurementObserverBase::PedestrianGetsDeleted(pedestrian);
  if (!EndTest()) return;
  const FlushAfter flush(*this);
  for (const CPedestrianAreaMeasurement* m : measurementsOf(pedestrian.GetNetObjects()))
    recordDestination(pedestrian, *m);
}

void CPedestrianAreaMeasurementObserver::recordDestination(const pedestrians::CPedestrianSimData& pedestrian,
                                                           const CPedestrianAreaMeasurement& m) {
  if (!writing()) return;
  for (uint32_t c : classesOf(pedestrian)) {
    // A count not yet set is taken as zero, so the first arrival makes it 1.
    const std::optional<double> old = find(m, c, Attr::DestinationCount);
    set(m, c, Attr::DestinationCount, old ? *old + 1.0 : 1.0);
  }
}

}  // namespace zolvan::evaluation
