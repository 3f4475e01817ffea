/*
 * Checks the list of recently opened files against a settings file on disk: loading, adding to the
 * front, removing and saving. A test either writes the numbered values itself and lets the list
 * load them, or fills the list, saves it and reads the file anew. List and file meet only through
 * the shared settings path and the list's own key path, so nothing passes between them before a
 * Save and a Load.
 */
#include "app/recent_files.h"

#include "platform/os/settings_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace zolvan::app {
namespace {

class RecentFilesTest : public ::testing::Test {
 protected:
  std::string SettingsPath() const { return folder_ / "settings.ini"; }
  // Reads from disk on each call, so the checks see what was saved and not what a list holds in
  // memory.
  ZOs::SettingsFile Stored() const {
    ZOs::SettingsFile file(SettingsPath());
    file.Load();
    return file;
  }
  testing::TempFolder folder_;
};

TEST_F(RecentFilesTest, LoadStopsAtTheFirstMissingIndexAndSkipsEmptyValues) {
  CRecentFilesList list(SettingsPath());
  ZOs::SettingsFile file(SettingsPath());
  file.Set(list.GetKeyPath(), "RecentFiles0", "/a.inpx");
  file.Set(list.GetKeyPath(), "RecentFiles1", "");
  file.Set(list.GetKeyPath(), "RecentFiles2", "/c.inpx");
  // Index 3 is left out, so the walk ends there and index 4 is not reached.
  file.Set(list.GetKeyPath(), "RecentFiles4", "/e.inpx");
  ASSERT_TRUE(file.Save());
  list.Load();
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetAt(0), L"/a.inpx");
  EXPECT_EQ(list.GetAt(1), L"/c.inpx");
  EXPECT_EQ(list.GetAt(2), L"") << "past the end";
  EXPECT_EQ(list.GetKeyPath(), "Software\\NTQ AG\\ORVANE\\ZOLVAN\\600");
}

TEST_F(RecentFilesTest, LoadWithoutStoredKeyKeepsTheEntries) {
  CRecentFilesList list(SettingsPath());
  list.AddFront(L"/kept.inpx");
  list.Load();
  EXPECT_EQ(list.GetAt(0), L"/kept.inpx");
}

TEST_F(RecentFilesTest, AddFrontMovesComparesWithCaseAndKeepsEight) {
  CRecentFilesList list(SettingsPath());
  EXPECT_FALSE(list.AddFront(L""));
  for (int i = 1; i <= 8; ++i) {
    list.AddFront(L"/n" + std::to_wstring(i) + L".inpx");
  }
  EXPECT_TRUE(list.AddFront(L"/n3.inpx"));
  ASSERT_EQ(list.GetCount(), 8u) << "moved, not duplicated";
  // The order is now n3, n8, n7, n6, n5, n4, n2, n1.
  EXPECT_EQ(list.GetAt(0), L"/n3.inpx");
  EXPECT_EQ(list.GetAt(7), L"/n1.inpx");
  list.AddFront(L"/N3.inpx");
  EXPECT_EQ(list.GetAt(0), L"/N3.inpx");
  EXPECT_EQ(list.GetAt(1), L"/n3.inpx") << "names differing in case are different files here";
  EXPECT_EQ(list.GetCount(), 8u);
  EXPECT_EQ(list.GetAt(7), L"/n2.inpx") << "the oldest entry was dropped";
  EXPECT_TRUE(list.RemoveAt(0));
  // Seven entries remain after the removal, so the last valid index is 6.
  EXPECT_FALSE(list.RemoveAt(7));
  EXPECT_EQ(list.GetAt(0), L"/n3.inpx");
}

TEST_F(RecentFilesTest, SaveRenumbersWithoutGapsAndDropsStaleValues) {
  CRecentFilesList list(SettingsPath());
  {
    ZOs::SettingsFile file(SettingsPath());
    // Eight old values against two new entries: RecentFiles2 to RecentFiles7 must go, while a
    // foreign name under the same key stays.
    for (int i = 0; i < 8; ++i) {
      file.Set(list.GetKeyPath(), "RecentFiles" + std::to_string(i), "/old" + std::to_string(i));
    }
    file.Set(list.GetKeyPath(), "Other", "stays");
    ASSERT_TRUE(file.Save());
  }
  list.AddFront(L"/b.inpx");
  list.AddFront(L"/a.inpx");
  list.Save();
  const ZOs::SettingsFile stored = Stored();
  EXPECT_EQ(stored.GetNames(list.GetKeyPath()), (std::vector<std::string>{"Other", "RecentFiles0", "RecentFiles1"}));
  EXPECT_EQ(stored.Get(list.GetKeyPath(), "RecentFiles0"), "/a.inpx");
  EXPECT_EQ(stored.Get(list.GetKeyPath(), "RecentFiles1"), "/b.inpx");

  CRecentFilesList reread(SettingsPath());
  reread.Load();
  EXPECT_EQ(reread.GetCount(), 2u);
  EXPECT_EQ(reread.GetAt(0), L"/a.inpx");
}

}  // namespace
}  // namespace zolvan::app
