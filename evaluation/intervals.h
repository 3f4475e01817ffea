#pragma once
// Evaluation intervals: every interval-based evaluation has its own set of
// time intervals in the network. Early in each step the result slots of the
// interval the step belongs to are initialised for the class of all vehicle
// (or pedestrian) types and for every class of the evaluation configuration,
// before any measurement of the step adds to them. The class dispatch here
// is the rule by which a measurement credits one vehicle to classes.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CEvaluation;
class CNetwork;
class CPedestrianType;
class CVehicleType;

namespace zolvan::evaluation {

// Evaluation kinds (network-object type numbers of the evaluations).
inline constexpr int32_t kKindNetworkPerformance = 10020;
inline constexpr int32_t kKindLinkEvaluationSegments = 10721;
inline constexpr int32_t kKindNodeMovements = 10641;
inline constexpr int32_t kKindVehicleTravelTimes = 10510;
inline constexpr int32_t kKindPedestrianTravelTimes = 10590;
inline constexpr int32_t kKindPedestrianAreaMeasurements = 11330;
inline constexpr int32_t kKindPedestrianAreas = 10530;
inline constexpr int32_t kKindRamps = 10540;
inline constexpr int32_t kKindDelays = 10520;
inline constexpr int32_t kKindDataCollection = 10470;
inline constexpr int32_t kKindQueueCounters = 10450;
// Managed-lanes facilities, per interval of their pricing set 9.
inline constexpr int32_t kKindManagedLanes = 19510;

// One result attribute an evaluation initialises, and whether it is a sum
// or count (true) or a mean, minimum or maximum (false).
struct SlotInit {
  const char* attribute;
  bool sum;
};

// One interval-based evaluation.
struct IntervalEvaluation {
  int32_t kind;
  uint32_t intervalSet;
  bool pedestrian;                  // classes are pedestrian classes
  std::vector<SlotInit> perInterval;  // kept under the class of all types
  std::vector<SlotInit> perClass;
};

// The interval-based evaluations, in the order in which they are
// initialised every step.
const std::vector<IntervalEvaluation>& IntervalEvaluations();
// The interval set of `kind`; 0 for a kind that is not interval-based.
uint32_t IntervalSetOfKind(int32_t kind);

// Whether the evaluation configuration collects data of `kind` in a run.
bool CollectsData(const CEvaluation& evaluation, int32_t kind);

// Number (from 1) of the interval of `kind`'s set that holds the end of the
// current step, `stepEnd` (simulation s); 0 when the set has none there or
// the network has no such set.
uint32_t CurrentTimeInterval(const CNetwork& network, int32_t kind, double stepEnd);

// The class numbers a vehicle of `type` is credited to: the class of all
// types first, then every configured vehicle class holding the type, in the
// configuration's order.
std::vector<uint32_t> ClassesOfVehicle(const CNetwork& network, const CVehicleType* type);

// The class numbers a pedestrian of `type` is credited to: the class of all
// types (number 0) first, then every configured pedestrian class holding the
// type, in the configuration's order.
std::vector<uint32_t> ClassesOfPedestrian(const CNetwork& network, const CPedestrianType* type);

// The initialisation of one step for run `run` at step end `stepEnd`.
void InitCurrentTimeIntervals(const CNetwork& network, uint32_t run, double stepEnd);

}  // namespace zolvan::evaluation
