#pragma once
// A file name that network objects keep (driver-model parameter files,
// supply files, output folders, ...). It holds the text as given, possibly
// relative; a relative name is taken relative to the working folder, which the
// program sets to the folder of the network file when it loads one.

#include <string>

namespace ZUtils {

class CMetaFilename {
 public:
  CMetaFilename() = default;
  explicit CMetaFilename(const std::wstring& fileName);

  void SetFilename(const std::wstring& fileName);
  // The text as it was given.
  const std::wstring& GetFilename() const;

  // The absolute, lexically normalised file name; empty when empty.
  std::wstring GetFullFilename() const;
  // The file name relative to the working folder; empty when empty.
  std::wstring GetRelativeFileName() const;
  // The last part of the name (file name with extension, no folder).
  std::wstring GetFileNameWithExtension() const;
  bool IsEmpty() const;

  // Orders by the text as given.
  bool operator<(const CMetaFilename& other) const;

 private:
  std::wstring fileName_;
};

}  // namespace ZUtils
