/*
 * Maps the ids of the list commands to the object types they list and opens the window for one. A
 * single constant table feeds everything: the lookups walk it from the top, and opening a list
 * takes the row found and picks one of two window creators by its coupled flag. Nothing here
 * changes at run time, so a new list needs a new row and no further code.
 */
#include "gui/list_windows.h"

#include "platform/netmodel/network.h"
#include "platform/ui/list_window_creators.h"

#include <iterator>

namespace zolvan::gui {
namespace {

// Gives the table's last column a readable name; a row that must stay apart from the editor's
// selection says !kCoupled.
constexpr bool kCoupled = true;

// The rows are not sorted by id: 140402 stands before 140401, and eight-digit ids stand between
// six-digit ones. The lookups therefore have to scan, and a binary search would miss entries. Ids
// and type names each occur once. A repeated id would leave its later row out of reach for
// FindListWindow, and a repeated type name would do the same for FindListWindowOfType.
constexpr ListWindowEntry kListWindows[] = {
    {140101, L"CModel2D3DSegment", kCoupled},
    {140102, L"CModel2D3D", kCoupled},
    {14010301, L"CMaxAccelerationFunction", kCoupled},
    {14010302, L"CDesAccelerationFunction", kCoupled},
    {14010303, L"CMaxDecelerationFunction", kCoupled},
    {14010304, L"CDesDecelerationFunction", kCoupled},
    {14010401, L"CDesSpeedDistribution", kCoupled},
    {14010402, L"CPowerDistribution", kCoupled},
    {14010403, L"CWeightDistribution", kCoupled},
    {14010404, L"CTimeDistribution", kCoupled},
    {14010405, L"CLocationDistribution", kCoupled},
    {14010406, L"COccupancyDistribution", kCoupled},
    {14010407, L"CModel2D3DDistribution", kCoupled},
    {14010408, L"CColorDistribution", kCoupled},
    {140105, L"CVehicleType", kCoupled},
    {140106, L"CVehicleClass", kCoupled},
    {140107, L"CDrivingBehavior", kCoupled},
    {140108, L"CLinkBehaviorType", kCoupled},
    {140109, L"CPedestrianType", kCoupled},
    {140110, L"CPedestrianClass", kCoupled},
    {140111, L"CWalkingBehavior", kCoupled},
    {140112, L"CAreaBehaviorType", kCoupled},
    {140113, L"CDisplayType", kCoupled},
    {140114, L"CLevel", kCoupled},
    // Time intervals are edited per set, apart from the editor's selection.
    {140115, L"CTimeInterval", !kCoupled},
    {140201, L"CLink", kCoupled},
    {140202, L"CDesSpeedDecision", kCoupled},
    {140203, L"CReducedSpeedArea", kCoupled},
    {140204, L"CZone", kCoupled},
    {140205, L"CNode", kCoupled},
    {140206, L"CEdge", kCoupled},
    {140207, L"CPedestrianArea", kCoupled},
    {140208, L"CPedestrianObstacle", kCoupled},
    {140209, L"CPedestrianRamp", kCoupled},
    {140301, L"CConflictArea", kCoupled},
    {140302, L"CPriorityRule", kCoupled},
    {140303, L"CStopSign", kCoupled},
    {140304, L"CSignalController", kCoupled},
    {140305, L"CSignalHead", kCoupled},
    {140306, L"CTrafficSignal3D", kCoupled},
    {140307, L"CDetector", kCoupled},
    {140308, L"CSCCommunication", kCoupled},
    {140402, L"CParkingLot", kCoupled},
    {140401, L"CVehicleComposition", kCoupled},
    {140403, L"CVehicleInput", kCoupled},
    {14040401, L"CVehicleRoutingDecisionStatic", kCoupled},
    {14040402, L"CVehicleRouteStatic", kCoupled},
    {14040403, L"CVehicleRoutingDecisionPartial", kCoupled},
    {14040404, L"CVehicleRoutePartial", kCoupled},
    {14040405, L"CVehicleRoutingDecisionParking", kCoupled},
    {14040406, L"CVehicleRouteParking", kCoupled},
    {14040407, L"CVehicleRoutingDecisionManagedLanes", kCoupled},
    {14040408, L"CVehicleRouteManagedLanes", kCoupled},
    {14040409, L"CVehicleRoutingDecisionClosure", kCoupled},
    {14040410, L"CVehicleRouteClosure", kCoupled},
    {14040411, L"CVehicleRoutingDecisionDynamic", kCoupled},
    {140406, L"CTollPricingCalculationModel", kCoupled},
    {140405, L"CManagedLanesFacility", kCoupled},
    {140501, L"CPTStop", kCoupled},
    {140502, L"CPTLine", kCoupled},
    {140503, L"CVehicleRoutingDecisionPartialPT", kCoupled},
    {140504, L"CVehicleRoutePartialPT", kCoupled},
    {140601, L"CPedestrianComposition", kCoupled},
    {140602, L"CPedestrianInput", kCoupled},
    {140603, L"CPedestrianRoutingDecisionStatic", kCoupled},
    {140604, L"CPedestrianRouteStatic", kCoupled},
    {140605, L"CPedestrianRoutingDecisionPartial", kCoupled},
    {140606, L"CPedestrianRoutePartial", kCoupled},
    {140701, L"CBackgroundImage", kCoupled},
    {140702, L"CPavementMarking", kCoupled},
    {140703, L"CStatic3DModel", kCoupled},
    {140704, L"CCameraPosition", kCoupled},
    {140705, L"CStoryboard", kCoupled},
    {140706, L"CANIRecording", kCoupled},
    {140801, L"CDataCollectionPoint", kCoupled},
    {140802, L"CDataCollectionMeasurement", kCoupled},
    {140804, L"CDelayMeasurement", kCoupled},
    {140805, L"CQueueCounter", kCoupled},
    {140803, L"CVehicleTravelTimeMeasurement", kCoupled},
    {140807, L"CSection", kCoupled},
    {140806, L"CPedestrianAreaMeasurement", kCoupled},
    {140808, L"CPedestrianTravelTimeMeasurement", kCoupled},
    {140902, L"CSimulationRun", kCoupled},
    {140901, L"CNetParaEvaluationListItem", kCoupled},
    {140903, L"CVehicle", kCoupled},
    {140904, L"CDataCollectionMeasurementEvaluationListItem", kCoupled},
    {140905, L"CDelayMeasurementEvaluationListItem", kCoupled},
    {140906, L"CLinkEvalSegmentEvaluationListItem", kCoupled},
    {140907, L"CMovementEvaluationListItem", kCoupled},
    {140908, L"CPath", kCoupled},
    {140909, L"CQueueCounterEvaluationListItem", kCoupled},
    {140910, L"CVehicleTravelTimeMeasurementEvaluationListItem", kCoupled},
    {140911, L"CPedestrian", kCoupled},
    {140912, L"CPedestrianAreaEvaluationListItem", kCoupled},
    {140913, L"CPedestrianAreaMeasurementEvaluationListItem", kCoupled},
    {140914, L"CPedestrianRampEvaluationListItem", kCoupled},
    {140915, L"CPedestrianTravelTimeMeasurementEvaluationListItem", kCoupled},
};

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole program and the
// caller must not free it. For 140102 the scan passes one row and returns the second.
const ListWindowEntry* FindListWindow(int32_t id) {
  for (const ListWindowEntry& entry : kListWindows)
    if (entry.id == id) return &entry;
  return nullptr;
}

// Compares the characters of the whole name, not the pointers, and upper and lower case differ:
// "CLink" finds 140201 and is not taken for "CLinkBehaviorType".
const ListWindowEntry* FindListWindowOfType(const std::wstring& typeName) {
  for (const ListWindowEntry& entry : kListWindows)
    if (typeName == entry.typeName) return &entry;
  return nullptr;
}

bool OpenListWindow(CNetwork& network, int32_t id) {
  const ListWindowEntry* entry = FindListWindow(id);
  // An id without a row ends here, before a creator is made or the network is used.
  if (!entry) return false;
  // The creator lives for the call only; the window stays with the library.
  if (entry->coupled) {
    // The type name comes from the table, so what the creator receives is text that lives as long
    // as the program.
    CoupledListWindowCreator creator(network, entry->typeName);
    creator.Show();
  } else {
    // Only 140115, the time intervals, takes this branch, being the one row marked !kCoupled.
    ListWindowCreator creator(network, entry->typeName);
    creator.Show();
  }
  // True means that the id had a row and its creator was told to show the window; Show itself
  // reports nothing back here.
  return true;
}

// Taken from the array itself, so it follows when rows are added or removed. It counts rows, which
// equals the number of ids only while no id is repeated.
std::size_t ListWindowCount() { return std::size(kListWindows); }

}  // namespace zolvan::gui
