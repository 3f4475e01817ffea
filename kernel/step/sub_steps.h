#pragma once
// The sub-steps of the time step that the subsystems carry out, as the kernel
// sees them. The kernel owns this seam and includes none of the subsystems
// (demand, pedestrians, assignment, evaluation, signal control): run/ fills
// the table in before a run's registry is built (run::RegisterSubsystems),
// and the step calls each entry at its fixed place in the step's order. An
// entry left null is skipped, as in a kernel test that steps without the
// subsystems.

#include <vector>

class CNetwork;

namespace zolvan::evaluation {
struct TMessung;
}

namespace zolvan::kernel {

struct SubStepCalls {
  void (*evaluationIntervals)() = nullptr;          // the evaluations' current intervals
  void (*vehicleInputsAndUnparking)() = nullptr;    // vehicle inputs, then the parked vehicles due to leave
  void (*pedestrianInputs)(CNetwork& network) = nullptr;
  void (*pedestrianSimulation)(CNetwork& network) = nullptr;  // move the pedestrians, erase those gone
  void (*pedestrianModel)(CNetwork& network) = nullptr;       // after the vehicles' movement
  void (*pedestrianModelStates)(CNetwork& network) = nullptr; // every pedestrian's 3D-model state
  void (*dynamicAssignment)() = nullptr;
  void (*measurements)() = nullptr;                 // the measurement cross-sections
  void (*detectors)() = nullptr;                    // the signal controllers' detectors
  void (*evaluations)() = nullptr;                  // the evaluations' per-step update
  void (*signalControllers)() = nullptr;
  void (*queueCounters)() = nullptr;
  void (*commitEvaluationRows)() = nullptr;         // the database rows, once per second
  // Sums of the step's pedestrians that the evaluations store when the step
  // completes: with more than one thread the queue counters and the database
  // rows, which touch no pedestrian and nothing of the sums, run on another
  // thread meanwhile (the 3D states then went with the structure update).
  void (*pedestrianStepSums)(CNetwork& network) = nullptr;
  // The measurement cross-sections, which the kernel measures in parallel:
  // all of them in number order (when the work lists are prepared), and the
  // measurement of one in a step.
  void (*collectMeasurements)(std::vector<evaluation::TMessung*>& list) = nullptr;
  void (*measure)(evaluation::TMessung& measurement) = nullptr;
};

// Set once by run/; the same calls every time.
void SetSubStepCalls(const SubStepCalls& calls);
// All null until set.
const SubStepCalls& GetSubStepCalls();

}  // namespace zolvan::kernel
