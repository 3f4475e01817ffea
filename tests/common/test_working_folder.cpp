// A test program takes a temporary folder of its own below the one it was
// given ($TMPDIR: CTest sets a folder of the build tree, see
// cmake/ZolvanFolders.cmake) and makes it $TMPDIR before anything else runs,
// so the program's message log, the tests' scratch files and whatever the
// programs it starts write there never land in the shared /tmp. The folder
// goes when the program ends; CTest's set-up removes those of programs
// that did not end (a crash, a kill).
//
// Every test of a test program runs in a working folder of its own: a fresh
// temporary folder, put back and removed when the test ends. Runs write
// some files into the working folder (the memory report, the result files
// of a network without a file name), and loading a network through the
// automation moves it into the network's folder, which the test may remove.
// So no test leaves files in the folder the program was started from (the
// build folder under CTest, the checkout when started by hand), and none
// leaves the next test in a folder that no longer exists.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The process that made the temporary folder: a death test's child ends
// through exit() too, and must not take its parent's folder with it.
// Plain data: set before the dynamic initialisation of the program, which
// must not reset them.
pid_t temporaryOwner = 0;
const char* temporaryFolder = nullptr;

void removeTemporaryFolder() {
  if (temporaryFolder == nullptr || ::getpid() != temporaryOwner) return;
  std::error_code ignored;
  fs::remove_all(temporaryFolder, ignored);
}

// Before the static objects of the program are made, so that none of them
// sees the $TMPDIR it was started with. Named with the process id, which
// tells CTest's set-up whether its program still runs.
__attribute__((constructor(101))) void useTemporaryFolderOfOwn() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return;
  std::string pattern = (base / ("zolvan_test_" + std::to_string(::getpid()) + "_XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  temporaryFolder = ::strdup(pattern.c_str());
  temporaryOwner = ::getpid();
  ::setenv("TMPDIR", temporaryFolder, 1);
  std::atexit(removeTemporaryFolder);
}

class TestWorkingFolder : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::error_code error;
    started_ = fs::current_path(error);
    std::string pattern = (fs::temp_directory_path(error) / "zolvan_test_work_XXXXXX").string();
    folder_.clear();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    fs::current_path(folder_, error);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ignored;
    if (!started_.empty()) fs::current_path(started_, ignored);
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  fs::path started_;
  fs::path folder_;
};

// Installed before main runs the tests; gtest owns the listener.
[[maybe_unused]] const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestWorkingFolder);
  return true;
}();

}  // namespace
