#pragma once
// Conversions between the narrow texts of the program (UTF-8) and wide texts.

#include <string>
#include <string_view>

namespace ZMessaging {

// Decodes UTF-8. A byte that does not start a valid sequence is taken as the
// character of that code (Latin-1), so any narrow text widens to something
// readable and nothing is dropped.
std::wstring WidenNarrowText(std::string_view text);

// Encodes as UTF-8; a value that is no Unicode scalar becomes U+FFFD.
std::string NarrowToUtf8(std::wstring_view text);

}  // namespace ZMessaging
