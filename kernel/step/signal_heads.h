#pragma once
// Signal-head states: vehicles never ask a signal controller about their
// signal; every signal head has a lane element (kind 8) whose record carries
// the state that approaching vehicles read. SchalteAlleSignalgeber ("switch
// all signal heads") brings those states up to date whenever the signal
// states change: at run start and after the signal controllers switched.
// Heads of a signal group show their group's state (or the second group's
// while the first shows red or off), block signals (heads without a group)
// derive their aspect from the occupancy of the track ahead, and stop signs
// switched by a signal group take that group's state.

#include <cstdint>

namespace zolvan::kernel {

class TaskSpecificData;

// Signal states, numbered as the network model numbers them.
inline constexpr int32_t kSignalStateRed = 1;
inline constexpr int32_t kSignalStateRedAmber = 2;
inline constexpr int32_t kSignalStateGreen = 3;
inline constexpr int32_t kSignalStateAmber = 4;
inline constexpr int32_t kSignalStateOff = 5;
inline constexpr int32_t kSignalStateUndefined = 6;
inline constexpr int32_t kSignalStateFlashingAmber = 7;
inline constexpr int32_t kSignalStateFlashingRed = 8;
inline constexpr int32_t kSignalStateFlashingGreen = 9;
inline constexpr int32_t kSignalStateAlternatingRedGreen = 10;
inline constexpr int32_t kSignalStateGreenAmber = 11;

// Codes of the kind-8 elements.
inline constexpr char kCodeSignalHead = 'S';        // head of a signal group
inline constexpr char kCodeBlockSignalHead = 'B';   // head without a signal group
inline constexpr char kCodePriorityRuleStopLine = 'Q';

// The signal-head value of records that are not signal-head elements.
inline constexpr int32_t kNoSignalHeadType = 4;

// Sets the state of every signal-head element and of every stop-sign
// element switched by a signal group, in the global network's manager order.
// Runs on the user-interface thread; `task` is the caller's scratch data.
void SchalteAlleSignalgeber(TaskSpecificData& task);

}  // namespace zolvan::kernel
