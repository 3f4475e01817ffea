#pragma once
// A test fixture that collects the internal-error reports made during a test
// instead of letting them reach standard error, and puts the previous report
// hook back afterwards.

#include "platform/zutils/post_assert.h"

#include <gtest/gtest.h>

#include <vector>

namespace zolvan::testing {

class CollectsAssertReports : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ZUtils::SetAssertReportHook([this](const ZUtils::AssertReport& r) { reports_.push_back(r); });
  }
  void TearDown() override { ZUtils::SetAssertReportHook(previous_); }

  std::vector<ZUtils::AssertReport> reports_;
  ZUtils::AssertReportHook previous_;
};

}  // namespace zolvan::testing
