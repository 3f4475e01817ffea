#pragma once
// CKeyRelationContainer: objects of another owner listed by a key of their
// own (the signal groups of a signal controller by their number), in key
// order. It refers to the objects; it does not own them.

#include <map>

template <class T, class Key>
class CKeyRelationContainer {
 public:
  using Map = std::map<Key, T*>;
  void Set(const Key& key, T* object) { map_[key] = object; }
  void Remove(const Key& key) { map_.erase(key); }
  const Map& GetMap() const { return map_; }
  std::size_t Size() const { return map_.size(); }

 private:
  Map map_;
};
