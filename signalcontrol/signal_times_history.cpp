/*
 * Keeps a ring of recent controller steps for one signal controller and turns the run's state into
 * the values its signal-times chart draws. Construction lays out the rows, a reset rewinds the
 * ring, and recording writes one column across the rows at writeIndex, advances it and then tells
 * the window. Rows and cycleSeconds share that index, so a column is valid once both are written.
 * The controller, network and groups are held as plain pointers and must outlive the data.
 */
#include "signalcontrol/signal_times_history.h"

#include "kernel/step/clock.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/cycle_time.h"
#include "signalcontrol/detector_measurement.h"
#include "signalcontrol/signal_times_window.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "simdata/detector_sim_data.h"
#include "simdata/signal_group_sim_data.h"

#include <algorithm>

namespace zolvan::signalcontrol {
namespace {

// Initial state of a group row. The window paints it as plain grey, so unrecorded positions look
// empty.
constexpr int32_t kSignalOff = 5;

std::unique_ptr<SignalTimesRow> row(int32_t value) {
  auto r = std::make_unique<SignalTimesRow>();
  r->fill(value);
  return r;
}

}  // namespace

// The map key is {controller, port}, the reverse of the parameter order, so swapping the arguments
// compiles but looks up another detector.
simdata::TSDMDet* FindRunDetectorState(uint32_t port, uint32_t controller) {
  CNetwork* network = GetGlobalNetwork();
  simdata::DetectorStateMap* states = network != nullptr ? DetectorStatesOf(*network) : nullptr;
  if (states == nullptr) return nullptr;
  auto it = states->find({controller, port});
  return it != states->end() ? it->second.get() : nullptr;
}

// The cycle seconds and both pointers must be set before the body runs, because the build reads
// the controller and the network through data.
tagSZPDaten::tagSZPDaten(const CSignalController& sc, const CNetwork& net)
    : cycleSeconds(static_cast<std::size_t>(kSignalTimesSteps), -1.0f), controller(&sc), network(&net) {
  BuildSignalTimesHistories(*this);
}

// The old rows are moved aside first, so rows whose group or port has gone are freed when this
// function returns.
void BuildSignalTimesHistories(tagSZPDaten& data, bool keepRows) {
  auto oldGroups = std::move(data.groups);
  auto oldDetectors = std::move(data.detectors);
  auto oldPoints = std::move(data.ptCallingPoints);
  data.groups.clear();
  data.detectors.clear();
  data.ptCallingPoints.clear();
  // Moves the old row out and leaves a null behind. That is fine because the contains checks below
  // ask for a port at most once per map.
  auto take = [keepRows](std::map<uint32_t, std::unique_ptr<SignalTimesRow>>& old, uint32_t port) {
    auto it = old.find(port);
    return keepRows && it != old.end() ? std::move(it->second) : row(kDetNothing);
  };
  const CSignalController& sc = *data.controller;
  for (const auto& group : sc.GetSignalGroups()) {
    // Groups are matched by address, not by number, so a group object that was created anew starts
    // with an empty row.
    auto it = std::find_if(oldGroups.begin(), oldGroups.end(), [&](const auto& g) { return g.first == group.get(); });
    data.groups.emplace_back(group.get(), keepRows && it != oldGroups.end() ? std::move(it->second) : row(kSignalOff));
  }
  for (const CDetector& d : data.network->GetManager<CDetector>()) {
    // A calling point reports under controller 0: it has a row of its own below.
    if (d.type != simdata::DetectorTypePTCallingPoint && d.GetSignalControllerKey() == sc.GetNo() &&
        !data.detectors.contains(d.GetPortNo()))
      data.detectors.emplace(d.GetPortNo(), take(oldDetectors, d.GetPortNo()));
    // Every controller's chart shows the network's calling points.
    if (d.type == simdata::DetectorTypePTCallingPoint && !data.ptCallingPoints.contains(d.GetPortNo()))
      data.ptCallingPoints.emplace(d.GetPortNo(), take(oldPoints, d.GetPortNo()));
  }
  auto oldValues = std::move(data.values);
  data.values.clear();
  const std::vector<SignalOutputElement> rows = sc.GetSignalTimesTableConfiguration();
  // Value rows are keyed by table position. Colours survive just when the same position still has
  // the same type code and number, so a row moved from position 2 to 3 starts empty.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int32_t code = rows[i].config->typeCode;
    // Blanks draw nothing; groups, detectors and calling points have rows above.
    if (code == kWTTTypeBlank || code == kWTTTypeSignalGroup || code == kWTTTypeDetector ||
        code == kWTTTypePTCallingPoint)
      continue;
    SignalTimesValueRow value{code, rows[i].number, rows[i].config, nullptr};
    auto it = oldValues.find(i);
    if (keepRows && it != oldValues.end() && it->second.typeCode == code && it->second.number == rows[i].number) {
      value.colours = std::move(it->second.colours);
    } else {
      value.colours = std::make_unique<SignalTimesColourRow>();
      value.colours->fill(SignalTimesColours{});
    }
    data.values.emplace(i, std::move(value));
  }
  CalcSignalTimesLayout(data);
}

// Sets the cycle seconds to -1, which ends the time axis there. With lastRecordTime at 0, a step
// at second 0 counts as already recorded.
void ResetSignalTimesHistory(tagSZPDaten& data) {
  data.lastRecordTime = 0.0f;
  data.writeIndex = 0;
  data.recordedCount = 0;
  std::fill(data.cycleSeconds.begin(), data.cycleSeconds.end(), -1.0f);
  CalcSignalTimesLayout(data);
}

// Combines occupancy with the vehicle ends counted. Free with front 1 and rear 1 gives
// kDetFreePassed, free with a front alone stays kDetFree, and occupied with a rear alone stays
// kDetOccupied.
tDetZustand GetDetectorDisplayState(const CSignalController& controller, uint32_t port) {
  const simdata::TSDMDet* s = FindRunDetectorState(port, controller.GetNo());
  if (s == nullptr) return kDetFree;
  const bool front = s->frontEndCount > 0;
  const bool rear = s->rearEndCount > 0;
  if (!s->occupied) {
    if (front && rear) return kDetFreePassed;
    return !front && rear ? kDetFreeRear : kDetFree;
  }
  if (front && rear) return kDetOccupiedPassed;
  return front ? kDetOccupiedFront : kDetOccupied;
}

tDetZustand GetPTCallingPointDisplayState(const CSignalController& controller, uint32_t port) {
  const simdata::TSDMDet* s = FindRunDetectorState(port, 0);
  if (s == nullptr) return kDetFree;
  const CSignalControllerSimData* record = SimDataOf(controller);
  // A missing record or a frequency of 0 falls back to one interval per second.
  const uint32_t frequency = record != nullptr && record->switchingFrequency > 0 ? record->switchingFrequency : 1;
  const double intervalStart = GetSCIntervalStart(frequency);
  for (const simdata::TOEVTelegramm& t : s->telegrams)
    if (t.time > intervalStart) return kDetOccupiedPassed;
  return kDetFree;
}

void RecordSignalTimesStep(tagSZPDaten& data) {
  const double now = run::SimulationSecond();
  // The stored time is single precision: a time it cannot hold exactly
  // never compares equal and is recorded again.
  if (now == static_cast<double>(data.lastRecordTime)) return;
  data.lastRecordTime = static_cast<float>(now);
  const int32_t w = data.writeIndex;
  const CSignalController& sc = *data.controller;
  data.cycleSeconds[static_cast<std::size_t>(w)] = static_cast<float>(GetSCCycleSecond(sc, now));
  if (const CSignalControllerSimData* record = SimDataOf(sc))
    data.switchingFrequency = static_cast<int32_t>(record->switchingFrequency);
  for (auto& [group, states] : data.groups) (*states)[static_cast<std::size_t>(w)] = simdata::GetSignalGroupState(*group);
  for (auto& [port, states] : data.detectors)
    (*states)[static_cast<std::size_t>(w)] = GetDetectorDisplayState(sc, port);
  for (auto& [port, states] : data.ptCallingPoints)
    (*states)[static_cast<std::size_t>(w)] = GetPTCallingPointDisplayState(sc, port);
  for (auto& [index, row] : data.values) {
    SignalTimesColours& colours = (*row.colours)[static_cast<std::size_t>(w)];
    // Cleared first, because the slot may still hold colours from 5000 steps ago and both a
    // missing value and a missing format must show none.
    colours = SignalTimesColours{};
    const int32_t v = GetSCRecordValue(sc, row.typeCode, static_cast<int32_t>(row.number));
    if (v == kNoScRecordValue) continue;
    if (const CWTTValueFormat* format = row.config->GetFormat(v))
      colours = SignalTimesColours{format->fillColour, format->lineColour, format->borderColour};
  }
  // After position 4999 the index returns to 0, while recordedCount stays at its largest value,
  // 4999.
  data.writeIndex = static_cast<int16_t>((w + 1) % kSignalTimesSteps);
  data.recordedCount = std::max(data.recordedCount, data.writeIndex);
  // Comes after the index has moved, since the window takes writeIndex - 1 as the newest step.
  SignalTimesStepRecorded(data);
}

int32_t SignalTimesRingIndex(const tagSZPDaten& data, int32_t back) {
  // The remainder can be negative in C++: with writeIndex 3 and back 5 it is -3, which becomes
  // position 4997.
  const int32_t k = (data.writeIndex - 1 - back) % kSignalTimesSteps;
  return k < 0 ? k + kSignalTimesSteps : k;
}

}  // namespace zolvan::signalcontrol
