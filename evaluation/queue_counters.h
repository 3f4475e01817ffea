#pragma once
// Queue counters at run time: every step each counter measures how far the
// queue reaches upstream from it, over all lanes of its link and through
// connectors into every link and connector its queued vehicles come from,
// and counts the vehicles that came to a stop in that queue. Per interval of
// the queue-counter evaluation the results keep the mean and the maximum of
// the per-step lengths and the sum of the stops.
//
// Marks tie vehicles and connector exits to the counter that last saw them in
// the current step, so that a vehicle's stop is counted once per counter and a
// connection back into an object being scanned ends the scan.

#include <cstdint>

class CNetwork;

namespace zolvan::evaluation {

class CQueueCounterSimData;

// Result attributes of a queue counter.
inline constexpr const char* kQcQueueLength = "QueueLength";        // m, mean
inline constexpr const char* kQcQueueLengthMax = "QueueLengthMax";  // m
inline constexpr const char* kQcQueueStops = "QueueStops";          // count

// What ends a queue upstream.
struct QueueDefinition {
  double maxHeadway = 0.0;  // m, the largest gap behind the queue's tail
  double maxLength = 0.0;   // m, measured at most this far upstream
  bool adjacentLanes = false;  // lanes beside a connection carry the queue over
};
QueueDefinition QueueDefinitionOf(const CNetwork& network);

// Measures the queue length ("Staulaenge messen"), in m, of one counter in
// the current step; `stops` receives
// the vehicles that entered queue state in its queue in this step.
double StaulaengeMessen(CQueueCounterSimData& counter, const QueueDefinition& definition, uint32_t& stops);

// Evaluates the queue counters ("Stauzaehler auswerten"): the measurement
// of every queue counter for the step ending at `now`, of
// length `dt`, in run `run`, and its results in the current interval. Runs in
// every step while queue counters are evaluated, also outside intervals.
void StauzaehlerAuswerten(const CNetwork& network, uint32_t run, double now, double dt);

// Forgets every mark; at the start of a run.
void ResetQueueCounterMarks();

}  // namespace zolvan::evaluation
