#include "gui/editable_objects.h"

#include "platform/attrbase/attribute_if.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_manager.h"
#include "platform/netmodel/network.h"
#include "platform/ui/dialog_helper_registry.h"
#include "platform/zutils/text_conversion.h"

#include <cctype>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>

namespace zolvan::gui {
namespace {

bool namesType(const CAttributeIFBase& attrIF, const std::string& name) {
  const std::string& typeName = attrIF.GetTypeName();
  return typeName == name || (typeName.size() > 1 && std::string_view(typeName).substr(1) == name) ||
         attrIF.GetElementName() == name;
}

// Calls `f` for every collection of owned network objects below `attrIF`,
// at any depth, until it answers true; true when one did.
bool anyOwnedCollection(const CAttributeIFBase& attrIF, const std::function<bool(const CAttributeIFBase&)>& f) {
  for (const CChildCollectionDesc& collection : attrIF.GetChildren()) {
    const CAttributeIFBase& item = collection.itemIF();
    if (item.GetTypeNumber() == 0) continue;  // parts without a key of their own
    if (f(item) || anyOwnedCollection(item, f)) return true;
  }
  return false;
}

// Walks the objects owned by `owner`, at any depth, until `f` answers true.
bool anyOwnedObject(const CAttrObject& owner, const std::function<bool(CNetObjectBase&)>& f) {
  for (const CChildCollectionDesc& collection : owner.GetAttrIFBase().GetChildren()) {
    if (collection.itemIF().GetTypeNumber() == 0) continue;
    const std::size_t count = collection.count(&owner);
    for (std::size_t i = 0; i < count; ++i) {
      auto* item = static_cast<CAttrObject*>(const_cast<void*>(collection.cat(&owner, i)));
      auto* object = dynamic_cast<CNetObjectBase*>(item);
      if (object && f(*object)) return true;
      if (anyOwnedObject(*item, f)) return true;
    }
  }
  return false;
}

std::optional<uint32_t> positiveNumber(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

}  // namespace

std::wstring DialogHelperKey(const std::string& name) {
  std::string key = name.size() > 1 && name[0] == 'C' && std::isupper(static_cast<unsigned char>(name[1]))
                        ? name.substr(1)
                        : name;
  if (key.empty()) return {};
  key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  return ZUtils::Utf8ToWide(key);
}

int32_t EditableTypeNumber(const CNetwork& network, const std::string& name) {
  for (const auto& manager : network.GetManagers())
    if (namesType(manager->GetAttrIF(), name)) return manager->GetTypeNumber();
  int32_t found = 0;
  for (const auto& manager : network.GetManagers())
    if (anyOwnedCollection(manager->GetAttrIF(), [&](const CAttributeIFBase& item) {
          if (!namesType(item, name)) return false;
          found = item.GetTypeNumber();
          return true;
        }))
      break;
  if (found != 0) return found;
  // The name of a type the model keeps under a class of another name, as its
  // dialog helper knows it ("vehicleCompositionRelativeFlow", "PTLineStop").
  const std::wstring key = DialogHelperKey(name);
  if (key.empty()) return 0;
  const INetObjectRelatedListUtilsBase* helper = FindDialogHelper(key);
  const int32_t edited = helper ? helper->GetEditedTypeNumber() : 0;
  // Only a type the network holds objects of, keyed or owned.
  if (edited != 0 && (IsKeyedType(network, edited) || OwnerTypeOf(network, edited) != nullptr)) return edited;
  return 0;
}

bool IsKeyedType(const CNetwork& network, int32_t typeNumber) { return network.FindManager(typeNumber) != nullptr; }

CNetObjectBase* FindEditableObject(const CNetwork& network, int32_t typeNumber, const std::string& key) {
  if (IsKeyedType(network, typeNumber)) {
    const std::optional<uint32_t> number = positiveNumber(key);
    return number ? network.FindObject(typeNumber, *number) : nullptr;
  }
  const std::size_t dash = key.find('-');
  if (dash == std::string::npos) return nullptr;
  const std::optional<uint32_t> ownerNumber = positiveNumber(std::string_view(key).substr(0, dash));
  if (!ownerNumber) return nullptr;
  CNetObjectBase* found = nullptr;
  // The first part of an owned object's key is the number of its keyed
  // owner at the top; only the owners of that number are searched.
  for (const auto& manager : network.GetManagers()) {
    if (!anyOwnedCollection(manager->GetAttrIF(),
                            [&](const CAttributeIFBase& item) { return item.GetTypeNumber() == typeNumber; }))
      continue;
    const CKeyedNetObject* owner = manager->FindBase(*ownerNumber);
    if (owner && anyOwnedObject(*owner, [&](CNetObjectBase& object) {
          if (object.GetTypeNumber() != typeNumber || object.GetKeyString() != key) return false;
          found = &object;
          return true;
        }))
      return found;
  }
  return nullptr;
}

namespace {
// The interface below `attrIF`, itself included, that holds a list of
// objects of `typeNumber`.
const CAttributeIFBase* holderOf(const CAttributeIFBase& attrIF, int32_t typeNumber) {
  for (const CChildCollectionDesc& collection : attrIF.GetChildren()) {
    const CAttributeIFBase& item = collection.itemIF();
    if (item.GetTypeNumber() == 0) continue;
    if (item.GetTypeNumber() == typeNumber) return &attrIF;
    if (const CAttributeIFBase* deeper = holderOf(item, typeNumber)) return deeper;
  }
  return nullptr;
}
}  // namespace

const CAttributeIFBase* OwnerTypeOf(const CNetwork& network, int32_t typeNumber) {
  if (IsKeyedType(network, typeNumber)) return nullptr;
  for (const auto& manager : network.GetManagers())
    if (const CAttributeIFBase* holder = holderOf(manager->GetAttrIF(), typeNumber)) return holder;
  return nullptr;
}

CNetObjectBase* FindOwnerFor(const CNetwork& network, int32_t typeNumber, const std::string& ownerKey) {
  const CAttributeIFBase* owner = OwnerTypeOf(network, typeNumber);
  return owner ? FindEditableObject(network, owner->GetTypeNumber(), ownerKey) : nullptr;
}

}  // namespace zolvan::gui
