/*
 * Turns the vehicle crossings and pedestrians found on detectors during one simulation step into
 * detector states. SDMDetektorMessen drives this: for each measured state the passages of its
 * detectors become short lists of front and rear times, the lists are united, and the result
 * updates counts, gaps and occupancy. In a list, -1.0 as a front means the occupation began before
 * the step, and as a rear that it lasts past the step's end. Values of one controller interval are
 * cleared in its first step and smoothed in its last. SetDetectorState fills the same states from
 * requests instead of passages.
 */
#include "signalcontrol/detector_measurement.h"

#include "core/message_log.h"
#include "simdata/pedestrian_ground.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/post_assert.h"
#include "signalcontrol/detector_sound.h"
#include "signalcontrol/pt_telegrams.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "simdata/detector_sim_data.h"
#include "simdata/network_sim_data_handler.h"
#include "signalcontrol/signalization_sim_data_handler.h"

#include <algorithm>
#include <cmath>

namespace zolvan::signalcontrol {
namespace {

using simdata::DetectorCrossing;
using simdata::TSDMDet;

constexpr const char* kModule = "sdmdetek";
// Serves as a tolerance twice in IsOnDetectorGrid: in seconds when the whole second is cut off,
// and as a fraction of one controller interval when the rest is compared with the grid.
constexpr double kGridEps = 0.001;
// Arithmetic on simulation seconds may put a time a few ulps past the end
// of the controller interval it belongs to; only a real excess is reported.
constexpr double kIntervalSlackS = 1e-9;
// What a test-run pulse reports as its vehicle.
constexpr double kRequestedSpeedMs = 15.0;
constexpr double kRequestedLengthM = 4.5;
// Divisor from km/h to m/s, e.g. 54 km/h / 3.6 = 15 m/s.
constexpr double kKmhPerMs = 3.6;
// A pedestrian detector occupied this close to the previous step's end was
// occupied in that step, s.
constexpr double kSameStepS = 0.01;

bool aborted() { return run::AbortFlag() == run::kAbortRun; }

// The line is a parameter because __LINE__ written in here would give the same number for every
// caller.
void assertHere(int line, const char* signature) { ZUtils::PostAssert(kModule, line, signature); }

// The controller of a state's first detector, as measurement reads it.
struct ControllerTiming {
  // Stays false when the detector has no controller or the controller has no simulation record;
  // measure() then leaves the state untouched.
  bool active = false;
  double interval = 1.0;       // s, 1 / switching frequency
  uint32_t frequency = 1;      // steps per s
  double lastSwitching = 0.0;  // simulation s
};

// Falls back to one step per second with the last switching at 0.0 when no record exists.
// SetDetectorState works with these defaults, as it does not look at `active`.
ControllerTiming timingOf(const CDetector& detector) {
  ControllerTiming timing;
  const CSignalController* controller = detector.sc.get();
  const CSignalControllerSimData* record = controller != nullptr ? SimDataOf(*controller) : nullptr;
  if (record == nullptr) return timing;
  timing.active = controller->IsActive();
  // A frequency of 0 is read as 1, which keeps the division below defined.
  timing.frequency = record->switchingFrequency == 0 ? 1 : record->switchingFrequency;
  timing.interval = 1.0 / static_cast<double>(timing.frequency);
  timing.lastSwitching = record->lastSwitchingInstant;
  return timing;
}

// The first detector speaks for the whole state, here as in timingOf and applyTypeRules.
bool isCallingPoint(const TSDMDet& state) {
  return simdata::GetDetectorType(state.GetFirstDetector()) == simdata::DetectorTypePTCallingPoint;
}

// Null means the detector has no simulation record, which differs from an empty list, i.e. a step
// without passages. The pointer refers into the record and is not owned by the caller.
const std::vector<DetectorCrossing>* crossingsOf(const CDetector& detector) {
  const auto* record = detector.GetSimDataAs<simdata::CDetectorSimData>();
  return record != nullptr ? &record->crossings : nullptr;
}

// The values that belong to one controller interval.
void resetInterval(TSDMDet& s) {
  // Impulse memory, vehicle count, rearEndSeen, gap times and occupancy duration are left out on
  // purpose of this reset: they run on across interval borders.
  s.occupiedInInterval = false;
  s.frontEndCount = 0;
  s.rearEndCount = 0;
  std::fill(std::begin(s.frontEndTimes), std::end(s.frontEndTimes), simdata::kEmptySlot);
  std::fill(std::begin(s.rearEndTimes), std::end(s.rearEndTimes), simdata::kEmptySlot);
  s.gapInStep = 0.0;
  s.occupancyTime = 0.0;
  s.speed = 0.0;
  s.length = 0.0;
}

// Only the first pulse of a list can have begun before the step, so two or more pulses imply at
// least one front in it.
bool frontInStep(const ImpulseList& list) {
  return list.count > 1 || (list.count == 1 && list.pulses[0].front != -1.0);
}

void smooth(TSDMDet& s) {
  // Exponential smoothing with separate weights for rising and falling occupancy. With a weight of
  // 0.25, an old value of 0.4 and a new occupancy of 0.8 the result is 0.75 * 0.4 + 0.25 * 0.8 =
  // 0.5.
  const double a = s.smoothedOccupancy < s.occupancyTime ? s.smoothingRising : s.smoothingFalling;
  s.smoothedOccupancy = (1.0 - a) * s.smoothedOccupancy + a * s.occupancyTime;
}

// A presence detector reports only whether it is occupied; a pulse detector
// only its pulses.
void applyTypeRules(TSDMDet& s) {
  switch (simdata::GetDetectorType(s.GetFirstDetector())) {
    case simdata::DetectorTypePuls:
      s.occupied = false;
      break;
    case simdata::DetectorTypePresence:
      s.occupiedInInterval = false;
      s.impulseMemory = 0;
      s.vehicleCount = 0;
      s.frontEndCount = 0;
      s.rearEndCount = 0;
      break;
    default:
      break;
  }
}

// Stores the ends of the pulses, relative to the last switching instant,
// in the free slots; a time past the interval is reported and shifted back.
void storeEnds(TSDMDet& s, const ImpulseList& list, const ControllerTiming& timing, bool front) {
  // Front and rear ends share this code; `front` selects the slots, the end taken from each pulse
  // and the message text.
  double* slots = front ? s.frontEndTimes : s.rearEndTimes;
  int32_t slot = front ? s.FreeFrontEndSlot() : s.FreeRearEndSlot();
  bool warned = false;
  for (int32_t k = 0; k < list.count; ++k) {
    const double end = front ? list.pulses[k].front : list.pulses[k].rear;
    // This end lies outside the step: the front was recorded earlier, or the rear is still to
    // come.
    if (end == -1.0) continue;
    double value = end - timing.lastSwitching;
    if (value > timing.interval + kIntervalSlackS) {
      const wchar_t* format = front ? L"Detektor %lu:\nletzter_schaltzeitpunkt = %.10f\ntVorderkante[%d] = "
                                      L"%.10f\n1.0/Frequenz = %.10f"
                                    : L"Detektor %lu:\nletzter_schaltzeitpunkt = %.10f\ntHinterkante[%d] = "
                                      L"%.10f\n1.0/Frequenz = %.10f";
      LogWithPriority<ZMessaging::MessagePriority::Error>(format, s.portNo, timing.lastSwitching, slot, value,
                                                          timing.interval);
      value -= timing.interval;
    }
    if (slot >= simdata::kDetectorSlots) {
      // Only ten ends are kept per interval; the counts still hold them all.
      if (!warned) assertHere(__LINE__, "storeEnds(TSDMDet&, const ImpulseList&, ...)");
      warned = true;
      continue;
    }
    slots[slot++] = value;
  }
}

// Keeps three values in step: gapTime, the time since the detector was left; lastGap, the gap
// before the latest front; and lastRearEndTime, from which the next gap is computed. A step
// occupied throughout, {-1, -1}, matches no branch and changes none of them.
void applyGaps(TSDMDet& s, const ImpulseList& list, double t, double dt) {
  const int32_t n = list.count;
  const auto& p = list.pulses;
  if (n == 0) {
    s.gapTime += dt;
    return;
  }
  // An occupation from an earlier step ends here. This has to come first, because a further pulse
  // in the same step overwrites these values below.
  if (p[0].front == -1.0 && p[0].rear != -1.0) {
    s.lastRearEndTime = p[0].rear;
    s.gapTime = t - p[0].rear;
  }
  if (n >= 2 && p[n - 1].front != -1.0) {
    // With several pulses only the last gap of the step is kept: {-1, 5.02} and {5.06, -1} give
    // 5.06 - 5.02 = 0.04 s.
    s.lastGap = s.gapInStep = p[n - 1].front - p[n - 2].rear;
    if (p[n - 1].rear != -1.0) {
      s.lastRearEndTime = p[n - 1].rear;
      s.gapTime = t - p[n - 1].rear;
    } else {
      s.lastRearEndTime = p[n - 2].rear;
      s.gapTime = 0.0;
    }
  } else if (n == 1 && p[0].front != -1.0) {
    // The preceding rear end lies in an earlier step, so it is taken from the state. It must be
    // read before the next lines replace it.
    s.lastGap = p[0].front - s.lastRearEndTime;
    if (p[0].rear != -1.0) {
      s.lastRearEndTime = p[0].rear;
      s.gapTime = t - p[0].rear;
    } else {
      s.gapTime = 0.0;
    }
  }
}

// Adds the occupied share of this step. At t = 5.1 and dt = 0.1 the pulses {-1, 5.02} and {5.06,
// -1} add 5.02 + 0.1 - 5.1 = 0.02 and 5.1 - 5.06 = 0.04, together 0.06 s.
void applyOccupancy(TSDMDet& s, const ImpulseList& list, double t, double dt) {
  for (int32_t k = 0; k < list.count; ++k) {
    const t_impuls& pulse = list.pulses[k];
    if (pulse.front == -1.0) {
      // United lists hold a pulse without a front only in first place; anywhere else the list is
      // inconsistent.
      if (k > 0) assertHere(__LINE__, "applyOccupancy(TSDMDet&, const ImpulseList&, double, double)");
      s.occupancyTime += pulse.rear != -1.0 ? pulse.rear + dt - t : dt;
    } else {
      s.occupancyTime += (pulse.rear != -1.0 ? pulse.rear : t) - pulse.front;
    }
  }
}

// The united pulses of a step into the state.
void applyPulses(TSDMDet& s, const ImpulseList& list, const ControllerTiming& timing, bool intervalEnds) {
  const double t = run::SimulationSecond();
  const double dt = run::TimeStepLength();
  const int32_t n = list.count;
  // The first pulse may lack its front and the last its rear, so each count below is n less at
  // most one. {-1, 5.02} and {5.06, -1} give one front, one rear and an occupied detector.
  const bool startedBefore = n > 0 && list.pulses[0].front == -1.0;
  if (n > 0) s.occupiedInInterval = true;
  s.occupied = n > 0 && list.pulses[n - 1].rear == -1.0;
  s.frontEndCount += n - (startedBefore ? 1 : 0);
  s.rearEndCount += n - (s.occupied ? 1 : 0);
  storeEnds(s, list, timing, true);
  storeEnds(s, list, timing, false);
  if (frontInStep(list)) s.impulseMemory = 1;
  s.vehicleCount += n - (startedBefore ? 1 : 0);
  // Once a rear end has been measured the flag stays: a controller may
  // read it long after the step of the pulse.
  if (n > 1 || (n == 1 && list.pulses[0].rear != -1.0)) s.rearEndSeen = 1;
  applyGaps(s, list, t, dt);
  applyOccupancy(s, list, t, dt);
  // Runs after applyOccupancy, so that the interval's last step is part of the smoothed occupancy.
  if (intervalEnds) smooth(s);
  if (!s.occupied) s.occupancyDuration = 0.0;
  else if (n == 1 && startedBefore) s.occupancyDuration += dt;
  else s.occupancyDuration = t - list.pulses[n - 1].front;
  // Comes last because the duration above needs `occupied`, which is cleared here for a pulse
  // detector.
  applyTypeRules(s);
}

// Only the vehicle branch touches `state` and `latest`; pedestrian detectors leave speed and
// length as they are.
void buildList(ImpulseList& list, TSDMDet& state, double& latest, const CDetector& detector) {
  if (detector.detectPeds) accumulate_pedestrians_daten(list, detector);
  else accumulate_vehicles_data(list, state, latest, detector);
}

void measure(TSDMDet& state) {
  const CDetector& first = state.GetFirstDetector();
  const ControllerTiming timing = timingOf(first);
  if (!timing.active) return;
  const double t = run::SimulationSecond();
  const double dt = run::TimeStepLength();
  // The step covers t - dt to t, so an interval begins when the step's start is on the grid. At
  // frequency 1 and dt = 0.1, the step ending at 5.1 clears the values and the one ending at 6.0
  // smooths them.
  if (IsOnDetectorGrid(timing.frequency, t - dt)) resetInterval(state);
  // Shared by all detectors of the state, so that speed and length come from the latest passage on
  // any of them.
  double latest = 0.0;
  ImpulseList list;
  buildList(list, state, latest, first);
  // Leaves before any pulse is applied; counts and gaps never see a half-built list.
  if (aborted()) return;
  if (frontInStep(list)) PlayDetectorSound(first);
  const auto& detectors = state.GetDetectors();
  for (std::size_t i = 1; i < detectors.size(); ++i) {
    ImpulseList own;
    buildList(own, state, latest, *detectors[i]);
    if (aborted()) return;
    if (frontInStep(own)) PlayDetectorSound(*detectors[i]);
    // Overlapping occupations of several detectors become one pulse, so a vehicle covering two of
    // them at once is counted once.
    merge_impulse_lists(list, own);
  }
  applyPulses(state, list, timing, IsOnDetectorGrid(timing.frequency, t));
}

}  // namespace

bool DetectorAffectsCrossing(const CDetector& detector, const DetectorCrossing& crossing) {
  // Needs no lookup, so such a detector also counts a crossing whose vehicle type cannot be found.
  // For other detectors an unknown type or a missing network means no effect.
  if (detector.allVehTypes) return true;
  const CNetworkBase* network = detector.GetNetwork();
  const CVehicleType* type =
      network != nullptr ? network->GetVehicleTypeManager().GetNoThrow(crossing.vehicleType) : nullptr;
  return type != nullptr && detector.GetVehicleTypeIsAffected(type);
}

// Tells whether t falls on a switching instant, counted from the whole second. Frequency 10 and t
// = 12.3 give 0.3 * 10 = 3, a whole number, hence true; t = 12.35 gives 3.5, hence false. The
// tolerance added before truncating keeps 2.9999 from being cut to 2.
bool IsOnDetectorGrid(uint32_t frequency, double t) {
  const double g = t - std::trunc(t + kGridEps);
  const double x = g * static_cast<double>(frequency);
  return std::fabs(x - std::trunc(x + kGridEps)) < kGridEps;
}

// Returns the map inside the first signalization handler of the network, not a copy, or null when
// there is none.
simdata::DetectorStateMap* DetectorStatesOf(CNetwork& network) {
  auto* registry = dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network.GetNetworkSimDataHandler());
  if (registry == nullptr) return nullptr;
  for (ISimDataHandler* handler : registry->GetHandlers())
    if (auto* signalization = dynamic_cast<simdata::CSignalizationSimDataHandlerImpl*>(handler))
      return &signalization->GetDetectorStates();
  return nullptr;
}

void SDMDetektorMessen(CNetwork& network) {
  simdata::DetectorStateMap* states = DetectorStatesOf(network);
  if (states == nullptr) return;
  // The cross-sections detected this step's passages in the measurement pass.
  for (auto& [key, state] : *states)
    for (CDetector* detector : state->GetDetectors())
      if (auto* record = detector->GetSimDataAs<simdata::CDetectorSimData>()) record->TakeCrossings();
  for (auto& [key, state] : *states) {
    const simdata::TplAnfTyp request = state->GetTplAnf();
    // These requests override measurement, even at a calling point; states with other requests are
    // measured as usual.
    if (request == simdata::kTplAnfOccupyNow || request == simdata::kTplAnfStandingToo ||
        request == simdata::kTplAnfRelease) {
      SetDetectorState(*state);
      continue;
    }
    if (isCallingPoint(*state)) {
      // Calling points work with telegrams, not pulses, and are cleared in every step rather than
      // per controller interval.
      state->occupiedInInterval = false;
      state->frontEndCount = 0;
      state->rearEndCount = 0;
      erzeuge_oev_telegramme(*state);
      continue;
    }
    measure(*state);
    // States not yet reached keep their values from the step before.
    if (aborted()) return;
  }
}

// Applies the pending request of a state as if the detector had been passed or occupied, for whole
// steps. One-shot requests replace themselves: OccupyNow becomes Release, and Release and
// SinglePulse become None, so an OccupyNow is followed by a release at the next call.
void SetDetectorState(TSDMDet& s) {
  if (isCallingPoint(s)) {
    // Without telegrams the request stays pending and is tried again at the next call.
    if (!s.telegrams.empty()) {
      s.occupiedInInterval = true;
      s.frontEndCount = 1;
      s.rearEndCount = 1;
      s.SetTplAnfForDetectors(simdata::kTplAnfNone);
    }
    return;
  }
  const ControllerTiming timing = timingOf(s.GetFirstDetector());
  const double t = run::SimulationSecond();
  const double dt = run::TimeStepLength();
  // Must be saved before the switch changes `occupied`; it decides whether a front or a rear end
  // arises.
  const bool wasOccupied = s.occupied;
  if (IsOnDetectorGrid(timing.frequency, t - dt)) resetInterval(s);
  bool front = false;
  bool rear = false;
  switch (s.GetTplAnf()) {
    case simdata::kTplAnfNone:
      if (wasOccupied) s.occupiedInInterval = true;
      s.occupied = false;
      rear = wasOccupied;
      break;
    case simdata::kTplAnfSinglePulse:
      s.occupiedInInterval = true;
      s.occupied = false;
      front = rear = true;
      s.SetTplAnfForDetectors(simdata::kTplAnfNone);
      break;
    case simdata::kTplAnfStanding:
    case simdata::kTplAnfStandingToo:
      s.occupiedInInterval = true;
      s.occupied = true;
      // A standing request yields a front only in its first step; after that the occupation just
      // goes on.
      front = !wasOccupied;
      break;
    case simdata::kTplAnfRunning:
      s.occupiedInInterval = true;
      s.occupied = false;
      front = rear = true;
      break;
    case simdata::kTplAnfOccupyNow:
      s.occupiedInInterval = true;
      s.occupied = true;
      front = true;
      rear = wasOccupied;
      s.SetTplAnfForDetectors(simdata::kTplAnfRelease);
      break;
    case simdata::kTplAnfRelease:
      if (wasOccupied) s.occupiedInInterval = true;
      s.occupied = false;
      rear = wasOccupied;
      s.SetTplAnfForDetectors(simdata::kTplAnfNone);
      break;
    default:
      assertHere(__LINE__, "SetDetectorState(TSDMDet&)");
      return;
  }
  // Requested ends fall on step borders, relative to the last switching: t = 5.1, dt = 0.1 and a
  // switching at 5.0 give 0.0 and 0.1.
  const double stepStart = t - dt - timing.lastSwitching;
  const double stepEnd = t - timing.lastSwitching;
  if (front) {
    const int32_t slot = s.FreeFrontEndSlot();
    if (slot < simdata::kDetectorSlots) s.frontEndTimes[slot] = stepStart;
    // Has to precede the reset of gapTime, which until now has summed the unoccupied time. The
    // counters rise even if no slot is left for the time.
    s.lastGap = s.gapTime;
    ++s.frontEndCount;
    ++s.vehicleCount;
    s.gapTime = 0.0;
    s.impulseMemory = 1;
  } else if (!s.occupied) {
    s.gapTime += dt;
  }
  if (rear) {
    auto addRear = [&s](double time) {
      ++s.rearEndCount;
      const int32_t slot = s.FreeRearEndSlot();
      if (slot < simdata::kDetectorSlots) s.rearEndTimes[slot] = time;
    };
    if (!front) {
      addRear(stepStart);
    } else if (wasOccupied) {
      // For a pulse on an occupied detector, the first rear end closes the old occupation at the
      // step's start and the second closes the pulse at its end.
      addRear(stepStart);
      addRear(stepEnd);
    } else {
      addRear(stepEnd);
    }
  }
  // A requested pulse counts as occupancy for the full step, although `occupied` is already false.
  if (s.occupied || front) s.occupancyTime += dt;
  s.occupancyDuration = s.occupied ? s.occupancyDuration + dt : 0.0;
  if (IsOnDetectorGrid(timing.frequency, t)) {
    // Recomputed per interval here, whereas applyPulses keeps the flag once set.
    s.rearEndSeen = s.rearEndCount > 0 ? 1 : 0;
    smooth(s);
    s.speed = s.occupiedInInterval ? kRequestedSpeedMs : 0.0;
    s.length = s.occupiedInInterval ? kRequestedLengthM : 0.0;
    applyTypeRules(s);
  }
}

void set_detector_states_for_test_run() {
  CNetwork* network = GetGlobalNetwork();
  simdata::DetectorStateMap* states = network != nullptr ? DetectorStatesOf(*network) : nullptr;
  if (states == nullptr) return;
  // Takes in states without a request too: for them None means unoccupied, and a previous
  // occupation gets its rear end.
  for (auto& [key, state] : *states) SetDetectorState(*state);
}

void accumulate_vehicles_data(ImpulseList& list, TSDMDet& state, double& latest, const CDetector& detector) {
  akkumuliere_messdaten(list, detector);
  take_last_vehicle_data(latest, detector, state);
}

// Builds the pulses of one detector from the crossings that affect it, relying on their order of
// passage. Crossings {5.02, 5.05} and {5.04, 5.08} overlap and become the single pulse {5.02,
// 5.08}; a front at 5.06 instead would open a second one.
void akkumuliere_messdaten(ImpulseList& list, const CDetector& detector) {
  list.count = 0;
  const std::vector<DetectorCrossing>* crossings = crossingsOf(detector);
  if (crossings == nullptr) {
    assertHere(__LINE__, "akkumuliere_messdaten(ImpulseList&, const CDetector&)");
    return;
  }
  auto it = std::find_if(crossings->begin(), crossings->end(),
                         [&](const DetectorCrossing& c) { return DetectorAffectsCrossing(detector, c); });
  if (it == crossings->end()) return;
  t_impuls* current = &list.pulses[0];
  list.count = 1;
  current->front = it->frontCrossed ? it->frontTime : -1.0;
  current->rear = it->rearCrossed ? it->rearTime : -1.0;
  // Occupied up to the step's end, so later crossings cannot add a pulse; the same holds inside
  // the loop.
  if (!it->rearCrossed) return;
  for (++it; it != crossings->end(); ++it) {
    if (!DetectorAffectsCrossing(detector, *it)) continue;
    if (it->frontCrossed && current->rear < it->frontTime) {
      // The list is full: the pulses so far are kept and the remaining crossings dropped.
      if (list.count == kMaxPulses) {
        assertHere(__LINE__, "akkumuliere_messdaten(ImpulseList&, const CDetector&)");
        return;
      }
      current = &list.pulses[static_cast<std::size_t>(list.count++)];
      current->front = it->frontTime;
    }
    current->rear = it->rearCrossed ? it->rearTime : -1.0;
    if (!it->rearCrossed) return;
  }
}

void accumulate_pedestrians_daten(ImpulseList& list, const CDetector& detector) {
  list.count = 0;
  auto* record = detector.GetSimDataAs<simdata::CDetectorSimData>();
  const kernel::IPedestrianGround* ground = kernel::PedestrianGround();
  if (!record || !ground) {
    assertHere(__LINE__, "accumulate_pedestrians_daten(ImpulseList&, const CDetector&)");
    return;
  }
  const double t = run::SimulationSecond();
  const double dt = run::TimeStepLength();
  // Occupied in the previous step as well: the occupation goes on.
  const bool occupiedBefore = record->pedestrianLastOccupied >= t - dt - kSameStepS;
  std::vector<CPedestrian*> pedestrians;
  if (record->pedestrianGeometry) ground->PedestriansOn(*record->pedestrianGeometry, pedestrians);
  if (pedestrians.empty()) {
    // The last pedestrian has left, so the occupation ends at the step's start and adds no
    // occupancy. The stored time is not renewed, so with steps longer than 0.01 s this rear end is
    // produced once.
    if (occupiedBefore) {
      list.count = 1;
      list.pulses[0] = {-1.0, t - dt};
    }
    return;
  }
  // The limit is in km/h, pedestrian speeds are in m/s: 5.4 becomes 1.5.
  const double maxSpeed = detector.pedMaxSpeed / kKmhPerMs;
  const bool seen = std::any_of(pedestrians.begin(), pedestrians.end(), [&](const CPedestrian* p) {
    return detector.GetPedestrianTypeIsAffected(p->PedestrianTypeOf()) && p->CurrentSpeed() <= maxSpeed;
  });
  if (!seen) return;
  list.count = 1;
  // Pedestrians are seen only at the step's end, so a new occupation is dated to its start and
  // always left open.
  list.pulses[0] = {occupiedBefore ? -1.0 : t - dt, -1.0};
  record->pedestrianLastOccupied = t;
}

// Unites two lists that are each sorted and free of overlaps. {5.01, 5.03}, {5.07, -1} with {5.02,
// 5.05} give {5.01, 5.05}, {5.07, -1}.
void merge_impulse_lists(ImpulseList& target, const ImpulseList& other) {
  if (other.count == 0) return;
  if (target.count == 0) {
    target = other;
    return;
  }
  ImpulseList merged;
  int32_t i = 0;
  int32_t j = 0;
  const t_impuls& a = target.pulses[0];
  const t_impuls& b = other.pulses[0];
  if (a.front == -1.0 && b.front == -1.0) {
    // Both were occupied before the step: the union stays open if either one does, otherwise the
    // later rear end counts.
    merged.pulses[0] = {-1.0, a.rear == -1.0 || b.rear == -1.0 ? -1.0 : std::max(a.rear, b.rear)};
    merged.count = 1;
    i = j = 1;
  } else if (a.front == -1.0) {
    merged.pulses[0] = a;
    merged.count = 1;
    i = 1;
  } else if (b.front == -1.0) {
    merged.pulses[0] = b;
    merged.count = 1;
    j = 1;
  }
  while (i < target.count || j < other.count) {
    // Picks the earlier front; impuls_einbauen compares with the last pulse alone and so needs
    // ascending fronts.
    const bool fromTarget =
        j >= other.count || (i < target.count && target.pulses[i].front <= other.pulses[j].front);
    const t_impuls& next = fromTarget ? target.pulses[i++] : other.pulses[j++];
    impuls_einbauen(merged, next.front, next.rear);
  }
  target = merged;
}

void impuls_einbauen(ImpulseList& list, double front, double rear) {
  if (list.count > 0) {
    t_impuls& last = list.pulses[static_cast<std::size_t>(list.count - 1)];
    // An open last pulse already covers everything up to the step's end.
    if (last.rear == -1.0) return;
    // Pulses that merely touch are joined as well. The maximum keeps a short pulse inside a longer
    // one from shortening it.
    if (last.rear >= front) {
      last.rear = rear == -1.0 ? -1.0 : std::max(last.rear, rear);
      return;
    }
  }
  if (list.count == kMaxPulses) {
    assertHere(__LINE__, "impuls_einbauen(ImpulseList&, double, double)");
    return;
  }
  list.pulses[static_cast<std::size_t>(list.count++)] = {front, rear};
}

void take_last_vehicle_data(double& latest, const CDetector& detector, TSDMDet& state) {
  const std::vector<DetectorCrossing>* crossings = crossingsOf(detector);
  if (crossings == nullptr) return;
  for (const DetectorCrossing& c : *crossings) {
    if (!DetectorAffectsCrossing(detector, c)) continue;
    // Compares a crossing's rear time first, then its front time; equal times do not replace the
    // data already taken. While `latest` is still 0.0 a crossing is accepted whatever its times.
    if (latest < c.rearTime) {
      latest = c.rearTime;
    } else if (latest < c.frontTime || latest == 0.0) {
      latest = c.frontTime;
    } else {
      continue;
    }
    state.speed = c.speed;
    state.length = c.length;
  }
}

// Clears counts and requests of calling points only; their telegrams and all other detectors stay
// as they are.
void reset_pt_calling_points(simdata::DetectorStateMap& states) {
  for (auto& [key, state] : states) {
    if (!isCallingPoint(*state)) continue;
    state->frontEndCount = 0;
    state->rearEndCount = 0;
    state->SetTplAnfForDetectors(simdata::kTplAnfNone);
  }
}

}  // namespace zolvan::signalcontrol
