#pragma once
// Writing the program's wide texts into a text file as UTF-8, the encoding of
// every text file it writes.

#include "platform/zutils/text_conversion.h"

#include <cstdio>
#include <string>

namespace ZUtils {

inline void WriteUtf8(std::FILE* file, const std::wstring& text) { std::fputs(WideToUtf8(text).c_str(), file); }

}  // namespace ZUtils
