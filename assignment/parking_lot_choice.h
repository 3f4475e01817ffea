#pragma once
// Choice of origin and destination parking lots. A vehicle created for a
// trip from a zone starts in one of the zone's lots, drawn in proportion to
// their relative flows (ParkplatzWaehlen). A vehicle leaving for a zone
// chooses among that zone's lots by a multinomial logit model over a utility
// of parking cost, attraction, distance to the trip's destination, cost of
// the best route and availability (ChooseDestinationParkingLot).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CNetwork;
class CParkingLot;
class CZone;

namespace zolvan::assignment {
class CPathDynamicData;
struct TZielBezirk;
}  // namespace zolvan::assignment

namespace zolvan::kernel {
struct TFahrzeug;
}

namespace zolvan::demand {
struct TFahrt;
}

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}

namespace zolvan::simdata {
class CParkingLotSimDataHandlerImpl;
}

namespace zolvan::demand {

// One candidate destination ("TParkingDestination").
struct TParkingDestination {
  CParkingLot* lot = nullptr;
  double destinationDistance = 0.0;  // m, to the trip's destination
  double routeCost = 0.0;            // cost of the best route from the origin to the lot
  double parkingCost = 0.0;          // fixed + per hour x minimum dwell time / 3600
  double utility = 0.0;
  double cumulativeProbability = 0.0;  // ascending over the list; 0 for all when all are below the lower limit
};

// The five coefficients of a vehicle type's parking-lot selection.
struct ParkingLotSelectionParameters {
  double costCoefficient = 0.0;
  double attractionCoefficient = 0.0;
  double distanceCoefficient = 0.0;
  double routeCoefficient = 0.0;
  double availabilityCoefficient = 0.0;
};

// Logit scaling factor and lower limit of the choice.
struct ParkingLotLogitParameters {
  double scale = 1.0;
  double lowerLimit = 0.0;
};

// Who chooses, for the texts of the warnings: a vehicle leaving an origin
// lot for a zone, or a dynamic routing decision.
struct ParkingChoiceOrigin {
  bool isRoutingDecision = false;
  uint32_t vehicleType = 0;
  uint32_t originLot = 0;       // lot origin
  uint32_t destinationZone = 0; // lot origin
  uint32_t decision = 0;        // decision origin
};

// The logit model over `candidates` (their lots, distances and route costs
// set): parking costs for `minimumDwellTime` s, every candidate's relative
// free share (stored with `handler`), utilities clamped at the largest that
// cannot overflow the sum, and cumulative probabilities in which a candidate
// whose share is at most the lower limit is left out. Clamping and dropped
// candidates are written to the runtime warnings, stamped with `now`.
void ChooseDestinationParkingLot(const ParkingChoiceOrigin& origin, double now, uint32_t minimumDwellTime,
                                 const ParkingLotSelectionParameters& coefficients,
                                 const ParkingLotLogitParameters& logit, std::vector<TParkingDestination>& candidates,
                                 simdata::CParkingLotSimDataHandlerImpl& handler);

// The lot of the first candidate whose cumulative probability is at least
// `draw`, or the last candidate's; null for no candidates.
CParkingLot* DrawParkingDestination(const std::vector<TParkingDestination>& candidates, double draw);

// Whether the lot takes a vehicle arriving at `now` that stays
// `minimumDwellTime` s: open at `now`, still open after the stay, and the
// stay below the lot's maximum parking duration.
bool ParkingLotAcceptsStay(const CParkingLot& lot, double now, uint32_t minimumDwellTime);

// Planar distance (m) from the lot to the centre of `destination`, or of the
// lot's own zone when null; 0 without a zone. A lot of real spaces is
// measured from the middle of its lane at its start, another lot from its
// link's axis.
double ParkingLotDistanceToZone(const CParkingLot& lot, const CZone* destination);

// The lot whose running sum of relative flows first reaches draw x their
// total; the first lot when every flow is 0; null for no lots.
CParkingLot* PickByRelativeFlow(const std::vector<CParkingLot*>& lots, double draw);

// The origin lot of a new vehicle of `vehicleType` for a trip from
// `originZone` to `destinationZone` (0: none): among the zone's lots (lots of
// real spaces only while not full), drawn with one draw of `generator` by
// relative flow. Null when none qualifies; a relation without a lot is
// written to the runtime warnings once per run, naming the matrix file
// `matrixFile`, or the trip-chain file `tripChainFile` when that is empty.
CParkingLot* ParkplatzWaehlen(CNetwork& network, uint32_t originZone, uint32_t destinationZone, uint32_t vehicleType,
                              ZUtils::CSimpleRandomNumberGenerator& generator, const std::string& matrixFile,
                              const std::string& tripChainFile, simdata::CParkingLotSimDataHandlerImpl& handler);

// Why the candidates of a destination choice came out empty
// ("DestParkLotResult").
enum class DestParkLotResult {
  Found = 0,          // candidates found
  NoLots = 1,         // the zone has no lots for this origin
  NoneReachable = 2,  // none of its lots is reachable
  NoneFits = 3,       // reachable lots exist, but none is open for the stay
};

// Whether lot `lotIndex` of `zone` is a reachable destination for the
// vehicle-type set of `vehicleType`. The bits are kept by the set's place in
// the list of sets; false for a type without set.
bool LotReachableForType(const assignment::TZielBezirk& zone, std::size_t lotIndex, uint32_t vehicleType);

// The smallest cost of the paths of `set` to `lot` that vehicle-type set
// `setNumber` may take (cumulative share above 0); the largest double when
// there is none ("guenstiger_route_zum_parkplatz", cheaper route to the lot).
// A lot missing from the set, or one without paths, is an internal error.
double guenstiger_route_zum_parkplatz(assignment::CPathDynamicData& set, const CParkingLot& lot, uint32_t setNumber);

// The destination candidates from `origin` in `zone` for a vehicle of
// `vehicleType` arriving at `now` for a stay of `minimumDwellTime` s: the
// zone's lots reachable by the run's paths that are open for the stay, with
// their cumulative probabilities by the logit model. The distance is
// measured to the trip's destination point, or the centre of its zone.
DestParkLotResult DestParkLotPercentils(CParkingLot& origin, uint32_t zone, double now, uint32_t minimumDwellTime,
                                        std::vector<TParkingDestination>& candidates, uint32_t vehicleType,
                                        const TFahrt& trip,
                                        const ParkingLotSelectionParameters& coefficients,
                                        const ParkingLotLogitParameters& logit,
                                        simdata::CParkingLotSimDataHandlerImpl& handler);

// The destination lot in `zone` for `vehicle` leaving `origin` for a stay of
// `minimumDwellTime` s ("parkplatz_auswahl", parking-lot choice), drawn with
// the origin's space stream. Without candidates: the origin itself when it
// is one of the zone's lots, else null after a runtime warning that says why
// (repeated at every attempt). Null while the run aborts.
CParkingLot* parkplatz_auswahl(CParkingLot& origin, const kernel::TFahrzeug& vehicle, uint32_t zone,
                               uint32_t minimumDwellTime, const TFahrt& trip);

}  // namespace zolvan::demand
