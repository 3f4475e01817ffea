#include "platform/zutils/shorten_filename.h"

namespace ZUtils {
namespace {
constexpr wchar_t kSeparator = L'/';
constexpr const wchar_t* kEllipsis = L"...";
constexpr std::size_t kEllipsisLength = 3;
}  // namespace

std::wstring ShortenFilename(const std::wstring& path, std::size_t maxLength) {
  if (path.size() <= maxLength) return path;
  if (maxLength <= kEllipsisLength) return std::wstring(kEllipsis).substr(0, maxLength);
  const std::size_t lastSeparator = path.rfind(kSeparator);
  const std::size_t fileStart = lastSeparator == std::wstring::npos ? 0 : lastSeparator;
  std::wstring tail = path.substr(fileStart);  // "/net.inpx", or the bare name
  if (tail.size() + kEllipsisLength > maxLength)
    return kEllipsis + tail.substr(tail.size() - (maxLength - kEllipsisLength));
  // The head: the root and the first folder ("/home"), then "/..." for what is left out.
  const std::size_t firstFolderEnd = path.find(kSeparator, 1);
  std::wstring head = firstFolderEnd != std::wstring::npos && firstFolderEnd < fileStart
                          ? path.substr(0, firstFolderEnd) + kSeparator + kEllipsis
                          : std::wstring(kEllipsis);
  if (head.size() + tail.size() > maxLength) head = kEllipsis;
  // Whole folders from the end, as long as they fit.
  std::size_t cut = fileStart;
  while (cut > 0) {
    const std::size_t previous = path.rfind(kSeparator, cut - 1);
    if (previous == std::wstring::npos || previous <= firstFolderEnd) break;
    std::wstring longer = path.substr(previous, fileStart - previous) + path.substr(fileStart);
    if (head.size() + longer.size() > maxLength) break;
    tail = std::move(longer);
    cut = previous;
  }
  return head + tail;
}

}  // namespace ZUtils
