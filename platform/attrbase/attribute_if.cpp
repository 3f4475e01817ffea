/*
 * Reads, compares and writes objects passed as void* through a table of attribute descriptors, so
 * the caller must pass an object of the class the table describes. A typed write wraps the raw
 * value by its type code, and the bound attribute's descriptor then converts it before assigning.
 * A value that does not fit raises CannotConvertException; the value vector catches it and records
 * the refusal instead.
 */
#include "platform/attrbase/attribute_if.h"

#include "platform/attrbase/value_text.h"

// With an exclusive minimum of 0, 0 is refused and 0.1 passes; the maximum itself is always
// allowed.
void CAttributeDesc::CheckRange(double v) const {
  bool low = minExclusive ? v <= minValue : v < minValue;
  if (low) {
    throw CannotConvertException(std::string(minExclusive ? "a value above " : "a value of at least ") +
                                 AttrText::FormatDouble(minValue) + ", got " + AttrText::FormatDouble(v));
  }
  if (v > maxValue)
    throw CannotConvertException("a value of at most " + AttrText::FormatDouble(maxValue) + ", got " +
                                 AttrText::FormatDouble(v));
}

// The first match wins. The pointer leads into the attribute vector, so adding an attribute later
// can invalidate it, and any binding made from it.
const CAttributeDesc* CAttributeIFBase::Find(std::string_view name) const {
  for (const CAttributeDesc& d : attrs_)
    if (d.name == name) return &d;
  return nullptr;
}

const CChildCollectionDesc* CAttributeIFBase::FindChildren(std::string_view element) const {
  for (const CChildCollectionDesc& c : children_)
    if (c.element == element) return &c;
  return nullptr;
}

CBoundAttrBase CAttributeIFBase::Bind(std::string_view name) const {
  const CAttributeDesc* d = Find(name);
  if (!d)
    throw CannotConvertException("an attribute known on <" + GetElementName() + ">, got unknown \"" + std::string(name) +
                                 "\"");
  return CBoundAttrBase(this, d);
}

// Child collections are left as they are.
void CAttributeIFBase::ApplyDefaults(void* obj) const {
  for (const CAttributeDesc& d : attrs_) d.setDefault(obj);
}

bool CAttributeIFBase::Equal(const void* a, const void* b, std::string* where) const {
  for (const CAttributeDesc& d : attrs_) {
    if (!d.equal(a, b)) {
      if (where) *where = d.name + " (" + d.toText(a) + " / " + d.toText(b) + ")";
      return false;
    }
  }
  for (const CChildCollectionDesc& c : children_) {
    std::size_t n = c.count(a);
    // Equal counts are established first, so every index below exists in both objects.
    if (n != c.count(b)) {
      if (where) *where = c.element + " count";
      return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
      std::string inner;
      if (!c.itemIF().Equal(c.cat(a, i), c.cat(b, i), &inner)) {
        // The path grows as the recursion returns, with items counted from 1: i = 1 gives "[2]".
        if (where) *where = c.element + "[" + std::to_string(i + 1) + "]." + inner;
        return false;
      }
    }
  }
  return true;
}

// Use the returned reference before the next call, which may move the descriptors.
CAttributeDesc& CAttributeIFBase::AddAttribute(CAttributeDesc d) {
  attrs_.push_back(std::move(d));
  return attrs_.back();
}

namespace {
// Builds a typed value from a code and a pointer to a value of that type.
CDynAny fromCode(int32_t code, const void* value) {
  using namespace AttrBaseTypes;
  if (code == 2 * kBoolIndex) return CDynAny::Of(*static_cast<const bool*>(value));
  if (code == 2 * kInt32Index) return CDynAny::Of(*static_cast<const int32_t*>(value));
  if (code == 2 * kUInt32Index) return CDynAny::Of(*static_cast<const uint32_t*>(value));
  if (code == 2 * kDoubleIndex) return CDynAny::Of(*static_cast<const double*>(value));
  if (code == 2 * kStringIndex) return CDynAny::Of(*static_cast<const std::string*>(value));
  // Odd codes denote pointers: `value` then points to the pointer itself, hence the extra
  // dereference.
  if (code % 2 == 1) {
    CDynAny a;
    a.SetPointer(code, *static_cast<void* const*>(value));
    return a;
  }
  throw CannotConvertException("a value of a known type (code " + std::to_string(code) + ")");
}
}  // namespace

void CSetterInt::Set(void* obj, const void* value) const {
  if (!attr_.IsValid()) throw CannotConvertException("a bound attribute");
  attr_.SetValue(obj, fromCode(code_, value));
}

// Both vectors gain one entry on success and on refusal, which keeps their indexes aligned.
bool CDynAttrVec::pushConverted(const CDynAny& value, std::string& error) {
  try {
    if (!attr_.IsValid()) throw CannotConvertException("a bound attribute");
    // A throwing conversion happens before anything is added, so the handler adds the only entry.
    values_.push_back(attr_.GetDesc().convert(value));
    refusals_.emplace_back();
    return true;
  } catch (const CannotConvertException& e) {
    error = e.what();
    values_.emplace_back();
    refusals_.push_back(error);
    return false;
  }
}
