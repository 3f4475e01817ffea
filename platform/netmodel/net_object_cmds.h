#pragma once
// The undoable commands of the network model: insert and remove a keyed
// object, change one attribute of an object. Made by CNetworkBase
// (InsertObject, RemoveObject, SetAttValue); declared here for code that
// builds several of them into one transaction.

#include "platform/attrbase/attribute_if.h"
#include "platform/netfoundation/cmd_object.h"
#include "platform/netmodel/net_object_base.h"

#include <cstdint>
#include <memory>
#include <string>

class CNetworkBase;

class CNetObjectInsertCmd : public CCmdObject {
 public:
  CNetObjectInsertCmd(CNetworkBase& network, std::unique_ptr<CKeyedNetObject> object);
  bool IsInsertCmd() const override { return true; }
  bool IsOneObjectCmd() const override { return true; }
  std::string GetDescription() const override;
  bool Check(ICommandHandler&) override;
  bool Do(ICommandHandler&) override;
  void Undo() override;
  void* GetNetObject(std::size_t i) const override { return i == 0 ? object_ : nullptr; }
  std::size_t GetNetObjectCount() const override { return 1; }

 private:
  CNetworkBase& network_;
  std::unique_ptr<CKeyedNetObject> owned_;  // held while not in the network
  CKeyedNetObject* object_;
  int32_t type_;
  uint32_t key_;
};

class CNetObjectRemoveCmd : public CCmdObject {
 public:
  CNetObjectRemoveCmd(CNetworkBase& network, CKeyedNetObject& object);
  bool IsRemoveCmd() const override { return true; }
  bool IsOneObjectCmd() const override { return true; }
  std::string GetDescription() const override;
  // Refuses an object that is gone or that other objects refer to.
  bool Check(ICommandHandler&) override;
  bool Do(ICommandHandler&) override;
  void Undo() override;
  void* GetNetObject(std::size_t i) const override { return i == 0 ? object_ : nullptr; }
  std::size_t GetNetObjectCount() const override { return 1; }
  const std::vector<std::string>& GetBlockers() const { return blockers_; }

 private:
  CNetworkBase& network_;
  std::unique_ptr<CKeyedNetObject> owned_;
  CKeyedNetObject* object_;
  int32_t type_;
  uint32_t key_;
  std::vector<std::string> blockers_;
};

// Sets one attribute of one object to a value already converted to the
// attribute's type (CAttributeDesc::convert); undo restores the old value.
class CAttrChangeCmd : public CCmdObject {
 public:
  CAttrChangeCmd(CNetworkBase& network, CAttrObject& object, const CAttributeDesc& attr, CDynAny newValue);
  bool IsOneAttrCmd() const override { return true; }
  bool IsUpdateCmd() const override { return true; }
  std::string GetDescription() const override;
  bool Do(ICommandHandler&) override;
  void Undo() override;
  void* GetNetObject(std::size_t i) const override { return i == 0 ? &object_ : nullptr; }
  std::size_t GetNetObjectCount() const override { return 1; }

 private:
  CNetworkBase& network_;
  CAttrObject& object_;
  const CAttributeDesc& attr_;
  CDynAny new_;
  CDynAny old_;
};
