#pragma once
// The run-time handlers of the pedestrian evaluations, which the registry
// of a run creates after the pedestrian handlers (their observers register
// with the pedestrian event hub), each only when its evaluation is on.

class CNetwork;

namespace zolvan::simdata {
class CNetworkSimDataHandlerImpl;
}

namespace zolvan::evaluation {

// Travel times, OD travel times, measurement areas, area and ramp results
// and the grid, each when configured.
void CreatePedestrianEvaluationHandlers(simdata::CNetworkSimDataHandlerImpl& registry);
// The grid's counts of the step's pedestrians (nothing without a grid):
// the sums the evaluations can take before the step completes, beside the
// step's closing.
void SumPedestrianStep(CNetwork& network);

}  // namespace zolvan::evaluation
