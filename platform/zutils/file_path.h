#pragma once
// File names and folders as the program handles them: wide texts, '/' as the
// folder separator, and a handful of questions to the file system. None of
// these throws; a failing file-system call gives false or an empty text.

#include <cstdint>
#include <string>
#include <string_view>

namespace ZUtils {

// A file name split into folder, name and extension, with an optional
// number that SetFileNumber inserts at the end of the name
// ("dir/net.inpx" numbered (7, 3) is "dir/net_007.inpx").
class FilePath {
 public:
  FilePath() = default;
  explicit FilePath(const std::wstring& fullFileName);

  // Replaces everything by the parts of `fullFileName`; drops any number.
  void SetFullFileName(const std::wstring& fullFileName);
  // Replaces the folder; name, extension and number stay.
  void SetFullPath(const std::wstring& folder);
  // Sets the number written after the name, zero-padded to `digits`.
  void SetFileNumber(std::uint32_t number, std::uint32_t digits);
  // Empties all parts.
  void Reset();

  // The folder, empty when the name has none; with `withTrailingSeparator`
  // a non-empty folder ends in '/'.
  std::wstring GetFullPath(bool withTrailingSeparator) const;
  // The name without folder and extension, with the number if one is set.
  std::wstring GetFileName() const;
  // The extension without its dot, empty when there is none.
  std::wstring GetExtension() const;
  // The name with the number and the extension, without the folder.
  std::wstring GetFileNameWithExtension() const;
  // Folder, name, number and extension.
  std::wstring GetFullFileName() const;

  bool IsEmpty() const;
  // Whether GetFullFileName names an existing file that is not a folder.
  bool FileExists() const;

 private:
  std::wstring folder_;
  std::wstring baseName_;
  std::wstring extension_;
  std::wstring numberSuffix_;  // "_007", or empty
};

// A file name as the operating system has it (bytes, usually UTF-8) as a
// wide text, and back. Unlike Utf8ToWide, which shows a byte that is not
// UTF-8 as U+FFFD, each such byte b becomes the lone surrogate U+DC00 + b,
// which no UTF-8 text decodes to, and WideToFileName turns it back into b:
// any name the system accepts survives the round trip and opens the same
// file. Shown in a message (WideToUtf8) such a byte reads as U+FFFD.
std::wstring FileNameToWide(std::string_view name);
std::string WideToFileName(std::wstring_view name);

// Whether `path` names an existing folder.
bool PathExists(const std::wstring& path);

// Whether `path` names an existing file that is not a folder.
bool FileExists(const std::wstring& path);

// The folder of the running program, without trailing separator; empty when
// it cannot be determined.
std::wstring GetExecutableDirectory();

// The current working folder; empty when it cannot be read.
std::wstring GetWorkingDirectory();

// Makes `path` the working folder; false when it is not a folder or cannot
// be entered.
bool SetWorkingDirectory(const std::wstring& path);

// The folder for temporary files ($TMPDIR or /tmp), without trailing separator.
std::wstring GetTempDirectory();

// The next free file number for files named "<prefix>_<digits>.<extension>"
// in `folder`: one more than the largest number in use, 1 when there is none
// or the folder cannot be read. The extension may be given with or without
// its dot, or empty for names without extension.
std::uint32_t GetNewFileNumber(const std::wstring& folder, const std::wstring& prefix, const std::wstring& extension);

}  // namespace ZUtils
