/*
 * Turns the buses and trams that cross a detector into telegrams of its calling point, and drops
 * those telegrams when they age. erzeuge_oev_telegramme filters the recorded crossings by affected
 * type, category and line, then fills one telegram for each that remains, with the delay worked
 * out by compute_schedule_deviation from the stop distance in the network. DeleteOldPTTelegrams
 * relies on each list being ordered newest first, so telegrams must go in at the front and with
 * times that do not decrease.
 */
#include "signalcontrol/pt_telegrams.h"

#include "kernel/step/clock.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/opcore/link_graph.h"
#include "platform/zutils/post_assert.h"
#include "signalcontrol/detector_measurement.h"
#include "signalcontrol/detector_sound.h"

#include <cmath>
#include <optional>

namespace zolvan::signalcontrol {
namespace {

constexpr const char* kModule = "sdmdetek";
constexpr uint32_t kCategoryBus = 3;
constexpr uint32_t kCategoryTram = 4;
constexpr double kTelegramLifetimeS = 1.0;

// What a line tells the controllers about itself in its telegrams.
struct LineTelegramValues {
  int32_t line = 0;
  int32_t route = 0;
  int32_t priority = 0;
  int32_t trainLength = 0;
  int32_t rvh = 0;
};

// The telegram values of public-transport line `number`; none when the line
// is unknown or sends no telegrams.
std::optional<LineTelegramValues> telegramValuesOf(uint32_t number) {
  const CNetwork* network = GetGlobalNetwork();
  const CPTLine* line = network ? network->GetManager<CPTLine>().GetNoThrow(number) : nullptr;
  if (line == nullptr || !line->sendTele) return std::nullopt;
  return LineTelegramValues{line->teleLine, line->teleRoute, line->telePrio, line->teleTrainLen, line->teleRVH};
}

// The distance between the stops of a vehicle, from the start of the last
// stop to the end of the next; none when a stop is unknown.
std::optional<double> stopDistance(uint32_t lastStop, uint32_t nextStop) {
  const CNetwork* network = GetGlobalNetwork();
  const CPTStop* from = network ? network->GetManager<CPTStop>().GetNoThrow(lastStop) : nullptr;
  const CPTStop* to = network ? network->GetManager<CPTStop>().GetNoThrow(nextStop) : nullptr;
  if (from == nullptr || to == nullptr || from->GetLink() == nullptr || to->GetLink() == nullptr) return std::nullopt;
  const double way = GGraph::Distance(*network, from->GetLink()->GetNo(), from->GetPosition(), to->GetLink()->GetNo(),
                                      to->GetPosition());
  // Without a way the distance stays unknown to the deviation (not above 0).
  if (way == GGraph::kNoPath) return 0.0;
  // The lengths enter with opposite signs: 500 m between the two positions, a next stop of 30 m
  // and a last stop of 20 m give 510 m.
  return way + to->GetLength() - from->GetLength();
}

}  // namespace

void erzeuge_oev_telegramme(simdata::TSDMDet& state) {
  const double now = run::SimulationSecond();
  double latest = 0.0;
  for (CDetector* detector : state.GetDetectors()) {
    const auto* record = detector->GetSimDataAs<simdata::CDetectorSimData>();
    // A detector without simulation data is reported and skipped; the other detectors of the
    // calling point are still handled.
    if (record == nullptr) {
      ZUtils::PostAssert(kModule, __LINE__, "erzeuge_oev_telegramme(TSDMDet&)");
      continue;
    }
    take_last_vehicle_data(latest, *detector, state);
    // The test on frontCrossed means that a vehicle whose rear alone crosses in this step does not
    // report a second time.
    for (const simdata::DetectorCrossing& c : record->crossings) {
      // Only the types the calling point detects report, as its pulses do.
      if (!c.frontCrossed || !DetectorAffectsCrossing(*detector, c)) continue;
      if (c.vehicleCategory != kCategoryBus && c.vehicleCategory != kCategoryTram) continue;
      const std::optional<LineTelegramValues> line = telegramValuesOf(c.ptLine);
      if (!line) continue;
      // The network can be dereferenced here, because telegramValuesOf yields no values without
      // one.
      simdata::TOEVTelegramm telegram = NeuesOEVTelegramm(*GetGlobalNetwork());
      telegram.time = now;
      telegram.line = line->line;
      telegram.course = static_cast<int32_t>(c.course);
      telegram.route = line->route;
      telegram.priority = line->priority;
      telegram.trainLength = line->trainLength;
      telegram.rvh = line->rvh;
      telegram.scheduleDeviation = compute_schedule_deviation(c, now);
      telegram.persons = static_cast<int32_t>(std::trunc(c.persons));
      state.AddPTTelegram(telegram);
      // Both counts grow on the front crossing alone, so a telegram adds equally to front and rear
      // ends.
      ++state.frontEndCount;
      ++state.rearEndCount;
      state.occupiedInInterval = true;
      PlayDetectorSound(*detector);
    }
  }
}

simdata::TOEVTelegramm NeuesOEVTelegramm(const CNetworkBase&) { return simdata::TOEVTelegramm{}; }

void DeletePTTelegramList(std::forward_list<simdata::TOEVTelegramm>& list) { list.clear(); }

int32_t ScheduleDeviation(int32_t deviationAtStopS, double now, double departureFromStop, double coveredM,
                          double stopDistanceM, double scheduledRunningTimeS) {
  // Written as a negation so that a distance that is not a number is caught along with zero and
  // negative ones, before the division.
  if (!(stopDistanceM > 0.0)) return deviationAtStopS;
  // A vehicle 30 s late at its stop that left at 100 and has covered 400 of 1000 m by 160, with
  // 120 s scheduled, is 30 + 60 - 48 = 42 s late.
  const double late = static_cast<double>(deviationAtStopS) + (now - departureFromStop) -
                      coveredM / stopDistanceM * scheduledRunningTimeS;
  return static_cast<int32_t>(std::trunc(late));
}

int32_t compute_schedule_deviation(const simdata::DetectorCrossing& c, double now) {
  const std::optional<double> distance = stopDistance(c.lastStop, c.nextStop);
  // An unknown stop ends here; a missing way arrives as distance 0 and gets the same result from
  // ScheduleDeviation.
  if (!distance) return c.scheduleDeviationAtStop;
  return ScheduleDeviation(c.scheduleDeviationAtStop, now, c.departureFromStop, c.distanceNow - c.distanceAtStop,
                           *distance, c.scheduledRunningTime);
}

void DeleteOldPTTelegrams(simdata::DetectorStateMap& states, double now) {
  for (auto& [key, state] : states) {
    auto& list = state->telegrams;
    if (list.empty()) continue;
    // The front is the newest telegram, so if it is too old the whole list is, and the request is
    // reset as well. The limit is strict: a telegram of second 10.0 is still kept at 11.0.
    if (list.front().time < now - kTelegramLifetimeS) {
      DeletePTTelegramList(list);
      state->SetTplAnfForDetectors(simdata::kTplAnfNone);
      continue;
    }
    // Looks one element ahead, because a forward_list can erase only what follows an iterator. At
    // 20.0 with times 19.8, 19.2, 18.9 and 18.5 it stops at 19.2 and cuts off the last two.
    for (auto it = list.begin(); std::next(it) != list.end(); ++it)
      if (std::next(it)->time < now - kTelegramLifetimeS) {
        list.erase_after(it, list.end());
        break;
      }
  }
}

}  // namespace zolvan::signalcontrol
