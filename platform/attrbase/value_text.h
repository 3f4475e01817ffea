#pragma once
// Text forms of attribute values, independent of the locale: numbers are
// written so that reading them back gives the same value, and read strictly
// (the whole text must be the number). Parse functions throw
// CannotConvertException naming what was expected.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace AttrText {
std::string FormatBool(bool v);
std::string FormatInt(int64_t v);
std::string FormatDouble(double v);
std::string FormatUIntList(const std::vector<uint32_t>& v);  // "1,2,3"

bool ParseBool(std::string_view text);
int32_t ParseInt32(std::string_view text);
uint32_t ParseUInt32(std::string_view text);
double ParseDouble(std::string_view text);  // finite numbers only
std::vector<uint32_t> ParseUIntList(std::string_view text);

// The length of the well-formed UTF-8 sequence at the start of `text` of a
// character the network file (XML 1.0) can hold above U+007F, or 0.
std::size_t FileCharLength(std::string_view text);
// Whether the network file can hold `text` as it is: UTF-8 without control
// characters other than tab, line feed and carriage return.
bool FileCanHold(std::string_view text);
// What a text attribute expects, for the messages that refuse one.
inline constexpr const char* kFileTextExpectation = "text that the file can hold (UTF-8 without control characters)";
}  // namespace AttrText
