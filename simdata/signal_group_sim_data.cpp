/*
 * Keeps one run-time record per signal group: creates and attaches it, lets its state be switched,
 * and derives phase times from the switches. The handler's vector owns the records while each
 * group holds a plain pointer, through which the free functions and the handler's getters find
 * them. Switching a state does not touch the statistics; UpdatePhaseStatistics has to be called
 * afterwards and compares the state with the phase flags left by its last call. For a group
 * without a record the queries answer 0 or false and the handler's setters do nothing.
 */
#include "simdata/signal_group_sim_data.h"

#include "simdata/simulation_clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "simdata/network_sim_data_handler.h"

#include <iterator>

namespace zolvan::simdata {
namespace {

constexpr int32_t kStateRed = 1;
constexpr int32_t kStateRedAmber = 2;
constexpr int32_t kStateGreen = 3;
constexpr int32_t kStateOff = 5;

constexpr int32_t kTypeCodeNormal = 1;
constexpr int32_t kTypeCodeGreenArrow = 3;
constexpr int32_t kTypeCodeFlashing = 7;

// The time in the initial state, s.
constexpr double kInitialTimeInState = 1.0;

// The index is the state number minus 1, so the order must match the state codes: "Green" at index
// 2 is state 3, "Off" at index 4 is state 5.
constexpr const char* kStateNames[] = {"Red", "RedAmber", "Green", "Amber", "Off", "Undefined",
                                      "FlashingAmber", "FlashingRed", "FlashingGreen", "AlternatingRedGreen",
                                      "GreenAmber"};

int32_t typeCodeOf(const CSignalGroup& group) {
  switch (group.GetSignalGroupType()) {
    case SignalGroupTypeGreenArrow: return kTypeCodeGreenArrow;
    case SignalGroupTypeFlashing: return kTypeCodeFlashing;
    default: return kTypeCodeNormal;
  }
}

// Only normal groups of an active controller start red; controllers of type
// 10 start every group off.
int32_t initialStateOf(const CSignalGroup& group) {
  const CSignalController* controller = group.GetSignalController();
  if (!controller || !controller->IsActive() || controller->GetType() == SignalControllerTypeTRENDS) return kStateOff;
  return group.GetSignalGroupType() == SignalGroupTypeNormal ? kStateRed : kStateOff;
}

bool validKind(int kind) { return kind >= 0 && kind < kPhaseKinds; }

}  // namespace

std::string SignalizationStateName(int32_t state) {
  constexpr auto kCount = static_cast<int32_t>(std::size(kStateNames));
  // State 0, the answer of GetSignalGroupState for a group without record, lies below the range
  // and gives an empty name, as does 12.
  return state >= 1 && state <= kCount ? kStateNames[state - 1] : std::string();
}

CSignalGroupSimData::CSignalGroupSimData(CSignalGroup& group) : typeCode(typeCodeOf(group)), group_(&group) {}

void SetSignalGroupState(CSignalGroupSimData& record, int32_t state) {
  record.previousState = record.currentState;
  record.currentState = state;
}

int32_t GetSignalGroupState(const CSignalGroup& group) {
  const auto* record = group.GetSimDataAs<CSignalGroupSimData>();
  return record ? record->currentState : 0;
}

bool IsSignalGroupStateSetExternally(const CSignalGroup& group) {
  const auto* record = group.GetSimDataAs<CSignalGroupSimData>();
  return record && record->setExternally;
}

void CreateSignalGroupRecords(CNetwork& network) {
  auto* registry = dynamic_cast<CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  // The cast gives null without a registry or for one of another class; no records are made then.
  if (CSignalGroupSimDataHandlerImpl* handler = registry ? registry->GetSignalGroupSimDataHandler() : nullptr)
    handler->CreateSignalGroupRecords();
}

bool CSignalGroupSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  CreateSignalGroupRecords();
  return true;
}

void CSignalGroupSimDataHandlerImpl::ClearSimData() { DeleteSignalGroupRecords(); }

void CSignalGroupSimDataHandlerImpl::CreateSignalGroupRecords() {
  // A second pass (at the start of signal control) replaces the records of
  // the first, which nobody refers to any more.
  DeleteSignalGroupRecords();
  for (CSignalController& controller : network_.GetManager<CSignalController>()) {
    for (const auto& group : controller.GetSignalGroups()) {
      auto record = std::make_unique<CSignalGroupSimData>(*group);
      SetSignalGroupState(*record, initialStateOf(*group));
      // SetSignalGroupState has just moved the default 5 into previousState. Overwriting it keeps
      // a group that starts red (1) from looking as if it had switched from off to red.
      record->previousState = record->currentState;
      record->controlStates.fill(record->currentState);
      record->timeInState = kInitialTimeInState;
      // The group gets the raw pointer before ownership moves into the vector. The record itself
      // stays where it is, so the pointer holds even when the vector grows.
      group->SetSimData(record.get());
      records_.push_back(std::move(record));
    }
  }
}

void CSignalGroupSimDataHandlerImpl::DeleteSignalGroupRecords() {
  // Detaching comes before the records are freed and reads each record's group, so the groups must
  // still exist here. A group that meanwhile points to another record keeps it.
  for (const auto& record : records_)
    if (record->GetSignalGroup().GetSimData() == record.get()) record->GetSignalGroup().SetSimData(nullptr);
  records_.clear();
}

int32_t CSignalGroupSimDataHandlerImpl::GetSignalGroupState(const CSignalGroup& group) const {
  // The qualification is needed: the bare name would find this member and recurse.
  return simdata::GetSignalGroupState(group);
}

void CSignalGroupSimDataHandlerImpl::SetSignalGroupStateExternally(CSignalGroup& group, int32_t state) {
  auto* record = group.GetSimDataAs<CSignalGroupSimData>();
  if (!record) return;
  record->setExternally = true;
  record->currentState = state;
}

bool CSignalGroupSimDataHandlerImpl::IsSignalGroupStateSetExternally(const CSignalGroup& group) const {
  return simdata::IsSignalGroupStateSetExternally(group);
}

void CSignalGroupSimDataHandlerImpl::SetSignalGroupStateSetExternally(CSignalGroup& group, bool set) {
  if (auto* record = group.GetSimDataAs<CSignalGroupSimData>()) record->setExternally = set;
}

double CSignalGroupSimDataHandlerImpl::GetPhaseStartTime(const CSignalGroup& group, int kind) const {
  const auto* record = group.GetSimDataAs<CSignalGroupSimData>();
  return record && validKind(kind) ? record->phases[kind].startTime : 0.0;
}

double CSignalGroupSimDataHandlerImpl::GetMeanPhaseDuration(const CSignalGroup& group, int kind) const {
  const auto* record = group.GetSimDataAs<CSignalGroupSimData>();
  if (!record || (kind != kPhaseKindRed && kind != kPhaseKindGreen && kind != kPhaseKindAmber)) return 0.0;
  const PhaseStatistics& phase = record->phases[kind];
  // UpdatePhaseStatistics raises count no higher than 1, so the quotient is the last duration:
  // after reds of 30 s and 25 s it is 25.
  if (phase.count >= 1) return phase.lastDuration / phase.count;
  switch (kind) {
    case kPhaseKindRed: return group.minRed;
    case kPhaseKindGreen: return record->greenTimeEnd - record->greenTimeStart;
    default: return group.amber;
  }
}

int32_t CSignalGroupSimDataHandlerImpl::GetPhaseCount(const CSignalGroup& group, int kind) const {
  const auto* record = group.GetSimDataAs<CSignalGroupSimData>();
  return record && validKind(kind) ? record->phases[kind].count : 0;
}

void CSignalGroupSimDataHandlerImpl::GetActivePhaseKinds(const CSignalGroup& group, bool& kind3, bool&,
                                                         bool& kind1) const {
  const int32_t state = GetSignalGroupState(group);
  if (state == kStateRed || state == kStateRedAmber) kind1 = true;
  if (state == kStateGreen) kind3 = true;
}

void CSignalGroupSimDataHandlerImpl::UpdatePhaseStatistics(CSignalGroup& group) {
  auto* record = group.GetSimDataAs<CSignalGroupSimData>();
  if (!record) return;
  // All flags start false because GetActivePhaseKinds only sets flags and does not clear them.
  std::array<bool, kPhaseKinds> active{};
  GetActivePhaseKinds(group, active[kPhaseKindGreen], active[kPhaseKindAmber], active[kPhaseKindRed]);
  const double now = run::SimulationSecond();
  for (int kind = 0; kind < kPhaseKinds; ++kind) {
    PhaseStatistics& phase = record->phases[kind];
    // Only changes count. Red from 10, red-amber from 38 and green from 40 keep kind 1 active
    // until 40, giving a red duration of 30 s, while kind 3 starts at 40.
    if (active[kind] == phase.active) continue;
    if (active[kind]) {
      phase.startTime = now;
    } else {
      phase.lastDuration = now - phase.startTime;
      if (phase.count == 0) phase.count = 1;
    }
    phase.active = active[kind];
  }
}

}  // namespace zolvan::simdata
