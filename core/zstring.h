#pragma once
// ZUtils::ZString, the program's wide string, and ZUtils::ZStringVector, a
// list of them (word lists such as the command line).
//
// ZString adds to the standard wide string what the older narrow interfaces
// need: construction from narrow text, a narrow copy that is made once and
// kept until the text changes, copying into fixed-size narrow buffers,
// ASCII-case-insensitive comparison and first-occurrence replacement.
// Narrow text is UTF-8 on this platform, whatever code page is named; a
// character is one wchar_t.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ZUtils {

class ZString {
 public:
  // The code page of the system's narrow texts (UTF-8 here).
  static constexpr unsigned kAnsiCodePage = 0;
  static constexpr std::size_t npos = std::wstring::npos;

  ZString() = default;
  // Copies up to the terminating NUL; a null pointer gives an empty string.
  ZString(const wchar_t* text);  // NOLINT(google-explicit-constructor): used where wide C strings are passed
  // The part (position, count) of `text`; count npos means to the end.
  // Throws std::out_of_range when the position lies beyond the end.
  ZString(const std::wstring& text, std::size_t position = 0, std::size_t count = npos);  // NOLINT
  // Converts NUL-terminated narrow text; a null pointer gives an empty string.
  ZString(const char* text, unsigned codePage);
  // Converts the whole narrow text, then keeps the part (position, count)
  // of the wide result, counted in wide characters.
  explicit ZString(const std::string& text, std::size_t position = 0, std::size_t count = npos);
  // A copy starts without a narrow copy of its own.
  ZString(const ZString& other);
  ZString(ZString&& other) noexcept;
  ~ZString();

  ZString& operator=(const ZString& other);
  ZString& operator=(ZString&& other) noexcept;
  ZString& operator=(const wchar_t* text);

  std::wstring ToWString() const { return text_; }
  operator const std::wstring&() const { return text_; }  // NOLINT(google-explicit-constructor)
  std::size_t length() const { return text_.length(); }
  bool empty() const { return text_.empty(); }

  // The narrow (UTF-8) form, NUL-terminated. Owned by the string and valid
  // until its text changes or it is destroyed; two calls without a change in
  // between return the same buffer. Not safe to call from two threads at once.
  const char* ToNarrow() const;
  // Copies the narrow form with its terminator into `buffer` of `size` bytes,
  // cut to at most size - 1 characters and, where a character's bytes would
  // not fit, to the last whole character that does. A null buffer or a size
  // of 0 writes nothing.
  void ToNarrowBuffer(char* buffer, std::size_t size) const;
  static void CopyToCharBuffer(const std::wstring& text, char* buffer, std::size_t size);

  // Changing operations; each drops the narrow copy. Positions beyond the
  // end throw std::out_of_range.
  ZString operator+=(const std::wstring& text);  // returns a copy of the result
  ZString operator+=(const wchar_t* text);       // a null pointer appends nothing
  void erase(std::size_t position);
  void erase(std::size_t position, std::size_t count);
  void insert(std::size_t position, const std::wstring& text);
  void append(const std::wstring& text);
  void clear();
  // Lowers the ASCII capitals A to Z; every other character stays.
  void MakeLower();
  // Replaces the first occurrence of `what` with `with`; with `ignoreCase`
  // the search ignores ASCII case. An empty `what` or `with` replaces
  // nothing. Returns whether it replaced.
  bool Replace(const std::wstring& what, const std::wstring& with, bool ignoreCase);

  // New strings; this one is unchanged.
  ZString SubString(std::size_t position, std::size_t count) const;
  ZString operator+(const std::wstring& text) const;
  ZString operator+(const wchar_t* text) const;
  static ZString ToLower(const ZString& text);
  bool Equals(const ZString& other, bool ignoreCase) const;

 private:
  void dropNarrow();

  std::wstring text_;
  mutable std::unique_ptr<std::string> narrow_;
};

class ZStringVector {
 public:
  using const_iterator = std::vector<ZString>::const_iterator;

  ZStringVector() = default;
  explicit ZStringVector(const std::vector<std::wstring>& texts);
  ZStringVector(const ZStringVector&) = default;
  ZStringVector& operator=(const ZStringVector&) = default;
  virtual ~ZStringVector() = default;

  void Add(const ZString& text);
  std::size_t size() const { return elements_.size(); }
  const_iterator begin() const { return elements_.begin(); }
  const_iterator end() const { return elements_.end(); }
  // Throws std::out_of_range for an index not below size().
  const ZString& operator[](std::size_t index) const { return elements_.at(index); }

 private:
  std::vector<ZString> elements_;
};

}  // namespace ZUtils
