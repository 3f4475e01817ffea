/*
 * Checks a wide string class that also gives out its text as UTF-8 bytes. ToNarrow() returns a
 * buffer that the string keeps until its text changes, so the changing operations are tested with
 * that buffer already filled. Tables then cover cutting the bytes to a given size, comparing with
 * and without case, and replacing text. Positions beyond the end raise std::out_of_range, and the
 * same holds for indices in the vector of strings tested last.
 */
#include "core/zstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ZUtils::ZString;
using ZUtils::ZStringVector;

TEST(ZString, NullPointersGiveEmptyStrings) {
  const wchar_t* none = nullptr;
  EXPECT_TRUE(ZString(none).empty());
  EXPECT_TRUE(ZString(static_cast<const char*>(nullptr), ZString::kAnsiCodePage).empty());
  ZString s(L"text");
  // Null counts as empty text in an assignment, so the old content goes instead of staying.
  s = none;
  EXPECT_TRUE(s.empty());
  s += none;
  EXPECT_TRUE(s.empty());
}

TEST(ZString, ConstructionFromPartsAndNarrowText) {
  // The numbers are start and count, not start and end: from position 2 three characters are
  // taken, c, d and e.
  EXPECT_EQ(ZString(std::wstring(L"abcdef"), 2, 3).ToWString(), L"cde");
  EXPECT_EQ(ZString(std::wstring(L"abcdef"), 4).ToWString(), L"ef");
  EXPECT_EQ(ZString(std::wstring(L"abc"), 3).ToWString(), L"") << "position at the end is allowed";
  EXPECT_THROW(ZString(std::wstring(L"abc"), 4), std::out_of_range);
  // Narrow text is UTF-8; positions of the part count wide characters.
  EXPECT_EQ(ZString("Stra\xc3\x9f" "e", ZString::kAnsiCodePage).ToWString(), L"Stra\u00dfe");
  // The wide text has five characters, and two from position 2 are the umlaut and the sharp s.
  // Counted in bytes, the same numbers would give the umlaut alone. The literal is split before
  // the e, which would otherwise be read as part of the hexadecimal escape.
  EXPECT_EQ(ZString(std::string("Gr\xc3\xbc\xc3\x9f" "e"), 2, 2).ToWString(), L"\u00fc\u00df");
  // The byte ff cannot occur in UTF-8. It becomes the replacement character, and the text around
  // it is kept.
  EXPECT_EQ(ZString("bad \xff byte", ZString::kAnsiCodePage).ToWString(), L"bad \ufffd byte");
}

TEST(ZString, NarrowCopyIsKeptUntilTheTextChanges) {
  ZString s(L"Fu\u00dfg\u00e4nger");
  const char* first = s.ToNarrow();
  EXPECT_STREQ(first, "Fu\xc3\x9fg\xc3\xa4nger");
  EXPECT_EQ(s.ToNarrow(), first) << "two calls without a change return the same buffer";

  struct Change {
    const char* why;
    void (*apply)(ZString&);
    const char* expected;
  };
  const Change changes[] = {
      {"append", [](ZString& z) { z.append(L"!"); }, "ab!"},
      {"operator+=", [](ZString& z) { z += L"?"; }, "ab?"},
      {"insert", [](ZString& z) { z.insert(0, L">"); }, ">ab"},
      {"erase to the end", [](ZString& z) { z.erase(1); }, "a"},
      {"erase count", [](ZString& z) { z.erase(0, 1); }, "b"},
      {"clear", [](ZString& z) { z.clear(); }, ""},
      {"MakeLower", [](ZString& z) { z.MakeLower(); }, "ab"},
      {"Replace", [](ZString& z) { z.Replace(L"a", L"x", false); }, "xb"},
      {"assignment", [](ZString& z) { z = ZString(L"new"); }, "new"},
      {"wide C string assignment", [](ZString& z) { z = L"w"; }, "w"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.why);
    ZString z(L"aB");
    // Lowers the text before the narrow copy is first made, so each row starts from ab.
    z.MakeLower();
    // This call also fills the narrow copy. Without it a row would pass even if its operation
    // forgot to drop an outdated copy.
    ASSERT_STREQ(z.ToNarrow(), "ab");
    c.apply(z);
    EXPECT_STREQ(z.ToNarrow(), c.expected);
  }

  ZString self(L"same");
  const char* before = self.ToNarrow();
  const ZString& alias = self;
  // The alias names the same object, so the buffer handed out before has to stay in place.
  self = alias;
  EXPECT_EQ(self.ToNarrow(), before) << "assigning a string to itself changes nothing";
}

TEST(ZString, NarrowBufferIsCutToFit) {
  struct Row {
    const char* why;
    const wchar_t* text;
    std::size_t size;
    const char* expected;
  };
  // The size includes the terminator and counts bytes. For an umlaut between a and b, size 3
  // leaves two bytes for text; after the a one is left, and the umlaut needs two, so it is dropped
  // whole.
  const Row rows[] = {
      {"size 1 writes only the terminator", L"abc", 1, ""},
      {"larger buffer takes everything", L"abc", 10, "abc"},
      {"size equal to the length cuts one", L"abc", 3, "ab"},
      {"size one above the length fits exactly", L"abc", 4, "abc"},
      {"a multibyte character that does not fit is left out", L"a\u00e4b", 3, "a"},
      {"a multibyte character that fits stays", L"a\u00e4b", 4, "a\xc3\xa4"},
      {"short text with long bytes is cut by bytes", L"\u00e4\u00e4", 4, "\xc3\xa4"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    char buffer[16];
    // The filler shows whether anything was written behind the given size. The check below reads
    // buffer[r.size], so sizes in the table must stay below 16.
    std::memset(buffer, 'X', sizeof buffer);
    ZString(r.text).ToNarrowBuffer(buffer, r.size);
    EXPECT_STREQ(buffer, r.expected);
    EXPECT_LT(std::strlen(buffer), r.size) << "never more than the buffer";
    EXPECT_EQ(buffer[r.size], 'X') << "nothing written behind the buffer";
  }
  char buffer[8] = "keep";
  ZString(L"abc").ToNarrowBuffer(buffer, 0);
  EXPECT_STREQ(buffer, "keep") << "a size of 0 writes nothing";
  ZString::CopyToCharBuffer(L"xyz", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "xyz");
}

TEST(ZString, EqualsIgnoresOnlyAsciiCase) {
  struct Row {
    const char* why;
    const wchar_t* a;
    const wchar_t* b;
    bool exact;
    bool ignoringCase;
  };
  // Folding covers A to Z, so the two umlauts differ even when case is ignored. ToLower below
  // keeps to the same rule.
  const Row rows[] = {
      {"same text", L"Link", L"Link", true, true},
      {"ASCII capitals", L"LINK 12", L"link 12", false, true},
      {"capital umlaut is not folded", L"\u00c4nderung", L"\u00e4nderung", false, false},
      {"different length", L"ab", L"abc", false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(ZString(r.a).Equals(ZString(r.b), false), r.exact);
    EXPECT_EQ(ZString(r.a).Equals(ZString(r.b), true), r.ignoringCase);
  }
  EXPECT_EQ(ZString::ToLower(ZString(L"ABC\u00c4")).ToWString(), L"abc\u00c4");
}

TEST(ZString, ReplaceTakesTheFirstOccurrenceOnly) {
  struct Row {
    const char* why;
    const wchar_t* text;
    const wchar_t* what;
    const wchar_t* with;
    bool ignoreCase;
    bool replaced;
    const wchar_t* result;
  };
  // A false result goes with an unchanged text. An empty replacement counts as a refusal, so this
  // function cannot be used to delete text. When case is ignored, the search text may hold the
  // capitals too, and the replacement goes in as written.
  const Row rows[] = {
      {"first of two", L"a-b-c", L"-", L"+", false, true, L"a+b-c"},
      {"longer replacement", L"net.inpx", L".inpx", L".layx.bak", false, true, L"net.layx.bak"},
      {"at the end", L"abc", L"c", L"XYZ", false, true, L"abXYZ"},
      {"case differs, exact search", L"file.INPX", L".inpx", L".x", false, false, L"file.INPX"},
      {"capital search text found in small letters", L"the network", L"Network", L"Net", true, true, L"the Net"},
      {"empty replacement is refused", L"abc", L"b", L"", false, false, L"abc"},
      {"empty search text", L"abc", L"", L"x", false, false, L"abc"},
      {"text shorter than search", L"ab", L"abc", L"x", false, false, L"ab"},
      {"not found", L"abc", L"d", L"x", true, false, L"abc"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ZString s(r.text);
    EXPECT_EQ(s.Replace(r.what, r.with, r.ignoreCase), r.replaced);
    EXPECT_EQ(s.ToWString(), r.result);
  }
}

TEST(ZString, PlusEqualsReturnsASeparateCopy) {
  ZString s(L"a");
  ZString returned = (s += std::wstring(L"b"));
  EXPECT_EQ(s.ToWString(), L"ab");
  returned.append(L"c");
  EXPECT_EQ(s.ToWString(), L"ab") << "changing the returned value leaves the string alone";

  const ZString base(L"x");
  EXPECT_EQ((base + L"y").ToWString(), L"xy");
  EXPECT_EQ((base + std::wstring(L"z")).ToWString(), L"xz");
  EXPECT_EQ(base.ToWString(), L"x");
  EXPECT_EQ(base.SubString(0, 1).ToWString(), L"x");
  // The text has length 1, so position 2 lies behind its end.
  EXPECT_THROW(base.SubString(2, 1), std::out_of_range);
  // The reference stays usable as long as base lives. A conversion that returned a new string
  // would give a different address on each use.
  const std::wstring& view = base;
  EXPECT_EQ(&view, &static_cast<const std::wstring&>(base)) << "the conversion refers to the text itself";
}

TEST(ZString, ChangingOperationsRejectPositionsBeyondTheEnd) {
  ZString s(L"abc");
  EXPECT_THROW(s.erase(4), std::out_of_range);
  EXPECT_THROW(s.insert(4, L"x"), std::out_of_range);
  // The position must lie within the text, but the count may reach past it and is cut: from abc
  // everything after the a goes.
  s.erase(1, 100);
  EXPECT_EQ(s.ToWString(), L"a");
  EXPECT_EQ(s.length(), 1u);
}

TEST(ZStringVector, KeepsOrderAndChecksIndices) {
  ZStringVector words(std::vector<std::wstring>{L"zolvan", L"net.inpx"});
  words.Add(ZString(L"-o"));
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].ToWString(), L"zolvan");
  EXPECT_EQ(words[2].ToWString(), L"-o");
  // Three words allow the indices 0 to 2. The index is checked, unlike operator[] of std::vector.
  EXPECT_THROW(words[3], std::out_of_range);
  std::wstring joined;
  for (const ZString& w : words) {
    joined += w.ToWString() + L" ";
  }
  // Iteration follows the order of insertion, with the added word last; the loop puts a blank
  // after every word, hence the one at the end.
  EXPECT_EQ(joined, L"zolvan net.inpx -o ");
}

}  // namespace
