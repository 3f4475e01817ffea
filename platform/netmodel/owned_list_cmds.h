#pragma once
// Undoable insertion and removal of one item of an object's owned list (a
// route of a routing decision, a per-interval volume of an input, a
// per-interval relative flow of a route). The item keeps its place in the
// list across undo and redo; `attach` is called after every change so that
// the owner can renumber its items. Given the network, an insertion tells
// its listeners that the item came and went, as the network's own
// insertions do.

#include "platform/netfoundation/cmd_object.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/stable_item_list.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// List: the owner's list, of unique_ptr<Item> or a CStableItemList<Item>.
template <class Item, class List = std::vector<std::unique_ptr<Item>>>
class COwnedListInsertCmd : public CCmdObject {
 public:
  COwnedListInsertCmd(List& list, std::unique_ptr<Item> item, std::function<void()> attach,
                      CNetworkBase* network = nullptr)
      : list_(list), owned_(std::move(item)), item_(owned_.get()), attach_(std::move(attach)), network_(network) {}
  bool IsInsertCmd() const override { return true; }
  bool IsOneObjectCmd() const override { return true; }
  bool Do(ICommandHandler&) override {
    if (!owned_) return false;
    if constexpr (std::is_same_v<List, CStableItemList<Item>>)
      list_.Append(std::move(owned_));
    else
      list_.push_back(std::move(owned_));
    if (attach_) attach_();
    if constexpr (std::is_base_of_v<CNetObjectBase, Item>)
      if (network_) network_->NotifyInserted(*item_);
    return true;
  }
  void Undo() override {
    if constexpr (std::is_same_v<List, CStableItemList<Item>>) {
      owned_ = list_.Release(item_);
      if (!owned_) return;
    } else {
      auto it = std::find_if(list_.begin(), list_.end(), [&](const auto& i) { return i.get() == item_; });
      if (it == list_.end()) return;
      owned_ = std::move(*it);
      list_.erase(it);
    }
    if (attach_) attach_();
    if constexpr (std::is_base_of_v<CNetObjectBase, Item>)
      if (network_) network_->NotifyRemoved(*item_);
  }
  void* GetNetObject(std::size_t i) const override { return i == 0 ? item_ : nullptr; }
  std::size_t GetNetObjectCount() const override { return 1; }

 private:
  List& list_;
  std::unique_ptr<Item> owned_;  // held while not in the list
  Item* item_;
  std::function<void()> attach_;
  CNetworkBase* network_;
};

template <class Item>
class COwnedListRemoveCmd : public CCmdObject {
 public:
  using List = std::vector<std::unique_ptr<Item>>;
  COwnedListRemoveCmd(List& list, Item& item, std::function<void()> attach)
      : list_(list), item_(&item), attach_(std::move(attach)) {}
  bool IsRemoveCmd() const override { return true; }
  bool IsOneObjectCmd() const override { return true; }
  // Refuses an item that is no longer in the list.
  bool Check(ICommandHandler&) override {
    return std::any_of(list_.begin(), list_.end(), [&](const auto& i) { return i.get() == item_; });
  }
  bool Do(ICommandHandler&) override {
    auto it = std::find_if(list_.begin(), list_.end(), [&](const auto& i) { return i.get() == item_; });
    if (it == list_.end()) return false;
    position_ = static_cast<std::size_t>(it - list_.begin());
    owned_ = std::move(*it);
    list_.erase(it);
    if (attach_) attach_();
    return true;
  }
  void Undo() override {
    if (!owned_) return;
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(std::min(position_, list_.size())), std::move(owned_));
    if (attach_) attach_();
  }
  void* GetNetObject(std::size_t i) const override { return i == 0 ? item_ : nullptr; }
  std::size_t GetNetObjectCount() const override { return 1; }

 private:
  List& list_;
  Item* item_;
  std::function<void()> attach_;
  std::unique_ptr<Item> owned_;  // held while removed
  std::size_t position_ = 0;
};
