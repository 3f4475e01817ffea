/*
 * Creates, answers for and frees the run-time records of signal controllers, detectors and
 * controller couplings. Each record hangs on its network object, so a query fetches the record
 * from the object and reads the value there. Detector queries go through GetDetectorState, while
 * FindDetectorSimData reaches detector states by port and controller through the map handed to
 * every detector record. Outside the span from InitSimData to ClearSimData there are no records;
 * the getters that read them then give 0, false or null, and the setters do nothing.
 */
#include "signalcontrol/signalization_sim_data_handler.h"

#include "simdata/simulation_clock.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/sc_communication.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/cycle_time.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signalcontrol.h"
#include "simdata/sc_communication_sim_data.h"
#include "simdata/signal_group_sim_data.h"

namespace zolvan::simdata {
namespace {

using signalcontrol::CSignalControllerSimData;
using signalcontrol::SimDataOf;

}  // namespace

// Each loop deletes the old record before it attaches a new one, so setting up twice without
// ClearSimData in between does not leak. On the first set-up the pointer is null and the delete
// has no effect.
bool CSignalizationSimDataHandlerImpl::InitSimData(unsigned, CProgress&, ZMessaging::MessageContext&) {
  // Read once, so that all controllers take their starting cycle second from the same moment.
  const double t = run::SimulationSecond();
  for (CSignalController& sc : network_.GetManager<CSignalController>()) {
    delete SimDataOf(sc);
    auto* record = new CSignalControllerSimData(sc);
    sc.SetSimData(record);
    // A controller with a variable cycle has no second that could be derived from the clock, so it
    // counts from 0.
    record->cycleSecond = sc.variableCycle ? 0.0 : signalcontrol::GetSCCycleSecond(sc, t);
    // Wanted and actual state start out equal to the state the group shows now, so a record begins
    // with no switch pending.
    for (signalcontrol::SignalGroupControl& g : record->groups)
      g.actualState = g.desiredState = GetSignalGroupState(*g.group);
  }
  for (CDetector& detector : network_.GetManager<CDetector>()) {
    delete detector.GetSimDataAs<CDetectorSimData>();
    // The record gets the handler's own map, the one FindDetectorSimData searches.
    detector.SetSimData(new CDetectorSimData(detector, detectorStates_));
  }
  for (CSCCommunication& coupling : network_.GetManager<CSCCommunication>()) {
    delete coupling.GetSimDataAs<CSCCommunicationSimData>();
    coupling.SetSimData(new CSCCommunicationSimData());
  }
  // Who stands on a detector that detects pedestrians is kept by the
  // pedestrian crossing handler, which run start makes after the walkable
  // ground.
  return true;
}

void CSignalizationSimDataHandlerImpl::ClearSimData() {
  // Has to come first: the controllers are stopped while their records and the detectors' records
  // still exist.
  signalcontrol::StopSignalControllers();
  detectorStates_.clear();
  for (CDetector& detector : network_.GetManager<CDetector>()) {
    delete detector.GetSimDataAs<CDetectorSimData>();
    // With the pointer back at null, GetDetectorState answers null after the run and the queries
    // fall back to their defaults instead of reading freed memory.
    detector.SetSimData(nullptr);
  }
  for (CSCCommunication& coupling : network_.GetManager<CSCCommunication>()) {
    delete coupling.GetSimDataAs<CSCCommunicationSimData>();
    coupling.SetSimData(nullptr);
  }
  for (CSignalController& sc : network_.GetManager<CSignalController>()) {
    // Unlike the two loops above, this one calls into the record before deleting it, so
    // controllers without a record have to be skipped.
    if (CSignalControllerSimData* record = SimDataOf(sc)) {
      record->ClearExtraInputs();
      delete record;
      sc.SetSimData(nullptr);
    }
  }
}

// A result of 0 does not show that a record is missing, because a controller with a variable cycle
// also starts at 0.
double CSignalizationSimDataHandlerImpl::GetCycleSecond(const CSignalController& controller) const {
  const CSignalControllerSimData* record = SimDataOf(controller);
  return record != nullptr ? record->cycleSecond : 0.0;
}

uint32_t CSignalizationSimDataHandlerImpl::GetControllerFrequency(const CSignalController& controller) const {
  const CSignalControllerSimData* record = SimDataOf(controller);
  return record != nullptr ? record->switchingFrequency : 0u;
}

bool CSignalizationSimDataHandlerImpl::HasExtraInput(const CSignalController& controller, int32_t input) const {
  const CSignalControllerSimData* record = SimDataOf(controller);
  return record != nullptr && record->HasExtraInput(input);
}

// Without a record the answer is 0, which may also be a real value. HasExtraInput is false in that
// case, so ask it first where the difference matters.
int32_t CSignalizationSimDataHandlerImpl::GetExtraInput(const CSignalController& controller, int32_t input) const {
  const CSignalControllerSimData* record = SimDataOf(controller);
  return record != nullptr ? record->GetExtraInput(input) : 0;
}

// The controller can be const because only its record changes. Without a record the value is
// dropped silently, so whatever is set before InitSimData is lost; the same holds for
// SetProgramNumber and SetCycleTime.
void CSignalizationSimDataHandlerImpl::SetExtraInput(const CSignalController& controller, int32_t input,
                                                     int32_t value) {
  if (CSignalControllerSimData* record = SimDataOf(controller)) record->SetExtraInput(input, value);
}

int32_t CSignalizationSimDataHandlerImpl::GetProgramNumber(const CSignalController& controller) const {
  const CSignalControllerSimData* record = SimDataOf(controller);
  return record != nullptr ? record->GetProgramNumber() : 0;
}

void CSignalizationSimDataHandlerImpl::SetProgramNumber(const CSignalController& controller, int32_t number) {
  if (CSignalControllerSimData* record = SimDataOf(controller)) record->SetProgramNumber(number);
}

double CSignalizationSimDataHandlerImpl::GetCycleTime(const CSignalController& controller) const {
  const CSignalControllerSimData* record = SimDataOf(controller);
  return record != nullptr ? record->GetCycleTime() : 0.0;
}

void CSignalizationSimDataHandlerImpl::SetCycleTime(const CSignalController& controller, double seconds) {
  if (CSignalControllerSimData* record = SimDataOf(controller)) record->SetCycleTime(seconds);
}

// Only passes the call on. Mind the order of the outputs: here the value comes before the format,
// in FindWTTValueFormat after it.
bool CSignalizationSimDataHandlerImpl::FindWTTValue(const CSignalController& controller,
                                                    const std::wstring& configuration, int32_t number, int32_t& value,
                                                    const CWTTValueFormat*& format) const {
  return signalcontrol::FindWTTValueFormat(controller, configuration, number, format, value);
}

// Wider than GetDetectorPresence: a pulse is enough. A vehicle that came and left again may leave
// occupied false with one front end and one rear end counted; this then returns true while the
// presence is 0.
bool CSignalizationSimDataHandlerImpl::IsDetectorActive(const CDetector& detector) const {
  const TSDMDet* state = GetDetectorState(detector);
  return state != nullptr && (state->occupied || state->frontEndCount > 0 || state->rearEndCount > 0);
}

uint8_t CSignalizationSimDataHandlerImpl::GetDetectorPresence(const CDetector& detector) const {
  const TSDMDet* state = GetDetectorState(detector);
  return state != nullptr && state->occupied ? 1 : 0;
}

bool CSignalizationSimDataHandlerImpl::HasDetectorFrontEnds(const CDetector& detector) const {
  const TSDMDet* state = GetDetectorState(detector);
  return state != nullptr && state->frontEndCount > 0;
}

// The memory number is not the enum value, so the two cannot be cast into each other: memory 1
// gives 2, memory 2 gives 4 and memory 3 gives 3.
DetectorActuation CSignalizationSimDataHandlerImpl::GetDetectorActuation(const CDetector& detector) const {
  const TSDMDet* state = GetDetectorState(detector);
  // A detector without a state is treated like an empty memory and gives DetectorActuationNone,
  // whose value is 1 and not 0.
  switch (state != nullptr ? state->impulseMemory : 0) {
    case 1: return DetectorActuationImpulse;
    case 2: return DetectorActuationImpulse2;
    case 3: return DetectorActuationImpulse3;
    default: return DetectorActuationNone;
  }
}

// The inverse of GetDetectorActuation; the two switches must be changed together, or a stored
// actuation reads back as a different one.
void CSignalizationSimDataHandlerImpl::SetDetectorActuation(const CDetector& detector, DetectorActuation actuation) {
  TSDMDet* state = GetDetectorState(detector);
  if (state == nullptr) return;
  switch (actuation) {
    case DetectorActuationImpulse: state->impulseMemory = 1; break;
    case DetectorActuationImpulse2: state->impulseMemory = 2; break;
    case DetectorActuationImpulse3: state->impulseMemory = 3; break;
    // Not only DetectorActuationNone ends here: a number outside the enum, such as 7, clears the
    // memory too.
    default: state->impulseMemory = 0; break;
  }
}

bool CSignalizationSimDataHandlerImpl::HasDetectorPTTelegrams(const CDetector& detector) const {
  const TSDMDet* state = GetDetectorState(detector);
  return state != nullptr && !state->telegrams.empty();
}

void CSignalizationSimDataHandlerImpl::SetDetectorNothing(const CDetector&, int32_t) {}

double CSignalizationSimDataHandlerImpl::GetDetectorGapTime(const CDetector& detector) const {
  const TSDMDet* state = GetDetectorState(detector);
  return state != nullptr ? state->gapTime : 0.0;
}

double CSignalizationSimDataHandlerImpl::GetDetectorOccupancyTime(const CDetector& detector) const {
  const TSDMDet* state = GetDetectorState(detector);
  return state != nullptr ? state->occupancyTime : 0.0;
}

double CSignalizationSimDataHandlerImpl::GetDetectorOccupancyRate(const CDetector& detector) const {
  const TSDMDet* state = GetDetectorState(detector);
  return state != nullptr ? state->smoothedOccupancy : 0.0;
}

// The vehicle number is kept in the record itself and not in the state, hence the direct access
// instead of GetDetectorState.
int32_t CSignalizationSimDataHandlerImpl::GetDetectedVehicleNumber(const CDetector& detector) const {
  const auto* record = detector.GetSimDataAs<CDetectorSimData>();
  return record != nullptr ? record->GetFirstEnteredVehicleNumber() : 0;
}

double CSignalizationSimDataHandlerImpl::GetDetectedVehicleLength(const CDetector& detector) const {
  const TSDMDet* state = GetDetectorState(detector);
  return state != nullptr ? state->length : 0.0;
}

// The state holds the speed in the internal unit. Code that reads the state directly has to
// convert it in the same way.
double CSignalizationSimDataHandlerImpl::GetDetectedVehicleSpeed(const CDetector& detector) const {
  const TSDMDet* state = GetDetectorState(detector);
  return state != nullptr ? network_.GetNetPara().ConvertFromInternalToExternalSpeed(state->speed) : 0.0;
}

// The method is const, yet the state it returns can be written, and SetDetectorActuation depends
// on that. The pointer must not be kept beyond ClearSimData.
TSDMDet* CSignalizationSimDataHandlerImpl::GetDetectorState(const CDetector& detector) const {
  const auto* record = detector.GetSimDataAs<CDetectorSimData>();
  return record != nullptr ? &record->GetState() : nullptr;
}

// The key has the controller first, the reverse of the parameter order: port 5 of controller 2 is
// found under {2, 5}. The search uses find, so asking for an unknown port adds no entry to the
// map.
TSDMDet* CSignalizationSimDataHandlerImpl::FindDetectorSimData(uint32_t portNo, uint32_t scKey) const {
  auto it = detectorStates_.find({scKey, portNo});
  return it != detectorStates_.end() ? it->second.get() : nullptr;
}

}  // namespace zolvan::simdata
