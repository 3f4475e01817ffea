#pragma once
// CConversionRegistry: converters between value codes (see type_index.h),
// e.g. a number to its text, or a network-object key to the object of a
// network. A converter is reference counted: GetConverter hands out a new
// one with no references; the caller takes one with AddRef and gives it back
// with RelRef, which deletes the converter at zero.

#include "platform/attrbase/dyn_any.h"
#include "platform/attrbase/string_format.h"

#include <cstdint>
#include <functional>

class CConverter {
 public:
  virtual ~CConverter() = default;
  void AddRef() { ++refs_; }
  void RelRef() {
    if (--refs_ <= 0) delete this;
  }
  // Converts in into out (out is cleared first); CannotConvertException when
  // the value cannot be converted.
  virtual void Convert(const CDynAny& in, CDynAny& out) const = 0;

 private:
  int refs_ = 0;
};

class CConversionRegistry {
 public:
  // Makes a converter for the given root object (the network) and format.
  using Factory = std::function<CConverter*(void* root, const CStringFormat& format)>;

  static void Register(int32_t fromCode, int32_t toCode, Factory factory);
  // A new converter from fromCode to toCode; CannotConvertException when no
  // converter is registered for the pair. attrSpec is kept for callers that
  // pass one and is not used.
  static CConverter* GetConverter(int32_t fromCode, int32_t toCode, void* root, const void* attrSpec = nullptr,
                                  const CStringFormat* format = nullptr);
  static bool HasConverter(int32_t fromCode, int32_t toCode);
  // Removes every registered converter, the built-in text conversions
  // included (they come back on the next GetConverter).
  static void UnregisterAll();
};

// Holds one reference to a converter for a scope.
class ConverterHolder {
 public:
  explicit ConverterHolder(CConverter* c) : c_(c) {
    if (c_) c_->AddRef();
  }
  ConverterHolder(const ConverterHolder&) = delete;
  ConverterHolder& operator=(const ConverterHolder&) = delete;
  ~ConverterHolder() {
    if (c_) c_->RelRef();
  }
  CConverter* operator->() const { return c_; }
  CConverter* get() const { return c_; }

 private:
  CConverter* c_;
};
