#pragma once
// The signalization states of a signal group, numbered as the network model
// numbers them. Kept apart from the controllers' run-time records so that
// the readers of loop and macro files can name them without those records.

#include <cstdint>

namespace zolvan::signalcontrol {

enum SignalizationState : int32_t {
  kStateRed = 1,
  kStateRedAmber = 2,
  kStateGreen = 3,
  kStateAmber = 4,
  kStateOff = 5,
  kStateUndefined = 6,
  kStateFlashingAmber = 7,
  kStateFlashingRed = 8,
  kStateFlashingGreen = 9,
  kStateAlternatingRedGreen = 10,
  kStateGreenAmber = 11,
};

}  // namespace zolvan::signalcontrol
