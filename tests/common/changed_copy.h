#pragma once
// A network file read, changed and written into a temporary folder of its
// own, which goes with the object: a copy of an example as a user would
// change it, run where it writes its results beside itself.

#include "platform/netmodel/network.h"

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zolvan::testing {

class ChangedNetworkCopy {
 public:
  // Reads `file`, lets `change` change it and writes it under its own name.
  ChangedNetworkCopy(const std::filesystem::path& file, const std::function<void(CNetwork&)>& change) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zolvan_network_copy_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder for " + file.string());
    folder_ = pattern;
    file_ = folder_ / file.filename();
    auto net = std::make_unique<CNetwork>();
    net->Read(file.string());
    if (change) change(*net);
    net->Write(file_.string());
  }
  ~ChangedNetworkCopy() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ChangedNetworkCopy(const ChangedNetworkCopy&) = delete;
  ChangedNetworkCopy& operator=(const ChangedNetworkCopy&) = delete;

  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace zolvan::testing
