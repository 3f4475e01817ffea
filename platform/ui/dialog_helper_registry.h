#pragma once
// The registry of dialog helpers of the list and dialog library: one helper
// per object type, stored under the type's key. The library's list windows
// and editors look a type's helper up and ask it for the type's capability
// mask and to insert or edit one object of the type.
//
// Helpers are registered while the program's globals are initialised, before
// main; the registry therefore lives in a function-local static. It keeps
// every helper for the life of the process and never deletes one.

#include <cstdint>
#include <string>
#include <vector>

class CNetwork;
class CNetObjectBase;
class CNetObjectRef;

class INetObjectRelatedListUtilsBase {
 public:
  // The type's capability mask; the same value on every call.
  virtual uint32_t GetCapabilityMask() const = 0;
  // The network-object type number the helper edits; 0 for a type the
  // network model does not hold (layout parameters, among others).
  virtual int32_t GetEditedTypeNumber() const = 0;
  // Inserts or edits `object` (null or an object of the helper's type) the
  // way the typed Edit does; `object` holds the kept object afterwards, or
  // null. False when nothing was kept.
  virtual bool EditNetObject(CNetwork& network, const CNetObjectRef& ref, CNetObjectBase*& object, bool insert) = 0;

 protected:
  // Helpers are never deleted through this interface.
  ~INetObjectRelatedListUtilsBase() = default;
};

template <class T>
class INetObjectRelatedListUtils : public INetObjectRelatedListUtilsBase {
 public:
  virtual bool Edit(CNetwork& network, const CNetObjectRef& ref, T*& object, bool insert) = 0;

 protected:
  ~INetObjectRelatedListUtils() = default;
};

// Stores `helper` under `typeName` (the name is copied). A second
// registration under a name replaces the first in look-ups; both stay counted.
void RegisterDialogHelper(const std::wstring& typeName, INetObjectRelatedListUtilsBase* helper);

struct DialogHelperRegistration {
  std::wstring typeName;
  INetObjectRelatedListUtilsBase* helper = nullptr;
};

// Every registration in the order it happened.
const std::vector<DialogHelperRegistration>& GetDialogHelperRegistrations();
// The helper registered under `typeName`, or null.
INetObjectRelatedListUtilsBase* FindDialogHelper(const std::wstring& typeName);
// The helper that edits objects of `typeNumber`, or null.
INetObjectRelatedListUtilsBase* FindDialogHelperForType(int32_t typeNumber);
