/*
 * Builds the type-erased functions through which an attribute table reads, converts, stores,
 * compares and prints members of objects passed as void*. Each Add function for attributes first
 * fills a descriptor, hands it to the table, and then installs lambdas on the stored copy that
 * reach the member through MemberAccess. Outside values take a fixed path: convert checks a value
 * and brings it to the form the member takes, and assign then stores that form without checking
 * ranges or allowed values again. Enumerations, references and child lists also go through small
 * tables of function pointers, which are kept by address and so must outlive the attribute table.
 */
#include "platform/attrbase/attribute_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace AttrTableDetail {

namespace {

// What an integer attribute takes, in the attribute's own range and unit
// ("a whole number of at least 1 (s)"), not the range of its storage type.
template <class I>
std::string wholeNumberExpectation(const CAttributeDesc& d) {
  // Both limits of a 32-bit integer are exact in a double, so the comparisons below lose nothing
  // to rounding.
  constexpr double kTypeMin = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double kTypeMax = static_cast<double>(std::numeric_limits<I>::max());
  // The smallest whole number that passes: an exclusive minimum of 0 gives 1, an inclusive 0.5
  // also gives 1, and an inclusive 2 stays 2. Clamping to the type's limit also turns an infinite
  // bound into a finite one.
  const double lowest = std::max(d.minExclusive ? std::floor(d.minValue) + 1.0 : std::ceil(d.minValue), kTypeMin);
  const double highest = std::min(std::floor(d.maxValue), kTypeMax);
  // A bound is named only if it is narrower than the storage type, except that an unsigned
  // attribute states its lower bound even when it is 0.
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

// Text goes through the integer parser and other values through numberOf, so a double 3.0 is
// accepted as 3 while 3.5 is refused. Both paths meet at the range check.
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
      // The parser knows nothing of the attribute, so its message is replaced by one naming the
      // attribute's own range and unit.
      throw CannotConvertException(wholeNumberExpectation<I>(d) + ", got \"" + *s + "\"");
    }
  } else {
    double x = 0;
    if (!numberOf(v, x)) throw CannotConvertException(wholeNumberExpectation<I>(d));
    // This must come before the cast, since converting a double outside the integer's range is
    // undefined. NaN differs from its own floor and is refused by the first test; infinities fail
    // the limit tests.
    if (x != std::floor(x) || x < static_cast<double>(std::numeric_limits<I>::min()) ||
        x > static_cast<double>(std::numeric_limits<I>::max()))
      throw CannotConvertException(wholeNumberExpectation<I>(d) + ", got " + AttrText::FormatDouble(x));
    result = static_cast<I>(x);
  }
  // Outside the try block above, so a range refusal reaches the caller with its own message.
  d.CheckRange(static_cast<double>(result));
  return result;
}

// The allowed values of an enumeration, for its refusals.
std::string allowedEnumValues(const CAttributeDesc& self) {
  std::string s = "one of ";
  for (std::size_t i = 0; i < self.enumValues.size(); ++i) {
    if (i) s += ", ";
    // Gives for example "one of 1 (all), 2 (left), 3 (right)"; a value without a name shows its
    // number alone.
    s += std::to_string(self.enumValues[i].value);
    if (!self.enumValues[i].name.empty()) s += " (" + self.enumValues[i].name + ")";
  }
  return s;
}

// Reads text that matched no value name as a number. Whether that number is one of the allowed
// values is left to the caller.
int32_t enumNumber(const std::string& s, const CAttributeDesc& self) {
  try {
    return AttrText::ParseInt32(s);
  } catch (const CannotConvertException&) {
    throw CannotConvertException(allowedEnumValues(self) + ", got \"" + s + "\"");
  }
}

}  // namespace

// The descriptor's functions look it up by index instead of holding its
// address: it lives in a vector that may still grow. (Outside the unnamed
// namespace: the functions of AddValueAttr, a template, capture it.)
struct DescriptorAt {
  const CAttributeIFBase* table;
  std::size_t index;
  // Looked up afresh on each call, so the reference should not be kept while attributes are still
  // being added. The index stays right only as long as earlier attributes are neither removed nor
  // reordered.
  const CAttributeDesc& operator()() const { return table->GetAttributes()[index]; }
};

// The returned reference lets the caller chain settings such as Min onto the new attribute. Use it
// before adding the next one, which may move the descriptors.
template <class M>
CAttributeDesc& AddValueAttr(CAttributeIFBase& table, std::string name, std::string unit, MemberAccess member,
                             M def) {
  CAttributeDesc d;
  d.name = std::move(name);
  d.unit = std::move(unit);
  d.valueCode = ValueCodeOf<M>();
  if constexpr (std::is_same_v<M, bool>) {
    d.kind = AttrKind::Bool;
    d.defaultText = AttrText::FormatBool(def);
  } else if constexpr (std::is_same_v<M, int32_t>) {
    d.kind = AttrKind::Int32;
    d.defaultText = AttrText::FormatInt(def);
  } else if constexpr (std::is_same_v<M, uint32_t>) {
    d.kind = AttrKind::UInt32;
    d.defaultText = AttrText::FormatInt(def);
  } else if constexpr (std::is_same_v<M, double>) {
    d.kind = AttrKind::Double;
    d.defaultText = AttrText::FormatDouble(def);
  } else {
    static_assert(std::is_same_v<M, std::string>);
    d.kind = AttrKind::String;
    d.defaultText = def;
  }
  CAttributeDesc& added = table.AddAttribute(std::move(d));
  // Taken directly after the add, while the new descriptor is still the last one.
  const DescriptorAt desc{&table, table.GetAttributes().size() - 1};
  added.get = [member](const void* o) { return CDynAny::Of(*static_cast<const M*>(member.Address(o))); };
  // Whatever the input type, the result holds exactly an M, because assign fetches it with Get<M>.
  added.convert = [desc](const CDynAny& v) -> CDynAny {
    if constexpr (std::is_same_v<M, bool>) {
      (void)desc;  // a truth value has no range to check
      if (auto s = v.TryGet<std::string>()) return CDynAny::Of(AttrText::ParseBool(*s));
      double x = 0;
      // Only 0 and 1 count as truth values among numbers; 2 or 0.5 is refused rather than taken as
      // true.
      if (!numberOf(v, x) || (x != 0 && x != 1)) throw CannotConvertException("true or false");
      return CDynAny::Of(x != 0);
    } else if constexpr (std::is_same_v<M, int32_t> || std::is_same_v<M, uint32_t>) {
      // The descriptor is read when a value is converted, not now, so limits chained on after this
      // function returns still apply.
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
      (void)desc;
      if (auto s = v.TryGet<std::string>()) {
        // What the network file cannot hold would make a file that saves
        // or reads back wrong; refused here, as the reader refuses it.
        if (!AttrText::FileCanHold(*s)) throw CannotConvertException(AttrText::kFileTextExpectation);
        return CDynAny::Of(*s);
      }
      throw CannotConvertException("a text");
    }
  };
  added.assign = [member](void* o, const CDynAny& v) { *static_cast<M*>(member.Address(o)) = v.Get<M>(); };
  added.toText = [member](const void* o) {
    const M& m = *static_cast<const M*>(member.Address(o));
    if constexpr (std::is_same_v<M, bool>)
      return AttrText::FormatBool(m);
    else if constexpr (std::is_same_v<M, double>)
      return AttrText::FormatDouble(m);
    else if constexpr (std::is_same_v<M, std::string>)
      return m;
    else
      return AttrText::FormatInt(m);
  };
  // Doubles are compared exactly, with no tolerance.
  added.equal = [member](const void* a, const void* b) {
    return *static_cast<const M*>(member.Address(a)) == *static_cast<const M*>(member.Address(b));
  };
  // The default is captured by value and written directly, without passing through convert, so the
  // range check does not see it.
  added.setDefault = [member, def](void* o) { *static_cast<M*>(member.Address(o)) = def; };
  return added;
}

// The template's body is in this file only, so each supported member type needs its instantiation
// here. A new type needs a line here, a branch for its kind above and an entry in the assertion in
// CAttributeTable::Attr, or it will not build.
template CAttributeDesc& AddValueAttr<bool>(CAttributeIFBase&, std::string, std::string, MemberAccess, bool);
template CAttributeDesc& AddValueAttr<int32_t>(CAttributeIFBase&, std::string, std::string, MemberAccess, int32_t);
template CAttributeDesc& AddValueAttr<uint32_t>(CAttributeIFBase&, std::string, std::string, MemberAccess, uint32_t);
template CAttributeDesc& AddValueAttr<double>(CAttributeIFBase&, std::string, std::string, MemberAccess, double);
template CAttributeDesc& AddValueAttr<std::string>(CAttributeIFBase&, std::string, std::string, MemberAccess,
                                                   std::string);

CAttributeDesc& AddEnumAttr(CAttributeIFBase& table, std::string name, int32_t valueCode, MemberAccess member,
                            const EnumOps& ops, int64_t def, std::initializer_list<CEnumValue> values) {
  CAttributeDesc d;
  d.name = std::move(name);
  d.kind = AttrKind::Enum;
  d.valueCode = valueCode;
  // Copied because the array behind an initializer_list ends with the caller's expression, while
  // the descriptor lives on.
  d.enumValues.assign(values.begin(), values.end());
  d.defaultText = AttrText::FormatInt(def);
  CAttributeDesc& added = table.AddAttribute(std::move(d));
  const DescriptorAt desc{&table, table.GetAttributes().size() - 1};
  // Safe to capture by address when it comes from enumOpsOf, which returns a function-local
  // static.
  const EnumOps* e = &ops;
  added.get = [member, e](const void* o) { return e->wrap(e->load(member.Address(o))); };
  added.convert = [desc, e](const CDynAny& v) -> CDynAny {
    const CAttributeDesc& self = desc();
    // A value already of the enumeration's type is passed on as it is; the list of allowed values
    // is consulted only for text and plain numbers.
    if (int64_t held = 0; e->tryGet(v, held)) return e->wrap(held);
    int32_t n = 0;
    if (auto s = v.TryGet<std::string>()) {
      bool named = false;
      // Names are tried before numbers. With the values 1 "all" and 2 "left", the text "left"
      // gives 2 here, and "2" matches no name and is parsed below. If two values shared a name,
      // the later one would win.
      for (const CEnumValue& ev : self.enumValues)
        if (ev.name == *s) n = ev.value, named = true;
      if (!named) n = enumNumber(*s, self);
    } else {
      n = toInteger<int32_t>(v, self);
    }
    // Numbers from all the paths above end here, so 7 is refused with the allowed values listed
    // even though it is a valid integer.
    for (const CEnumValue& ev : self.enumValues)
      if (ev.value == n) return e->wrap(n);
    throw CannotConvertException(allowedEnumValues(self) + ", got " + std::to_string(n));
  };
  added.assign = [member, e](void* o, const CDynAny& v) { e->store(member.Address(o), e->get(v)); };
  added.toText = [member, e](const void* o) { return AttrText::FormatInt(e->load(member.Address(o))); };
  added.equal = [member, e](const void* a, const void* b) {
    return e->load(member.Address(a)) == e->load(member.Address(b));
  };
  added.setDefault = [member, e, def](void* o) { e->store(member.Address(o), def); };
  return added;
}

// A reference is held as a key plus a pointer that may not be set yet. Convert therefore yields
// one of two forms, a typed pointer or a uint32_t key, and assign tells them apart by the type
// held.
CAttributeDesc& AddRefAttr(CAttributeIFBase& table, std::string name, int32_t valueCode, int32_t refTypeNumber,
                           MemberAccess member, const RefOps& ops) {
  CAttributeDesc d;
  d.name = std::move(name);
  d.kind = AttrKind::Ref;
  d.valueCode = valueCode;
  d.refTypeNumber = refTypeNumber;
  CAttributeDesc& added = table.AddAttribute(std::move(d));
  const RefOps* r = &ops;
  added.get = [member, r, valueCode](const void* o) {
    CDynAny a;
    // While a key is unresolved this pointer is null; toText and refKey still report the key.
    a.SetPointer(valueCode, r->target(member.Address(o)));
    return a;
  };
  // A pointer of the right type stays a pointer; a key number or its text
  // becomes an unresolved key (0 or "" for no object), which the network
  // resolves.
  added.convert = [valueCode](const CDynAny& v) -> CDynAny {
    if (v.GetCode() == valueCode) return v;
    if (auto s = v.TryGet<std::string>()) return CDynAny::Of(s->empty() ? 0u : AttrText::ParseUInt32(*s));
    if (auto k = v.TryGet<uint32_t>()) return CDynAny::Of(*k);
    // A signed number is accepted if it is not negative: 5 becomes key 5, while -1 falls through
    // to the refusal.
    if (auto k = v.TryGet<int32_t>(); k && *k >= 0) return CDynAny::Of(static_cast<uint32_t>(*k));
    throw CannotConvertException("the number of an existing object");
  };
  added.assign = [member, r, valueCode](void* o, const CDynAny& v) {
    void* ref = member.Address(o);
    // Storing a key clears the pointer, so the object must be supplied later through setRefTarget.
    if (auto k = v.TryGet<uint32_t>())
      r->setKey(ref, *k);
    else
      r->set(ref, v.GetPointer(valueCode));
  };
  added.toText = [member, r](const void* o) {
    // Key 0 means no object and prints as empty text, which convert reads back as 0.
    uint32_t k = r->key(member.Address(o));
    return k ? AttrText::FormatInt(k) : std::string();
  };
  // Compares keys, not addresses, so references in two separate copies of a network are equal if
  // they name the same number, resolved or not.
  added.equal = [member, r](const void* a, const void* b) {
    return r->key(member.Address(a)) == r->key(member.Address(b));
  };
  added.setDefault = [member, r](void* o) { r->reset(member.Address(o)); };
  // Together with setRefTarget this serves resolution: read the key, find the object, then hand it
  // over as the target, which sets pointer and key together.
  added.refKey = [member, r](const void* o) { return r->key(member.Address(o)); };
  added.setRefTarget = [member, r](void* o, void* target) { r->set(member.Address(o), target); };
  return added;
}

CAttributeDesc& AddUIntListAttr(CAttributeIFBase& table, std::string name, MemberAccess member) {
  using List = std::vector<uint32_t>;
  CAttributeDesc d;
  d.name = std::move(name);
  d.kind = AttrKind::UIntList;
  d.valueCode = ValueCodeOf<List>();
  CAttributeDesc& added = table.AddAttribute(std::move(d));
  const DescriptorAt desc{&table, table.GetAttributes().size() - 1};
  added.get = [member](const void* o) { return CDynAny::Of(*static_cast<const List*>(member.Address(o))); };
  added.convert = [desc](const CDynAny& v) -> CDynAny {
    List list;
    if (auto s = v.TryGet<std::string>())
      list = AttrText::ParseUIntList(*s);
    else if (auto l = v.TryGet<List>())
      list = *l;
    else
      throw CannotConvertException("a comma-separated list of whole numbers");
    // Each number is compared with those before it, so 4,7,4 is refused at the third entry with
    // "got 4 twice". The list keeps its order, as sorting would change the stored value; the cost
    // grows with the square of its length.
    if (desc().distinct)
      for (std::size_t i = 1; i < list.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
          if (list[i] == list[j])
            throw CannotConvertException("a list that names each number once, got " + std::to_string(list[i]) +
                                         " twice");
    return CDynAny::Of(std::move(list));
  };
  added.assign = [member](void* o, const CDynAny& v) { *static_cast<List*>(member.Address(o)) = v.Get<List>(); };
  added.toText = [member](const void* o) { return AttrText::FormatUIntList(*static_cast<const List*>(member.Address(o))); };
  // Order counts: 1,2 and 2,1 are different lists.
  added.equal = [member](const void* a, const void* b) {
    return *static_cast<const List*>(member.Address(a)) == *static_cast<const List*>(member.Address(b));
  };
  // Lists take no default from the caller; the default is the empty list.
  added.setDefault = [member](void* o) { static_cast<List*>(member.Address(o))->clear(); };
  return added;
}

// Wraps the member access as a list accessor, so that member lists and lists reached through a
// function share the overload below.
void AddChildCollection(CAttributeIFBase& table, std::string element, std::string itemElement, MemberAccess list,
                        const ChildOps& ops) {
  AddChildCollection(table, std::move(element), std::move(itemElement),
                     [list](const void* o) { return list.Address(o); }, ops);
}

void AddChildCollection(CAttributeIFBase& table, std::string element, std::string itemElement,
                        std::function<void*(const void*)> listOf, const ChildOps& ops) {
  const ChildOps* c = &ops;
  CChildCollectionDesc d;
  d.element = std::move(element);
  d.itemElement = std::move(itemElement);
  // The function is stored, not called, so describing a collection does not build the item class's
  // own table yet.
  d.itemIF = c->itemIF;
  d.count = [listOf, c](const void* o) { return c->count(listOf(o)); };
  d.at = [listOf, c](void* o, std::size_t i) { return c->at(listOf(o), i); };
  // The accessor returns a mutable list even for a const owner; const is put back on the item
  // returned here.
  d.cat = [listOf, c](const void* o, std::size_t i) -> const void* { return c->at(listOf(o), i); };
  // The owner is passed along with the list so that a new item can be told it. In a std::vector
  // holding items by value, a later append may move them, so the returned pointer should not be
  // kept across appends.
  d.append = [listOf, c](void* o) { return c->append(o, listOf(o)); };
  d.clear = [listOf, c](void* o) { c->clear(listOf(o)); };
  table.AddChildren(std::move(d));
}

}  // namespace AttrTableDetail
