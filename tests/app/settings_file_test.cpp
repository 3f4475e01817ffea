/*
 * Checks the settings file, which stores named string values under keys, through real files in
 * temporary folders. Values are set in memory and reach the disk only with Save; a second object
 * or a plain read of the file then shows what was really written. Further tests cover a save that
 * fails, the file mode after a replacement, paths that are no regular file, and the choice of the
 * user's configuration folder from the environment.
 */
#include "platform/os/settings_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace zolvan::app {
namespace {

TEST(SettingsFile, ValuesReadBackUnchanged) {
  testing::TempFolder folder;
  const std::string path = folder / "sub/settings.ini";
  const std::string key = "Software\\NTQ AG\\ORVANE\\ZOLVAN\\600";
  {
    ZOs::SettingsFile file(path);
    ASSERT_TRUE(file.Load()) << "a missing file is empty settings";
    file.Set(key, "RecentFiles0", "/home/u/net work.inpx");
    // A line break, a backslash and an equals sign all have a meaning in the file's line format,
    // so they must be escaped or kept apart to come back unchanged.
    file.Set(key, "Odd", "line one\nline two \\ back=slash");
    file.Set("Other", "Empty", "");
    ASSERT_TRUE(file.Save()) << "the folder is created";
  }
  ZOs::SettingsFile file(path);
  ASSERT_TRUE(file.Load());
  EXPECT_EQ(file.Get(key, "RecentFiles0"), "/home/u/net work.inpx");
  EXPECT_EQ(file.Get(key, "Odd"), "line one\nline two \\ back=slash");
  // An empty value is still a stored one; only a name never set gives no value.
  EXPECT_EQ(file.Get("Other", "Empty"), "");
  EXPECT_FALSE(file.Get(key, "Missing").has_value());
  EXPECT_TRUE(file.Remove(key, "Odd"));
  // The second removal finds nothing and says so.
  EXPECT_FALSE(file.Remove(key, "Odd"));
  EXPECT_EQ(file.GetNames(key), std::vector<std::string>{"RecentFiles0"});
  EXPECT_FALSE(file.HasKey("Nowhere"));
}

TEST(SettingsFile, FailedSaveKeepsTheOldFile) {
  testing::TempFolder folder;
  const std::string path = folder / "settings.ini";
  ZOs::SettingsFile file(path);
  file.Set("K", "a", "1");
  ASSERT_TRUE(file.Save());
  // A file where the folder should be makes the save fail.
  ZOs::SettingsFile blocked(folder / "settings.ini/x");
  blocked.Set("K", "a", "2");
  EXPECT_FALSE(blocked.Save());
  EXPECT_EQ(testing::ReadFile(path), "[K]\na=1\n");
}

// The save replaces the file through a temporary one, which must not leave
// the settings readable only by their owner (or more open than they were).
TEST(SettingsFile, SaveKeepsTheModeOfTheReplacedFile) {
  testing::TempFolder folder;
  const std::string path = folder / "settings.ini";
  ZOs::SettingsFile file(path);
  file.Set("K", "a", "1");
  // The umask belongs to the process, so it is fixed for the test and put back later. With 022 a
  // new file gets 0666 without the write bits of group and others, 0644.
  const mode_t previous = ::umask(022);
  ASSERT_TRUE(file.Save());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file as the umask leaves it";
  // 0640 differs from what the umask would give, so finding it after the second save shows that
  // the mode was taken from the replaced file.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(file.Save());
  ::umask(previous);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// What is not a regular file is not read: a named pipe would block the
// start for ever and a device be read without end.
TEST(SettingsFile, OnlyARegularFileIsRead) {
  testing::TempFolder folder;
  struct Row {
    const char* why;
    std::string path;
  };
  ASSERT_EQ(::mkdir((folder / "folder.ini").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/null", (folder / "device.ini").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder / "pipe.ini").c_str(), 0644), 0);
  const Row rows[] = {
      {"a folder", folder / "folder.ini"},
      {"a device", folder / "device.ini"},
      {"a named pipe", folder / "pipe.ini"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ZOs::SettingsFile file(r.path);
    // Set before loading, so that the check below can tell a cleared object from one that was
    // empty anyway.
    file.Set("K", "a", "1");
    EXPECT_FALSE(file.Load());
    EXPECT_FALSE(file.HasKey("K")) << "nothing of before stays";
  }
}

TEST(SettingsFile, FolderFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied into a string, since setenv may invalidate the pointer that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(ZOs::GetUserConfigDirectory(), "/tmp/cfg/zolvan");
  EXPECT_EQ(ZOs::SettingsFile::DefaultPath(), "/tmp/cfg/zolvan/settings.ini");
  // Set but empty counts as not set: the folder is then .config under HOME.
  setenv("XDG_CONFIG_HOME", "", 1);
  setenv("HOME", std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/home/x", 1);
  EXPECT_EQ(ZOs::GetUserConfigDirectory(), std::string(std::getenv("HOME")) + "/.config/zolvan");
  if (old != nullptr) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    // Removed and not set to empty, so that later tests find the environment as it was.
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace zolvan::app
