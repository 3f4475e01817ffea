#pragma once
// Dynamic routing decisions at run time: a vehicle of the assignment (one
// with trip data) that passes such a decision is sent to another destination
// parking lot when the decision's condition holds, chosen by its strategy,
// and follows a path of the assignment from the decision to that lot.

#include <cstdint>
#include <vector>

class CParkingLot;
class CVehicleRoutingDecisionDynamic;

namespace ZUtils {
class CSimpleRandomNumberGenerator;
}

namespace zolvan::simdata {
class CParkingLotSimDataHandlerImpl;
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
