/*
 * Splits file names into folder, base name, number and extension, joins them again, and queries
 * the file system. Names are wide text inside the program; toPath and fromPath turn them into the
 * system's bytes and back through WideToFileName and FileNameToWide, which also carry bytes that
 * are not UTF-8. The file-system calls take an error code, so a failure there yields false, an
 * empty string or a default instead of an exception.
 */
#include "platform/zutils/file_path.h"

#include "platform/zutils/text_conversion.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ZUtils {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kSeparator = L'/';
constexpr wchar_t kExtensionDot = L'.';
constexpr wchar_t kNumberJoint = L'_';

constexpr wchar_t kEscapedByteBase = 0xDC00;  // a byte b that is not UTF-8 becomes U+DC00 + b
constexpr wchar_t kEscapedByteFirst = 0xDC80;
constexpr wchar_t kEscapedByteLast = 0xDCFF;

fs::path toPath(const std::wstring& path) { return fs::path(WideToFileName(path)); }

std::wstring fromPath(const fs::path& path) { return FileNameToWide(path.native()); }

// The length of the well-formed UTF-8 sequence at the start of s, or 0.
std::size_t utf8SequenceLength(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t n = 0;
  unsigned char low = 0x80;  // range of the second byte, excluding overlong forms and surrogates
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    // E0 followed by less than A0 would encode a value that fits in two bytes, and ED followed by
    // more than 9F a surrogate. Refusing surrogates keeps an encoded U+DC80 to U+DCFF from being
    // mistaken for an escaped byte.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so byte(1) is not read past the end of a cut-off sequence.
  if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return n;
}

// Folder without trailing separators, except that the root stays "/".
std::wstring trimFolder(std::wstring folder) {
  while (folder.size() > 1 && folder.back() == kSeparator) {
    folder.pop_back();
  }
  return folder;
}

}  // namespace

std::wstring FileNameToWide(std::string_view name) {
  std::wstring out;
  out.reserve(name.size());
  std::size_t pos = 0;
  // Each round converts the longest valid run and then escapes one bad byte, so pos advances every
  // time. The bytes 61 FF 62 become a, U+DCFF, b. Bytes below 80 are valid by themselves, so
  // escapes stay within the range that WideToFileName turns back.
  while (pos < name.size()) {
    std::size_t valid = pos;
    while (valid < name.size()) {
      const std::size_t n = utf8SequenceLength(name.substr(valid));
      if (n == 0) break;
      valid += n;
    }
    out += Utf8ToWide(name.substr(pos, valid - pos));
    if (valid < name.size()) {
      out.push_back(static_cast<wchar_t>(kEscapedByteBase + static_cast<unsigned char>(name[valid])));
      ++valid;
    }
    pos = valid;
  }
  return out;
}

std::string WideToFileName(std::wstring_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t pos = 0;
  while (pos < name.size()) {
    std::size_t plain = pos;
    while (plain < name.size() && !(name[plain] >= kEscapedByteFirst && name[plain] <= kEscapedByteLast)) ++plain;
    out += WideToUtf8(name.substr(pos, plain - pos));
    if (plain < name.size()) {
      out.push_back(static_cast<char>(name[plain] - kEscapedByteBase));
      ++plain;
    }
    pos = plain;
  }
  return out;
}

FilePath::FilePath(const std::wstring& fullFileName) { SetFullFileName(fullFileName); }

void FilePath::SetFullFileName(const std::wstring& fullFileName) {
  Reset();
  std::wstring name = fullFileName;
  const std::size_t slash = fullFileName.rfind(kSeparator);
  if (slash != std::wstring::npos) {
    // A slash at position 0 means the root, which the empty text before it would not show.
    folder_ = slash == 0 ? std::wstring(1, kSeparator) : trimFolder(fullFileName.substr(0, slash));
    name = fullFileName.substr(slash + 1);
  }
  // A leading dot belongs to the name (".config" has no extension), and so
  // do the special names "." and "..".
  const std::size_t dot = name.rfind(kExtensionDot);
  // "b.tar.gz" splits at its last dot into "b.tar" and "gz". The name ".." needs its own test
  // because its last dot is at position 1.
  if (dot != std::wstring::npos && dot != 0 && name != L"..") {
    baseName_ = name.substr(0, dot);
    extension_ = name.substr(dot + 1);
  } else {
    baseName_ = name;
  }
}

void FilePath::SetFullPath(const std::wstring& folder) { folder_ = trimFolder(folder); }

void FilePath::SetFileNumber(std::uint32_t number, std::uint32_t digits) {
  std::wstring text = std::to_wstring(number);
  // Pads but does not cut: with 3 digits, 7 gives "_007" and 1234 gives "_1234". The test also
  // keeps the subtraction from wrapping.
  if (text.size() < digits) {
    text.insert(0, digits - text.size(), L'0');
  }
  numberSuffix_ = kNumberJoint + text;
}

void FilePath::Reset() {
  folder_.clear();
  baseName_.clear();
  extension_.clear();
  numberSuffix_.clear();
}

std::wstring FilePath::GetFullPath(bool withTrailingSeparator) const {
  // An empty folder stays empty, since a separator would turn a relative name into one under the
  // root.
  if (withTrailingSeparator && !folder_.empty() && folder_.back() != kSeparator) {
    return folder_ + kSeparator;
  }
  return folder_;
}

std::wstring FilePath::GetFileName() const { return baseName_ + numberSuffix_; }

std::wstring FilePath::GetExtension() const { return extension_; }

std::wstring FilePath::GetFileNameWithExtension() const {
  if (extension_.empty()) {
    return GetFileName();
  }
  return GetFileName() + kExtensionDot + extension_;
}

std::wstring FilePath::GetFullFileName() const { return GetFullPath(true) + GetFileNameWithExtension(); }

bool FilePath::IsEmpty() const { return folder_.empty() && baseName_.empty() && extension_.empty(); }

// The namespace is spelled out because the member of the same name hides the free function.
bool FilePath::FileExists() const { return !IsEmpty() && ZUtils::FileExists(GetFullFileName()); }

bool PathExists(const std::wstring& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(toPath(path), error);
}

bool FileExists(const std::wstring& path) {
  std::error_code error;
  const fs::file_status status = fs::status(toPath(path), error);
  // Whatever exists and is not a folder counts, devices included. Links are followed, so a link to
  // nothing gives false.
  return !path.empty() && !error && fs::exists(status) && !fs::is_directory(status);
}

std::wstring GetExecutableDirectory() {
  std::error_code error;
  // On Linux this link names the running program's file, whatever the working directory is.
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    return {};
  }
  return fromPath(executable.parent_path());
}

std::wstring GetWorkingDirectory() {
  std::error_code error;
  const fs::path current = fs::current_path(error);
  return error ? std::wstring() : fromPath(current);
}

bool SetWorkingDirectory(const std::wstring& path) {
  if (!PathExists(path)) {
    return false;
  }
  std::error_code error;
  fs::current_path(toPath(path), error);
  return !error;
}

std::wstring GetTempDirectory() {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  // The system's answer may end in a separator, which is removed so that the result has the same
  // form as other folders here.
  return trimFolder(error ? std::wstring(L"/tmp") : fromPath(temp));
}

// Gives one more than the highest number in use and does not fill gaps: with prefix "run" and
// extension "txt", the files run_3.txt and run_007.txt give 8. A folder that cannot be opened
// gives 1.
std::uint32_t GetNewFileNumber(const std::wstring& folder, const std::wstring& prefix, const std::wstring& extension) {
  std::wstring suffix = extension;
  if (!suffix.empty() && suffix.front() != kExtensionDot) {
    suffix.insert(suffix.begin(), kExtensionDot);
  }
  const std::wstring head = prefix + kNumberJoint;
  std::uint32_t largest = 0;
  std::error_code error;
  fs::directory_iterator entries(toPath(folder), error);
  if (error) {
    return 1;
  }
  // Advanced with an error code: a folder that vanishes while it is read
  // ends the scan instead of throwing.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const std::wstring name = fromPath(entries->path().filename());
    // The length test leaves at least one character for the number, so "run_.txt" is skipped.
    // Without it the length passed to substr could wrap, or std::stoul could get an empty text and
    // throw.
    if (name.size() <= head.size() + suffix.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::wstring digits = name.substr(head.size(), name.size() - head.size() - suffix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
      continue;
    }
    constexpr std::size_t kMaxDigits = 9;  // stays below 2^32 - 1, so +1 cannot wrap
    if (digits.size() > kMaxDigits) {
      continue;
    }
    largest = std::max(largest, static_cast<std::uint32_t>(std::stoul(digits)));
  }
  return largest + 1;
}

}  // namespace ZUtils
