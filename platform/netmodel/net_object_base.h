#pragma once
// The bases of the network model's objects.
// CAttrObject: anything with an attribute table (the network's settings
// objects, points, network objects). CNetObjectBase: a network object with a
// type number, a combined key, its network and the run-time record the
// simulation attaches (SetSimData). CKeyedNetObject: a network object keyed
// by its number ("no", from 1), kept in a manager.

#include "platform/attrbase/attribute_if.h"
#include "platform/netmodel/net_object_key.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CNetworkBase;

// In the body of a network-object class: its type number and attribute
// interface (define the table with ZOLVAN_DEFINE_ATTR_TABLE).
#define ZOLVAN_NET_OBJECT_CLASS(Class, TypeNumber)                              \
 public:                                                                       \
  static constexpr int32_t kTypeIdentifier = TypeNumber;                       \
  static const CAttributeIF<Class>& GetAttrIF();                                \
  const CAttributeIFBase& GetAttrIFBase() const override { return GetAttrIF(); } \
  int32_t GetTypeNumber() const override { return kTypeIdentifier; }

class CAttrObject {
 public:
  virtual ~CAttrObject() = default;
  virtual const CAttributeIFBase& GetAttrIFBase() const = 0;

  // The attribute's value; CannotConvertException for an unknown name.
  CDynAny AttValue(std::string_view name) const;
  // The attribute's value as text (numbers read back exactly).
  std::string AttValueText(std::string_view name) const;
  // Sets directly, without a command: for building objects before they are
  // inserted. Changes of inserted objects go through
  // CNetworkBase::SetAttValue so that they can be undone.
  void SetAttValueDirect(std::string_view name, const CDynAny& value);
};

class CNetObjectBase : public CAttrObject {
 public:
  virtual int32_t GetTypeNumber() const = 0;
  virtual CNetObjectKey GetCombinedKey() const = 0;
  // "12" or "3-2": the key as the user sees it.
  std::string GetKeyString() const { return GetCombinedKey().ToString(); }

  // Problems that make the object unusable, as (attribute, explanation);
  // checked after a network file is read, once references are resolved.
  virtual std::vector<std::pair<std::string, std::string>> CheckConsistency() const { return {}; }

  CNetworkBase* GetNetwork() const { return network_; }
  void SetNetwork(CNetworkBase* network) { network_ = network; }

  // The run-time record of the current run (null outside a run); owned by
  // the simulation, which attaches and clears it.
  void* GetSimData() const { return simData_; }
  void SetSimData(void* simData) { simData_ = simData; }
  template <class S>
  S* GetSimDataAs() const {
    return static_cast<S*>(simData_);
  }

 private:
  CNetworkBase* network_ = nullptr;
  void* simData_ = nullptr;
};

class CKeyedNetObject : public CNetObjectBase {
 public:
  uint32_t GetNo() const { return no; }
  CNetObjectKey GetCombinedKey() const override { return CNetObjectKey(GetTypeNumber(), {no}); }

  // The object's number; an attribute ("no") of every keyed class, set on
  // creation and never changed by an attribute command.
  uint32_t no = 0;
};
