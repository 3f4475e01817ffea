/*
 * Turns a type number into a class name by searching a small constant table.
 */
#include "platform/netmodel/net_object_types.h"

#include <utility>

namespace {
// Not every number of NetObjectType has a row: kNetObjectTypeVehicleRouteStatic (11130), for
// example, is left out and gets an empty name. Names are not unique either. "CDetector" stands for
// both 10430 and 14100, and "CPriorityRule" for both 10680 and 14110, so a name cannot be turned
// back into one number.
constexpr std::pair<int32_t, std::string_view> kNames[] = {
    {kNetObjectTypeSignalHead, "CSignalHead"},
    {kNetObjectTypeLink, "CLink"},
    {kNetObjectTypeStopSign, "CStopSign"},
    {kNetObjectTypeParkingLot, "CParkingLot"},
    {kNetObjectTypeVehicleInput, "CVehicleInput"},
    {kNetObjectTypeDetector, "CDetector"},
    {kNetObjectTypeReducedSpeedArea, "CReducedSpeedArea"},
    {kNetObjectTypeQueueCounter, "CQueueCounter"},
    {kNetObjectTypeDesSpeedDecision, "CDesSpeedDecision"},
    {kNetObjectTypeDataCollectionPoint, "CDataCollectionPoint"},
    {kNetObjectTypeVehicleTravelTimeMeasurement, "CVehicleTravelTimeMeasurement"},
    {kNetObjectTypePedestrianArea, "CPedestrianArea"},
    {kNetObjectTypePedestrianRamp, "CPedestrianRamp"},
    {kNetObjectTypePedestrianObstacle, "CPedestrianObstacle"},
    {kNetObjectTypeSection, "CSection"},
    {kNetObjectTypeNode, "CNode"},
    {kNetObjectTypePavementMarking, "CPavementMarking"},
    {kNetObjectTypePriorityRule, "CPriorityRule"},
    {kNetObjectTypeConflictArea, "CConflictArea"},
    {kNetObjectTypePTStop, "CPTStop"},
    {kNetObjectTypePTLine, "CPTLine"},
    {kNetObjectTypeLane, "CLane"},
    {kNetObjectTypeTrafficSignal3D, "CTrafficSignal3D"},
    {kNetObjectTypeVehicleRoutingDecisionStatic, "CVehicleRoutingDecisionStatic"},
    {kNetObjectTypeVehicleRoutingDecisionPartial, "CVehicleRoutingDecisionPartial"},
    {kNetObjectTypeVehicleRoutingDecisionPartialPT, "CVehicleRoutingDecisionPartialPT"},
    {kNetObjectTypeVehicleRoutingDecisionParking, "CVehicleRoutingDecisionParking"},
    {kNetObjectTypeVehicleRoutingDecisionDynamic, "CVehicleRoutingDecisionDynamic"},
    {kNetObjectTypeVehicleRoutingDecisionClosure, "CVehicleRoutingDecisionClosure"},
    {kNetObjectTypeVehicleRoutingDecisionManagedLanes, "CVehicleRoutingDecisionManagedLanes"},
    {kNetObjectTypeVehicle, "CVehicle"},
    {kNetObjectTypeStatic3DModel, "CStatic3DModel"},
    {kNetObjectTypePedestrian, "CPedestrian"},
    {kNetObjectTypePedGeometryDetector, "CDetector"},
    {kNetObjectTypePedGeometryPriorityRule, "CPriorityRule"},
    {kNetObjectTypePedGeometryConflictMarker, "CConflictMarker"},
    {kNetObjectTypePedGeometryLaneConflict, "CLaneConflict"},
    {kNetObjectTypeDrivingBehavior, "CDrivingBehavior"},
    {kNetObjectTypeLinkBehaviorType, "CLinkBehaviorType"},
};
}  // namespace

// 10390 gives "CLink", while 0 gives an empty view. The views point at string literals, so a
// caller may keep them for the whole run of the program.
std::string_view NetObjectTypeName(int32_t typeNumber) {
  // The first row with the number wins, so the rows need no sorting, but a second row for the same
  // number would not be reached.
  for (const auto& [n, name] : kNames)
    if (n == typeNumber) return name;
  // The data pointer of this empty view is null; test for it with empty().
  return {};
}
