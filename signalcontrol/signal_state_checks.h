#pragma once
// Signal-state checks and transitions. A controller only names the state it
// wants each group to show; after each controller step the simulation checks
// each requested change against minimum green, minimum red, the intergreen
// matrix and the usual order of states (warnings in the runtime-warnings
// file, never a change of state), then decides the state the group really
// shows, inserting red-amber, amber and flashing green itself when the
// program asked for it.

#include <cstdint>

namespace zolvan::signalcontrol {

class CSignalControllerSimData;
struct SignalGroupControl;

void CheckMinRed(const CSignalControllerSimData& record, const SignalGroupControl& group);
void CheckMinGreen(const CSignalControllerSimData& record, const SignalGroupControl& group);
void ReportUnusualTransition(const CSignalControllerSimData& record, const SignalGroupControl& group);
// For `entering`, a group about to become green: one warning per clearing
// group whose intergreen time has not passed.
void CheckIntergreen(const CSignalControllerSimData& record, const SignalGroupControl& entering);

// The checks of every group whose actual and desired states differ.
void CheckSignalStates(const CSignalControllerSimData& record);
// The transitions of every group; a new state is displayed (unless set from
// outside) and protocolled with the cycle second `cycleSecond`. False when
// the abort flag ended the pass.
bool ApplySignalStateTransitions(CSignalControllerSimData& record, double cycleSecond);

// Records one state change of a group.
void ProtocolSignalChange(const CSignalControllerSimData& record, const SignalGroupControl& group, double t,
                          double cycleSecond, int32_t oldState, int32_t newState, double duration);

}  // namespace zolvan::signalcontrol
