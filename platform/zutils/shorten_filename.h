#pragma once
// ShortenFilename: a path cut to fit a label, a title or a question. A path
// that fits stays as it is; a longer one keeps its first folder and as many
// of its last folders as fit, with "..." for the rest in between
// ("/home/.../results/net.inpx"); a file name too long even alone keeps its
// end after "...". The result never has more than `maxLength` characters.

#include <cstddef>
#include <string>

namespace ZUtils {

std::wstring ShortenFilename(const std::wstring& path, std::size_t maxLength);

}  // namespace ZUtils
