/*
 * Carries out inserting, removing and changing network objects as steps that can be undone.
 * Ownership of a keyed object moves between a command's owned_ and the manager of its type, while
 * the raw object_ points at the same object on either side. Listeners hear of an insert once the
 * object is in its manager, and of a removal while it is still there.
 */
#include "platform/netmodel/net_object_cmds.h"

#include "platform/netmodel/network.h"

// The object must not be null, since type and key are read through it. The initializers rely on
// the declaration order in the class: owned_ first, then object_, then type_ and key_.
CNetObjectInsertCmd::CNetObjectInsertCmd(CNetworkBase& network, std::unique_ptr<CKeyedNetObject> object)
    : network_(network),
      owned_(std::move(object)),
      object_(owned_.get()),
      type_(object_->GetTypeNumber()),
      key_(object_->GetNo()) {}

std::string CNetObjectInsertCmd::GetDescription() const {
  return object_->GetAttrIFBase().GetTypeName() + " " + std::to_string(key_);
}

bool CNetObjectInsertCmd::Check(ICommandHandler&) {
  CNetObjectManagerBase* m = network_.FindManager(type_);
  return m && key_ != 0 && !m->FindBase(key_);
}

bool CNetObjectInsertCmd::Do(ICommandHandler&) {
  CNetObjectManagerBase* m = network_.FindManager(type_);
  if (!m || !owned_) return false;
  // A refused object is destroyed inside InsertBase, so object_ must not be used after this
  // return.
  if (!m->InsertBase(std::move(owned_))) return false;
  network_.NotifyInserted(*object_);
  return true;
}

void CNetObjectInsertCmd::Undo() {
  network_.NotifyRemoved(*object_);
  owned_ = network_.FindManager(type_)->TakeOutBase(key_);
}

CNetObjectRemoveCmd::CNetObjectRemoveCmd(CNetworkBase& network, CKeyedNetObject& object)
    : network_(network), object_(&object), type_(object.GetTypeNumber()), key_(object.GetNo()) {}

std::string CNetObjectRemoveCmd::GetDescription() const {
  return object_->GetAttrIFBase().GetTypeName() + " " + std::to_string(key_);
}

bool CNetObjectRemoveCmd::Check(ICommandHandler&) {
  CNetObjectManagerBase* m = network_.FindManager(type_);
  if (!m || m->FindBase(key_) != object_) return false;
  blockers_ = network_.FindReferencesTo(*object_);
  return blockers_.empty();
}

bool CNetObjectRemoveCmd::Do(ICommandHandler&) {
  network_.NotifyRemoved(*object_);
  owned_ = network_.FindManager(type_)->TakeOutBase(key_);
  return owned_ != nullptr;
}

void CNetObjectRemoveCmd::Undo() {
  network_.FindManager(type_)->InsertBase(std::move(owned_));
  network_.NotifyInserted(*object_);
}

CAttrChangeCmd::CAttrChangeCmd(CNetworkBase& network, CAttrObject& object, const CAttributeDesc& attr, CDynAny newValue)
    : network_(network), object_(object), attr_(attr), new_(std::move(newValue)) {}

std::string CAttrChangeCmd::GetDescription() const { return object_.GetAttrIFBase().GetTypeName() + "." + attr_.name; }

bool CAttrChangeCmd::Do(ICommandHandler&) {
  // The old value is read on each Do, so a redo records what it replaces anew.
  old_ = attr_.get(&object_);
  attr_.assign(&object_, new_);
  network_.NotifyAttributeChanged(object_, attr_.name);
  return true;
}

void CAttrChangeCmd::Undo() {
  attr_.assign(&object_, old_);
  network_.NotifyAttributeChanged(object_, attr_.name);
}
