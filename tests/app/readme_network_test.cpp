// The README's network written by hand is read and run exactly as the
// README shows it: its network file, its signal program and its commands
// are taken from README.md itself, so the two cannot drift apart. The same
// network with a link of length 0 is refused with the reason.

#include "tests/app/test_support.h"
#include "tests/common/scenario_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zolvan::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSection = "### A network written by hand";

// The fenced code blocks of the README's section on the hand-written
// network, in their order.
std::vector<std::string> sectionBlocks() {
  const std::string readme = testing::ReadFile(std::string(ZOLVAN_SOURCE_DIR) + "/README.md");
  const std::size_t from = readme.find(kSection);
  const std::size_t to = readme.find("\n### ", from + 1);
  std::istringstream lines(readme.substr(from, to == std::string::npos ? std::string::npos : to - from));
  std::vector<std::string> blocks;
  bool inBlock = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("```", 0) == 0) {
      if (!inBlock) blocks.emplace_back();
      inBlock = !inBlock;
    } else if (inBlock) {
      blocks.back() += line + "\n";
    }
  }
  return blocks;
}

// The commands of the README's run: the lines of its here-document, but
// its closing Exit.
std::string commandsOf(const std::string& block) {
  const std::size_t start = block.find("<<'END'\n");
  const std::size_t end = block.find("Exit\nEND\n");
  if (start == std::string::npos || end == std::string::npos) return {};
  return block.substr(start + 8, end - start - 8);
}

class ReadmeNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks_ = sectionBlocks();
    ASSERT_EQ(blocks_.size(), 3u) << "the network, its signal program and the run";
    std::ofstream(folder_ / "hand.sig") << blocks_[1];
  }
  void writeNetwork(const std::string& text) const { std::ofstream(folder_ / "hand.inpx") << text; }

  testing::TempFolder folder_;
  std::vector<std::string> blocks_;
};

TEST_F(ReadmeNetwork, TheNetworkWrittenByHandReadsAndRuns) {
  ASSERT_EQ(blocks_[0].rfind("<?xml", 0), 0u) << blocks_[0].substr(0, 80);
  writeNetwork(blocks_[0]);
  const std::string commands = commandsOf(blocks_[2]);
  ASSERT_NE(commands.find("RunContinuous"), std::string::npos) << blocks_[2];
  zolvan::testing::ExpectNoBodyOverlaps bodies;  // in every step of the run
  const std::vector<std::string> answers = testing::AutomationAnswers("LoadNet " + (folder_ / "hand.inpx") + "\n" +
                                                                      commands + "SimulationSecond\n");
  ASSERT_GE(answers.size(), 4u);
  for (std::size_t i = 0; i + 1 < answers.size(); ++i) EXPECT_EQ(answers[i].rfind("OK", 0), 0u) << answers[i];
  EXPECT_EQ(answers.back(), "OK 600") << "the whole period ran";
  // The cars of both inputs arrived: some 90 an hour of the ten minutes
  // from the south and 400 to 600 from the west.
  const std::string& arrived = answers[answers.size() - 2];
  ASSERT_EQ(arrived.rfind("OK ", 0), 0u) << arrived;
  EXPECT_GT(std::stod(arrived.substr(3)), 60.0) << arrived;
}

// A link whose points all lie at one place has no length: one that nothing
// refers to used to be read and run without a word.
TEST_F(ReadmeNetwork, ALinkOfLengthZeroIsRefusedWithTheReason) {
  const std::string withPoint = std::regex_replace(
      blocks_[0], std::regex("  </links>"),
      R"(    <link no="5" name="Nowhere" linkBehavType="1">
      <lanes><lane width="3.5"/></lanes>
      <points><point x="0" y="50"/><point x="0" y="50"/></points>
    </link>
  </links>)");
  ASSERT_NE(withPoint, blocks_[0]);
  writeNetwork(withPoint);
  const std::vector<std::string> answers = testing::AutomationAnswers("LoadNet " + (folder_ / "hand.inpx") + "\n");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].rfind("ERROR ", 0), 0u) << answers[0];
}

}  // namespace
}  // namespace zolvan::app
