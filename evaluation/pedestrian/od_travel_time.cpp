/*
 * Times pedestrians from their insertion at an input to the end of their matrix route and sums the
 * trips per origin and destination area, once for the whole evaluation and once per interval. A
 * trip waits in running_ under the pedestrian's address until the route ends; then it is added to
 * both tables and the pedestrian is remembered in finished_, until its deletion clears both.
 * Nothing is written during the run: destroying the observer writes the tables as
 * semicolon-separated blocks and closes the file.
 */
#include "evaluation/pedestrian/od_travel_time.h"

#include "kernel/step/clock.h"
#include "pedestrians/ped_od_matrix.h"
#include "pedestrians/pedestrian_sim_data.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"
#include "services/result_file.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>

namespace zolvan::evaluation {
namespace {

constexpr const char* kSource = "PedestrianODTravelTimeMeasurementSimDataHandler";
// These numbers tell apart the four assertions posted below.
constexpr int kLineNotStatic = 1;
constexpr int kLineMultiple = 2;
constexpr int kLineFinished = 3;
constexpr int kLineNoData = 4;

std::string translated(const char* text) { return Translator::GetTranslated(std::string(text)); }

// Every origin gets a cell for every destination.
void fillCells(PedODTable& table, const std::set<uint32_t>& origins, const std::set<uint32_t>& destinations) {
  // Indexing alone creates a missing cell and leaves one with sums as it is, so tables can be
  // filled up after measuring.
  for (uint32_t o : origins)
    for (uint32_t d : destinations) table[o][d];
}

}  // namespace

// Expects delay and gain as differences over the trip, as StopSingleMeasurement leaves them. A
// trip from 10 s to 70 s with delay 15 and gain 3 adds 60, 12 and 0.2.
void PedODResultCell::Add(const PedODMeasurement& m) {
  const double travelTime = m.endTime - m.startTime;
  const double netDelay = m.delay - m.gain;
  travelTimeSum += travelTime;
  netDelaySum += netDelay;
  // The ratio is formed per trip, not from the sums. A trip of zero duration adds 0 but still
  // counts in the volume.
  relativeDelaySum += travelTime == 0.0 ? 0.0 : netDelay / travelTime;
  ++count;
}

CPedODTravelTimeObserver::CPedODTravelTimeObserver(CNetwork& network, std::FILE* file, std::wstring fileName)
    : CPedestrianListenerBase(network), file_(file), fileName_(std::move(fileName)) {}

// Writing reads the network and the simulation clock, so both must still be usable when the
// observer is destroyed.
CPedODTravelTimeObserver::~CPedODTravelTimeObserver() { WriteODData(); }

void CPedODTravelTimeObserver::PedestrianGetsInsertedAtInput(const CPedestrianRouteStatic* route,
                                                             const pedestrians::CPedestrianSimData& pedestrian) {
  // The comparison is strict, so an insertion exactly at the end time is still measured.
  if (GetNetwork().GetEvaluation().pedTravelTimeODToTime < run::SimulationSecond()) return;
  if (!route) {
    ZUtils::PostAssertWithMessage(std::wstring(L"Internal error: Pedestrian must have at first a static route"),
                                  kSource, kLineNotStatic, "CPedODTravelTimeObserver::PedestrianGetsInsertedAtInput");
    return;
  }
  const CPedestrianArea* origin = nullptr;
  const CPedestrianArea* destination = nullptr;
  if (!pedestrians::GetStaticRouteDestinationArea(route, origin, destination)) return;
  StartSingleMeasurement(pedestrian, *origin, *destination);
}

void CPedODTravelTimeObserver::StartSingleMeasurement(const pedestrians::CPedestrianSimData& pedestrian,
                                                      const CPedestrianArea& origin,
                                                      const CPedestrianArea& destination) {
  // Tested before the indexing below, which would otherwise reuse the entry and overwrite the
  // first measurement's start.
  if (running_.count(&pedestrian)) {
    ZUtils::PostAssertWithMessage(std::wstring(L"Internal error: Multiple measurement of a pedestrian is not allowed."),
                                  kSource, kLineMultiple, "CPedODTravelTimeObserver::StartSingleMeasurement");
    return;
  }
  PedODMeasurement& m = running_[&pedestrian];
  m.startTime = run::SimulationSecond();
  // Delay and gain are kept as readings at the start; StopSingleMeasurement subtracts them. A
  // delay of 4 now and 19 at the stop gives 15 for the trip.
  m.delay = pedestrian.GetTimeDelay();
  m.gain = pedestrian.GetTimeGain();
  m.origin = origin.GetNo();
  m.destination = destination.GetNo();
}

void CPedODTravelTimeObserver::PedestrianFinishesRoute(const CPedestrianRoute* route,
                                                       const pedestrians::CPedestrianSimData& pedestrian) {
  if (GetNetwork().GetEvaluation().pedTravelTimeODToTime < run::SimulationSecond()) return;
  // Only static routes come from the matrix; a partial route never ends a
  // measurement.
  const auto* staticRoute = dynamic_cast<const CPedestrianRouteStatic*>(route);
  // The look-up in finished_ lets only the first matrix route count; later route ends of the same
  // pedestrian are ignored without an assertion.
  if (staticRoute && !finished_.count(&pedestrian) && pedestrians::IsMatrixRoute(staticRoute))
    StopSingleMeasurement(pedestrian);
}

// Intervals exclude their start and include their end. With from 0 and interval 600, an end time
// of 600 gives 0 and 600.1 gives 600; any time up to from + interval gives from.
double CPedODTravelTimeObserver::IntervalStartOf(double endTime, double from, double interval) {
  double a = from + interval;
  while (a < endTime) a += interval;
  return a - interval;
}

void CPedODTravelTimeObserver::StopSingleMeasurement(const pedestrians::CPedestrianSimData& pedestrian) {
  if (finished_.count(&pedestrian))
    ZUtils::PostAssertWithMessage(
        std::wstring(L"Internal error: Pedestrian has already finished OD travel times measurement."), kSource,
        kLineFinished, "CPedODTravelTimeObserver::StopSingleMeasurement");
  // Marked before the look-up, so a pedestrian without a running measurement is reported once and
  // not at each further route end.
  finished_.insert(&pedestrian);
  auto it = running_.find(&pedestrian);
  if (it == running_.end()) {
    ZUtils::PostAssertWithMessage(std::wstring(L"Internal error: OD data expected at stop of measurement."), kSource,
                                  kLineNoData, "CPedODTravelTimeObserver::StopSingleMeasurement");
    return;
  }
  // Copied, because the erase destroys the entry.
  PedODMeasurement m = it->second;
  running_.erase(it);
  m.endTime = run::SimulationSecond();
  m.delay = pedestrian.GetTimeDelay() - m.delay;
  m.gain = pedestrian.GetTimeGain() - m.gain;
  const CEvaluation& evaluation = GetNetwork().GetEvaluation();
  // The interval length is at least 1 s (the attribute's minimum); a
  // zero from a hand-built configuration would never end the search.
  const double interval = std::max<int32_t>(evaluation.pedTravelTimeODInterval, 1);
  const double start = IntervalStartOf(m.endTime, evaluation.pedTravelTimeODFromTime, interval);
  // The key must equal the block start from + k * interval that WriteODData looks up: with from
  // 100 and interval 300, a trip ending at 450 goes under 400. Clamping comes before the cast
  // because converting a negative double to unsigned is undefined.
  perInterval_[static_cast<uint32_t>(std::max(0.0, start))][m.origin][m.destination].Add(m);
  totals_[m.origin][m.destination].Add(m);
}

void CPedODTravelTimeObserver::PedestrianGetsDeleted(pedestrians::CPedestrianSimData& pedestrian) {
  // Past the end time the route events start and stop nothing, so leftover running_ entries no
  // longer matter and an empty finished_ leaves nothing to do.
  if (GetNetwork().GetEvaluation().pedTravelTimeODToTime < run::SimulationSecond() && finished_.empty()) return;
  // Both containers are keyed by address; a later pedestrian placed at the same address must not
  // inherit this one's state.
  finished_.erase(&pedestrian);
  running_.erase(&pedestrian);
}

void WritePedODBlock(std::FILE* file, uint32_t a, uint32_t b, const PedODTable& table) {
  std::vector<uint32_t> destinations;
  // The columns come from the first origin's row alone, so the rows need identical destinations;
  // fillCells sees to that before each call.
  if (!table.empty())
    for (const auto& [d, cell] : table.begin()->second) destinations.push_back(d);
  // For destinations 3 and 5 the untranslated heading is "Travel
  // time:0s-600s;3;5;Delay;3;5;Relative delay;3;5;Volume;3;5".
  std::string line = translated("Travel time") + ":" + std::to_string(a) + "s-" + std::to_string(b) + "s";
  auto numbers = [&] {
    for (uint32_t d : destinations) line += ";" + std::to_string(d);
  };
  numbers();
  for (const char* word : {"Delay", "Relative delay", "Volume"}) {
    line += ";" + translated(word);
    numbers();
  }
  std::fputs((line + "\n").c_str(), file);
  char value[64];
  for (const auto& entry : table) {
    // Plain names: not every compiler we build with lets a lambda capture
    // a structured binding.
    const uint32_t origin = entry.first;
    const auto& cells = entry.second;
    std::string row;
    // Each of the four parts repeats the origin under its heading word, which keeps the values
    // below their destination numbers. The format has to match the type that get returns, since it
    // goes through snprintf's variable arguments.
    auto part = [&](const char* format, auto get) {
      row += std::to_string(origin);
      for (const auto& [d, cell] : cells) {
        std::snprintf(value, sizeof value, format, get(cell));
        row += ";";
        row += value;
      }
    };
    part("%.1f", [](const PedODResultCell& c) { return c.MeanTravelTime(); });
    row += ";";
    part("%.1f", [](const PedODResultCell& c) { return c.MeanNetDelay(); });
    row += ";";
    part("%.2f", [](const PedODResultCell& c) { return c.MeanRelativeDelay(); });
    row += ";";
    part("%" PRIu32, [](const PedODResultCell& c) { return c.count; });
    std::fputs((row + "\n").c_str(), file);
  }
  std::fputs("\n", file);
}

void CPedODTravelTimeObserver::WriteODData() {
  if (!file_) return;
  const CNetwork& network = GetNetwork();
  const CEvaluation& evaluation = network.GetEvaluation();
  // Rounded up, so a run stopped at 599.2 s still reaches a from time of 600.
  const double t = std::ceil(run::SimulationSecond());
  const int64_t from = evaluation.pedTravelTimeODFromTime;
  // The end comes from the settings, not from the time reached, so a run stopped early still gets
  // blocks up to it.
  const int64_t end = std::min<int64_t>(network.GetSimulation().simPeriod, evaluation.pedTravelTimeODToTime);
  const int64_t interval = std::max<int32_t>(evaluation.pedTravelTimeODInterval, 1);
  // Besides requiring that the run reached the window, this rules out negative and empty ranges,
  // on which the unsigned casts and the interval count below rely.
  if (static_cast<double>(from) <= t && from < end && from >= 0) {
    WriteEvaluationFileHeader(file_, L"Pedestrian travel time measurement (OD data)");
    pedestrians::PedestrianAreaSet matrixOrigins, matrixDestinations;
    pedestrians::CollectPedODMatrixOrigins(network, matrixOrigins, matrixDestinations, false);
    // The matrix's areas and the pairs measured, so that every block shows
    // the same columns.
    std::set<uint32_t> origins, destinations;
    for (const CPedestrianArea* a : matrixOrigins) origins.insert(a->GetNo());
    for (const CPedestrianArea* a : matrixDestinations) destinations.insert(a->GetNo());
    for (const auto& [o, cells] : totals_) {
      origins.insert(o);
      for (const auto& [d, cell] : cells) destinations.insert(d);
    }
    fillCells(totals_, origins, destinations);
    WritePedODBlock(file_, static_cast<uint32_t>(from), static_cast<uint32_t>(end), totals_);
    // A single interval would only repeat the block of totals.
    if (from + interval < end) {
      // Division rounded up: from 0 to 1000 with interval 300 gives 1299 / 300 = 4 blocks, the
      // last cut to 900-1000.
      const int64_t n = (end - from + interval - 1) / interval;
      for (int64_t k = 0; k < n; ++k) {
        const int64_t s = from + k * interval;
        const int64_t e = k == n - 1 ? end : s + interval;
        // An interval in which nobody finished gets its table here and is written with zero
        // volumes.
        PedODTable& table = perInterval_[static_cast<uint32_t>(s)];
        fillCells(table, origins, destinations);
        WritePedODBlock(file_, static_cast<uint32_t>(s), static_cast<uint32_t>(e), table);
      }
    }
  }
  // Outside the condition, so the file is closed even when no block was written.
  CloseEvaluationFile(file_, fileName_);
}

bool CPedestrianODTravelTimeMeasurementSimDataHandlerImpl::InitSimData(unsigned run, CProgress&,
                                                                       ZMessaging::MessageContext&) {
  // Without the file there is nothing this evaluation produces; the run
  // goes on without it.
  if (!network_.GetEvaluation().GetPedestrianTravelTimeODDataWriteFile()) return true;
  pedestrians::PedODMatrixHandler::CheckPedODTravelTimeOrigins(network_);
  const std::wstring fileName = GetEvaluationFileName(L"rsmp", run);
  std::FILE* file = nullptr;
  const bool goOn = OpenEvaluationFile(file, fileName, false);
  // Created even when the run is not to go on; with a null file its destructor writes nothing.
  observer_ = std::make_unique<CPedODTravelTimeObserver>(network_, file, fileName);
  return goOn;
}

}  // namespace zolvan::evaluation
