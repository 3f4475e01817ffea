/*
 * Follows who waits for whom from rule to rule and frees one road user when the chain closes on
 * itself. ResolvePriorityRuleDeadlock starts a depth-first search at the rule where a marker
 * lane's blocker waits; the search marks the rules on its path through `visited` and picks the
 * road user to release while it unwinds. It reads the lanes' blockers and the waiting rules, so
 * HandlePriorityRules runs it after the rule evaluation and the pedestrian pass.
 */
#include "kernel/conflicts/priority_deadlock.h"

#include "kernel/conflicts/priority_pedestrians.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/records/report.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/priority_rule.h"
#include "simdata/priority_rule_sim_data.h"

namespace zolvan::kernel {
namespace {

constexpr const char* kModule = "struktur";
constexpr const char* kHandleSignature = "void HandlePriorityRules()";
constexpr int kLineNobodyToRelease = 3470;
constexpr double kReleaseBeyondTargetM = 0.001;  // m

PrioBlocker blockerOf(const simdata::PrioLeafLaneT& leaf) {
  if (leaf.blockingVehicle) return {nullptr, leaf.blockingVehicle};
  return {leaf.blockingPedestrian, nullptr};
}

CPriorityRule* waitingRuleOf(const PrioBlocker& blocker) {
  if (blocker.vehicle)
    return blocker.vehicle->simVehicle ? blocker.vehicle->simVehicle->waitingAtPriorityRule : nullptr;
  return blocker.pedestrian ? PedestrianWaitingRule(*blocker.pedestrian) : nullptr;
}

// s: a vehicle's standstill time, a pedestrian's waiting value.
double standstillOf(const PrioBlocker& blocker) {
  if (blocker.vehicle) return blocker.vehicle->simVehicle ? blocker.vehicle->simVehicle->standstillTime : 0.0;
  return blocker.pedestrian ? PedestrianWaitingValue(*blocker.pedestrian) : -1.0;
}

bool moves(const PrioBlocker& blocker) {
  if (blocker.vehicle) return blocker.vehicle->simVehicle && blocker.vehicle->simVehicle->speed > 0.0;
  return blocker.pedestrian && PedestrianSpeed(*blocker.pedestrian) > kPedestrianStandingSpeedMs;
}

void clearWaitingRules(const simdata::PrioLeafLaneT& leaf) {
  if (leaf.blockingVehicle && leaf.blockingVehicle->simVehicle)
    leaf.blockingVehicle->simVehicle->waitingAtPriorityRule = nullptr;
  if (leaf.blockingPedestrian) ClearPedestrianWaitingRule(*leaf.blockingPedestrian);
}

void release(const PrioBlocker& best, CPriorityRule& rule) {
  if (best.vehicle && best.vehicle->simVehicle) {
    // With an odometer of 500 m and a target 12 m ahead the position becomes 512.001 m. It
    // overwrites the negative mark that the search has left on this vehicle.
    TSimFahrzeug& r = *best.vehicle->simVehicle;
    r.priorityPosition = r.odometer + r.gapToTarget + kReleaseBeyondTargetM;
  }
  if (!best.pedestrian) {
    if (!best.vehicle) kernelAssert(kModule, kLineNobodyToRelease, kHandleSignature);
    return;
  }
  SetPedestrianMembranes(rule, true);
  ClearPedestrianWaitingRule(*best.pedestrian);
}

}  // namespace

bool FindPriorityRuleDeadlock(CPriorityRule& rule, PrioBlocker& best, PrioBlocker& origin, bool& originReached,
                              bool& broken) {
  originReached = false;
  broken = false;
  auto* record = rule.GetSimDataAs<simdata::CPriorityRuleSimData>();
  if (!record) return false;
  // A set flag means that the path has come back to a rule still being searched. The frames above
  // fill `best`: if A's blocker waits at B and B's blocker at A, B's frame enters its blocker
  // first, then A's frame compares standstills, so 40 s there replaces 25 s.
  if (record->visited) return true;
  record->visited = true;
  bool cycle = false;
  for (const auto& marker : rule.GetConflictMarkers()) {
    auto* markerRecord = marker->GetSimDataAs<simdata::CConflictMarkerSimData>();
    if (!markerRecord) continue;
    for (const simdata::PrioLeafLaneT& leaf : markerRecord->lanes) {
      const PrioBlocker blocker = blockerOf(leaf);
      if (blocker.empty() || blocker == best) continue;
      CPriorityRule* waitsAt = waitingRuleOf(blocker);
      if (!waitsAt) {
        if (!moves(blocker)) continue;
        broken = true;
        record->visited = false;
        return false;
      }
      if (FindPriorityRuleDeadlock(*waitsAt, best, origin, originReached, broken)) {
        if (best.empty()) {
          best = blocker;
          origin = blocker;
        } else if (!originReached) {
          // Strictly longer, so of two equal standstills the blocker met first stays. Once
          // `originReached` is set, blockers further back on the path are no longer compared.
          if (standstillOf(blocker) > standstillOf(best)) best = blocker;
          if (blocker == origin) originReached = true;
        }
        if (blocker.vehicle && blocker.vehicle->simVehicle)
          blocker.vehicle->simVehicle->priorityPosition = -run::SimulationSecond();
        cycle = true;
      } else if (broken) {
        record->visited = false;
        return cycle;
      }
    }
  }
  // Must be cleared on every way out: the flag stands for the current path only, and a leftover
  // would make a later search report a cycle where none exists.
  record->visited = false;
  return cycle;
}

bool ResolvePriorityRuleDeadlock(CNetwork& network) {
  for (CPriorityRule& rule : network.GetManager<CPriorityRule>()) {
    for (const auto& marker : rule.GetConflictMarkers()) {
      auto* markerRecord = marker->GetSimDataAs<simdata::CConflictMarkerSimData>();
      if (!markerRecord) continue;
      for (const simdata::PrioLeafLaneT& leaf : markerRecord->lanes) {
        CPriorityRule* waitsAt = waitingRuleOf(blockerOf(leaf));
        if (!waitsAt) continue;
        // Fresh for each lane: a leftover `best` would be skipped as a blocker and would keep
        // `origin` from being set.
        PrioBlocker best;
        PrioBlocker origin;
        bool originReached = false;
        bool broken = false;
        const bool deadlock = FindPriorityRuleDeadlock(*waitsAt, best, origin, originReached, broken);
        // Must follow the search, which reads these waiting rules. It happens with or without a
        // cycle, so a road user that blocks several lanes is not searched from again.
        clearWaitingRules(leaf);
        if (!deadlock) continue;
        release(best, rule);
        return true;
      }
    }
  }
  return false;
}

}  // namespace zolvan::kernel
