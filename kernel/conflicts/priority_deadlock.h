#pragma once
// Deadlocks of priority rules. A vehicle (or pedestrian) that blocks a
// conflict marker of one rule may itself wait at the stop line of another
// rule; when such waits run round in a cycle, nobody can move. The search
// follows blockers from rule to rule; the blocker of the cycle that has stood
// longest is released: it may pass the stop lines in front of it up to just
// beyond its current target.

class CNetwork;
class CPedestrian;
class CPriorityRule;

namespace zolvan::kernel {

struct TFahrzeug;

// A road user that blocks a marker lane: a vehicle, or a pedestrian when no
// vehicle blocks. Empty when neither is set.
struct PrioBlocker {
  CPedestrian* pedestrian = nullptr;
  TFahrzeug* vehicle = nullptr;

  bool empty() const { return pedestrian == nullptr && vehicle == nullptr; }
  friend bool operator==(const PrioBlocker&, const PrioBlocker&) = default;
};

// Searches from `rule` through the blockers of its marker lanes and the rules
// they wait at. True when the search comes back to a rule it is visiting (a
// cycle). On the way back every blocker of the cycle that is a vehicle gets
// minus the current simulation second as its priority position (the deadlock
// mark), `origin` becomes the first blocker met on the way back and `best`
// the one with the longest standstill. A blocker that waits at no rule and
// moves (a vehicle faster than 0, a pedestrian faster than 0.2 m/s) breaks
// the path: `broken` is set and the search of that rule ends. Both flags are
// reset on entry. A rule without record has no blockers.
bool FindPriorityRuleDeadlock(CPriorityRule& rule, PrioBlocker& best, PrioBlocker& origin, bool& originReached,
                              bool& broken);

// The search over every lane of every conflict marker of the network, in
// rule and marker order, from the rule at which the lane's blocker waits;
// each blocker searched from loses its waiting rule. At the first deadlock
// found its best vehicle gets odometer + gap to its target + 0.001 m as its
// priority position (a best pedestrian has the rule's membranes opened and
// loses its waiting rule), and the search ends. True when one was found.
bool ResolvePriorityRuleDeadlock(CNetwork& network);

}  // namespace zolvan::kernel
