// The tests of this folder check the program's texts as the code writes
// them, in German; the English a user sees is checked by the translator's
// own tests.
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class GermanEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { texts_ = std::make_unique<zolvan::testing::GermanTexts>(); }
  void TearDown() override { texts_.reset(); }

 private:
  std::unique_ptr<zolvan::testing::GermanTexts> texts_;
};

[[maybe_unused]] ::testing::Environment* const kGerman = ::testing::AddGlobalTestEnvironment(new GermanEnvironment);

}  // namespace
