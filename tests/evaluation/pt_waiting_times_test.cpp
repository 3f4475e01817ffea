#include "evaluation/pt_waiting_times.h"

#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/question.h"
#include "tests/evaluation/evaluation_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

using testing::EvaluationRun;

class PTWaitingTimesFile : public ::testing::Test {
 protected:
  ~PTWaitingTimesFile() override {
    ClosePTWaitingTimesFile(*run.network);
    ZMessaging::MessageBus::Instance().SetAnswerer({});
  }
  EvaluationRun run{testing::LoadCorridor()};
};

TEST_F(PTWaitingTimesFile, SwitchedOffOpensNothing) {
  run.network->GetEvaluation().ptWaitingTimesWriteFile = false;
  EXPECT_TRUE(OpenPTWaitingTimesFile(*run.network, 1));
  EXPECT_EQ(GetPTWaitingTimesFile(), nullptr);
  EXPECT_TRUE(run.Files(".ovw").empty());
}

TEST_F(PTWaitingTimesFile, HeaderEndsWithTheSixColumnTitles) {
  run.network->GetEvaluation().ptWaitingTimesWriteFile = true;
  ASSERT_TRUE(OpenPTWaitingTimesFile(*run.network, 7));
  ASSERT_NE(GetPTWaitingTimesFile(), nullptr);
  ClosePTWaitingTimesFile(*run.network);
  EXPECT_EQ(GetPTWaitingTimesFile(), nullptr);
  const std::vector<std::filesystem::path> files = run.Files(".ovw");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.front().filename(), "net_007.ovw");
  const std::vector<std::string> lines = testing::ReadLines(files.front());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "\u00d6V-Wartezeiten-Protokoll");
  EXPECT_EQ(lines.back(), " Zeit; FzNr;Linie;Strecke;    Bei;Dauer;") << "right-aligned in 5 or 7, each with ';'";
}

TEST_F(PTWaitingTimesFile, UnopenableFileIsTheUsersChoice) {
  run.network->GetEvaluation().ptWaitingTimesWriteFile = true;
  run.network->GetEvaluation().outputDir = (run.folder / "missing" / "folder").string();
  struct Row {
    const char* why;
    int answer;
    bool result;
  };
  const Row rows[] = {{"continue without the file", 0, true}, {"abort the start", 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ZMessaging::MessageBus::Instance().SetAnswerer([&r](const ZMessaging::Question&) { return r.answer; });
    EXPECT_EQ(OpenPTWaitingTimesFile(*run.network, 1), r.result);
    EXPECT_EQ(GetPTWaitingTimesFile(), nullptr);
  }
}

}  // namespace
}  // namespace zolvan::evaluation
