/*
 * Compares two dynamic values, first by value code and then by content, trying each supported type
 * in turn. Two empty values are equal.
 */
#include "platform/attrbase/dyn_any.h"

#include "platform/netmodel/net_object_key.h"

bool operator==(const CDynAny& a, const CDynAny& b) {
  if (a.code_ != b.code_) return false;
  if (a.code_ == 0) return true;
  if (auto p = a.TryGet<bool>()) return *p == b.Get<bool>();
  if (auto p = a.TryGet<int32_t>()) return *p == b.Get<int32_t>();
  if (auto p = a.TryGet<uint32_t>()) return *p == b.Get<uint32_t>();
  if (auto p = a.TryGet<double>()) return *p == b.Get<double>();
  if (auto p = a.TryGet<std::string>()) return *p == b.Get<std::string>();
  if (auto p = a.TryGet<std::wstring>()) return *p == b.Get<std::wstring>();
  if (auto p = a.TryGet<CNetObjectKey>()) return *p == b.Get<CNetObjectKey>();
  // Pointers compare by address, not by the objects they point to.
  if (auto p = std::any_cast<void*>(&a.value_)) return *p == *std::any_cast<void*>(&b.value_);
  // Values of types not tried above compare unequal.
  return false;
}
