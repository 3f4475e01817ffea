/*
 * Keeps a file name exactly as given and works out its absolute, relative or last part only when
 * asked. Since each request reads the working folder afresh, the same object can give a different
 * answer once that folder changes. The conversions work on the text of the path and do not check
 * that the file exists.
 */
#include "platform/zutils/meta_filename.h"

#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <filesystem>

namespace ZUtils {
namespace {

namespace fs = std::filesystem;

fs::path toPath(const std::wstring& path) { return fs::path(WideToUtf8(path)); }

std::wstring fromPath(const fs::path& path) { return Utf8ToWide(path.string()); }

fs::path absoluteOf(const std::wstring& fileName) {
  const fs::path path = toPath(fileName);
  if (path.is_absolute()) {
    return path.lexically_normal();
  }
  // With working folder "/net/a", "../b.txt" becomes "/net/b.txt"; ".." is removed textually,
  // without following symbolic links.
  return (toPath(GetWorkingDirectory()) / path).lexically_normal();
}

}  // namespace

CMetaFilename::CMetaFilename(const std::wstring& fileName) : fileName_(fileName) {}

void CMetaFilename::SetFilename(const std::wstring& fileName) { fileName_ = fileName; }

const std::wstring& CMetaFilename::GetFilename() const { return fileName_; }

std::wstring CMetaFilename::GetFullFilename() const {
  if (fileName_.empty()) {
    return {};
  }
  return fromPath(absoluteOf(fileName_));
}

std::wstring CMetaFilename::GetRelativeFileName() const {
  if (fileName_.empty()) {
    return {};
  }
  const fs::path relative = absoluteOf(fileName_).lexically_relative(toPath(GetWorkingDirectory()));
  // No relative form exists when an absolute name meets an unreadable, hence empty, working
  // folder.
  return relative.empty() ? GetFullFilename() : fromPath(relative);
}

std::wstring CMetaFilename::GetFileNameWithExtension() const { return fromPath(toPath(fileName_).filename()); }

bool CMetaFilename::IsEmpty() const { return fileName_.empty(); }

bool CMetaFilename::operator<(const CMetaFilename& other) const { return fileName_ < other.fileName_; }

}  // namespace ZUtils
