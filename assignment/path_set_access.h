#pragma once
// How the decision templates (dyn_decisions.h, static_routing_decisions.h)
// read the assignment's real path sets: a dynamic routing decision's set is
// the one it holds itself (GetInternal), a parking lot's is found in the
// run's PathSets. The free functions are found by argument lookup on the
// path-set types.

#include "assignment/path_sets.h"

#include <cstdint>
#include <vector>

class CLink;
class CParkingLot;
class CVehicleRoutingDecisionDynamic;
struct TFahrzeugtypmenge;

namespace zolvan::assignment {

// The paths of one destination entry, in list order.
std::vector<const TWeg*> PathsOf(const TParkpZiel& entry);

// The closures that leave no path of `entry` from decision `decisionNumber`
// usable for `set`, written to the runtime warnings.
void WarnPathClosures(uint32_t decisionNumber, const TParkpZiel& entry, const TFahrzeugtypmenge& set, int);

// The link the path ends on (its destination lot's); null without one.
CLink* PathDestinationLink(const TWeg& path);

// The numbers of the links and connectors the path runs over between the
// link it starts on and the link it ends on, each stretch once.
std::vector<uint32_t> PathLinkSequence(const TWeg& path);

// A decision's path set is the one it holds.
struct DecisionPathSetOf {
  CPathDynamicData* operator()(const CVehicleRoutingDecisionDynamic& decision) const;
};

// A parking lot's path set in the run's sets.
struct LotPathSetOf {
  const PathSets* sets;
  CParkingLotPathDynamicData* operator()(const CParkingLot& lot) const;
};

}  // namespace zolvan::assignment
