/*
 * Converts text between UTF-8 and wide strings one code point at a time: decodeOne feeds
 * appendWide in one direction, and WideToUtf8 feeds appendUtf8 in the other. Malformed input does
 * not stop a conversion; U+FFFD takes its place and the work goes on. The case functions touch
 * only A-Z and do not depend on the locale.
 */
#include "platform/zutils/text_conversion.h"

#include <type_traits>

namespace ZUtils {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one UTF-8 sequence starting at `pos`; advances `pos` past it. An
// invalid or truncated sequence consumes one byte and yields U+FFFD.
char32_t decodeOne(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t extra = 0;
  char32_t value = 0;
  char32_t minimum = 0;  // smallest value this length may encode (no overlong forms)
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    ++pos;
    return kReplacementCharacter;
  }
  // The last byte needed is at pos + extra: a three-byte lead at 0 in a text of two bytes gives 0
  // + 2 >= 2.
  if (pos + extra >= text.size()) {  // truncated at the end of the text
    ++pos;
    return kReplacementCharacter;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!isContinuation(byte)) {
      // Only the lead is skipped, so the byte that broke the sequence is decoded by itself: C3 41
      // gives U+FFFD, then 'A'.
      ++pos;
      return kReplacementCharacter;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte & 0x3F);
  }
  // C0 80 would decode to 0, below the minimum 0x80, so it is refused; its second byte then yields
  // another U+FFFD.
  if (value < minimum || value > kMaxCodePoint ||
      (value >= kSurrogateFirst && value <= kSurrogateLast)) {
    ++pos;
    return kReplacementCharacter;
  }
  pos += extra + 1;
  return value;
}

void appendWide(std::wstring& out, char32_t value) {
  if constexpr (sizeof(wchar_t) >= 4) {
    out.push_back(static_cast<wchar_t>(value));
  } else {
    if (value >= 0x10000) {
      // Splits the 20 bits above 0x10000 into two halves: U+1F600 leaves 0xF600, giving D83D and
      // DE00.
      const char32_t v = value - 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(value));
    }
  }
}

void appendUtf8(std::string& out, char32_t value) {
  // A surrogate left unpaired has no UTF-8 form and ends up here.
  if (value > kMaxCodePoint || (value >= kSurrogateFirst && value <= kSurrogateLast)) {
    value = kReplacementCharacter;
  }
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (value >> 6)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (value >> 12)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (value >> 18)));
    out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

wchar_t lowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  // Enough for any input, as no sequence yields more wide units than it has bytes.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    appendWide(out, decodeOne(text, pos));
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Going through the unsigned type keeps a signed 16-bit wchar_t from being sign-extended.
    char32_t value = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i]));
    if constexpr (sizeof(wchar_t) < 4) {
      // Join a surrogate pair of a 16-bit wide text.
      if (value >= 0xD800 && value <= 0xDBFF && i + 1 < text.size()) {
        const auto low = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[i + 1]));
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // The reverse of the split in appendWide: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
          // 0x1F600.
          value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    appendUtf8(out, value);
  }
  return out;
}

void LowerString(std::wstring& text) {
  for (wchar_t& c : text) {
    c = lowerAscii(c);
  }
}

bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
  // Lowering maps one character to one, so texts of different length cannot match, and the loop
  // may index both.
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace ZUtils
