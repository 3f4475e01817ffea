#pragma once
// ConverterRef: holds one counted reference to a value converter of the
// attribute library and turns numbers into their display text through it
// (lengths and speeds with their units in check messages, for example).
// A holder lives as a local object of the function that uses it; it gives its
// reference back in Release or, at the latest, when it is destroyed, also
// when an exception leaves that function.

#include <string>

class CConverter;
class CDynAny;

namespace zolvan::core {

class ConverterRef {
 public:
  // Holds no converter: numbers then pass through unchanged.
  ConverterRef() = default;
  // Takes one reference to `converter` (AddRef); null holds none.
  explicit ConverterRef(CConverter* converter);
  ConverterRef(const ConverterRef&) = delete;
  ConverterRef& operator=(const ConverterRef&) = delete;
  ~ConverterRef();

  // Gives the reference back (RelRef); the holder then holds none. Does
  // nothing when it holds none.
  void Release();

  bool HasConverter() const { return converter_ != nullptr; }

  // With a converter: `out` becomes the converted text of `value`. Without:
  // `out` holds `value` itself as a real number. An exception of the
  // converter passes to the caller.
  void ConvertDouble(double value, CDynAny& out) const;

  // The display text of `value`: the converter's text; empty when the
  // converter leaves its result empty; the plain number when the holder has
  // no converter.
  std::wstring FormatDouble(double value) const;

 private:
  CConverter* converter_ = nullptr;
};

}  // namespace zolvan::core
