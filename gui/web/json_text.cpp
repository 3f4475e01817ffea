/*
 * Builds JSON strings and numbers as text; bytes from 0x80 up are copied unchanged, so the input
 * must already be UTF-8.
 */
#include "gui/web/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zolvan::gui::web {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20) {
      constexpr const char* kHex = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string JsonNumber(double value, int decimals) {
  if (!std::isfinite(value)) return "0";
  // Room for every digit of the largest double in fixed notation.
  constexpr int kMaxDecimals = 17;
  char text[std::numeric_limits<double>::max_exponent10 + kMaxDecimals + 8];
  std::snprintf(text, sizeof text, "%.*f", std::min(decimals, kMaxDecimals), value);
  std::string out = text;
  // Zeros are cut only behind a point, so 100 with no decimals stays 100 while 2.500 becomes 2.5.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  // -0.0001 with three decimals prints as -0.000 and has been cut to -0 here.
  if (out == "-0") out = "0";
  return out;
}

}  // namespace zolvan::gui::web
