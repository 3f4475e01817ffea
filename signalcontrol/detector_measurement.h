#pragma once
// Detector measurement: once per time step, after the vehicles moved and
// before the controllers that are due switch, the vehicles that crossed each
// detector in the step become what a controller reads: pulses with their
// front-end and rear-end times inside the controller interval, counts, the
// presence state, the impulse memory, gap times, occupancy and the speed and
// length of the latest vehicle. Detectors of one controller and port share
// one state, which sees the union of their occupations.

#include "simdata/detector_sim_data.h"

#include <array>
#include <cstdint>

class CDetector;
class CNetwork;

namespace zolvan::signalcontrol {

// One occupation of a detector ("Impuls"), in simulation seconds: front
// -1.0 when it began before the step, rear -1.0 when it lasts beyond it.
struct t_impuls {
  double front = -1.0;
  double rear = -1.0;
};

inline constexpr int32_t kMaxPulses = 100;

// The occupations of one step in time order.
struct ImpulseList {
  std::array<t_impuls, kMaxPulses> pulses{};
  int32_t count = 0;
};

// Whether the detector detects the vehicle of a crossing: every type, or the
// types of its vehicle classes.
bool DetectorAffectsCrossing(const CDetector& detector, const simdata::DetectorCrossing& crossing);

// Measures every detector state of `network`'s run in controller, then port
// order. Returns at once when the abort flag is set.
void SDMDetektorMessen(CNetwork& network);
// The detector states of the run of `network`, or null outside a run.
simdata::DetectorStateMap* DetectorStatesOf(CNetwork& network);

// Drives one state for a step by its request type instead of by traffic.
void SetDetectorState(simdata::TSDMDet& state);
// SetDetectorState for every state of the global network's run.
void set_detector_states_for_test_run();

// The pulses of one vehicle detector, then speed and length of its latest
// vehicle into `state`; `latest` is the latest crossing seen for the state.
void accumulate_vehicles_data(ImpulseList& list, simdata::TSDMDet& state, double& latest, const CDetector& detector);
// The pulses of a vehicle detector from its crossing list.
void akkumuliere_messdaten(ImpulseList& list, const CDetector& detector);
// The pulses of a pedestrian detector.
void accumulate_pedestrians_daten(ImpulseList& list, const CDetector& detector);
// Unites `other` into `target`: overlapping occupations become one.
void merge_impulse_lists(ImpulseList& target, const ImpulseList& other);
// Appends an occupation to a list built in time order, joining it to the
// last one when they overlap.
void impuls_einbauen(ImpulseList& list, double front, double rear);
// Speed and length of the vehicle with the latest crossing into `state`.
void take_last_vehicle_data(double& latest, const CDetector& detector, simdata::TSDMDet& state);
// Clears counts and request of every public-transport calling point.
void reset_pt_calling_points(simdata::DetectorStateMap& states);

// Whether a controller switching `frequency` times per s has a step at
// simulation second `t` (to 0.001 s).
bool IsOnDetectorGrid(uint32_t frequency, double t);

}  // namespace zolvan::signalcontrol
