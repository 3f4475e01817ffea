#pragma once
// The attribute interface of a class: the descriptors of its attributes and
// owned child collections, built once per class from its attribute table
// (see attribute_table.h). Everything generic about attributes reads this:
// access by name, undoable changes, defaults, the network file.

#include "platform/attrbase/dyn_any.h"
#include "platform/attrbase/string_format.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

enum class AttrKind { Bool, Int32, UInt32, Double, String, Enum, Ref, UIntList };

struct CEnumValue {
  int32_t value;
  std::string name;
};

class CAttributeIFBase;

// One attribute of a class. The functions work on an object of the class
// passed as void*; the table builder makes them from a member pointer.
struct CAttributeDesc {
  std::string name;
  AttrKind kind = AttrKind::Int32;
  int32_t valueCode = 0;
  std::string unit;         // "m", "s", "km/h", "%" ... empty when none
  std::string defaultText;  // the default in text form
  bool readOnly = false;    // the key: set at creation, not by a change
  bool inFile = true;       // written to and read from the network file
  double minValue = -std::numeric_limits<double>::infinity();
  double maxValue = std::numeric_limits<double>::infinity();
  bool minExclusive = false;
  bool distinct = false;              // UIntList: no number twice
  int32_t refTypeNumber = 0;          // Ref: type number of the referenced class
  std::vector<CEnumValue> enumValues;  // Enum: the allowed values

  std::function<CDynAny(const void*)> get;
  // Turns a value into the attribute's own type: a value of that type, a
  // number for a number, a text for anything. CannotConvertException when it
  // does not convert or lies outside the range.
  std::function<CDynAny(const CDynAny&)> convert;
  // Stores a value that convert has produced.
  std::function<void(void*, const CDynAny&)> assign;
  std::function<std::string(const void*)> toText;
  std::function<bool(const void*, const void*)> equal;
  std::function<void(void*)> setDefault;
  // Ref only: the key stored, and setting the resolved object (null = none).
  std::function<uint32_t(const void*)> refKey;
  std::function<void(void*, void*)> setRefTarget;

  void set(void* obj, const CDynAny& v) const { assign(obj, convert(v)); }
  void SetFromText(void* obj, std::string_view text) const { set(obj, CDynAny::Of(std::string(text))); }
  // The range check convert applies; CannotConvertException when violated.
  void CheckRange(double v) const;

  // Chained onto a table line: t.Attr(...).Min(0.0, true)
  CAttributeDesc& Min(double v, bool exclusive = false) {
    minValue = v;
    minExclusive = exclusive;
    return *this;
  }
  CAttributeDesc& Max(double v) {
    maxValue = v;
    return *this;
  }
  // A list whose numbers may each appear once (a class counted twice would
  // count its members twice).
  CAttributeDesc& Distinct() {
    distinct = true;
    return *this;
  }
  CAttributeDesc& Key() {
    readOnly = true;
    return *this;
  }
  CAttributeDesc& NotInFile() {
    inFile = false;
    return *this;
  }
};

// An owned child collection (lanes of a link, points of a polyline): written
// as <element><itemElement .../>...</element> inside the owner's element.
struct CChildCollectionDesc {
  std::string element;
  std::string itemElement;
  std::function<const CAttributeIFBase&()> itemIF;
  std::function<std::size_t(const void*)> count;
  std::function<void*(void*, std::size_t)> at;
  std::function<const void*(const void*, std::size_t)> cat;
  std::function<void*(void*)> append;  // a new item with defaults, owned by the owner
  std::function<void(void*)> clear;
};

class CBoundAttrBase;
template <class V>
class CSetterBase;

class CAttributeIFBase {
 public:
  CAttributeIFBase() = default;
  CAttributeIFBase(std::string typeName, int32_t typeNumber, std::string element, std::string containerElement)
      : typeName_(std::move(typeName)),
        typeNumber_(typeNumber),
        element_(std::move(element)),
        containerElement_(std::move(containerElement)) {}

  const std::string& GetTypeName() const { return typeName_; }
  int32_t GetTypeNumber() const { return typeNumber_; }
  const std::string& GetElementName() const { return element_; }
  const std::string& GetContainerElementName() const { return containerElement_; }
  const std::vector<CAttributeDesc>& GetAttributes() const { return attrs_; }
  const std::vector<CChildCollectionDesc>& GetChildren() const { return children_; }

  // The attribute of that name, or null.
  const CAttributeDesc* Find(std::string_view name) const;
  const CChildCollectionDesc* FindChildren(std::string_view element) const;
  // The attribute bound by name; CannotConvertException for an unknown name.
  CBoundAttrBase Bind(std::string_view name) const;
  void ApplyDefaults(void* obj) const;
  // Compares every attribute and child collection; on a difference fills
  // where (attribute name, "lanes[2].width") and returns false.
  bool Equal(const void* a, const void* b, std::string* where = nullptr) const;

  CAttributeDesc& AddAttribute(CAttributeDesc d);
  void AddChildren(CChildCollectionDesc c) { children_.push_back(std::move(c)); }

 private:
  std::string typeName_;
  int32_t typeNumber_ = 0;
  std::string element_;
  std::string containerElement_;
  std::vector<CAttributeDesc> attrs_;
  std::vector<CChildCollectionDesc> children_;
};

// An attribute of a class, bound by its name.
class CBoundAttrBase {
 public:
  CBoundAttrBase() = default;
  CBoundAttrBase(const CAttributeIFBase* owner, const CAttributeDesc* desc) : owner_(owner), desc_(desc) {}
  bool IsValid() const { return desc_ != nullptr; }
  const CAttributeDesc& GetDesc() const { return *desc_; }
  const CAttributeIFBase& GetAttributeIF() const { return *owner_; }
  const std::string& GetName() const { return desc_->name; }
  int32_t GetValueCode() const { return desc_->valueCode; }
  const std::string& GetUnit() const { return desc_->unit; }
  // How the attribute's values are shown: in its unit, without the unit
  // unless the caller switches display units on.
  CStringFormat GetStringFormat() const {
    CStringFormat format;
    format.SetUnit(desc_->unit);
    return format;
  }

  CDynAny GetValue(const void* obj) const { return desc_->get(obj); }
  void SetValue(void* obj, const CDynAny& v) const { desc_->set(obj, v); }
  std::string GetText(const void* obj) const { return desc_->toText(obj); }

  // A typed writer for values of type V (see CSetterInt).
  template <class V>
  CSetterBase<V> Setter() const;

 private:
  const CAttributeIFBase* owner_ = nullptr;
  const CAttributeDesc* desc_ = nullptr;
};

template <class T>
class CBoundAttr : public CBoundAttrBase {
 public:
  CBoundAttr() = default;
  explicit CBoundAttr(const CBoundAttrBase& b) : CBoundAttrBase(b) {}
  CDynAny GetValue(const T& obj) const { return CBoundAttrBase::GetValue(&obj); }
  void SetValue(T& obj, const CDynAny& v) const { CBoundAttrBase::SetValue(&obj, v); }
};

// The attribute interface of class T.
template <class T>
class CAttributeIF : public CAttributeIFBase {
 public:
  using CAttributeIFBase::CAttributeIFBase;
  CBoundAttr<T> Bind(std::string_view name) const { return CBoundAttr<T>(CAttributeIFBase::Bind(name)); }
};

// A typed writer of a bound attribute: Set(object, pointer to a value of the
// type whose code the setter was made with).
class CSetterInt {
 public:
  CSetterInt() = default;
  CSetterInt(CBoundAttrBase attr, int32_t code) : attr_(attr), code_(code) {}
  // CannotConvertException when the value does not fit the attribute.
  void Set(void* obj, const void* value) const;
  int32_t GetCode() const { return code_; }

 private:
  CBoundAttrBase attr_;
  int32_t code_ = 0;
};

template <class V>
class CSetterBase : public CSetterInt {
 public:
  CSetterBase() = default;
  explicit CSetterBase(const CSetterInt& s) : CSetterInt(s) {}
  void Set(void* obj, const V& value) const { CSetterInt::Set(obj, &value); }
};

template <class V>
CSetterBase<V> CBoundAttrBase::Setter() const {
  return CSetterBase<V>(CSetterInt(*this, ValueCodeOf<V>()));
}

// Values of one bound attribute, one entry per object; an entry may be empty
// (a value the attribute refused, or an attribute the object lacks).
class CDynAttrVec {
 public:
  CDynAttrVec() = default;
  CDynAttrVec(std::size_t reserve, CBoundAttrBase attr, CStringFormat format = {})
      : attr_(attr), format_(format) {
    InitForPushBack(reserve);
  }
  void InitForPushBack(std::size_t reserve) {
    values_.reserve(reserve);
    refusals_.reserve(reserve);
  }
  // Adds the value converted to the attribute's type. When the attribute
  // refuses it, adds an empty entry, puts the reason into error and returns
  // false.
  template <class V>
  bool PushBack(const V& value, std::string& error) {
    return pushConverted(CDynAny::Of(value), error);
  }
  bool PushBackAny(const CDynAny& value, std::string& error) { return pushConverted(value, error); }
  void PushBackEmptyVal() {
    values_.emplace_back();
    refusals_.emplace_back();
  }
  // Adds the attribute's current value on the object (an empty entry when
  // no attribute is bound).
  void PushBackGetVal(const void* obj) {
    values_.push_back(attr_.IsValid() ? attr_.GetValue(obj) : CDynAny());
    refusals_.emplace_back();
  }
  std::size_t Size() const { return values_.size(); }
  const CDynAny& operator[](std::size_t i) const { return values_[i]; }
  const std::string& GetRefusal(std::size_t i) const { return refusals_[i]; }
  const CBoundAttrBase& GetAttr() const { return attr_; }
  const CStringFormat& GetStringFormat() const { return format_; }

 private:
  bool pushConverted(const CDynAny& value, std::string& error);
  CBoundAttrBase attr_;
  CStringFormat format_;
  std::vector<CDynAny> values_;
  std::vector<std::string> refusals_;
};
