/*
 * Answers questions about a controller's cycle, its groups and the values its program returned,
 * using the run-time record that SimDataOf finds and the simulation clock. Nothing is stored here,
 * so an answer is as current as the record and the clock at the call. A missing record or object
 * gives a neutral result (0, 1, null or kNoScRecordValue) instead of an error, and callers have to
 * tell that from a real value.
 */
#include "signalcontrol/cycle_time.h"

#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/signal_controller_sim_data.h"

#include <cmath>

namespace zolvan::signalcontrol {
namespace {

constexpr double kCycleStartS = 0.001;  // a remainder below this is the cycle's end
constexpr double kTinyS = 0.000001;

double startTimeOf(const CSignalController& controller) {
  const CNetwork* network = GetGlobalNetwork();
  return network != nullptr ? network->GetSimulation().startTm : 0.0;
}

}  // namespace

double GetSCCycleSecond(const CSignalController& controller, double t) {
  return GetSCCycleSecond(controller, t, startTimeOf(controller));
}

double GetSCCycleSecond(const CSignalController& controller, double t, double startTimeS) {
  const CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return 0.0;
  if (controller.variableCycle) return record->cycleSecond;
  const double c = record->GetCycleTime();
  if (c == 0.0) return 0.0;
  const double x = startTimeS + (t - controller.offset);
  // Floor instead of fmod keeps r from going negative when the offset lies beyond the time. With C
  // = 60, start 0 and offset 10, t = 5 gives x = -5 and r = 55; t = 70 gives x = 60 and r = 0,
  // which is returned as 60.
  const double r = x - c * std::floor(x / c);
  return r >= kCycleStartS ? r : c;
}

double GetSCIntervalStart(uint32_t frequency) {
  return run::SimulationSecond() - 1.0 / static_cast<double>(frequency == 0 ? 1 : frequency);
}

bool SCHasNoFixedCycle(const CSignalController& controller) {
  const CSignalControllerSimData* record = SimDataOf(controller);
  return controller.variableCycle || record == nullptr || record->GetCycleTime() == 0.0;
}

double GetTimeInSignalState(const CSignalGroup& group) {
  const CSignalController* controller = group.GetSignalController();
  CSignalControllerSimData* record = controller != nullptr ? SimDataOf(*controller) : nullptr;
  const SignalGroupControl* control = record != nullptr ? record->FindGroup(group) : nullptr;
  if (control == nullptr) return 0.0;
  const double delta = 1.0 / static_cast<double>(record->switchingFrequency == 0 ? 1 : record->switchingFrequency);
  const double r = std::fmod(run::SimulationSecond(), delta);
  // On a controller instant the remainder is about 0 and a whole interval is added instead. At
  // frequency 2 with timeInState 4, second 12.2 gives 4.2 and second 12.0 gives 4.5.
  return r > kTinyS ? control->timeInState + r : control->timeInState + delta;
}

int32_t GetSCCycleNumber(const CSignalController& controller, double t, double startTimeS) {
  // This test also rules out a null record and a zero cycle time, which the next lines dereference
  // and divide by.
  if (SCHasNoFixedCycle(controller)) return 1;
  const double c = SimDataOf(controller)->GetCycleTime();
  const double x = startTimeS + t - controller.offset;
  const double below = std::floor(x / c);
  // A time exactly on a boundary still belongs to the cycle ending there: with C = 60, start and
  // offset 0, t = 60 gives 1 and t = 61 gives 2.
  const double ceiling = x == c * below ? below : below + 1.0;
  return static_cast<int32_t>(ceiling - std::floor(startTimeS / c));
}

int32_t GetSCRecordValue(const CSignalController& controller, int32_t type, int32_t number) {
  const CSignalControllerSimData* record = SimDataOf(controller);
  if (record == nullptr) return kNoScRecordValue;
  // The first match wins, so newer records must stand before older ones in the list.
  for (const ScRecord& r : record->records)
    if (r.type == type && r.number == number) return r.value;
  return kNoScRecordValue;
}

bool FindWTTValueFormat(const CSignalController& controller, const std::wstring& configuration, int32_t number,
                        const CWTTValueFormat*& format, int32_t& value) {
  format = nullptr;
  value = kNoScRecordValue;
  // Tested before the cast below, which would turn a negative number into a large valid-looking
  // one.
  if (number < 0) return false;
  const CWTTConfiguration* config = controller.FindWTTConfiguration(
      ZUtils::WideToUtf8(configuration), static_cast<uint32_t>(number), WTTProtocolSignalTimesTable);
  if (config == nullptr) return false;
  const int32_t found = GetSCRecordValue(controller, config->typeCode, number);
  if (found == kNoScRecordValue) return false;
  const CWTTValueFormat* covering = config->GetFormat(found);
  if (covering == nullptr) return false;
  format = covering;
  value = found;
  return true;
}

int32_t GetSignalGroupIndex(const CSignalController& controller, uint32_t number) {
  int32_t position = 1;
  for (const auto& g : controller.GetSignalGroups()) {
    if (g->GetNo() == number) return position;
    ++position;
  }
  return 0;
}

CSignalGroup* FindSignalGroupOfSC(const CNetwork& network, uint32_t scNo, uint32_t groupNo) {
  for (CSignalController& sc : network.GetManager<CSignalController>())
    if (sc.GetNo() == scNo) return sc.GetSignalGroup(groupNo);
  return nullptr;
}

}  // namespace zolvan::signalcontrol
