#pragma once
// Lines, blank-separated tokens and numbers of the emission files' texts,
// shared by the readers of engine maps, layer files and dynamics tables.

#include "emission/value_fault.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zolvan::emission::detail {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The lines of `text`: split at line feeds; a line feed at the very end
// opens no further line.
inline std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline bool isBlankLine(std::string_view line) {
  for (char c : line)
    if (!isBlank(c)) return false;
  return true;
}

inline std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The tokens of `line` between blanks and tabs.
inline std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// A finite decimal real, the whole of `field` but surrounding blanks.
inline bool parseReal(std::string_view field, double& out) {
  std::string_view s = trimBlanks(field);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  double value = 0.0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// An unsigned 32-bit decimal, the whole of `field` but surrounding blanks.
inline bool parseUnsigned(std::string_view field, double& out) {
  std::string_view s = trimBlanks(field);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return false;
  out = value;
  return true;
}

// `low` to `high` as a message gives them ("0 to 1e+06").
inline std::string rangeText(double low, double high) {
  char text[64];
  std::snprintf(text, sizeof text, "%g to %g", low, high);
  return text;
}

// True when `value` lies from `low` to `high`. Otherwise fills `fault`, when
// given, with `line`, `what`, the number as `field` writes it and the range.
inline bool inRange(double value, double low, double high, std::string_view field, int32_t line, const char* what,
                    ValueFault* fault) {
  if (value >= low && value <= high) return true;
  if (fault) *fault = ValueFault{line, what, std::string(trimBlanks(field)), rangeText(low, high)};
  return false;
}

}  // namespace zolvan::emission::detail
