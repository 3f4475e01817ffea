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

#include "simdata/records/signal_states.h"

#include <cstdint>

namespace zolvan::kernel {

class TaskSpecificData;

// Sets the state of every signal-head element and of every stop-sign
// element switched by a signal group, in the global network's manager order.
// Runs on the user-interface thread; `task` is the caller's scratch data.
void SchalteAlleSignalgeber(TaskSpecificData& task);

}  // namespace zolvan::kernel
