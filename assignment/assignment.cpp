#include "assignment/assignment.h"

namespace zolvan::assignment {

void DynAssign_TimeStep() {
  // Pending: the dynamic assignment (edges, costs, route guidance)
}

}  // namespace zolvan::assignment
