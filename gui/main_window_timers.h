#pragma once
// The main window's timers and the keys that change the simulation speed.
//
// Eight timer slots, 0 to 7, let code on the user-interface thread wait
// without blocking it: start a timer in a slot, pump events, ask whether the
// slot's timer has expired. Slot 0 paces real-time runs on a machine without
// a high-resolution counter, slot 1 waits while a controller program is
// connected, slot 7 ends the program shortly after an automation client asked
// for it (its expiry chooses File, Exit).
//
// While a run is in progress the characters '+', '-', '*', '/', '1' and 'l'
// change the speed: '+' doubles it (past 1000 the maximum speed goes on),
// '-' halves it (never below 0.1; from maximum speed it drops to 1000), '*'
// switches the maximum speed on, '/' off, '1' sets real time. Each change is
// one undo step "Set simulation speed." and the new speed shows in field 1 of
// the status line.

#include <cstdint>

class CNetwork;
class CZTimerUI;

namespace LEGACYUIBRIDGE {
struct s_event;
}

namespace zolvan::gui {

inline constexpr int kTimerSlotCount = 8;
inline constexpr int kPacingTimerSlot = 0;
inline constexpr int kControllerConnectionTimerSlot = 1;
inline constexpr int kExitTimerSlot = 7;

// The speed factors the keys keep to: halving stops at the lower, doubling
// past the upper switches to maximum speed.
inline constexpr double kMinSimulationSpeed = 0.1;
inline constexpr double kMaxSimulationSpeed = 1000.0;

// Starts (or restarts) the slot's timer; `seconds` is truncated to whole
// milliseconds. A slot outside 0 to 7 is reported and ignored.
void StarteTimer(int slot, double seconds, bool repeat);
// Stops and deletes the slot's timer; nothing for a free slot.
void BeseitigeTimer(int slot);
// Whether the slot's timer expired since it was last started. A free slot
// or one outside 0 to 7 is reported and answers false.
bool TimerAbgelaufen(int slot);
// The slot's timer, null when the slot is free (for the window and tests).
const CZTimerUI* GetSlotTimer(int slot);

// A timer event of the main window: marks the first running slot of that
// timer expired and stops its timer; slot 7 then chooses File, Exit.
void HandleTimerEvent(const LEGACYUIBRIDGE::s_event& event);

// The two speed settings as one undoable command each ("Set simulation speed.").
void SetSimulationSpeed(CNetwork* network, double speed);
void SetUseMaxSimulationSpeed(CNetwork* network, bool on);

// Whether `character` is one of the speed keys.
bool IsSpeedKey(int32_t character);
// Handles a speed key of a run in progress.
void HandleSpeedKey(CNetwork* network, int32_t character);

}  // namespace zolvan::gui
