#pragma once
// Evaluations without time intervals: an evaluation switched on whose
// interval set the network lacks, or holds without intervals, would collect
// nothing at all. At the start of a run it gets one interval from second 0,
// so that it collects over the whole simulation period.

#include <cstdint>
#include <vector>

class CNetwork;

namespace zolvan::evaluation {

// Adds the missing sets, each noted in the messages; managed-lanes pricing
// keeps its own set. Returns the numbers of the sets made.
std::vector<uint32_t> EnsureEvaluationIntervalSets(CNetwork& network);

}  // namespace zolvan::evaluation
