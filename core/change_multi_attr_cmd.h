#pragma once
// CChangeMultiAttrCmd<T>: several one-attribute commands on objects of type T
// as one undo step (an edit dialog that changes several attributes of one
// object). It owns the commands handed to it with AddCommand.
//
// The command processor records a composite as one command, so the composite
// runs, undoes and redoes its parts itself: Do hands them one by one to the
// processor and takes back those that ran when one fails; Undo undoes them in
// reverse order and Redo repeats them in order.

#include "core/net_object_cmd.h"
#include "core/one_attr_cmd.h"

#include <cstddef>
#include <memory>
#include <vector>

class CChangeMultiAttrCmdBase {
 public:
  CChangeMultiAttrCmdBase() = default;
  CChangeMultiAttrCmdBase(const CChangeMultiAttrCmdBase&) = delete;
  CChangeMultiAttrCmdBase& operator=(const CChangeMultiAttrCmdBase&) = delete;
  virtual ~CChangeMultiAttrCmdBase() = default;

  // Takes the one-attribute command out of holder (left empty). An empty
  // holder, or a command that is no one-attribute command, is left as it is;
  // the caller then still owns what the holder holds.
  virtual void AddCommand(std::unique_ptr<CCmdObject>& holder) = 0;
  const std::vector<std::unique_ptr<CCmdObject>>& GetCommands() const { return commands_; }

 protected:
  std::vector<std::unique_ptr<CCmdObject>> commands_;
};

template <class T>
class CChangeMultiAttrCmd : public CChangeMultiAttrCmdBase, public CNetObjectCmd<T> {
 public:
  explicit CChangeMultiAttrCmd(CNetworkBase& network) : CNetObjectCmd<T>(network) {}

  void AddCommand(std::unique_ptr<CCmdObject>& holder) override {
    if (!holder) return;
    auto* oneAttr = dynamic_cast<COneAttrCmdBase*>(holder.get());
    auto* part = dynamic_cast<CNetObjectCmdBase*>(holder.get());
    if (!oneAttr || !part) return;
    part->SetOwner(this);
    commands_.push_back(std::move(holder));
    oneAttrCmds_.push_back(oneAttr);
  }

  bool BroadcastEventBeforeDo() const override { return any(&CCmdObject::BroadcastEventBeforeDo); }
  bool BroadcastEventDuringDo() const override { return any(&CCmdObject::BroadcastEventDuringDo); }
  bool BroadcastEventAfterDo() const override { return any(&CCmdObject::BroadcastEventAfterDo); }
  bool BroadcastEventAfterCheck() const override { return any(&CCmdObject::BroadcastEventAfterCheck); }
  bool IsUpdateCmd() const override { return true; }

  bool PreCheck(ICommandHandler& /*handler*/) override { return true; }
  // Checks every part without running it; true when all pass.
  bool Check(ICommandHandler& handler) override {
    bool ok = true;
    for (auto& c : commands_) ok = c->PreCheck(handler) && c->Check(handler) && ok;
    this->SetOk(ok);
    return ok;
  }
  bool Do(ICommandHandler& handler) override {
    std::vector<CCmdObject*> done;
    for (auto& c : commands_) {
      handler({c.get()}, false);
      if (handler.HasErrors()) {
        handler(done, true);
        this->SetOk(false);
        return false;
      }
      done.push_back(c.get());
    }
    this->SetOk(true);
    return true;
  }
  void Undo() override {
    for (auto it = commands_.rbegin(); it != commands_.rend(); ++it) (*it)->Undo();
  }
  void Redo() override {
    for (auto& c : commands_) c->Redo();
  }

  void* GetNetObject(std::size_t index) const override {
    return commands_.empty() ? nullptr : commands_.front()->GetNetObject(index);
  }
  std::size_t GetNetObjectCount() const override {
    return commands_.empty() ? 0 : commands_.front()->GetNetObjectCount();
  }
  void CopyNetObjects(std::vector<void*>& out) const override {
    if (oneAttrCmds_.empty()) return;
    out = oneAttrCmds_.front()->GetObjects();
  }

 private:
  bool any(bool (CCmdObject::*query)() const) const {
    for (const auto& c : commands_)
      if (((*c).*query)()) return true;
    return false;
  }

  std::vector<COneAttrCmdBase*> oneAttrCmds_;  // the same commands, seen as one-attribute commands
};
