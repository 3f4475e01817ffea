/*
 * Keeps a record of random streams and arrivals on each vehicle input and renews it when simulated
 * time enters another time interval. InitSimData attaches seeded records that have no next arrival
 * yet. UpdateTimeInterval then compares the clock with the intervals, and its first move onto one
 * draws the first arrivals, so the records have to exist by then. ClearSimData frees them and
 * drops the interval cursor.
 */
#include "simdata/vehicle_input_sim_data_handler.h"

#include "simdata/simulation_clock.h"
#include "simdata/movement_services.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/vehicle_input_sim_data.h"
#include "platform/msgbus/translator.h"

#include <boost/format.hpp>

namespace zolvan::simdata {
namespace {

constexpr uint32_t kVehicleInputIntervalSet = 1;
constexpr double kHalf = 0.5;

uint32_t runSeed(const CNetwork& network) { return static_cast<uint32_t>(network.GetSimulation().randSeed); }

std::string displayText(const CVehicleInput& input) {
  return input.name.empty() ? std::to_string(input.GetNo()) : std::to_string(input.GetNo()) + ": " + input.name;
}

}  // namespace

// Moves `cursor` forward to the interval that holds the middle of the step ending at `t`, and
// returns true only if it moved. A null cursor means that no interval has been entered yet. On
// false the cursor is unchanged, also when the set or its first interval is missing.
bool AdvanceTimeIntervalCursor(const CNetwork& network, uint32_t setNumber, double t, double dt,
                               const CTimeInterval*& cursor) {
  const CTimeIntervalSet* set = network.GetTimeIntervalSetManager().GetNoThrow(setNumber);
  if (!set) return false;
  // Half a step keeps the comparisons clear of rounding at the boundaries. With dt = 0.1 and an
  // interval ending at 900, t = 900.0 stays in it (900.05 < 900.0 is false) and t = 900.1 moves
  // on.
  const double half = dt * kHalf;
  bool changed = false;
  if (!cursor) {
    const CTimeInterval* first = set->GetTimeInterval(1);
    if (!first || !(first->GetStart() + half < t)) return false;
    cursor = first;
    changed = true;
  }
  // A loop, because one long step may pass several short intervals. After the last interval the
  // cursor stays on it.
  while (cursor->GetEffectiveEnd() + half < t) {
    const CTimeInterval* successor = set->GetTimeInterval(cursor->GetNumber() + 1);
    if (!successor) break;
    cursor = successor;
    changed = true;
  }
  return changed;
}

void CInputSimDataHandler::UpdateTimeInterval(CNetwork& network) {
  const CTimeInterval* cursor = currentInterval_;
  if (!AdvanceTimeIntervalCursor(network, GetTimeIntervalSetKey(), run::SimulationSecond(), run::TimeStepLength(),
                                 cursor))
    return;
  // Stored before the hook runs. The hook is called once per move, with the final interval, even
  // if others were skipped.
  currentInterval_ = cursor;
  OnTimeIntervalChanged(network, *cursor);
}

VehicleInputSimData* GetVehicleInputSimData(const CVehicleInput& input) {
  return input.GetSimDataAs<VehicleInputSimData>();
}

// Searches the handlers registered with the global network; null without a network, a registry of
// the expected type or such a handler.
CVehicleInputSimDataHandlerImpl* GetVehicleInputSimDataHandler() {
  CNetwork* network = GetGlobalNetwork();
  auto* registry = network ? dynamic_cast<CNetworkSimDataHandlerImpl*>(network->GetNetworkSimDataHandler()) : nullptr;
  if (!registry) return nullptr;
  for (ISimDataHandler* handler : registry->GetHandlers())
    if (auto* inputs = dynamic_cast<CVehicleInputSimDataHandlerImpl*>(handler)) return inputs;
  return nullptr;
}

bool CVehicleInputSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  const uint32_t seed = runSeed(network_);
  for (CVehicleInput& input : network_.GetManager<CVehicleInput>()) {
    // Each input gets its own seed source, so its streams do not depend on the order of the
    // inputs: run seed 42 and input 3 give 45.
    ZUtils::CSimpleRandomNumberGenerator seeds(seed + input.GetNo());
    delete GetVehicleInputSimData(input);
    input.SetSimData(new VehicleInputSimData(seeds));
  }
  return true;
}

void CVehicleInputSimDataHandlerImpl::ClearSimData() {
  for (CVehicleInput& input : network_.GetManager<CVehicleInput>()) {
    if (VehicleInputSimData* record = GetVehicleInputSimData(input)) {
      delete record;
      input.SetSimData(nullptr);
    }
  }
  // The cursor never moves backwards, so one kept from this run would hold the next run at a late
  // interval.
  forgetCurrentTimeInterval();
}

// Warns about each input that still has arrived but unplaced vehicles, whether or not the period
// was completed. It reads the records, so it has to come before ClearSimData.
void CVehicleInputSimDataHandlerImpl::FinishSimulation(bool) {
  for (CVehicleInput& input : network_.GetManager<CVehicleInput>()) {
    const VehicleInputSimData* record = GetVehicleInputSimData(input);
    if (!record || record->arrivals.pendingCount == 0) continue;
    kernel::writeRuntimeWarningText(
        (boost::format(Translator::GetTranslated(
             std::string("Der Zufluss %s konnte nicht vollständig abgearbeitet werden (Rest: %lu Fahrzeuge)."))) %
         displayText(input) % static_cast<unsigned long>(record->arrivals.pendingCount))
            .str());
  }
}

// Replaces the arrival process without reseeding: the new times continue the input's current
// random stream, and the count of waiting vehicles is kept.
void CVehicleInputSimDataHandlerImpl::UpdateArrivals(CVehicleInput& input, double start, double end,
                                                     InputVolumeType type, double vehPerHour) {
  if (VehicleInputSimData* record = GetVehicleInputSimData(input))
    record->arrivals.SetArrivalProcess(start, end, type, vehPerHour);
}

uint32_t CVehicleInputSimDataHandlerImpl::GetTimeIntervalSetKey() const { return kVehicleInputIntervalSet; }

// Reseeds every stream from run seed, interval number and input number, so the draws in an
// interval do not depend on how many were made before it. Waiting vehicles and their count carry
// over.
void CVehicleInputSimDataHandlerImpl::OnTimeIntervalChanged(CNetwork& network, const CTimeInterval& interval) {
  const uint32_t base = runSeed(network) + interval.GetNumber();
  for (CVehicleInput& input : network.GetManager<CVehicleInput>()) {
    VehicleInputSimData* record = GetVehicleInputSimData(input);
    if (!record) continue;
    // Unsigned arithmetic: the seed wraps the same way on every platform.
    ZUtils::CSimpleRandomNumberGenerator seeds(base + kInputSeedFactor * input.GetNo());
    // The order of these draws decides which seed each stream gets; swapping two lines changes the
    // results of every run. It differs from the order in the record's constructor.
    record->driverGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    record->lateralGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    record->colourGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    record->modelGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    record->weightGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    record->powerGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    record->occupancyGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    record->reserveGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    record->arrivals.compositionGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    record->arrivals.arrivalGenerator.Reinitialize(seeds.GetRandomUnsignedLong());
    // Comes after the reseeding because it draws from the arrival generator at once.
    record->arrivals.SetTimeInterval(interval, input.GetVolumeType(interval), input.GetVolume(interval));
  }
}

}  // namespace zolvan::simdata
