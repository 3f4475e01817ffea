#pragma once
// Records by which a controller changes the traffic model while the run goes
// on: the relative flow of a static route (7001 names the routing decision,
// 7002 the route and its flow), the desired-speed distribution of a vehicle
// class at a desired-speed decision (7011 names the decision, 7012 the class
// and the distribution) and the dwell-time distribution of a class at a stop
// sign (7101, 7102). Each pair's first record is remembered for the records
// of the second kind that follow it in the same answer.

#include <cstdint>
#include <string>

class CNetworkBase;

namespace zolvan::signalcontrol {

// The numbers named by the first records of the pairs; 0 at the start of
// every answer.
struct InterventionState {
  uint32_t routingDecision = 0;
  uint32_t desSpeedDecision = 0;
  uint32_t stopSign = 0;
};

// Whether `type` is one of the records 7001, 7002, 7011, 7012, 7101, 7102.
bool IsInterventionRecord(int32_t type);

// Applies one such record. An unknown decision, route, stop sign, class or
// distribution, or a change the network refuses, posts a general error
// (sender `sender`) that stops the run. The distributions change as
// undoable attribute changes of the class's entry at the decision or stop
// sign; a class without an entry there cannot be given one this way.
void ApplyInterventionRecord(CNetworkBase& network, InterventionState& state, const std::string& sender, int32_t type,
                             int32_t number, int32_t value);

// Sets the relative flow of route `route` of static routing decision
// `decision`: for the interval of the static-route interval set that holds
// the current simulation second, or, when that set has no intervals, the
// route's own relative flow. An unknown decision or route posts the general
// error "Unbekannte Routenentscheidung / Route" that stops the run.
void SetRouteRelativeFlow(CNetworkBase& network, double flow, const std::string& sender, uint32_t decision,
                          uint32_t route);

}  // namespace zolvan::signalcontrol
