#pragma once
// The manager of one type of keyed network object: owns the objects by
// number (from 1), iterates them in key order, and hands out new objects.
// Inserting and removing objects of a network that the user edits goes
// through CNetworkBase::InsertObject / RemoveObject, which run undoable
// commands; the direct Insert/TakeOut here are for those commands and for
// the file reader.

#include "platform/netfoundation/dict_base.h"
#include "platform/netmodel/net_object_base.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

class CNetObjectManagerBase {
 public:
  virtual ~CNetObjectManagerBase() = default;
  virtual int32_t GetTypeNumber() const = 0;
  virtual const CAttributeIFBase& GetAttrIF() const = 0;
  virtual std::size_t Size() const = 0;
  virtual CKeyedNetObject* FindBase(uint32_t key) const = 0;
  virtual void ForEach(const std::function<void(CKeyedNetObject&)>& f) const = 0;
  // A new object with its defaults, not yet in the manager.
  virtual std::unique_ptr<CKeyedNetObject> NewBase() const = 0;
  // Takes the object in; false (object destroyed) when its key is 0 or used.
  virtual bool InsertBase(std::unique_ptr<CKeyedNetObject> object) = 0;
  virtual std::unique_ptr<CKeyedNetObject> TakeOutBase(uint32_t key) = 0;
  virtual void Clear() = 0;
  virtual void SwapObjects(CNetObjectManagerBase& other) = 0;
  CNetworkBase* GetNetwork() const { return network_; }
  void SetNetwork(CNetworkBase* network) { network_ = network; }

 private:
  CNetworkBase* network_ = nullptr;
};

template <class T>
class CNetObjectManager : public CNetObjectManagerBase, public CDictBase<T> {
  using Map = typename CDictBase<T>::Map;

 public:
  class Iterator {
   public:
    using MapIt = typename Map::const_iterator;
    explicit Iterator(MapIt it) : it_(it) {}
    T& operator*() const { return *it_->second; }
    T* operator->() const { return it_->second.get(); }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return it_ == o.it_; }
    bool operator!=(const Iterator& o) const { return it_ != o.it_; }

   private:
    MapIt it_;
  };

  int32_t GetTypeNumber() const override { return T::kTypeIdentifier; }
  const CAttributeIFBase& GetAttrIF() const override { return T::GetAttrIF(); }
  std::size_t Size() const override { return this->map_.size(); }
  bool IsEmpty() const { return this->map_.empty(); }

  // The object with that number, or null.
  T* GetNoThrow(uint32_t key) const { return this->Find(key); }
  // The object with that number; std::out_of_range when there is none.
  T& Get(uint32_t key) const {
    T* t = this->Find(key);
    if (!t) throw std::out_of_range(std::string(T::GetAttrIF().GetTypeName()) + " " + std::to_string(key) + " does not exist");
    return *t;
  }
  uint32_t GetMaxKey() const { return this->map_.empty() ? 0u : this->map_.rbegin()->first; }
  // The number a new object gets: one above the largest in use, 1 when empty.
  uint32_t GetNextKey() const { return GetMaxKey() + 1; }

  Iterator begin() const { return Iterator(this->map_.begin()); }
  Iterator end() const { return Iterator(this->map_.end()); }

  // A new object with its defaults and the given number (0: GetNextKey()),
  // not yet in the manager.
  std::unique_ptr<T> New(uint32_t key = 0) const {
    auto t = std::make_unique<T>();
    t->no = key ? key : GetNextKey();
    t->SetNetwork(GetNetwork());
    return t;
  }

  bool Insert(std::unique_ptr<T> object) {
    if (!object || object->no == 0 || this->map_.count(object->no)) return false;
    object->SetNetwork(GetNetwork());
    uint32_t key = object->no;
    this->map_.emplace(key, std::move(object));
    return true;
  }
  std::unique_ptr<T> TakeOut(uint32_t key) {
    auto it = this->map_.find(key);
    if (it == this->map_.end()) return nullptr;
    std::unique_ptr<T> t = std::move(it->second);
    this->map_.erase(it);
    return t;
  }

  CKeyedNetObject* FindBase(uint32_t key) const override { return this->Find(key); }
  void ForEach(const std::function<void(CKeyedNetObject&)>& f) const override {
    for (auto& [k, v] : this->map_) f(*v);
  }
  std::unique_ptr<CKeyedNetObject> NewBase() const override { return New(0); }
  bool InsertBase(std::unique_ptr<CKeyedNetObject> object) override {
    return Insert(std::unique_ptr<T>(static_cast<T*>(object.release())));
  }
  std::unique_ptr<CKeyedNetObject> TakeOutBase(uint32_t key) override { return TakeOut(key); }
  void Clear() override { this->map_.clear(); }
  void SwapObjects(CNetObjectManagerBase& other) override {
    auto& o = static_cast<CNetObjectManager<T>&>(other);
    this->map_.swap(o.map_);
  }
};
