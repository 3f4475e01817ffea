#include "assignment/assignment.h"

namespace zolvan::assignment {

void DynAssign_TimeStep() {}

}  // namespace zolvan::assignment
