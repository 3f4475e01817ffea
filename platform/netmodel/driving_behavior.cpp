/*
 * Gives the driver's parameters their defaults, units and bounds, and answers which lateral values
 * hold for a vehicle type. The constructors fill a new object from the attribute tables at the
 * end, so those defaults replace the zeros of the member initialisers. The lateral getters share
 * one lookup over the vehicle class entries and fall back to the behaviour-wide values when it
 * finds none. Entries are owned by the behaviour and searched in list order, so their order
 * decides when a type belongs to several classes.
 */
#include "platform/netmodel/driving_behavior.h"

#include "platform/netmodel/vehicle_class.h"

#include <algorithm>

namespace {
// In m/s, about 13.89, because the lateral distance is asked for with a speed in m/s while its
// upper support point is given at 50 km/h.
constexpr double kFiftyKmhInMps = 50.0 / 3.6;
}

CDrivingBehavior::CDrivingBehavior() { GetAttrIF().ApplyDefaults(this); }

CVehClassLateralBehavior::CVehClassLateralBehavior() { GetAttrIF().ApplyDefaults(this); }

// Takes the next free position, counted from 1, from the current list size; call it before the
// entry is appended, or the number comes out one too high.
void CVehClassLateralBehavior::SetOwner(CDrivingBehavior* owner) {
  SetOwnerAt(owner, static_cast<uint32_t>(owner->vehClassLateralBehaviors.size() + 1));
}

ZOLVAN_DEFINE_ATTR_TABLE(CVehClassLateralBehavior, "drivingBehaviorVehClass", "drivingBehaviorVehClasses") {
  using L = CVehClassLateralBehavior;
  // There is no default class, so an entry stays without one until it is set, and CheckConsistency
  // reports it.
  t.Ref("vehClass", &L::vehClass);
  t.Attr("OvertakingRightIsPossible", &L::OvertakingRightIsPossible, false);
  t.Attr("OvertakingLeftIsPossible", &L::OvertakingLeftIsPossible, false);
  t.Attr("lateralMinDist0", &L::lateralMinDist0, 1.0, "m").Min(0.0);
  t.Attr("lateralMinDist50", &L::lateralMinDist50, 1.0, "m").Min(0.0);
}

// Entries whose class reference is unset are passed over. The result points into the behaviour's
// own list, so it must not outlive the entry.
const CVehClassLateralBehavior* CDrivingBehavior::GetVehClassLateralBehavior(const CVehicleType* type) const {
  for (const auto& e : vehClassLateralBehaviors)
    if (e->vehClass && e->vehClass->HasVehicleType(type)) return e.get();
  return nullptr;
}

bool CDrivingBehavior::GetOvertakeRightForVehicleType(const CVehicleType* type) const {
  const CVehClassLateralBehavior* e = GetVehClassLateralBehavior(type);
  // A matching entry decides alone: its false wins even when the behaviour-wide flag is true.
  return e ? e->OvertakingRightIsPossible : OvertakingRightIsPossible;
}

bool CDrivingBehavior::GetOvertakeLeftForVehicleType(const CVehicleType* type) const {
  const CVehClassLateralBehavior* e = GetVehClassLateralBehavior(type);
  return e ? e->OvertakingLeftIsPossible : OvertakingLeftIsPossible;
}

double CDrivingBehavior::GetLateralDistForVehicleType(const CVehicleType* type, double speedMps) const {
  const CVehClassLateralBehavior* e = GetVehClassLateralBehavior(type);
  // Both distances come from the same source, so an entry's value at 0 km/h is never paired with
  // the behaviour-wide value at 50 km/h.
  const double at0 = e ? e->lateralMinDist0 : lateralMinDist0;
  const double at50 = e ? e->lateralMinDist50 : lateralMinDist50;
  // The clamp keeps the distance constant above 50 km/h. With 1.0 m at standstill and 1.5 m at 50
  // km/h, 25 km/h (6.94 m/s) gives f = 0.5 and 1.25 m, and 100 km/h gives 1.5 m.
  double f = std::clamp(speedMps / kFiftyKmhInMps, 0.0, 1.0);
  return at0 + f * (at50 - at0);
}

CVehClassLateralBehavior& CDrivingBehavior::AddVehClassLateralBehavior(CVehicleClass* vehicleClass) {
  auto e = std::make_unique<CVehClassLateralBehavior>();
  // Has to come before push_back, since the position is taken from the list size: the first entry
  // gets 1.
  e->SetOwner(this);
  e->vehClass.Set(vehicleClass);
  // The entry starts as a copy of the behaviour-wide values, so adding it changes nothing until
  // the caller edits it. Later changes to the behaviour-wide values do not reach it.
  e->OvertakingRightIsPossible = OvertakingRightIsPossible;
  e->OvertakingLeftIsPossible = OvertakingLeftIsPossible;
  e->lateralMinDist0 = lateralMinDist0;
  e->lateralMinDist50 = lateralMinDist50;
  vehClassLateralBehaviors.push_back(std::move(e));
  // The list holds pointers, so this reference stays valid when further entries are added.
  return *vehClassLateralBehaviors.back();
}

// Stops at the first entry without a class key and reports one problem for the whole list; an
// empty result means no entry lacks one.
std::vector<std::pair<std::string, std::string>> CDrivingBehavior::CheckConsistency() const {
  for (const auto& e : vehClassLateralBehaviors)
    if (!e->vehClass.key) return {{"vehClassLateralBehaviors", "a vehicle class for every lateral behaviour entry"}};
  return {};
}

// Defaults are those of the published car-following models and the usual
// urban driver.
ZOLVAN_DEFINE_ATTR_TABLE(CDrivingBehavior, "drivingBehavior", "drivingBehaviors") {
  using B = CDrivingBehavior;
  t.Attr("no", &B::no, 0u).Key();
  t.Attr("name", &B::name, std::string());

  t.Enum("CarFollowingModelType", &B::CarFollowingModelType, CarFollowingModelTypeW74,
         {{1, "noInteraction"}, {2, "W74"}, {3, "W99"}});
  t.Attr("LookAheadDistMin", &B::LookAheadDistMin, 0.0, "m").Min(0.0);
  t.Attr("LookAheadDistMax", &B::LookAheadDistMax, 250.0, "m").Min(0.0);
  t.Attr("ObservedVehicles", &B::ObservedVehicles, 4u);
  t.Attr("LookBackDistMin", &B::LookBackDistMin, 0.0, "m").Min(0.0);
  t.Attr("LookBackDistMax", &B::LookBackDistMax, 150.0, "m").Min(0.0);
  t.Attr("SleepProbability", &B::SleepProbability, 0.0).Min(0.0).Max(1.0);
  t.Attr("SleepDuration", &B::SleepDuration, 0.0, "s").Min(0.0);
  t.Attr("gentleCloseUp", &B::gentleCloseUp, false);
  t.Attr("closeUpPastLeader", &B::closeUpPastLeader, false);
  t.Attr("DiamondQueuing", &B::DiamondQueuing, false);
  t.Attr("staticObstacleDistanceOn", &B::staticObstacleDistanceOn, false);
  t.Attr("staticObstacleDistance", &B::staticObstacleDistance, 0.5, "m").Min(0.0);
  t.Attr("ObserveAdjacentLane", &B::ObserveAdjacentLane, false);

  // With the default of 2.0, GetW74axAddInternal gives 1.0, so the standstill distance spreads
  // from 1.0 to 3.0 m around this mean.
  t.Attr("W74ax", &B::W74ax, 2.0, "m");
  t.Attr("W74bxAdd", &B::W74bxAdd, 2.0);
  t.Attr("W74bxMult", &B::W74bxMult, 3.0);
  t.Attr("W99cc0", &B::W99cc0, 1.5, "m");
  t.Attr("W99cc1", &B::W99cc1, 0.9, "s");
  t.Attr("W99cc2", &B::W99cc2, 4.0, "m");
  t.Attr("W99cc3", &B::W99cc3, -8.0, "s");
  t.Attr("W99cc4", &B::W99cc4, -0.35, "m/s");
  t.Attr("W99cc5", &B::W99cc5, 0.35, "m/s");
  // Kept in units of 10^-4: GetW99cc6Internal turns 11.44 into 0.001144.
  t.Attr("W99cc6", &B::W99cc6, 11.44);
  t.Attr("W99cc7", &B::W99cc7, 0.25, "m/s2");
  t.Attr("W99cc8", &B::W99cc8, 3.5, "m/s2");
  t.Attr("W99cc9", &B::W99cc9, 1.5, "m/s2");

  t.Enum("AmberBehavior", &B::AmberBehavior, AmberBehaviorContinuousCheck, {{1, "continuousCheck"}, {2, "oneDecision"}});
  t.Attr("AmberAlpha", &B::AmberAlpha, 1.59);
  t.Attr("AmberBeta1", &B::AmberBeta1, -0.26);
  t.Attr("AmberBeta2", &B::AmberBeta2, 0.27);
  t.Attr("RedAmberGo", &B::RedAmberGo, false);
  t.Attr("SafetyDistFactorSignals", &B::SafetyDistFactorSignals, 0.6).Min(0.0);
  t.Attr("SafetyDistFactorSignalStart", &B::SafetyDistFactorSignalStart, 100.0, "m").Min(0.0);
  t.Attr("SafetyDistFactorSignalEnd", &B::SafetyDistFactorSignalEnd, 100.0, "m").Min(0.0);

  t.Enum("LaneChangeRule", &B::LaneChangeRule, LaneChangeRuleTypeOutSideRule, {{1, "freeLaneSelection"}, {2, "outsideRule"}});
  // Decelerations are signed, hence the upper bound of 0: -4.0 brakes harder than -1.0. The
  // reductions are positive amounts.
  t.Attr("ownMaxDecel", &B::ownMaxDecel, -4.0, "m/s2").Max(0.0);
  t.Attr("ownDecelReduction", &B::ownDecelReduction, 1.0, "m/s2").Min(0.0);
  t.Attr("ownReductionDistance", &B::ownReductionDistance, 100.0, "m").Min(0.0, true);
  t.Attr("ownAcceptedDecel", &B::ownAcceptedDecel, -1.0, "m/s2").Max(0.0);
  t.Attr("trailMaxDecel", &B::trailMaxDecel, -3.0, "m/s2").Max(0.0);
  t.Attr("trailDecelReduction", &B::trailDecelReduction, 1.0, "m/s2").Min(0.0);
  t.Attr("trailReductionDistance", &B::trailReductionDistance, 100.0, "m").Min(0.0, true);
  t.Attr("trailAcceptedDecel", &B::trailAcceptedDecel, -0.5, "m/s2").Max(0.0);
  t.Attr("DiffusionTime", &B::DiffusionTime, 60.0, "s").Min(0.0);
  t.Attr("laneChangeMinGap", &B::laneChangeMinGap, 0.5, "m").Min(0.0);
  t.Attr("laneChangeMinGapOnly", &B::laneChangeMinGapOnly, false);
  t.Attr("SafetyDistFactorLaneChg", &B::SafetyDistFactorLaneChg, 0.6).Min(0.0);
  t.Attr("CoopDecel", &B::CoopDecel, -3.0, "m/s2").Max(0.0);
  t.Attr("FreeDrivingTime", &B::FreeDrivingTime, 11.0, "s").Min(0.0);
  t.Attr("targetLaneRSA", &B::targetLaneRSA, false);
  t.Attr("coopLaneChange", &B::coopLaneChange, false);
  // Entered in km/h, unlike the speeds in m/s above; 10.8 km/h is 3 m/s.
  t.Attr("coopMaxSpeedDiff", &B::coopMaxSpeedDiff, 10.8, "km/h").Min(0.0);
  t.Attr("coopMaxCollisionTime", &B::coopMaxCollisionTime, 10.0, "s").Min(0.0);
  t.Attr("coopSafetyDistFactor", &B::coopSafetyDistFactor, 0.6).Min(0.0);
  t.Attr("coopEndOutOfReach", &B::coopEndOutOfReach, false);
  t.Attr("lateralRearCorrectionOn", &B::lateralRearCorrectionOn, false);
  t.Attr("lateralRearCorrectionMaxSpeed", &B::lateralRearCorrectionMaxSpeed, 3.0, "km/h").Min(0.0);
  t.Attr("lateralRearCorrectionFrom", &B::lateralRearCorrectionFrom, 1.0, "s").Min(0.0);
  t.Attr("lateralRearCorrectionUntil", &B::lateralRearCorrectionUntil, 10.0, "s").Min(0.0);

  t.Enum("DesLateralPos", &B::DesLateralPos, LateralPositionMiddle, {{1, "middle"}, {2, "any"}, {3, "right"}, {4, "left"}});
  t.Attr("OvertakingRightIsPossible", &B::OvertakingRightIsPossible, false);
  t.Attr("OvertakingLeftIsPossible", &B::OvertakingLeftIsPossible, false);
  t.Attr("considerNextTurn", &B::considerNextTurn, false);
  t.Attr("considerLateralDistance", &B::considerLateralDistance, true);
  // Equal defaults here and at 50 km/h make the distance independent of speed until one of them is
  // changed.
  t.Attr("lateralMinDist0", &B::lateralMinDist0, 1.0, "m").Min(0.0);
  t.Attr("lateralMinDist50", &B::lateralMinDist50, 1.0, "m").Min(0.0);
  t.Attr("lateralTimeGain", &B::lateralTimeGain, 2.0, "s").Min(0.0);
  t.Attr("minLateralSpeed", &B::minLateralSpeed, 1.0, "km/h").Min(0.0);
  t.Attr("minReversalTime", &B::minReversalTime, 0.0, "s").Min(0.0);
  t.Attr("newVehDesLateralPosAny", &B::newVehDesLateralPosAny, false);
  // The element name matches the one in the entry's own table above; keep the two the same.
  t.Children("vehClassLateralBehaviors", "drivingBehaviorVehClass", &B::vehClassLateralBehaviors);
}
