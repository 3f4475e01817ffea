#pragma once
// One-attribute commands: one bound attribute, a list of objects of one type
// and, in the change commands, per object the new and the old value.
// COneAttrCmdBase holds what does not depend on the object type;
// COneAttrCmd<T> adds the command part for objects of type T.

#include "core/net_object_cmd.h"
#include "core/network_aux.h"
#include "platform/attrbase/attribute_if.h"
#include "platform/netmodel/network.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// The findings of a command's check, one text per refused row.
struct CActionCheckResult {
  std::vector<std::string> messages;
  bool HasErrors() const { return !messages.empty(); }
};

class COneAttrCmdBase {
 public:
  // What the command is: a change of attribute values the user made, or an
  // internal adjustment.
  enum TypeT : int32_t { kUpdate = 0, kInternal = 1 };

  COneAttrCmdBase(const COneAttrCmdBase&) = delete;
  COneAttrCmdBase& operator=(const COneAttrCmdBase&) = delete;
  virtual ~COneAttrCmdBase() = default;

  // The value vectors of a change command; CDataException for any other
  // one-attribute command.
  virtual CDynAttrVec& GetOldValues();
  virtual CDynAttrVec& GetNewValues();
  virtual std::string GetObjectKeyString(const void* object) const = 0;
  // Fills the check result; true when the command may run.
  virtual bool CheckValues(ICommandHandler& handler);
  virtual bool IsEditable(const void* object, const CBoundAttrBase& attr) const = 0;

  TypeT GetKind() const { return kind_; }
  const CBoundAttrBase& GetAttr() const { return attr_; }
  std::size_t GetObjectCount() const { return objects_.size(); }
  void* GetObject(std::size_t i) const { return i < objects_.size() ? objects_[i] : nullptr; }
  const std::vector<void*>& GetObjects() const { return objects_; }
  // The reason entry i was refused; empty when it was accepted.
  const std::string& GetNotPermittedReason(std::size_t i) const { return notPermitted_.at(i); }
  const CActionCheckResult& GetCheckResult() const { return checkResult_; }
  bool IsExecuted() const { return executed_; }

 protected:
  // preCheck: the command runs its type's pre-check before the regular check.
  COneAttrCmdBase(const CBoundAttrBase& attr, TypeT kind, bool preCheck) : kind_(kind), attr_(attr), preCheck_(preCheck) {}

  // Appends an object; the list grows by exactly one entry when it is full.
  void AppendObject(void* object);
  void ReserveObjects(std::size_t count) { objects_.reserve(count); }
  void SetNotPermitted(std::size_t index, const std::string& reason);
  // Refuses rows whose value was refused, whose attribute may not be
  // edited, or whose value would make the network one that the file reader
  // refuses (a missing referenced object, a position off its link),
  // recording one message per row in the check result.
  bool CheckCmdBasics(ICommandHandler& handler, const CDynAttrVec& newValues);
  // Posts the check result, one error per row; true when it is empty.
  bool ReportSingleRowCheckResults() const;
  // Writes the non-empty entries of values to their objects (in reverse
  // order when undoing, so an object listed twice ends at its first old
  // value) and tells the network of each change.
  void DoInternally(const CDynAttrVec& values, bool undo);
  // "CLink 3: name \"a\" -> \"b\"", one part per object joined by "; ".
  std::string GetDescriptionTraceOneAttrCmd(const CAttributeIFBase& attrIF, const CDynAttrVec& oldValues,
                                            const CDynAttrVec& newValues) const;
  bool HasPreCheckFlag() const { return preCheck_; }
  void SetExecuted() { executed_ = true; }
  // Tells the network that the attribute of object changed.
  virtual void NotifyValueChanged(void* object) = 0;
  // The object as an attribute owner; null for objects without a table.
  virtual CAttrObject* AsAttrObject(void* object) const = 0;

 private:
  // What the file reader would refuse if object held value; empty when none.
  std::string networkProblem(void* object, const CDynAny& value) const;

  TypeT kind_;
  std::vector<void*> objects_;
  CBoundAttrBase attr_;
  bool preCheck_;
  std::vector<std::string> notPermitted_;
  CActionCheckResult checkResult_;
  bool executed_ = false;
};

template <class T>
class COneAttrCmd : public COneAttrCmdBase, public CNetObjectCmd<T> {
 public:
  COneAttrCmd(CNetworkBase& network, const CBoundAttrBase& attr, TypeT kind, bool flag)
      : COneAttrCmdBase(attr, kind, flag), CNetObjectCmd<T>(network) {}

  bool IsOneAttrCmd() const override { return true; }
  bool IsUpdateCmd() const override { return GetKind() == kUpdate; }
  bool IsInternalCmd() const override { return GetKind() == kInternal; }
  bool ChangesNetObjects() const override { return NetworkAux::AttrChangeCountsAsNetObjectChange(0); }
  bool CompleteCheck(ICommandHandler& /*handler*/) override { return ReportSingleRowCheckResults(); }
  void* GetNetObject(std::size_t index) const override { return GetObject(index); }
  std::size_t GetNetObjectCount() const override { return GetObjectCount(); }

  std::string GetObjectKeyString(const void* object) const override {
    return NetworkAux::GetExternalKeyString(*static_cast<const T*>(object));
  }
  bool IsEditable(const void* object, const CBoundAttrBase& attr) const override {
    return NetworkAux::IsEditable(*static_cast<const T*>(object), attr);
  }

 protected:
  void NotifyValueChanged(void* object) override {
    this->GetNetwork().NotifyAttributeChanged(*static_cast<T*>(object), GetAttr().GetName());
  }
  CAttrObject* AsAttrObject(void* object) const override {
    if constexpr (std::is_base_of_v<CAttrObject, T>)
      return static_cast<T*>(object);
    else
      return nullptr;
  }
};
