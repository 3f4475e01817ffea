/*
 * Carries detector values between the run's detector state map and a controller's program or
 * library. SendDetectorRecords walks the map and sends each state of the controller as a fixed
 * series of numbered records under its port, plus the telegrams of calling points. In the other
 * direction the library is asked, or a program's record is applied, and the sole effect on a state
 * is that its impulse memory is cleared. The functions find the map through states(), which uses
 * the pointer cached by a living DetectorStatesOfControllerPass. Sending ends as soon as the abort
 * flag is set.
 */
#include "signalcontrol/detector_exchange.h"

#include "simdata/abort_flag.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/zutils/text_conversion.h"
#include "signalcontrol/controller_records.h"
#include "signalcontrol/cycle_time.h"
#include "signalcontrol/detector_measurement.h"
#include "signalcontrol/sc_messages.h"
#include "signalcontrol/signal_controller_sim_data.h"

#include <algorithm>

namespace zolvan::signalcontrol {
namespace {

using simdata::TSDMDet;

constexpr double kHundredths = 100.0;
constexpr double kMillimetresPerMetre = 1000.0;
constexpr int32_t kMaxIntervalHundredths = 99;
constexpr double kPedestrianMark = 0.00001;  // s, tells a pedestrian detector's zero duration from a vehicle's
constexpr const char* kUnpackSender = "LSASTEUE.LSAPufferAuspacken";

bool aborted() { return run::AbortFlag() == run::kAbortRun; }

// The detector states of the controller pass running, and its network.
const CNetwork* gPassNetwork = nullptr;
simdata::DetectorStateMap* gPassStates = nullptr;

simdata::DetectorStateMap* states() {
  CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) return nullptr;
  // The cache counts only while the global network is the one it was filled for; otherwise the map
  // is searched anew. A null map found by the pass is handed on as null without a second search.
  if (network == gPassNetwork) return gPassStates;
  return DetectorStatesOf(*network);
}

bool belongsTo(const TSDMDet& state, const CSignalControllerSimData& record) {
  return state.GetFirstDetector().sc.get() == &record.GetController();
}

// A library serving several controllers gets the telegrams once, through
// the first of them in controller order.
bool firstOfLibrary(const CSignalControllerSimData& record) {
  // A controller that is not served by a library has nobody to share with, so it gets the
  // telegrams itself.
  if (!record.IsLibraryController()) return true;
  const CNetwork* network = GetGlobalNetwork();
  if (network == nullptr) return true;
  for (const CSignalController& sc : network->GetManager<CSignalController>()) {
    // Reaching the controller itself before another one with the same command makes it the first.
    // If controllers 2 and 3 share a library, 2 gets true, while the loop for 3 meets 2 and
    // returns false.
    if (&sc == &record.GetController()) return true;
    const CSignalControllerSimData* other = SimDataOf(sc);
    if (other != nullptr && other->IsLibraryController() && other->executeCommand == record.executeCommand)
      return false;
  }
  return true;
}

// Position of an end within the controller interval, in hundredths of it.
int32_t intervalHundredths(double time, double f) {
  // At frequency 2 an end 0.25 s into the interval gives 0.25 * 100 * 2 = 50. One at 0.5 s would
  // give 100 and is held at 99, so the position stays within 0 to 99 for times that are not
  // negative.
  return std::min(TruncToInt(time * kHundredths * f), kMaxIntervalHundredths);
}

// Whether to go on is read from the abort flag, not from the send itself. Callers must return at
// once on false.
bool send(CSignalControllerSimData& record, int32_t type, int32_t port, int32_t value) {
  SendSCRecordLong(record, type, port, value, true);
  return !aborted();
}

bool sendState(CSignalControllerSimData& record, const TSDMDet& s, bool withNames) {
  const double f = static_cast<double>(record.switchingFrequency);
  const auto port = static_cast<int32_t>(s.portNo);
  if (!send(record, 3001, port, s.occupied ? 1 : 0)) return false;
  if (!send(record, 3011, port, s.impulseMemory)) return false;
  if (!send(record, 3012, port, s.frontEndCount)) return false;
  if (!send(record, 3013, port, s.rearEndCount)) return false;
  // The counts above go out in full, but times exist for at most kDetectorSlots ends, so a count
  // can be higher than the number of time records that follow it.
  const int32_t fronts = std::min(s.frontEndCount, simdata::kDetectorSlots);
  for (int32_t k = 0; k < fronts; ++k)
    if (!send(record, 3014, port, intervalHundredths(s.frontEndTimes[k], f))) return false;
  const int32_t rears = std::min(s.rearEndCount, simdata::kDetectorSlots);
  for (int32_t k = 0; k < rears; ++k)
    if (!send(record, 3015, port, intervalHundredths(s.rearEndTimes[k], f))) return false;
  const bool pedestrians = s.HasPedestrianDetector();
  if (!send(record, 3021, port, TruncToInt(s.gapTime * kHundredths))) return false;
  if (!send(record, 3022, port, TruncToInt(s.gapInStep * kHundredths))) return false;
  // Share of the controller interval in percent: 0.25 s occupied at frequency 2 gives 50.
  if (!send(record, 3040, port, TruncToInt(s.occupancyTime * kHundredths * f))) return false;
  if (!send(record, 3041, port, TruncToInt(f * (s.smoothedOccupancy * kHundredths)))) return false;
  const double duration = s.occupancyDuration + (pedestrians ? kPedestrianMark : 0.0);
  if (!send(record, 3031, port, TruncToInt(duration * kHundredths))) return false;
  if (!send(record, 3050, port, TruncToInt(s.speed * kHundredths))) return false;
  if (!send(record, 3051, port, TruncToInt(s.length * kMillimetresPerMetre))) return false;
  if (!withNames) return true;
  SendSCRecordString(record, s.GetFirstDetector().name, 3103, port, false);
  if (aborted()) return false;
  // Sent for pedestrian detectors alone; other ports get no such record, not one with value 0.
  if (pedestrians) SendSCRecordLong(record, 3102, port, 1, false);
  return !aborted();
}

bool sendTelegrams(CSignalControllerSimData& record, const TSDMDet& s) {
  const double since = GetSCIntervalStart(record.switchingFrequency == 0 ? 1 : record.switchingFrequency);
  const auto port = static_cast<int32_t>(s.portNo);
  for (const simdata::TOEVTelegramm& t : s.telegrams) {
    // Strictly later than one interval ago, so that successive exchanges do not send a telegram
    // twice. At second 20 with frequency 2 the limit is 19.5: a telegram of 19.5 already went out
    // at second 19.5, one of 19.6 goes now.
    if (!(t.time > since)) continue;
    const int32_t fields[] = {port,        t.line, t.course, t.route, t.priority, t.trainLength,
                              t.rvh,       t.scheduleDeviation};
    // The type counts up with the position in the array, from 3081 for the port to 3088 for the
    // schedule deviation. Reordering or inserting a field therefore changes the meaning of all
    // that follow; 3089 for the persons is sent separately.
    int32_t type = 3081;
    for (int32_t value : fields)
      if (!send(record, type++, port, value)) return false;
    if (!send(record, 3089, port, t.persons)) return false;
  }
  return true;
}

}  // namespace

// For a network other than the global one nothing is cached, and states() keeps searching.
DetectorStatesOfControllerPass::DetectorStatesOfControllerPass(CNetwork& network) {
  if (&network != GetGlobalNetwork()) return;
  gPassStates = DetectorStatesOf(network);
  gPassNetwork = &network;
}

// Clears the cache whether or not this object filled it, so a second, nested object would end the
// cache of the outer one.
DetectorStatesOfControllerPass::~DetectorStatesOfControllerPass() {
  gPassNetwork = nullptr;
  gPassStates = nullptr;
}

void SendDetectorRecords(CSignalControllerSimData& record, bool withNames) {
  simdata::DetectorStateMap* all = states();
  if (all == nullptr) return;
  const bool telegrams = firstOfLibrary(record);
  for (auto& [key, state] : *all) {
    if (belongsTo(*state, record) && !sendState(record, *state, withNames)) return;
    // Deliberately not tied to belongsTo: telegrams of calling points go to the controller
    // whatever controller the calling point is assigned to.
    if (telegrams && simdata::GetDetectorType(state->GetFirstDetector()) == simdata::DetectorTypePTCallingPoint &&
        !sendTelegrams(record, *state))
      return;
  }
}

bool ReadDetectorRecordsFromLibrary(CSignalControllerSimData& record) {
  simdata::DetectorStateMap* all = states();
  if (all == nullptr) return true;
  const auto no = static_cast<int32_t>(record.GetController().GetNo());
  for (auto& [key, state] : *all) {
    if (!belongsTo(*state, record)) continue;
    int32_t value = 0;
    // A return of 0 means the library did not answer. The loop stops there, and resets already
    // made for earlier detectors remain.
    if (record.getValue(3011, no, static_cast<int32_t>(state->portNo), 0, &value, nullptr, nullptr) == 0) {
      PostRuntimeError(FormatSc(L"Datensatz %s ließ sich nicht von der Signalsteuerungs-DLL %s übertragen.",
                                std::wstring(L"IMPULSSPEICHER"), ZUtils::Utf8ToWide(record.programPath)));
      return false;
    }
    if (value > 0) state->impulseMemory = 0;
  }
  return true;
}

bool ApplyProgramImpulseMemory(CSignalControllerSimData& record, int32_t number, int32_t value) {
  simdata::DetectorStateMap* all = states();
  TSDMDet* state = nullptr;
  // A negative number is kept from the cast to unsigned. It ends in the same unknown-detector
  // error as a missing state or a missing map.
  if (all != nullptr && number >= 0) {
    auto it = all->find({record.GetController().GetNo(), static_cast<uint32_t>(number)});
    if (it != all->end()) state = it->second.get();
  }
  if (state == nullptr) {
    PostGeneralError(kUnpackSender, FormatSc(L"%s: %ld", FormatSc(L"Unbekannte Detektor-Nummer"), number));
    return false;
  }
  // A program may clear the memory but not set it, so 0 is the one value accepted.
  if (value != 0) {
    PostGeneralError(kUnpackSender, FormatSc(L"Impulsspeicher von Detektor %ld auf Wert <> 0 gesetzt", number));
    return false;
  }
  state->impulseMemory = 0;
  return true;
}

}  // namespace zolvan::signalcontrol
