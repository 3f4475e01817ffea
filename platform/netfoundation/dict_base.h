#pragma once
// CDictBaseRange: a walk over a keyed collection of network objects in key
// order, in the form loops over all objects of a type use:
//   for (auto r = links.MakeRange(); r.IsValid(); r.Advance()) use(r.Current());
// CDictBase is the keyed collection itself: objects owned by key.

#include <cstdint>
#include <map>
#include <memory>

template <class T>
class CDictBaseRange {
 public:
  using Map = std::map<uint32_t, std::unique_ptr<T>>;
  CDictBaseRange() = default;
  explicit CDictBaseRange(const Map& map) : it_(map.begin()), end_(map.end()) {}
  bool IsValid() const { return it_ != end_; }
  T* Current() const { return it_->second.get(); }
  uint32_t CurrentKey() const { return it_->first; }
  CDictBaseRange& Advance() {
    ++it_;
    return *this;
  }

 private:
  typename Map::const_iterator it_{};
  typename Map::const_iterator end_{};
};

template <class T>
class CDictBase {
 public:
  using Map = std::map<uint32_t, std::unique_ptr<T>>;
  CDictBaseRange<T> MakeRange() const { return CDictBaseRange<T>(map_); }
  T* Find(uint32_t key) const {
    auto it = map_.find(key);
    return it == map_.end() ? nullptr : it->second.get();
  }
  std::size_t Size() const { return map_.size(); }

 protected:
  Map map_;
};
