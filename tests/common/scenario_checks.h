#pragma once
// Checks that scenario tests run after every time step of a whole run: no two
// vehicles overlap on a lane, and the vehicle states of a run do not depend
// on the thread count (a run with 1 and one with 8 threads are recorded and
// compared step by step).

#include "kernel/records/fahrzeug.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "simdata/lane_sim_data.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::testing {

// Slack for the overlap test, m: positions are sums of doubles.
inline constexpr double kOverlapToleranceM = 1e-9;

// The first pair of vehicles on one lane list whose bodies overlap (the
// follower's front beyond the leader's rear), described for a failure
// message; empty when there is none. Vehicles on a list are in position
// order, so neighbours on the list are the only candidates.
inline std::string FirstOverlap(const CNetwork& network) {
  for (CLink& link : network.GetLinkManager()) {
    for (std::size_t index = 0; index < link.GetLanes().size(); ++index) {
      const auto* lane = link.GetLanes()[index]->GetSimDataAs<simdata::CLaneSimData>();
      if (!lane) continue;
      const kernel::TFahrzeug* follower = nullptr;
      for (const kernel::TFahrzeug* e = lane->head()->next; !e->isSentinel(); e = e->next) {
        if (!e->isVehicle() || !e->simVehicle) continue;
        if (follower && follower->position > e->position - e->simVehicle->length + kOverlapToleranceM) {
          std::ostringstream text;
          text << "vehicle " << follower->number << " (front at " << follower->position << " m) overlaps vehicle "
               << e->number << " (rear at " << e->position - e->simVehicle->length << " m) on link "
               << link.GetNo() << " lane " << index + 1;
          return text.str();
        }
        follower = e;
      }
    }
  }
  return {};
}

// What a vehicle's state is, for comparing runs.
struct ScenarioVehicleState {
  int32_t number = 0;
  uint32_t link = 0;
  int32_t laneNumber = 0;
  double position = 0.0;
  double speed = 0.0;
  double acceleration = 0.0;
  double lateralPosition = 0.0;
  int32_t laneChange = 0;
  int32_t interactionState = 0;
  friend bool operator==(const ScenarioVehicleState&, const ScenarioVehicleState&) = default;
};
using ScenarioStep = std::vector<ScenarioVehicleState>;

// The states of every vehicle in the lanes of `network`, by link, lane and
// list order.
inline ScenarioStep SnapshotScenario(const CNetwork& network) {
  ScenarioStep states;
  for (CLink& link : network.GetLinkManager())
    for (const auto& lane : link.GetLanes())
      if (const auto* record = lane->GetSimDataAs<simdata::CLaneSimData>())
        for (const kernel::TFahrzeug* e = record->head()->next; !e->isSentinel(); e = e->next)
          if (e->isVehicle() && e->simVehicle)
            states.push_back({e->number, link.GetNo(), e->laneNumber, e->position, e->simVehicle->speed,
                              e->simVehicle->acceleration, e->simVehicle->lateralPosition,
                              e->simVehicle->laneChange, e->simVehicle->interactionState});
  return states;
}

// The first step at which two recorded runs differ, described for a failure
// message; empty when they are the same at every step.
inline std::string FirstDifference(const std::vector<ScenarioStep>& a, const std::vector<ScenarioStep>& b) {
  if (a.size() != b.size())
    return std::to_string(a.size()) + " steps against " + std::to_string(b.size());
  for (std::size_t step = 0; step < a.size(); ++step) {
    if (a[step] == b[step]) continue;
    std::size_t at = 0;
    while (at < a[step].size() && at < b[step].size() && a[step][at] == b[step][at]) ++at;
    std::string text = "step " + std::to_string(step + 1) + ": " + std::to_string(a[step].size()) + " against " +
                       std::to_string(b[step].size()) + " vehicles, first difference at entry " + std::to_string(at);
    if (at < a[step].size()) text += " (vehicle " + std::to_string(a[step][at].number) + ")";
    return text;
  }
  return {};
}

}  // namespace zolvan::testing
