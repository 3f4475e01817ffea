#pragma once
// CChangeAttrCmd<T>: the undoable change of one attribute on objects of type
// T. Build it, add each object with its new value, and hand it to the
// network's command processor, which owns it from then on:
//
//   auto* cmd = new CChangeAttrCmd<CSimulation>(net, net.GetSimulationAttrIF().Bind("simSpeed"), true, 0, {});
//   cmd->AddObject(&net.GetSimulation(), 2.0);
//   net.GetCommandProcessor().DoCommand(cmd, "Set simulation speed.");
//
// The old value of an object is taken when the object is added. A value the
// attribute refuses still adds the object, with an empty new value marked as
// not permitted; the command is then refused when it is checked.

#include "core/one_attr_cmd.h"
#include "platform/attrbase/string_format.h"
#include "platform/netfoundation/orvane_critical_exception.h"

#include <cstddef>
#include <string>

// Line reported when a command is refilled after it ran.
inline constexpr uint32_t kOneAttrCmdAddAfterDoLine = 274;

template <class T>
class CChangeAttrCmdBase : public COneAttrCmd<T> {
 public:
  CChangeAttrCmdBase(CNetworkBase& network, const CBoundAttrBase& attr, bool flag, std::size_t reserve,
                     const CStringFormat& format)
      : COneAttrCmd<T>(network, attr, COneAttrCmdBase::kUpdate, flag),
        oldValues_(reserve, attr, format),
        newValues_(reserve, attr, format) {
    this->ReserveObjects(reserve);
  }

  // Adds the object with its new value; false when the attribute refuses the
  // value (the reason is kept as the entry's not-permitted reason).
  // COrvaneCriticalException once the command has run; nothing changes then.
  template <class V>
  bool AddObject(T* object, const V& value) {
    if (this->IsExecuted()) throw COrvaneCriticalException("OneAttrCmd", kOneAttrCmdAddAfterDoLine);
    const std::size_t index = newValues_.Size();
    std::string error;
    const bool accepted = newValues_.PushBack(value, error);
    this->AppendObject(object);
    if (AttrIsObsolete())
      oldValues_.PushBackEmptyVal();
    else
      oldValues_.PushBackGetVal(object);
    if (!accepted) this->SetNotPermitted(index, error);
    return accepted;
  }

  CDynAttrVec& GetOldValues() override { return oldValues_; }
  CDynAttrVec& GetNewValues() override { return newValues_; }

  bool CheckValues(ICommandHandler& handler) override { return this->CheckCmdBasics(handler, newValues_); }

  bool BroadcastEventBeforeDo() const override { return false; }
  bool BroadcastEventAfterDo() const override { return true; }
  std::string GetDescription() const override {
    if (this->GetObjectCount() == 0) return {};
    const T& first = *static_cast<const T*>(this->GetObject(0));
    return this->GetDescriptionTraceOneAttrCmd(NetworkAux::GetAttrIFBase(first), oldValues_, newValues_);
  }

 protected:
  // An attribute that is no longer bound has no value to restore.
  bool AttrIsObsolete() const { return !this->GetAttr().IsValid(); }

  CDynAttrVec oldValues_;
  CDynAttrVec newValues_;
};

template <class T>
class CChangeAttrCmd : public CChangeAttrCmdBase<T> {
 public:
  using CChangeAttrCmdBase<T>::CChangeAttrCmdBase;

  bool PreCheck(ICommandHandler& handler) override {
    if (this->HasPreCheckFlag() && NetworkAux::ChangeAttrCmdNeedsPreCheck<T>(*this))
      return CNetObjectCmdBase::PreCheck(handler);
    return true;
  }
  bool Check(ICommandHandler& handler) override {
    const bool ok = this->CheckValues(handler);
    this->SetOk(ok);
    // The processor stops at a failed check, so the rows are reported here.
    if (!ok) this->ReportSingleRowCheckResults();
    return ok;
  }
  bool Do(ICommandHandler& /*handler*/) override {
    this->DoInternally(this->newValues_, false);
    this->SetOk(true);
    this->SetExecuted();
    return true;
  }
  void Undo() override { this->DoInternally(this->oldValues_, true); }
};
