#pragma once
// The dialog helpers: one per network-object and layout-parameter type,
// registered with the dialog library (RegisterDialogHelper) while the
// program's globals are initialised, under the type's key, in one fixed
// order. Through its helper the library learns the type's capability mask
// and inserts or edits an object of the type: a network-object helper hands
// the call on to EditObject<T> unchanged; a layout-parameter helper refuses
// every edit.
//
// The mask bits mean something to the library's list windows and dialogs
// only; the program supplies the values and reads none of them.

#include "gui/edit_object.h"
#include "platform/ui/dialog_helper_registry.h"

#include <cstdint>
#include <string>

class CLayout;

// Layout parameters are not edited through these dialogs: their EditObject
// refuses (false) and leaves `object` as it is.
template <class T>
bool EditObject(CLayout&, const CNetObjectRef&, T*&, bool) {
  return false;
}

namespace zolvan::gui {

enum class HelperKind {
  NetModel,         // edited through EditObject<T>
  NotModelled,      // a type the network model holds no objects of: refuses
  LayoutParameter,  // refuses every edit
};

template <class T, uint32_t kMask, HelperKind kKind>
class EditDialogHelper final : public INetObjectRelatedListUtils<T> {
 public:
  uint32_t GetCapabilityMask() const override { return kMask; }

  bool Edit(CNetwork& network, const CNetObjectRef& ref, T*& object, bool insert) override {
    if constexpr (kKind == HelperKind::LayoutParameter) {
      return false;
    } else {
      return EditObject<T>(network, ref, object, insert);
    }
  }

  int32_t GetEditedTypeNumber() const override {
    if constexpr (kKind == HelperKind::NetModel) return T::kTypeIdentifier;
    return 0;
  }

  bool EditNetObject(CNetwork& network, const CNetObjectRef& ref, CNetObjectBase*& object, bool insert) override {
    if constexpr (kKind == HelperKind::NetModel) {
      if (object != nullptr && object->GetTypeNumber() != T::kTypeIdentifier) return false;
      T* typed = static_cast<T*>(object);
      const bool kept = Edit(network, ref, typed, insert);
      object = typed;
      return kept;
    } else {
      return false;
    }
  }
};

// The number of helpers the program registers.
inline constexpr int kDialogHelperCount = 166;

enum class HelperEditOutcome {
  Kept,      // the transaction was committed
  NotKept,   // refused, cancelled or taken back
  NoHelper,  // no helper edits objects of that type
};

// Inserts (object null or insert set) or edits `object` of type
// `typeNumber` through the registered helper of the type, as the library's
// list windows do. `object` holds the kept object afterwards, or null. An
// object owned by another is inserted into the owner `ref` names.
HelperEditOutcome EditThroughDialogHelper(CNetwork& network, int32_t typeNumber, CNetObjectBase*& object,
                                          bool insert, const CNetObjectRef& ref = CNetObjectRef::GetInvalidRef());

// Why no dialog edits objects of the type called `name` ("storyboard",
// "CEdge", "vehicleGraphicParameters"): the reason of a helper that refuses
// every edit. Empty for a type whose helper edits and for unknown names.
std::string RefusedTypeReason(const std::string& name);

}  // namespace zolvan::gui
