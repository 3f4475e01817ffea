/*
 * Converts between UTF-8 and wide text one code point at a time. Widening relies on a strict
 * decoder that answers 0 for a bad sequence; the caller then takes a single byte as it is and
 * tries again at the next one. Narrowing first replaces values that UTF-8 cannot carry, then picks
 * the length by size. The two are not exact inverses: a stray byte E9 widens to U+00E9, which
 * narrows to C3 A9.
 */
#include "platform/msgbus/text_encoding.h"

#include <cstdint>
#include <type_traits>

namespace ZMessaging {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the UTF-8 sequence at `pos` and its code point, or 0 when the
// bytes there are no valid (shortest-form, non-surrogate) sequence.
size_t DecodeSequence(std::string_view text, size_t pos, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before the loop could read past it.
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(byte)) return 0;
    // Each continuation byte adds six bits: C3 A9 starts with 3 and gives (3 << 6) | 0x29 = 0xE9.
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80.
  if (codePoint < minimum || codePoint > kMaxCodePoint) return 0;
  if (codePoint >= kSurrogateFirst && codePoint <= kSurrogateLast) return 0;
  return length;
}

}  // namespace

std::wstring WidenNarrowText(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    char32_t codePoint = 0;
    const size_t length = DecodeSequence(text, pos, codePoint);
    if (length == 0) {
      wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[pos])));
      // Only one byte is passed over, so a valid sequence right after a broken lead byte is still
      // decoded.
      ++pos;
    } else {
      wide.push_back(static_cast<wchar_t>(codePoint));
      pos += length;
    }
  }
  return wide;
}

std::string NarrowToUtf8(std::wstring_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (wchar_t ch : text) {
    auto cp = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(ch));
    // A negative wchar_t has become a huge value by now and is replaced here too.
    if (cp > kMaxCodePoint || (cp >= kSurrogateFirst && cp <= kSurrogateLast)) cp = kReplacementCharacter;
    if (cp < 0x80) {
      narrow.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      narrow.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // U+20AC, for example, becomes E2 82 AC.
      narrow.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      narrow.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      narrow.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      narrow.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      narrow.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      narrow.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return narrow;
}

}  // namespace ZMessaging
