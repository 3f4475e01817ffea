#pragma once
// NetworkAux: what the command, iterator and dispatch templates ask of an
// object type T: its event group, the key text of an object, whether an
// attribute may be edited, whether an object is active. One generic answer
// serves every type of this network model; a type that has an activity of its
// own says so with a member IsActive().

#include "platform/attrbase/attribute_if.h"
#include "platform/attrbase/type_index.h"
#include "platform/netmodel/net_object_base.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace NetworkAux {

// Listeners of changes to objects of T are grouped by the type's index
// (the network-object type number for network objects).
template <class T>
int32_t GetEventGroupId() {
  return InternalGetTypeIndex<T>();
}

// The key of the object as the user sees it ("12", "3-2"); empty for the
// settings objects of a network, which have no key.
template <class T>
std::string GetExternalKeyString(const T& object) {
  if constexpr (std::is_base_of_v<CNetObjectBase, T>)
    return object.GetKeyString();
  else
    return {};
}

// A bound attribute may be changed by a command unless it is the key.
template <class T>
bool IsEditable(const T& /*object*/, const CBoundAttrBase& attr) {
  return attr.IsValid() && !attr.GetDesc().readOnly;
}

template <class T>
const CAttributeIFBase& GetAttrIFBase(const T& object) {
  return object.GetAttrIFBase();
}

// No attribute of this model needs a check before the regular check of a
// change command.
template <class T, class Cmd>
bool ChangeAttrCmdNeedsPreCheck(const Cmd& /*cmd*/) {
  return false;
}

// Every attribute change marks the network file as modified.
inline bool AttrChangeCountsAsNetObjectChange(int32_t /*objectType*/) { return true; }

template <class T>
bool IsActive(const T* object) {
  if constexpr (requires { object->IsActive(); })
    return object && object->IsActive();
  else
    return object != nullptr;
}

}  // namespace NetworkAux
