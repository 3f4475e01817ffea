#pragma once
// COwnedNetObject<Owner>: a network object owned by a keyed object (a route
// of a routing decision, a group of a signal controller, a per-class entry).
// Its key is (owner number, item number); the item number is its position
// from 1 in the owner's list unless the class keeps a number of its own.
// Owned items that refer to other objects must derive from this, so that
// reference resolution and error messages can name them. Each declares
// SetOwner(Owner*), which the owner's attribute table calls when it adds the
// item, and passes its position to SetOwnerAt. Base is the class the item
// derives from: CNetObjectBase, or a class derived from it that the items of
// several kinds of owner share.

#include "platform/netmodel/net_object_base.h"

#include <cstdint>

template <class Owner, class Base = CNetObjectBase>
class COwnedNetObject : public Base {
 public:
  Owner* GetOwner() const { return owner_; }
  // Position from 1 in the owner's list.
  uint32_t GetIndex() const { return index_; }
  CNetObjectKey GetCombinedKey() const override {
    return CNetObjectKey(this->GetTypeNumber(), {owner_ ? owner_->GetNo() : 0u, GetItemNumber()});
  }
  // Told by the owner's list when the item is added.
  void SetOwnerAt(Owner* owner, uint32_t index) {
    owner_ = owner;
    index_ = index;
    this->SetNetwork(owner ? owner->GetNetwork() : nullptr);
  }

 protected:
  virtual uint32_t GetItemNumber() const { return index_; }

 private:
  Owner* owner_ = nullptr;
  uint32_t index_ = 0;
};
