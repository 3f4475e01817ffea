#pragma once
// The run-time handlers of the pedestrian evaluations, which the registry
// of a run creates after the pedestrian handlers (their observers register
// with the pedestrian event hub), each only when its evaluation is on.

namespace zolvan::simdata {
class CNetworkSimDataHandlerImpl;
}

namespace zolvan::evaluation {

// Travel times, OD travel times, measurement areas, area and ramp results
// and the grid, each when configured.
void CreatePedestrianEvaluationHandlers(simdata::CNetworkSimDataHandlerImpl& registry);

}  // namespace zolvan::evaluation
