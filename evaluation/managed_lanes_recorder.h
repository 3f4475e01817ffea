#pragma once
// The managed-lanes evaluation as the facilities' run-time handler records
// into it: the result file (HOTLaneEvaluation) and the stored interval
// results. run/ gives the handler this factory.

#include <memory>

class CNetwork;

namespace zolvan::simdata {
class IManagedLanesRecorder;
}

namespace zolvan::evaluation {

std::unique_ptr<simdata::IManagedLanesRecorder> CreateManagedLanesRecorder(CNetwork& network);

}  // namespace zolvan::evaluation
