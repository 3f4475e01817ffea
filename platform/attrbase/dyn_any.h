#pragma once
// CDynAny: one value tagged with its value code (see type_index.h). Empty
// when it holds nothing (code 0). Primitive values are stored inline; others
// (strings, keys) in storage the container owns and frees.

#include "platform/attrbase/cannot_convert_exception.h"
#include "platform/attrbase/type_index.h"

#include <any>
#include <cstdint>
#include <string>
#include <type_traits>

class CDynAny {
 public:
  CDynAny() = default;
  template <class V>
  static CDynAny Of(V value) {
    CDynAny a;
    a.Set(std::move(value));
    return a;
  }

  bool IsEmpty() const { return code_ == 0; }
  int32_t GetCode() const { return code_; }
  bool IsInline() const { return inline_; }
  void Clear() {
    code_ = 0;
    inline_ = false;
    value_.reset();
  }

  // Stores the value; a pointer is stored as the pointer, the object it
  // points to is not copied.
  template <class V>
  void Set(V value) {
    code_ = ValueCodeOf<V>();
    inline_ = InternalIsPrimitiveType<V>() && sizeof(V) <= 8;
    if constexpr (std::is_pointer_v<V>)
      value_ = const_cast<void*>(static_cast<const void*>(value));
    else
      value_ = std::move(value);
  }

  // A pointer to an object whose type is known only by its code (odd).
  void SetPointer(int32_t code, void* p) {
    code_ = code;
    inline_ = true;
    value_ = p;
  }

  // The value as V (a pointer by value, anything else by reference);
  // CannotConvertException when it holds another type.
  template <class V>
  decltype(auto) Get() const {
    if constexpr (std::is_pointer_v<V>) {
      return static_cast<V>(GetPointer(ValueCodeOf<V>()));
    } else {
      const V* p = std::any_cast<V>(&value_);
      if (!p) throw CannotConvertException("a value of another type");
      return static_cast<const V&>(*p);
    }
  }
  // The pointer held, which must be one of the type whose value code is
  // given; CannotConvertException when it holds something else.
  void* GetPointer(int32_t code) const {
    const void* const* p = std::any_cast<void*>(&value_);
    if (!p || code_ != code) throw CannotConvertException("a reference to an object of another type");
    return const_cast<void*>(*p);
  }
  template <class V>
  const V* TryGet() const {
    static_assert(!std::is_pointer_v<V>, "use Get for pointers");
    return std::any_cast<V>(&value_);
  }
  // The value of a non-primitive type; the flag is kept for callers that
  // state they expect one.
  template <class V>
  const V& GetNonPrimitive(bool /*expectNonPrimitive*/ = true) const {
    return Get<V>();
  }

  friend bool operator==(const CDynAny& a, const CDynAny& b);

 private:
  int32_t code_ = 0;
  bool inline_ = false;
  std::any value_;
};
