/*
 * Checks the waiting time log of line vehicles from opening to the finished text on disk. Each
 * test sets the evaluation attributes of a corridor network, opens the log for a run number and
 * looks at the result through GetPTWaitingTimesFile or in the run's folder. The open log is shared
 * state outside the network object, as are the message bus answerer and the simulation clock, so
 * the fixture closes the log and removes the answerer after each test. Tests that read the text
 * close the log first.
 */
#include "evaluation/pt_waiting_times.h"

#include "kernel/following/pt_stops.h"
#include "simdata/records/vehicle_record.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/message_bus.h"
#include "platform/netmodel/pt_line.h"
#include "platform/msgbus/question.h"
#include "tests/evaluation/evaluation_run.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zolvan::evaluation {
namespace {

using testing::EvaluationRun;

class PTWaitingTimesFile : public ::testing::Test {
 protected:
  // The body runs before the member `run` is destroyed, so the network passed here still exists.
  // It also runs after tests that opened nothing or have already closed the log.
  ~PTWaitingTimesFile() override {
    ClosePTWaitingTimesFile(*run.network);
    // The bus outlives the test, while an answerer set in a test refers to a row local to that
    // test's body.
    ZMessaging::MessageBus::Instance().SetAnswerer({});
  }
  EvaluationRun run{testing::LoadCorridor()};
};

TEST_F(PTWaitingTimesFile, SwitchedOffOpensNothing) {
  run.network->GetEvaluation().ptWaitingTimesWriteFile = false;
  // True means that the run may start, not that a log is open; the null pointer below tells the
  // two apart.
  EXPECT_TRUE(OpenPTWaitingTimesFile(*run.network, 1));
  EXPECT_EQ(GetPTWaitingTimesFile(), nullptr);
  EXPECT_TRUE(run.Files(".ovw").empty());
}

TEST_F(PTWaitingTimesFile, HeaderEndsWithTheSixColumnTitles) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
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

// A line vehicle that starts again after standing: time, vehicle, line,
// link, position and the seconds it stood, blank-separated.
TEST_F(PTWaitingTimesFile, RowOfAVehicleThatStartsAgain) {
  run.network->GetEvaluation().ptWaitingTimesWriteFile = true;
  ASSERT_TRUE(OpenPTWaitingTimesFile(*run.network, 1));
  CPTLine line;
  line.no = 3;
  kernel::TSimFahrzeug record(1);
  record.ptLine = &line;
  record.ptRun.edit().ptWaitingTime = 55.0;
  kernel::TFahrzeug bus;
  bus.kind = kernel::kKindBus;
  bus.number = 17;
  bus.position = 274.567;
  bus.simVehicle = &record;
  // The row takes its time from the clock, so this must precede the write.
  run::SetSimulationSecond(125.0);
  kernel::SchreibeOEVHalteDatei(bus);
  ClosePTWaitingTimesFile(*run.network);
  const std::vector<std::string> lines = testing::ReadLines(run.Files(".ovw").front());
  ASSERT_FALSE(lines.empty());
  // The fields keep the title line's widths of 5, 5, 5, 7, 7 and 5, with a blank where the titles
  // have ';'. The position 274.567 is rounded to 274.57.
  EXPECT_EQ(lines.back(), "  125    17     3       0  274.57    55") << "a vehicle in no lane shows link 0";
}

TEST_F(PTWaitingTimesFile, UnopenableFileIsTheUsersChoice) {
  run.network->GetEvaluation().ptWaitingTimesWriteFile = true;
  // Neither folder level exists, so opening the log fails and the question is asked.
  run.network->GetEvaluation().outputDir = (run.folder / "missing" / "folder").string();
  struct Row {
    const char* why;
    int answer;
    bool result;
  };
  // The buttons are No (the default) and Yes.
  const Row rows[] = {{"continue without the file", 1, true}, {"abort the start", 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ZMessaging::MessageBus::Instance().SetAnswerer([&r](const ZMessaging::Question&) { return r.answer; });
    EXPECT_EQ(OpenPTWaitingTimesFile(*run.network, 1), r.result);
    EXPECT_EQ(GetPTWaitingTimesFile(), nullptr);
  }
}

}  // namespace
}  // namespace zolvan::evaluation
