#pragma once
// A driving behaviour's parameters as one C2X parameter set: read out for
// the static network data and applied by SetDrivingBehaviorParSetCommand.
// Each member of the set stands for one attribute of the behaviour (the set's
// number is the behaviour's number and is not applied).

#include "interfaces/c2x/records.h"

#include <string>

class CDrivingBehavior;

namespace zolvan::c2x {

ZOLVANStructs::DrivingBehaviorParSet ParameterSetOf(const CDrivingBehavior& behavior);

// Applies every member but the number to `behavior` directly (not as an
// undoable command). All values are checked first, as the network file
// would check them (ranges, enumerations, finite numbers); when one is
// refused nothing changes and false is returned with `error` naming the
// attribute and what it must be.
bool ApplyParameterSet(CDrivingBehavior& behavior, const ZOLVANStructs::DrivingBehaviorParSet& set,
                       std::string& error);

}  // namespace zolvan::c2x
