/*
 * Drives an external controller program through start, per-second steps and stop, and checks the
 * signal states it produces, its failure reports and its argument list. The fixture prepares a
 * network whose controller 1 runs the scripted test program; each run test installs that network
 * globally, records messages, starts the controllers, then sets the clock by hand before every
 * step. Failures are read from two places, the run's abort flag and the critical messages. The
 * last test needs no network or process and only looks at how the arguments are built.
 */
#include "signalcontrol/controller_program_channel.h"

#include "common/global_run.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "signalcontrol/controller_start.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signalcontrol.h"
#include "simdata/signal_group_sim_data.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zolvan::signalcontrol {
namespace {

namespace fs = std::filesystem;
using ZMessaging::MessagePriority;

const std::string kTestProgram = std::string(ZOLVAN_BINARY_DIR) + "/modules/zolvan_test_controller_program.exe";

// Narrows each wide character to one char, so a letter such as ä may print badly. That only
// affects failure output, because the checks compare the wide originals.
std::string joined(const std::vector<std::wstring>& texts) {
  std::string all;
  for (const std::wstring& t : texts) all += std::string(t.begin(), t.end()) + " | ";
  return all;
}

// True if one text contains the part as an exact, case-sensitive substring; an empty list gives
// false.
bool anyContains(const std::vector<std::wstring>& texts, const std::wstring& part) {
  for (const std::wstring& t : texts)
    if (t.find(part) != std::wstring::npos) return true;
  return false;
}

// The shipped junction in a folder of its own, its controller run by the
// test controller program with `supply` as its supply file.
class ControllerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    // Tests within one process reuse the name, which works because TearDown removes the folder
    // after each.
    folder_ = fs::path(ZOLVAN_BINARY_DIR) / ("sc-program-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    fs::copy_file(fs::path(ZOLVAN_SOURCE_DIR) / "examples/junction/junction.inpx", folder_ / "junction.inpx",
                  fs::copy_options::overwrite_existing);
    previousTimeout_ = GetControllerProgramTimeout();
  }
  void TearDown() override {
    // The timeout outlives the test that sets it, so the saved value is put back for whatever runs
    // next in this process.
    SetControllerProgramTimeout(previousTimeout_);
    fs::remove_all(folder_);
  }

  // Each call truncates pattern.txt and rereads the copied example, so a table row inherits
  // neither the script nor the network changes of the row before. The example must contain
  // controller 1.
  std::unique_ptr<CNetwork> junction(const std::string& supply, const std::string& program = kTestProgram) const {
    std::ofstream(folder_ / "pattern.txt") << supply;
    auto net = std::make_unique<CNetwork>();
    net->Read((folder_ / "junction.inpx").string());
    CSignalController& sc = *net->GetManager<CSignalController>().GetNoThrow(1);
    sc.type = SignalControllerTypeVSPlus;  // a program of its own, without a dialog library
    sc.programFile = program;
    sc.supplyFile1 = "pattern.txt";
    return net;
  }

  fs::path folder_;
  std::chrono::milliseconds previousTimeout_{};
};

TEST_F(ControllerProgramTest, TheProgramSwitchesTheJunctionsGroupsThroughItsChannel) {
  testing::GlobalKernelRun run(junction("period 10\n"));
  ASSERT_TRUE(run.built);
  ZMessaging::ScopedRecordingWriter log;
  StartSignalControllers();
  ASSERT_EQ(run::AbortFlag(), run::kAbortNone) << joined(log->Texts(MessagePriority::Critical));
  const CSignalController& sc = *run.network->GetManager<CSignalController>().GetNoThrow(1);
  const CSignalGroup& westEast = *sc.GetSignalGroup(1);
  const CSignalGroup& southNorth = *sc.GetSignalGroup(2);
  EXPECT_EQ(SimDataOf(sc)->ddeInstance, 0) << "the first program of the run";

  // The one initial element stands for second 0, so the states pushed after step t land at index
  // t.
  std::vector<std::pair<int32_t, int32_t>> shown(1);  // index = simulation second
  for (int t = 1; t <= 21; ++t) {
    run::SetSimulationSecond(t);
    StepSignalControllers();
    ASSERT_EQ(run::AbortFlag(), run::kAbortNone) << "second " << t << ": " << joined(log->Texts(MessagePriority::Critical));
    shown.emplace_back(simdata::GetSignalGroupState(westEast), simdata::GetSignalGroupState(southNorth));
  }
  struct Row {
    const char* why;
    int t;
    int32_t westEast, southNorth;
  };
  // With period 10 the wanted group changes at 10 and 20. Group 1 shows amber in seconds 10, 11
  // and 12 and red at 13, while group 2 has red-amber only at 10 and is green from 11, so amber
  // and green overlap.
  const Row rows[] = {
      {"group 1 is wanted green from the start: red-amber first", 1, kStateRedAmber, kStateRed},
      {"then green", 2, kStateGreen, kStateRed},
      {"for the program's period", 9, kStateGreen, kStateRed},
      {"at 10 the program wants group 2: group 1 amber, group 2 red-amber", 10, kStateAmber, kStateRedAmber},
      {"group 2 green", 11, kStateAmber, kStateGreen},
      {"group 1 red after its 3 s of amber", 13, kStateRed, kStateGreen},
      {"and back to group 1 at 20", 20, kStateRedAmber, kStateAmber},
      {"group 1 green again", 21, kStateGreen, kStateAmber},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(shown[static_cast<std::size_t>(r.t)], std::make_pair(r.westEast, r.southNorth)) << "second " << r.t;
  }
  StopSignalControllers();
  EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
}

TEST_F(ControllerProgramTest, AFaultyProgramEndsTheRunWithAnError) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    std::string supply;
    std::string program;
    int failsAt;  // second of the failing step; 0: at the start
    std::wstring message;
    std::wstring reason;
  };
  // Each row expects two fragments among the critical messages: the German text for the user and
  // the technical reason. They are searched separately and need not stand in the same message.
  const Row rows[] = {
      {"a program that dies mid-run", "die-at 5\n", kTestProgram, 5, L"ist abgebrochen", L"closed its channel"},
      {"a program that sends garbage", "garbage-at 3\n", kTestProgram, 3, L"ist abgebrochen", L"unknown message"},
      {"a program that stops answering", "silent-at 4\n", kTestProgram, 4, L"ist abgebrochen", L"did not answer in time"},
      {"a program that is not there", "", (folder_ / "gone.exe").string(), 0, L"lässt sich nicht starten",
       L"gone.exe"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Long enough for a program to start and answer on a loaded machine; the
    // silent program's row waits it out once.
    SetControllerProgramTimeout(std::chrono::milliseconds(2000));
    testing::GlobalKernelRun run(junction(r.supply, r.program));
    ASSERT_TRUE(run.built);
    // Has to exist before the start, since the row with the absent program already reports its
    // error there.
    ZMessaging::ScopedRecordingWriter log;
    StartSignalControllers();
    int stoppedAt = 0;
    // The abort flag ends the loop, leaving stoppedAt at the second whose step failed: with
    // "die-at 5" the steps 1 to 5 run and 6 does not. The limit of 8 lies beyond the latest
    // expected failure, so a program that fails too late is noticed as well.
    for (int t = 1; t <= 8 && run::AbortFlag() == run::kAbortNone; ++t) {
      run::SetSimulationSecond(t);
      StepSignalControllers();
      stoppedAt = t;
    }
    EXPECT_EQ(run::AbortFlag(), run::kAbortRun);
    EXPECT_EQ(r.failsAt == 0 ? 0 : stoppedAt, r.failsAt);
    const auto critical = log->Texts(MessagePriority::Critical);
    EXPECT_TRUE(anyContains(critical, r.message)) << joined(critical);
    EXPECT_TRUE(anyContains(critical, r.reason)) << joined(critical);
    // Stopping is also done after an aborted run, before the network leaves scope and the next row
    // starts its own program.
    StopSignalControllers();
  }
}

TEST(ControllerProgramArguments, AnArgumentVectorWithoutQuoting) {
  // Supply files are passed by file name without their folder, so "/data/b c.dat" becomes "b
  // c.dat", and the empty third one adds no argument.
  EXPECT_EQ(ControllerProgramArguments("/sc/ctl.exe", 3, 12, "/data/a.sig", "/data/b c.dat", ""),
            (std::vector<std::string>{"/sc/ctl.exe", "3", "12", "C", "a.sig", "b c.dat"}))
      << "a name with a blank stays one argument";
}

}  // namespace
}  // namespace zolvan::signalcontrol
