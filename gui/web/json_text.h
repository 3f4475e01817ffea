#pragma once
// Small helpers for the JSON texts the browser page reads: a quoted and
// escaped string, and a number that is always valid JSON.

#include <string>
#include <string_view>

namespace zolvan::gui::web {

// `text` (UTF-8) as a JSON string with its quotes.
std::string JsonString(std::string_view text);
// `value` with up to `decimals` decimals and no trailing zeros; a value that
// is not finite is written as 0, which JSON can carry.
std::string JsonNumber(double value, int decimals = 3);

}  // namespace zolvan::gui::web
