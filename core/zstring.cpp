/*
 * Holds a text as wide characters and hands it out as UTF-8 on request. The wide text is the
 * master; the narrow form is a cache that ToNarrow builds on first use. Every member that changes
 * the wide text must call dropNarrow afterwards, or ToNarrow would go on returning the old text.
 */
#include "core/zstring.h"

#include "platform/zutils/text_conversion.h"

#include <cstring>
#include <utility>

namespace ZUtils {
namespace {

std::wstring fromNarrow(const char* text) { return text != nullptr ? Utf8ToWide(text) : std::wstring(); }

// UTF-8 bytes after the first of a character have the top bits 10, which the mask 0xC0 isolates.
bool isUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

ZString::ZString(const wchar_t* text) : text_(text != nullptr ? text : L"") {}

ZString::ZString(const std::wstring& text, std::size_t position, std::size_t count)
    : text_(text, position, count) {}

ZString::ZString(const char* text, unsigned /*codePage*/) : text_(fromNarrow(text)) {}

// Position and count apply after the conversion, so they count wide characters and not bytes:
// position 1 of "é1" is the digit, although it is byte 2. A position past the end throws
// std::out_of_range.
ZString::ZString(const std::string& text, std::size_t position, std::size_t count)
    : text_(Utf8ToWide(text), position, count) {}

// The cache is not copied; the new string builds its own when asked.
ZString::ZString(const ZString& other) : text_(other.text_) {}

ZString::ZString(ZString&& other) noexcept : text_(std::move(other.text_)) { other.dropNarrow(); }

ZString::~ZString() = default;

ZString& ZString::operator=(const ZString& other) {
  if (this != &other) {
    text_ = other.text_;
    dropNarrow();
  }
  return *this;
}

ZString& ZString::operator=(ZString&& other) noexcept {
  if (this != &other) {
    text_ = std::move(other.text_);
    dropNarrow();
    // A moved-from std::wstring has an unspecified value, so it is emptied explicitly.
    other.text_.clear();
    other.dropNarrow();
  }
  return *this;
}

ZString& ZString::operator=(const wchar_t* text) {
  text_ = text != nullptr ? text : L"";
  dropNarrow();
  return *this;
}

void ZString::dropNarrow() { narrow_.reset(); }

// The pointer belongs to the cache and is valid only until the string is next changed or
// destroyed.
const char* ZString::ToNarrow() const {
  if (!narrow_) {
    narrow_ = std::make_unique<std::string>(WideToUtf8(text_));
  }
  return narrow_->c_str();
}

void ZString::ToNarrowBuffer(char* buffer, std::size_t size) const {
  if (buffer == nullptr || size == 0) {
    return;
  }
  // At most size - 1 characters, then at most size - 1 bytes without
  // splitting a character.
  std::string narrow = text_.length() < size ? std::string(ToNarrow()) : WideToUtf8(text_.substr(0, size - 1));
  if (narrow.size() > size - 1) {
    std::size_t cut = size - 1;
    // Steps back to the start of the character that would be split. With size 3, "aé1" is first
    // shortened to "aé", which is 3 bytes; cut starts at 2, the second byte of "é", moves to 1,
    // and "a" remains.
    while (cut > 0 && isUtf8Continuation(narrow[cut])) {
      --cut;
    }
    narrow.resize(cut);
  }
  // The extra byte is the terminator; it fits because narrow now has at most size - 1 bytes.
  std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
}

void ZString::CopyToCharBuffer(const std::wstring& text, char* buffer, std::size_t size) {
  ZString(text).ToNarrowBuffer(buffer, size);
}

ZString ZString::operator+=(const std::wstring& text) {
  append(text);
  return *this;
}

ZString ZString::operator+=(const wchar_t* text) {
  if (text != nullptr) {
    append(text);
  }
  return *this;
}

void ZString::erase(std::size_t position) {
  text_.erase(position);
  dropNarrow();
}

void ZString::erase(std::size_t position, std::size_t count) {
  text_.erase(position, count);
  dropNarrow();
}

void ZString::insert(std::size_t position, const std::wstring& text) {
  text_.insert(position, text);
  dropNarrow();
}

void ZString::append(const std::wstring& text) {
  text_.append(text);
  dropNarrow();
}

void ZString::clear() {
  text_.clear();
  dropNarrow();
}

void ZString::MakeLower() {
  LowerString(text_);
  dropNarrow();
}

// Replaces the first occurrence only and returns whether it did. An empty replacement is refused,
// so this cannot delete text. Ignoring case, "LANE" to "Link" turns "Lane lane" into "Link lane".
bool ZString::Replace(const std::wstring& what, const std::wstring& with, bool ignoreCase) {
  if (what.empty() || with.empty() || text_.length() < what.length()) {
    return false;
  }
  // Folding keeps the length, so a position in the lowered text is the same
  // position in the text.
  std::size_t position = 0;
  if (ignoreCase) {
    std::wstring loweredText = text_;
    std::wstring loweredWhat = what;
    LowerString(loweredText);
    LowerString(loweredWhat);
    position = loweredText.find(loweredWhat);
  } else {
    position = text_.find(what);
  }
  if (position == std::wstring::npos) {
    return false;
  }
  text_.erase(position, what.length());
  text_.insert(position, with);
  dropNarrow();
  return true;
}

// A count beyond the end is cut to what is there, but a position past the end throws
// std::out_of_range.
ZString ZString::SubString(std::size_t position, std::size_t count) const { return ZString(text_, position, count); }

ZString ZString::operator+(const std::wstring& text) const { return ZString(text_ + text); }

ZString ZString::operator+(const wchar_t* text) const { return ZString(text != nullptr ? text_ + text : text_); }

ZString ZString::ToLower(const ZString& text) {
  ZString lowered(text);
  lowered.MakeLower();
  return lowered;
}

bool ZString::Equals(const ZString& other, bool ignoreCase) const {
  return ignoreCase ? EqualsIgnoringAsciiCase(text_, other.text_) : text_ == other.text_;
}

ZStringVector::ZStringVector(const std::vector<std::wstring>& texts) {
  elements_.reserve(texts.size());
  for (const std::wstring& text : texts) {
    elements_.emplace_back(text);
  }
}

void ZStringVector::Add(const ZString& text) { elements_.push_back(text); }

}  // namespace ZUtils
