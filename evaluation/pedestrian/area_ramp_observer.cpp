/*
 * Measures the mean walking speed and the mean density of pedestrian areas and ramps per time
 * interval. Entries and exits keep head counts per object and class and one open record per
 * pedestrian and object. In each step's sampling a pedestrian's speed goes into its own records,
 * and the commits then work the sampled means, in order, into one running mean per object and
 * class. Densities follow another path: at the start of a step the head counts of the step before
 * are divided by the object's size and averaged over the interval's steps. InitRun has to come
 * first, since it sets the run and interval under which results are kept.
 */
#include "evaluation/pedestrian/area_ramp_observer.h"

#include "evaluation/intervals.h"
#include "evaluation/result_store.h"
#include "pedestrians/geometry_handler.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "pedestrians/ramp_sim_data.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/units.h"

namespace zolvan::evaluation {
namespace {

using ZUtils::kMpsToKmh;
constexpr const char* kDensity = "Density";  // pedestrians per m²
constexpr const char* kSpeed = "Speed";      // km/h

// The general form has no body, so a further object type needs its own specialisation here and one
// of SizeOf below.
template <class T>
constexpr int32_t kindOf();
template <>
constexpr int32_t kindOf<CPedestrianArea>() {
  return kKindPedestrianAreas;
}
template <>
constexpr int32_t kindOf<CPedestrianRamp>() {
  return kKindRamps;
}

}  // namespace

// Adds one speed in km/h to the sums, so that speedSum / samples is the pedestrian's mean on this
// object: 1.5 m/s adds 5.4.
void CPedestrianEnteringAreaRampData::AddSample(const pedestrians::CPedestrianSimData& pedestrian) {
  ++samples;
  speedSum += pedestrian.GetSpeed() * kMpsToKmh;
}

// Speed is the only attribute of the blocks and so has place 0, which the commits pass to Find and
// Set. Densities bypass the blocks and go straight to the store.
template <class T>
CPedestrianAreaRampObserver<T>::CPedestrianAreaRampObserver(CNetwork& network)
    : Base(network, network.GetEvaluation().pedAreaResFromTime, network.GetEvaluation().pedAreaResToTime),
      classes_(network),
      speedSlots_(kindOf<T>(), {kSpeed}) {
  CSimulationEvents::RegisterHandler(this);
}

template <class T>
CPedestrianAreaRampObserver<T>::~CPedestrianAreaRampObserver() {
  // Speeds still held in the blocks have to reach the store before the blocks go.
  speedSlots_.Flush();
}

template <class T>
uint32_t CPedestrianAreaRampObserver<T>::intervalAt(double time) const {
  return CurrentTimeInterval(this->GetNetwork(), kindOf<T>(), time);
}

template <class T>
bool CPedestrianAreaRampObserver<T>::InitRun(unsigned run) {
  run_ = run;
  // Set here so that samples have an interval even before the first step event; 0 stands for none.
  currentInterval_ = intervalAt(run::SimulationSecond());
  return true;
}

template <class T>
uint32_t CPedestrianAreaRampObserver<T>::GetOccupancy(const T& object) const {
  auto it = occupancy_.find(&object);
  return it == occupancy_.end() ? 0u : it->second;
}

// An area without a simulation record has size 0, for which storeIntervalValues adds a density of
// 0 instead of dividing.
template <>
double CPedestrianAreaRampObserver<CPedestrianArea>::SizeOf(const CPedestrianArea& area) {
  const pedestrians::CPedestrianAreaSimData* record = pedestrians::CPedestrianGeometrySimDataHandlerImpl::AreaRecord(area);
  return record ? record->GetArea() : 0.0;
}

template <>
double CPedestrianAreaRampObserver<CPedestrianRamp>::SizeOf(const CPedestrianRamp& ramp) {
  const pedestrians::CPedestrianRampSimData* record = pedestrians::CPedestrianGeometrySimDataHandlerImpl::RampRecord(ramp);
  return record ? record->GetRampPolygonArea() : 0.0;
}

// Finds the object's tally or sets it up on first use. Numbers start at 1, so 0 in a record means
// no tally, and number n is at place n - 1 of tallyList_. The list holds pointers into tallies_,
// whose elements therefore must not move when others are added.
template <class T>
typename CPedestrianAreaRampObserver<T>::Tally& CPedestrianAreaRampObserver<T>::tallyOf(const T& object) {
  Tally& tally = tallies_[&object];
  if (!tally.object) {
    tally.object = &object;
    tallyList_.push_back(&tally);
    tally.number = static_cast<uint32_t>(tallyList_.size());
    tally.counts.assign(classes_.All().size(), 0);
  }
  return tally;
}

template <class T>
CResultBlocks::Block& CPedestrianAreaRampObserver<T>::speedSlot(Tally& tally, uint32_t classIndex) {
  // Block pointers hold for one generation of speedSlots_ only. When it changes, all of them are
  // dropped and fetched again on demand, so the run and interval must be set before this is
  // called.
  if (tally.speedsOf != speedSlots_.Generation()) {
    tally.speeds.assign(classes_.All().size(), nullptr);
    tally.speedsOf = speedSlots_.Generation();
  }
  CResultBlocks::Block*& block = tally.speeds[classIndex];
  if (!block) block = &speedSlots_.Get(tally.object->GetNo(), classes_.All()[classIndex]);
  return *block;
}

template <class T>
void CPedestrianAreaRampObserver<T>::PedestrianChangesNetObjects(pedestrians::CPedestrianSimData& pedestrian,
                                                                 const pedestrians::NetObjectSet& entered,
                                                                 const pedestrians::NetObjectSet& left) {
  // Only the end of the window is tested: pedestrians who enter before its start are counted too,
  // so that the counts are right when it opens.
  if (!this->EndTest()) return;
  const std::vector<uint32_t>& classes = classes_.IndicesOf(pedestrian.GetPedestrianType());
  for (const CNetObjectRef& o : entered) {
    const T* object = o.Get<T>();
    if (!object) continue;
    ++occupancy_[object];
    Tally& tally = tallyOf(*object);
    for (uint32_t c : classes) ++tally.counts[c];
    // A record that is already open keeps its sums.
    if (!this->FindRecord(pedestrian, *object)) {
      CPedestrianEnteringAreaRampData& record = this->GetOrCreateRecord(pedestrian, *object);
      record.speedSum = 0.0;
      record.objectTally = tally.number;
    }
  }
  for (const CNetObjectRef& o : left) {
    const T* object = o.Get<T>();
    if (!object) continue;
    auto it = occupancy_.find(object);
    // Counts stop at 0, so an exit without a counted entry cannot take them below it.
    if (it != occupancy_.end() && it->second > 0) --it->second;
    auto tally = tallies_.find(object);
    if (tally != tallies_.end())
      for (uint32_t c : classes)
        if (tally->second.counts[c] > 0) --tally->second.counts[c];
    this->EraseRecord(pedestrian, *object);
  }
}

// Until StepEventsEnd the commits leave their results in the blocks, which are then flushed once
// for the whole step.
template <class T>
void CPedestrianAreaRampObserver<T>::BeginSampling(std::size_t chunks) {
  speeds_.Begin(chunks);
  sampling_ = true;
}

template <class T>
bool CPedestrianAreaRampObserver<T>::SamplePedestrian(SampleSlot slot, const pedestrians::NetObjectSet& objects,
                                                      pedestrians::CPedestrianSimData& pedestrian) {
  // Without any record (no object of the kind, or nobody on one) no object
  // is sampled: a network of areas alone asks its ramps' observer about
  // every pedestrian every step. Records are made and dropped only outside
  // the step's sampling.
  if (this->AllRecords().size() == 0 || !this->WindowTest()) return false;
  bool kept = false;
  for (const CNetObjectRef& o : objects) {
    const T* object = o.Get<T>();
    CPedestrianEnteringAreaRampData* record = object ? this->FindRecord(pedestrian, *object) : nullptr;
    if (!record) continue;
    // The record takes the speed even outside every interval; only the sample for the commit is
    // left out then.
    record->AddSample(pedestrian);
    if (currentInterval_ == 0 || record->objectTally == 0) continue;
    // Passes on the pedestrian's mean so far, not its present speed: after 4 and 6 km/h the sample
    // is 5. Tally and classes go along as numbers, and the shared tallies are left to the commit.
    speeds_.Add(slot) = SpeedSample{record->samples == 0 ? 0.0 : record->speedSum / record->samples,
                                    record->objectTally, classes_.PlaceOf(pedestrian.GetPedestrianType())};
    kept = true;
  }
  return kept;
}

// Here n is the number of pedestrians of the class now on the object, not the number of samples. A
// sample therefore weighs 1/n against the value so far: with n = 4, an old value of 5 and a sample
// of 3 the result is (5 * 3 + 3) / 4 = 4.5. The result depends on the order of the samples.
template <class T>
void CPedestrianAreaRampObserver<T>::commit(const SpeedSample& sample) {
  // The subtraction cannot go below 0, as SamplePedestrian passes on no sample with tally number
  // 0.
  Tally& tally = *tallyList_[sample.tally - 1];
  for (uint32_t c : classes_.IndicesAt(sample.classes)) {
    const uint32_t n = tally.counts[c];
    // A pedestrian is counted on the object it has a record of; n is 0
    // only when the class count was not kept, and then the sample is not
    // divided by it.
    if (n == 0) continue;
    const double g = sample.meanKmh;
    CResultBlocks::Block& speed = speedSlot(tally, c);
    const std::optional<double> old = speed.Find(0);
    speed.Set(0, old ? (*old * (n - 1) + g) / n : g / n);
  }
}

template <class T>
void CPedestrianAreaRampObserver<T>::CommitSamples(SampleSlot slot, pedestrians::CPedestrianSimData&) {
  // Must precede the commits, which fetch their blocks for the run and interval set here.
  speedSlots_.SetRunAndInterval(run_, currentInterval_);
  speeds_.Take(slot, [&](const SpeedSample& sample) { commit(sample); });
  if (!sampling_) speedSlots_.Flush();
}

// Between two events the samples go into their running means one after
// the other, as commit does, but each mean stays in a local from its first
// sample to the last: the same values in the same order, read from its
// block once and written back once (nothing reads the blocks meanwhile).
template <class T>
void CPedestrianAreaRampObserver<T>::CommitSamplesBefore(uint32_t upTo) {
  speedSlots_.SetRunAndInterval(run_, currentInterval_);
  const std::size_t classCount = classes_.All().size();
  // One place per tally and class: with 4 classes, tally 3 and class place 1 use index 2 * 4 + 1 =
  // 9. The resize has to come before the loop, because meansTaken_ points into the vector.
  if (runningMeans_.size() < tallyList_.size() * classCount) runningMeans_.resize(tallyList_.size() * classCount);
  speeds_.TakeBefore(upTo, [&](const SpeedSample& sample) {
    Tally& tally = *tallyList_[sample.tally - 1];
    for (uint32_t c : classes_.IndicesAt(sample.classes)) {
      const uint32_t n = tally.counts[c];
      if (n == 0) continue;  // as in commit
      const double g = sample.meanKmh;
      RunningMean& mean = runningMeans_[(sample.tally - 1) * classCount + c];
      // A null block marks a mean not yet loaded in this call.
      if (!mean.block) {
        mean.block = &speedSlot(tally, c);
        const std::optional<double> old = mean.block->Find(0);
        mean.present = old.has_value();
        mean.value = old.value_or(0.0);
        meansTaken_.push_back(&mean);
      }
      mean.value = mean.present ? (mean.value * (n - 1) + g) / n : g / n;
      mean.present = true;
    }
  });
  for (RunningMean* mean : meansTaken_) {
    mean->block->Set(0, mean->value);
    // Makes the next call load the mean from its block again, which may by then belong to another
    // interval.
    mean->block = nullptr;
  }
  meansTaken_.clear();
  if (!sampling_) speedSlots_.Flush();
}

template <class T>
void CPedestrianAreaRampObserver<T>::StepEventsEnd() {
  sampling_ = false;
  speedSlots_.Flush();
}

// A step is settled when the next one starts, because only then is it known whether its interval
// has ended: a previous step in interval 1 and a present one in interval 2 close interval 1. The
// last step has no successor and is settled when the simulation stops. Unlike WindowTest, the
// window here includes both its ends and is compared with the step's time, not its middle.
template <class T>
void CPedestrianAreaRampObserver<T>::HandleEvent(const CSimulationEvent& event) {
  if (event.network != &this->GetNetwork()) return;
  const double from = this->GetFromTime();
  const double to = this->GetToTime();
  if (event.kind == CSimulationEvent::SimulationStepInitialized) {
    const double now = run::SimulationSecond();
    const uint32_t interval = intervalAt(now);
    if (previousStepTime_ > 0.0 && from <= previousStepTime_ && previousStepTime_ <= to)
      storeIntervalValues(interval != intervalAt(previousStepTime_));
    currentInterval_ = interval;
    // Has to follow the storing, which finds its interval from the previous step's time.
    previousStepTime_ = now;
  } else if (event.kind == CSimulationEvent::kSimulationStopping) {
    if (from <= previousStepTime_ && previousStepTime_ <= to) storeIntervalValues(true);
  }
}

template <class T>
void CPedestrianAreaRampObserver<T>::storeIntervalValues(bool intervalEnded) {
  const uint32_t interval = intervalAt(previousStepTime_);
  if (interval == 0) return;
  for (const auto& [object, count] : occupancy_) {
    const double size = SizeOf(*object);
    densitySums_[object] += size > 0.0 ? count / size : 0.0;
  }
  ++stepCount_;
  ResultStore& store = Results();
  for (const T& object : this->GetNetwork().template GetManager<T>()) {
    auto it = densitySums_.find(&object);
    // The divisor is the number of all steps of the interval, so steps before an object's first
    // visitor count as 0, and an object never entered gets 0.
    const double value = it == densitySums_.end() || stepCount_ == 0 ? 0.0 : it->second / stepCount_;
    store.Set({kindOf<T>(), object.GetNo(), run_, interval, kAllVehicleTypesClass, kDensity}, value);
  }
  if (!intervalEnded) return;
  // The records are reset but not erased, since pedestrians still on the object go on being
  // sampled through them. The head counts stay for the same reason.
  this->AllRecords().ForEach([](const T*, CPedestrianEnteringAreaRampData& record) { record.Reset(); });
  densitySums_.clear();
  stepCount_ = 0;
}

// The member templates are defined in this source file, so other sources can link only against the
// types instantiated here.
template class CPedestrianAreaRampObserver<CPedestrianArea>;
template class CPedestrianAreaRampObserver<CPedestrianRamp>;

// One object of either kind is enough, and InitSimData then creates the observers of both kinds.
bool CPedestrianAreaRampEvaluationSimDataHandlerImpl::IsNeeded(const CNetwork& network) {
  return network.GetEvaluation().GetPedestrianAreaResultsCollectData() &&
         (!network.GetManager<CPedestrianArea>().IsEmpty() || !network.GetManager<CPedestrianRamp>().IsEmpty());
}

bool CPedestrianAreaRampEvaluationSimDataHandlerImpl::InitSimData(unsigned run, CProgress&,
                                                                  ZMessaging::MessageContext&) {
  areas_ = std::make_unique<CPedestrianAreaObserver>(network_);
  if (!areas_->InitRun(run)) return false;
  ramps_ = std::make_unique<CPedestrianRampObserver>(network_);
  return ramps_->InitRun(run);
}

// Destroying the observers also flushes the speeds they still hold.
void CPedestrianAreaRampEvaluationSimDataHandlerImpl::ClearSimData() {
  areas_.reset();
  ramps_.reset();
}

}  // namespace zolvan::evaluation
