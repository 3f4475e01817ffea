#include "platform/os/module_search.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// A folder tree for one test: net/ holds the network, lib1/ and lib2/ are on
// the search path. ZOLVAN_MODULE_PATH comes back as it was.
class ModuleSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zolvan_module_search_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* folder : {"net/sub", "lib1", "lib2"}) fs::create_directories(root_ / folder);
    if (const char* value = ::getenv(ZOs::kModulePathVariable)) saved_ = value;
    ::setenv(ZOs::kModulePathVariable,
             ("relative/ignored::" + (root_ / "lib1").string() + ":" + (root_ / "lib2").string()).c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv(ZOs::kModulePathVariable, saved_->c_str(), 1);
    else ::unsetenv(ZOs::kModulePathVariable);
    fs::remove_all(root_);
  }
  void touch(const fs::path& relative) { std::ofstream(root_ / relative) << "x"; }

  fs::path root_;
  std::optional<std::string> saved_;
};

TEST_F(ModuleSearch, NetworkFolderFirstThenTheSearchPathInOrder) {
  touch("net/beside.so");
  touch("lib1/beside.so");
  touch("lib1/first.so");
  touch("lib2/first.so");
  touch("lib2/second.so");
  fs::create_directories(root_ / "lib2/DataFolder");
  const fs::path net = root_ / "net";
  struct Case {
    const char* name;
    fs::path expected;
  };
  const Case cases[] = {
      {"beside.so", net / "beside.so"},
      {"first.so", root_ / "lib1/first.so"},
      {"second.so", root_ / "lib2/second.so"},
      // A folder named relative to the network that is not there: its last
      // component is looked up, as a network copied elsewhere names it.
      {"../modules/first.so", root_ / "lib1/first.so"},
      {"DataFolder", root_ / "lib2/DataFolder"},
      // Nowhere: the place beside the network, for the message.
      {"missing.so", net / "missing.so"},
      {"sub/../missing.so", net / "missing.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZOs::FindModuleFile(c.name, net), c.expected);
  }
  EXPECT_EQ(ZOs::FindModuleFile("/abs/x.so", net), fs::path("/abs/x.so")) << "absolute names are kept";
  EXPECT_EQ(ZOs::FindModuleFile("", net), fs::path());
  EXPECT_EQ(ZOs::FindModuleFile("first.so", ""), root_ / "lib1/first.so") << "no network folder: the search path";
  EXPECT_EQ(ZOs::FindModuleFile("missing.so", ""), fs::path());
}

TEST_F(ModuleSearch, SearchPathSkipsRelativeEmptyAndMissingFolders) {
  ::setenv(ZOs::kModulePathVariable, ("lib1::" + (root_ / "nope").string() + ":" + (root_ / "lib2").string()).c_str(),
           1);
  std::vector<fs::path> folders = ZOs::ModuleFolders();
  // The program's own modules folder may come first (the test binary has none).
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders.back(), root_ / "lib2");
  for (const fs::path& folder : folders) EXPECT_TRUE(folder.is_absolute()) << folder;
}

}  // namespace
