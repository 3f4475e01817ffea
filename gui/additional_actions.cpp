/*
 * Registers a long, fixed list of named editor actions with the action manager, and separately
 * gives the types of a given network their reset-label actions. An entry pairs an action class
 * name with an object class name, which the small helpers turn into the numeric type identifier
 * the action is filed under. Those identifiers come from a lookup that knows the network-object
 * type names and numbers other classes on first request. The actions are handed over as owning
 * pointers. The reset-label part asks which action sets exist, so it depends on what was
 * registered before it.
 */
#include "gui/additional_actions.h"

#include "services/gui_settings.h"
#include "platform/netfoundation/orvane_critical_exception.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zolvan::gui {
namespace {

// These two values travel in the exception as its origin. The number is a fixed constant, so
// moving code in this file does not change what is reported.
constexpr const char* kDispatchSource = "NetEditorObjectType";
constexpr uint32_t kUnknownNetEditorTypeLine = 152;
// Numbers of the editor library's own classes start here, clear of the
// network-object type numbers and of the attribute library's type indices.
constexpr TypeIdentifierT kFirstEditorClassIndex = 60000;
// The lowest and highest network-object type numbers looked up by name.
constexpr int32_t kFirstTypeNumber = 10000;
// The upper bound is inclusive, and the whole range stays below 60000, so a number found by name
// cannot collide with one handed out for an editor class.
constexpr int32_t kLastTypeNumber = 20000;

// The action sets of these types get their "insert" action replaced.
constexpr TypeIdentifierT kTimeDistributionEditorType = 10160;
constexpr TypeIdentifierT kOccupancyDistributionEditorType = 10210;
// The edge graphs of the dynamic assignment and of the evaluation.
constexpr TypeIdentifierT kAssignmentGraphType = 10640;
constexpr TypeIdentifierT kEvaluationGraphType = 10641;
constexpr TypeIdentifierT kSignalHeadType = kNetObjectTypeSignalHead;
// Zero lies outside both number ranges, so no class name can resolve to it.
constexpr TypeIdentifierT kEditorItself = 0;  // actions of the editor that act on no one type
// Compared with the type number of a network's type entry, not with the identifier looked up from
// a class name.
constexpr TypeIdentifierT kVehicleTravelTimeMeasurementValue = kNetObjectTypeVehicleTravelTimeMeasurement;
// Handed to the action as plain argument text; nothing here evaluates it as a call.
constexpr const char* kEmptyProgress = "CProgress::GetEmptyProgress()";

// The network-editor object types that carry a reset-label action, with
// their class.
constexpr std::pair<int32_t, const char*> kResetLabelClasses[] = {
    {10380, "CSignalHead"},
    {10390, "CLink"},
    {10400, "CStopSign"},
    {10410, "CParkingLot"},
    {10420, "CVehicleInput"},
    {10430, "CDetector"},
    {10440, "CReducedSpeedArea"},
    {10450, "CQueueCounter"},
    {10460, "CDesSpeedDecision"},
    {10480, "CDataCollectionPoint"},
    {10510, "CVehicleTravelTimeMeasurement"},
    {10530, "CPedestrianArea"},
    {10540, "CPedestrianRamp"},
    {10550, "CPedestrianObstacle"},
    {10580, "CSection"},
    {10630, "CNode"},
    {10670, "CPavementMarking"},
    {10680, "CPriorityRule"},
    {10690, "CConflictArea"},
    {10700, "CPTStop"},
    {10710, "CPTLine"},
    {10969, "CTrafficSignal3D"},
    {11100, "CVehicleRoutingDecisionStatic"},
    {11110, "CVehicleRoutingDecisionPartial"},
    {11113, "CVehicleRoutingDecisionPartialPT"},
    {11160, "CVehicleRoutingDecisionParking"},
    {11170, "CVehicleRoutingDecisionDynamic"},
    {11180, "CVehicleRoutingDecisionClosure"},
    {11190, "CVehicleRoutingDecisionManagedLanes"},
    {11660, "CStatic3DModel"},
};


// An empty object class selects the editor itself and skips the lookup. Any other name goes
// through TypeIdentifierOfClass, which may assign a new number to a name it has not met, so a
// misspelt class name raises no error here.
std::unique_ptr<CAction> makeAction(const std::string& className, std::string_view objectClass,
                                    std::vector<std::string> arguments = {}) {
  return std::make_unique<CAction>(className, objectClass.empty() ? kEditorItself : TypeIdentifierOfClass(objectClass),
                                   std::move(arguments));
}

// The class name is used exactly as given, so a template action must be passed with its argument
// already spelled out.
void add(const std::string& className, std::string_view objectClass, std::vector<std::string> arguments = {}) {
  CActionManager::AddAction(makeAction(className, objectClass, std::move(arguments)));
}

// One action of a template class per object class T, as "Class<T>".
void addForEach(const std::string& className, std::initializer_list<const char*> objectClasses) {
  // For example, "CCheckRouteAction" with "CPTLine" becomes "CCheckRouteAction<CPTLine>", filed
  // under the identifier of CPTLine.
  for (const char* objectClass : objectClasses) add(className + "<" + objectClass + ">", objectClass);
}

// Takes the number directly instead of a class name and uses it twice: as the type the action is
// filed under and, in decimal text, as its only argument. Type 10640 gives the argument "10640".
void addOfType(const std::string& className, TypeIdentifierT type) {
  CActionManager::AddAction(std::make_unique<CAction>(className, type, std::vector<std::string>{std::to_string(type)}));
}

// Puts `className` in the place of the "insert" action of `type`'s set.
void replaceInsertAction(TypeIdentifierT type, const std::string& className) {
  CActionManager& manager = CActionManager::GetActionManager();
  CActionSet* set = manager.GetActionsForType(type);
  // Stays null when the type has no set or its set has no insert action; ReplaceAction is then
  // called with that null.
  const CAction* standard = set ? set->GetAction(kActionInsert) : nullptr;
  // The replacement carries the same kActionInsert id that the standard action was looked up by.
  auto replacement = std::make_unique<CAction>(className, type, std::vector<std::string>{}, kActionInsert);
  manager.ReplaceAction(type, standard, std::move(replacement));
}

}  // namespace

// Network-object names are tried first, then the names already numbered here; a name in neither
// gets the next free number. The same spelling therefore gives the same identifier for the rest of
// the run, but an editor class's number depends on the order of first requests and should not be
// stored or written into code.
TypeIdentifierT TypeIdentifierOfClass(std::string_view className) {
  // Built once, on the first call. The transparent comparator lets find take the string_view
  // without making a string.
  static const std::map<std::string, TypeIdentifierT, std::less<>> networkTypes = [] {
    std::map<std::string, TypeIdentifierT, std::less<>> types;
    for (int32_t number = kFirstTypeNumber; number <= kLastTypeNumber; ++number) {
      const std::string_view name = NetObjectTypeName(number);
      // Numbers without a name are skipped. As emplace keeps an existing entry, the lowest number
      // wins if two share a name.
      if (!name.empty()) types.emplace(std::string(name), number);
    }
    return types;
  }();
  static std::map<std::string, TypeIdentifierT, std::less<>> editorClasses;
  if (const auto found = networkTypes.find(className); found != networkTypes.end()) return found->second;
  if (const auto found = editorClasses.find(className); found != editorClasses.end()) return found->second;
  // The map's size serves as the next offset, which works because entries are never removed: the
  // first new class gets 60000, the second 60001.
  const TypeIdentifierT index = kFirstEditorClassIndex + static_cast<TypeIdentifierT>(editorClasses.size());
  editorClasses.emplace(std::string(className), index);
  return index;
}

// Asks the full list of editor types, not the reset-label table above, which covers only the types
// with labels to reset.
bool IsNetEditorObjectType(int32_t value) {
  const std::vector<TypeIdentifierT>& types = NetEditorObjectTypes();
  return std::find(types.begin(), types.end(), value) != types.end();
}

// Calls the visitor at most once. A value in the table is accepted without consulting the editor's
// type list; that list only separates types without a label from unknown values.
void VisitNetEditorObjectType(int32_t value,
                              const std::function<void(std::string_view className, TypeIdentifierT type)>& visit) {
  for (const auto& [type, className] : kResetLabelClasses) {
    if (type != value) continue;
    // The visitor receives the identifier looked up from the class name, not the number in the
    // table.
    visit(className, TypeIdentifierOfClass(className));
    return;
  }
  // The other types of the editor have no labels to reset.
  if (IsNetEditorObjectType(value)) return;
  throw COrvaneCriticalException(kDispatchSource, kUnknownNetEditorTypeLine);
}

// Apart from one action that depends on a setting, each call registers the same entries. Inserting
// an entry for a new editor class can shift the numbers of editor classes first named after it.
bool CAdditionalActionInitializer::Initialize(const ZUtils::CommandLineArguments&) {
  add("CBackgroundGetScaleAction", "CBackgroundImage");                                      // 1
  add("CShowRadioButtonDialogAction", "");                                                   // 2
  addForEach("CCheckRouteAction", {"CVehicleRouteStatic", "CVehicleRoutePartial", "CVehicleRoutePartialPT",
                                   "CVehicleRouteParking", "CVehicleRouteClosure", "CVehicleRouteManagedLanes",
                                   "CPTLine"});                                              // 3
  // Filed under the editor itself, while the next one, with the same progress argument, is filed
  // under CPTLine.
  add("CCheckAllRoutesAction", "", {kEmptyProgress});                                        // 4
  add("CCheckAllPTLineRoutesAction", "CPTLine", {kEmptyProgress});                           // 5
  add("CDepartureTimeGenerateStartTimesByServiceRateAction", "CDepartureTime");              // 6
  add("CDataCollectionMeasurementCreateGroupsAction", "CDataCollectionMeasurement");         // 7
  add("CDataCollectionMeasurementCreateAllAction", "CDataCollectionMeasurement");
  // Both graph actions go under the assignment graph's type, so each gets "10640" as its argument.
  addOfType("CCreateDynamicAssignmentGraphAction", kAssignmentGraphType);                    // 8
  addOfType("CCreateEvaluationGraphAction", kAssignmentGraphType);                           // 9
  {                                                                                          // 10
    // This type gets a set of its own, built here and then registered whole. The set, its action
    // and the action's argument must all name the same type, 10641.
    auto set = std::make_unique<CActionSet>(kEvaluationGraphType);
    set->AddAction(std::make_unique<CAction>("CCreateEvaluationGraphAction", kEvaluationGraphType,
                                             std::vector<std::string>{std::to_string(kEvaluationGraphType)}));
    CActionManager::GetActionManager().RegisterActionSet(std::move(set));
  }
  // Adds the controller action and then the groups action for one class before moving to the next,
  // six in all; two addForEach calls would change that order.
  for (const char* objectClass : {"CSignalController", "CSignalHead", "CDetector"}) {        // 11
    add(std::string("CEditExternalSignalControllerAction<") + objectClass + ">", objectClass);
    add(std::string("CEditExternalSignalGroupsAction<") + objectClass + ">", objectClass);
  }
  add("CLaneInsertLaneLeftAction", "CLane");                                                 // 12
  add("CLaneInsertLaneRightAction", "CLane");
  add("CLinkGetCurvedPolylineAction", "CLink");                                              // 13
  add("CLinkSplitAction", "CLink");
  add("CLinkInsertLaneLeftAction", "CLink");                                                 // 14
  add("CLinkInsertLaneRightAction", "CLink");
  add("CPathReadPathsAction", "CPath");                                                      // 15
  add("CSectionGenerateAction", "CSection");
  // The name is looked up as spelled, with its leading I, so this action and
  // CEditPTCallingPointAction share one identifier.
  add("CPTLineStopCopyDwellTimeDataAction", "IPTLineStop");
  add("CPTLineStopOnPTLineAction", "CPTLine");                                               // 16
  add("CPTLineStopOnPTStopAction", "CPTStop");
  add("CPartialPTLineStopOnPartialPTRouteAction", "CVehicleRoutePartialPT");
  add("CPartialPTLineStopOnPTStopAction", "CPTStop");
  add("CPTStopCreatePlatformEdgeLeftAction", "CPTStop");                                     // 17
  add("CPTStopCreatePlatformEdgeRightAction", "CPTStop");
  add("CPTStopCreateLayByAction", "CPTStop");
  add("CTollPricingCalculationModelElementUpAction", "CTollPricingCalculationModelElement");
  add("CTollPricingCalculationModelElementDownAction", "CTollPricingCalculationModelElement");
  add("CEditPTCallingPointAction", "IPTLineStop");                                           // 18
  add("CEditActuationAction", "CSignalController");
  add("CNodeConvertAction", "CNode");
  add("CNodeAddPointAction", "CNode");
  add("CPedestrianAreaAddPointAction", "CPedestrianArea");
  add("CPedestrianObstacleAddPointAction", "CPedestrianObstacle");
  add("CPedestrianMeasurementAreaAddPointAction", "CPedestrianMeasurementArea");
  add("CLinkEditZCoordinateOfLinkSegmentPointAction", "CLink");
  add("CLinkGenerateOppositeDirectionAction", "CLink");
  add("CLinkChangeDirectionAction", "CLink");                                                // 19
  // These two swap an action instead of adding one, so the standard sets of both types must exist
  // before this point.
  replaceInsertAction(kTimeDistributionEditorType, "CTimeDistributionAddDistributionAction");            // 20
  replaceInsertAction(kOccupancyDistributionEditorType, "COccupancyDistributionAddDistributionAction");  // 21
  add("CEdit2D3DModelAction", "CModel2D3D");                                                 // 22
  add("CEditDoorsAction", "CModel2D3D");
  add("CRecalculateSplineAction", "CLink");                                                  // 23
  add("CRecalculateSplineXYOnlyAction", "CLink");
  add("CRecalculateSplineZOnlyAction", "CLink");
  add("CCreateSplineForSectionAtLinkSegmentPointAction", "CLink");
  add("CZoomToSelectionNetEditorAction", "");                                                // 24
  add("CRemoveAllSelectedObjectsNetEditorAction", "");
  add("CDuplicateMultiSelectionAction", "");                                                 // 25
  add("CDuplicateObjOnLinkAction", "CLink");
  // Registered by number because the action also needs the type as its argument, which a plain add
  // would not supply.
  addOfType("CNew3DSignalAction", kSignalHeadType);                                          // 26
  add("COptimizeSignalControlAction", "CSignalController");                                  // 27
  add("CDeletePointAction", "");                                                             // 28
  add("CAddPointAction", "");
  add("CAddModel2D3DWithoutFileAction", "CModel2D3D");
  add("CAddModel2D3DSegmentWithoutFileAction", "CModel2D3DSegment");
  add("CPreviewKeyframesWithAVISpeedAction", "CKeyframe");                                   // 29
  add("CPreviewKeyframesWithSimSpeedAction", "CKeyframe");
  add("CPreviewStoryboardWithAVISpeedAction", "CStoryboard");
  add("CPreviewStoryboardWithSimSpeedAction", "CStoryboard");
  add("CApplyCameraPositionToCurrentNetEditorAction", "CCameraPosition");
  // The four lists from here to CAddLaneSectionHereAction have no class in common. A class put
  // into two of them would get two of these add-here actions.
  addForEach("CAddNetObjectHereAction",                                                      // 30
             {"CPedestrianInput", "CPedestrianRoutingDecisionStatic", "CPedestrianTravelTimeMeasurement", "CNode",
              "CPedestrianArea", "CPedestrianRamp", "CPedestrianObstacle", "CSection", "CLink", "CStatic3DModel",
              "CTrafficSignal3D", "CBackgroundImage"});
  addForEach("CAddLaneCrossSectionHereAction",                                               // 31
             {"CPavementMarking", "CStopSign", "CSignalHead", "CDataCollectionPoint", "CDesSpeedDecision",
              "CVehicleTravelTimeMeasurement"});
  addForEach("CAddLinkCrossSectionHereAction",                                               // 32
             {"CVehicleInput", "CVehicleRoutingDecisionStatic", "CQueueCounter", "CPTLine", "CPriorityRule"});
  addForEach("CAddLaneSectionHereAction", {"CReducedSpeedArea", "CDetector", "CParkingLot", "CPTStop"});  // 33
  add("CAddPedestrianRoutingDestinationHereAction", "CPedestrianRoutingDecisionStatic");     // 34
  add("CAddVehicleRoutingDestinationHereAction", "CVehicleRoutingDecisionStatic");
  add("CAddVehicleRouteToSameDestinationAction", "CVehicleRouteStatic");
  add("CAddConflictMarkerHereAction", "CConflictMarker");
  // Registers four actions of the same class and type that differ only in their argument, from
  // "ConflictAreaStatus 1" to "ConflictAreaStatus 4".
  for (int status = 1; status <= 4; ++status)                                                // 35
    add("CChangeConflictAreaStatus", "CConflictArea", {"ConflictAreaStatus " + std::to_string(status)});
  add("CViewFromDriversPerspectiveAction", "CVehicle");                                      // 36
  add("CViewFromPedestriansPerspectiveAction", "CPedestrian");
  // The setting is read only at this moment; changing it later neither adds nor removes the
  // action.
  if (GuiSettings::CDiagnostics::IsDiagnosticsMenuActive()) add("CDeletePedestrianAction", "CPedestrian");  // 37
  // Each cancel action comes in two forms, one under the object's type and one under the editor
  // itself.
  add("CCancelDriversPerspectiveAction", "CVehicle");                                        // 38
  add("CCancelDriversPerspectiveActionNoSelection", "");
  add("CCancelPedestriansPerspectiveAction", "CPedestrian");
  add("CCancelPedestriansPerspectiveActionNoSelection", "");
  add("CStartAnimationAction", "CANIRecording");                                             // 39
  addForEach("CEditTimeIntervalsAction",                                                     // 40
             {"CVehicleInput", "CPedestrianInput", "CVehicleRoutePartial", "CVehicleRoutingDecisionPartial",
              "CVehicleRouteParking", "CVehicleRoutingDecisionParking", "CVehicleRouteStatic",
              "CVehicleRoutingDecisionStatic", "CPedestrianRouteStatic", "CPedestrianRoutingDecisionStatic",
              "CPedestrianRoutePartial", "CPedestrianRoutingDecisionPartial", "CVehicleRoutePartialPT",
              "CVehicleRoutingDecisionPartialPT", "CAreaBehaviorType", "CManagedLanesFacility"});
  return true;
}

// Walks the network's type entries and lets VisitNetEditorObjectType supply the class, so types
// without a reset-label class pass through with no effect.
void CAdditionalActionInitializer::RegisterResetLabelActions(CNetworkBase& network) {
  for (const CTypeEntry& entry : network.GetTypeManager().GetEntries()) {
    // Besides skipping entries that are not keyed, this filter keeps the visit below from
    // throwing, since only known editor types reach it.
    if (!entry.keyed || !IsNetEditorObjectType(entry.typeNumber)) continue;
    const int32_t value = entry.typeNumber;
    VisitNetEditorObjectType(value, [value](std::string_view className, TypeIdentifierT type) {
      // For type number 10390 the argument is "CLink". If the check below fails, the action is
      // simply destroyed with its pointer.
      auto action = std::make_unique<CAction>("CResetLabelAction", type, std::vector<std::string>{std::string(className)});
      // The sets are queried at the time of the call, so a type whose set is registered later gets
      // no reset-label action from this pass.
      if (value == kVehicleTravelTimeMeasurementValue || CActionManager::HasActionsForType(type))
        CActionManager::AddAction(std::move(action));
    });
  }
}

}  // namespace zolvan::gui
