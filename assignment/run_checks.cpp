/*
 * Prepares the demand files that the assignment uses and reports where their time span and zones
 * do not fit the simulation. DynAssign_CheckDemandFiles runs the preprocessing, gathers its
 * results in a DemandFileSummary and hands that to CheckDemandFileCoverage. There all intervals
 * are folded into one Coverage, which is compared with the simulated start and end in whole
 * seconds. The zone numbers are then compared both ways: zones of the files against the network,
 * and zones of the network against the files.
 */
#include "assignment/run_checks.h"

#include "core/message_log.h"
#include "demand/matrix.h"
#include "assignment/trip_chain_file.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/simulation.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/zone.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zolvan::assignment {
namespace {

using ZMessaging::MessagePriority;

// s: a gap between the matrix intervals up to this is not worth a note.
constexpr uint32_t kLargestQuietGapS = 300;

// Whole seconds, truncated; clamped to the unsigned range of the texts.
uint32_t wholeSeconds(double seconds) {
  // The negated comparison also sends NaN to 0, along with zero and negative values.
  if (!(seconds > 0.0)) return 0;
  // Converting a double outside the range of the target type is undefined in C++, so large values
  // are capped before the cast.
  if (seconds >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(seconds);
}

// Earliest start m, latest end M and largest gap G of the demand, s of the day.
struct Coverage {
  // The initial values are the opposite ends of the range, so the first start and end that are
  // added replace them through min and max.
  uint32_t earliest = std::numeric_limits<uint32_t>::max();
  uint32_t latest = 0;
  uint32_t largestGap = 0;
  bool hasEnd = false;
  uint32_t lastEnd = 0;

  // A start `s` after the previous end counts as a gap; overlapping
  // intervals leave none.
  void addStart(uint32_t s) {
    earliest = std::min(earliest, s);
    // hasEnd keeps the first start from being measured against the initial 0 in lastEnd. Intervals
    // 0 - 3600 and 4200 - 7200 give a gap of 4200 - 3600 = 600.
    if (hasEnd && s > lastEnd) largestGap = std::max(largestGap, s - lastEnd);
  }
  void addEnd(uint32_t e) {
    latest = std::max(latest, e);
    hasEnd = true;
    // This is the end added last, not the largest one, so the gaps found depend on the order in
    // which the intervals are added.
    lastEnd = e;
  }
};

// A linear scan that stops at the first lot with this zone key; the coverage check runs it once
// for every existing zone that a file names.
bool zoneHasParkingLot(const CNetwork& network, uint32_t zone) {
  for (const CParkingLot& lot : network.GetManager<CParkingLot>())
    if (lot.GetZoneKey() == zone) return true;
  return false;
}

// Takes the priority as an argument, for messages whose severity is known only at run time. The
// arguments are passed on as they are, so their types must match the format's placeholders.
template <class... Args>
void logInContext(ZMessaging::MessageContext& context, MessagePriority priority, const std::wstring& format,
                  Args... args) {
  ZMessaging::detail::LogPlain(&context, priority, format, args...);
}

}  // namespace

bool DynAssign_CheckDemandFiles(CNetwork& network, ZMessaging::MessageContext& context) {
  const CDynamicAssignment& assignment = network.GetDynamicAssignment();
  // With neither kind of demand active there is nothing to prepare, which counts as success and
  // gives no message.
  if (!assignment.useMatrices && !assignment.useTripChains) return true;
  DemandFileSummary demand;
  demand.matrices = assignment.useMatrices;
  demand.tripChains = assignment.useTripChains;
  if (demand.matrices) {
    // Has to succeed before the Fma results below are read; a failure returns before the trip
    // chains are touched.
    if (!demand::PreprocessMatrices(network)) return false;
    // A null result leaves the interval list empty, while the zones are still taken over.
    if (const auto* intervals = demand::FmaMatrixIntervals()) demand.matrixIntervals = *intervals;
    demand.matrixZones = demand::FmaMatrixZones();
  }
  if (demand.tripChains) {
    if (!demand::FktDateiPreprocess(network)) return false;
    demand.tripChainZones = demand::FktDateiZones();
    demand.tripChainEarliestDeparture = demand::FktDateiEarliestDeparture();
    demand.tripChainLatestDeparture = demand::FktDateiLatestDeparture();
  }
  CheckDemandFileCoverage(network, demand, context);
  return true;
}

void CheckDemandFileCoverage(const CNetwork& network, const DemandFileSummary& demand,
                             ZMessaging::MessageContext& context) {
  const CSimulation& simulation = network.GetSimulation();
  const uint32_t start = wholeSeconds(simulation.startTm);
  // The sum is formed before truncation, so fractions add up: 0.6 + 10.6 gives 11, where
  // truncating each part first would give 10.
  const uint32_t end = wholeSeconds(simulation.startTm + simulation.simPeriod);

  Coverage c;
  if (demand.matrices)
    for (const TZeitIntervall& interval : demand.matrixIntervals) {
      // The start must be added before the end of the same interval, because it is measured
      // against the previous interval's end, which addEnd overwrites.
      c.addStart(wholeSeconds(interval.from));
      c.addEnd(wholeSeconds(interval.to));
    }
  if (demand.tripChains) {
    // Departures count from the simulation start and matrix intervals are in seconds of the day,
    // so startTm is added to bring both to one scale: start 25200 and departure 600 give 25800.
    c.addStart(wholeSeconds(simulation.startTm + demand.tripChainEarliestDeparture));
    c.addEnd(wholeSeconds(simulation.startTm + demand.tripChainLatestDeparture));
  }

  const bool vehicleInputs = !network.GetManager<CVehicleInput>().IsEmpty();
  // With vehicle inputs in the network, demand outside the simulated time is reported at the lower
  // System level instead of as a warning.
  const MessagePriority coverage = vehicleInputs ? MessagePriority::System : MessagePriority::Warning;
  // The comparison is strict: demand that starts exactly at the end of the simulation is not
  // reported here.
  if (c.earliest > end)
    logInContext(context, coverage,
                 L"Die Zeitintervalle aller Matrixdateien liegen nach Ende des Simulationszeitbereichs (Startuhrzeit "
                 L"plus Simulationsdauer). Kein Verkehr aus Matrizen wird erzeugt.");
  if (c.latest < start)
    logInContext(context, coverage,
                 L"Die Zeitintervalle aller Matrixdateien liegen vor Beginn des Simulationszeitbereichs "
                 L"(Startuhrzeit). Kein Verkehr aus Matrizen wird erzeugt.");
  // The texts below speak of the matrix files alone, so they are left out once trip-chain
  // departures have gone into the same Coverage.
  if (!demand.tripChains) {
    // The casts give the arguments the type that %lu expects, which differs in size from uint32_t
    // on some platforms.
    const auto m = static_cast<unsigned long>(c.earliest);
    const auto mm = static_cast<unsigned long>(c.latest);
    if (c.earliest < start) {
      // For a simulated time of 25200 - 28800, demand of 24000 - 30000 overlaps both ends and gets
      // the first text; 24000 - 28000 gets the second.
      if (end < c.latest)
        LogSystemInContext(context,
                           L"Das Gesamtzeitintervall der Matrixdateien (%lu - %lu) beginnt vor der Startuhrzeit und "
                           L"geht über die Simulationsdauer hinaus. Ein Teil des Verkehrs wird nicht erzeugt.",
                           m, mm);
      else
        LogSystemInContext(context,
                           L"Das Gesamtzeitintervall der Matrixdateien (%lu - %lu) beginnt vor der Startuhrzeit. Ein "
                           L"Teil des Verkehrs wird nicht erzeugt.",
                           m, mm);
    } else if (end < c.latest) {
      LogSystemInContext(context,
                         L"Das Gesamtzeitintervall der Matrixdateien (%lu - %lu) geht über die Simulationsdauer (+ "
                         L"Startuhrzeit) hinaus. Ein Teil des Verkehrs wird nicht erzeugt.",
                         m, mm);
    } else if (!vehicleInputs && (start < c.earliest || c.latest < end)) {
      // Reached when the demand lies within the simulated time but leaves part of it uncovered,
      // such as 26000 - 28000 in 25200 - 28800. Vehicle inputs suppress this note.
      LogSystemInContext(context,
                         L"Das Gesamtzeitintervall der Matrixdateien (%lu - %lu) ist nur ein Teilintervall des "
                         L"Simulationszeitbereichs.",
                         m, mm);
    }
    if (c.largestGap > kLargestQuietGapS && !vehicleInputs)
      LogSystemInContext(context,
                         L"Zwischen den Zeitintervallen der Matrixdateien gibt es Lücken größer als 300 Sekunden.");
  }

  const auto& zones = network.GetManager<CZone>();
  for (const uint32_t zone : demand.matrixZones) {
    // Existence is tested first, so a missing zone gets a single message and is not looked up
    // among the lots.
    if (!zones.GetNoThrow(zone))
      LogWarning(L"Der in den Matrixdateien angegebene Bezirk Nr. %lu existiert nicht.", static_cast<unsigned long>(zone));
    else if (!zoneHasParkingLot(network, zone))
      LogWarningInContext(context, L"Der in den Matrixdateien angegebene Bezirk Nr. %lu ist keinem Parkplatz zugeordnet.",
                          static_cast<unsigned long>(zone));
  }
  for (const uint32_t zone : demand.tripChainZones) {
    if (!zones.GetNoThrow(zone))
      LogWarningInContext(context, L"Der in der Fahrtkettendatei angegebene Bezirk Nr. %lu existiert nicht.",
                          static_cast<unsigned long>(zone));
    else if (!zoneHasParkingLot(network, zone))
      LogWarningInContext(context, L"Der in den Matrixdateien angegebene Bezirk Nr. %lu ist keinem Parkplatz zugeordnet.",
                          static_cast<unsigned long>(zone));
  }
  // The opposite direction: a network zone is reported only when neither set of file zones names
  // it.
  for (const CZone& zone : zones)
    if (!demand.matrixZones.contains(zone.GetNo()) && !demand.tripChainZones.contains(zone.GetNo()))
      LogSystemInContext(context, L"Der Bezirk %lu kommt in keiner Matrix- oder Fahrtkettendatei vor.",
                         static_cast<unsigned long>(zone.GetNo()));
}

}  // namespace zolvan::assignment
