#pragma once
// Priority rules in the time step. Once per step, at the end of the structure
// update, HandlePriorityRules decides for every priority rule whether its
// stop lines are free or closed for the next step: a stop line closes while
// one of the rule's conflict markers sees a vehicle (or pedestrian) closer
// than the marker's minimum headway, or nearer in time than its minimum gap
// time. Then it looks for rules that block each other in a cycle and lets one
// waiting vehicle pass to break it.
//
// What the next step's interaction pass reads:
// - the signal state of each stop-line element's record: 3 free, 1 closed;
// - the vehicle's priority position: the odometer reading up to which it may
//   pass closed stop lines (set when it is released from a deadlock), or
//   minus the simulation second of the step in which it was found in one.
// The interaction pass in turn leaves in each vehicle's record the rule at
// whose stop line it waits, which the deadlock search follows.

#include "simdata/priority_rule_sim_data.h"

#include <cstdint>

class CConflictMarker;
class CNetwork;
class CPriorityRule;

namespace zolvan::simdata {
struct PrioLeafLaneT;
}

namespace zolvan::kernel {

struct TFahrzeug;
class TaskSpecificData;

// Gap distance (m) and gap time (s) of a marker lane that sees nothing.
inline constexpr double kNoPriorityGap = 10000.0;

// The speed bound of the markers' look-back (PriorityRuleSpeedBound,
// SetPriorityRuleSpeedBound) is the rules' run-time data:
// simdata/priority_rule_sim_data.h.

// The per-step entry: frees every stop line and clears every marker lane's
// blocker, evaluates the rules (in parallel, HandleAllPrioTreesParallel),
// marks the pedestrians waiting at rules, then searches for a deadlock and
// releases one road user of the first one found. A network without rules
// does none of it and leaves the speed bound as it is. The evaluation writes
// only the rule's own stop lines and marker lanes; the deadlock search runs on
// the calling thread alone, so the result does not depend on the thread count.
void HandlePriorityRules(CNetwork& network);

// One rule, the body of the parallel loop: for each lane of each of its
// conflict markers the gap distance and gap time are looked up; when either
// is below the marker's minimum, every stop line of the rule closes. A rule
// without record is left alone.
void EvaluatePriorityRule(CPriorityRule& rule, TaskSpecificData& task);

// The vehicles approaching one lane of a vehicle marker. Looks back from the
// marker element over max(minimum gap time x speed bound, minimum headway)
// for vehicles of the marker's types; `minGapTime` (s) is the gap time the
// rule asks for at this marker, the marker's own when negative. Each one no faster than the marker's
// maximum speed lowers `gapDistance` (m) to its distance from the marker and,
// closer than the minimum headway, becomes the lane's blocking vehicle; each
// one moving lowers `gapTime` (s) to distance / speed. A vehicle standing on
// the conflict area ahead of the marker (within `lookAhead` m) sets the gap
// distance to 0 and blocks. Returns true. A vehicle without record or type is
// reported as an internal assertion and skipped.
bool LookUpVehsOnPrioLeaf(const CConflictMarker& marker, simdata::PrioLeafLaneT& leaf, double lookAhead,
                          TaskSpecificData& task, double& gapDistance, double& gapTime, double minGapTime = -1.0);

// The vehicle whose front has passed the marker element but whose rear has
// not: the first element within `lookAhead` m ahead of it, when that is a
// vehicle of the marker's types no faster than its maximum speed and its body
// covers the marker's position on the marker's lane. Null otherwise.
TFahrzeug* FindVehicleOnConflictArea(const CConflictMarker& marker, TFahrzeug& markerElement, double lookAhead,
                                     TaskSpecificData& task);

}  // namespace zolvan::kernel
