/*
 * Describes in one table which evaluations work by time interval, and uses it to prepare the
 * result store for every simulation step. Each table entry joins a kind of evaluation to its
 * interval set, its class family (pedestrian or vehicle) and its result attributes. At run start,
 * active evaluations without intervals are given one; then, step by step, the interval containing
 * the step's end is looked up and its result slots are marked for each class. Interval and set
 * number 0 mean "none" throughout. The class lists for a single vehicle or pedestrian follow the
 * same pattern as those used for marking: the class of all types first, then the configured ones.
 */
#include "evaluation/intervals.h"
#include "evaluation/interval_sets.h"

#include "core/message_log.h"
#include "evaluation/emission_results.h"
#include "evaluation/result_store.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_class.h"

namespace zolvan::evaluation {

// Each entry holds the kind, its interval set, whether pedestrian classes apply, the attributes
// kept once per interval and those kept per class. The flag beside an attribute is its sum mark,
// which InitCurrentTimeIntervals hands on to the store.
const std::vector<IntervalEvaluation>& IntervalEvaluations() {
  // Built at the first call and constant afterwards, so callers may keep references to it and use
  // an entry's position as an index.
  static const std::vector<IntervalEvaluation> kEvaluations = {
      {kKindNetworkPerformance, 100, false,
       {{"DelayLatent", true}, {"DemandLatent", true}, {"DemandLatentBase", true}},
       {{"DelayAverage", false},         {"StopsAverage", false},
        {"SpeedAverage", false},         {"DelayStoppedAverage", false},
        {"DistanceTotal", true},         {"TravelTimeTotal", true},
        {"DelayTotal", true},            {"StopsTotal", true},
        {"DelayStoppedTotal", true},     {"VehiclesActive", true},
        {"VehiclesArrived", true},       {"EmissionsEvaporationHC", true},
        {"EmissionsBenzene", true},      {"EmissionsCO", true},
        {"EmissionsCO2", true},          {"EmissionsHC", true},
        {"EmissionsNMHC", true},         {"EmissionsNMOG", true},
        {"EmissionsNOx", true},          {"EmissionsParticulates", true},
        {"EmissionsSO2", true},          {"EmissionsSoot", true},
        {"FuelConsumption", true}}},
      {kKindLinkEvaluationSegments, 105, false,
       {},
       {{"TotalVehicleTime", true},       {"TotalVehicleDistance", true},
        {"TotalLostTime", true},          {"EmissionsEvaporationHC", true},
        {"EmissionsBenzene", true},       {"EmissionsCO", true},
        {"EmissionsCO2", true},           {"EmissionsHC", true},
        {"EmissionsNMHC", true},          {"EmissionsNMOG", true},
        {"EmissionsNOx", true},           {"EmissionsParticulates", true},
        {"EmissionsSO2", true},           {"EmissionsSoot", true},
        {"FuelConsumption", true}}},
      {kKindNodeMovements, 111, false,
       {{"QueueLength", false}, {"QueueLengthMax", false}, {"SumDistances", true},
        {"SumDelays", true}, {"SumStops", true}, {"SumDesSpeeds", true}},
       {{"Vehicles", true}, {"Persons", true}, {"VehicleDelay", false}, {"PersonDelay", false},
        {"StoppedDelay", false}, {"Stops", false}}},
      {kKindVehicleTravelTimes, 101, false, {}, {{"Vehicles", true}, {"TravelTime", false}}},
      {kKindPedestrianTravelTimes, 107, true, {}, {{"Pedestrians", true}, {"TravelTime", false}}},
      {kKindPedestrianAreaMeasurements, 110, true,
       {{"DensityMax", true}, {"DensityMin", false}, {"DensityAvg", false}},
       {{"DesiredSpeedAvg", false},     {"OrientationXAvg", false},     {"OrientationYAvg", false},
        {"PedestriansMax", false},      {"PedestriansAvg", false},      {"PedestriansMin", false},
        {"WalkOutCount", false},        {"DestinationCount", false},    {"SpeedDeviationAvg", false},
        {"SpeedMax", false},            {"SpeedAvg", false},            {"SpeedMin", false},
        {"SpeedXMax", false},           {"SpeedXAvg", false},           {"SpeedXMin", false},
        {"SpeedYMax", false},           {"SpeedYAvg", false},           {"SpeedYMin", false},
        {"TotalDistanceMax", false},    {"TotalDistanceAvg", false},    {"TotalDistanceMin", false},
        {"TotalTimeGainAvg", false},    {"TimeEnteringMax", false},     {"TimeEnteringAvg", false},
        {"TimeEnteringMin", false},     {"TimeLeavingMax", false},      {"TimeLeavingAvg", false},
        {"TimeLeavingMin", false},      {"TotalDelayMax", false},       {"TotalDelayAvg", false},
        {"TotalDelayMin", false},       {"TotalDwellTimeMax", false},   {"TotalDwellTimeAvg", false},
        {"TotalDwellTimeMin", false},   {"WorldXMax", false},           {"WorldXAvg", false},
        {"WorldXMin", false},           {"WorldYMax", false},           {"WorldYAvg", false},
        {"WorldYMin", false},           {"WorldZMax", false},           {"WorldZAvg", false},
        {"WorldZMin", false}}},
      {kKindPedestrianAreas, 108, true, {}, {{"Density", true}, {"Speed", false}}},
      {kKindRamps, 109, true, {}, {{"Density", true}, {"Speed", false}}},
      {kKindDelays, 102, false,
       {},
       {{"VehicleDelay", false}, {"StoppedDelay", false}, {"Stops", false}, {"Vehicles", true}, {"Persons", true},
        {"PersonDelay", false}}},
      {kKindDataCollection, 103, false,
       {},
       {{"Acceleration", false}, {"Distance", false}, {"Length", false}, {"Vehicles", true}, {"Persons", true},
        {"OccupancyTime", true}, {"QueueDelay", false}, {"Speed", false}}},
      {kKindQueueCounters, 104, false, {{"QueueLength", false}, {"QueueLengthMax", false}, {"QueueStops", true}}, {}},
      {kKindManagedLanes, 9, false,
       {{"TravelTimeSavings", false}, {"SpeedAverageManaged", false}, {"SpeedAverageGeneralPurpose", false},
        {"TollSOV", false}, {"TollHOV2", false}, {"TollHOV3Plus", false}, {"Revenue", true}},
       {{"VehiclesManaged", true}, {"VehiclesGeneralPurpose", true}}},
  };
  return kEvaluations;
}

// A linear search by kind, for example 102 for delays; a kind without an entry gives 0, which
// CurrentTimeInterval takes as having no intervals.
uint32_t IntervalSetOfKind(int32_t kind) {
  for (const IntervalEvaluation& evaluation : IntervalEvaluations())
    if (evaluation.kind == kind) return evaluation.intervalSet;
  return 0;
}

// A new entry in the table needs a case here as well: without one it falls to the default, is
// taken as switched off, and gets neither an interval nor slots.
bool CollectsData(const CEvaluation& evaluation, int32_t kind) {
  switch (kind) {
    case kKindNetworkPerformance:
      return evaluation.netPerfActive;
    case kKindLinkEvaluationSegments:
      return evaluation.linkResActive;
    case kKindNodeMovements:
      return evaluation.nodeResActive;
    case kKindVehicleTravelTimes:
      return evaluation.vehTravTmActive;
    case kKindPedestrianTravelTimes:
      return evaluation.pedTravelTimeActive;
    case kKindPedestrianAreaMeasurements:
      // Needs both switches: area measurements stay off when only one of the two is set.
      return evaluation.sectionActive && evaluation.areaMeasResActive;
    case kKindPedestrianAreas:
    // Areas and ramps share one switch but have separate interval sets, 108 and 109.
    case kKindRamps:
      return evaluation.pedAreaResActive;
    case kKindDelays:
      return evaluation.delayActive;
    case kKindDataCollection:
      return evaluation.dataCollActive;
    case kKindQueueCounters:
      return evaluation.queueActive;
    case kKindManagedLanes:
      return evaluation.managedLanesActive;
    default:
      return false;
  }
}

// Finds the interval by the end of the step, not its start. 0 comes back both for a kind without a
// set and for a time outside every interval, so callers need only one test.
uint32_t CurrentTimeInterval(const CNetwork& network, int32_t kind, double stepEnd) {
  const uint32_t set = IntervalSetOfKind(kind);
  if (set == 0) return 0;
  const CTimeInterval* interval = network.GetTimeIntervalSetManager().GetTimeIntervalForTimeStepEnd(set, stepEnd);
  return interval ? interval->GetNumber() : 0;
}

// Gives the classes a pedestrian of this type counts towards. With configured classes 10, 20 and
// 30 and a type belonging to 10 and 30, the result is the class of all types, then 10, then 30.
std::vector<uint32_t> ClassesOfPedestrian(const CNetwork& network, const CPedestrianType* type) {
  std::vector<uint32_t> classes{kAllVehicleTypesClass};
  const auto& manager = network.GetManager<CPedestrianClass>();
  for (uint32_t number : network.GetEvaluation().pedClasses) {
    const CPedestrianClass* pedestrianClass = manager.GetNoThrow(number);
    // A configured number may name a class the network does not have; it is skipped.
    if (pedestrianClass && pedestrianClass->HasPedestrianType(type)) classes.push_back(number);
  }
  return classes;
}

// The vehicle counterpart of ClassesOfPedestrian, reading vehClasses and the vehicle class
// manager.
std::vector<uint32_t> ClassesOfVehicle(const CNetwork& network, const CVehicleType* type) {
  std::vector<uint32_t> classes{kAllVehicleTypesClass};
  const CVehicleClassManager& manager = network.GetVehicleClassManager();
  for (uint32_t number : network.GetEvaluation().vehClasses) {
    const CVehicleClass* vehicleClass = manager.GetNoThrow(number);
    if (vehicleClass && vehicleClass->HasVehicleType(type)) classes.push_back(number);
  }
  return classes;
}

// Calling it again adds nothing, since a set filled here then has an interval.
std::vector<uint32_t> EnsureEvaluationIntervalSets(CNetwork& network) {
  std::vector<uint32_t> made;
  CTimeIntervalSetManager& sets = network.GetTimeIntervalSetManager();
  for (const IntervalEvaluation& evaluation : IntervalEvaluations()) {
    if (evaluation.kind == kKindManagedLanes || !CollectsData(network.GetEvaluation(), evaluation.kind)) continue;
    const CTimeIntervalSet* existing = sets.GetNoThrow(evaluation.intervalSet);
    // A set that is absent and one that is present but empty are treated alike; a set with at
    // least one interval is left as it stands.
    if (existing && existing->GetNumIntervals() > 0) continue;
    sets.GetOrInsert(evaluation.intervalSet).AddInterval(0.0);
    made.push_back(evaluation.intervalSet);
    LogNote(L"The evaluation's time-interval set %u had no intervals; it collects over the whole simulation period.",
            evaluation.intervalSet);
  }
  return made;
}

// Marks the slots of the current interval for every active evaluation.
void InitCurrentTimeIntervals(const CNetwork& network, uint32_t run, double stepEnd) {
  const CEvaluation& configuration = network.GetEvaluation();
  ResultStore& store = Results();
  // Per evaluation what was marked last: a step in the same interval marks
  // the same slots again, which changes nothing while the store has
  // forgotten none, so it is left out.
  struct Marked {
    // The store's forget count when the slots were marked; a different count means slots may be
    // gone and must be marked again.
    uint64_t forgetCount = 0;
    uint32_t run = 0;
    // 0 means nothing has been marked yet; a real interval is never 0 here, because such steps are
    // skipped earlier.
    uint32_t interval = 0;
    std::vector<uint32_t> classes;
  };
  // Outlives the call and the run, which is why the run number is part of the comparison below.
  static std::vector<Marked> marked;
  const std::vector<IntervalEvaluation>& evaluations = IntervalEvaluations();
  // Entries match the table by position; after the first call the size no longer changes and the
  // remembered values stay.
  marked.resize(evaluations.size());
  std::vector<uint32_t> classes;
  for (std::size_t e = 0; e < evaluations.size(); ++e) {
    const IntervalEvaluation& evaluation = evaluations[e];
    if (!CollectsData(configuration, evaluation.kind)) continue;
    const uint32_t interval = CurrentTimeInterval(network, evaluation.kind, stepEnd);
    // Outside every interval nothing is marked, and the remembered state stays as it was.
    if (interval == 0) continue;
    // Resets the buffer shared by all evaluations, so no class of the previous one is carried
    // over.
    classes.assign(1, kAllVehicleTypesClass);
    if (evaluation.pedestrian) {
      for (uint32_t number : configuration.pedClasses)
        if (network.GetManager<CPedestrianClass>().GetNoThrow(number)) classes.push_back(number);
    } else {
      for (uint32_t number : configuration.vehClasses)
        if (network.GetVehicleClassManager().GetNoThrow(number)) classes.push_back(number);
    }
    Marked& last = marked[e];
    // With unchanged classes, the first step in interval 2 marks its slots and later steps there
    // stop here, until a step ends in interval 3. A change in the configured classes also leads to
    // marking again.
    if (last.interval != 0 && last.forgetCount == store.GetForgetCount() && last.run == run &&
        last.interval == interval && last.classes == classes)
      continue;
    // A pollutant no map computes is no sum of zeros: it has no value.
    const auto sums = [](const SlotInit& slot) { return slot.sum && !IsUncomputedEmissionResult(slot.attribute); };
    // These attributes have no split by class, so they are marked for the class of all types only.
    for (const SlotInit& slot : evaluation.perInterval)
      store.InitSlots(evaluation.kind, run, interval, kAllVehicleTypesClass, slot.attribute, sums(slot));
    // One slot call per class and attribute: delays with two configured classes make 3 times 6, or
    // 18.
    for (uint32_t vehicleClass : classes)
      for (const SlotInit& slot : evaluation.perClass)
        store.InitSlots(evaluation.kind, run, interval, vehicleClass, slot.attribute, sums(slot));
    // Noted only after the marking, so that the next step compares with what the store now holds.
    last.forgetCount = store.GetForgetCount();
    last.run = run;
    last.interval = interval;
    last.classes = classes;
  }
}

}  // namespace zolvan::evaluation
