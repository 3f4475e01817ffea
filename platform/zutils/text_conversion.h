#pragma once
// Conversion between the program's wide texts and the narrow texts of the
// operating system. On this platform every narrow text (file names, the
// command line, the "ANSI code page" of older interfaces) is UTF-8.

#include <string>
#include <string_view>

namespace ZUtils {

// UTF-8 to wide text. Invalid byte sequences become U+FFFD, so the result is
// always usable; a NUL byte ends nothing here (the caller passes the length).
std::wstring Utf8ToWide(std::string_view text);

// Wide text to UTF-8. Values that are no Unicode scalar (surrogates, values
// above U+10FFFF) are written as U+FFFD.
std::string WideToUtf8(std::wstring_view text);

// Lowers the ASCII capitals A to Z in place and leaves every other character
// as it is: the case folding of the C runtime's default locale, independent
// of the locale the process happens to run in.
void LowerString(std::wstring& text);

// Whether two texts are equal when ASCII capitals are lowered.
bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);

}  // namespace ZUtils
