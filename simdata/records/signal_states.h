#pragma once
// The signal states and signal-head codes that the records of signal-head,
// stop-line and vehicle elements carry (TSimFahrzeug::signalState, the
// element's code). Setting them from the signal controllers is the kernel's
// (kernel/step/signal_heads.h).

#include <cstdint>

namespace zolvan::kernel {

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

}  // namespace zolvan::kernel
