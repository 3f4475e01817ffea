#pragma once
// The runtime-warnings file of a test, in a temporary folder of its own:
// named at construction, read back line by line, closed and removed at the
// end, so a test checks the texts exactly as a run writes them.

#include "app/service_hooks.h"
#include "services/runtime_warnings.h"
#include "platform/zutils/text_conversion.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zolvan::kernel::testing {

class WarningsFile {
 public:
  WarningsFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zolvan_warnings_XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    app::SetRuntimeWarningsFileName(ZUtils::Utf8ToWide((folder_ / "run").string()));
    app::RouteKernelWarningsToFile(true);
  }
  ~WarningsFile() {
    app::RouteKernelWarningsToFile(false);
    app::SetRuntimeWarningsFileName(L"");
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  WarningsFile(const WarningsFile&) = delete;
  WarningsFile& operator=(const WarningsFile&) = delete;

  // Every line written so far (UTF-8).
  std::vector<std::string> Lines() const {
    app::FlushRuntimeWarningsFile();
    std::vector<std::string> lines;
    std::ifstream in(folder_ / "run.err", std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace zolvan::kernel::testing
