#include "evaluation/pedestrian/area_measurement_observer.h"

#include "evaluation/intervals.h"
#include "evaluation/pedestrian/measurement_area_handler.h"
#include "evaluation/result_store.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/section.h"

#include <algorithm>
#include <cmath>

namespace zolvan::evaluation {
namespace {

constexpr double kMpsToKmh = 3.6;
// The pedestrian is in the boarding phase of a transit stop.
constexpr int32_t kPTPhaseBoarding = 4;

}  // namespace

CPedestrianAreaMeasurementObserver::CPedestrianAreaMeasurementObserver(
    CNetwork& network, const CPedestrianMeasurementAreaSimDataHandlerImpl& handler,
    CSectionOccupancy::AreaFunction area)
    : CPedestrianAreaBasedMeasurementObserverBase(network, network.GetEvaluation().areaMeasResFromTime,
                                                  network.GetEvaluation().areaMeasResToTime),
      handler_(handler),
      occupancy_(std::move(area)) {
  allClasses_.push_back(kAllVehicleTypesClass);
  for (uint32_t number : network.GetEvaluation().pedClasses)
    if (network.GetManager<CPedestrianClass>().GetNoThrow(number)) allClasses_.push_back(number);
  CSimulationEvents::RegisterHandler(this);
}

CPedestrianAreaMeasurementObserver::~CPedestrianAreaMeasurementObserver() = default;

bool CPedestrianAreaMeasurementObserver::InitRun(unsigned run) {
  run_ = run;
  currentInterval_ = intervalAt(run::SimulationSecond());
  return true;
}

uint32_t CPedestrianAreaMeasurementObserver::intervalAt(double time) const {
  return CurrentTimeInterval(GetNetwork(), kKindPedestrianAreaMeasurements, time);
}

std::vector<uint32_t> CPedestrianAreaMeasurementObserver::classesOf(
    const pedestrians::CPedestrianSimData& pedestrian) const {
  return ClassesOfPedestrian(GetNetwork(), pedestrian.GetPedestrianType());
}

const CAreaMeasurementClassRecord* CPedestrianAreaMeasurementObserver::FindClassRecord(
    uint32_t pedestrianClass, const CPedestrianAreaMeasurement& measurement) const {
  auto it = classRecords_.find({pedestrianClass, &measurement});
  return it == classRecords_.end() ? nullptr : &it->second;
}

CAreaMeasurementClassRecord& CPedestrianAreaMeasurementObserver::classRecord(uint32_t pedestrianClass,
                                                                             const CPedestrianAreaMeasurement& m) {
  return classRecords_[{pedestrianClass, &m}];
}

std::optional<double> CPedestrianAreaMeasurementObserver::find(const CPedestrianAreaMeasurement& m,
                                                               uint32_t pedestrianClass,
                                                               const char* attribute) const {
  return Results().Find(
      {kKindPedestrianAreaMeasurements, m.GetNo(), run_, currentInterval_, pedestrianClass, attribute});
}

void CPedestrianAreaMeasurementObserver::set(const CPedestrianAreaMeasurement& m, uint32_t pedestrianClass,
                                             const char* attribute, double value) {
  Results().Set({kKindPedestrianAreaMeasurements, m.GetNo(), run_, currentInterval_, pedestrianClass, attribute},
                value);
}

void CPedestrianAreaMeasurementObserver::combineMin(const CPedestrianAreaMeasurement& m, uint32_t c,
                                                    const char* attribute, double value) {
  const std::optional<double> old = find(m, c, attribute);
  set(m, c, attribute, old ? std::min(*old, value) : value);
}

void CPedestrianAreaMeasurementObserver::combineMax(const CPedestrianAreaMeasurement& m, uint32_t c,
                                                    const char* attribute, double value) {
  const std::optional<double> old = find(m, c, attribute);
  set(m, c, attribute, old ? std::max(*old, value) : value);
}

void CPedestrianAreaMeasurementObserver::runningAverage(const CPedestrianAreaMeasurement& m, uint32_t c,
                                                        const char* attribute, double value, uint32_t n) {
  const std::optional<double> old = find(m, c, attribute);
  set(m, c, attribute, old && n > 0 ? (value + *old * (n - 1)) / n : value);
}

// Densities are kept per area, under the class of all types.
void CPedestrianAreaMeasurementObserver::combineDensity(const CPedestrianAreaMeasurement& m, double density) {
  combineMin(m, kAllVehicleTypesClass, "DensityMin", density);
  combineMax(m, kAllVehicleTypesClass, "DensityMax", density);
}

void CPedestrianAreaMeasurementObserver::HandleEvent(const CSimulationEvent& event) {
  if (event.network != &GetNetwork()) return;
  if (event.kind == CSimulationEvent::SimulationStepInitialized) {
    stepInitialised();
  } else if (event.kind == CSimulationEvent::kSimulationStopping) {
    if (GetFromTime() <= lastSampleTime_ && lastSampleTime_ <= GetToTime()) sampleStep(true);
  }
}

void CPedestrianAreaMeasurementObserver::stepInitialised() {
  const double now = run::SimulationSecond();
  const uint32_t interval = intervalAt(now);
  bool newInterval = lastSampleTime_ == 0.0;
  if (lastSampleTime_ > 0.0 && GetFromTime() <= lastSampleTime_ && lastSampleTime_ <= GetToTime()) {
    newInterval = intervalAt(lastSampleTime_) != interval;
    sampleStep(newInterval);
  }
  currentInterval_ = interval;
  lastSampleTime_ = now;
  if (newInterval && interval != 0 && EndTest()) startInterval();
}

void CPedestrianAreaMeasurementObserver::startInterval() {
  if (!WindowTest()) return;
  for (const CPedestrianAreaMeasurement& m : GetNetwork().GetManager<CPedestrianAreaMeasurement>()) {
    const double density = occupancy_.GetAverageDensity(m);
    set(m, kAllVehicleTypesClass, "DensityMin", density);
    set(m, kAllVehicleTypesClass, "DensityMax", density);
    set(m, kAllVehicleTypesClass, "DensityAvg", density);
    for (uint32_t c : allClasses()) {
      const double inside = classRecord(c, m).pedestriansInside;
      set(m, c, "PedestriansMax", inside);
      set(m, c, "PedestriansMin", inside);
      set(m, c, "WalkOutCount", 0.0);
      set(m, c, "DestinationCount", 0.0);
    }
  }
}

void CPedestrianAreaMeasurementObserver::sampleStep(bool reset) {
  const bool write = writing();
  for (const CPedestrianAreaMeasurement& m : GetNetwork().GetManager<CPedestrianAreaMeasurement>()) {
    const double density = write ? occupancy_.GetAverageDensity(m) : 0.0;
    for (uint32_t c : allClasses()) {
      CAreaMeasurementClassRecord& r = classRecord(c, m);
      r.sumOfCounts += r.pedestriansInside;
      ++r.sampledSteps;
      if (write) {
        set(m, c, "PedestriansAvg", static_cast<double>(r.sumOfCounts) / r.sampledSteps);
        combineDensity(m, density);
        r.sumOfDensities += density;
        set(m, kAllVehicleTypesClass, "DensityAvg", r.sumOfDensities / r.sampledSteps);
      }
      if (reset) {
        const uint32_t inside = r.pedestriansInside;
        r = CAreaMeasurementClassRecord{};
        r.pedestriansInside = inside;
      }
    }
  }
}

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

void CPedestrianAreaMeasurementObserver::PedestrianIsOnNetObjects(const pedestrians::NetObjectSet& objects,
                                                                  pedestrians::CPedestrianSimData& pedestrian) {
  if (!WindowTest()) return;
  for (const CPedestrianAreaMeasurement* m : measurementsOf(objects))
    if (FindRecord(pedestrian, *m)) samplePedestrian(pedestrian, *m);
}

void CPedestrianAreaMeasurementObserver::samplePedestrian(const pedestrians::CPedestrianSimData& pedestrian,
                                                          const CPedestrianAreaMeasurement& m) {
  if (currentInterval_ == 0) return;
  combineDensity(m, occupancy_.GetAverageDensity(m));
  const CWorldPoint& heading = pedestrian.GetHeading();
  const CWorldPoint& position = pedestrian.GetPosition();
  const double desired = pedestrian.GetDesiredSpeed() * kMpsToKmh;
  const double speed = pedestrian.GetSpeed() * kMpsToKmh;
  const double speedX = pedestrian.GetVelocityX() * kMpsToKmh;
  const double speedY = pedestrian.GetVelocityY() * kMpsToKmh;
  for (uint32_t c : classesOf(pedestrian)) {
    const uint32_t n = ++classRecord(c, m).samples;
    runningAverage(m, c, "OrientationXAvg", heading.x, n);
    runningAverage(m, c, "OrientationYAvg", heading.y, n);
    runningAverage(m, c, "DesiredSpeedAvg", desired, n);
    auto minMaxAvg = [&](const char* min, const char* max, const char* avg, double v) {
      combineMin(m, c, min, v);
      combineMax(m, c, max, v);
      runningAverage(m, c, avg, v, n);
    };
    minMaxAvg("SpeedMin", "SpeedMax", "SpeedAvg", speed);
    minMaxAvg("SpeedXMin", "SpeedXMax", "SpeedXAvg", speedX);
    minMaxAvg("SpeedYMin", "SpeedYMax", "SpeedYAvg", speedY);
    runningAverage(m, c, "SpeedDeviationAvg", std::abs(desired - speed), n);
    minMaxAvg("WorldXMin", "WorldXMax", "WorldXAvg", position.x);
    minMaxAvg("WorldYMin", "WorldYMax", "WorldYAvg", position.y);
    minMaxAvg("WorldZMin", "WorldZMax", "WorldZAvg", position.z);
  }
}

void CPedestrianAreaMeasurementObserver::PedestrianChangesNetObjects(pedestrians::CPedestrianSimData& pedestrian,
                                                                     const pedestrians::NetObjectSet& entered,
                                                                     const pedestrians::NetObjectSet& left) {
  if (!EndTest()) return;
  Measurements handled;
  for (const CNetObjectRef& object : left) {
    const CSection* section = object.Get<CSection>();
    if (!section) continue;
    occupancy_.RemovePedestrian(*section);
    for (const CPedestrianAreaMeasurement* m : handler_.GetMeasurementsOfSection(*section)) {
      const CAreaMeasurementEnteringData* record = FindRecord(pedestrian, *m);
      if (!record || std::find(handled.begin(), handled.end(), m) != handled.end()) continue;
      handled.push_back(m);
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
      if (FindRecord(pedestrian, *m)) continue;
      CAreaMeasurementEnteringData& record = GetOrCreateRecord(pedestrian, *m);
      record.enteringTime = now;
      record.timeDelayAtEntry = pedestrian.GetTimeDelay();
      record.timeGainAtEntry = pedestrian.GetTimeGain();
      record.distanceAtEntry = pedestrian.GetDistanceTravelled();
      recordEntering(pedestrian, *m, record);
    }
  }
}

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
    combineMin(m, c, "TimeEnteringMin", record.enteringTime);
    combineMax(m, c, "TimeEnteringMax", record.enteringTime);
    set(m, c, "TimeEnteringAvg", r.sumOfEnteringTimes / r.entered);
    combineMin(m, c, "PedestriansMin", r.pedestriansInside);
    combineMax(m, c, "PedestriansMax", r.pedestriansInside);
  }
}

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
    if (r.pedestriansInside > 0) --r.pedestriansInside;
    ++r.left;
    if (!write) continue;
    r.sumOfLeavingTimes += now;
    r.sumOfDistances += distance;
    r.sumOfDwellTimes += dwell;
    r.sumOfDelays += delay;
    r.sumOfTimeGains += gain;
    if (!boarding) set(m, c, "WalkOutCount", r.walkedOut);
    auto minMaxAvg = [&](const char* min, const char* max, const char* avg, double v, double sum) {
      combineMin(m, c, min, v);
      combineMax(m, c, max, v);
      set(m, c, avg, sum / r.left);
    };
    minMaxAvg("TimeLeavingMin", "TimeLeavingMax", "TimeLeavingAvg", now, r.sumOfLeavingTimes);
    minMaxAvg("TotalDistanceMin", "TotalDistanceMax", "TotalDistanceAvg", distance, r.sumOfDistances);
    minMaxAvg("TotalDwellTimeMin", "TotalDwellTimeMax", "TotalDwellTimeAvg", dwell, r.sumOfDwellTimes);
    minMaxAvg("TotalDelayMin", "TotalDelayMax", "TotalDelayAvg", delay, r.sumOfDelays);
    set(m, c, "TotalTimeGainAvg", r.sumOfTimeGains / r.left);
    combineMin(m, c, "PedestriansMin", r.pedestriansInside);
    combineMax(m, c, "PedestriansMax", r.pedestriansInside);
  }
}

void CPedestrianAreaMeasurementObserver::PedestrianGetsDeleted(pedestrians::CPedestrianSimData& pedestrian) {
  CPedestrianAreaBasedMeasurementObserverBase::PedestrianGetsDeleted(pedestrian);
  if (!EndTest()) return;
  for (const CPedestrianAreaMeasurement* m : measurementsOf(pedestrian.GetNetObjects()))
    recordDestination(pedestrian, *m);
}

void CPedestrianAreaMeasurementObserver::recordDestination(const pedestrians::CPedestrianSimData& pedestrian,
                                                           const CPedestrianAreaMeasurement& m) {
  if (!writing()) return;
  for (uint32_t c : classesOf(pedestrian)) {
    const std::optional<double> old = find(m, c, "DestinationCount");
    set(m, c, "DestinationCount", old ? *old + 1.0 : 1.0);
  }
}

}  // namespace zolvan::evaluation
