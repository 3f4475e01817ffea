/*
 * Builds the table that says which helper edits which object type, and answers lookups in it. Each
 * macro row defines a static object whose constructor passes a helper to RegisterDialogHelper;
 * rows for types that refuse edits also store a reason in a map of this file. Static objects of
 * one source file are initialised from top to bottom, so the order of the rows is the order of
 * registration. Afterwards EditThroughDialogHelper finds a helper by type number and passes the
 * edit on, and RefusedTypeReason finds the stored reason by type name. Both depend on the
 * registrations having run first.
 */
#include "gui/edit_dialog_helpers.h"

#include "gui/editable_objects.h"

#include "platform/netmodel/acceleration_function.h"
#include "platform/netmodel/ani_recording.h"
#include "platform/netmodel/area_behavior_type.h"
#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/delay_measurement.h"
#include "platform/netmodel/display_type.h"
#include "platform/netmodel/detector.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/location_distribution.h"
#include "platform/netmodel/door.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/dynamic_assignment.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/level.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/link_behavior_type.h"
#include "platform/netmodel/managed_lanes_facility.h"
#include "platform/netmodel/measurements.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/node.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/pedestrian.h"
#include "platform/netmodel/pedestrian_composition.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pedestrian_ramp.h"
#include "platform/netmodel/pedestrian_routing_decision_partial.h"
#include "platform/netmodel/pedestrian_routing_decision_static.h"
#include "platform/netmodel/pedestrian_travel_time_measurement.h"
#include "platform/netmodel/pedestrian_type.h"
#include "platform/netmodel/priority_rule.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/sc_communication.h"
#include "platform/netmodel/section.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/signal_head.h"
#include "platform/netmodel/simulation_run.h"
#include "platform/netmodel/speed_objects.h"
#include "platform/netmodel/stop_sign.h"
#include "platform/netmodel/time_interval.h"
#include "platform/netmodel/vehicle.h"
#include "platform/netmodel/vehicle_class.h"
#include "platform/netmodel/vehicle_composition.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_routing_decision_dynamic.h"
#include "platform/netmodel/vehicle_routing_decision_managed_lanes.h"
#include "platform/netmodel/vehicle_routing_decision_parking.h"
#include "platform/netmodel/vehicle_route_closure.h"
#include "platform/netmodel/vehicle_routing_decision_partial.h"
#include "platform/netmodel/vehicle_routing_decision_partial_pt.h"
#include "platform/netmodel/vehicle_routing_decision_static.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/netmodel/walking_behavior.h"
#include "platform/netmodel/zone.h"

#include <map>
#include <string>

namespace {

// One registration per row: the helper lives in the registration, a static
// object, for the life of the process; the library keeps a pointer to it.
template <class Helper>
struct EditDialogHelperRegistration {
  // Members are constructed before the constructor's body, so the helper is complete when its
  // address is given away. The first character of the key is dropped without a check: "CLink"
  // becomes "Link", but a row keyed "Link" would be registered as "ink". A key therefore needs its
  // one-letter prefix.
  explicit EditDialogHelperRegistration(const wchar_t* key) {
    // The key is the class name without its leading C ("Link" for CLink).
    const std::wstring name(key + 1);
    // The helper stays owned by this object, so a registration must not be a temporary or a local
    // variable; the registered pointer would outlive it.
    RegisterDialogHelper(name, &helper);
  }
  // Default-constructed: the object type, the mask and the kind are template arguments, so each
  // row gets a helper type of its own and passes nothing at run time.
  Helper helper;
};

// Why the helpers that refuse every edit refuse it, by helper key, for the
// answer a user gets who names such a type.
std::map<std::wstring, const char*>& refusalReasons() {
  // Being local to the function, the map is constructed on the first call. The registrations below
  // run during static initialisation and so find it ready, wherever their rows stand in the file.
  // The values are plain pointers, which is enough because the reasons are string literals that
  // live as long as the process.
  static std::map<std::wstring, const char*> reasons;  // filled before main, read-only after
  return reasons;
}

// Exists only for the effect of its constructor and holds no data. The key is cut as in
// EditDialogHelperRegistration, so a type has the same key in both tables: "CEdge" is stored as
// "Edge". A second row for the same key would replace the earlier reason without notice.
struct RefusalRegistration {
  RefusalRegistration(const wchar_t* key, const char* reason) { refusalReasons()[std::wstring(key + 1)] = reason; }
};

// Given out word for word by RefusedTypeReason. Like the other two reasons it starts in lower case
// and has no full stop, so it can follow other text in a sentence; a new reason should keep that
// form.
constexpr const char* kNamedOnlyReason =
    "the network holds no objects of the type; nothing of the program defines it beyond its name";
// The compiler joins the two literals into one text, so the space at the end of the first is
// needed to keep "the" and "they" apart.
constexpr const char* kDerivedReason =
    "its objects are worked out from other objects and have nothing of their own to set; change the objects "
    "they come from";
// Shared by the ZOLVAN_LAYOUT_PARAMETER rows. Objects of these types are not reached through the
// network, which is why the text points to the layout instead of naming another object to change.
constexpr const char* kLayoutParameterReason = "it is a setting of the layout, not an object of the network";

}  // namespace

// Pastes its arguments exactly as written, because operands of ## are not expanded. Used directly
// with __LINE__ it would give the name kRegistration__LINE__ to every row, and the second row
// would not compile.
#define ZOLVAN_CONCAT_INNER(a, b) a##b
// The extra step lets __LINE__ expand before the pasting, so a row for which it is 40 defines
// kRegistration40. The names are unique only while each row stands on a line of its own; two rows
// sharing a line would define the same object twice.
#define ZOLVAN_CONCAT(a, b) ZOLVAN_CONCAT_INNER(a, b)
// Key supplies the registered name and T the class the helper works on; they differ only in the
// ZOLVAN_NET_MODEL_AS rows. #Key turns the key into a string and the pasted L makes it a wide one,
// so CLink arrives at the constructor as L"CLink". The mask is handed to the helper template
// unchanged. The closing semicolon is part of the macro, which is why the rows below have none.
#define ZOLVAN_REGISTER(Key, T, Mask, Kind)                                                          \
  static EditDialogHelperRegistration<zolvan::gui::EditDialogHelper<T, Mask, Kind>> ZOLVAN_CONCAT(       \
      kRegistration, __LINE__)(L## #Key);
// Used in the same row as ZOLVAN_REGISTER and therefore with the same __LINE__; the prefix
// kRefusal instead of kRegistration keeps the two object names apart. T has to be the key used for
// the registration, otherwise the reason would be stored under a name that has no helper.
#define ZOLVAN_REFUSAL(T, Reason) static RefusalRegistration ZOLVAN_CONCAT(kRefusal, __LINE__)(L## #T, Reason);

// For types the network model holds under their own name. The class must already be declared by a
// header included above, as this macro does not declare it, unlike ZOLVAN_NOT_HELD and
// ZOLVAN_LAYOUT_PARAMETER. The row for CLink with mask 13 defines a static EditDialogHelper<CLink,
// 13, NetModel> and registers it as "Link". No reason is stored, so RefusedTypeReason has nothing
// to say about such a type.
#define ZOLVAN_NET_MODEL(T, Mask) ZOLVAN_REGISTER(T, T, Mask, zolvan::gui::HelperKind::NetModel)
// The network model holds the type under another class (the line stops of a
// PT line as IPTLineStop): registered under the type's own key.
#define ZOLVAN_NET_MODEL_AS(Key, T, Mask) ZOLVAN_REGISTER(Key, T, Mask, zolvan::gui::HelperKind::NetModel)
// Types of which the network model holds no objects, so that there is none
// to insert or edit: the helper refuses every edit.
#define ZOLVAN_NOT_HELD(T, Mask, Reason)                                                       \
  class T;                                                                                     \
  template <>                                                                                  \
  bool EditObject<T>(CNetwork&, const CNetObjectRef&, T * &object, bool insert) {              \
    if (insert || object == nullptr) object = nullptr;                                         \
    return false;                                                                              \
  }                                                                                            \
  ZOLVAN_REGISTER(T, T, Mask, zolvan::gui::HelperKind::NotModelled)                            \
  ZOLVAN_REFUSAL(T, Reason)
// Named only: nothing of the program defines more of these types than their
// names (3D signals, arms, masts, street lights and traffic signs, static 3D
// models, storyboards with their keyframes and cameras, background images,
// pavement markings, attribute selections, object numbers, per-class
// pedestrian queues and gaps, per-interval parking rates, toll pricing
// elements, alternative-path-search decisions).
#define ZOLVAN_NAMED_ONLY(T, Mask) ZOLVAN_NOT_HELD(T, Mask, kNamedOnlyReason)
// Worked out from other objects, with nothing of their own to edit: the
// node's evaluation turns and movements come from its polygon and the
// links, the assignment's paths and link segments from the path search and
// the links; points are changed with the object they outline, whose lengths
// follow from all of its points together.
#define ZOLVAN_DERIVED(T, Mask) ZOLVAN_NOT_HELD(T, Mask, kDerivedReason)
// Declares the class itself, so a row needs no header and T may stay an incomplete type here.
// Unlike ZOLVAN_NOT_HELD it adds no EditObject specialisation; the kind LayoutParameter is what
// sets these helpers apart. The row for CColorSchemeElement thus yields a helper and a reason,
// both under "ColorSchemeElement". The rows must stay outside any namespace, because the
// declaration would otherwise create a different class there.
#define ZOLVAN_LAYOUT_PARAMETER(T, Mask)                                  \
  class T;                                                                \
  ZOLVAN_REGISTER(T, T, Mask, zolvan::gui::HelperKind::LayoutParameter) \
  ZOLVAN_REFUSAL(T, kLayoutParameterReason)

// The helpers in the order of their registration: first the network's
// object types, then the layout's parameter types (among which two of the
// network's, the parking-lot selection parameters and the simulation runs).
ZOLVAN_NET_MODEL(CAlternativePathSearch, 3)
ZOLVAN_NAMED_ONLY(CAlternativePathSearchVehicleRoutingDecision, 3)
ZOLVAN_NET_MODEL(CANIRecording, 11)
ZOLVAN_NET_MODEL(CAreaBehaviorType, 11)
ZOLVAN_NET_MODEL(CAreaBehaviorTypeElement, 3)
ZOLVAN_NAMED_ONLY(CAttributeSelection, 0)
ZOLVAN_NAMED_ONLY(CBackgroundImage, 1)
ZOLVAN_NET_MODEL(CBoardingVolume, 11)
ZOLVAN_NAMED_ONLY(CCameraPosition, 9)
ZOLVAN_NET_MODEL(CColorDistribution, 11)
ZOLVAN_NET_MODEL(CColorDistributionElement, 3)
ZOLVAN_NET_MODEL(CConflictArea, 0)
ZOLVAN_NET_MODEL(CConflictMarker, 13)
ZOLVAN_NET_MODEL(CDataCollectionMeasurement, 11)
ZOLVAN_NET_MODEL(CDataCollectionPoint, 9)
ZOLVAN_NET_MODEL(CDelayMeasurement, 11)
ZOLVAN_NET_MODEL(CDepartureTime, 75)
ZOLVAN_NET_MODEL(CDesAccelerationFunction, 15)
ZOLVAN_NET_MODEL(CDesDecelerationFunction, 15)
ZOLVAN_NET_MODEL(CDesSpeedDecision, 13)
ZOLVAN_NET_MODEL(CDesSpeedDistribution, 15)
ZOLVAN_NET_MODEL(CDetector, 13)
ZOLVAN_NET_MODEL(CDisplayType, 15)
ZOLVAN_NET_MODEL(CDoor, 11)
ZOLVAN_NET_MODEL(CDrivingBehavior, 15)
ZOLVAN_NET_MODEL(CDynAssignDemand, 3)
ZOLVAN_DERIVED(CEdge, 0)
ZOLVAN_NAMED_ONLY(CKeyframe, 7)
ZOLVAN_NET_MODEL(CLane, 97)
ZOLVAN_NET_MODEL(CLevel, 11)
ZOLVAN_NET_MODEL(CLink, 13)
ZOLVAN_NET_MODEL(CLinkBehaviorType, 11)
ZOLVAN_DERIVED(CLinkSegment, 0)
ZOLVAN_NET_MODEL(CLocationDistribution, 15)
ZOLVAN_NET_MODEL(CManagedLanesFacility, 11)
ZOLVAN_NET_MODEL(CMaxAccelerationFunction, 15)
ZOLVAN_NET_MODEL(CMaxDecelerationFunction, 15)
ZOLVAN_NET_MODEL(CModel2D3D, 47)
ZOLVAN_NET_MODEL(CModel2D3DDistribution, 11)
ZOLVAN_NET_MODEL(CModel2D3DDistributionElement, 11)
ZOLVAN_NET_MODEL(CModel2D3DSegment, 47)
ZOLVAN_DERIVED(CMovement, 0)
ZOLVAN_NET_MODEL(CNode, 13)
ZOLVAN_NAMED_ONLY(CObjectNo, 3)
ZOLVAN_NET_MODEL(COccupancyDistribution, 15)
ZOLVAN_NET_MODEL(CPTLine, 13)
ZOLVAN_NET_MODEL_AS(CPTLineStop, IPTLineStop, 4)
ZOLVAN_NET_MODEL(CPTStop, 109)
ZOLVAN_NET_MODEL(CParkingLot, 13)
ZOLVAN_NET_MODEL(CPartialPTLineStop, 4)
ZOLVAN_DERIVED(CPath, 0)
ZOLVAN_NAMED_ONLY(CPavementMarking, 13)
ZOLVAN_NAMED_ONLY(CPedClassQueuingBehavior, 3)
ZOLVAN_NET_MODEL_AS(CPedestrian, CPedestrianBase, 0)
ZOLVAN_NET_MODEL(CPedestrianArea, 13)
ZOLVAN_NET_MODEL(CPedestrianAreaMeasurement, 11)
ZOLVAN_NET_MODEL(CPedestrianClass, 11)
ZOLVAN_NET_MODEL(CPedestrianComposition, 11)
ZOLVAN_NET_MODEL(CPedestrianCompositionRelativeFlow, 3)
ZOLVAN_NET_MODEL(CPedestrianInput, 9)
ZOLVAN_NET_MODEL(CSection, 9)
ZOLVAN_NET_MODEL(CPedestrianObstacle, 13)
ZOLVAN_NET_MODEL(CPedestrianRamp, 13)
ZOLVAN_NET_MODEL(CPedestrianRouteLocation, 5)
ZOLVAN_NET_MODEL(CPedestrianRoutePartial, 9)
ZOLVAN_NET_MODEL(CPedestrianRouteStatic, 9)
ZOLVAN_NET_MODEL(CPedestrianRoutingDecisionPartial, 13)
ZOLVAN_NET_MODEL(CPedestrianRoutingDecisionStatic, 9)
ZOLVAN_NET_MODEL(CPedestrianTravelTimeMeasurement, 9)
ZOLVAN_NET_MODEL(CPedestrianType, 15)
ZOLVAN_DERIVED(CPoint, 1)
ZOLVAN_DERIVED(CPoint3D, 0)
ZOLVAN_NET_MODEL(CPowerDistribution, 15)
ZOLVAN_NET_MODEL(CPriorityRule, 13)
ZOLVAN_NET_MODEL(CQueueCounter, 9)
ZOLVAN_NET_MODEL(CReducedSpeedArea, 13)
ZOLVAN_NET_MODEL(CSCCommunication, 11)
ZOLVAN_NAMED_ONLY(CTrafficSignal3D, 13)
ZOLVAN_NAMED_ONLY(CSignalArm3D, 13)
ZOLVAN_NET_MODEL(CSignalController, 15)
ZOLVAN_NET_MODEL(CSignalGroup, 0)
ZOLVAN_NET_MODEL(CSignalHead, 13)
ZOLVAN_NAMED_ONLY(CSignalHead3D, 13)
ZOLVAN_NAMED_ONLY(CSignalMast3D, 1)
ZOLVAN_NET_MODEL(CSignalOutputConfigurationElement, 0)
ZOLVAN_NAMED_ONLY(CStatic3DModel, 13)
ZOLVAN_NET_MODEL(CStopSign, 13)
ZOLVAN_NAMED_ONLY(CStoryboard, 11)
ZOLVAN_NAMED_ONLY(CStreetlight3D, 13)
ZOLVAN_NET_MODEL(CTimeDistribution, 15)
ZOLVAN_NET_MODEL(CTimeInterval, 3)
ZOLVAN_NAMED_ONLY(CTimeIntervalParkingRate, 3)
ZOLVAN_NET_MODEL_AS(CTimeIntervalPedVolume, CPedestrianInputVolume, 3)
ZOLVAN_NET_MODEL(CTimeIntervalPricingModel, 3)
ZOLVAN_NET_MODEL(CTimeIntervalSet, 0)
ZOLVAN_NET_MODEL_AS(CTimeIntervalVehVolume, CVehicleInputVolume, 3)
ZOLVAN_NET_MODEL(CTollPricingCalculationModel, 11)
ZOLVAN_NAMED_ONLY(CTollPricingCalculationModelElement, 11)
ZOLVAN_NAMED_ONLY(CTrafficSign3D, 13)
ZOLVAN_NET_MODEL(CVehClassDecisionModel, 3)
ZOLVAN_NET_MODEL_AS(CVehClassDesSpeedDistribution, CVehClassDesSpeed, 3)
ZOLVAN_NET_MODEL(CVehClassDrivingBehavior, 3)
ZOLVAN_NET_MODEL_AS(CVehClassDwellTimeDistribution, CVehClassDwellTime, 3)
ZOLVAN_NET_MODEL_AS(CVehClassDynAssignDesSpeedDistribution, CParkingLotVehClassDesSpeed, 3)
ZOLVAN_NAMED_ONLY(CVehClassGap, 3)
ZOLVAN_NET_MODEL(CVehClassLateralBehavior, 3)
ZOLVAN_NET_MODEL(CVehClassSpeedReduction, 3)
ZOLVAN_NET_MODEL(CVehicle, 0)
ZOLVAN_NET_MODEL(CVehicleClass, 11)
ZOLVAN_NET_MODEL(CVehicleComposition, 11)
ZOLVAN_NET_MODEL_AS(CVehicleCompositionRelativeFlow, CVehicleCompositionRelFlow, 3)
ZOLVAN_NET_MODEL(CVehicleInput, 9)
ZOLVAN_NET_MODEL(CVehicleRouteClosure, 9)
ZOLVAN_NET_MODEL(CVehicleRouteManagedLanes, 9)
ZOLVAN_NET_MODEL(CVehicleRouteParking, 9)
ZOLVAN_NET_MODEL(CVehicleRoutePartial, 9)
ZOLVAN_NET_MODEL(CVehicleRoutePartialPT, 9)
ZOLVAN_NET_MODEL(CVehicleRouteStatic, 9)
ZOLVAN_NET_MODEL_AS(CVehicleRoutingDecisionClosure, CVehicleRouteClosure, 9)
ZOLVAN_NET_MODEL(CVehicleRoutingDecisionDynamic, 9)
ZOLVAN_NET_MODEL(CVehicleRoutingDecisionManagedLanes, 9)
ZOLVAN_NET_MODEL(CVehicleRoutingDecisionParking, 9)
ZOLVAN_NET_MODEL(CVehicleRoutingDecisionPartial, 9)
ZOLVAN_NET_MODEL(CVehicleRoutingDecisionPartialPT, 9)
ZOLVAN_NET_MODEL(CVehicleRoutingDecisionStatic, 9)
ZOLVAN_NET_MODEL(CVehicleTravelTimeMeasurement, 13)
ZOLVAN_NET_MODEL(CVehicleType, 15)
ZOLVAN_NET_MODEL_AS(CWTTFile, CWTTConfiguration, 11)
ZOLVAN_NET_MODEL(CWalkingBehavior, 11)
ZOLVAN_NET_MODEL(CWeightDistribution, 15)
ZOLVAN_NET_MODEL(CZone, 11)
ZOLVAN_LAYOUT_PARAMETER(CAttributeListLayoutParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CColorSchemeElement, 3)
ZOLVAN_LAYOUT_PARAMETER(CConflictAreaGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CDataCollectionPointGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CDesiredSpeedDecisionGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CDetectorGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CGraphicParameters3D, 0)
ZOLVAN_LAYOUT_PARAMETER(CGraphicParametersBasic, 0)
ZOLVAN_LAYOUT_PARAMETER(CNetObjectListLayoutParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CNodeGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CPTLineGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CPTStopGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CParkingLotGraphicParameters, 0)
ZOLVAN_NET_MODEL(CParkingLotSelectionParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CPavementMarkingGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CPedestrianAreaGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CPedestrianGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CPedestrianInputGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CSectionGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CPedestrianObstacleGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CPedestrianRampGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CPedestrianRoutingDecisionGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CPedestrianTravelTimeMeasurementGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CPriorityRulesGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CQueueCounterGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CReducedSpeedAreaGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CTrafficSignal3DGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CSignalHeadGraphicParameters, 0)
ZOLVAN_NET_MODEL(CSimulationRun, 1)
ZOLVAN_LAYOUT_PARAMETER(CStatic3DModelGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CStopSignGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CVehicleGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CVehicleInputGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CVehicleRoutingDecisionGraphicParameters, 0)
ZOLVAN_LAYOUT_PARAMETER(CVehicleTravelTimeMeasurementGraphicParameters, 0)

namespace zolvan::gui {

// The object pointer is passed on by reference, so whatever the helper does to it shows in the
// caller's own pointer. Note the order of the arguments: ref comes last here but second in
// EditNetObject.
HelperEditOutcome EditThroughDialogHelper(CNetwork& network, int32_t typeNumber, CNetObjectBase*& object,
                                          bool insert, const CNetObjectRef& ref) {
  // The helpers were registered by name but are looked up here by type number. The result may be
  // null and is checked before use; without a helper the object pointer is left untouched.
  // Registered helpers live inside the static rows above, so the pointer is not to be deleted.
  INetObjectRelatedListUtilsBase* helper = FindDialogHelperForType(typeNumber);
  if (!helper) return HelperEditOutcome::NoHelper;
  // NotKept stands for any edit the helper answered with false, be it a type that refuses all
  // edits or a single edit that did not succeed. RefusedTypeReason helps to tell the two apart,
  // since it has a text only for the first.
  return helper->EditNetObject(network, ref, object, insert) ? HelperEditOutcome::Kept : HelperEditOutcome::NotKept;
}

// An empty result means just that no refusal is on record. It comes back both for editable types
// such as CLink and for names that no row mentions, so it does not show that a type can be edited.
std::string RefusedTypeReason(const std::string& name) {
  // Bound as const, which rules out operator[]; that operator would add an entry with a null
  // reason for each unknown name and so change a map that is meant to be read-only by now.
  const std::map<std::wstring, const char*>& reasons = refusalReasons();
  // The match is exact, so DialogHelperKey has to shorten a name just as the registrations do:
  // CEdge is found, with the reason for derived objects, only if its key comes out as "Edge".
  const auto found = reasons.find(DialogHelperKey(name));
  // The end check comes first because there is no entry to read for an unknown name. The caller
  // gets a string of its own and not a pointer into the table.
  return found == reasons.end() ? std::string() : std::string(found->second);
}

}  // namespace zolvan::gui
