#pragma once
// DeleterHolder<T>: holds a pointer and gives it up through a function chosen
// when the holder is built. The function takes the held pointer and returns
// what the holder holds from then on (a deleter returns null). The holder
// checks nothing itself: what happens to the object is the deleter's.

namespace zolvan::core {

template <typename T>
class DeleterHolder {
 public:
  using Deleter = T* (*)(T*);

  explicit DeleterHolder(Deleter deleter) : deleter_(deleter) {}
  DeleterHolder(const DeleterHolder&) = delete;
  DeleterHolder& operator=(const DeleterHolder&) = delete;
  // The held object goes to the deleter also when the owner's construction
  // fails after the holder was built.
  ~DeleterHolder() { Release(); }

  // Gives a held object to the deleter first, then holds `pointer`.
  void Set(T* pointer) {
    if (held_ != nullptr) {
      held_ = deleter_(held_);
    }
    held_ = pointer;
  }

  // Replaces the held pointer by what the deleter returns for it; the
  // deleter is called also when the holder holds null.
  void Release() { held_ = deleter_(held_); }

  T* Get() const { return held_; }

 private:
  T* held_ = nullptr;
  Deleter deleter_;
};

}  // namespace zolvan::core
