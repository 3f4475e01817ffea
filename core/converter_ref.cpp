/*
 * Keeps the converter's reference count balanced and turns a number into text in two steps:
 * ConvertDouble fills a dynamically typed value, and FormatDouble then picks the text form by the
 * type it finds there.
 */
#include "core/converter_ref.h"

#include "platform/attrbase/conversion_registry.h"
#include "platform/attrbase/dyn_any.h"
#include "platform/attrbase/value_text.h"
#include "platform/zutils/text_conversion.h"

namespace zolvan::core {

ConverterRef::ConverterRef(CConverter* converter) : converter_(converter) {
  if (converter_ != nullptr) {
    converter_->AddRef();
  }
}

ConverterRef::~ConverterRef() { Release(); }

void ConverterRef::Release() {
  // Cleared first so that a second Release (or the destructor after an
  // explicit Release) cannot give the same reference back twice.
  CConverter* converter = converter_;
  converter_ = nullptr;
  if (converter != nullptr) {
    converter->RelRef();
  }
}

void ConverterRef::ConvertDouble(double value, CDynAny& out) const {
  if (converter_ == nullptr) {
    out.Clear();
    out.Set(value);
    return;
  }
  const CDynAny in = CDynAny::Of(value);
  converter_->Convert(in, out);
}

std::wstring ConverterRef::FormatDouble(double value) const {
  CDynAny out;
  ConvertDouble(value, out);
  if (out.IsEmpty()) {
    return {};
  }
  if (const std::wstring* text = out.TryGet<std::wstring>()) {
    return *text;
  }
  if (const std::string* text = out.TryGet<std::string>()) {
    return ZUtils::Utf8ToWide(*text);
  }
  // Without a converter the value arrives here as the double that ConvertDouble stored; a
  // converter that answers with a double ends here too.
  if (const double* number = out.TryGet<double>()) {
    return ZUtils::Utf8ToWide(AttrText::FormatDouble(*number));
  }
  // A result of any other type gives no text.
  return {};
}

}  // namespace zolvan::core
