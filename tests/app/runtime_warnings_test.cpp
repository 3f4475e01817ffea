/*
 * Checks how warnings, error reports and assertions of a run reach the warnings file and the
 * message bus. Each test works in a temporary working folder, so file names without a path land
 * there, and most record the bus to compare texts by priority. Warnings file, run state and abort
 * flag are shared by the whole process, so the fixture sets them up before a test and puts them
 * back after it. A test closes or flushes the file before reading it, and kernel assertions are
 * tested between installing and removing the report hooks.
 */
#include "app/service_hooks.h"
#include "services/runtime_warnings.h"

#include "simdata/records/report.h"
#include "simdata/abort_flag.h"
#include "platform/msgbus/message_bus.h"
#include "platform/msgbus/recording_writer.h"
#include "platform/zutils/post_assert.h"
#include "test_support.h"
#include "tests/common/german_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace zolvan::app {
namespace {

using ZMessaging::MessagePriority;

class RuntimeWarningsTest : public ::testing::Test {
 protected:
  // The lines of a run carry its number until the next run begins; these
  // tests write outside any run, as a fresh program does.
  RuntimeWarningsTest() : cwd_(folder_.Path()) { BeginRuntimeWarningsRun(0, true); }
  // The destructor's body runs before the members are destroyed, so the warnings file is closed
  // while its folder still exists. Name and abort flag go back to their defaults because the next
  // test runs in the same process.
  ~RuntimeWarningsTest() override {
    SetRuntimeWarningsFileName(L"");
    CloseRuntimeWarningsFile();
    run::SetAbortFlag(run::kAbortNone);
  }
  testing::TempFolder folder_;
  // Declared after folder_, whose path it is built from, and therefore destroyed before it.
  testing::ScopedWorkingFolder cwd_;
};

TEST_F(RuntimeWarningsTest, FileIsCreatedByTheFirstWarningOnly) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  // An empty name selects the default, zolvan.err.
  SetRuntimeWarningsFileName(L"");
  EXPECT_EQ(GetRuntimeWarningsFileName(), L"zolvan.err");
  ZMessaging::ScopedRecordingWriter log;
  CloseRuntimeWarningsFile();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "zolvan.err")) << "a run without warnings leaves no file";
  EXPECT_EQ(log->Count(), 0u) << "and says nothing";

  WriteRuntimeWarning(L"first");
  WriteRuntimeWarning(L"zweite Warnung äö");
  EXPECT_TRUE(IsRuntimeWarningsFileOpen());
  CloseRuntimeWarningsFile();
  EXPECT_EQ(testing::ReadFile(folder_ / "zolvan.err"), "first\nzweite Warnung äö\n");
  const auto system = log->Texts(MessagePriority::System);
  // Two warnings give one message: the bus is told about the file, not about each line.
  ASSERT_EQ(system.size(), 1u);
  EXPECT_EQ(system[0],
            L"Während des Simulations-/Testlaufs wurden Laufzeitwarnungen in die Datei zolvan.err geschrieben!");
}

// The name is given without an extension and .err is added. Changing it closes the old file but
// opens no new one; second.err appears only with the next warning.
TEST_F(RuntimeWarningsTest, NewNameClosesTheOpenFile) {
  SetRuntimeWarningsFileName(L"first");
  WriteRuntimeWarning(L"a");
  SetRuntimeWarningsFileName(L"second");
  EXPECT_FALSE(IsRuntimeWarningsFileOpen());
  WriteRuntimeWarning(L"b");
  // second.err is still open here, so the flush is what makes its line readable; first.err was
  // completed by the change of name.
  EXPECT_EQ(FlushRuntimeWarningsFile(), 1);
  EXPECT_EQ(testing::ReadFile(folder_ / "first.err"), "a\n");
  EXPECT_EQ(testing::ReadFile(folder_ / "second.err"), "b\n");
}

// Every line has a fixed start and a fixed end, so lines mixed by two threads show as a wrong
// start or end, and lost lines show in the count of 8 x 200 = 1600.
TEST_F(RuntimeWarningsTest, ParallelWarningsGiveCompleteLines) {
  SetRuntimeWarningsFileName(L"parallel");
  constexpr int kThreads = 8;
  constexpr int kLinesPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesPerThread; ++i) {
        WriteRuntimeWarning(L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i) + L" end");
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  CloseRuntimeWarningsFile();
  std::istringstream lines(testing::ReadFile(folder_ / "parallel.err"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // Must be an ASSERT: it leaves the test on a line shorter than four characters, for which
    // size() - 4 below would wrap around and substr would throw.
    ASSERT_EQ(line.rfind("thread ", 0), 0u) << line;
    ASSERT_EQ(line.substr(line.size() - 4), " end") << line;
  }
  EXPECT_EQ(count, kThreads * kLinesPerThread);
}

TEST_F(RuntimeWarningsTest, ErrorReportsStopTheRun) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ZMessaging::ScopedRecordingWriter log;
  // These three are called directly, without the report hooks, and all arrive at Critical priority
  // in the order of the calls.
  ReportMissingDllFunction("ControllerSetValue", L"fixed_time.so");
  ReportInternalError("PROZKOMM.LiesPuffer", "bad record");
  EXPECT_EQ(ReportOutOfMemory(), 0);
  const auto texts = log->Texts(MessagePriority::Critical);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0],
            L"Runtime error:\nDie Funktion ControllerSetValue wurde in der dynamischen Bibliothek fixed_time.so nicht "
            L"gefunden.");
  EXPECT_EQ(texts[1], L"Interner Fehler!\nAbsender: PROZKOMM.LiesPuffer\nGrund:    bad record\n");
  EXPECT_EQ(texts[2], L"Runtime error:\nVorhandener Speicher reicht nicht aus!");
}

TEST_F(RuntimeWarningsTest, AssertionReportsReachTheBusAndTheWarningsFile) {
  SetRuntimeWarningsFileName(L"asserts");
  // The hooks connect the assertion and out-of-memory reports of the lower layers to the bus and
  // the file; they must be in place before the first report and are removed again because they
  // outlast the test.
  InstallReportHooks();
  ZMessaging::ScopedRecordingWriter log;
  ZUtils::PostAssertWithMessage(std::string("lost a vehicle"), "struktur", 12, "void f()");
  kernel::kernelAssert("liste", 34, "void g()", "bad chain");
  kernel::reportOutOfMemory();
  RemoveReportHooks();
  CloseRuntimeWarningsFile();
  const auto errors = log->Texts(MessagePriority::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find(L"struktur"), std::wstring::npos);
  EXPECT_NE(errors[1].find(L"bad chain"), std::wstring::npos);
  EXPECT_EQ(log->Texts(MessagePriority::Critical).size(), 1u) << "out of memory stops the run";
  const std::string file = testing::ReadFile(folder_ / "asserts.err");
  EXPECT_NE(file.find("lost a vehicle"), std::string::npos);
  EXPECT_NE(file.find("liste"), std::string::npos);
}

// An assertion hit at every step (once thousands of lines on standard error
// and in the warnings file, in place of the run's real errors) is reported
// once; the run's end adds one line with how often it came. A report from
// another place is its own first report, and the next run counts afresh.
TEST_F(RuntimeWarningsTest, ARepeatedAssertionIsReportedOnceWithItsCount) {
  // Four threads report 1250 times each, 5000 in all. The messages differ by vehicle number, but
  // the place is the same, and repeats are recognised by place and not by text.
  constexpr int kRepeats = 5000;
  SetRuntimeWarningsFileName(L"flood");
  InstallReportHooks();
  ZMessaging::ScopedRecordingWriter log;
  BeginRuntimeWarningsRun(0, true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kRepeats / 4; ++i)
        kernel::kernelAssert("interakt", 132, "void f()", ("vehicle " + std::to_string(i)).c_str());
    });
  for (std::thread& thread : threads) thread.join();
  ZUtils::PostAssert("struktur", 7, "void g()");
  CloseRuntimeWarningsFile();
  // Begins the second run with false; its line is added to the same flood.err behind those of the
  // first.
  BeginRuntimeWarningsRun(0, false);
  kernel::kernelAssert("interakt", 132, "void f()", "next run");
  CloseRuntimeWarningsFile();
  RemoveReportHooks();
  const auto errors = log->Texts(MessagePriority::Error);
  ASSERT_EQ(errors.size(), 4u);
  // Which thread reports first is open, so only the text up to the vehicle number is compared.
  EXPECT_EQ(errors[0].rfind(L"Assertion in interakt, line 132, void f(): vehicle ", 0), 0u);
  EXPECT_EQ(errors[1], L"Assertion in struktur, line 7, void g()");
  // The 5000 include the one report that was written. The assertion in struktur came once and gets
  // no such line.
  EXPECT_EQ(errors[2], L"Assertion in interakt, line 132: reported 5000 times in all; the repeats were counted, not "
                       L"written.");
  EXPECT_EQ(errors[3], L"Assertion in interakt, line 132, void f(): next run") << "a new run counts afresh";
  const std::string file = testing::ReadFile(folder_ / "flood.err");
  // Two first reports, one count line and the next run's report make four lines; a file started
  // afresh by the second run would hold only one.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 4) << file.substr(0, 500);
}

}  // namespace
}  // namespace zolvan::app
