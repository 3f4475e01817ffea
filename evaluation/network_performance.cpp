#include "evaluation/network_performance.h"

#include "demand/demand.h"
#include "assignment/parking.h"
#include "evaluation/emission_results.h"
#include "evaluation/intervals.h"
#include "evaluation/result_store.h"
#include "evaluation/vehicle_in_network.h"
#include "platform/zutils/units.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/interaction_seam.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/vehicle_class.h"
#include "simdata/lane_sim_data.h"

#include <array>
#include <optional>
#include <vector>

namespace zolvan::evaluation {
namespace {

constexpr int32_t kAnyStop = 0;

// What the vehicles of one class added in this step.
struct ClassStep {
  uint32_t vehicleClass = kAllVehicleTypesClass;
  bool credited = false;  // some vehicle of the class was counted
  double active = 0.0;
  double arrived = 0.0;
  double distance = 0.0;  // m
  double travelTime = 0.0;  // s
  double delay = 0.0;  // s
  double stopped = 0.0;  // s
  double stops = 0.0;
  // g per pollutant; none while no vehicle of the class computes it
  std::array<std::optional<double>, emission::kSchadstoffCount> emissions{};
};

// The part of the step (s) the vehicle spent at standstill: all of it when
// it stood throughout, else the time after it came to rest under constant
// deceleration (the step less the time the previous speed took to brake
// away). Only a vehicle standing at the step's end with a delay counts.
double standstillDelay(const kernel::TSimFahrzeug& r, double dt) {
  if (r.speed != 0.0 || !(r.delayLastStep > 0.0)) return 0.0;
  return r.acceleration != 0.0 ? dt + r.previousSpeed / r.acceleration : dt;
}

// A vehicle that came to a halt in this step, other than at a stop of its
// line or in a parking place.
bool haltedThisStep(const kernel::TFahrzeug& e) {
  const kernel::TSimFahrzeug& r = *e.simVehicle;
  if (!(r.previousSpeed > 0.0) || r.speed != 0.0) return false;
  return !kernel::PT_vehicle_in_stop(e, kAnyStop) && !kernel::vehicle_in_parking_space(e, true) &&
         !kernel::Vehicle_Stopped_At_Abstract_Parking_Lot(e);
}

void addVehicle(ClassStep& c, const kernel::TFahrzeug& e, bool in, double dt) {
  const kernel::TSimFahrzeug& r = *e.simVehicle;
  c.credited = true;
  if (in)
    c.active += 1.0;
  else
    c.arrived += 1.0;
  c.distance += e.position - r.previousPosition;
  c.travelTime += dt;
  c.delay += r.delayLastStep;
  c.stopped += standstillDelay(r, dt);
  if (haltedThisStep(e)) c.stops += 1.0;
  const auto grams = EmittedInStep(r.emissionData, dt);
  for (std::size_t i = 0; i < grams.size(); ++i)
    if (grams[i]) c.emissions[i] = c.emissions[i].value_or(0.0) + *grams[i];
}

// The network values of the vehicles that wait to enter the network.
void addLatentDemand(ResultStore& store, const CNetwork& network, uint32_t run, uint32_t interval, double dt) {
  const double waiting =
      demand::SumPendingInputVehicles(network) + static_cast<double>(demand::CountVehiclesDueAtParkingLots(network));
  if (!(waiting > 0.0)) return;
  auto slot = [&](const char* attribute) -> ResultSlot {
    return {kKindNetworkPerformance, kNetworkPerformanceObject, run, interval, kAllVehicleTypesClass, attribute};
  };
  store.Set(slot(kNetDelayLatent), store.Get(slot(kNetDelayLatent)) + dt * waiting);
  store.Set(slot(kNetDemandLatent), store.Get(slot(kNetDemandLatentBase)) + waiting);
}

// Adds the step of one class to its totals and sets its averages anew.
void storeClass(ResultStore& store, const ClassStep& c, uint32_t run, uint32_t interval) {
  ResultSlot slot{kKindNetworkPerformance, kNetworkPerformanceObject, run, interval, c.vehicleClass, {}};
  auto at = [&slot](const char* attribute) -> const ResultSlot& {
    slot.attribute = attribute;
    return slot;
  };
  auto add = [&](const char* attribute, double value) {
    const double total = store.Get(at(attribute)) + value;
    store.Set(at(attribute), total);
    return total;
  };
  const double active = add(kNetVehiclesActive, c.active);
  const double arrived = add(kNetVehiclesArrived, c.arrived);
  const double distance = add(kNetDistanceTotal, c.distance);
  const double travelTime = add(kNetTravelTimeTotal, c.travelTime);
  const double delay = add(kNetDelayTotal, c.delay);
  const double stopped = add(kNetDelayStoppedTotal, c.stopped);
  const double stops = add(kNetStopsTotal, c.stops);
  for (std::size_t i = 0; i < c.emissions.size(); ++i)
    if (c.emissions[i]) add(kEmissionResultAttributes[i], *c.emissions[i]);
  const double n = active + arrived;
  store.Set(at(kNetDelayAverage), n > 0.0 ? delay / n : 0.0);
  store.Set(at(kNetDelayStoppedAverage), n > 0.0 ? stopped / n : 0.0);
  store.Set(at(kNetStopsAverage), n > 0.0 ? stops / n : 0.0);
  store.Set(at(kNetSpeedAverage), travelTime > 0.0 ? distance / travelTime * ZUtils::kMpsToKmh : 0.0);
}

}  // namespace

void UpdateNetworkPerformance(const CNetwork& network, uint32_t run, double now, double dt) {
  if (!CollectsData(network.GetEvaluation(), kKindNetworkPerformance)) return;
  const uint32_t interval = CurrentTimeInterval(network, kKindNetworkPerformance, now);
  if (interval == 0) return;
  ResultStore& store = Results();
  addLatentDemand(store, network, run, interval, dt);

  // The class of all types and every configured class; the vehicles in the
  // network are counted anew every step.
  std::vector<ClassStep> classes(1);
  for (uint32_t number : network.GetEvaluation().vehClasses)
    if (network.GetVehicleClassManager().GetNoThrow(number)) classes.push_back({number});
  for (const ClassStep& c : classes)
    store.Set({kKindNetworkPerformance, kNetworkPerformanceObject, run, interval, c.vehicleClass, kNetVehiclesActive},
              0.0);

  // Sums are taken in the fixed order of links, lanes and lane lists, so
  // they do not depend on the number of threads that moved the vehicles.
  for (const CLink& link : network.GetLinkManager())
    for (const auto& lane : link.GetLanes()) {
      const auto* record = lane->GetSimDataAs<simdata::CLaneSimData>();
      if (!record) continue;
      for (const kernel::TFahrzeug* e = record->head()->next; !e->isSentinel(); e = e->next) {
        const bool in = Evaluations_VehicleInNetwork(*e);
        if (!in && !Evaluations_VehicleLeftNetworkThisTimestep(*e)) continue;
        for (uint32_t number : ClassesOfVehicle(network, e->simVehicle->vehicleType))
          for (ClassStep& c : classes)
            if (c.vehicleClass == number) addVehicle(c, *e, in, dt);
      }
    }
  for (const ClassStep& c : classes)
    if (c.credited) storeClass(store, c, run, interval);
}

}  // namespace zolvan::evaluation
