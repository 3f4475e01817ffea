#pragma once
// CreateNew: the network model's creation of one new object of a type the
// user may insert in the editor. Each overload makes an object with its
// defaults and the next free number and inserts it through the network's
// undoable insert command, so that a transaction open around the call takes
// the creation back when it is not committed. Null when the network refuses
// the insertion. The object may still lack what the file reader requires (a
// vehicle type its model distribution): the caller gives it its values and
// then asks CheckCreatedObject whether it may be kept.
//
// A keyed type stands on its own: the reference, the object held before and
// the flags are not read. An object owned by another (a signal group of its
// controller, a route of its decision, a per-class entry) is made for the
// owner the reference names, at the end of the owner's list, with the next
// free number where it has one ("no"), and inserted through one undoable
// command; without an owner of the right type nothing is made.
//
// Types without an overload here cannot be created by the network model;
// callers fall back to a creation that makes nothing.

#include <cstdint>
#include <string>

class CNetObjectBase;
class CNetwork;
class CNetObjectRef;

// Why the last CreateNew made nothing, or why the last CheckCreatedObject
// refused; empty after one that made or accepted the object.
const std::string& LastCreateNewRefusal();
// Whether `object`, as it stands after its creation and the values given to
// it, is one the network file reader would take (a network holding it could
// otherwise be saved but never read again); when not, LastCreateNewRefusal
// gives the first problem ("attribute "lanes": expected at least one lane").
bool CheckCreatedObject(const CNetObjectBase& object);
// Whether CreateNew can make an object of the network-object type
// `typeNumber` at all (a type of the lists below).
bool IsCreatableType(int32_t typeNumber);

#define ZOLVAN_NET_MODEL_CREATABLE_TYPES(X)                                                                  \
  X(CAlternativePathSearch) X(CANIRecording) X(CAreaBehaviorType) X(CColorDistribution)                  \
  X(CDataCollectionMeasurement) X(CDataCollectionPoint) X(CDelayMeasurement) X(CDesAccelerationFunction)  \
  X(CDesDecelerationFunction) X(CDesSpeedDecision) X(CDesSpeedDistribution) X(CDetector)                 \
  X(CDrivingBehavior) X(CDynAssignDemand) X(CLevel) X(CLink) X(CLinkBehaviorType) X(CLocationDistribution) \
  X(CManagedLanesFacility) X(CMaxAccelerationFunction) X(CMaxDecelerationFunction) X(CModel2D3D)         \
  X(CModel2D3DDistribution) X(CNode) X(CPTLine) X(CPTStop) X(CParkingLot) X(CPedestrianArea)             \
  X(CPedestrianClass) X(CPedestrianComposition) X(CPedestrianInput) X(CPedestrianObstacle)               \
  X(CPedestrianRamp) X(CPedestrianRoutingDecisionStatic) X(CPedestrianType) X(CPowerDistribution)        \
  X(CPriorityRule) X(CQueueCounter) X(CReducedSpeedArea) X(CSignalController) X(CSignalHead)             \
  X(CStopSign) X(CTollPricingCalculationModel) X(CVehicleClass) X(CVehicleComposition)                   \
  X(CVehicleInput) X(CVehicleRoutingDecisionDynamic) X(CVehicleRoutingDecisionManagedLanes)              \
  X(CVehicleRoutingDecisionParking) X(CVehicleRoutingDecisionPartial) X(CVehicleRoutingDecisionPartialPT)   \
  X(CVehicleRouteClosure) X(CVehicleRoutingDecisionStatic) X(CVehicleTravelTimeMeasurement)              \
  X(CVehicleType) X(CWalkingBehavior) X(CWeightDistribution) X(CZone)

// The owned types the network model creates: (type, owner, the owner's list).
#define ZOLVAN_NET_MODEL_CREATABLE_OWNED_TYPES(X)                                                       \
  X(CAreaBehaviorTypeElement, CAreaBehaviorType, elements)                                               \
  X(CBoardingVolume, CPTStop, boardingVolumes)                                                           \
  X(CColorDistributionElement, CColorDistribution, elements)                                             \
  X(CConflictMarker, CPriorityRule, conflictMarkers)                                                     \
  X(CDepartureTime, CPTLine, departures)                                                                 \
  X(CDoor, CVehicleType, doors)                                                                          \
  X(CLane, CLink, lanes)                                                                                 \
  X(CModel2D3DDistributionElement, CModel2D3DDistribution, elements)                                     \
  X(CModel2D3DSegment, CModel2D3D, segments)                                                             \
  X(CPedestrianCompositionRelativeFlow, CPedestrianComposition, relFlows)                                \
  X(CSignalGroup, CSignalController, sigGrps)                                                            \
  X(CTimeInterval, CTimeIntervalSet, timeInts)                                                           \
  X(CPedestrianInputVolume, CPedestrianInput, timeIntVols)                                               \
  X(CTimeIntervalPricingModel, CManagedLanesFacility, timeIntPricingModels)                              \
  X(CVehicleInputVolume, CVehicleInput, timeIntVehVols)                                                  \
  X(CVehClassDecisionModel, CManagedLanesFacility, vehTypeDecisionModels)                                \
  X(CVehClassDesSpeed, CDesSpeedDecision, vehClassDesSpeeds)                                             \
  X(CVehClassDrivingBehavior, CLinkBehaviorType, vehClassDrivingBehaviors)                               \
  X(CVehClassDwellTime, CStopSign, vehClassDwellTimes)                                                   \
  X(CParkingLotVehClassDesSpeed, CParkingLot, vehClassDesSpeeds)                                         \
  X(CVehClassLateralBehavior, CDrivingBehavior, vehClassLateralBehaviors)                                \
  X(CVehClassSpeedReduction, CReducedSpeedArea, vehClassSpeedReductions)                                 \
  X(CVehicleCompositionRelFlow, CVehicleComposition, relFlows)                                           \
  X(CVehicleRouteManagedLanes, CVehicleRoutingDecisionManagedLanes, routes)                              \
  X(CVehicleRouteParking, CVehicleRoutingDecisionParking, routes)                                        \
  X(CVehicleRoutePartial, CVehicleRoutingDecisionPartial, routes)                                        \
  X(CVehicleRoutePartialPT, CVehicleRoutingDecisionPartialPT, routes)                                    \
  X(CVehicleRouteStatic, CVehicleRoutingDecisionStatic, routes)                                          \
  X(CWTTConfiguration, CSignalController, wttConfigs)

#define ZOLVAN_DECLARE_CREATE_NEW(T) \
  class T;                           \
  T* CreateNew(CNetwork& network, const CNetObjectRef& ref, T* previous, unsigned int flags);
#define ZOLVAN_DECLARE_CREATE_NEW_OWNED(T, Owner, list) ZOLVAN_DECLARE_CREATE_NEW(T)
ZOLVAN_NET_MODEL_CREATABLE_TYPES(ZOLVAN_DECLARE_CREATE_NEW)
ZOLVAN_NET_MODEL_CREATABLE_OWNED_TYPES(ZOLVAN_DECLARE_CREATE_NEW_OWNED)
#undef ZOLVAN_DECLARE_CREATE_NEW_OWNED
#undef ZOLVAN_DECLARE_CREATE_NEW
