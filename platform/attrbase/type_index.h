#pragma once
// The attribute library's type index of a value type, and the value codes
// built from it: twice the index for a value, twice the index plus one for a
// pointer to an object of that type. Network-object classes use their
// network-object type number as index (they declare kTypeIdentifier); the
// built-in value types have fixed small indices; other types get an index on
// first use.

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeindex>

class CNetObjectKey;

namespace AttrBaseTypes {
inline constexpr int32_t kBoolIndex = 1;     // code 2
inline constexpr int32_t kInt32Index = 8;    // code 16
inline constexpr int32_t kUInt32Index = 9;   // code 18
inline constexpr int32_t kDoubleIndex = 21;  // code 42
inline constexpr int32_t kStringIndex = 30;  // UTF-8 std::string
inline constexpr int32_t kWStringIndex = 31;
inline constexpr int32_t kNetObjectKeyIndex = 40;
inline constexpr int32_t kFirstDynamicIndex = 20000;  // above every network-object type number

int32_t DynamicTypeIndex(std::type_index type);

template <class T, class = void>
struct HasTypeIdentifier : std::false_type {};
template <class T>
struct HasTypeIdentifier<T, std::void_t<decltype(T::kTypeIdentifier)>> : std::true_type {};
}  // namespace AttrBaseTypes

template <class T>
int32_t InternalGetTypeIndex() {
  using namespace AttrBaseTypes;
  if constexpr (std::is_same_v<T, bool>) return kBoolIndex;
  else if constexpr (std::is_same_v<T, int32_t>) return kInt32Index;
  else if constexpr (std::is_same_v<T, uint32_t>) return kUInt32Index;
  else if constexpr (std::is_same_v<T, double>) return kDoubleIndex;
  else if constexpr (std::is_same_v<T, std::string>) return kStringIndex;
  else if constexpr (std::is_same_v<T, std::wstring>) return kWStringIndex;
  else if constexpr (std::is_same_v<T, CNetObjectKey>) return kNetObjectKeyIndex;
  else if constexpr (HasTypeIdentifier<T>::value) return T::kTypeIdentifier;
  else return DynamicTypeIndex(std::type_index(typeid(T)));
}

// The value code of V: 2 x index, plus 1 for a pointer to an object.
template <class V>
int32_t ValueCodeOf() {
  if constexpr (std::is_pointer_v<V>)
    return 2 * InternalGetTypeIndex<std::remove_cv_t<std::remove_pointer_t<V>>>() + 1;
  else
    return 2 * InternalGetTypeIndex<V>();
}

// Primitive types live inline in a CDynAny: bool, the integers, double,
// enumerations and pointers.
template <class V>
constexpr bool InternalIsPrimitiveType() {
  return std::is_arithmetic_v<V> || std::is_enum_v<V> || std::is_pointer_v<V>;
}
