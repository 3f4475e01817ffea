#pragma once
// Helpers of the exchange tests: reading a written file whole, and counting
// the internal-error reports made while an object lives.

#include "platform/zutils/post_assert.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::testing {

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class AssertReportCounter {
 public:
  AssertReportCounter() {
    previous_ = ZUtils::SetAssertReportHook([this](const ZUtils::AssertReport& r) { reports_.push_back(r); });
  }
  ~AssertReportCounter() { ZUtils::SetAssertReportHook(previous_); }
  AssertReportCounter(const AssertReportCounter&) = delete;
  AssertReportCounter& operator=(const AssertReportCounter&) = delete;
  std::size_t Count() const { return reports_.size(); }
  const std::vector<ZUtils::AssertReport>& Reports() const { return reports_; }

 private:
  std::vector<ZUtils::AssertReport> reports_;
  ZUtils::AssertReportHook previous_;
};

}  // namespace zolvan::testing
