#pragma once
// CAttributeTable<T>: builds the attribute interface of class T from one line
// per attribute. The member's C++ type decides the attribute's kind:
//
//   t.Attr("width", &CLane::width, 3.5, "m").Min(0.0, true);   // double
//   t.Attr("name", &CLink::name, std::string());                // text
//   t.Enum("conDir", &CLink::connectorDirection, ConnectorDirectionAll,
//          {{1, "all"}, {2, "left"}, {3, "right"}});
//   t.Ref("fromLink", &CLink::fromLink);                        // CKeyRef<CLink>
//   t.List("blockedVehClasses", &CLane::blockedVehClasses);     // vector<uint32_t>
//   t.Children("lanes", "lane", &CLink::lanes);                 // owned items
//   t.Computed("length2D", [](const CLink& l) { return l.GetLength(); }, "m");
//
// Supported member types: bool, int32_t, uint32_t, double, std::string, any
// enumeration (stored as its number), CKeyRef<R> (R declares
// kTypeIdentifier and GetNo), std::vector<uint32_t>. Children are
// std::vector<C>, a list like it (CStableItemList<C>), or
// std::vector<std::unique_ptr<C>> where C has a static
// GetAttrIF(); a C with SetOwner(T*) is told its owner when added.

#include "platform/attrbase/attribute_if.h"
#include "platform/attrbase/key_ref.h"
#include "platform/attrbase/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace AttrTableDetail {

// The number a value holds, for the numeric conversions; false when it is
// not a number.
inline bool numberOf(const CDynAny& v, double& out) {
  if (auto p = v.TryGet<int32_t>()) return out = *p, true;
  if (auto p = v.TryGet<uint32_t>()) return out = *p, true;
  if (auto p = v.TryGet<double>()) return out = *p, true;
  if (auto p = v.TryGet<bool>()) return out = *p ? 1.0 : 0.0, true;
  return false;
}

template <class C>
constexpr int32_t typeNumberOf() {
  if constexpr (AttrBaseTypes::HasTypeIdentifier<C>::value)
    return C::kTypeIdentifier;
  else
    return 0;
}

// Where an attribute's member lies in an object passed as void*: the member
// pointer, applied by a small function of the class and the member's type.
// Everything else an attribute does (conversion, text, comparison) depends
// on the member's type alone and is compiled once, in attribute_table.cpp:
// made anew for each of the network model's hundred classes, the same
// conversions were most of the program's build time.
class MemberAccess {
 public:
  template <class T, class M>
  static MemberAccess Of(M T::*member) {
    static_assert(sizeof(member) <= kStoredSize && std::is_trivially_copyable_v<M T::*>);
    MemberAccess access;
    std::memcpy(access.member_, &member, sizeof(member));
    access.address_ = &addressOf<T, M>;
    return access;
  }
  // The member of object (an object of the class the access was made for).
  void* Address(const void* object) const { return address_(member_, object); }

 private:
  static constexpr std::size_t kStoredSize = 2 * sizeof(void*);
  template <class T, class M>
  static void* addressOf(const unsigned char* stored, const void* object) {
    M T::*member;
    std::memcpy(&member, stored, sizeof(member));
    return &(const_cast<T*>(static_cast<const T*>(object))->*member);
  }

  alignas(void*) unsigned char member_[kStoredSize] = {};
  void* (*address_)(const unsigned char*, const void*) = nullptr;
};

// The operations on an enumeration member, its values carried as int64_t.
struct EnumOps {
  CDynAny (*wrap)(int64_t value);                       // the value as an E
  bool (*tryGet)(const CDynAny& v, int64_t& value);     // v holds an E
  int64_t (*get)(const CDynAny& v);                     // CannotConvertException unless v holds an E
  int64_t (*load)(const void* member);
  void (*store)(void* member, int64_t value);
};

template <class E>
const EnumOps& enumOpsOf() {
  static const EnumOps ops{
      [](int64_t value) { return CDynAny::Of(static_cast<E>(value)); },
      [](const CDynAny& v, int64_t& value) {
        const E* e = v.TryGet<E>();
        if (e) value = static_cast<int64_t>(*e);
        return e != nullptr;
      },
      [](const CDynAny& v) { return static_cast<int64_t>(v.Get<E>()); },
      [](const void* member) { return static_cast<int64_t>(*static_cast<const E*>(member)); },
      [](void* member, int64_t value) { *static_cast<E*>(member) = static_cast<E>(value); },
  };
  return ops;
}

// The operations on a CKeyRef<R> member.
struct RefOps {
  uint32_t (*key)(const void* ref);
  void* (*target)(const void* ref);
  void (*setKey)(void* ref, uint32_t key);  // an unresolved key, no object yet
  void (*set)(void* ref, void* object);     // the object (null = none) and its key
  void (*reset)(void* ref);
};

template <class R>
const RefOps& refOpsOf() {
  static const RefOps ops{
      [](const void* ref) { return static_cast<const CKeyRef<R>*>(ref)->key; },
      [](const void* ref) -> void* { return static_cast<const CKeyRef<R>*>(ref)->ptr; },
      [](void* ref, uint32_t key) {
        CKeyRef<R>& r = *static_cast<CKeyRef<R>*>(ref);
        r.key = key;
        r.ptr = nullptr;
      },
      [](void* ref, void* object) { static_cast<CKeyRef<R>*>(ref)->Set(static_cast<R*>(object)); },
      [](void* ref) { *static_cast<CKeyRef<R>*>(ref) = CKeyRef<R>{}; },
  };
  return ops;
}

// The operations on a list of owned items of an owner of type T: a
// std::vector (or a list like it) of items, or of std::unique_ptr to them.
// A new item whose class has SetOwner(T*) is told its owner (and its
// position, by the list) before it joins the list.
struct ChildOps {
  const CAttributeIFBase& (*itemIF)();
  std::size_t (*count)(const void* list);
  void* (*at)(void* list, std::size_t i);
  void* (*append)(void* owner, void* list);  // a new item with defaults
  void (*clear)(void* list);
};

template <class X>
struct IsUniquePtr : std::false_type {};
template <class X>
struct IsUniquePtr<std::unique_ptr<X>> : std::true_type {};

template <class T, class Vec>
const ChildOps& childOpsOf() {
  using Item = typename Vec::value_type;
  static const ChildOps ops = [] {
    ChildOps made{};
    made.count = [](const void* list) -> std::size_t { return static_cast<const Vec*>(list)->size(); };
    made.clear = [](void* list) { static_cast<Vec*>(list)->clear(); };
    if constexpr (IsUniquePtr<Item>::value) {
      using C = typename Item::element_type;
      made.itemIF = []() -> const CAttributeIFBase& { return C::GetAttrIF(); };
      made.at = [](void* list, std::size_t i) -> void* { return (*static_cast<Vec*>(list))[i].get(); };
      made.append = [](void* o, void* list) -> void* {
        T& owner = *static_cast<T*>(o);
        auto item = std::make_unique<C>();
        if constexpr (requires(C & x) { x.SetOwner(&owner); }) item->SetOwner(&owner);
        C* raw = item.get();
        static_cast<Vec*>(list)->push_back(std::move(item));
        return raw;
      };
    } else {
      using C = Item;
      made.itemIF = []() -> const CAttributeIFBase& { return C::GetAttrIF(); };
      made.at = [](void* list, std::size_t i) -> void* { return &(*static_cast<Vec*>(list))[i]; };
      made.append = [](void* o, void* list) -> void* {
        T& owner = *static_cast<T*>(o);
        Vec& v = *static_cast<Vec*>(list);
        if constexpr (requires(C & x) { x.SetOwner(&owner); }) {
          C item;
          item.SetOwner(&owner);
          v.push_back(std::move(item));
        } else {
          v.emplace_back();
        }
        return &v.back();
      };
    }
    return made;
  }();
  return ops;
}

// Add an attribute named name to table and give it its functions. The
// member types of AddValueAttr are bool, int32_t, uint32_t, double and
// std::string (defined for those only).
template <class M>
CAttributeDesc& AddValueAttr(CAttributeIFBase& table, std::string name, std::string unit, MemberAccess member,
                             M def);
CAttributeDesc& AddEnumAttr(CAttributeIFBase& table, std::string name, int32_t valueCode, MemberAccess member,
                            const EnumOps& ops, int64_t def, std::initializer_list<CEnumValue> values);
CAttributeDesc& AddRefAttr(CAttributeIFBase& table, std::string name, int32_t valueCode, int32_t refTypeNumber,
                           MemberAccess member, const RefOps& ops);
CAttributeDesc& AddUIntListAttr(CAttributeIFBase& table, std::string name, MemberAccess member);
// Add a collection of owned items, whose list is the member, or what
// listOf returns for an owner.
void AddChildCollection(CAttributeIFBase& table, std::string element, std::string itemElement, MemberAccess list,
                        const ChildOps& ops);
void AddChildCollection(CAttributeIFBase& table, std::string element, std::string itemElement,
                        std::function<void*(const void*)> listOf, const ChildOps& ops);

}  // namespace AttrTableDetail

template <class T>
class CAttributeTable {
 public:
  explicit CAttributeTable(CAttributeIF<T>& target) : t_(target) {}

  template <class M, class B, class D>
  CAttributeDesc& Attr(std::string name, M B::*baseMember, const D& def, std::string unit = {}) {
    static_assert(!std::is_enum_v<M>, "use Enum for enumerations");
    static_assert(std::is_base_of_v<B, T>);
    static_assert(std::is_same_v<M, bool> || std::is_same_v<M, int32_t> || std::is_same_v<M, uint32_t> ||
                      std::is_same_v<M, double> || std::is_same_v<M, std::string>,
                  "unsupported attribute member type");
    M T::*member = baseMember;
    return AttrTableDetail::AddValueAttr<M>(t_, std::move(name), std::move(unit),
                                            AttrTableDetail::MemberAccess::Of(member), static_cast<M>(def));
  }

  template <class E, class B>
  CAttributeDesc& Enum(std::string name, E B::*baseMember, E def, std::initializer_list<CEnumValue> values) {
    static_assert(std::is_enum_v<E>);
    E T::*member = baseMember;
    return AttrTableDetail::AddEnumAttr(t_, std::move(name), ValueCodeOf<E>(), AttrTableDetail::MemberAccess::Of(member),
                                        AttrTableDetail::enumOpsOf<E>(), static_cast<int64_t>(def), values);
  }

  // A number worked out from the object's other data (a link's length from
  // its points): read only, and not in the network file, which holds the
  // data it comes from.
  template <class F>
  CAttributeDesc& Computed(std::string name, F compute, std::string unit = {}) {
    static_assert(std::is_same_v<std::invoke_result_t<F, const T&>, double>, "computed attributes are numbers");
    CAttributeDesc d;
    d.name = std::move(name);
    d.unit = std::move(unit);
    d.kind = AttrKind::Double;
    d.valueCode = ValueCodeOf<double>();
    d.readOnly = true;
    d.inFile = false;
    CAttributeDesc& added = t_.AddAttribute(std::move(d));
    added.get = [compute](const void* o) { return CDynAny::Of(compute(*static_cast<const T*>(o))); };
    added.convert = [](const CDynAny&) -> CDynAny { throw CannotConvertException("a value that can be set"); };
    added.assign = [](void*, const CDynAny&) {};
    added.toText = [compute](const void* o) { return AttrText::FormatDouble(compute(*static_cast<const T*>(o))); };
    // Equal when the data it comes from is, which is compared on its own.
    added.equal = [](const void*, const void*) { return true; };
    added.setDefault = [](void*) {};
    return added;
  }

  template <class R, class B>
  CAttributeDesc& Ref(std::string name, CKeyRef<R> B::*baseMember) {
    CKeyRef<R> T::*member = baseMember;
    return AttrTableDetail::AddRefAttr(t_, std::move(name), ValueCodeOf<R*>(), R::kTypeIdentifier,
                                       AttrTableDetail::MemberAccess::Of(member), AttrTableDetail::refOpsOf<R>());
  }

  template <class B>
  CAttributeDesc& List(std::string name, std::vector<uint32_t> B::*baseMember) {
    std::vector<uint32_t> T::*member = baseMember;
    return AttrTableDetail::AddUIntListAttr(t_, std::move(name), AttrTableDetail::MemberAccess::Of(member));
  }

  // Owned items reached through an accessor: acc(T&) -> std::vector<...>&.
  template <class Acc>
  void Children(std::string element, std::string itemElement, Acc acc) {
    using Vec = std::remove_reference_t<decltype(acc(std::declval<T&>()))>;
    AttrTableDetail::AddChildCollection(
        t_, std::move(element), std::move(itemElement),
        [acc](const void* o) -> void* { return &acc(*const_cast<T*>(static_cast<const T*>(o))); },
        AttrTableDetail::childOpsOf<T, Vec>());
  }

  template <class V, class B>
  void Children(std::string element, std::string itemElement, std::vector<V> B::*baseMember) {
    std::vector<V> T::*member = baseMember;
    AttrTableDetail::AddChildCollection(t_, std::move(element), std::move(itemElement),
                                        AttrTableDetail::MemberAccess::Of(member),
                                        AttrTableDetail::childOpsOf<T, std::vector<V>>());
  }

  template <class L, class B>
    requires requires { typename L::value_type; } && (!requires { typename L::allocator_type; })
  void Children(std::string element, std::string itemElement, L B::*baseMember) {
    L T::*member = baseMember;
    AttrTableDetail::AddChildCollection(t_, std::move(element), std::move(itemElement),
                                        AttrTableDetail::MemberAccess::Of(member),
                                        AttrTableDetail::childOpsOf<T, L>());
  }

 private:
  CAttributeIF<T>& t_;
};

// Defines Class::GetAttrIF() (declared by ZOLVAN_ATTR_CLASS) from the table
// body that follows, where t is the CAttributeTable<Class>:
//   ZOLVAN_DEFINE_ATTR_TABLE(CLane, "lane", "lanes") {
//     t.Attr("width", &CLane::width, 3.5, "m").Min(0.0, true);
//   }
#define ZOLVAN_DEFINE_ATTR_TABLE(Class, Element, Container)                                          \
  static void Class##BuildAttrTable(CAttributeTable<Class>& t);                                      \
  const CAttributeIF<Class>& Class::GetAttrIF() {                                                    \
    static CAttributeIF<Class> table(#Class, AttrTableDetail::typeNumberOf<Class>(), Element, Container); \
    static const bool built = [] {                                                                   \
      CAttributeTable<Class> builder(table);                                                         \
      Class##BuildAttrTable(builder);                                                                \
      return true;                                                                                   \
    }();                                                                                             \
    (void)built;                                                                                     \
    return table;                                                                                    \
  }                                                                                                  \
  static void Class##BuildAttrTable(CAttributeTable<Class>& t)

// In a class body: the class's attribute interface.
#define ZOLVAN_ATTR_CLASS(Class)                \
 public:                                        \
  static const CAttributeIF<Class>& GetAttrIF(); \
  const CAttributeIFBase& GetAttrIFBase() const override { return GetAttrIF(); }
