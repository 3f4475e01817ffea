#pragma once
// EditObject<T>: inserting a new network object of type T, or editing one,
// through the type's edit dialog inside one undoable transaction on the
// network's command processor. Whatever happens to the object (its creation,
// the dialog's changes, the list window that may follow) is kept as one undo
// step or taken back as a whole.
//
// The transaction is named "Insert %s" (the type's name) for an insert and
// "Edit %s %s" (name and key) for an edit; an insert that is kept is renamed
// "Insert %s %s" with the new object's key as it stands after the dialog.
//
// After a creation the user's preference decides what follows
// (GuiSettings::GetAfterObjectCreationAction):
//   0  the edit dialog; OK keeps, "OK and list" opens the list and keeps,
//      anything else takes the creation back;
//   1  the list window of the new object, then keep;
//   2  nothing, keep (also any value not listed here);
//   3  the edit dialog; OK or "OK and list" keep (no list), else take back.
// Static 3D models, and the type numbered 10600, always take 0.
//
// Returns true exactly when the transaction was committed; `object` then
// holds the kept object, after a failed insert null, after a rejected edit
// the object as passed (its changes taken back). Exceptions pass through
// after the transaction was taken back.

#include "services/gui_settings.h"
#include "core/message.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/create_new.h"
#include "platform/netmodel/net_object_ref.h"
#include "platform/netmodel/network.h"
#include "platform/ui/edit_dialogs.h"
#include "platform/zutils/text_conversion.h"

#include <cstdint>
#include <string>

// The creation for types the network model cannot create: makes nothing.
// Overload resolution prefers the network model's own CreateNew where it
// has one.
template <class T>
T* CreateNew(CNetwork&, const CNetObjectRef&, T*, unsigned int) {
  return nullptr;
}

namespace zolvan::gui {

inline constexpr int32_t kStatic3DModelTypeIndex = 11660;
inline constexpr int32_t kAlwaysDialogTypeIndex = 10600;

inline constexpr int kAfterCreationDialogAndList = 0;
inline constexpr int kAfterCreationList = 1;
inline constexpr int kAfterCreationNothing = 2;
inline constexpr int kAfterCreationDialogOnly = 3;

// The name the user knows a type by, from its class name: "CLink" gives
// "link", "CVehicleRoutingDecisionStatic" "vehicle routing decision
// static"; runs of capitals stay ("CPTStop": "PT stop"), an interface's I
// and a closing "Base" go ("IPTLineStop": "PT line stop").
std::wstring TypeDisplayName(const std::string& className);

// The after-creation action of a type: the user's preference, or 0 for the
// types that always show their dialog.
GuiSettings::AfterObjectCreationActions AfterCreationActionFor(int32_t typeIndex);

template <class T>
std::wstring TypeDisplayNameOf(CNetwork&, const T*) {
  return TypeDisplayName(T::GetAttrIF().GetTypeName());
}

template <class T>
std::wstring ExternalKeyString(const T& object) {
  return ZUtils::Utf8ToWide(object.GetCombinedKey().ToString());
}

}  // namespace zolvan::gui

template <class T>
bool EditObject(CNetwork& network, const CNetObjectRef& ref, T*& object, bool insert) {
  using namespace zolvan::gui;
  const bool inserting = insert || object == nullptr;
  CCommandProcessor& processor = network.GetCommandProcessor();
  const std::wstring typeName = TypeDisplayNameOf<T>(network, object);
  const std::wstring name =
      inserting ? ZMessaging::Message1<std::wstring>(true, L"Insert %s", typeName).Get()
                : ZMessaging::Message2<std::wstring, std::wstring>(true, L"Edit %s %s", typeName,
                                                                    ExternalKeyString(*object))
                      .Get();
  CScopedTransactionFamily transaction(processor, ZUtils::WideToUtf8(name));
  T* current = object;
  if (!inserting) {
    if (!ZUI::IsEditDialogAccepted(ZUI::ShowEditDialog(network, *current, typeName))) return false;
  } else {
    object = nullptr;
    current = CreateNew(network, ref, current, 0u);
    if (current == nullptr) return false;
    const GuiSettings::AfterObjectCreationActions action = AfterCreationActionFor(T::kTypeIdentifier);
    auto showList = [&] { ZUI::ShowListForObjectAfterCreation(network, T::kTypeIdentifier, current); };
    if (action == kAfterCreationDialogAndList || action == kAfterCreationDialogOnly) {
      const ZUI::EditDialogResult result = ZUI::ShowEditDialog(network, *current, typeName);
      if (!ZUI::IsEditDialogAccepted(result)) return false;
      if (action == kAfterCreationDialogAndList && result == ZUI::kEditDialogOkShowList) showList();
    } else if (action == kAfterCreationList) {
      showList();
    }
    // Judged with the dialog's values in, not on the defaults alone.
    if (!CheckCreatedObject(*current)) return false;
    const std::wstring finalName = ZMessaging::Message2<std::wstring, std::wstring>(
                                       true, L"Insert %s %s", TypeDisplayNameOf<T>(network, current),
                                       ExternalKeyString(*current))
                                       .Get();
    transaction.Rename(ZUtils::WideToUtf8(finalName));
  }
  transaction.Commit();
  object = current;
  return true;
}
