/*
 * Checks which actions the additional initializer adds to the editor's action manager, in which
 * order and under which conditions. The action manager and the diagnostics flag are shared by the
 * whole process, so a scope object gives a test a clean manager and clears both again at its end.
 * Within that scope a test runs the initializer, or just its step for reset labels, and reads the
 * result back as a flat list of registrations or as the action set of a type. The last test stands
 * apart: it needs no manager and checks how type numbers of the network editor are dispatched to
 * classes.
 */
#include "gui/additional_actions.h"

#include "platform/netfoundation/orvane_critical_exception.h"
#include "platform/netmodel/network.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zolvan::gui {
namespace {

// The editor as its own module leaves it: the standard sets of its types.
class ActionsScope {
 public:
  // The reset comes first because the manager outlives a test and may still hold what an earlier
  // one registered. The standard sets must exist before the initializer runs: the replacement test
  // looks for their insert action beforehand.
  ActionsScope() {
    CActionManager::GetActionManager().Reset();
    CActionManager::GetActionManager().InitializeStandardActionSets();
  }
  // Runs also when an ASSERT leaves a test early, so neither registrations nor a diagnostics flag
  // set to true reach the next test.
  ~ActionsScope() {
    CActionManager::GetActionManager().Reset();
    GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(false);
  }
};

// Keeps order and repeats, so comparing with the expected rows also catches a swapped or doubled
// registration. Some names do occur more than once, such as CChangeConflictAreaStatus with four
// rows in succession.
std::vector<std::string> registeredClasses() {
  std::vector<std::string> names;
  for (const ActionRegistration& r : CActionManager::GetActionManager().GetRegistrations()) names.push_back(r.className);
  return names;
}

// The registrations in the order of the module's rows.
const std::vector<std::string> kRows = {
    "CBackgroundGetScaleAction", "CShowRadioButtonDialogAction",
    "CCheckRouteAction<CVehicleRouteStatic>", "CCheckRouteAction<CVehicleRoutePartial>",
    "CCheckRouteAction<CVehicleRoutePartialPT>", "CCheckRouteAction<CVehicleRouteParking>",
    "CCheckRouteAction<CVehicleRouteClosure>", "CCheckRouteAction<CVehicleRouteManagedLanes>",
    "CCheckRouteAction<CPTLine>", "CCheckAllRoutesAction", "CCheckAllPTLineRoutesAction",
    "CDepartureTimeGenerateStartTimesByServiceRateAction", "CDataCollectionMeasurementCreateGroupsAction",
    "CDataCollectionMeasurementCreateAllAction", "CCreateDynamicAssignmentGraphAction",
    "CCreateEvaluationGraphAction", "CCreateEvaluationGraphAction",
    "CEditExternalSignalControllerAction<CSignalController>", "CEditExternalSignalGroupsAction<CSignalController>",
    "CEditExternalSignalControllerAction<CSignalHead>", "CEditExternalSignalGroupsAction<CSignalHead>",
    "CEditExternalSignalControllerAction<CDetector>", "CEditExternalSignalGroupsAction<CDetector>",
    "CLaneInsertLaneLeftAction", "CLaneInsertLaneRightAction", "CLinkGetCurvedPolylineAction", "CLinkSplitAction",
    "CLinkInsertLaneLeftAction", "CLinkInsertLaneRightAction", "CPathReadPathsAction", "CSectionGenerateAction",
    "CPTLineStopCopyDwellTimeDataAction", "CPTLineStopOnPTLineAction", "CPTLineStopOnPTStopAction",
    "CPartialPTLineStopOnPartialPTRouteAction", "CPartialPTLineStopOnPTStopAction",
    "CPTStopCreatePlatformEdgeLeftAction", "CPTStopCreatePlatformEdgeRightAction", "CPTStopCreateLayByAction",
    "CTollPricingCalculationModelElementUpAction", "CTollPricingCalculationModelElementDownAction",
    "CEditPTCallingPointAction", "CEditActuationAction", "CNodeConvertAction", "CNodeAddPointAction",
    "CPedestrianAreaAddPointAction", "CPedestrianObstacleAddPointAction", "CPedestrianMeasurementAreaAddPointAction",
    "CLinkEditZCoordinateOfLinkSegmentPointAction", "CLinkGenerateOppositeDirectionAction",
    "CLinkChangeDirectionAction", "CTimeDistributionAddDistributionAction",
    "COccupancyDistributionAddDistributionAction", "CEdit2D3DModelAction", "CEditDoorsAction",
    "CRecalculateSplineAction", "CRecalculateSplineXYOnlyAction", "CRecalculateSplineZOnlyAction",
    "CCreateSplineForSectionAtLinkSegmentPointAction", "CZoomToSelectionNetEditorAction",
    "CRemoveAllSelectedObjectsNetEditorAction", "CDuplicateMultiSelectionAction", "CDuplicateObjOnLinkAction",
    "CNew3DSignalAction", "COptimizeSignalControlAction", "CDeletePointAction", "CAddPointAction",
    "CAddModel2D3DWithoutFileAction", "CAddModel2D3DSegmentWithoutFileAction",
    "CPreviewKeyframesWithAVISpeedAction", "CPreviewKeyframesWithSimSpeedAction",
    "CPreviewStoryboardWithAVISpeedAction", "CPreviewStoryboardWithSimSpeedAction",
    "CApplyCameraPositionToCurrentNetEditorAction", "CAddNetObjectHereAction<CPedestrianInput>",
    "CAddNetObjectHereAction<CPedestrianRoutingDecisionStatic>",
    "CAddNetObjectHereAction<CPedestrianTravelTimeMeasurement>", "CAddNetObjectHereAction<CNode>",
    "CAddNetObjectHereAction<CPedestrianArea>", "CAddNetObjectHereAction<CPedestrianRamp>",
    "CAddNetObjectHereAction<CPedestrianObstacle>", "CAddNetObjectHereAction<CSection>",
    "CAddNetObjectHereAction<CLink>", "CAddNetObjectHereAction<CStatic3DModel>",
    "CAddNetObjectHereAction<CTrafficSignal3D>", "CAddNetObjectHereAction<CBackgroundImage>",
    "CAddLaneCrossSectionHereAction<CPavementMarking>", "CAddLaneCrossSectionHereAction<CStopSign>",
    "CAddLaneCrossSectionHereAction<CSignalHead>", "CAddLaneCrossSectionHereAction<CDataCollectionPoint>",
    "CAddLaneCrossSectionHereAction<CDesSpeedDecision>",
    "CAddLaneCrossSectionHereAction<CVehicleTravelTimeMeasurement>", "CAddLinkCrossSectionHereAction<CVehicleInput>",
    "CAddLinkCrossSectionHereAction<CVehicleRoutingDecisionStatic>", "CAddLinkCrossSectionHereAction<CQueueCounter>",
    "CAddLinkCrossSectionHereAction<CPTLine>", "CAddLinkCrossSectionHereAction<CPriorityRule>",
    "CAddLaneSectionHereAction<CReducedSpeedArea>", "CAddLaneSectionHereAction<CDetector>",
    "CAddLaneSectionHereAction<CParkingLot>", "CAddLaneSectionHereAction<CPTStop>",
    "CAddPedestrianRoutingDestinationHereAction", "CAddVehicleRoutingDestinationHereAction",
    "CAddVehicleRouteToSameDestinationAction", "CAddConflictMarkerHereAction", "CChangeConflictAreaStatus",
    "CChangeConflictAreaStatus", "CChangeConflictAreaStatus", "CChangeConflictAreaStatus",
    "CViewFromDriversPerspectiveAction", "CViewFromPedestriansPerspectiveAction", "CDeletePedestrianAction",
    "CCancelDriversPerspectiveAction", "CCancelDriversPerspectiveActionNoSelection",
    "CCancelPedestriansPerspectiveAction", "CCancelPedestriansPerspectiveActionNoSelection", "CStartAnimationAction",
    "CEditTimeIntervalsAction<CVehicleInput>", "CEditTimeIntervalsAction<CPedestrianInput>",
    "CEditTimeIntervalsAction<CVehicleRoutePartial>", "CEditTimeIntervalsAction<CVehicleRoutingDecisionPartial>",
    "CEditTimeIntervalsAction<CVehicleRouteParking>", "CEditTimeIntervalsAction<CVehicleRoutingDecisionParking>",
    "CEditTimeIntervalsAction<CVehicleRouteStatic>", "CEditTimeIntervalsAction<CVehicleRoutingDecisionStatic>",
    "CEditTimeIntervalsAction<CPedestrianRouteStatic>", "CEditTimeIntervalsAction<CPedestrianRoutingDecisionStatic>",
    "CEditTimeIntervalsAction<CPedestrianRoutePartial>", "CEditTimeIntervalsAction<CPedestrianRoutingDecisionPartial>",
    "CEditTimeIntervalsAction<CVehicleRoutePartialPT>", "CEditTimeIntervalsAction<CVehicleRoutingDecisionPartialPT>",
    "CEditTimeIntervalsAction<CAreaBehaviorType>", "CEditTimeIntervalsAction<CManagedLanesFacility>",
};

// The scope is created inside the loop, so the second pass starts from a reset manager and does
// not add to the registrations of the first.
TEST(AdditionalActions, RegistersTheActionsInRowOrderAndSkipsTheDiagnosticOneWithoutItsMenu) {
  for (const bool diagnostics : {true, false}) {
    SCOPED_TRACE(diagnostics ? "diagnostics" : "plain");
    ActionsScope scope;
    // Set after the scope is built and before the initializer runs, since the expected
    // registrations depend on it.
    GuiSettings::CDiagnostics::SetDiagnosticsMenuActive(diagnostics);
    CAdditionalActionInitializer initializer;
    EXPECT_TRUE(initializer.Initialize(ZUtils::CommandLineArguments()));
    std::vector<std::string> expected = kRows;
    // The name stands once in the rows, so the expected list shrinks from 133 to 132 and the order
    // of the others stays as it is.
    if (!diagnostics) std::erase(expected, std::string("CDeletePedestrianAction"));
    EXPECT_EQ(registeredClasses(), expected);
    // The counts are written out separately from the table: a row lost from both the table and the
    // initializer would pass the comparison above but fail here.
    EXPECT_EQ(registeredClasses().size(), diagnostics ? 133u : 132u);
  }
}

// Compares the sets of two distribution types before and after the initializer. The replacement
// must take over the position of the standard insert action, not join the set as a further entry.
TEST(AdditionalActions, TheDistributionsInsertActionIsReplacedInItsPlace) {
  ActionsScope scope;
  CActionManager& manager = CActionManager::GetActionManager();
  for (const TypeIdentifierT type : {10160, 10210}) {
    const std::vector<std::unique_ptr<CAction>>& before = manager.GetActionsForType(type)->GetActions();
    // Fixes the starting point: the insert action is at index 1. Without this, finding the
    // replacement at index 1 later would not show that it took the insert action's place.
    ASSERT_EQ(before[1]->GetActionType(), kActionInsert);
  }
  CAdditionalActionInitializer().Initialize(ZUtils::CommandLineArguments());
  const struct {
    TypeIdentifierT type;
    const char* replacement;
  } rows[] = {{10160, "CTimeDistributionAddDistributionAction"}, {10210, "COccupancyDistributionAddDistributionAction"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    const CActionSet* set = manager.GetActionsForType(row.type);
    // Four actions with the new class at index 1 rule out that it was appended beside the old one.
    // It is also an ASSERT because the next lines index into the set.
    ASSERT_EQ(set->GetActions().size(), 4u);
    EXPECT_EQ(set->GetActions()[1]->GetClassName(), row.replacement);
    // Looking up by action type and by position must give the same object, so a caller asking for
    // the insert action gets the replacement.
    EXPECT_EQ(set->GetAction(kActionInsert), set->GetActions()[1].get());
  }
  // The evaluation graph's set holds the one action of its own.
  const CActionSet* graph = manager.GetActionsForType(10641);
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(graph->GetActions().size(), 1u);
  EXPECT_EQ(graph->GetActions()[0]->GetClassName(), "CCreateEvaluationGraphAction");
  // The action carries the number of its type as text, the same 10641 the set was asked for.
  EXPECT_EQ(graph->GetActions()[0]->GetArguments(), std::vector<std::string>{"10641"});
}

TEST(AdditionalActions, ResetLabelsGoToTypesWithActionsAndAlwaysToTravelTimeMeasurements) {
  ActionsScope scope;
  CActionManager& manager = CActionManager::GetActionManager();
  // Drops the standard sets the scope has just built. With them in place, more types than the link
  // would have actions, and the exact set of labels expected below would no longer hold.
  manager.Reset();
  // Only links have an action set; the travel-time measurement gets one all the same.
  manager.RegisterStandardActionSet(kNetObjectTypeLink);
  CNetwork network;
  CAdditionalActionInitializer().RegisterResetLabelActions(network);
  // A set, so the order of registration does not matter here and a repeated label would not be
  // noticed; the class name is still checked for each registration.
  std::set<std::string> labelled;
  for (const ActionRegistration& r : manager.GetRegistrations()) {
    EXPECT_EQ(r.className, "CResetLabelAction");
    labelled.insert(r.arguments.at(0));
  }
  // The link is labelled because it has an action set, the travel time measurement although it had
  // none. The check after this one shows that its set now exists.
  EXPECT_EQ(labelled, (std::set<std::string>{"CLink", "CVehicleTravelTimeMeasurement"}));
  EXPECT_NE(manager.GetActionsForType(kNetObjectTypeVehicleTravelTimeMeasurement), nullptr);
}

TEST(AdditionalActions, TheNetworkEditorTypeDispatchKnowsItsValuesAndRejectsOthers) {
  int withClass = 0;
  int without = 0;
  for (const TypeIdentifierT value : NetEditorObjectTypes()) {
    // Stays false when the dispatch returns without calling the visitor, which is how a listed
    // value without a class shows itself. Such a value must not throw: an exception here would
    // fail the test.
    bool visited = false;
    VisitNetEditorObjectType(value, [&](std::string_view, TypeIdentifierT type) {
      visited = true;
      EXPECT_EQ(type, value);
    });
    (visited ? withClass : without) += 1;
  }
  // Together 54 listed values. Adding a type to the list, or giving one a class, changes these
  // numbers.
  EXPECT_EQ(withClass, 30);
  EXPECT_EQ(without, 24);
  try {
    VisitNetEditorObjectType(10720, [](std::string_view, TypeIdentifierT) {});
    // Reached only when the call returns normally, so a dispatch that silently accepts an unlisted
    // value fails the test.
    ADD_FAILURE() << "the lane is no type of the network editor";
  } catch (const COrvaneCriticalException& error) {
    EXPECT_EQ(error.GetSource(), "NetEditorObjectType");
    // Both the source name and the line number carried by the exception are compared exactly, so
    // changing either one in the dispatch means changing it here.
    EXPECT_EQ(error.GetLine(), 152u);
  }
}

}  // namespace
}  // namespace zolvan::gui
