#pragma once
// Network-object type numbers: every class of network object has one. They
// tag object references (CNetObjectRef), keys (CNetObjectKey) and value codes
// of the attribute layer (a class's type index is its type number).

#include <cstdint>
#include <string_view>

enum NetObjectType : int32_t {
  kNetObjectTypeNone = 0,
  kNetObjectTypeSignalHead = 10380,
  kNetObjectTypeLink = 10390,
  kNetObjectTypeStopSign = 10400,
  kNetObjectTypeParkingLot = 10410,
  kNetObjectTypeVehicleInput = 10420,
  kNetObjectTypeDetector = 10430,
  kNetObjectTypeReducedSpeedArea = 10440,
  kNetObjectTypeQueueCounter = 10450,
  kNetObjectTypeDesSpeedDecision = 10460,
  kNetObjectTypeDataCollectionPoint = 10480,
  kNetObjectTypeVehicleTravelTimeMeasurement = 10510,
  kNetObjectTypePedestrianArea = 10530,
  kNetObjectTypePedestrianRamp = 10540,
  kNetObjectTypePedestrianObstacle = 10550,
  kNetObjectTypeSection = 10580,
  kNetObjectTypeNode = 10630,
  kNetObjectTypePavementMarking = 10670,
  kNetObjectTypePriorityRule = 10680,
  kNetObjectTypeConflictArea = 10690,
  kNetObjectTypePTStop = 10700,
  kNetObjectTypePTLine = 10710,
  kNetObjectTypeLane = 10720,
  kNetObjectTypeTrafficSignal3D = 10969,
  kNetObjectTypeVehicleRoutingDecisionStatic = 11100,
  kNetObjectTypeVehicleRoutingDecisionPartial = 11110,
  kNetObjectTypeVehicleRoutingDecisionPartialPT = 11113,
  kNetObjectTypeVehicleRouteStatic = 11130,
  kNetObjectTypeVehicleRoutingDecisionParking = 11160,
  kNetObjectTypeVehicleRoutingDecisionDynamic = 11170,
  kNetObjectTypeVehicleRoutingDecisionClosure = 11180,
  kNetObjectTypeVehicleRoutingDecisionManagedLanes = 11190,
  kNetObjectTypeVehicle = 11270,
  kNetObjectTypeStatic3DModel = 11660,
  kNetObjectTypePedestrian = 11700,
  // Objects as pedestrians meet them on their walkable geometry.
  kNetObjectTypePedGeometryDetector = 14100,
  kNetObjectTypePedGeometryPriorityRule = 14110,
  kNetObjectTypePedGeometryConflictMarker = 14120,
  kNetObjectTypePedGeometryLaneConflict = 14130,
  kNetObjectTypePTQueueingArea = 14300,
  kNetObjectTypePTEntryArea = 14310,
  // Types of this model that carry no number of their own elsewhere; kept
  // apart from the numbers above.
  kNetObjectTypeDrivingBehavior = 19010,
  kNetObjectTypeLinkBehaviorType = 19020,
  kNetObjectTypeVehicleType = 19030,
  kNetObjectTypeVehicleClass = 19040,
  kNetObjectTypeDesSpeedDistribution = 19050,
  kNetObjectTypeTimeDistribution = 19060,
  kNetObjectTypeTimeIntervalSet = 19070,
  kNetObjectTypeVehicleComposition = 19080,
  kNetObjectTypeVehicleCompositionRelFlow = 19081,
  kNetObjectTypeSignalController = 19090,
  kNetObjectTypeSignalGroup = 19091,
  kNetObjectTypeModel2D3D = 19100,
  kNetObjectTypeModel2D3DDistribution = 19110,
  kNetObjectTypeModel2D3DDistributionElement = 19111,
  kNetObjectTypeColorDistribution = 19120,
  kNetObjectTypePowerDistribution = 19130,
  kNetObjectTypeWeightDistribution = 19140,
  kNetObjectTypeOccupancyDistribution = 19150,
  kNetObjectTypeMaxAccelerationFunction = 19160,
  kNetObjectTypeDesAccelerationFunction = 19170,
  kNetObjectTypeMaxDecelerationFunction = 19180,
  kNetObjectTypeDesDecelerationFunction = 19190,
  kNetObjectTypeVehicleInputVolume = 19210,
  kNetObjectTypeDataCollectionMeasurement = 19220,
  kNetObjectTypeLaneConflict = 19230,
  kNetObjectTypeConflictMarker = 19240,
  // Per-vehicle-class entries owned by another object.
  kNetObjectTypeVehClassDesSpeed = 19250,
  kNetObjectTypeVehClassSpeedReduction = 19260,
  kNetObjectTypeVehClassDwellTime = 19270,
  kNetObjectTypeVehClassDrivingBehavior = 19280,
  kNetObjectTypeVehClassLateralBehavior = 19290,
};

// The class name of a type number ("CLink"), or empty when it has none here.
std::string_view NetObjectTypeName(int32_t typeNumber);
