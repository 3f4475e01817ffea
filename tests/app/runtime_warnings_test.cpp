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

#include <string>
#include <thread>
#include <vector>

namespace zolvan::app {
namespace {

using ZMessaging::MessagePriority;

class RuntimeWarningsTest : public ::testing::Test {
 protected:
  RuntimeWarningsTest() : cwd_(folder_.Path()) {}
  ~RuntimeWarningsTest() override {
    SetRuntimeWarningsFileName(L"");
    CloseRuntimeWarningsFile();
    run::SetAbortFlag(run::kAbortNone);
  }
  testing::TempFolder folder_;
  testing::ScopedWorkingFolder cwd_;
};

TEST_F(RuntimeWarningsTest, FileIsCreatedByTheFirstWarningOnly) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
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
  ASSERT_EQ(system.size(), 1u);
  EXPECT_EQ(system[0],
            L"Während des Simulations-/Testlaufs wurden Laufzeitwarnungen in die Datei zolvan.err geschrieben!");
}

TEST_F(RuntimeWarningsTest, NewNameClosesTheOpenFile) {
  SetRuntimeWarningsFileName(L"first");
  WriteRuntimeWarning(L"a");
  SetRuntimeWarningsFileName(L"second");
  EXPECT_FALSE(IsRuntimeWarningsFileOpen());
  WriteRuntimeWarning(L"b");
  EXPECT_EQ(FlushRuntimeWarningsFile(), 1);
  EXPECT_EQ(testing::ReadFile(folder_ / "first.err"), "a\n");
  EXPECT_EQ(testing::ReadFile(folder_ / "second.err"), "b\n");
}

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
    ASSERT_EQ(line.rfind("thread ", 0), 0u) << line;
    ASSERT_EQ(line.substr(line.size() - 4), " end") << line;
  }
  EXPECT_EQ(count, kThreads * kLinesPerThread);
}

TEST_F(RuntimeWarningsTest, ErrorReportsStopTheRun) {
  const zolvan::testing::GermanTexts germanTexts;  // checks the texts as written
  ZMessaging::ScopedRecordingWriter log;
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

}  // namespace
}  // namespace zolvan::app
