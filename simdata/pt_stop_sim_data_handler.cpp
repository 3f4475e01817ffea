/*
 * Prepares the stops for a run and keeps a current wait time for line stops that take it from a
 * distribution. InitSimData makes the records, puts a red element on the stop's lane and draws the
 * first values. StopServed then only notes which line stop was served; the new values are drawn
 * together when the AfterCalculateAllLinks signal fires, so a value holds until then.
 */
#include "simdata/pt_stop_sim_data_handler.h"

#include "simdata/records/vehicle_lifetime.h"
#include "simdata/records/signal_states.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/simulation.h"
#include "simdata/boarding_volume_sim_data.h"
#include "simdata/lane_sim_data.h"

#include <stdexcept>

namespace zolvan::simdata {
bool CPTStopSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  const auto seed = static_cast<uint32_t>(network_.GetSimulation().randSeed);
  for (CPTStop& stop : network_.GetManager<CPTStop>()) {
    // Boarding volumes come before the lane check, so a stop without a lane record still gets
    // their records.
    for (const auto& volume : stop.boardingVolumes) {
      delete volume->GetSimDataAs<CBoardingVolumeSimData>();
      volume->SetSimData(new CBoardingVolumeSimData(*volume, seed));
    }
    const CLane* lane = stop.GetLane();
    auto* laneRecord = lane ? lane->GetSimDataAs<CLaneSimData>() : nullptr;
    if (!laneRecord) continue;
    kernel::TFahrzeug* element = kernel::CreateLaneElement(CNetObjectRef(&stop), kernel::kKindStopObject, 0);
    if (!element) continue;
    // The position must be set before the sorted insertion below, which places the element by it.
    element->position = stop.GetInternalStopsignPosition();
    if (element->simVehicle) element->simVehicle->signalState = kernel::kSignalStateRed;
    element->code = kCodePTStop;
    laneRecord->InsertSorted(element);
    delete stop.GetSimDataAs<CPTStopSimData>();
    stop.SetSimData(new CPTStopSimData(element));
  }
  // One generator per line stop with a wait-time distribution, seeded one
  // after the other from the run's seed in the lines' order: a line stop
  // without distribution takes no seed, so adding one leaves the others'.
  uint32_t s = seed;
  for (CPTLine& line : network_.GetManager<CPTLine>()) {
    for (const auto& lineStop : line.lineStops) {
      if (!PublicTransportUseWaitTimeFromDistribution(*lineStop)) continue;
      if (waitTimes_.count(lineStop.get())) continue;
      WaitTime entry{ZUtils::CSimpleRandomNumberGenerator(s++), 0.0};
      // Sampling comes before the entry is stored, so the stored generator is already past this
      // value and the next draw does not repeat it.
      entry.value = lineStop->dwellTimeDistr->Sample(entry.generator);
      waitTimes_.emplace(lineStop.get(), entry);
    }
  }
  // Partial routes carry the same counter on: with seed 42 and two entries made above, the first
  // one here gets 44. A line stop already in the map uses up no seed.
  for (CVehicleRoutingDecisionPartialPT& decision : network_.GetManager<CVehicleRoutingDecisionPartialPT>()) {
    for (const auto& route : decision.routes) {
      for (const auto& lineStop : route->partialLineStops) {
        if (!PublicTransportUseWaitTimeFromDistribution(*lineStop)) continue;
        if (waitTimes_.count(lineStop.get())) continue;
        WaitTime entry{ZUtils::CSimpleRandomNumberGenerator(s++), 0.0};
        entry.value = lineStop->dwellTimeDistr->Sample(entry.generator);
        waitTimes_.emplace(lineStop.get(), entry);
      }
    }
  }
  served_.clear();
  afterPass_.disconnect();
  ZUtils::StaticSignal<AfterCalculateAllLinks>::attach([this](ZUtils::NullNotifyParam&) { DrawServedWaitTimes(); },
                                                       afterPass_);
  return true;
}

// Reading draws nothing, so repeated calls give the same value; a line stop without an entry
// throws.
double CPTStopSimDataHandlerImpl::GetStopDwellValue(const IPTLineStop& lineStop) const {
  auto it = waitTimes_.find(&lineStop);
  if (it == waitTimes_.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second.value;
}

void CPTStopSimDataHandlerImpl::DrawNextWaitTime(const IPTLineStop& lineStop) {
  auto it = waitTimes_.find(&lineStop);
  if (it == waitTimes_.end()) throw std::out_of_range("invalid map<K, T> key");
  if (const CTimeDistribution* distribution = lineStop.dwellTimeDistr.get())
    it->second.value = distribution->Sample(it->second.generator);
}

void CPTStopSimDataHandlerImpl::StopServed(const IPTLineStop& lineStop) {
  tbb::spin_mutex::scoped_lock lock(servedLock_);
  served_.push_back(&lineStop);
}

void CPTStopSimDataHandlerImpl::DrawServedWaitTimes() {
  std::vector<const IPTLineStop*> served;
  {
    // Swapping the list out keeps the lock short and the drawing outside it. The order of the
    // reports does not affect the values, as each line stop has its own generator; one noted twice
    // draws twice.
    tbb::spin_mutex::scoped_lock lock(servedLock_);
    served.swap(served_);
  }
  for (const IPTLineStop* lineStop : served)
    if (waitTimes_.count(lineStop)) DrawNextWaitTime(*lineStop);
}

bool PublicTransportUseWaitTimeFromDistribution(const IPTLineStop& lineStop) {
  // Tested first, so that callers may sample the distribution whenever the result is true.
  if (lineStop.dwellTimeDistr.get() == nullptr) return false;
  return lineStop.dwellTimeDef == DwellTimeDefinitionDistribution || lineStop.dwellValueDecides;
}

void CPTStopSimDataHandlerImpl::ClearSimData() {
  // Disconnected first, so that no later signal reaches this handler.
  afterPass_.disconnect();
  served_.clear();
  for (CPTStop& stop : network_.GetManager<CPTStop>()) {
    for (const auto& volume : stop.boardingVolumes) {
      delete volume->GetSimDataAs<CBoardingVolumeSimData>();
      volume->SetSimData(nullptr);
    }
    delete stop.GetSimDataAs<CPTStopSimData>();
    stop.SetSimData(nullptr);
  }
}

}  // namespace zolvan::simdata
