/*
 * Checks a holder that formats numbers through a reference-counted converter and gives its
 * reference back on Release or at the end of its scope. The test converter sets a flag when it is
 * deleted, which makes the count visible: a forgotten release leaves the flag false, and one too
 * many sets it early.
 */
#include "core/converter_ref.h"

#include "platform/attrbase/conversion_registry.h"
#include "platform/attrbase/dyn_any.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using zolvan::core::ConverterRef;

// Writes "<value> m", or nothing, and counts its own deletion.
class LengthConverter : public CConverter {
 public:
  LengthConverter(bool leaveEmpty, bool* deleted) : leaveEmpty_(leaveEmpty), deleted_(deleted) {}
  ~LengthConverter() override { *deleted_ = true; }
  void Convert(const CDynAny& in, CDynAny& out) const override {
    out.Clear();
    if (leaveEmpty_) {
      return;
    }
    if (in.Get<double>() < 0) {
      throw std::runtime_error("negative length");
    }
    // The cast drops the fraction, so 12.0 becomes "12 m" without decimals.
    out.Set(std::to_wstring(static_cast<int>(in.Get<double>())) + L" m");
  }

 private:
  bool leaveEmpty_;
  bool* deleted_;
};

TEST(ConverterRef, FormatsThroughTheConverterAndGivesItsReferenceBackOnce) {
  bool deleted = false;
  auto* converter = new LengthConverter(false, &deleted);
  converter->AddRef();  // another user's reference keeps it alive after ours
  {
    ConverterRef ref(converter);
    EXPECT_EQ(ref.FormatDouble(12.0), L"12 m");
    ref.Release();
    EXPECT_FALSE(ref.HasConverter());
    ref.Release();  // a second release gives nothing back
  }
  EXPECT_FALSE(deleted);
  // Only the reference from AddRef is left here, so this call is the one that deletes the
  // converter.
  converter->RelRef();
  EXPECT_TRUE(deleted);
}

TEST(ConverterRef, ReferenceIsReturnedWhenAnExceptionLeavesTheScope) {
  bool deleted = false;
  try {
    ConverterRef ref(new LengthConverter(false, &deleted));
    // The negative number makes Convert throw, and unwinding destroys ref, which has to drop the
    // last reference.
    ref.FormatDouble(-1.0);
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(deleted);
}

TEST(ConverterRef, EmptyResultAndMissingConverter) {
  bool deleted = false;
  ConverterRef leavesEmpty(new LengthConverter(true, &deleted));
  EXPECT_EQ(leavesEmpty.FormatDouble(3.0), L"");

  ConverterRef none;
  none.Release();  // holds nothing: nothing happens
  CDynAny out;
  none.ConvertDouble(2.5, out);
  EXPECT_EQ(out.Get<double>(), 2.5) << "without converter the number passes through";
  // Without a converter the text still keeps the decimals of the number.
  EXPECT_EQ(none.FormatDouble(2.5), L"2.5");
}

}  // namespace
