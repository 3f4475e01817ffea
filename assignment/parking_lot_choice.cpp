/*
 * Chooses parking lots by weighted random draws, in two independent ways. For a vehicle leaving a
 * lot, parkplatz_auswahl has DestParkLotPercentils collect and price the reachable lots of the
 * destination zone, ChooseDestinationParkingLot turns their utilities into cumulative logit
 * shares, and DrawParkingDestination picks one with a number from the origin lot's space stream.
 * For a vehicle still to be placed, ParkplatzWaehlen filters the lots of the origin zone and draws
 * by relative flow. The path sets of the run supply reachability and route costs, so they must
 * hold the origin lot before a destination is chosen. Each destination choice overwrites the
 * availability stored on its candidate lots.
 */
#include "assignment/parking_lot_choice.h"

#include "assignment/assignment.h"
#include "assignment/path_sets.h"
#include "demand/trip_chain.h"
#include "simdata/records/vehicle_record.h"
#include "simdata/abort_flag.h"
#include "simdata/movement_services.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/zone.h"
#include "platform/opcore/vehicle_type_sets.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/random_number_generator.h"
#include "simdata/network_sim_data_handler.h"
#include "simdata/parking_lot_sim_data.h"
#include "platform/msgbus/translator.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zolvan::demand {
namespace {

constexpr const char* kModule = "parking";
constexpr const char* kNoZoneRecordText = "Internal error GetPLotZoneDestination: destination zone not found?";
// Half the largest double: n exponentials each at most this over n cannot overflow their sum.
constexpr double kHalfLargestDouble = 8.988465674311579e307;
constexpr double kSecondsPerHour = 3600.0;
// A lot of real spaces is measured from the middle of its lane.
constexpr double kLaneMiddleShare = 0.5;

// The text in the user's language; the dictionary keeps each translation's
// directives as in the source.
std::string format(const char* untranslated, auto... values) {
  const std::string translated = Translator::GetTranslated(std::string(untranslated));
  const char* pattern = translated.c_str();
  // A translation can be longer or shorter than its source, so a first pass without a buffer
  // measures the result. A negative return, meaning a formatting error, is raised to 0 and gives
  // an empty text.
  const int n = std::snprintf(nullptr, 0, pattern, values...);
  std::string text(static_cast<std::size_t>(std::max(n, 0)), '\0');
  // The size passed is one more than the text length because snprintf also writes a terminating
  // null, which lands on the string's own terminator. Passing only size() would cut off the last
  // character.
  std::snprintf(text.data(), text.size() + 1, pattern, values...);
  return text;
}

std::string stamp(double now) { return format("Simulationssekunde %.1f: ", now); }

// The origin record is read in two ways: a routing decision uses only its decision number, any
// other choice uses the vehicle type, origin lot and destination zone.
void warnClamped(const ParkingChoiceOrigin& o, double now, uint32_t lot, double maxUtility) {
  std::string text = stamp(now);
  if (o.isRoutingDecision)
    text += format("Bei der Zielparkplatz-Auswahl der dynamischen Routenentscheidung %" PRIu32
                   " überschritt der Parkplatz %" PRIu32 " den maximalen Nutzwert %.3f.",
                   o.decision, lot, maxUtility);
  else
    text += format("Bei der Zielparkplatz-Auswahl für den Fahrzeugtyp %" PRIu32 " vom Parkplatz %" PRIu32
                   " zum Bezirk %" PRIu32 " überschritt der Parkplatz %" PRIu32 " (als Ziel) den maximalen Nutzwert %.3f.",
                   o.vehicleType, o.originLot, o.destinationZone, lot, maxUtility);
  text += Translator::GetTranslated(std::string(" Bitte reduzieren Sie den Logit-Skalierungsfaktor oder die Koeffizienten."));
  kernel::writeRuntimeWarningText(text);
}

// Words one warning per choice, not one per lot. `list` holds the numbers of the left-out lots and
// is used only when some candidates remain.
void warnBelowLimit(const ParkingChoiceOrigin& o, double now, std::size_t below, std::size_t all,
                    const std::string& list) {
  std::string text = stamp(now);
  // Tested before the case of a single lot: with one candidate that is below the limit, both
  // conditions hold, and the text must say that no lot is left rather than that one is ignored.
  if (below == all) {
    if (o.isRoutingDecision)
      text += format("Bei der dynamischen Routenentscheidung %" PRIu32 " für den Fahrzeugtyp %" PRIu32
                     " liegt die Auswahlwahrscheinlichkeit für alle Parkplätze unterhalb der Logit-Untergrenze. "
                     "Der derzeitige Zielparkplatz wird beibehalten.",
                     o.decision, o.vehicleType);
    else
      text += format("Bei der Zielparkplatz-Auswahl für den Fahrzeugtyp %" PRIu32 " von Parkplatz %" PRIu32
                     " zu Bezirk %" PRIu32 " liegt die Auswahlwahrscheinlichkeit für alle Parkplätze unterhalb der "
                     "Logit-Untergrenze. Der gewählte Zielparkplatz ist damit undefiniert.",
                     o.vehicleType, o.originLot, o.destinationZone);
  } else if (below == 1) {
    if (o.isRoutingDecision)
      text += format("Bei der dynamischen Routenentscheidung %" PRIu32 " für den Fahrzeugtyp %" PRIu32
                     " liegt die Auswahlwahrscheinlichkeit von Zielparkplatz %s unterhalb der Logit-Untergrenze.",
                     o.decision, o.vehicleType, list.c_str());
    else
      text += format("Bei der Zielparkplatz-Auswahl für den Fahrzeugtyp %" PRIu32 " von Parkplatz %" PRIu32
                     " zu Bezirk %" PRIu32 " liegt die Auswahlwahrscheinlichkeit von Zielparkplatz %s unterhalb der "
                     "Logit-Untergrenze.",
                     o.vehicleType, o.originLot, o.destinationZone, list.c_str());
    text += Translator::GetTranslated(std::string(" Dieser Parkplatz wird daher bei der Zielparkplatzwahl ignoriert."));
  } else {
    if (o.isRoutingDecision)
      text += format("Bei der dynamischen Routenentscheidung %" PRIu32 " für den Fahrzeugtyp %" PRIu32
                     " liegen die Auswahlwahrscheinlichkeiten von folgenden Zielparkplätzen unterhalb der "
                     "Logit-Untergrenze: %s.",
                     o.decision, o.vehicleType, list.c_str());
    else
      text += format("Bei der Zielparkplatz-Auswahl für den Fahrzeugtyp %" PRIu32 " von Parkplatz %" PRIu32
                     " zu Bezirk %" PRIu32 " liegen die Auswahlwahrscheinlichkeiten von folgenden Zielparkplätzen "
                     "unterhalb der Logit-Untergrenze: %s.",
                     o.vehicleType, o.originLot, o.destinationZone, list.c_str());
    text += Translator::GetTranslated(std::string(" Diese Parkplätze werden daher bei der Zielparkplatzwahl ignoriert."));
  }
  text += Translator::GetTranslated(
      std::string(" Weitere Informationen zur geeigneten Wahl der Parkplatzwahl-Koeffizienten bzw. des "
                  "Logit-Skalierungsfaktors finden Sie im Handbuch."));
  kernel::writeRuntimeWarningText(text);
}

// Where the lot is measured from: a lot of real spaces from the middle of
// its lane at its start, another lot from its link's axis.
CWorldPoint lotPoint(const CParkingLot& lot) {
  // A lot of real spaces without a lane falls through to the link axis, and a lot with neither
  // lane nor link yields a default point, so distances are then measured from there.
  if (lot.GetType() == ParkingLotTypeRealParkingSpace && lot.GetLane())
    return lot.GetLane()->GoForward(lot.GetStartPosition(), kLaneMiddleShare);
  if (lot.GetLink()) return lot.GetLink()->GetPolyLineSegmentList().GoForward2D(lot.GetStartPosition());
  return {};
}

// Planar distance (m) from the lot to the trip's destination point, or to
// the centre of its destination zone.
double distanceToTrip(const CParkingLot& lot, const TFahrt& trip) {
  // Coordinates of the trip take precedence over its zone. When the zone cannot be found, null is
  // passed on and ParkingLotDistanceToZone measures to the lot's own zone instead.
  if (!trip.hasCoordinates) {
    const CNetworkBase* network = lot.GetNetwork();
    const CZone* zone = network ? network->GetManager<CZone>().GetNoThrow(trip.destinationZone) : nullptr;
    return ParkingLotDistanceToZone(lot, zone);
  }
  const CWorldPoint point = lotPoint(lot);
  return std::hypot(trip.destinationX - point.x, trip.destinationY - point.y);
}

}  // namespace

// Computes each candidate's utility, its logit weight exp(scale * utility), and the cumulative
// share that DrawParkingDestination reads. The caller must have filled in destinationDistance and
// routeCost beforehand; parking cost and availability are set here. The order of the candidates is
// kept, since the cumulative values depend on it. An empty list passes through without effect.
void ChooseDestinationParkingLot(const ParkingChoiceOrigin& origin, double now, uint32_t minimumDwellTime,
                                 const ParkingLotSelectionParameters& c, const ParkingLotLogitParameters& logit,
                                 std::vector<TParkingDestination>& candidates,
                                 simdata::CParkingLotSimDataHandlerImpl& handler) {
  // The largest number of free spaces among the candidates is needed before any relative free
  // share can be set, hence the separate loop. Zone connectors do not take part in this maximum.
  uint32_t maxFree = 0;
  for (const TParkingDestination& d : candidates)
    if (d.lot->GetType() != ParkingLotTypeZoneConnector) maxFree = std::max(maxFree, handler.GetFreeSpaces(*d.lot));
  for (TParkingDestination& d : candidates) {
    // The hourly fee is charged in proportion to the dwell time in seconds, without rounding up to
    // full hours. A fixed fee of 1.5 and 2.0 per hour for 5400 s give 1.5 + 2.0 * 5400 / 3600 =
    // 4.5.
    d.parkingCost = d.lot->parkFeeFixed + d.lot->parkFeePerHour * minimumDwellTime / kSecondsPerHour;
    // Cleared so that no value from an earlier choice enters this one; the utility below reads the
    // field after SetRelativeFreeShare.
    d.lot->availability = 0.0;
  }
  const double lambda = logit.scale;
  // With scale 1 and two candidates the cap is ln(8.99e307 / 2), about 708.4; with scale 2 it is
  // half of that, about 354.2. A scale of 0 needs no cap, because every finite utility then has
  // the weight 1 and all lots are equally likely.
  const double maxUtility = lambda > 0.0
                                ? std::log(kHalfLargestDouble / static_cast<double>(candidates.size())) / lambda
                                : std::numeric_limits<double>::max();
  std::vector<double> exponentials;
  double sum = 0.0;
  for (TParkingDestination& d : candidates) {
    handler.SetRelativeFreeShare(*d.lot, maxFree);
    // A lot without a usable path arrives with the largest double as route cost. With a negative
    // route coefficient and a positive scale its weight becomes 0, so it drops out at the limit
    // test below, provided the limit is not negative.
    double u = d.lot->availability * c.availabilityCoefficient +
               (d.parkingCost * c.costCoefficient + d.lot->attraction * c.attractionCoefficient +
                d.destinationDistance * c.distanceCoefficient + d.routeCost * c.routeCoefficient);
    // The cap is applied before the exponential, so that neither a single weight nor the sum
    // becomes infinite and turns the shares into invalid numbers.
    if (u > maxUtility) {
      warnClamped(origin, now, d.lot->GetNo(), maxUtility);
      u = maxUtility;
    }
    d.utility = u;
    exponentials.push_back(std::exp(lambda * u));
    sum += exponentials.back();
  }
  // Candidates whose share is at most the lower limit are taken out.
  std::vector<bool> below(candidates.size(), sum <= 0.0);
  double remainder = sum;
  std::string list;
  std::size_t belowCount = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // A share equal to the limit is left out too, so a limit of 0 still removes lots whose weight
    // is 0. Shares are taken of the full sum, not of the shrinking remainder, which makes the
    // result independent of the candidates' order.
    if (sum > 0.0 && exponentials[i] / sum <= logit.lowerLimit) below[i] = true;
    if (!below[i]) continue;
    if (sum > 0.0) remainder -= exponentials[i];
    list += format(belowCount == 0 ? "%" PRIu32 : ", %" PRIu32, candidates[i].lot->GetNo());
    ++belowCount;
  }
  // The kept candidates are rescaled to a total of 1. Weights 5, 1 and 4 with a limit of 0.15 have
  // shares 0.5, 0.1 and 0.4; the second is left out, the remainder is 9, and the cumulative values
  // become 0.556, 0.556 and 1. When all are left out, the cumulative values stay as they came in.
  if (belowCount < candidates.size()) {
    double running = 0.0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (!below[i]) running += exponentials[i];
      candidates[i].cumulativeProbability = remainder > 0.0 ? running / remainder : 0.0;
    }
  }
  if (belowCount >= 1) warnBelowLimit(origin, now, belowCount, candidates.size(), list);
}

CParkingLot* DrawParkingDestination(const std::vector<TParkingDestination>& candidates, double draw) {
  if (candidates.empty()) return nullptr;
  for (const TParkingDestination& d : candidates)
    if (d.cumulativeProbability >= draw) return d.lot;
  // Reached when no cumulative value is as large as the draw, for instance when rounding leaves
  // the final one just under 1.
  return candidates.back().lot;
}

// The stay is counted from `now`, the moment of the choice, with no driving time added. A dwell
// time equal to the maximum parking duration is refused, whereas a stay that begins exactly at
// opening or ends exactly at closing is accepted. With opening until 7200 s and a maximum of 3600
// s, a dwell of 3000 s fits up to and including second 4200.
bool ParkingLotAcceptsStay(const CParkingLot& lot, double now, uint32_t minimumDwellTime) {
  const double d = minimumDwellTime;
  return !(lot.maxParkDur <= d || now < lot.openFrom || lot.openUntil < now + d);
}

// Without a destination zone the lot's own zone is used; if the lot has none either, the distance
// is 0 and adds nothing to the utility.
double ParkingLotDistanceToZone(const CParkingLot& lot, const CZone* destination) {
  const CZone* zone = destination ? destination : lot.GetZone();
  if (!zone) return 0.0;
  const CWorldPoint point = lotPoint(lot);
  return std::hypot(zone->centerX - point.x, zone->centerY - point.y);
}

// The draw is scaled by the total instead of normalising the flows, so they need not add up to 1.
// Flows 1 and 3 with a draw of 0.5 give the threshold 2; the running sums are 1 and 4, so the
// second lot is taken.
CParkingLot* PickByRelativeFlow(const std::vector<CParkingLot*>& lots, double draw) {
  if (lots.empty()) return nullptr;
  double total = 0.0;
  for (const CParkingLot* lot : lots) total += lot->relFlow;
  const double r = draw * total;
  double running = 0.0;
  for (CParkingLot* lot : lots) {
    running += lot->relFlow;
    if (running >= r) return lot;
  }
  return lots.back();
}

// Picks the lot in the origin zone where a new vehicle is to start. Destination zone 0 means no
// particular destination: reachability is then not tested, and a failure returns null without a
// warning.
CParkingLot* ParkplatzWaehlen(CNetwork& network, uint32_t originZone, uint32_t destinationZone, uint32_t vehicleType,
                              ZUtils::CSimpleRandomNumberGenerator& generator, const std::string& matrixFile,
                              const std::string& tripChainFile, simdata::CParkingLotSimDataHandlerImpl& handler) {
  if (vehicleType == 0) ZUtils::PostAssertWithMessage(std::string("vehicle type number 0"), kModule, __LINE__, __func__);
  std::vector<CParkingLot*> candidates;
  for (CParkingLot& lot : network.GetManager<CParkingLot>()) {
    if (lot.GetZoneKey() != originZone) continue;
    if (destinationZone != 0 && !assignment::ZoneReachableFromLot(lot, destinationZone, vehicleType)) continue;
    // Occupancy matters only for lots of real spaces; other types remain candidates however full
    // they are. A lot of real spaces without a run record counts as unusable.
    if (lot.GetType() == ParkingLotTypeRealParkingSpace) {
      const simdata::CParkingLotSimData* record = simdata::GetParkingLotSimData(lot);
      if (!record || record->occupiedCount < 0 || static_cast<uint32_t>(record->occupiedCount) >= lot.GetCapacity())
        continue;
    }
    candidates.push_back(&lot);
  }
  // A random number is consumed only when there is a candidate, so a failed search leaves the
  // generator's sequence where it was.
  if (!candidates.empty()) return PickByRelativeFlow(candidates, generator.GetRandomDouble());
  // The warning depends on the combination of origin zone, destination zone and vehicle type, and
  // is written only when the handler answers false for it. An empty matrix file name selects the
  // wording for the trip chain file.
  if (destinationZone != 0 && !handler.MarkRelationReported(originZone, destinationZone, vehicleType)) {
    std::string text = matrixFile.empty()
        ? format("Fahrzeuge vom Typ %" PRIu32 " aus der Fahrtkettendatei \"%s\" konnten nicht eingesetzt werden, da "
                 "kein zulässiger Quellparkplatz im Bezirk %" PRIu32 " gefunden wurde.",
                 vehicleType, tripChainFile.c_str(), originZone)
        : format("Fahrzeuge vom Typ %" PRIu32 " aus der Matrixdatei \"%s\" konnten nicht eingesetzt werden, da kein "
                 "zulässiger Quellparkplatz im Bezirk %" PRIu32 " gefunden wurde.",
                 vehicleType, matrixFile.c_str(), originZone);
    text += format(" Überprüfen Sie ob es mindestens einen Parkplatz gibt der nicht voll ist, eine relative Belastung "
                   "größer als 0.0 hat und von dem aus der Zielbezirk %" PRIu32 " erreichbar ist.",
                   destinationZone);
    kernel::writeRuntimeWarningText(text);
  }
  return nullptr;
}

// usableLots is a flat table with one row per lot of the zone and one column per vehicle-type set.
// The column is the position of the set in the list of all sets, not its number: with 3 sets, lot
// index 2 and position 1 the bit is 2 * 3 + 1 = 7. An unknown set or a bit past the end counts as
// not reachable.
bool LotReachableForType(const assignment::TZielBezirk& zone, std::size_t lotIndex, uint32_t vehicleType) {
  const std::vector<TFahrzeugtypmenge>& sets = AlleFahrzeugtypmengen();
  const uint32_t number = FahrzeugmengeFztypNr(vehicleType);
  const auto place =
      std::find_if(sets.begin(), sets.end(), [number](const TFahrzeugtypmenge& s) { return s.number == number; });
  if (place == sets.end()) return false;
  const std::size_t bit =
      lotIndex * zone.setCount + static_cast<std::size_t>(place - sets.begin());
  return bit < zone.usableLots.size() && zone.usableLots[bit];
}

// Returns the lowest cost among the paths that the vehicle-type set really uses, that is, those
// with a share above 0. A cheaper path with share 0 is ignored. The largest double means that no
// such path exists, and callers must expect it.
double guenstiger_route_zum_parkplatz(assignment::CPathDynamicData& set, const CParkingLot& lot, uint32_t setNumber) {
  constexpr const char* kSignature = "double guenstiger_route_zum_parkplatz(CPathDynamicData&, CParkingLot&, uint32_t)";
  double best = std::numeric_limits<double>::max();
  const assignment::TParkpZiel* entry = set.FindDestination(lot.GetNo());
  if (!entry || entry->paths.empty()) {
    ZUtils::PostAssertWithMessage(std::string(entry ? "lot without paths" : "lot not in the path set"), kModule,
                                  __LINE__, kSignature);
    return best;
  }
  for (const auto& path : entry->paths)
    if (setNumber < path->shares.size() && path->shares[setNumber] > 0.0) best = std::min(best, path->cost);
  return best;
}

// Fills `candidates` with the lots that can be reached and accept the stay, then has them
// weighted. Only with the result Found are the entries priced and ready for a draw; with any other
// result the list is empty.
DestParkLotResult DestParkLotPercentils(CParkingLot& origin, uint32_t zone, double now, uint32_t minimumDwellTime,
                                        std::vector<TParkingDestination>& candidates, uint32_t vehicleType,
                                        const TFahrt& trip,
                                        const ParkingLotSelectionParameters& coefficients,
                                        const ParkingLotLogitParameters& logit,
                                        simdata::CParkingLotSimDataHandlerImpl& handler) {
  candidates.clear();
  const uint32_t setNumber = FahrzeugmengeFztypNr(vehicleType);
  assignment::CParkingLotPathDynamicData* set = assignment::RunPathSets().FindLot(origin.GetNo());
  assignment::TZielBezirk* record = set ? set->FindZoneDestination(zone) : nullptr;
  if (!record) {
    ZUtils::PostAssertWithMessage(std::string(kNoZoneRecordText), kModule, __LINE__, __func__);
    return DestParkLotResult::NoLots;
  }
  // A zone record without lots gives the same result as a missing record, which is why
  // parkplatz_auswahl looks the record up again to tell them apart.
  if (record->lots.empty()) return DestParkLotResult::NoLots;
  const CNetworkBase* network = origin.GetNetwork();
  bool rejected = false;
  for (std::size_t i = 0; i < record->lots.size(); ++i) {
    if (!LotReachableForType(*record, i, vehicleType)) continue;
    CParkingLot* lot =
        network ? const_cast<CParkingLot*>(network->GetManager<CParkingLot>().GetNoThrow(record->lots[i])) : nullptr;
    // A lot number unknown to the network is skipped without setting `rejected`, so it cannot turn
    // the result into NoneFits.
    if (!lot) continue;
    if (!ParkingLotAcceptsStay(*lot, now, minimumDwellTime)) {
      rejected = true;
      continue;
    }
    candidates.push_back({lot});
  }
  // One reachable lot refused for its opening hours or maximum duration is enough for NoneFits;
  // NoneReachable means that no lot got as far as that test.
  if (candidates.empty()) return rejected ? DestParkLotResult::NoneFits : DestParkLotResult::NoneReachable;
  for (TParkingDestination& d : candidates) {
    d.destinationDistance = distanceToTrip(*d.lot, trip);
    d.routeCost = guenstiger_route_zum_parkplatz(*set, *d.lot, setNumber);
  }
  const ParkingChoiceOrigin who{false, vehicleType, origin.GetNo(), zone, 0};
  ChooseDestinationParkingLot(who, now, minimumDwellTime, coefficients, logit, candidates, handler);
  return DestParkLotResult::Found;
}

// Chooses the lot to which a parked vehicle drives next. The result can be the origin lot itself,
// and null means that no destination was found, run data are lacking or the run is being aborted.
CParkingLot* parkplatz_auswahl(CParkingLot& origin, const kernel::TFahrzeug& vehicle, uint32_t zone,
                               uint32_t minimumDwellTime, const TFahrt& trip) {
  const kernel::TSimFahrzeug* sim = vehicle.simVehicle;
  auto* network = dynamic_cast<CNetwork*>(origin.GetNetwork());
  auto* registry =
      network ? dynamic_cast<simdata::CNetworkSimDataHandlerImpl*>(network->GetNetworkSimDataHandler()) : nullptr;
  simdata::CParkingLotSimDataHandlerImpl* handler = registry ? registry->GetParkingLotSimDataHandler() : nullptr;
  simdata::CParkingLotSimData* originRecord = simdata::GetParkingLotSimData(origin);
  // The handler is obtained through the network, so a handler that is not null also proves that
  // the network is valid; the code below relies on this when it reads the settings.
  if (!sim || !handler || !originRecord) {
    ZUtils::PostAssertWithMessage(std::string("Internal error parkplatz_auswahl: no vehicle record or run"), kModule,
                                  __LINE__, __func__);
    return nullptr;
  }
  const uint32_t vehicleType = sim->vehicleType ? sim->vehicleType->GetNo() : 0;
  const double now = kernel::simulationTime();
  const CDynamicAssignment& settings = network->GetDynamicAssignment();
  // The type's weights for a choice made when leaving a lot; all 0 without a type.
  ParkingLotSelectionParameters coefficients;
  if (sim->vehicleType) {
    const CParkingLotSelectionParameters& p =
        sim->vehicleType->GetParkingLotSelectionParameters(ParkingLotSelectionDepartureFromParkingLot);
    // The values are assigned by position, so their order must follow the members of
    // ParkingLotSelectionParameters. Without a type all weights are 0, every utility is 0, and n
    // candidates get the share 1/n each, unless that is at or below the lower limit.
    coefficients = {p.costCoeff, p.attractionCoeff, p.destDistCoeff, p.routeCoeff, p.availabilityCoeff};
  }
  const ParkingLotLogitParameters logit{settings.logitScale, settings.logitLowerLimit};
  std::vector<TParkingDestination> candidates;
  const DestParkLotResult result = DestParkLotPercentils(origin, zone, now, minimumDwellTime, candidates, vehicleType,
                                                         trip, coefficients, logit, *handler);
  if (result != DestParkLotResult::Found) {
    assignment::CParkingLotPathDynamicData* set = assignment::RunPathSets().FindLot(origin.GetNo());
    const assignment::TZielBezirk* record = set ? set->FindZoneDestination(zone) : nullptr;
    if (!record) {
      ZUtils::PostAssertWithMessage(std::string(kNoZoneRecordText), kModule, __LINE__, __func__);
      return nullptr;
    }
    // If the origin lot itself belongs to the destination zone, it serves as the destination and
    // no warning is written. Its opening hours and maximum duration are not considered in this
    // case.
    if (std::find(record->lots.begin(), record->lots.end(), origin.GetNo()) != record->lots.end()) return &origin;
    // All three patterns take the lot number first and the zone number second, because they share
    // the one format call below.
    const char* pattern =
        result == DestParkLotResult::NoneFits
            ? "ein Fahrzeug im Parkplatz %" PRIu32 " konnte nicht losfahren, da kein Parkplatzziel mit passender "
              "Öffnungszeit und ausreichender maximaler Parkdauer nach Bezirk %" PRIu32 " gefunden wurde."
        : result == DestParkLotResult::NoneReachable
            ? "ein Fahrzeug im Parkplatz %" PRIu32 " konnte nicht losfahren, da keine erreichbare Parkplatzziele nach "
              "Bezirk %" PRIu32 " gefunden wurden."
            : "ein Fahrzeug im Parkplatz %" PRIu32 " konnte nicht losfahren, da keine Parkplatzziele nach Bezirk %" PRIu32
              " gefunden wurden.";
    kernel::writeRuntimeWarningText(stamp(now) + format(pattern, origin.GetNo(), zone));
    return nullptr;
  }
  // The draw is made only after candidates were found, so a vehicle that cannot leave does not
  // advance the lot's space stream. Moving it further up would change the random sequence of later
  // choices.
  const double r = originRecord->spaceGenerator.GetRandomDouble();
  if (run::IsAbortRequested()) return nullptr;
  return DrawParkingDestination(candidates, r);
}

}  // namespace zolvan::demand
