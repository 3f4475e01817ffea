/*
 * Converts attribute values to text and back, and checks which text the network file can hold. The
 * parsers accept a value only if the whole text was consumed, and otherwise throw with the
 * expected form and the offending text. The list parser splits at commas and leaves each part to
 * ParseUInt32, while FileCanHold walks a text and leaves each non-ASCII character to
 * FileCharLength.
 */
#include "platform/attrbase/value_text.h"

#include "platform/attrbase/cannot_convert_exception.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace AttrText {

std::string FormatBool(bool v) { return v ? "true" : "false"; }

std::string FormatInt(int64_t v) { return std::to_string(v); }

std::string FormatDouble(double v) {
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back exactly, so 0.1 gives
  // "0.1". It adds no terminating null, hence the length from res.ptr.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string FormatUIntList(const std::vector<uint32_t>& v) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(v[i]);
  }
  return s;
}

bool ParseBool(std::string_view t) {
  if (t == "true" || t == "1") return true;
  if (t == "false" || t == "0") return false;
  throw CannotConvertException("true or false, got \"" + std::string(t) + "\"");
}

namespace {
template <class I>
I parseInteger(std::string_view t, const char* expectation) {
  I v{};
  const char* b = t.data();
  const char* e = t.data() + t.size();
  // from_chars does not accept a leading plus, so it is stepped over here.
  if (!t.empty() && *b == '+') ++b;
  auto res = std::from_chars(b, e, v);
  // Comparing res.ptr with e refuses trailing characters such as in "12x"; res.ec covers overflow.
  if (t.empty() || res.ec != std::errc() || res.ptr != e)
    throw CannotConvertException(std::string(expectation) + ", got \"" + std::string(t) + "\"");
  return v;
}
}  // namespace

int32_t ParseInt32(std::string_view t) { return parseInteger<int32_t>(t, "a whole number from -2147483648 to 2147483647"); }

uint32_t ParseUInt32(std::string_view t) {
  if (!t.empty() && t.front() == '-') throw CannotConvertException("a whole number from 0 to 4294967295, got \"" + std::string(t) + "\"");
  return parseInteger<uint32_t>(t, "a whole number from 0 to 4294967295");
}

double ParseDouble(std::string_view t) {
  double v = 0;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  if (!t.empty() && *b == '+') ++b;
  auto res = std::from_chars(b, e, v);
  // from_chars also reads "inf" and "nan", which isfinite turns away.
  if (t.empty() || res.ec != std::errc() || res.ptr != e || !std::isfinite(v))
    throw CannotConvertException("a number, got \"" + std::string(t) + "\"");
  return v;
}

std::vector<uint32_t> ParseUIntList(std::string_view t) {
  std::vector<uint32_t> out;
  // Empty text is an empty list, but an empty part, as in "1,,2" or "1,", is refused.
  if (t.empty()) return out;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = t.find(',', start);
    std::string_view part = t.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    try {
      out.push_back(ParseUInt32(part));
    } catch (const CannotConvertException&) {
      throw CannotConvertException("a comma-separated list of whole numbers, got \"" + std::string(t) + "\"");
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::size_t FileCharLength(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char lead = b(0);
  std::size_t n = 0;
  char32_t cp = 0;
  // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < n; ++i) {
    if (!cont(i)) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Indexed by sequence length, this refuses overlong forms: E0 80 80 decodes to 0, below the
  // 0x800 that three bytes require.
  constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return n;
}

bool FileCanHold(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x80)) continue;
    if (c < 0x20) return false;
    const std::size_t n = FileCharLength(text.substr(i));
    if (n == 0) return false;
    // The loop's own ++i steps over the last byte of the sequence.
    i += n - 1;
  }
  return true;
}

}  // namespace AttrText
