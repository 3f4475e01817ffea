/*
 * Reads and writes attributes by name: each call binds the name in the object's attribute
 * interface, then applies it to the object.
 */
#include "platform/netmodel/net_object_base.h"

CDynAny CAttrObject::AttValue(std::string_view name) const { return GetAttrIFBase().Bind(name).GetValue(this); }

std::string CAttrObject::AttValueText(std::string_view name) const { return GetAttrIFBase().Bind(name).GetText(this); }

void CAttrObject::SetAttValueDirect(std::string_view name, const CDynAny& value) {
  GetAttrIFBase().Bind(name).SetValue(this, value);
}
