#pragma once
// CNetObjectCmdBase: the command part of every command that changes network
// objects. It knows its network and the event group of the object type, and
// carries the ok flag of its last check or run and the link to the composite
// command that holds it, if any. CNetObjectCmd<T> fixes the event group to
// that of T.

#include "core/network_aux.h"
#include "platform/netfoundation/cmd_object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CNetworkBase;

class CNetObjectCmdBase : public CCmdObject {
 public:
  CNetObjectCmdBase(CNetworkBase& network, int32_t eventGroupId) : network_(network), eventGroupId_(eventGroupId) {}

  bool IsTracedCmd() const override { return true; }
  bool PreCheck(ICommandHandler& /*handler*/) override { return true; }

  // Replaces out with the objects the command changes, in their order.
  virtual void CopyNetObjects(std::vector<void*>& out) const {
    out.clear();
    for (std::size_t i = 0; i < GetNetObjectCount(); ++i) out.push_back(GetNetObject(i));
  }

  CNetworkBase& GetNetwork() const { return network_; }
  int32_t GetEventGroupId() const { return eventGroupId_; }
  // The composite command that holds this one; null when it runs on its own.
  CNetObjectCmdBase* GetOwner() const { return owner_; }
  void SetOwner(CNetObjectCmdBase* owner) { owner_ = owner; }
  // Whether the last check or run found no error.
  bool IsOk() const { return ok_; }

 protected:
  void SetOk(bool ok) { ok_ = ok; }

 private:
  CNetObjectCmdBase* owner_ = nullptr;
  bool ok_ = false;
  CNetworkBase& network_;
  int32_t eventGroupId_;
};

template <class T>
class CNetObjectCmd : public CNetObjectCmdBase {
 public:
  explicit CNetObjectCmd(CNetworkBase& network) : CNetObjectCmdBase(network, NetworkAux::GetEventGroupId<T>()) {}
};
