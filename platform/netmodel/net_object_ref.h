#pragma once
// CNetObjectRef: a reference to one network object: the object and its type
// number. Copied by value; GetInvalidRef refers to no object. References
// order by type number, then key, so sets of them iterate the same way in
// every run.

#include "platform/netmodel/net_object_base.h"

#include <cstdint>

class CNetObjectRef {
 public:
  CNetObjectRef() = default;
  explicit CNetObjectRef(CNetObjectBase* object)
      : object_(object), typeNumber_(object ? object->GetTypeNumber() : 0) {}

  static CNetObjectRef GetInvalidRef() { return CNetObjectRef(); }

  bool IsValid() const { return object_ != nullptr; }
  int32_t GetTypeNumber() const { return typeNumber_; }
  CNetObjectBase* GetObject() const { return object_; }
  // The object as T when it is one (by type number), else null.
  template <class T>
  T* Get() const {
    return object_ && typeNumber_ == T::kTypeIdentifier ? static_cast<T*>(object_) : nullptr;
  }

  friend bool operator==(const CNetObjectRef& a, const CNetObjectRef& b) { return a.object_ == b.object_; }
  friend bool operator<(const CNetObjectRef& a, const CNetObjectRef& b) {
    if (a.typeNumber_ != b.typeNumber_) return a.typeNumber_ < b.typeNumber_;
    if (!a.object_ || !b.object_) return !a.object_ && b.object_;
    return a.object_->GetCombinedKey() < b.object_->GetCombinedKey();
  }

 private:
  CNetObjectBase* object_ = nullptr;
  int32_t typeNumber_ = 0;
};
