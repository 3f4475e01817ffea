/*
 * Starts signal controllers with the shipped fixed-time and dialog libraries and checks when
 * StartSignalControllers accepts them and when it refuses. The fixture writes a signal program
 * file and builds a network around it; a test spoils one part, hands the network to a
 * GlobalKernelRun and then reads the abort flag and the recorded critical messages. The last test
 * goes further and steps the example junction through a full cycle, comparing the group states
 * with the times in its supply file.
 */
#include "signalcontrol/controller_start.h"

#include "app/status_line.h"
#include "common/global_run.h"
#include "common/junction_copy.h"
#include "simdata/abort_flag.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signalcontrol.h"
#include "simdata/signal_group_sim_data.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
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

// The next two constants are built from this one. Objects at namespace scope are initialised in
// the order they are defined within a file, so it has to stay above them.
const std::string kModules = std::string(ZOLVAN_BINARY_DIR) + "/modules/";
const std::string kFixedTime = kModules + "libzolvan_fixed_time_controller.so";
const std::string kGuiData = kModules + "libzolvan_signal_gui_data.so";

// Looks for a part of the text in any message, so further messages or added words around the
// expected one don't fail a test.
bool anyContains(const std::vector<std::wstring>& texts, const std::wstring& part) {
  for (const std::wstring& t : texts)
    if (t.find(part) != std::wstring::npos) return true;
  return false;
}

// Narrows each wide character to a char, which is good enough for the ASCII parts of a message. It
// serves just the output of failed checks, never a comparison.
std::string joined(const std::vector<std::wstring>& texts) {
  std::string all;
  for (const std::wstring& t : texts) all += std::string(t.begin(), t.end()) + " | ";
  return all;
}

// A folder of the test's own with a signal program file in it.
class ControllerStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run at the same time from sharing a folder and
    // deleting each other's files.
    folder_ = fs::temp_directory_path() / ("zolvan_sc_start_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    supply_ = (folder_ / "plan.sig").string();
    // The unnamed stream is closed at the end of the statement, so the file is complete on disk
    // before a library opens it.
    std::ofstream(supply_) << "cycle 60\ngroup 1 green 0 25 amber 3 redamber 1 mingreen 5\n";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A network of fixed-time controllers 1, 2, ... switching `frequencies`
  // times per s, each with group 1 and the shipped libraries.
  std::unique_ptr<CNetwork> network(const std::vector<uint32_t>& frequencies, uint32_t resolution) const {
    auto net = std::make_unique<CNetwork>();
    testing::SetShortRun(net->GetSimulation());
    net->GetSimulation().simRes = resolution;
    uint32_t no = 0;
    for (uint32_t f : frequencies) {
      // The number is raised before use, so the first frequency belongs to controller 1, the
      // second to controller 2; the messages expected below name them by these numbers.
      auto sc = net->GetManager<CSignalController>().New(++no);
      sc->switchingFrequency = f;
      sc->cycleTime = 60;
      sc->programFile = kFixedTime;
      sc->dialogDllFile = kGuiData;
      sc->supplyFile1 = supply_;
      sc->AddSignalGroup(1);
      net->GetManager<CSignalController>().Insert(std::move(sc));
    }
    return net;
  }

  fs::path folder_;
  std::string supply_;
};

TEST_F(ControllerStartTest, CommonSwitchingFrequency) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  struct Row {
    const char* why;
    std::vector<uint32_t> frequencies;
    uint32_t resolution;
    uint32_t common;
    std::wstring message;  // empty: none
    std::wstring statusField;  // the status line's third field after the start
  };
  const std::wstring initialisingSecond = L"Initialisiere Steuerungsprogramm, LSA Nr. 2 ...";
  // The common frequency is the least common multiple. 1, 2 and 5 give 10, which divides a
  // resolution of 10; 3 and 4 give 12, above the limit of 10; 2 and 5 give 10, allowed in itself,
  // but 4 steps per second can't be divided by it. A refused start and one without controllers
  // both end at 1.
  const Row rows[] = {
      {"1, 2 and 5 make 10 on a resolution of 10", {1, 2, 5}, 10, 10, L"", L""},
      {"3 and 4 make 12, above 10", {3, 4}, 12, 1,
       L"Schaltfrequenz von LSA 2 (4/s) unterscheidet sich von der der LSA 1 (3/s) und das kleinste gemeinsame "
       L"Vielfache beider ist größer 10.",
       initialisingSecond},
      {"2 and 5 make 10, which does not divide 4 steps per s", {2, 5}, 4, 1,
       L"Das kleinste gemeinsame Vielfache der Schaltfrequenzen aller LSA (10/s) ist kein Teiler der "
       L"Simulationsberechnungsfrequenz (4/s)!",
       initialisingSecond},
      {"no controller", {}, 10, 1, L"", L""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // 7 is expected by no row, so a start that failed to set the frequency would be noticed.
    SetCommonSwitchingFrequency(7);
    // The status line keeps its text between rows; without clearing, the message of a refused
    // start would be found again after the next good one. Field 3 is fields[2] in the display.
    app::statusln_clear(3);
    testing::GlobalKernelRun run(network(r.frequencies, r.resolution));
    ASSERT_TRUE(run.built);
    ZMessaging::ScopedRecordingWriter log;
    StartSignalControllers();
    EXPECT_EQ(GetCommonSwitchingFrequency(), r.common);
    const auto critical = log->Texts(MessagePriority::Critical);
    if (r.message.empty()) {
      EXPECT_TRUE(critical.empty()) << joined(critical);
      EXPECT_EQ(run::AbortFlag(), run::kAbortNone);
    } else {
      EXPECT_TRUE(anyContains(critical, r.message)) << joined(critical);
      EXPECT_EQ(run::AbortFlag(), run::kAbortRun);
    }
    EXPECT_EQ(app::GetStatusLineDisplay().fields[2], r.statusField) << "a refused start leaves its controller shown";
  }
}

TEST_F(ControllerStartTest, FaultyLibrariesRefuseTheStart) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  const std::string notALibrary = (folder_ / "text.so").string();
  // The file exists and can be read, so loading has to fail because of its content, unlike the row
  // with the missing library.
  std::ofstream(notALibrary) << "not a shared object\n";
  struct Row {
    const char* why;
    std::string programFile, dialogFile, supplyFile;
    std::wstring message;
  };
  const std::wstring w(supply_.begin(), supply_.end());
  // One of the three files is wrong per row and the other two are good, so the message can be
  // traced to it. The incomplete library does load, and is refused for the function it lacks.
  const Row rows[] = {
      {"a missing library", kModules + "gone.so", kGuiData, supply_,
       L"Die dynamische Bibliothek " + std::wstring(kModules.begin(), kModules.end()) + L"gone.so ließ sich nicht laden."},
      {"a file that is no shared object", notALibrary, kGuiData, supply_,
       L"Die dynamische Bibliothek " + std::wstring(notALibrary.begin(), notALibrary.end()) +
           L" ließ sich nicht laden."},
      {"a library without an entry point", kModules + "libzolvan_incomplete_controller.so", kGuiData, supply_,
       L"Die Funktion ControllerGetValue wurde in der dynamischen Bibliothek"},
      {"no dialog library", kFixedTime, "", supply_, L"Die dynamische Bibliothek \"\" ließ sich nicht laden."},
      {"a missing supply file", kFixedTime, kGuiData, (folder_ / "none.sig").string(), L"none.sig"},
      {"a file that is neither library nor program", kModules + "ctrl.bat", kGuiData, supply_,
       L"ist nicht ausführbar (weder *.exe noch *.dll)!"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    auto net = network({1}, 10);
    // The reference stays valid after the move below: the unique_ptr changes hands while the
    // network itself stays in place. The files have to be set before the run is built and started.
    CSignalController& sc = *net->GetManager<CSignalController>().GetNoThrow(1);
    sc.programFile = r.programFile;
    sc.dialogDllFile = r.dialogFile;
    sc.supplyFile1 = r.supplyFile;
    testing::GlobalKernelRun run(std::move(net));
    ASSERT_TRUE(run.built);
    ZMessaging::ScopedRecordingWriter log;
    StartSignalControllers();
    EXPECT_EQ(run::AbortFlag(), run::kAbortRun);
    EXPECT_TRUE(anyContains(log->Texts(MessagePriority::Critical), r.message))
        << joined(log->Texts(MessagePriority::Critical));
    // A failure may come after the controller library was already opened, as with a missing dialog
    // library. Even then the record must not pass for a usable library controller.
    EXPECT_FALSE(SimDataOf(sc)->IsLibraryController()) << "no half-started library is used";
  }
}

// The shipped libraries read the signal program file: what they refuse is
// reported in the reader's own words (file, line, what is wrong), and a file
// from an editor that writes a byte-order mark is read.
TEST_F(ControllerStartTest, SignalProgramFilesAreReadOrRefusedWithTheReadersWords) {
  struct Row {
    const char* why;
    std::string text;
    std::wstring message;  // empty: the start succeeds
  };
  const std::wstring file(supply_.begin(), supply_.end());
  // The byte-order mark is a literal of its own because a hex escape takes in all hex digits that
  // follow, and the c of "cycle" is one. Green from 50 to 20 in a cycle of 60 lasts 60 - 50 + 20 =
  // 30 s and just meets its minimum, while 0 to 25 falls short of 30.
  const Row rows[] = {
      {"a byte-order mark and CR LF line ends", "\xEF\xBB\xBF" "cycle 60\r\ngroup 1 green 0 25 amber 3\r\n", L""},
      {"a group of the controller the file does not name keeps its state", "cycle 60\ngroup 1 green 0 25\n", L""},
      {"a cycle of next to nothing", "cycle 1e-310\ngroup 1 green 0 0\n",
       file + L", line 1: cycle needs a time from 1 to 86400 s"},
      {"a cycle of ages", "cycle 1e300\n", file + L", line 1: cycle needs a time from 1 to 86400 s"},
      {"amber beyond the cycle", "cycle 60\ngroup 1 green 0 25 amber 70\n",
       file + L": group 1: amber 70 s is longer than the cycle of 60 s"},
      {"red-amber beyond the cycle", "cycle 60\ngroup 1 green 0 25 redamber 61\n",
       file + L": group 1: redamber 61 s is longer than the cycle of 60 s"},
      {"minimum green beyond the cycle", "cycle 60\ngroup 1 green 0 25 mingreen 90\n",
       file + L": group 1: mingreen 90 s is longer than the cycle of 60 s"},
      {"a green shorter than the minimum green", "cycle 60\ngroup 1 green 0 25 mingreen 30\n",
       file + L": group 1: green of 25 s is shorter than its mingreen of 30 s"},
      {"a green over the cycle's end as long as the minimum", "cycle 60\ngroup 1 green 50 20 mingreen 30\n", L""},
      {"a line the format lacks", "cycle 60\nfoo 1\n", file + L", line 2: unknown keyword foo"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Binary mode writes the bytes as given, so the CR LF row isn't altered, and truncation
    // removes what the previous, perhaps longer, row left.
    std::ofstream(supply_, std::ios::binary | std::ios::trunc) << r.text;
    auto net = network({1}, 10);
    // None of the files names group 2, so the good rows also show that a group unknown to the file
    // doesn't prevent the start.
    net->GetManager<CSignalController>().GetNoThrow(1)->AddSignalGroup(2);
    testing::GlobalKernelRun run(std::move(net));
    ASSERT_TRUE(run.built);
    ZMessaging::ScopedRecordingWriter log;
    StartSignalControllers();
    const auto critical = log->Texts(MessagePriority::Critical);
    if (r.message.empty()) {
      EXPECT_EQ(run::AbortFlag(), run::kAbortNone) << joined(critical);
      const CSignalController& sc = *run.network->GetManager<CSignalController>().GetNoThrow(1);
      EXPECT_DOUBLE_EQ(sc.GetSignalGroup(2)->amber, 0.0) << "the unnamed group has no times of its own";
    } else {
      EXPECT_EQ(run::AbortFlag(), run::kAbortRun);
      EXPECT_TRUE(anyContains(critical, r.message)) << joined(critical);
    }
  }
}

// A named pipe in place of the signal program file would make a reader wait
// for a writer forever: it is refused at once.
TEST_F(ControllerStartTest, ANamedPipeAsSupplyFileIsRefusedAtOnce) {
  // mkfifo fails if the name is already taken, so the fixture's ordinary file has to go first.
  fs::remove(supply_);
  ASSERT_EQ(::mkfifo(supply_.c_str(), 0600), 0);
  testing::GlobalKernelRun run(network({1}, 10));
  ASSERT_TRUE(run.built);
  ZMessaging::ScopedRecordingWriter log;
  StartSignalControllers();
  EXPECT_EQ(run::AbortFlag(), run::kAbortRun);
  const std::wstring file(supply_.begin(), supply_.end());
  // The wording shows that the kind of file was checked; a reader that simply opened the pipe
  // would hang here instead of returning with an error.
  EXPECT_TRUE(anyContains(log->Texts(MessagePriority::Critical), L"cannot open " + file + L": it is no regular file"))
      << joined(log->Texts(MessagePriority::Critical));
}

// The shipped junction, run from a copy beside the build's modules folder as
// the README runs it: its groups switch at the seconds of its supply file.
TEST(FixedTimeJunction, GroupsSwitchAtTheSecondsOfTheSupplyFile) {
  // The test works on a copy, so the shipped junction stays unchanged; the copy lies beside the
  // modules folder, where the input file's relative library paths fit.
  const fs::path copy = testing::CopyJunctionBesideModules("sc-junction");
  auto net = std::make_unique<CNetwork>();
  net->Read((copy / "junction.inpx").string());
  {
    // The inner block ends the run, and with it the use of the copied files, before the folder is
    // removed below.
    testing::GlobalKernelRun run(std::move(net));
    ASSERT_TRUE(run.built);
    ZMessaging::ScopedRecordingWriter log;
    StartSignalControllers();
    ASSERT_EQ(run::AbortFlag(), run::kAbortNone) << joined(log->Texts(MessagePriority::Critical));
    const CSignalController& sc = *run.network->GetManager<CSignalController>().GetNoThrow(1);
    const CSignalGroup& westEast = *sc.GetSignalGroup(1);
    const CSignalGroup& southNorth = *sc.GetSignalGroup(2);
    EXPECT_EQ(simdata::GetSignalGroupState(westEast), kStateRed) << "normal groups start red";

    // Nothing is stepped for second 0. The one entry made here fills its place, so that shown[t]
    // belongs to second t.
    std::vector<std::pair<int32_t, int32_t>> shown(1);  // index = simulation second
    // 61 s take in the whole 60 s cycle and the first second after its start, where group 1 has to
    // be green again.
    for (int t = 1; t <= 61; ++t) {
      // The second is set before the step, because the controllers work out their place in the
      // cycle from it.
      run::SetSimulationSecond(t);
      StepSignalControllers();
      ASSERT_EQ(run::AbortFlag(), run::kAbortNone) << "second " << t;
      shown.emplace_back(simdata::GetSignalGroupState(westEast), simdata::GetSignalGroupState(southNorth));
    }
    struct Row {
      const char* why;
      int t;
      int32_t westEast, southNorth;
    };
    // Group 1 is due green from 0 but starts red, so its red-amber falls on second 1 and green on
    // 2. From then on red-amber comes one second ahead: 59 for the green at 60, which is second 0
    // of the next cycle. Amber lasts 3 s, hence 25 to 27 and red at 28; for group 2 it is 55 to 57
    // and red at 58.
    const Row rows[] = {
        {"group 1 asks for green from the start: red-amber first", 1, kStateRedAmber, kStateRed},
        {"then green", 2, kStateGreen, kStateRed},
        {"green to its end at 25", 24, kStateGreen, kStateRed},
        {"amber from 25", 25, kStateAmber, kStateRed},
        {"for its 3 s", 27, kStateAmber, kStateRed},
        {"red at 28", 28, kStateRed, kStateRed},
        {"group 2's red-amber one second before its green start", 29, kStateRed, kStateRedAmber},
        {"group 2 green at 30", 30, kStateRed, kStateGreen},
        {"group 2 amber at its green end", 55, kStateRed, kStateAmber},
        {"group 2 red 3 s later", 58, kStateRed, kStateRed},
        {"group 1's red-amber before the next cycle", 59, kStateRedAmber, kStateRed},
        {"group 1 green as the cycle begins", 60, kStateGreen, kStateRed},
        {"and on", 61, kStateGreen, kStateRed},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.why);
      EXPECT_EQ(shown[static_cast<std::size_t>(r.t)], std::make_pair(r.westEast, r.southNorth)) << "second " << r.t;
    }
    EXPECT_DOUBLE_EQ(westEast.amber, 3.0) << "the GUI-data library's times";
    EXPECT_DOUBLE_EQ(westEast.minGreen, 5.0);
  }
  fs::remove_all(copy);
}

}  // namespace
}  // namespace zolvan::signalcontrol
