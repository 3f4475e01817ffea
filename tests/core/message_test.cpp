/*
 * Checks message objects that hold a format and typed values and turn them into wide text when
 * asked. A table builds one message per row and compares Get() with the expected text; the tests
 * after it cover formats that do not fit their values, translated formats, and values whose source
 * changes or dies before the text is made. Evaluate() throws on a bad format, whereas Get() turns
 * the same failure into text a user can read. Translations are set through static functions and
 * outlive a message, so the tests that add them share a fixture that clears them.
 */
#include "core/message.h"

#include "platform/msgbus/translator.h"

#include <gtest/gtest.h>

#include <boost/format.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace ZMessaging;

// One enumeration converts to an integer by itself, the other does not and has a one-byte base.
// Both have to come out as digits: kBlockSchemeFixed as 2, Ramp as 7.
enum BlockSchemeType { kBlockSchemeNone = 0, kBlockSchemeFixed = 2 };
enum class PedAreaType : unsigned char { Area = 1, Ramp = 7 };

TEST(TypedMessage, FormatsValuesLikePrintf) {
  struct Row {
    const char* why;
    // The rows use messages of different types, so each hides its own behind a callable that
    // returns plain text. The message is built and formatted inside the loop, where the row's
    // trace is already set.
    std::function<std::wstring()> text;
    std::wstring expected;
  };
  // The value's own type decides the text when it disagrees with the directive. In the row with
  // the embedded null, the explicit length 8 brings the second %d into the format string; if it
  // were read, the single value would be too few.
  const Row rows[] = {
      {"wide string under %s", [] { return Message1<std::wstring>(false, L"<%s>", L"Link").Get(); }, L"<Link>"},
      {"wide pointer under %s", [] { return Message1<const wchar_t*>(false, L"<%s>", L"Lane").Get(); }, L"<Lane>"},
      {"narrow pointer widened", [] { return Message1<const char*>(false, L"<%s>", "abc").Get(); }, L"<abc>"},
      {"narrow UTF-8 widened per character",
       [] { return Message1<char*>(false, L"%s", const_cast<char*>("Fu\xC3\x9Fg\xC3\xA4nger")).Get(); },
       L"Fu\u00DFg\u00E4nger"},
      {"%S takes a narrow text too", [] { return Message1<const char*>(false, L"<%S>", "abc").Get(); }, L"<abc>"},
      {"integer directives",
       [] {
         return Message6<int, int, unsigned int, unsigned long, long, long>(false, L"%d %i %u %lu %ld %li", -1, 2, 3u,
                                                                             4ul, -5l, 6l)
             .Get();
       },
       L"-1 2 3 4 -5 6"},
      {"zero padding",
       [] { return Message2<std::wstring, int>(false, L"%s_%03d", L"run", 7).Get(); }, L"run_007"},
      {"width", [] { return Message1<unsigned long>(false, L"[%8lu]", 42ul).Get(); }, L"[      42]"},
      {"precision", [] { return Message1<double>(false, L"%.1f", 12.345).Get(); }, L"12.3"},
      {"%f has six decimals", [] { return Message1<double>(false, L"%f", 2.5).Get(); }, L"2.500000"},
      {"%g", [] { return Message1<double>(false, L"%g", 0.000012345).Get(); }, L"1.2345e-05"},
      {"hexadecimal", [] { return Message1<unsigned int>(false, L"0x%x", 255u).Get(); }, L"0xff"},
      {"negative int in hex keeps the int's width", [] { return Message1<int>(false, L"%x", -1).Get(); }, L"ffffffff"},
      {"percent sign", [] { return Message1<int>(false, L"%d%%", 50).Get(); }, L"50%"},
      {"double under %s has six significant digits",
       [] { return Message2<double, double>(false, L"%s %s", 1.0 / 3.0, 123456789.0).Get(); }, L"0.333333 1.23457e+08"},
      {"float stays float", [] { return Message1<float>(false, L"%s", 0.1f).Get(); }, L"0.1"},
      {"decimal point whatever the locale", [] { return Message1<double>(false, L"%.2f", 1234.5).Get(); }, L"1234.50"},
      {"enumeration written as its number",
       [] { return Message1<BlockSchemeType>(false, L"%d", kBlockSchemeFixed).Get(); }, L"2"},
      {"char-sized enumeration still a number",
       [] { return Message2<PedAreaType, std::wstring>(false, L"%d %s", PedAreaType::Ramp, L"r").Get(); }, L"7 r"},
      {"pointer in hexadecimal",
       [] { return Message1<void*>(false, L"%s", reinterpret_cast<void*>(0x1234)).Get(); }, L"0x1234"},
      {"%d with a text writes the text",
       [] { return Message1<std::wstring>(false, L"Nr %d", L"twelve").Get(); }, L"Nr twelve"},
      {"%s with a number writes the number", [] { return Message1<unsigned int>(false, L"%s", 12u).Get(); }, L"12"},
      {"padded and truncated text",
       [] {
         // Width 5 pads on the left and -5 on the right, while precision .2 limits the length: ab
         // gets three leading blanks, cd three trailing ones, and efgh is cut to ef.
         return Message3<std::wstring, std::wstring, std::wstring>(false, L"%5s|%-5s|%.2s;", L"ab", L"cd", L"efgh").Get();
       },
       L"   ab|cd   |ef;"},
      {"eight values",
       [] {
         // 5.25 and 6.75 are exact in binary and lie halfway between two results with one decimal.
         // Ties go to the even digit, which gives 5.2 and 6.8.
         return Message8<unsigned int, const wchar_t*, const wchar_t*, int, unsigned int, unsigned int, float, float>(
                    false, L"%u %s %s %d %u %u %.1f %.1f", 1u, L"a", L"b", -2, 3u, 4u, 5.25f, 6.75f)
             .Get();
       },
       L"1 a b -2 3 4 5.2 6.8"},
      {"format ends at its first null character",
       [] { return Message1<int>(false, std::wstring(L"n=%d\0 %d", 8), 5).Get(); }, L"n=5"},
      {"null text pointer reads as (null)",
       [] { return Message2<const wchar_t*, const char*>(false, L"%s %s", nullptr, nullptr).Get(); },
       L"(null) (null)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(row.text(), row.expected);
  }
}

// Without values the format is the text itself, so a percent sign needs no doubling here. A
// message with values needs %% for one, as the 50% row above shows.
TEST(TypedMessage, Message0LeavesPercentSignsAlone) {
  EXPECT_EQ(Message0(false, L"100% %s %d").Get(), L"100% %s %d");
}

// Exposes the formatting step itself, which reports a bad format by throwing.
template <class Base>
struct Probe : Base {
  using Base::Base;
  using Base::Evaluate;
};

TEST(TypedMessage, FormatNotFittingTheValuesThrowsFromEvaluate) {
  // The stored format L"x" plays no part, because each Evaluate call brings its own. One object
  // with two values therefore serves for one, two and three directives.
  const Probe<Message2<int, int>> twoValues(false, L"x", 1, 2);
  EXPECT_THROW(twoValues.Evaluate(L"%d"), boost::io::too_many_args);
  EXPECT_THROW(twoValues.Evaluate(L"%d %d %d"), boost::io::too_few_args);
  // The lone % at the end begins a directive that has no type, so the format already fails when it
  // is parsed.
  EXPECT_THROW(twoValues.Evaluate(L"%d %d %"), boost::io::bad_format_string);
  EXPECT_NO_THROW(twoValues.Evaluate(L"%d %d"));
}

// On failure Get() returns the format with its directives unfilled and adds the reason in
// brackets, so the message still tells where it came from.
TEST(TypedMessage, FormatNotFittingTheValuesStillGivesAReadableText) {
  struct Row {
    const char* why;
    std::wstring format;
    std::wstring expected;
  };
  const Row rows[] = {
      {"too many values", L"Vehicle %lu",
       L"Vehicle %lu [message format error: boost::too_many_args: format-string referred to fewer arguments than were "
       L"passed]"},
      {"too few values", L"Vehicle %lu on link %lu lane %u",
       L"Vehicle %lu on link %lu lane %u [message format error: boost::too_few_args: format-string referred to more "
       L"arguments than were passed]"},
      {"ill-formed", L"%lu %lu 100%",
       L"%lu %lu 100% [message format error: boost::bad_format_string: format-string is ill-formed]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // The two values are the same in all rows, and the format makes the mismatch: one directive
    // leaves a value over, three want one more than there is.
    const Message2<unsigned long, unsigned long> message(false, row.format, 1ul, 2ul);
    std::wstring text;
    // ASSERT ends the test if Get() throws, since comparing an empty text afterwards would only
    // add a misleading failure.
    ASSERT_NO_THROW(text = message.Get());
    EXPECT_EQ(text, row.expected);
  }
}

TEST(TypedMessage, TextIsMadeOnFirstRequestAndStaysTheSame) {
  // The constructor stores the parts without formatting them. The object is const, yet its
  // evaluated state still changes on the first request.
  const Message2<std::wstring, unsigned int> message(true, L"%s %u", L"Link", 3u);
  EXPECT_FALSE(message.IsEvaluated());
  // The implicit conversion to std::wstring makes the text, as a call of Get() would.
  const std::wstring first = message;
  EXPECT_TRUE(message.IsEvaluated());
  EXPECT_EQ(first, L"Link 3");
  EXPECT_EQ(message.Get(), first);
}

TEST(TypedMessage, ConstructionFormsSetFlagAndKey) {
  const CNetObjectKey link(10390, {12});
  const Message1<unsigned int> keyed(link, true, L"Link %u", 12u);
  EXPECT_EQ(keyed.GetKey(), link);
  EXPECT_TRUE(keyed.IsTranslated());
  EXPECT_EQ(keyed.Get(), L"Link 12") << "the key does not change the text";

  // A message built without a key still answers GetKey(), but with a key that is not valid, so
  // callers test IsValid() before using it.
  const Message1<unsigned int> plain(false, L"Link %u", 12u);
  EXPECT_FALSE(plain.GetKey().IsValid());
  EXPECT_FALSE(plain.IsTranslated());

  // Leaving out the flag means true. A text that must not go through the translations needs an
  // explicit false.
  const Message1<std::wstring> textOnly(L"Datei %s", L"a.inpx");
  EXPECT_TRUE(textOnly.IsTranslated()) << "a format alone is a user text";
}

class TranslatedMessage : public ::testing::Test {
 protected:
  // Without this an entry added by one test would still change the texts of translated messages in
  // later ones.
  void TearDown() override { Translator::ClearTranslations(); }
};

TEST_F(TranslatedMessage, TranslationIsLookedUpBeforeTheValuesGoIn) {
  // The untranslated format, directives included, is the lookup key. One entry thus covers every
  // pair of values, and the translation must take them in the same order.
  Translator::AddTranslation(L"Strecke %lu hat %u Fahrstreifen", L"Link %lu has %u lanes");
  EXPECT_EQ((Message2<unsigned long, unsigned int>(true, L"Strecke %lu hat %u Fahrstreifen", 4ul, 2u).Get()),
            L"Link 4 has 2 lanes");
  // The entry still exists at this point; the false flag alone keeps the original wording.
  EXPECT_EQ((Message2<unsigned long, unsigned int>(false, L"Strecke %lu hat %u Fahrstreifen", 4ul, 2u).Get()),
            L"Strecke 4 hat 2 Fahrstreifen");
}

TEST_F(TranslatedMessage, TranslationWithWrongDirectivesStillReadable) {
  // The message has one value and its translation asks for two, so the mismatch comes from the
  // table and not from the code that built the message.
  Translator::AddTranslation(L"Strecke %lu", L"Link %lu %lu");
  const std::wstring text = Message1<unsigned long>(true, L"Strecke %lu", 4ul).Get();
  // rfind with start position 0 can match only at the beginning, which makes this a prefix check.
  // The text shown is the translated format, not the original one.
  EXPECT_EQ(text.rfind(L"Link %lu %lu [message format error: boost::too_few_args", 0), 0u) << text;
}

TEST(TypedMessage, StringValueIsCopiedWhenTheMessageIsBuilt) {
  std::wstring name = L"before";
  // The text is first made after name has changed, so a message that kept a reference would show
  // L"after".
  const Message1<std::wstring> message(false, L"%s", name);
  name = L"after";
  EXPECT_EQ(message.Get(), L"before");
}

// A message may be kept (stored in a pair, returned from a factory, logged
// later) after the buffer a text pointer pointed to is gone; it must show the
// text as it was when the message was built and never read the freed buffer.
TEST(TypedMessage, TextPointerValuesAreCopiedWhenTheMessageIsBuilt) {
  auto wide = std::make_unique<wchar_t[]>(16);
  std::wcscpy(wide.get(), L"Zone 12");
  auto narrow = std::make_unique<char[]>(16);
  std::strcpy(narrow.get(), "Ramp 3");

  // Constant and writable wide pointers as well as a narrow one are covered, because each is a
  // different value type for the message.
  const Message3<const wchar_t*, wchar_t*, const char*> message(false, L"%s|%s|%s", wide.get(), wide.get(),
                                                                narrow.get());
  // Overwriting comes before freeing, so a message that kept the pointers would show the filler
  // while the buffers still exist. Fifteen characters and the null fill the sixteen elements
  // exactly.
  std::wcscpy(wide.get(), L"XXXXXXXXXXXXXXX");
  std::strcpy(narrow.get(), "YYYYYYYYYYYYYYY");
  wide.reset();
  narrow.reset();
  EXPECT_EQ(message.Get(), L"Zone 12|Zone 12|Ramp 3");
}

TEST(TypedMessage, CopyOwnsItsValues) {
  std::unique_ptr<Message2<std::wstring, const wchar_t*>> original =
      std::make_unique<Message2<std::wstring, const wchar_t*>>(false, L"%s %s", L"first", L"second");
  // The copy is taken before any text was made, so it has to format from values of its own once
  // the original is gone.
  const Message2<std::wstring, const wchar_t*> copy(*original);
  original.reset();
  EXPECT_EQ(copy.Get(), L"first second");
}

TEST(TypedMessage, NumberOfValuesDecidesTheMessageType) {
  // These checks run at compile time: a wrong mapping from the number of values to a message class
  // stops the build.
  static_assert(std::is_same_v<MessageFor_t<>, Message0>);
  static_assert(std::is_same_v<MessageFor_t<int>, Message1<int>>);
  static_assert(std::is_same_v<MessageFor_t<double, long, std::wstring>, Message3<double, long, std::wstring>>);
  static_assert(std::is_base_of_v<Message, Message8<int, int, int, int, int, int, int, int>>);
}

}  // namespace
