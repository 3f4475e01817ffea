#pragma once
// The junction example as the global network of a test of the main window:
// copied beside the modules, loaded as the program loads its start-up
// network (in its folder, under its name), removed again at the end.

#include "app/file_tasks.h"
#include "platform/zutils/file_path.h"
#include "tests/app/test_support.h"
#include "tests/common/junction_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace zolvan::gui::testing {

// The junction copied beside the modules, loaded as the global network,
// removed again at the end.
// `settings` replace attributes of the simulation in the file, so that the
// network starts unchanged (a changed one would be asked about at the start).
class Junction {
 public:
  explicit Junction(const std::map<std::string, std::string>& settings = {})
      : folder_(zolvan::testing::CopyJunctionBesideModules("web-front-end")) {
    const std::filesystem::path file = folder_ / "junction.inpx";
    std::string text = app::testing::ReadFile(file.string());
    for (const auto& [name, value] : settings)
      text = std::regex_replace(text, std::regex(" " + name + "=\"[^\"]*\""), " " + name + "=\"" + value + "\"");
    std::ofstream(file, std::ios::binary) << text;
    const bool read = app::ReadInpxFile(ZUtils::FileNameToWide(file.string()), false);
    EXPECT_TRUE(read);
    // As the program starts on a network file: in its folder, under its name.
    std::filesystem::current_path(folder_);
    app::SetInputPrefix("junction.inpx");
  }
  ~Junction() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace zolvan::gui::testing
