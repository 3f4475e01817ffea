// Inserting and editing one network object through its edit dialog inside
// one undoable transaction, and the helpers through which the dialog
// library reaches it.
#include "gui/edit_dialog_helpers.h"
#include "gui/edit_object.h"

#include "platform/netmodel/conflict_area.h"
#include "platform/netmodel/distributions.h"
#include "platform/netmodel/driving_behavior.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/parking_lot.h"
#include "platform/netmodel/pedestrian.h"
#include "platform/netmodel/pedestrian_input.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/vehicle.h"
#include "platform/netmodel/vehicle_input.h"
#include "platform/netmodel/vehicle_route_closure.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/ui/dialog_helper_registry.h"
#include "platform/ui/edit_dialogs.h"
#include "tests/gui/gui_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace zolvan::gui {
namespace {

using testing::WindowScope;

// Plays every edit dialog with a fixed result, optionally changing the
// object's name first, and counts the dialogs.
class DialogPlayerScope {
 public:
  explicit DialogPlayerScope(ZUI::EditDialogResult result, std::string newName = {})
      : previous_(ZUI::SetEditDialogPlayer([this, result, newName](CNetwork& network, CNetObjectBase& object) {
          ++dialogs;
          if (!newName.empty()) network.SetAttValue(object, "name", std::string_view(newName));
          return result;
        })) {}
  ~DialogPlayerScope() { ZUI::SetEditDialogPlayer(std::move(previous_)); }
  int dialogs = 0;

 private:
  ZUI::EditDialogPlayer previous_;
};

struct ActionScope {
  explicit ActionScope(int action) : previous(GuiSettings::GetAfterObjectCreationAction()) {
    GuiSettings::SetAfterObjectCreationAction(action);
  }
  ~ActionScope() { GuiSettings::SetAfterObjectCreationAction(previous); }
  int previous;
};

std::size_t listWindowsAfterCreation() {
  std::size_t n = 0;
  for (const ZUI::UiRequest& request : testing::Requests(ZUI::RequestKind::ListWindow))
    if (request.detail == L"after creation") ++n;
  return n;
}

TEST(EditObject, InsertFollowsTheAfterCreationActionAndIsOneUndoStep) {
  struct Row {
    const char* why;
    int action;
    ZUI::EditDialogResult dialogResult;
    bool kept;
    int dialogs;
    std::size_t lists;
  };
  const Row rows[] = {
      {"0, OK: the dialog, then keep", 0, ZUI::kEditDialogOk, true, 1, 0},
      {"0, OK and list: the list opens too", 0, ZUI::kEditDialogOkShowList, true, 1, 1},
      {"0, cancelled: the creation is taken back", 0, ZUI::kEditDialogCancel, false, 1, 0},
      {"1: the list only", 1, ZUI::kEditDialogCancel, true, 0, 1},
      {"2: neither dialog nor list", 2, ZUI::kEditDialogCancel, true, 0, 0},
      {"3, OK and list: kept without the list", 3, ZUI::kEditDialogOkShowList, true, 1, 0},
      {"3, cancelled: taken back", 3, 7, false, 1, 0},
      {"an unknown action reads as 2", 4, ZUI::kEditDialogCancel, true, 0, 0},
      {"a negative action reads as 2", -1, ZUI::kEditDialogCancel, true, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    WindowScope scope;
    CNetwork& network = scope.Network();
    ActionScope action(row.action);
    DialogPlayerScope player(row.dialogResult, "Urban");
    CDrivingBehavior* behavior = nullptr;
    const std::size_t undoSteps = network.GetCommandProcessor().GetUndoCount();
    const bool kept = EditObject(network, CNetObjectRef::GetInvalidRef(), behavior, false);
    EXPECT_EQ(kept, row.kept);
    EXPECT_EQ(player.dialogs, row.dialogs);
    EXPECT_EQ(listWindowsAfterCreation(), row.lists);
    EXPECT_EQ(network.GetDrivingBehaviorManager().Size(), row.kept ? 1u : 0u);
    if (row.kept) {
      ASSERT_NE(behavior, nullptr);
      EXPECT_EQ(behavior, network.GetDrivingBehaviorManager().GetNoThrow(1));
      EXPECT_EQ(behavior->name, row.dialogs ? "Urban" : "");
      EXPECT_EQ(network.GetCommandProcessor().GetUndoCount(), undoSteps + 1);
      EXPECT_EQ(network.GetCommandProcessor().GetNextUndoCmdName(), "Insert driving behavior 1");
      // Undo takes the whole insert back, the dialog's change included.
      network.GetCommandProcessor().Undo();
      EXPECT_EQ(network.GetDrivingBehaviorManager().Size(), 0u);
    } else {
      EXPECT_EQ(behavior, nullptr);
      EXPECT_EQ(network.GetCommandProcessor().GetUndoCount(), undoSteps);
    }
  }
}

TEST(EditObject, EditKeepsOrTakesBackTheDialogsChangesUnderItsFirstName) {
  for (ZUI::EditDialogResult result : {ZUI::kEditDialogOk, ZUI::kEditDialogOkShowList, ZUI::kEditDialogCancel}) {
    SCOPED_TRACE(result);
    WindowScope scope;
    CNetwork& network = scope.Network();
    CDrivingBehavior* behavior = nullptr;
    {
      ActionScope action(kAfterCreationNothing);
      ASSERT_TRUE(EditObject(network, CNetObjectRef::GetInvalidRef(), behavior, false));
    }
    CDrivingBehavior* const inserted = behavior;
    DialogPlayerScope player(result, "Motorway");
    const bool kept = EditObject(network, CNetObjectRef::GetInvalidRef(), behavior, false);
    EXPECT_EQ(kept, result != ZUI::kEditDialogCancel);
    EXPECT_EQ(behavior, inserted);
    EXPECT_EQ(player.dialogs, 1);
    EXPECT_EQ(listWindowsAfterCreation(), 0u);  // an edit never opens the list
    EXPECT_EQ(inserted->name, kept ? "Motorway" : "");
    EXPECT_EQ(network.GetCommandProcessor().GetNextUndoCmdName(),
              kept ? "Edit driving behavior 1" : "Insert driving behavior 1");
  }
}

TEST(EditObject, ForcedInsertClearsThePointerAndEditOnlyTypesInsertNothing) {
  WindowScope scope;
  CNetwork& network = scope.Network();
  DialogPlayerScope player(ZUI::kEditDialogCancel);
  CDrivingBehavior* behavior = nullptr;
  {
    ActionScope action(kAfterCreationNothing);
    ASSERT_TRUE(EditObject(network, CNetObjectRef::GetInvalidRef(), behavior, false));
  }
  // A forced insert with an object given: a new object, and after the cancel
  // the pointer stays null rather than going back to the object passed.
  CDrivingBehavior* passed = behavior;
  EXPECT_FALSE(EditObject(network, CNetObjectRef::GetInvalidRef(), passed, true));
  EXPECT_EQ(passed, nullptr);
  EXPECT_EQ(network.GetDrivingBehaviorManager().Size(), 1u);

  // The network model cannot create time distributions: no dialog, nothing
  // to undo, the pointer null even though one was passed.
  const std::size_t undoSteps = network.GetCommandProcessor().GetUndoCount();
  const int dialogsBefore = player.dialogs;
  auto distribution = network.GetManager<CTimeDistribution>().New(1);
  CTimeDistribution* given = distribution.get();
  EXPECT_FALSE(EditObject(network, CNetObjectRef::GetInvalidRef(), given, true));
  EXPECT_EQ(given, nullptr);
  EXPECT_EQ(player.dialogs, dialogsBefore);
  EXPECT_EQ(network.GetCommandProcessor().GetUndoCount(), undoSteps);
  EXPECT_EQ(network.GetManager<CTimeDistribution>().Size(), 0u);
}

TEST(EditObject, Static3DModelsAndType10600AlwaysShowTheirDialog) {
  ActionScope action(kAfterCreationList);
  EXPECT_EQ(AfterCreationActionFor(kStatic3DModelTypeIndex), kAfterCreationDialogAndList);
  EXPECT_EQ(AfterCreationActionFor(kAlwaysDialogTypeIndex), kAfterCreationDialogAndList);
  EXPECT_EQ(AfterCreationActionFor(CDrivingBehavior::kTypeIdentifier), kAfterCreationList);
}

TEST(EditObject, TypeNamesReadAsWords) {
  EXPECT_EQ(TypeDisplayName("CLink"), L"link");
  EXPECT_EQ(TypeDisplayName("CVehicleRoutingDecisionStatic"), L"vehicle routing decision static");
  EXPECT_EQ(TypeDisplayName("CPTStop"), L"PT stop");
  // The network model's interface and base classes read as the type.
  EXPECT_EQ(TypeDisplayName("IPTLineStop"), L"PT line stop");
  EXPECT_EQ(TypeDisplayName("CPedestrianBase"), L"pedestrian");
}

// The capability masks of the dialog library's table, by mask: how many
// helpers carry it.
TEST(DialogHelpers, AllAreRegisteredOnceInTableOrderWithTheirMasks) {
  const std::vector<DialogHelperRegistration>& all = GetDialogHelperRegistrations();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kDialogHelperCount));
  EXPECT_EQ(all.front().typeName, L"AlternativePathSearch");
  EXPECT_EQ(all[130].typeName, L"Zone");  // the last network type of the first group
  EXPECT_EQ(all[131].typeName, L"AttributeListLayoutParameters");
  EXPECT_EQ(all.back().typeName, L"VehicleTravelTimeMeasurementGraphicParameters");
  std::set<std::wstring> names;
  std::map<uint32_t, int> byMask;
  for (const DialogHelperRegistration& r : all) {
    EXPECT_TRUE(names.insert(r.typeName).second) << ZUtils::WideToUtf8(r.typeName);
    ++byMask[r.helper->GetCapabilityMask()];
  }
  const std::map<uint32_t, int> expected = {{0, 45}, {1, 4},   {3, 23},  {4, 2},  {5, 1},  {7, 1},  {9, 23},
                                            {11, 24}, {13, 23}, {15, 15}, {47, 2}, {75, 1}, {97, 1}, {109, 1}};
  EXPECT_EQ(byMask, expected);
  struct Row {
    const wchar_t* type;
    uint32_t mask;
  };
  for (const Row& row : {Row{L"Model2D3D", 47}, Row{L"Model2D3DSegment", 47}, Row{L"PTStop", 109}, Row{L"Lane", 97},
                         Row{L"DepartureTime", 75}, Row{L"ColorSchemeElement", 3}, Row{L"SignalGroup", 0},
                         Row{L"SimulationRun", 1}, Row{L"VehicleCompositionRelativeFlow", 3}}) {
    SCOPED_TRACE(ZUtils::WideToUtf8(row.type));
    ASSERT_NE(FindDialogHelper(row.type), nullptr);
    EXPECT_EQ(FindDialogHelper(row.type)->GetCapabilityMask(), row.mask);
  }
}

// Every type the network model holds is edited through its helper, also
// where the model keeps it under another class; only the types of which it
// holds no objects are refused.
TEST(DialogHelpers, TheTypesTheModelHoldsAreEditedAndOnlyTheOthersRefused) {
  struct Row {
    const wchar_t* helper;
    int32_t edits;  // 0: refused
  };
  const Row rows[] = {
      {L"PTLineStop", IPTLineStop::kTypeIdentifier},
      {L"TimeIntervalVehVolume", CVehicleInputVolume::kTypeIdentifier},
      {L"TimeIntervalPedVolume", CPedestrianInputVolume::kTypeIdentifier},
      {L"SignalOutputConfigurationElement", CSignalOutputConfigurationElement::kTypeIdentifier},
      {L"WTTFile", CWTTConfiguration::kTypeIdentifier},
      {L"ParkingLotSelectionParameters", CParkingLotSelectionParameters::kTypeIdentifier},
      {L"VehClassDynAssignDesSpeedDistribution", CParkingLotVehClassDesSpeed::kTypeIdentifier},
      {L"VehicleRoutingDecisionClosure", CVehicleRouteClosure::kTypeIdentifier},
      {L"Vehicle", CVehicle::kTypeIdentifier},
      {L"Pedestrian", CPedestrianBase::kTypeIdentifier},
      {L"SignalMast3D", 0},
      {L"Static3DModel", 0},
      {L"Storyboard", 0},
      {L"CameraPosition", 0},
      {L"Edge", 0},
      {L"Point", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ZUtils::WideToUtf8(row.helper));
    const INetObjectRelatedListUtilsBase* helper = FindDialogHelper(row.helper);
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->GetEditedTypeNumber(), row.edits);
    if (row.edits != 0) {
      EXPECT_EQ(FindDialogHelperForType(row.edits)->GetEditedTypeNumber(), row.edits);
    }
    // A helper that edits gives no reason to refuse; one that refuses gives one.
    EXPECT_EQ(RefusedTypeReason(ZUtils::WideToUtf8(row.helper)).empty(), row.edits != 0);
  }
  std::size_t refused = 0;
  for (const DialogHelperRegistration& r : GetDialogHelperRegistrations())
    if (r.helper->GetEditedTypeNumber() == 0) ++refused;
  // The 33 layout parameters and the 25 types the network model does not hold.
  EXPECT_EQ(refused, 33u + 25u);
}

TEST(DialogHelpers, LayoutParametersRefuseAndNetworkTypesForward) {
  WindowScope scope;
  CNetwork& network = scope.Network();
  ActionScope action(kAfterCreationNothing);
  // A layout-parameter helper refuses, also for an insert, and leaves the
  // pointer as it was.
  CNetObjectBase* object = reinterpret_cast<CNetObjectBase*>(&network);
  INetObjectRelatedListUtilsBase* layoutHelper = FindDialogHelper(L"GraphicParametersBasic");
  ASSERT_NE(layoutHelper, nullptr);
  EXPECT_FALSE(layoutHelper->EditNetObject(network, CNetObjectRef::GetInvalidRef(), object, true));
  EXPECT_EQ(object, reinterpret_cast<CNetObjectBase*>(&network));
  EXPECT_EQ(layoutHelper->GetEditedTypeNumber(), 0);
  // The signal group's helper has mask 0 and still forwards.
  EXPECT_EQ(FindDialogHelper(L"SignalGroup")->GetEditedTypeNumber(), CSignalGroup::kTypeIdentifier);
  // Through the helper of driving behaviours, as the list windows insert.
  CNetObjectBase* behavior = nullptr;
  EXPECT_EQ(EditThroughDialogHelper(network, CDrivingBehavior::kTypeIdentifier, behavior, true),
            HelperEditOutcome::Kept);
  ASSERT_NE(behavior, nullptr);
  EXPECT_EQ(behavior, network.GetDrivingBehaviorManager().GetNoThrow(1));
  // A link cannot be made from its defaults: nothing is kept.
  CNetObjectBase* link = nullptr;
  EXPECT_EQ(EditThroughDialogHelper(network, CLink::kTypeIdentifier, link, true), HelperEditOutcome::NotKept);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(network.GetLinkManager().Size(), 0u);
  // A type without a helper is told apart from a refusal.
  CNetObjectBase* none = nullptr;
  EXPECT_EQ(EditThroughDialogHelper(network, 424242, none, true), HelperEditOutcome::NoHelper);
  // An object of another type than the helper's is refused untouched.
  CNetObjectBase* wrong = behavior;
  EXPECT_EQ(EditThroughDialogHelper(network, CLink::kTypeIdentifier, wrong, false),
            HelperEditOutcome::NotKept);
  EXPECT_EQ(network.GetCommandProcessor().GetUndoCount(), 1u);
}

}  // namespace
}  // namespace zolvan::gui
