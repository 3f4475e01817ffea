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

#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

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
