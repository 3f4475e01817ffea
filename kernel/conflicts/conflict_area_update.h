#pragma once
// The conflict areas' part of the structure update at the end of every time
// step. The records (the lane conflicts' markers and gap lists, the crossings
// built at run start) belong to the conflict-area handler of simdata/; the
// kernel rebuilds them here from the lanes' vehicles and the pedestrians on
// the crossings. The interaction pass of the next step reads the gap lists
// without locks; nothing else writes them.

namespace zolvan::simdata {
class CConflictAreaSimDataHandlerImpl;
}  // namespace zolvan::simdata

namespace zolvan::kernel {

// The lane-conflict update: rebuilds the gap lists of both markers of every
// lane conflict of the kernel's work list, one task per conflict with more
// than one thread. Skipped once the run aborts.
void UpdateLaneConflicts(simdata::CConflictAreaSimDataHandlerImpl& handler);
// The crossing update: the minimum walking speeds of the crossings where
// pedestrians yield. Skipped once the run aborts.
void UpdateCrossings(simdata::CConflictAreaSimDataHandlerImpl& handler);

}  // namespace zolvan::kernel
