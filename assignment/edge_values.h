#pragma once
// The values of the assignment's edges. Every path cost is read through
// GetLinkWert ("link value"), so the value mode decides whose costs a path
// search or a path choice uses: mode 0 the edge's current value, mode 1 the
// value of route-guidance system 0 or 1.

#include "platform/opcore/liste_links.h"

namespace zolvan::assignment {

inline constexpr double kMissingEdgeValue = 0.01;  // stands for a missing measurement

// Selects the value that GetLinkWert and SetLinkWert address
// ("SetLinkValueMode"). The mode is process-wide: the assignment runs on one
// thread.
void SetLinkValueMode(int mode, int index);
int GetLinkValueMode();
int GetLinkValueModeIndex();
// The addressed value of `edge`; an unknown mode or a missing edge is an
// internal error and reads 0.
double GetLinkWert(const TLink* edge);
// Writes the addressed value; nothing for an unknown mode or a missing edge.
void SetLinkWert(TLink* edge, double value);

}  // namespace zolvan::assignment
