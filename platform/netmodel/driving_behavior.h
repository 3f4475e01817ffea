#pragma once
// CDrivingBehavior: the parameter set of the driver: car following after the
// psycho-physical models W74 and W99, look-ahead and look-back, reaction to
// amber, lane change and lateral behaviour within the lane. The kernel reads
// the members directly; their names are the ones the kernel uses.
// Units: m, s, m/s², km/h where stated.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <memory>
#include <vector>

#include <cstdint>
#include <string>

class CVehicleType;
class CVehicleClass;
class CDrivingBehavior;

// The lateral behaviour of one vehicle class: whether its vehicles pass
// within the lane, and the lateral minimum distances (m) they keep.
class CVehClassLateralBehavior : public COwnedNetObject<CDrivingBehavior> {
  ZOLVAN_NET_OBJECT_CLASS(CVehClassLateralBehavior, kNetObjectTypeVehClassLateralBehavior)

 public:
  CVehClassLateralBehavior();
  void SetOwner(CDrivingBehavior* owner);

  CKeyRef<CVehicleClass> vehClass;
  bool OvertakingRightIsPossible = false;
  bool OvertakingLeftIsPossible = false;
  double lateralMinDist0 = 0.0;   // m at 0 km/h
  double lateralMinDist50 = 0.0;  // m at 50 km/h
};

enum CarFollowingModelTypeValue : int32_t {
  CarFollowingModelTypeNoInteraction = 1,
  CarFollowingModelTypeW74 = 2,
  CarFollowingModelTypeW99 = 3,
};
enum LaneChangeRuleType : int32_t { LaneChangeRuleTypeFreeLaneSelection = 1, LaneChangeRuleTypeOutSideRule = 2 };
enum LateralPosition : int32_t {
  LateralPositionMiddle = 1,
  LateralPositionAny = 2,
  LateralPositionRight = 3,
  LateralPositionLeft = 4,
};
// How a driver meets amber: decide anew every step, or once.
enum AmberBehaviorType : int32_t { AmberBehaviorContinuousCheck = 1, AmberBehaviorOneDecision = 2 };

class CDrivingBehavior : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CDrivingBehavior, kNetObjectTypeDrivingBehavior)

 public:
  CDrivingBehavior();

  std::string name;

  // Following.
  CarFollowingModelTypeValue CarFollowingModelType = CarFollowingModelTypeW74;
  double LookAheadDistMin = 0.0;  // m
  double LookAheadDistMax = 0.0;  // m
  uint32_t ObservedVehicles = 0;
  double LookBackDistMin = 0.0;   // m
  double LookBackDistMax = 0.0;   // m
  double SleepProbability = 0.0;  // temporary lack of attention, share of time
  double SleepDuration = 0.0;     // s
  bool gentleCloseUp = false;     // soft approach to a standing leader
  bool closeUpPastLeader = false;  // may close up past a slow leader to the one ahead of it
  bool DiamondQueuing = false;     // queue staggered, as two-wheelers do
  bool staticObstacleDistanceOn = false;
  double staticObstacleDistance = 0.0;  // m, standstill distance before static obstacles
  bool ObserveAdjacentLane = false;     // watch the adjacent lanes also without a lane change

  // W74: AX = standstill distance, BX = (bxAdd + bxMult * z) * sqrt(v).
  double W74ax = 0.0;      // m, average standstill distance
  double W74bxAdd = 0.0;
  double W74bxMult = 0.0;
  // W99.
  double W99cc0 = 0.0;  // m, standstill distance
  double W99cc1 = 0.0;  // s, headway time
  double W99cc2 = 0.0;  // m, following variation
  double W99cc3 = 0.0;  // s, threshold for entering following
  double W99cc4 = 0.0;  // m/s, negative following threshold
  double W99cc5 = 0.0;  // m/s, positive following threshold
  double W99cc6 = 0.0;  // 1/(m s), speed dependency of oscillation, x 10^-4
  double W99cc7 = 0.0;  // m/s², oscillation acceleration
  double W99cc8 = 0.0;  // m/s², acceleration from standstill
  double W99cc9 = 0.0;  // m/s², acceleration at 80 km/h

  // Signals.
  AmberBehaviorType AmberBehavior = AmberBehaviorContinuousCheck;
  double AmberAlpha = 0.0;
  double AmberBeta1 = 0.0;
  double AmberBeta2 = 0.0;
  bool RedAmberGo = false;  // drive on red-amber
  double SafetyDistFactorSignals = 0.0;      // safety distance factor within the signal zone
  double SafetyDistFactorSignalStart = 0.0;  // m upstream of the signal head where the zone begins
  double SafetyDistFactorSignalEnd = 0.0;    // m downstream where it ends

  // Lane change.
  LaneChangeRuleType LaneChangeRule = LaneChangeRuleTypeOutSideRule;
  double ownMaxDecel = 0.0;            // m/s², own maximum deceleration for a necessary lane change
  double ownDecelReduction = 0.0;      // m/s² less per ownReductionDistance
  double ownReductionDistance = 0.0;   // m
  double ownAcceptedDecel = 0.0;       // m/s²
  double trailMaxDecel = 0.0;          // m/s², of the trailing vehicle on the target lane
  double trailDecelReduction = 0.0;    // m/s² less per trailReductionDistance
  double trailReductionDistance = 0.0; // m
  double trailAcceptedDecel = 0.0;     // m/s²
  double DiffusionTime = 0.0;          // s waiting before a vehicle that cannot change lanes is removed
  double laneChangeMinGap = 0.0;       // m, minimum front/rear gap
  // A lane change accepts a new follower laneChangeMinGap behind (instead of
  // two vehicle lengths), and a wanted change at about the new leader's speed
  // asks the vehicle to slow gently to open the gap.
  bool laneChangeMinGapOnly = false;
  double SafetyDistFactorLaneChg = 0.0;  // safety distance factor while changing lanes
  double CoopDecel = 0.0;              // m/s², maximum deceleration for cooperative braking
  double FreeDrivingTime = 0.0;        // s, keep-right time: free road needed before returning right
  bool targetLaneRSA = false;          // consider reduced-speed areas on the target lane
  bool coopLaneChange = false;         // cooperative lane change
  double coopMaxSpeedDiff = 0.0;       // km/h
  double coopMaxCollisionTime = 0.0;   // s
  double coopSafetyDistFactor = 0.0;   // safety distance factor towards a vehicle that wants to merge in front
  bool coopEndOutOfReach = false;      // end a cooperation whose partner fell back, and brake for one further ahead
  bool lateralRearCorrectionOn = false;  // correct the rear position after a lane change
  double lateralRearCorrectionMaxSpeed = 0.0;  // km/h
  double lateralRearCorrectionFrom = 0.0;      // s after the lane change
  double lateralRearCorrectionUntil = 0.0;     // s after the lane change

  // Lateral behaviour within the lane.
  LateralPosition DesLateralPos = LateralPositionMiddle;
  bool OvertakingRightIsPossible = false;  // pass within the lane on the right
  bool OvertakingLeftIsPossible = false;   // ... on the left
  bool considerNextTurn = false;           // keep to the side of the next connector
  bool considerLateralDistance = false;    // keep lateral minimum distances to adjacent lanes
  double lateralMinDist0 = 0.0;            // m, lateral minimum distance at 0 km/h
  double lateralMinDist50 = 0.0;           // m, at 50 km/h
  double lateralTimeGain = 0.0;            // s
  double minLateralSpeed = 0.0;            // km/h
  double minReversalTime = 0.0;            // s
  bool newVehDesLateralPosAny = false;     // new vehicles enter at any lateral position
  // Per vehicle class: the first entry whose class contains a vehicle's type
  // replaces the behaviour-wide lateral values above for it.
  std::vector<std::unique_ptr<CVehClassLateralBehavior>> vehClassLateralBehaviors;

  // Derived values the car-following models use.
  // W74: AX = this + 2 z with z in [0, 1], so that the mean is W74ax.
  double GetW74axAddInternal() const { return W74ax - kW74axMultHalf; }
  double GetW99cc6Internal() const { return W99cc6 * kW99cc6Scale; }
  // Acceleration gain per m/s of speed between standstill and 80 km/h.
  double GetW99cc9Internal() const { return (W99cc9 - W99cc8) / kW99cc9ReferenceSpeedMps; }
  bool OvertakingIsPossible() const { return OvertakingRightIsPossible || OvertakingLeftIsPossible; }
  // The entry of the first class that contains the type, or null.
  const CVehClassLateralBehavior* GetVehClassLateralBehavior(const CVehicleType* type) const;
  bool GetOvertakeRightForVehicleType(const CVehicleType* type) const;
  bool GetOvertakeLeftForVehicleType(const CVehicleType* type) const;
  // Lateral minimum distance (m) at speed (m/s), interpolated between the
  // values at 0 and 50 km/h and kept beyond.
  double GetLateralDistForVehicleType(const CVehicleType* type, double speedMps) const;
  CVehClassLateralBehavior& AddVehClassLateralBehavior(CVehicleClass* vehicleClass);
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;

  static constexpr double kW74axMultHalf = 1.0;  // m, half the multiplicative part (2 m) of AX
  static constexpr double kW99cc6Scale = 1e-4;
  static constexpr double kW99cc9ReferenceSpeedMps = 80.0 / 3.6;
};
