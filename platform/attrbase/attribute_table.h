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

// What an integer attribute takes, in the attribute's own range and unit
// ("a whole number of at least 1 (s)"), not the range of its storage type.
template <class I>
std::string wholeNumberExpectation(const CAttributeDesc& d) {
  constexpr double kTypeMin = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double kTypeMax = static_cast<double>(std::numeric_limits<I>::max());
  const double lowest = std::max(d.minExclusive ? std::floor(d.minValue) + 1.0 : std::ceil(d.minValue), kTypeMin);
  const double highest = std::min(std::floor(d.maxValue), kTypeMax);
  const bool low = lowest > kTypeMin || std::is_unsigned_v<I>;
  const bool high = highest < kTypeMax;
  std::string text = "a whole number";
  if (low && high)
    text += " from " + AttrText::FormatDouble(lowest) + " to " + AttrText::FormatDouble(highest);
  else if (low)
    text += " of at least " + AttrText::FormatDouble(lowest);
  else if (high)
    text += " of at most " + AttrText::FormatDouble(highest);
  if (!d.unit.empty()) text += " (" + d.unit + ")";
  return text;
}

template <class I>
I toInteger(const CDynAny& v, const CAttributeDesc& d) {
  I result{};
  if (auto s = v.TryGet<std::string>()) {
    try {
      if constexpr (std::is_same_v<I, int32_t>)
        result = AttrText::ParseInt32(*s);
      else
        result = AttrText::ParseUInt32(*s);
    } catch (const CannotConvertException&) {
      throw CannotConvertException(wholeNumberExpectation<I>(d) + ", got \"" + *s + "\"");
    }
  } else {
    double x = 0;
    if (!numberOf(v, x)) throw CannotConvertException(wholeNumberExpectation<I>(d));
    if (x != std::floor(x) || x < static_cast<double>(std::numeric_limits<I>::min()) ||
        x > static_cast<double>(std::numeric_limits<I>::max()))
      throw CannotConvertException(wholeNumberExpectation<I>(d) + ", got " + AttrText::FormatDouble(x));
    result = static_cast<I>(x);
  }
  d.CheckRange(static_cast<double>(result));
  return result;
}

template <class C>
constexpr int32_t typeNumberOf() {
  if constexpr (AttrBaseTypes::HasTypeIdentifier<C>::value)
    return C::kTypeIdentifier;
  else
    return 0;
}

}  // namespace AttrTableDetail

template <class T>
class CAttributeTable {
 public:
  explicit CAttributeTable(CAttributeIF<T>& target) : t_(target) {}

  template <class M, class B, class D>
  CAttributeDesc& Attr(std::string name, M B::*baseMember, const D& def, std::string unit = {}) {
    static_assert(!std::is_enum_v<M>, "use Enum for enumerations");
    static_assert(std::is_base_of_v<B, T>);
    M T::*member = baseMember;
    using namespace AttrTableDetail;
    CAttributeDesc d;
    d.name = std::move(name);
    d.unit = std::move(unit);
    d.valueCode = ValueCodeOf<M>();
    const M defValue = static_cast<M>(def);
    if constexpr (std::is_same_v<M, bool>) {
      d.kind = AttrKind::Bool;
      d.defaultText = AttrText::FormatBool(defValue);
    } else if constexpr (std::is_same_v<M, int32_t>) {
      d.kind = AttrKind::Int32;
      d.defaultText = AttrText::FormatInt(defValue);
    } else if constexpr (std::is_same_v<M, uint32_t>) {
      d.kind = AttrKind::UInt32;
      d.defaultText = AttrText::FormatInt(defValue);
    } else if constexpr (std::is_same_v<M, double>) {
      d.kind = AttrKind::Double;
      d.defaultText = AttrText::FormatDouble(defValue);
    } else if constexpr (std::is_same_v<M, std::string>) {
      d.kind = AttrKind::String;
      d.defaultText = defValue;
    } else {
      static_assert(sizeof(M) == 0, "unsupported attribute member type");
    }
    CAttributeDesc& added = t_.AddAttribute(std::move(d));
    // The descriptor lives in a vector that may still grow; the functions
    // look it up by index instead of holding its address.
    std::size_t index = t_.GetAttributes().size() - 1;
    CAttributeIF<T>* table = &t_;
    auto desc = [table, index]() -> const CAttributeDesc& { return table->GetAttributes()[index]; };
    added.get = [member](const void* o) { return CDynAny::Of(static_cast<const T*>(o)->*member); };
    added.convert = [desc](const CDynAny& v) -> CDynAny {
      if constexpr (std::is_same_v<M, bool>) {
        (void)desc;  // a truth value has no range to check
        if (auto s = v.TryGet<std::string>()) return CDynAny::Of(AttrText::ParseBool(*s));
        double x = 0;
        if (!numberOf(v, x) || (x != 0 && x != 1)) throw CannotConvertException("true or false");
        return CDynAny::Of(x != 0);
      } else if constexpr (std::is_same_v<M, int32_t> || std::is_same_v<M, uint32_t>) {
        return CDynAny::Of(toInteger<M>(v, desc()));
      } else if constexpr (std::is_same_v<M, double>) {
        double x = 0;
        if (auto s = v.TryGet<std::string>())
          x = AttrText::ParseDouble(*s);
        else if (!numberOf(v, x))
          throw CannotConvertException("a number");
        desc().CheckRange(x);
        return CDynAny::Of(x);
      } else {
        if (auto s = v.TryGet<std::string>()) {
          // What the network file cannot hold would make a file that saves
          // or reads back wrong; refused here, as the reader refuses it.
          if (!AttrText::FileCanHold(*s)) throw CannotConvertException(AttrText::kFileTextExpectation);
          return CDynAny::Of(*s);
        }
        throw CannotConvertException("a text");
      }
    };
    added.assign = [member](void* o, const CDynAny& v) { static_cast<T*>(o)->*member = v.Get<M>(); };
    added.toText = [member](const void* o) {
      const M& m = static_cast<const T*>(o)->*member;
      if constexpr (std::is_same_v<M, bool>)
        return AttrText::FormatBool(m);
      else if constexpr (std::is_same_v<M, double>)
        return AttrText::FormatDouble(m);
      else if constexpr (std::is_same_v<M, std::string>)
        return m;
      else
        return AttrText::FormatInt(m);
    };
    added.equal = [member](const void* a, const void* b) {
      return static_cast<const T*>(a)->*member == static_cast<const T*>(b)->*member;
    };
    added.setDefault = [member, defValue](void* o) { static_cast<T*>(o)->*member = defValue; };
    return added;
  }

  template <class E, class B>
  CAttributeDesc& Enum(std::string name, E B::*baseMember, E def, std::initializer_list<CEnumValue> values) {
    static_assert(std::is_enum_v<E>);
    E T::*member = baseMember;
    CAttributeDesc d;
    d.name = std::move(name);
    d.kind = AttrKind::Enum;
    d.valueCode = ValueCodeOf<E>();
    d.enumValues.assign(values.begin(), values.end());
    d.defaultText = AttrText::FormatInt(static_cast<int64_t>(def));
    CAttributeDesc& added = t_.AddAttribute(std::move(d));
    std::size_t index = t_.GetAttributes().size() - 1;
    CAttributeIF<T>* table = &t_;
    added.get = [member](const void* o) { return CDynAny::Of(static_cast<const T*>(o)->*member); };
    added.convert = [table, index](const CDynAny& v) -> CDynAny {
      const CAttributeDesc& self = table->GetAttributes()[index];
      if (auto e = v.TryGet<E>()) return CDynAny::Of(*e);
      int32_t n = 0;
      if (auto s = v.TryGet<std::string>()) {
        bool named = false;
        for (const CEnumValue& ev : self.enumValues)
          if (ev.name == *s) n = ev.value, named = true;
        if (!named) n = enumNumber(*s, self);
      } else {
        n = AttrTableDetail::toInteger<int32_t>(v, self);
      }
      for (const CEnumValue& ev : self.enumValues)
        if (ev.value == n) return CDynAny::Of(static_cast<E>(n));
      throw CannotConvertException(allowed(self) + ", got " + std::to_string(n));
    };
    added.assign = [member](void* o, const CDynAny& v) { static_cast<T*>(o)->*member = v.Get<E>(); };
    added.toText = [member](const void* o) {
      return AttrText::FormatInt(static_cast<int64_t>(static_cast<const T*>(o)->*member));
    };
    added.equal = [member](const void* a, const void* b) {
      return static_cast<const T*>(a)->*member == static_cast<const T*>(b)->*member;
    };
    added.setDefault = [member, def](void* o) { static_cast<T*>(o)->*member = def; };
    return added;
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
    CAttributeDesc d;
    d.name = std::move(name);
    d.kind = AttrKind::Ref;
    d.valueCode = ValueCodeOf<R*>();
    d.refTypeNumber = R::kTypeIdentifier;
    CAttributeDesc& added = t_.AddAttribute(std::move(d));
    added.get = [member](const void* o) { return CDynAny::Of<R*>((static_cast<const T*>(o)->*member).ptr); };
    // A pointer of the right type stays a pointer; a key number or its text
    // becomes an unresolved key (0 or "" for no object), which the network
    // resolves.
    added.convert = [](const CDynAny& v) -> CDynAny {
      if (v.GetCode() == ValueCodeOf<R*>()) return v;
      if (auto s = v.TryGet<std::string>()) return CDynAny::Of(s->empty() ? 0u : AttrText::ParseUInt32(*s));
      if (auto k = v.TryGet<uint32_t>()) return CDynAny::Of(*k);
      if (auto k = v.TryGet<int32_t>(); k && *k >= 0) return CDynAny::Of(static_cast<uint32_t>(*k));
      throw CannotConvertException("the number of an existing object");
    };
    added.assign = [member](void* o, const CDynAny& v) {
      CKeyRef<R>& r = static_cast<T*>(o)->*member;
      if (auto k = v.TryGet<uint32_t>()) {
        r.key = *k;
        r.ptr = nullptr;
      } else {
        r.Set(v.Get<R*>());
      }
    };
    added.toText = [member](const void* o) {
      uint32_t k = (static_cast<const T*>(o)->*member).key;
      return k ? AttrText::FormatInt(k) : std::string();
    };
    added.equal = [member](const void* a, const void* b) {
      return (static_cast<const T*>(a)->*member).key == (static_cast<const T*>(b)->*member).key;
    };
    added.setDefault = [member](void* o) { static_cast<T*>(o)->*member = CKeyRef<R>{}; };
    added.refKey = [member](const void* o) { return (static_cast<const T*>(o)->*member).key; };
    added.setRefTarget = [member](void* o, void* target) { (static_cast<T*>(o)->*member).Set(static_cast<R*>(target)); };
    return added;
  }

  template <class B>
  CAttributeDesc& List(std::string name, std::vector<uint32_t> B::*baseMember) {
    std::vector<uint32_t> T::*member = baseMember;
    CAttributeDesc d;
    d.name = std::move(name);
    d.kind = AttrKind::UIntList;
    d.valueCode = ValueCodeOf<std::vector<uint32_t>>();
    CAttributeDesc& added = t_.AddAttribute(std::move(d));
    std::size_t index = t_.GetAttributes().size() - 1;
    CAttributeIF<T>* table = &t_;
    added.get = [member](const void* o) { return CDynAny::Of(static_cast<const T*>(o)->*member); };
    added.convert = [table, index](const CDynAny& v) -> CDynAny {
      std::vector<uint32_t> list;
      if (auto s = v.TryGet<std::string>())
        list = AttrText::ParseUIntList(*s);
      else if (auto l = v.TryGet<std::vector<uint32_t>>())
        list = *l;
      else
        throw CannotConvertException("a comma-separated list of whole numbers");
      if (table->GetAttributes()[index].distinct)
        for (std::size_t i = 1; i < list.size(); ++i)
          for (std::size_t j = 0; j < i; ++j)
            if (list[i] == list[j])
              throw CannotConvertException("a list that names each number once, got " + std::to_string(list[i]) +
                                           " twice");
      return CDynAny::Of(std::move(list));
    };
    added.assign = [member](void* o, const CDynAny& v) { static_cast<T*>(o)->*member = v.Get<std::vector<uint32_t>>(); };
    added.toText = [member](const void* o) { return AttrText::FormatUIntList(static_cast<const T*>(o)->*member); };
    added.equal = [member](const void* a, const void* b) {
      return static_cast<const T*>(a)->*member == static_cast<const T*>(b)->*member;
    };
    added.setDefault = [member](void* o) { (static_cast<T*>(o)->*member).clear(); };
    return added;
  }

  // Owned items reached through an accessor: acc(T&) -> std::vector<...>&.
  template <class Acc>
  void Children(std::string element, std::string itemElement, Acc acc) {
    using Vec = std::remove_reference_t<decltype(acc(std::declval<T&>()))>;
    using Item = typename Vec::value_type;
    CChildCollectionDesc c;
    c.element = std::move(element);
    c.itemElement = std::move(itemElement);
    c.count = [acc](const void* o) { return acc(*const_cast<T*>(static_cast<const T*>(o))).size(); };
    if constexpr (IsUniquePtr<Item>::value) {
      using C = typename Item::element_type;
      c.itemIF = []() -> const CAttributeIFBase& { return C::GetAttrIF(); };
      c.at = [acc](void* o, std::size_t i) -> void* { return acc(*static_cast<T*>(o))[i].get(); };
      c.cat = [acc](const void* o, std::size_t i) -> const void* {
        return acc(*const_cast<T*>(static_cast<const T*>(o)))[i].get();
      };
      c.append = [acc](void* o) -> void* {
        T& owner = *static_cast<T*>(o);
        auto item = std::make_unique<C>();
        if constexpr (requires(C & x) { x.SetOwner(&owner); }) item->SetOwner(&owner);
        C* raw = item.get();
        acc(owner).push_back(std::move(item));
        return raw;
      };
    } else {
      using C = Item;
      c.itemIF = []() -> const CAttributeIFBase& { return C::GetAttrIF(); };
      c.at = [acc](void* o, std::size_t i) -> void* { return &acc(*static_cast<T*>(o))[i]; };
      c.cat = [acc](const void* o, std::size_t i) -> const void* {
        return &acc(*const_cast<T*>(static_cast<const T*>(o)))[i];
      };
      c.append = [acc](void* o) -> void* {
        T& owner = *static_cast<T*>(o);
        auto& v = acc(owner);
        if constexpr (requires(C & x) { x.SetOwner(&owner); }) {
          // Told its owner and position before it joins the list, as the
          // items held by pointer are.
          C item;
          item.SetOwner(&owner);
          v.push_back(std::move(item));
        } else {
          v.emplace_back();
        }
        return &v.back();
      };
    }
    c.clear = [acc](void* o) { acc(*static_cast<T*>(o)).clear(); };
    t_.AddChildren(std::move(c));
  }

  template <class V, class B>
  void Children(std::string element, std::string itemElement, std::vector<V> B::*baseMember) {
    std::vector<V> T::*member = baseMember;
    Children(std::move(element), std::move(itemElement), [member](T& o) -> std::vector<V>& { return o.*member; });
  }

  template <class L, class B>
    requires requires { typename L::value_type; } && (!requires { typename L::allocator_type; })
  void Children(std::string element, std::string itemElement, L B::*baseMember) {
    L T::*member = baseMember;
    Children(std::move(element), std::move(itemElement), [member](T& o) -> L& { return o.*member; });
  }

 private:
  template <class X>
  struct IsUniquePtr : std::false_type {};
  template <class X>
  struct IsUniquePtr<std::unique_ptr<X>> : std::true_type {};

  static int32_t enumNumber(const std::string& s, const CAttributeDesc& self) {
    try {
      return AttrText::ParseInt32(s);
    } catch (const CannotConvertException&) {
      throw CannotConvertException(allowed(self) + ", got \"" + s + "\"");
    }
  }
  static std::string allowed(const CAttributeDesc& self) {
    std::string s = "one of ";
    for (std::size_t i = 0; i < self.enumValues.size(); ++i) {
      if (i) s += ", ";
      s += std::to_string(self.enumValues[i].value);
      if (!self.enumValues[i].name.empty()) s += " (" + self.enumValues[i].name + ")";
    }
    return s;
  }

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
