#pragma once
// Dynamic routing decisions at run time: a vehicle of the assignment (one
// with trip data) that passes such a decision is sent to another destination
// parking lot when the decision's condition holds, chosen by its strategy,
// and follows a path of the assignment from the decision to that lot.

#include <cstdint>
#include <vector>

class CParkingLot;
class CVehicleRoutingDecisionDynamic;
struct TWeg;

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}

namespace zolvan::simdata {
class CParkingLotSimDataHandlerImpl;
}

namespace zolvan::demand {
struct TFahrt;
}

namespace zolvan::kernel {

struct TFahrzeug;

// The routing sub-step's handling of `decision` for a vehicle that passed it
// in this step. Vehicles without trip data, on an internal route to a real
// parking space, or of a type the decision does not affect are left alone.
void HandleRoutingDecisionDynamic(CVehicleRoutingDecisionDynamic& decision, TFahrzeug& vehicle);

// Whether the decision's condition holds for a vehicle heading for
// `destination` (its destination lot; null: none) with destination zone
// `destinationZone` (0: none). A zone connector is never full and never short of
// spaces; a lot of a group stands for the group's lots that the decision
// serves. An unknown condition is reported and does not hold.
bool DynamicRoutingConditionHolds(const CVehicleRoutingDecisionDynamic& decision, const CParkingLot* destination,
                                  uint32_t destinationZone, const simdata::CParkingLotSimDataHandlerImpl& lots);

// The zone among whose lots the strategy chooses: the trip's zone, 0 (any
// zone), or the specified lot's zone. False when nothing may happen (the
// specified lot is missing or has no zone). An unknown strategy is reported
// and gives zone 0.
bool DynamicRoutingDestinationZone(const CVehicleRoutingDecisionDynamic& decision, uint32_t tripZone,
                                   uint32_t& zone);

// The lots of parking-lot group `group` that the decision serves.
void CollectGroupLots(std::vector<CParkingLot*>& lots, const CVehicleRoutingDecisionDynamic& decision, uint32_t group,
                      const simdata::CParkingLotSimDataHandlerImpl& handler);

// The candidate lots of the decision's strategy for vehicle-type set `set`
// heading for lot `currentLot` (0: none) for a stay of `duration` s in
// `zone` (0: any), from the destination bits of the decision's path set.
// Strategies 6 and 7 give the current lot alone; the strategies that keep
// the current lot treat it as 0. A lot of a named zone must take the stay
// now; with "only lots not full" full lots are left out.
void ParkingLotCandidates(const CVehicleRoutingDecisionDynamic& decision, uint32_t currentLot, uint32_t set,
                          uint32_t duration, uint32_t zone, const simdata::CParkingLotSimDataHandlerImpl& lots,
                          std::vector<CParkingLot*>& candidates);

// The cumulative probabilities (one per candidate) of the benefit
// strategies: the logit choice of a destination lot for `trip` with the
// weights that vehicle type `vehicleType` gives a dynamic routing decision
// (all 0 for an unknown type) and the assignment's logit scale and lower
// limit. The route cost of a lot is that of its cheapest path from the
// decision open for set `set`.
void BenefitProbabilities(const CVehicleRoutingDecisionDynamic& decision, const std::vector<CParkingLot*>& candidates,
                          uint32_t set, uint32_t vehicleType, const demand::TFahrt& trip,
                          simdata::CParkingLotSimDataHandlerImpl& lots, std::vector<double>& cumulative);

// A path of the decision to lot `lotNumber` drawn by the shares of the set of
// `vehicleType` with one draw of the decision's `generator`; null when the lot
// has no paths, the draw exceeds every share or the run is being stopped.
TWeg* DecisionPathToLot(CVehicleRoutingDecisionDynamic& decision, uint32_t lotNumber, uint32_t vehicleType,
                        ZUtils::CSimpleRandomNumberGenerator& generator);

// Position (from 0) of the candidate that a uniform draw `r` picks among `n`:
// the first k (from 1) with r <= k / n. `n` must be positive.
std::size_t PickUniformCandidate(std::size_t n, double r);

// The new destination lot among `candidates` (in their order) for a vehicle
// heading for `current`: strategies 6 and 7 keep `current`; without
// candidates the runtime warning names the decision, the vehicle and
// `current`, which is kept; strategy 1 draws uniformly, the others by the
// candidates' cumulative probabilities `cumulative` (one per candidate, the
// last expected at 1; a draw above all of them takes the last candidate).
// Null when the run is being stopped.
CParkingLot* ChooseAmongCandidates(const CVehicleRoutingDecisionDynamic& decision, int32_t vehicleNumber,
                                   CParkingLot* current, const std::vector<CParkingLot*>& candidates,
                                   const std::vector<double>& cumulative,
                                   ZUtils::CSimpleRandomNumberGenerator& generator);

}  // namespace zolvan::kernel
