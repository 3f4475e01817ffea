/*
 * Checks how an exception builds its full text from message, code, file name and line. The set
 * parts follow the message in that order, each on its own line, while a zero number or an empty or
 * null file counts as not set and is left out. Further cases cover rethrowing with added context
 * and derived exceptions with a fixed message.
 */
#include "core/exceptions.h"

#include <gtest/gtest.h>

namespace {

using ZUtils::CZExceptions;

TEST(CZExceptions, FullMessageShowsOnlyTheSetParts) {
  struct Row {
    const char* why;
    std::uint32_t code;
    const char* file;
    std::uint32_t line;
    const wchar_t* expected;
  };
  // The largest 32-bit number would show as -1 if it were printed as signed. In the last row two
  // UTF-8 bytes must become one wide character; its literal is split because the following "e"
  // would otherwise be read as another hex digit.
  const Row rows[] = {
      {"nothing set", 0, "", 0, L"Driver model failed"},
      {"null file", 0, nullptr, 0, L"Driver model failed"},
      {"all set", 17, "fahren.cpp", 212, L"Driver model failed\r\nCode: 17\r\nFile: fahren.cpp\r\nLine: 212"},
      {"file alone is shown", 0, "interakt.cpp", 0, L"Driver model failed\r\nFile: interakt.cpp"},
      {"code without file", 5, "", 0, L"Driver model failed\r\nCode: 5"},
      {"line without file", 0, "", 9, L"Driver model failed\r\nLine: 9"},
      {"largest numbers in full", 4294967295u, "x", 4294967295u,
       L"Driver model failed\r\nCode: 4294967295\r\nFile: x\r\nLine: 4294967295"},
      {"narrow file converted", 0, "Stra\xc3\x9f" "e.cpp", 0, L"Driver model failed\r\nFile: Stra\u00dfe.cpp"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const CZExceptions e(ZUtils::ZString(L"Driver model failed"), r.code, r.file, r.line);
    EXPECT_EQ(e.GetFullMessage().ToWString(), r.expected);
    EXPECT_EQ(e.GetCode(), r.code);
    EXPECT_EQ(e.GetLine(), r.line);
  }
}

TEST(CZExceptions, MessageAloneAndRethrowWithContext) {
  const CZExceptions plain(ZUtils::ZString(L"only this"));
  EXPECT_EQ(plain.GetFullMessage().ToWString(), L"only this");
  EXPECT_TRUE(plain.GetFile().empty());

  // A catcher adds a line and keeps code, file and line, which the new full
  // text therefore shows a second time.
  try {
    try {
      throw CZExceptions(ZUtils::ZString(L"inner"), 3, "liste", 40);
    } catch (const CZExceptions& inner) {
      // The constructor takes the file in narrow form, so the stored name is converted back before
      // it is passed on.
      throw CZExceptions(inner.GetFullMessage() + L"\r\nInternal error running CalculateAllLinks",
                         inner.GetCode(), inner.GetFile().ToNarrow(), inner.GetLine());
    }
  } catch (const CZExceptions& outer) {
    EXPECT_EQ(outer.GetFullMessage().ToWString(),
              L"inner\r\nCode: 3\r\nFile: liste\r\nLine: 40\r\nInternal error running CalculateAllLinks"
              L"\r\nCode: 3\r\nFile: liste\r\nLine: 40");
  }
}

TEST(CZExceptions, DerivedExceptionsCarryTheirFixedMessage) {
  try {
    // Caught below as the base type, so a handler for CZExceptions also receives it.
    throw ZUtils::CZDllException();
  } catch (const CZExceptions& e) {
    EXPECT_EQ(e.GetFullMessage().ToWString(), L"Loading dll failed");
  }
  const ZUtils::CZFileNameException fileName;
  EXPECT_EQ(fileName.GetFullMessage().ToWString(), L"Ung\u00fcltiger Dateiname");
  EXPECT_EQ(fileName.GetCode(), 0u);
  EXPECT_EQ(fileName.GetLine(), 0u);
}

}  // namespace
