/*
 * Checks that a path is cut to a given number of characters by replacing folders with dots, while
 * the end of the path is kept as long as possible.
 */
#include "platform/zutils/shorten_filename.h"

#include <gtest/gtest.h>

namespace ZUtils {
namespace {

TEST(ShortenFilename, KeepsTheFirstFolderAndAsManyLastFoldersAsFit) {
  struct Row {
    const char* why;
    const wchar_t* path;
    std::size_t length;
    const wchar_t* shortened;
  };
  // In the second row the result has 28 characters; with projects/ it would have 37, over the
  // limit of 30. The dots count towards the length too.
  const Row rows[] = {
      {"a path that fits stays", L"/home/a/net.inpx", 30, L"/home/a/net.inpx"},
      {"whole last folders as long as they fit", L"/home/someone/projects/city/west/net.inpx", 30,
       L"/home/.../city/west/net.inpx"},
      {"the first folder goes when it leaves no room", L"/verylongrootfolder/b/c/d/networkname.inpx", 25,
       L".../c/d/networkname.inpx"},
      {"a name too long alone keeps its end", L"/a/b/an_extremely_long_network_file_name.inpx", 20,
       L"...rk_file_name.inpx"},
      {"a relative path keeps its first folder too", L"projects/city/west/junction.inpx", 26,
       L"projects/.../junction.inpx"},
      {"nothing left but dots", L"/a/b/c.inpx", 2, L".."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::wstring shortened = ShortenFilename(row.path, row.length);
    EXPECT_EQ(shortened, row.shortened);
    EXPECT_LE(shortened.size(), row.length);
  }
}

}  // namespace
}  // namespace ZUtils
