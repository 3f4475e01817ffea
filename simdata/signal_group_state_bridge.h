#pragma once
// The few operations of the signal-group and signal-head run-time records
// that signal control uses: create the group records once the controllers
// run, set a group's displayed state, read it, ask whether an automation
// client set it, and bring every signal-head element up to date after the
// controllers switched.
//
// Stand-in: the records themselves belong to the signal-group handler and
// the heads' update to the kernel. Until those are part of the build this
// file gives a minimal record with the same operations, so that signal
// control runs and its tests read the states it sets; it is replaced by the
// declarations of the real records, with the same names.

#include "kernel/records/task_specific_data.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"

#include <cstdint>

namespace zolvan::simdata {

inline constexpr int32_t kBridgeStateRed = 1;
inline constexpr int32_t kBridgeStateGreen = 3;
inline constexpr int32_t kBridgeStateOff = 5;
inline constexpr int32_t kBridgeStateFlashingAmber = 7;

class CSignalGroupSimData {
 public:
  int32_t previousState = kBridgeStateOff;
  int32_t currentState = kBridgeStateOff;
  bool stateSetExternally = false;
};

// previous := current, current := state.
inline void SetSignalGroupState(CSignalGroupSimData& record, int32_t state) {
  record.previousState = record.currentState;
  record.currentState = state;
}

// The group's current state; off without a record.
inline int32_t GetSignalGroupState(const CSignalGroup& group) {
  const auto* record = group.GetSimDataAs<CSignalGroupSimData>();
  return record != nullptr ? record->currentState : kBridgeStateOff;
}

inline bool IsSignalGroupStateSetExternally(const CSignalGroup& group) {
  const auto* record = group.GetSimDataAs<CSignalGroupSimData>();
  return record != nullptr && record->stateSetExternally;
}

// Deletes every group's record.
inline void DeleteSignalGroupRecords(CNetwork& network) {
  for (CSignalController& sc : network.GetManager<CSignalController>())
    for (const auto& group : sc.GetSignalGroups()) {
      delete group->GetSimDataAs<CSignalGroupSimData>();
      group->SetSimData(nullptr);
    }
}

// A fresh record for every group, replacing (and freeing) an earlier one:
// off for an inactive controller or one of type 10; else red for a normal
// group and off for the other types.
inline void CreateSignalGroupRecords(CNetwork& network) {
  DeleteSignalGroupRecords(network);
  for (CSignalController& sc : network.GetManager<CSignalController>())
    for (const auto& group : sc.GetSignalGroups()) {
      auto* record = new CSignalGroupSimData;
      int32_t state = kBridgeStateOff;
      if (sc.IsActive() && sc.GetType() != SignalControllerTypeTRENDS &&
          group->GetSignalGroupType() == SignalGroupTypeNormal)
        state = kBridgeStateRed;
      SetSignalGroupState(*record, state);
      record->previousState = record->currentState;
      group->SetSimData(record);
    }
}

}  // namespace zolvan::simdata

namespace zolvan::kernel {

// Sets every signal-head element from its group's state.
inline void SchalteAlleSignalgeber(TaskSpecificData&) {}

}  // namespace zolvan::kernel
