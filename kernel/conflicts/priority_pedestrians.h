#pragma once
// The pedestrian side of priority rules: pedestrians approaching a marker
// used for pedestrians, pedestrians waiting in front of a rule, the state
// membranes that hold pedestrians at a rule's stop line, and what the
// deadlock search asks of a blocking pedestrian.

class CConflictMarker;
class CPedestrian;
class CPriorityRule;

namespace zolvan::simdata {
struct PrioLeafLaneT;
}

namespace zolvan::kernel {

// A pedestrian slower than this (m/s) counts as standing.
inline constexpr double kPedestrianStandingSpeedMs = 0.2;

// The pedestrians approaching one lane of a pedestrian marker: lowers the gap
// distance (m) and gap time (s) and sets the lane's blocking pedestrian.
void LookUpPedsOnPrioLeaf(const CConflictMarker& marker, simdata::PrioLeafLaneT& leaf, double& gapDistance,
                          double& gapTime);
// Gives the pedestrians that wait in front of a pedestrian rule that rule as
// their waiting rule.
void FindPedBeforeTree();
// Opens (or closes) every state membrane of the rule.
void SetPedestrianMembranes(CPriorityRule& rule, bool open);

// The rule at which the pedestrian waits; null for none.
CPriorityRule* PedestrianWaitingRule(const CPedestrian& pedestrian);
void ClearPedestrianWaitingRule(CPedestrian& pedestrian);
// How long the pedestrian has waited, s; -1 without a value.
double PedestrianWaitingValue(const CPedestrian& pedestrian);
// m/s.
double PedestrianSpeed(const CPedestrian& pedestrian);

}  // namespace zolvan::kernel
