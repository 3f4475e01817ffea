/*
 * Feeds the loop test's PT requests into the detector records and logs the loop controller's green
 * changes, with one process-wide state from GetSchleifenTest shared by its functions. The standing
 * and running requests and the vehicles' detector passages go through send, while the signal
 * states of the loop controller decide when a vehicle may leave the stop line. A vehicle is driven
 * by its step counter, which grows by one per call, so the vehicle function has to run once per
 * step. The change line compares the groups with the states kept from the call before.
 */
#include "signalcontrol/loop_test_run.h"

#include "kernel/step/clock.h"
#include "platform/convert/keyword_scanner.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/cycle_time.h"
#include "signalcontrol/detector_measurement.h"
#include "signalcontrol/signalization_state.h"
#include "simdata/detector_sim_data.h"
#include "simdata/signal_group_sim_data.h"

#include <cinttypes>
#include <cmath>
#include <string>

namespace zolvan::signalcontrol {
namespace {

// Looked up anew on each call through the number in the head; the callers here return at once when
// it yields null.
const CSignalController* loopController(CNetwork& network) {
  return network.GetManager<CSignalController>().GetNoThrow(GetSchleifenTest().head.controller);
}

// Sets the item's request on its detector record; a telegram is reported in
// this step with the clock as its time.
void send(CNetwork& network, const SchleifenElement& item, simdata::TplAnfTyp kind) {
  simdata::DetectorStateMap* states = DetectorStatesOf(network);
  if (states == nullptr) return;
  // PT calling points are filed under controller 0, so a telegram item is not searched under the
  // loop controller.
  const uint32_t owner = item.telegram ? 0 : GetSchleifenTest().head.controller;
  const auto found = states->find({owner, item.number});
  if (found == states->end()) return;
  if (item.telegram) {
    // Stamps a copy, so the telegram in the head keeps its own time and can be sent again.
    simdata::TOEVTelegramm telegram = *item.telegram;
    telegram.time = run::SimulationSecond();
    found->second->AddPTTelegram(telegram);
    found->second->SetTplAnfForDetectors(simdata::kTplAnfPTTelegram);
    return;
  }
  found->second->SetTplAnfForDetectors(kind);
}

int32_t stateOf(const CSignalController& sc, uint32_t group) {
  const CSignalGroup* g = group != 0 ? sc.GetSignalGroup(group) : nullptr;
  return g != nullptr ? simdata::GetSignalGroupState(*g) : 0;
}

}  // namespace

SchleifenTest& GetSchleifenTest() {
  static SchleifenTest state;
  return state;
}

bool is_loop_test_active() { return GetSchleifenTest().active; }

void schleife_dauerdetektoren_setzen(CNetwork& network) {
  const SchleifenTest& t = GetSchleifenTest();
  for (const SchleifenElement& item : t.head.standing) send(network, item, simdata::kTplAnfStanding);
  for (const SchleifenElement& item : t.head.running) send(network, item, simdata::kTplAnfRunning);
}

void schleife_oev_fahrzeuge(CNetwork& network) {
  SchleifenTest& t = GetSchleifenTest();
  const CSignalController* sc = loopController(network);
  const double clock = run::SimulationSecond();
  if (sc == nullptr || !(clock > t.head.start)) return;
  // Without a fixed cycle the seconds since the start take the place of the cycle second: start
  // 100 and clock 130 give 30.
  const auto c = static_cast<uint32_t>(SCHasNoFixedCycle(*sc) ? std::floor(clock - t.head.start)
                                                                : std::floor(GetSCCycleSecond(*sc, clock)));
  const std::size_t n = std::min<std::size_t>(t.head.entries.size(), kLoopMaxEntries);
  for (std::size_t k = 0; k < n; ++k) {
    const SchleifenEintrag& entry = t.head.entries[k];
    SchleifenFahrt& v = t.vehicles[k];
    if (v.stepCounter == 0) {
      // `arrived` stays set after the vehicle has left, which keeps it from starting again when
      // the same cycle second returns.
      if (c == v.current && !v.arrived) {
        v.arrived = true;
        v.stepCounter = 1;
        for (const SchleifenSlot& slot : entry.approach)
          if (slot.offset == 0) send(network, slot.item, simdata::kTplAnfSinglePulse);
      }
    } else {
      // Compared before the counter is raised: the arrival step leaves it at 1, so a slot with
      // offset 3 fires three steps after arrival.
      for (std::size_t i = 1; i < entry.approach.size(); ++i)
        if (entry.approach[i].offset == v.stepCounter) send(network, entry.approach[i].item, simdata::kTplAnfSinglePulse);
      const uint32_t e = ++v.stepCounter;
      const int32_t first = stateOf(*sc, entry.firstSignalGroup);
      const int32_t second = stateOf(*sc, entry.secondSignalGroup);
      if (e == entry.toStopLine) {
        // One group that is not red is enough to pass; a second group of 0 means the entry has
        // just one.
        if (first == kStateRed && (entry.secondSignalGroup == 0 || second == kStateRed)) {
          v.waiting = true;
        } else {
          v.waiting = false;
          v.delay = 0;
        }
      }
      if (v.waiting) {
        if (first == kStateGreen || (entry.secondSignalGroup != 0 && second == kStateGreen)) {
          v.waiting = false;
          // With toStopLine 10 and green at count 25 the delay is 15; with toDeparture 4 the
          // vehicle then leaves at count 29.
          v.delay = e - entry.toStopLine;
        }
      } else if (e == v.delay + entry.toDeparture + entry.toStopLine) {
        v.departureInstant = clock;
        v.stepCounter = 0;
      }
    }
    // Stands after the departure check, so a slot with offset 0 fires in the departure step
    // itself. The match is exact: leaving at 130, offset 2 fires at 132.
    if (v.departureInstant > 0.0) {
      for (const SchleifenSlot& slot : entry.departure)
        if (v.departureInstant + slot.offset == clock) send(network, slot.item, simdata::kTplAnfSinglePulse);
    }
  }
}

void schleife_signalwechsel_schreiben(CNetwork& network) {
  SchleifenTest& t = GetSchleifenTest();
  const CSignalController* sc = loopController(network);
  if (sc == nullptr) return;
  const std::string on = std::string(Convert::KeywordText(Convert::Keyword::GRUENAN)).substr(0, 7);
  const std::string off = std::string(Convert::KeywordText(Convert::Keyword::GRUENAUS)).substr(0, 7);
  std::string line;
  std::size_t i = 0;
  for (const auto& group : sc->GetSignalGroups()) {
    if (i >= kLoopMaxSignalGroups) break;
    const int32_t now = simdata::GetSignalGroupState(*group);
    // Kept by position in the controller's group list, not by group number.
    const int32_t old = t.previous[i];
    if (now != old && (now == kStateGreen || old == kStateGreen)) {
      if (line.empty()) line = std::to_string(static_cast<unsigned long>(run::SimulationSecond()));
      line += " " + (now == kStateGreen ? on : off) + " " + std::to_string(group->GetNo());
    }
    // Stored for unwritten changes too, so the next call compares with this step and not with the
    // last written change.
    t.previous[i] = now;
    ++i;
  }
  if (!line.empty() && t.output != nullptr) std::fprintf(t.output, "%s\n", line.c_str());
}

}  // namespace zolvan::signalcontrol
